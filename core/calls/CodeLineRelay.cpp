// Code lines handed to an observer on a thread of its own, so that the thread reading the listing
// only copies them.
#include "core/calls/CodeLineRelay.h"

#include <cstring>
#include <system_error>
#include <utility>

namespace kavrel {

namespace {

// Lines of the code part hold some 20 to 60 bytes.
constexpr std::size_t LinesPerPiece = CodeLineRelay::PieceBytes / 16;

}  // namespace

std::unique_ptr<CodeLineRelay::Piece> CodeLineRelay::newPiece() {
    auto piece = std::make_unique<Piece>();
    piece->bytes = std::make_unique<char[]>(PieceBytes);
    piece->capacity = PieceBytes;
    piece->starts.reserve(LinesPerPiece);
    piece->ends.reserve(LinesPerPiece);
    return piece;
}

CodeLineRelay::CodeLineRelay(CodeLineObserver& target) : target_(target), filling_(newPiece()) {}

CodeLineRelay::~CodeLineRelay() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CodeLineRelay::codeLine(std::string_view line) {
    Piece* piece = filling_.get();
    if (piece->size + line.size() > piece->capacity || piece->ends.size() == LinesPerPiece) {
        if (piece->size > 0) {
            passOn();
            piece = filling_.get();
        }
        if (line.size() > piece->capacity) {
            // A line longer than a piece (a listing line is rarely longer than a few hundred bytes).
            piece->bytes = std::make_unique<char[]>(line.size());
            piece->capacity = line.size();
        }
    }
    piece->starts.push_back(std::uint32_t(piece->size));
    std::memcpy(piece->bytes.get() + piece->size, line.data(), line.size());
    piece->size += line.size();
    piece->ends.push_back(std::uint32_t(piece->size));
}

void CodeLineRelay::codeLines(const ListingText& listing, std::size_t from, std::size_t to) {
    std::size_t next = from;
    while (next < to) {
        Piece& piece = *filling_;
        // The lines from `next` on that the piece still holds: their bytes lie one after the other in the
        // listing, line breaks between them.
        const char* const base = listing.line(next).data();
        const std::size_t room = piece.capacity - piece.size;
        std::size_t last = next;
        std::size_t bytes = 0;
        for (; last < to && piece.ends.size() < LinesPerPiece; ++last) {
            const std::string_view line = listing.line(last);
            const std::size_t end = std::size_t(line.data() + line.size() - base);
            if (end > room) break;
            piece.starts.push_back(std::uint32_t(piece.size + std::size_t(line.data() - base)));
            piece.ends.push_back(std::uint32_t(piece.size + end));
            bytes = end;
        }
        if (last == next) {
            // Not even one more line: the piece goes on, or a single line longer than a piece takes one.
            if (piece.size > 0 || !piece.ends.empty())
                passOn();
            else
                codeLine(listing.line(next++));
            continue;
        }
        std::memcpy(piece.bytes.get() + piece.size, base, bytes);
        piece.size += bytes;
        next = last;
    }
}

void CodeLineRelay::handOver(Piece& piece) {
    const char* const bytes = piece.bytes.get();
    for (std::size_t i = 0; i < piece.ends.size(); ++i)
        target_.codeLine(std::string_view(bytes + piece.starts[i], piece.ends[i] - piece.starts[i]));
    piece.size = 0;
    piece.starts.clear();
    piece.ends.clear();
}

void CodeLineRelay::passOn() {
    if (noThread_) {
        handOver(*filling_);
        return;
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            noThread_ = true;
            handOver(*filling_);
            return;
        }
    }
    std::unique_ptr<Piece> next;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // After the target failed the lines go nowhere: Close tells of the failure, and the read
        // of the listing is not stopped by it.
        if (error_) {
            filling_->size = 0;
            filling_->starts.clear();
            filling_->ends.clear();
            return;
        }
        full_.push_back(std::move(filling_));
        if (free_.empty() && made_ < Pieces) {
            ++made_;
        } else {
            changed_.notify_all();
            changed_.wait(lock, [this] { return error_ || !free_.empty(); });
            if (!free_.empty()) {
                next = std::move(free_.back());
                free_.pop_back();
            }
        }
    }
    changed_.notify_all();
    filling_ = next ? std::move(next) : newPiece();
}

void CodeLineRelay::run() {
    for (;;) {
        std::unique_ptr<Piece> piece;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !full_.empty(); });
            // Stopped: by Close once nothing waits, or at once by the destructor.
            if (stop_) return;
            piece = std::move(full_.front());
            full_.pop_front();
            busy_ = true;
        }
        std::exception_ptr error;
        try {
            handOver(*piece);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
            if (error && !error_) error_ = error;
            free_.push_back(std::move(piece));
        }
        changed_.notify_all();
        if (error) return;
    }
}

void CodeLineRelay::close() {
    if (thread_.joinable()) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return error_ || (full_.empty() && !busy_); });
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        if (error_) std::rethrow_exception(error_);
    }
    handOver(*filling_);
}

}  // namespace kavrel
