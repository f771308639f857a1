// Code lines handed to an observer on a thread of its own, so that the thread reading the listing
// only copies them.
#pragma once

#include "core/listing/CodeLineObserver.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace kavrel {

// A CodeLineObserver that copies the lines into a piece of some hundred kilobytes; full pieces go
// to `target` on a second thread, in the lines' order, while the next ones fill. A few pieces are
// used over and over (the reading thread waits when all are full), so what it holds stays small
// whatever the listing's size. A listing whose code part fits in one piece starts no thread: Close
// hands that piece over on the calling thread. The target sees the same lines, one by one and in
// order, as it would directly.
class CodeLineRelay final : public CodeLineObserver {
public:
    explicit CodeLineRelay(CodeLineObserver& target);
    // Stops the second thread without handing over what waits (a load cancelled or failed).
    ~CodeLineRelay() override;
    CodeLineRelay(const CodeLineRelay&) = delete;
    CodeLineRelay& operator=(const CodeLineRelay&) = delete;

    void codeLine(std::string_view line) override;
    // The lines' bytes copied at once, as many as a piece holds at a time.
    void codeLines(const ListingText& listing, std::size_t from, std::size_t to) override;
    // Hands over the lines still waiting, on this thread, once the second thread has handed over
    // its pieces, and ends that thread: the target has then seen every line. What the target threw
    // on the second thread is thrown here.
    void close();

    // The bytes a piece holds before it is passed on.
    static constexpr std::size_t PieceBytes = std::size_t(256) << 10;
    // The pieces in use at most: one filling, the others waiting or being handed over.
    static constexpr std::size_t Pieces = 6;

private:
    struct Piece {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t size = 0;
        // Each line's start and end in bytes (the line breaks between lines copied at once stay).
        std::vector<std::uint32_t> starts;
        std::vector<std::uint32_t> ends;
    };
    static std::unique_ptr<Piece> newPiece();
    void passOn();
    void handOver(Piece& piece);
    void run();

    CodeLineObserver& target_;
    std::unique_ptr<Piece> filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Piece>> full_;  // waiting for the second thread, in order
    std::vector<std::unique_ptr<Piece>> free_;
    std::size_t made_ = 1;
    bool busy_ = false;  // the second thread hands a piece over
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
    bool noThread_ = false;  // none could be had: pieces are handed over on the calling thread
};

}  // namespace kavrel
