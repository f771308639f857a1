// Standard output as kavrel-report writes its reports: a write that fails is an error, a reader
// that goes early is none.
#include "cli/StandardOutput.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace kavrel {

namespace {

// The reports' lines are gathered into pieces of this size before each write.
constexpr std::size_t PieceSize = std::size_t(64) << 10;

}  // namespace

// The put area spans the whole of buffer_, which is never resized afterwards, so the pointers
// given to setp stay valid.
StandardOutputBuffer::StandardOutputBuffer() : buffer_(PieceSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

#ifndef _WIN32
// The descriptor is only borrowed: the destructor flushes to it but does not close it.
StandardOutputBuffer::StandardOutputBuffer(int descriptor) : StandardOutputBuffer() {
    descriptor_ = descriptor;
}
#endif

// Flushes what is left, but the outcome is lost here; a caller that must know of a failure calls
// finish() first, after which this finds nothing to write.
StandardOutputBuffer::~StandardOutputBuffer() { finish(); }

StandardOutputBuffer::State StandardOutputBuffer::finish() {
    drain();
    return state_;
}

// Empties the put area before writing, so bytes whose write fails are dropped and not tried again.
// The bytes themselves stay in buffer_ until writeOut has read them.
bool StandardOutputBuffer::drain() {
    const std::size_t count = std::size_t(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return count == 0 || writeOut(buffer_.data(), count);
}

bool StandardOutputBuffer::writeOut(const char* data, std::size_t count) {
    // The first failure is final: later calls leave state_ and failure_ as they were set.
    if (state_ != State::Open) return false;
#ifdef _WIN32
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        state_ = State::Failed;
        failure_ = "there is no standard output";
        return false;
    }
    while (count > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so a larger block goes out in pieces of at most 1 GiB.
        const DWORD piece = DWORD(std::min<std::size_t>(count, 1u << 30));
        if (!WriteFile(output, data, piece, &written, nullptr) || written == 0) {
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA) {
                state_ = State::ReaderGone;
                return false;
            }
            state_ = State::Failed;
            char* text = nullptr;
            FormatMessageA(
                FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
            failure_ = text != nullptr ? text : "system error " + std::to_string(code);
            if (text != nullptr) LocalFree(text);
            // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes
            // "Access is denied".
            while (!failure_.empty() && (failure_.back() == '\n' || failure_.back() == '\r' ||
                                         failure_.back() == ' ' || failure_.back() == '.'))
                failure_.pop_back();
            return false;
        }
        data += written;
        count -= written;
    }
#else
    while (count > 0) {
        // A write may take only part: if 4096 of 65536 bytes go, the loop goes on with the
        // remaining 61440.
        const ssize_t written = ::write(descriptor_, data, count);
        if (written > 0) {
            data += written;
            count -= std::size_t(written);
            continue;
        }
        // A signal came before anything was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // An output left non-blocking by whoever started us: wait until it takes more.
            pollfd ready{descriptor_, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        if (written < 0 && errno == EPIPE) {
            state_ = State::ReaderGone;
            return false;
        }
        state_ = State::Failed;
        // errno is only set when write returns -1, so a result of 0 gets a fixed text.
        failure_ = written < 0 ? std::strerror(errno) : "nothing could be written";
        return false;
    }
#endif
    return true;
}

StandardOutputBuffer::int_type StandardOutputBuffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    // An eof argument asks only for the flush; not_eof turns it into a value that means success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize StandardOutputBuffer::xsputn(const char* data, std::streamsize count) {
    if (state_ != State::Open) return 0;
    const std::size_t size = std::size_t(count);
    if (size <= std::size_t(epptr() - pptr())) {
        std::memcpy(pptr(), data, size);
        pbump(int(size));
        return count;
    }
    // A piece larger than the room left goes out at once, after what is buffered.
    if (!drain()) return 0;
    // With 100 bytes of room, a text of 300 is buffered after the drain; one of 65536 or more is
    // written directly, without a copy.
    if (size < buffer_.size()) {
        std::memcpy(pptr(), data, size);
        pbump(int(size));
        return count;
    }
    return writeOut(data, size) ? count : 0;
}

int StandardOutputBuffer::sync() { return drain() ? 0 : -1; }

}  // namespace kavrel
