// A listing held as one buffer of bytes with its lines as views into it.
#include "core/ListingText.h"

#include "core/KavrelError.h"
#include "core/TextFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kavrel {

ListingText::ListingText(std::string bytes) : bytes_(std::move(bytes)) {
    if (bytes_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw KavrelError("The text of " + std::to_string(bytes_.size()) + " bytes is too large (at most 4 GiB).");
    }
    const char* const data = bytes_.data();
    const std::size_t size = bytes_.size();
    // About one line per 36 bytes in real listings; a guess that is wrong only costs a regrowth.
    lineStarts_.reserve(size / 32 + 2);
    lineStarts_.push_back(0);
    std::size_t i = 0;
    while (i < size) {
        // memchr for LF finds the ends of LF and CR LF files at memory speed; a CR alone also
        // ends a line, so the stretch before each LF is looked at for CRs as well.
        const void* found = std::memchr(data + i, '\n', size - i);
        const std::size_t lineFeed = found ? std::size_t(static_cast<const char*>(found) - data) : size;
        const void* carriageReturn = std::memchr(data + i, '\r', lineFeed - i);
        while (carriageReturn != nullptr) {
            std::size_t at = std::size_t(static_cast<const char*>(carriageReturn) - data);
            if (at + 1 == lineFeed) break;  // CR LF: ends at the LF below
            lineStarts_.push_back(std::uint32_t(at + 1));
            carriageReturn = std::memchr(data + at + 1, '\r', lineFeed - at - 1);
        }
        if (lineFeed == size) break;
        i = lineFeed + 1;
        lineStarts_.push_back(std::uint32_t(i));
    }
    // The last line, when the text does not end with a line break.
    if (lineStarts_.back() != size) lineStarts_.push_back(std::uint32_t(size));
    if (lineStarts_.size() == 1) lineStarts_.clear();
    lineStarts_.shrink_to_fit();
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

ListingText ReadListingText(const std::string& path) { return ListingText(ReadWholeTextFile(path)); }

}  // namespace kavrel
