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
#include <cstring>
#include <limits>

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

}  // namespace

ListingText::ListingText(std::string bytes) : text_(std::move(bytes)), view_(text_) { IndexLines(); }

ListingText::ListingText(FileBytes bytes) : file_(std::move(bytes)), view_(file_.view()) { IndexLines(); }

void ListingText::IndexLines() {
    CheckIndexable(view_.size());
    BeginIndex(view_.size());
    IndexBreaks(lineStarts_, view_.data(), 0, view_.size(), view_.size());
    EndIndex(view_.size());
}

void ListingText::BeginIndex(std::size_t size) {
    // Real listings hold some 36 to 52 bytes a line. Room for a line per 20 bytes costs nothing
    // where it is not used (pages never written are never taken), and a text of shorter lines
    // only costs a regrowth.
    lineStarts_.clear();
    lineStarts_.reserve(size / 20 + 2);
    lineStarts_.push_back(0);
}

void ListingText::EndIndex(std::size_t size) {
    // The last line, when the text does not end with a line break.
    if (lineStarts_.back() != size) lineStarts_.push_back(std::uint32_t(size));
    // A text without bytes has no lines.
    if (lineStarts_.size() == 1 && firstIndexed_ == 0) lineStarts_.clear();
}

std::size_t ListingText::LineOfOffset(std::size_t offset) const {
    auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), std::uint32_t(offset));
    return firstIndexed_ + std::size_t(after - lineStarts_.begin()) - 1;
}

std::vector<std::string> ListingText::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(LineCount() - firstIndexed_);
    for (std::size_t i = firstIndexed_; i < LineCount(); ++i) lines.emplace_back(Line(i));
    return lines;
}

ListingText ReadListingText(const std::string& path) { return ReadListingText(path, nullptr); }

ListingText ReadListingText(const std::string& path, const LinesRead& linesRead) {
    ListingText listing;
    // Offsets in the buffer read into: the bytes before `handedOver` went to linesRead, the bytes
    // before `searched` (but a CR at its end) hold no line break after handedOver, and, once bytes
    // are kept, those before `indexed` are indexed.
    std::size_t handedOver = 0;
    std::size_t searched = 0;
    std::size_t indexed = 0;
    bool keeping = !linesRead;  // without linesRead the whole file is kept
    bool started = false;
    // Keeps the bytes from `offset` on, the first of line `line`: they move to the buffer's front.
    auto keepFrom = [&](FileBytes& read, std::size_t offset, std::size_t line) {
        read.DiscardBefore(offset);
        handedOver -= offset;
        searched = std::max(searched, offset) - offset;
        keeping = true;
        listing.firstIndexed_ = line;
        listing.BeginIndex(read.capacity() - offset);
    };
    // Hands the bytes [handedOver, end) over.
    auto handOver = [&](FileBytes& read, std::size_t end) {
        if (end <= handedOver) return;
        const std::optional<LineStart> kept =
            linesRead(std::string_view(read.data() + handedOver, end - handedOver));
        const std::size_t from = handedOver;
        handedOver = end;
        if (!keeping && kept) keepFrom(read, from + std::min(kept->offset, end - from), kept->line);
    };
    FileBytes bytes = ReadWholeFileBytes(path, [&](FileBytes& read) {
        if (!started && keeping) listing.BeginIndex(read.capacity());
        started = true;
        if (linesRead) {
            // Up to the last line break: a CR as the last byte read may begin a CR LF, and waits.
            std::size_t end = read.size();
            if (read.data()[end - 1] == '\r') --end;
            const std::size_t from = std::max(handedOver, searched);
            while (end > from && read.data()[end - 1] != '\n' && read.data()[end - 1] != '\r') --end;
            searched = read.size() - 1;
            if (end > from) handOver(read, end);
            // The bytes handed over, dropped, make room for the next pieces once they are at
            // least as many as those after them: no byte is moved more than a few times, and the
            // buffer is used over and over, its pages already the program's and its newest piece
            // still in the processor's cache.
            if (!keeping && handedOver >= read.size() - handedOver) {
                read.DiscardBefore(handedOver);
                searched = std::max(searched, handedOver) - handedOver;
                handedOver = 0;
            }
        }
        if (keeping) {
            CheckIndexable(read.size());
            // Every byte but the last read so far: a CR there waits for the byte after it.
            if (read.size() > indexed + 1) {
                IndexBreaks(listing.lineStarts_, read.data(), indexed, read.size() - 1, read.size());
                indexed = read.size() - 1;
            }
        }
    });
    if (linesRead) handOver(bytes, bytes.size());
    if (keeping) {
        CheckIndexable(bytes.size());
        if (!started) listing.BeginIndex(bytes.size());
        IndexBreaks(listing.lineStarts_, bytes.data(), indexed, bytes.size(), bytes.size());
        listing.EndIndex(bytes.size());
    } else {
        bytes = FileBytes();  // nothing kept
    }
    listing.file_ = std::move(bytes);
    listing.view_ = listing.file_.view();
    return listing;
}

}  // namespace kavrel
