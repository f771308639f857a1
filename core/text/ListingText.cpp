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

void ListingText::IndexLines() {
    if (view_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw KavrelError("The text of " + std::to_string(view_.size()) +
                          " bytes is too large (at most 4 GiB).");
    }
    const char* const data = view_.data();
    const std::size_t size = view_.size();
    // About one line per 36 bytes in real listings; a guess that is wrong only costs a regrowth.
    lineStarts_.reserve(size / 32 + 2);
    lineStarts_.push_back(0);
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a bit mask of the line breaks among them (every LF, and every CR
    // that no LF follows; the CR of a CR LF is passed over), then one step per line.
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i carriageReturns = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const unsigned lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeeds)));
        const unsigned cr = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriageReturns)));
        // The byte after each position; for the last one, the first byte of the next block.
        const unsigned nextIsLf = (lf >> 1) | (i + 16 < size && data[i + 16] == '\n' ? 0x8000u : 0u);
        unsigned mask = lf | (cr & ~nextIsLf);
        while (mask != 0) {
            lineStarts_.push_back(std::uint32_t(i + unsigned(__builtin_ctz(mask)) + 1));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\n' || data[i] == '\r') LineBreakAt(data, size, i, lineStarts_);
    }
    // The last line, when the text does not end with a line break.
    if (lineStarts_.back() != size) lineStarts_.push_back(std::uint32_t(size));
    if (lineStarts_.size() == 1) lineStarts_.clear();
    // The guess above may have been generous; the index stays for the whole analysis.
    if (lineStarts_.capacity() > lineStarts_.size() + lineStarts_.size() / 4) lineStarts_.shrink_to_fit();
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

ListingText ReadListingText(const std::string& path) { return ListingText(ReadWholeFileBytes(path)); }

}  // namespace kavrel
