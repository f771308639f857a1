// A listing held as one buffer of bytes with its lines as views into it.
#include "core/text/ListingText.h"

#include "core/text/KavrelError.h"
#include "core/text/TextFile.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace

ListingText::ListingText(std::string bytes) : text_(std::move(bytes)), view_(text_) { IndexLines(); }

ListingText::ListingText(FileBytes bytes) : file_(std::move(bytes)), view_(file_.view()) { IndexLines(); }

namespace {

void CheckIndexable(std::size_t size) {
    if (size >= std::numeric_limits<std::uint32_t>::max()) {
        throw KavrelError("The text of " + std::to_string(size) + " bytes is too large (at most 4 GiB).");
    }
}

}  // namespace

void ListingText::IndexLines() {
    CheckIndexable(view_.size());
    BeginIndex(view_.size());
    IndexBreaks(view_.data(), 0, view_.size(), view_.size());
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

void ListingText::IndexBreaks(const char* data, std::size_t from, std::size_t to, std::size_t available) {
    std::size_t i = from;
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
            lineStarts_.push_back(std::uint32_t(i + unsigned(__builtin_ctz(mask)) + 1));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < to; ++i) {
        if (data[i] == '\n' || data[i] == '\r') LineBreakAt(data, available, i, lineStarts_);
    }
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
    auto handOver = [&](FileBytes& bytes, std::size_t complete) {
        if (!linesRead || complete <= handedOver) return;
        listing.view_ = bytes.view();
        const std::size_t unused = linesRead(listing, handedOver, complete);
        handedOver = complete;
        if (unused > listing.keptFrom_) {
            listing.keptFrom_ = std::min(unused, complete);
            bytes.Release(listing.lineStarts_[listing.keptFrom_]);
        }
    };
    FileBytes bytes = ReadWholeFileBytes(path, [&](FileBytes& read) {
        CheckIndexable(read.size());
        if (indexed == 0 && listing.lineStarts_.empty()) listing.BeginIndex(read.capacity());
        // Every byte but the last read so far: a CR there waits for the byte after it.
        if (read.size() > indexed + 1) {
            listing.IndexBreaks(read.data(), indexed, read.size() - 1, read.size());
            indexed = read.size() - 1;
        }
        // Every line but the last begun is complete.
        handOver(read, listing.lineStarts_.size() - 1);
    });
    if (listing.lineStarts_.empty()) listing.BeginIndex(bytes.size());
    listing.IndexBreaks(bytes.data(), indexed, bytes.size(), bytes.size());
    listing.EndIndex(bytes.size());
    handOver(bytes, listing.LineCount());
    listing.file_ = std::move(bytes);
    listing.view_ = listing.file_.view();
    return listing;
}

}  // namespace kavrel
