// A listing held as one buffer of bytes with its lines as views into it.
#include "core/text/ListingText.h"

#include "core/text/FileBounds.h"
#include "core/text/KavrelError.h"
#include "core/text/TextFile.h"
#include "core/text/TwoThreads.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif
#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>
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
void CheckLineCount(const std::vector<std::uint32_t>& starts, const std::string* path, std::uint64_t bytes) {
    if (starts.size() <= ListingLineBound + 1) return;
    const std::string lines = "more than " + std::to_string(ListingLineBound) + " lines";
    if (path == nullptr) throw KavrelError("The text has " + lines + ".");
    throw FileTooLarge(
        ListingBound, *path, bytes,
        std::string(ListingBound.kind) + " \"" + *path + "\" is too large (" + lines + "): it is not read.");
}

// A file that has grown beyond the listing's bound while it is read.
void CheckFileBytes(const std::string* path, std::uint64_t bytes) {
    if (path != nullptr && bytes > ListingBound.bytes) throw FileTooLarge(ListingBound, *path, bytes);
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

}  // namespace

ListingText::ListingText(std::string bytes) : text_(std::move(bytes)), view_(text_) { indexLines(); }

ListingText::ListingText(FileBytes bytes) : file_(std::move(bytes)), view_(file_.view()) { indexLines(); }

void ListingText::indexLines() {
    CheckIndexable(view_.size());
    beginIndex(view_.size());
    for (std::size_t from = 0; from < view_.size(); from += IndexPiece) {
        const std::size_t to = std::min(view_.size(), from + IndexPiece);
        RoomForPiece(lineStarts_, to - from);
        IndexBreaks(lineStarts_, view_.data(), from, to, view_.size());
        CheckLineCount(lineStarts_, nullptr, view_.size());
    }
    endIndex(view_.size());
}

void ListingText::beginIndex(std::size_t size) {
    // Real listings hold some 36 to 52 bytes a line. Room for a line per 20 bytes costs nothing
    // where it is not used (pages never written are never taken), and a text of shorter lines
    // only costs a regrowth.
    lineStarts_.clear();
    lineStarts_.reserve(std::min<std::size_t>(size / 20, ListingLineBound) + 2);
    lineStarts_.push_back(0);
}

void ListingText::endIndex(std::size_t size) {
    // The last line, when the text does not end with a line break.
    if (lineStarts_.back() != size) lineStarts_.push_back(std::uint32_t(size));
    // A text without bytes has no lines.
    if (lineStarts_.size() == 1 && firstIndexed_ == 0) lineStarts_.clear();
}

std::size_t ListingText::lineOfOffset(std::size_t offset) const {
    auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), std::uint32_t(offset));
    return firstIndexed_ + std::size_t(after - lineStarts_.begin()) - 1;
}

std::vector<std::string> ListingText::lines() const {
    std::vector<std::string> lines;
    lines.reserve(lineCount() - firstIndexed_);
    for (std::size_t i = firstIndexed_; i < lineCount(); ++i) lines.emplace_back(line(i));
    return lines;
}

ListingText ReadListingText(const std::string& path) { return ReadListingText(path, nullptr); }

// One read of a file's lines piece by piece, from a line's start on (see ReadListingText): the
// whole lines handed over, the bytes before those kept dropped, the lines kept indexed. The
// read's buffer holds the file's bytes from fileOffset_ on.
class PieceLines {
public:
    // With `keep`, the bytes from the line that linesRead names on are kept; without, that line is
    // only noted (Noted()). Without linesRead every byte is kept, as line `firstLine` on.
    // `fileSize`, where known (0: not), sizes the buffer of the bytes kept.
    PieceLines(ListingText& listing, const std::string& path, const LinesRead& linesRead, bool keep,
               std::uint64_t start, std::size_t firstLine = 0, std::uint64_t fileSize = 0)
        : listing_(listing),
          path_(path),
          linesRead_(linesRead),
          keep_(keep),
          fileOffset_(start),
          fileSize_(fileSize),
          keeping_(!linesRead) {
        listing_.firstIndexed_ = firstLine;
    }

    // After a read: hands the whole lines before the file's byte `limit` over and drops what is not
    // kept. False once the bytes before the limit are all handed over.
    bool read(FileBytes& read, std::uint64_t limit) {
        if (!started_ && keeping_) listing_.beginIndex(read.capacity());
        started_ = true;
        // A file that grows beyond the bound while it is read is refused as soon as it has.
        CheckFileBytes(&path_, fileOffset_ + read.size());
        bool more = true;
        if (linesRead_) {
            std::size_t end = read.size();
            if (fileOffset_ + end >= limit) {
                // The limit begins a line: the bytes before it are whole lines.
                end = std::size_t(limit - fileOffset_);
                more = false;
            } else {
                // Up to the last line break: a CR as the last byte read may begin a CR LF, and
                // waits.
                if (read.data()[end - 1] == '\r') --end;
                const std::size_t from = std::max(handedOver_, searched_);
                while (end > from && read.data()[end - 1] != '\n' && read.data()[end - 1] != '\r') --end;
                searched_ = read.size() - 1;
                if (end == from) end = handedOver_;  // no line break among the new bytes
            }
            if (end > handedOver_) handOver(read, end);
            // The bytes handed over, dropped, make room for the next pieces once they are at
            // least as many as those after them: no byte is moved more than a few times, and the
            // buffer is used over and over, its pages already the program's and its newest piece
            // still in the processor's cache.
            if (!keeping_ && handedOver_ >= read.size() - handedOver_) drop(read, handedOver_);
        }
        if (keeping_) {
            CheckIndexable(read.size());
            // Every byte but the last read so far: a CR there waits for the byte after it.
            if (read.size() > indexed_ + 1) {
                RoomForPiece(listing_.lineStarts_, read.size() - 1 - indexed_);
                IndexBreaks(listing_.lineStarts_, read.data(), indexed_, read.size() - 1, read.size());
                CheckLineCount(listing_.lineStarts_, &path_, fileOffset_ + read.size());
                indexed_ = read.size() - 1;
            }
        }
        return more;
    }

    // At the file's end or the limit: the rest handed over, the index ended, the bytes kept taken.
    void end(FileBytes& bytes, std::uint64_t limit) {
        if (fileOffset_ + bytes.size() > limit) bytes.shorten(std::size_t(limit - fileOffset_));
        if (linesRead_) handOver(bytes, bytes.size());
        if (keeping_) {
            CheckIndexable(bytes.size());
            if (!started_) listing_.beginIndex(bytes.size());
            RoomForPiece(listing_.lineStarts_, bytes.size() - std::min(indexed_, bytes.size()));
            IndexBreaks(listing_.lineStarts_, bytes.data(), indexed_, bytes.size(), bytes.size());
            CheckLineCount(listing_.lineStarts_, &path_, fileOffset_ + bytes.size());
            listing_.endIndex(bytes.size());
        } else {
            bytes = FileBytes();  // nothing kept
        }
        listing_.file_ = std::move(bytes);
        listing_.view_ = listing_.file_.view();
    }

    // Without keep: the line linesRead named, its offset the file's.
    const std::optional<LineStart>& noted() const { return noted_; }

private:
    // Hands the bytes [handedOver_, end) over.
    void handOver(FileBytes& read, std::size_t end) {
        if (end <= handedOver_) return;
        listing_.view_ = read.view();
        const std::optional<LineStart> kept =
            linesRead_(std::string_view(read.data() + handedOver_, end - handedOver_));
        const std::size_t from = handedOver_;
        handedOver_ = end;
        if (keeping_ || noted_ || !kept) return;
        const std::size_t offset = from + std::min(kept->offset, end - from);
        if (!keep_) {
            noted_ = LineStart{std::size_t(fileOffset_ + offset), kept->line};
            return;
        }
        // The bytes from there on are kept: they move to the buffer's front, or, where the file's
        // size tells how many they will be, to a buffer of that size, and the piece's buffer goes.
        drop(read, offset);
        keeping_ = true;
        listing_.firstIndexed_ = kept->line;
        if (fileSize_ > fileOffset_) {
            const std::size_t needed = std::max(std::size_t(fileSize_ - fileOffset_), read.size()) + 1;
            if (read.capacity() < needed || read.capacity() / 2 > needed) {
                FileBytes keptBytes;
                keptBytes.reserve(needed);
                std::memcpy(keptBytes.end(), read.data(), read.size());
                keptBytes.grow(read.size());
                read = std::move(keptBytes);
            }
        }
        listing_.beginIndex(read.capacity());
    }
    // Drops the bytes before `offset` of the buffer.
    void drop(FileBytes& read, std::size_t offset) {
        read.discardBefore(offset);
        fileOffset_ += offset;
        handedOver_ -= offset;
        searched_ = std::max(searched_, offset) - offset;
    }

    ListingText& listing_;
    const std::string& path_;
    const LinesRead linesRead_;
    const bool keep_;
    std::uint64_t fileOffset_;  // the file's offset of the buffer's first byte
    const std::uint64_t fileSize_;
    bool keeping_;
    bool started_ = false;
    // Offsets in the buffer: the bytes before handedOver_ went to linesRead, the bytes before
    // searched_ (but a CR at its end) hold no line break after handedOver_, and, once bytes are
    // kept, those before indexed_ are indexed.
    std::size_t handedOver_ = 0;
    std::size_t searched_ = 0;
    std::size_t indexed_ = 0;
    std::optional<LineStart> noted_;
};

ListingText ReadListingText(const std::string& path, const LinesRead& linesRead) {
    ListingText listing;
    constexpr std::uint64_t noLimit = std::numeric_limits<std::uint64_t>::max();
    // The buffer is as large as the file: the bytes kept move to one of their own size.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    PieceLines lines(listing, path, linesRead, true, 0, 0, error ? 0 : std::uint64_t(size));
    FileBytes bytes =
        ReadWholeFileBytes(path, ListingBound, [&](FileBytes& read) { lines.read(read, noLimit); });
    lines.end(bytes, noLimit);
    return listing;
}

namespace {

// From this size on, a file may be read in two halves at once.
constexpr std::uint64_t TwoHalvesFrom = std::uint64_t(4) << 20;
// The room a half's buffer starts with: a piece read and the line the piece before left begun.
constexpr std::size_t PieceRoom = std::size_t(512) << 10;

// The first line that begins at or after `middle` of a file, or nothing when no line break comes
// after the byte before it.
std::optional<std::uint64_t> LineStartFrom(const std::string& path, std::uint64_t middle) {
    std::optional<std::uint64_t> start;
    std::uint64_t offset = middle - 1;  // the buffer's first byte
    bool carriageReturn = false;        // the buffer's last byte looked at was a CR
    ReadFileBytesFrom(path, offset, std::size_t(64) << 10, [&](FileBytes& read) {
        const char* const data = read.data();
        std::size_t i = 0;
        if (carriageReturn) {
            start = offset + (data[0] == '\n' ? 1 : 0);
            return false;
        }
        for (; i < read.size(); ++i) {
            if (data[i] == '\n') {
                start = offset + i + 1;
                return false;
            }
            if (data[i] == '\r') {
                if (i + 1 == read.size()) break;  // a CR LF or a CR alone: the next byte tells
                start = offset + i + 1 + (data[i + 1] == '\n' ? 1 : 0);
                return false;
            }
        }
        carriageReturn = i < read.size();
        offset += read.size();
        read.discardBefore(read.size());
        return true;
    });
    if (!start && carriageReturn) start = offset;  // a CR alone ends the file
    return start;
}

}  // namespace

ListingText ReadListingTextInHalves(const std::string& path, const LinesRead& first, const LinesRead& second,
                                    const std::function<std::size_t()>& firstHalfLines) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < TwoHalvesFrom || !SecondProcessor()) return ReadListingText(path, first);
    // Beyond the bound: refused before a byte is read, as one read refuses it.
    if (size > ListingBound.bytes) throw FileTooLarge(ListingBound, path, size);
    const std::optional<std::uint64_t> middle = LineStartFrom(path, size / 2);
    if (!middle || *middle >= size) return ReadListingText(path, first);
    // The second half on a thread of its own, from that line on, keeping from the line that
    // `second` names; it stops early when the first half fails.
    ListingText later;
    std::exception_ptr laterError;
    std::atomic<bool> stop{false};
    auto readLater = [&] {
        try {
            constexpr std::uint64_t noLimit = std::numeric_limits<std::uint64_t>::max();
            PieceLines lines(later, path, second, true, *middle, 0, size);
            FileBytes bytes = ReadFileBytesFrom(path, *middle, PieceRoom, [&](FileBytes& read) {
                lines.read(read, noLimit);
                return !stop.load(std::memory_order_relaxed);
            });
            lines.end(bytes, noLimit);
        } catch (...) {
            laterError = std::current_exception();
        }
    };
    std::thread thread;
    try {
        thread = std::thread(readLater);
    } catch (const std::system_error&) {
        return ReadListingText(path, first);  // no thread to be had: one read
    }
    // The first half here, up to that line; the line that `first` names is only noted.
    std::optional<LineStart> noted;
    try {
        ListingText none;
        PieceLines lines(none, path, first, false, 0);
        FileBytes bytes =
            ReadFileBytesFrom(path, 0, PieceRoom, [&](FileBytes& read) { return lines.read(read, *middle); });
        lines.end(bytes, *middle);
        noted = lines.noted();
    } catch (...) {
        stop = true;
        thread.join();
        throw;
    }
    thread.join();
    if (laterError) std::rethrow_exception(laterError);
    if (noted) {
        // The first half holds the first line to keep: the bytes from there on are read again.
        ListingText kept;
        constexpr std::uint64_t noLimit = std::numeric_limits<std::uint64_t>::max();
        PieceLines lines(kept, path, nullptr, true, noted->offset, noted->line);
        FileBytes bytes = ReadFileBytesFrom(path, noted->offset, std::size_t(size - noted->offset) + 1,
                                            [&](FileBytes& read) { return lines.read(read, noLimit); });
        lines.end(bytes, noLimit);
        return kept;
    }
    // The second half's lines are numbered from the first half's count on.
    if (!later.lineStarts_.empty()) later.firstIndexed_ += firstHalfLines();
    return later;
}

}  // namespace kavrel
