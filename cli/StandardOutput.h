// Standard output as kavrel-report writes its reports: a write that fails is an error, a reader
// that goes early is none.
#pragma once

#include <streambuf>
#include <string>
#include <vector>

namespace kavrel {

// A stream buffer that writes straight to standard output (a file descriptor on POSIX systems,
// the standard output handle on Windows). A write that cannot be done whole (a full disk, a
// closed output) fails the buffer and keeps the system's reason; a reader that has closed its
// end (a pipe into `head`) ends the output quietly. Either way nothing more is written, and the
// stream that uses the buffer fails, so that its writers stop formatting.
class StandardOutputBuffer : public std::streambuf {
public:
    enum class State { Open, ReaderGone, Failed };

    // Standard output itself; on POSIX systems SIGPIPE should be ignored, so that a reader that
    // goes is a failed write, not the end of the program.
    StandardOutputBuffer();
#ifndef _WIN32
    // Another descriptor (tests).
    explicit StandardOutputBuffer(int descriptor);
#endif
    ~StandardOutputBuffer() override;

    // Writes what is buffered; the state afterwards.
    State finish();
    State state() const { return state_; }
    // The system's reason for a failed write ("No space left on device").
    const std::string& failure() const { return failure_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    bool drain();
    bool writeOut(const char* data, std::size_t count);

    std::vector<char> buffer_;
#ifndef _WIN32
    int descriptor_ = 1;
#endif
    State state_ = State::Open;
    std::string failure_;
};

}  // namespace kavrel
