// A listing held as one buffer of bytes with its lines as views into it.
#include "core/text/ListingText.h"

#include "core/text/KavrelError.h"
#include "core/text/TextFile.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace kavrel {

namespace {

// Records the start of the line after a line break at `position`: LF, CR LF (recorded at its
// LF) or a CR alone.
inline void LineBreakAt(const char* data, std::size_t size, std::size_t position,
                        std::vector<std::uint32_t>& starts) {
    if (data[position] == '\r' && position + 1 < size && data[position + 1] == '\n') return;
    starts.push_back(std::uint32_t(position + 1));
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KAVREL_INDEX_WITH_AVX2 1
// IndexBreaks' search (below) thirty-two bytes at a time, on processors that have AVX2; returns
// where it stopped (fewer than thirty-two bytes before `to`).
__attribute__((target("avx2"))) std::size_t IndexBreaksAvx2(std::vector<std::uint32_t>& starts,
                                                            const char* data, std::size_t i, std::size_t to,
                                                            std::size_t available) {
    const __m256i lineFeeds = _mm256_set1_epi8('\n');
    const __m256i carriageReturns = _mm256_set1_epi8('\r');
    for (; i + 32 <= to; i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const std::uint32_t lf = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lineFeeds)));
        const std::uint32_t cr =
            std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, carriageReturns)));
        if ((lf | cr) == 0) continue;
        const std::uint32_t nextIsLf =
            (lf >> 1) | (i + 32 < available && data[i + 32] == '\n' ? 0x80000000u : 0u);
        std::uint32_t mask = lf | (cr & ~nextIsLf);
        while (mask != 0) {
            starts.push_back(std::uint32_t(i + unsigned(__builtin_ctz(mask)) + 1));
            mask &= mask - 1;
        }
    }
    return i;
}

const bool HaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// Records in `starts` the starts of the lines after the line breaks among the bytes [from, to) of
// data; `available` bytes (at least to) may be looked at: a CR at to - 1 needs the byte after it.
void IndexBreaks(std::vector<std::uint32_t>& starts, const char* data, std::size_t from, std::size_t to,
                 std::size_t available) {
    std::size_t i = from;
#if defined(KAVREL_INDEX_WITH_AVX2)
    if (HaveAvx2) i = IndexBreaksAvx2(starts, data, i, to, available);
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time: a bit mask of the line breaks among them (every LF, and every CR
    // that no LF follows; the CR of a CR LF is passed over), then one step per line.
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i carriageReturns = _mm_set1_epi8('\r');
    for (; i + 16 <= to; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const unsigned lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeeds)));
        const unsigned cr = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriageReturns)));
        if ((lf | cr) == 0) continue;
        // The byte after each position; for the last one, the first byte of the next block.
        const unsigned nextIsLf = (lf >> 1) | (i + 16 < available && data[i + 16] == '\n' ? 0x8000u : 0u);
        unsigned mask = lf | (cr & ~nextIsLf);
        while (mask != 0) {
            starts.push_back(std::uint32_t(i + unsigned(__builtin_ctz(mask)) + 1));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < to; ++i) {
        if (data[i] == '\n' || data[i] == '\r') LineBreakAt(data, available, i, starts);
    }
}

void CheckIndexable(std::size_t size) {
    if (size >= std::numeric_limits<std::uint32_t>::max()) {
        throw KavrelError("The text of " + std::to_string(size) + " bytes is too large (at most 4 GiB).");
    }
}

// The index of a text of short lines would outgrow its bytes: beyond the bound it is refused, a
// file read naming the file.
void CheckLineCount(const std::vector<std::uint32_t>& starts, const std::string* path, std::size_t bytes) {
    if (starts.size() <= ListingLineBound + 1) return;
    const std::string lines = "more than " + std::to_string(ListingLineBound) + " lines";
    if (path == nullptr) throw KavrelError("The text has " + lines + ".");
    throw FileTooLarge(
        ListingBound, *path, bytes,
        std::string(ListingBound.Kind) + " \"" + *path + "\" is too large (" + lines + "): it is not read.");
}

// The line breaks of a text indexed a piece at a time, so that a text of short lines stops at
// the bound before its index has grown far beyond it.
constexpr std::size_t IndexPiece = std::size_t(4) << 20;

// Room in the index for the lines of `bytes` more bytes (one a byte at the most), grown before
// the piece is indexed: never past the bound and one piece, which the check after it refuses.
void RoomForPiece(std::vector<std::uint32_t>& starts, std::size_t bytes) {
    if (starts.capacity() - starts.size() >= bytes) return;
    const std::size_t most = std::size_t(ListingLineBound) + 2 + bytes;
    if (starts.capacity() >= most) return;
    starts.reserve(std::min(most, std::max(starts.capacity() * 2, starts.size() + bytes)));
}

// From this size on, a file whose lines are handed over as they arrive is read on two threads:
// the calling thread reads the pieces, a second one finds their line breaks and hands the lines
// over. Smaller files are read on the calling thread alone.
constexpr std::size_t TwoThreadsFrom = std::size_t(2) << 20;
// The most pieces read ahead of the lines handed over: the bytes behind the hand-over are given
// back, so this bounds what is held.
constexpr std::size_t PiecesAhead = 16;

// What the reading thread passes to the one that hands the lines over: the bytes read so far,
// of which [from, to) are new, for that thread to find their line breaks and hand the lines over.
struct ReadPiece {
    const char* data = nullptr;
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t size = 0;
    bool last = false;  // the file's end: its last line is complete too
};

// Thrown by the reading thread once the other has stopped on an error, which is then passed on.
struct HandOverStopped {};

}  // namespace

ListingText::ListingText(std::string bytes) : text_(std::move(bytes)), view_(text_) { IndexLines(); }

ListingText::ListingText(FileBytes bytes) : file_(std::move(bytes)), view_(file_.view()) { IndexLines(); }

void ListingText::IndexLines() {
    CheckIndexable(view_.size());
    BeginIndex(view_.size());
    for (std::size_t from = 0; from < view_.size(); from += IndexPiece) {
        const std::size_t to = std::min(view_.size(), from + IndexPiece);
        RoomForPiece(lineStarts_, to - from);
        IndexBreaks(lineStarts_, view_.data(), from, to, view_.size());
        CheckLineCount(lineStarts_, nullptr, view_.size());
    }
    EndIndex(view_.size());
}

void ListingText::BeginIndex(std::size_t size) {
    // Real listings hold some 36 to 52 bytes a line. Room for a line per 20 bytes costs nothing
    // where it is not used (pages never written are never taken), and a text of shorter lines
    // only costs a regrowth.
    lineStarts_.clear();
    lineStarts_.reserve(std::min<std::size_t>(size / 20, ListingLineBound) + 2);
    lineStarts_.push_back(0);
}

void ListingText::EndIndex(std::size_t size) {
    // The last line, when the text does not end with a line break.
    if (lineStarts_.back() != size) lineStarts_.push_back(std::uint32_t(size));
    if (lineStarts_.size() == 1) lineStarts_.clear();
}

std::size_t ListingText::LineOfOffset(std::size_t offset) const {
    auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), std::uint32_t(offset));
    return std::size_t(after - lineStarts_.begin()) - 1;
}

std::vector<std::string> ListingText::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(LineCount());
    for (std::size_t i = 0; i < LineCount(); ++i) lines.emplace_back(Line(i));
    return lines;
}

ListingText ReadListingText(const std::string& path) { return ReadListingText(path, nullptr); }

ListingText ReadListingText(const std::string& path, const LinesRead& linesRead) {
    ListingText listing;
    std::size_t indexed = 0;     // the bytes before this one are indexed
    std::size_t handedOver = 0;  // the lines before this one went to linesRead
    // Hands the complete lines over; the offset of the first byte still needed.
    auto handOver = [&](const char* data, std::size_t size, std::size_t complete) -> std::size_t {
        if (complete > handedOver) {
            listing.view_ = std::string_view(data, size);
            const std::size_t unused = linesRead(listing, handedOver, complete);
            handedOver = complete;
            if (unused > listing.keptFrom_) listing.keptFrom_ = std::min(unused, complete);
        }
        return listing.keptFrom_ == 0 ? 0 : listing.lineStarts_[listing.keptFrom_];
    };

    // The second thread, for a large file: it owns the listing's index, finds the line breaks of
    // each piece and hands the lines over, while this one reads; the bytes it no longer needs are
    // given back here.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ReadPiece> pieces;            // read, not yet handed over
    bool busy = false;                       // the hand-over thread works on a piece
    bool stop = false;                       // this thread failed: the other ends
    std::exception_ptr handOverError;        // what stopped the hand-over thread
    std::atomic<std::size_t> neededFrom{0};  // the bytes before it may be given back
    std::thread handOverThread;
    auto handOverPieces = [&] {
        try {
            for (;;) {
                ReadPiece piece;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || !pieces.empty(); });
                    if (stop) return;
                    piece = pieces.front();
                    pieces.pop_front();
                    busy = true;
                }
                changed.notify_all();
                RoomForPiece(listing.lineStarts_, piece.to - piece.from);
                IndexBreaks(listing.lineStarts_, piece.data, piece.from, piece.to, piece.size);
                CheckLineCount(listing.lineStarts_, &path, piece.size);
                if (piece.last) listing.EndIndex(piece.size);
                const std::size_t complete =
                    piece.last ? listing.LineCount() : listing.lineStarts_.size() - 1;
                neededFrom.store(handOver(piece.data, piece.size, complete), std::memory_order_release);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    busy = false;
                }
                changed.notify_all();
                if (piece.last) return;
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            handOverError = std::current_exception();
            busy = false;
        }
        changed.notify_all();
    };
    // Passes a piece on, waiting while the other thread is too far behind.
    auto passOn = [&](const char* data, std::size_t size, bool last) {
        // Every byte but the last read so far, unless the file has ended: a CR there waits for the
        // byte after it.
        const ReadPiece piece{data, indexed, last ? size : size - 1, size, last};
        indexed = piece.to;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return handOverError || pieces.size() < PiecesAhead; });
            if (handOverError) throw HandOverStopped();
            pieces.push_back(piece);
        }
        changed.notify_all();
    };
    // Waits until every piece passed on is handed over: the buffer may then move.
    auto drain = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return handOverError || (pieces.empty() && !busy); });
        if (handOverError) throw HandOverStopped();
    };
    // Ends the second thread: at once when `now`, otherwise once it has handed every line over.
    auto join = [&](bool now) {
        if (!handOverThread.joinable()) return;
        if (now) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            changed.notify_all();
        }
        handOverThread.join();
    };
    struct JoinedOnExit {
        decltype(join)& end;
        ~JoinedOnExit() { end(true); }
    } joinedOnExit{join};

    bool started = false;  // the first piece has arrived
    bool twoThreads = false;
    FileBytes bytes;
    try {
        bytes = ReadWholeFileBytes(path, ListingBound, [&](FileBytes& read) {
            CheckIndexable(read.size());
            if (!started) {
                started = true;
                listing.BeginIndex(read.capacity());
                twoThreads = linesRead && read.capacity() >= TwoThreadsFrom;
                try {
                    if (twoThreads) handOverThread = std::thread(handOverPieces);
                } catch (const std::system_error&) {
                    twoThreads = false;  // no thread to be had: all on this one
                }
            }
            if (twoThreads) {
                if (read.size() > indexed + 1) passOn(read.data(), read.size(), false);
                read.Release(neededFrom.load(std::memory_order_acquire));
                // A file grown beyond its size moves to a larger buffer before the next read.
                if (read.Room() == 0) drain();
                return;
            }
            // Every byte but the last read so far: a CR there waits for the byte after it.
            if (read.size() > indexed + 1) {
                RoomForPiece(listing.lineStarts_, read.size() - 1 - indexed);
                IndexBreaks(listing.lineStarts_, read.data(), indexed, read.size() - 1, read.size());
                CheckLineCount(listing.lineStarts_, &path, read.size());
                indexed = read.size() - 1;
            }
            // Every line but the last begun is complete.
            if (linesRead) read.Release(handOver(read.data(), read.size(), listing.lineStarts_.size() - 1));
        });
        if (twoThreads) {
            passOn(bytes.data(), bytes.size(), true);
            join(false);
            if (handOverError) std::rethrow_exception(handOverError);
            bytes.Release(neededFrom.load(std::memory_order_acquire));
        }
    } catch (const HandOverStopped&) {
        join(true);
        std::rethrow_exception(handOverError);
    }
    if (!twoThreads) {
        if (!started) listing.BeginIndex(bytes.size());
        RoomForPiece(listing.lineStarts_, bytes.size() - indexed);
        IndexBreaks(listing.lineStarts_, bytes.data(), indexed, bytes.size(), bytes.size());
        CheckLineCount(listing.lineStarts_, &path, bytes.size());
        listing.EndIndex(bytes.size());
        if (linesRead) bytes.Release(handOver(bytes.data(), bytes.size(), listing.LineCount()));
    }
    listing.file_ = std::move(bytes);
    listing.view_ = listing.file_.view();
    return listing;
}

}  // namespace kavrel
