// A listing held as one buffer of bytes with its lines as views into it.
#pragma once

#include "core/text/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// Lines end at CR LF, LF or CR; a final line break adds no empty line; bytes stay as they are.
// One allocation for the bytes and four bytes of index per line: no string per line.
class ListingText {
public:
    ListingText() = default;
    // Takes the bytes over. Throws KavrelError for text of 4 GiB or more (its lines could not be
    // indexed), which no listing reaches: a listing holds at most 65,536 variables.
    explicit ListingText(std::string bytes);
    // Takes the bytes of a file over.
    explicit ListingText(FileBytes bytes);
    // The lines are views into the bytes: a move keeps them valid, a copy is not offered.
    ListingText(ListingText&& other) noexcept { *this = std::move(other); }
    ListingText& operator=(ListingText&& other) noexcept {
        text_ = std::move(other.text_);
        file_ = std::move(other.file_);
        lineStarts_ = std::move(other.lineStarts_);
        view_ = file_.data() != nullptr ? file_.view() : std::string_view(text_);
        other.view_ = std::string_view();
        other.lineStarts_.clear();
        return *this;
    }
    ListingText(const ListingText&) = delete;
    ListingText& operator=(const ListingText&) = delete;

    std::size_t LineCount() const { return lineStarts_.empty() ? 0 : lineStarts_.size() - 1; }
    // The line without its line break; `index` must be below LineCount().
    std::string_view Line(std::size_t index) const {
        const char* begin = view_.data() + lineStarts_[index];
        std::size_t length = lineStarts_[index + 1] - lineStarts_[index];
        if (length > 0 && begin[length - 1] == '\n') --length;
        if (length > 0 && begin[length - 1] == '\r') --length;
        return std::string_view(begin, length);
    }
    // Index of the line that holds the byte at `offset` (below the size of Bytes()).
    std::size_t LineOfOffset(std::size_t offset) const;

    std::string_view Bytes() const { return view_; }
    bool Empty() const { return LineCount() == 0; }

    // The lines as separate strings, for callers that keep them (tests, small files).
    std::vector<std::string> Lines() const;

private:
    void IndexLines();

    // The bytes are held by one of the two, and seen through view_.
    std::string text_;
    FileBytes file_;
    std::string_view view_;
    // Offsets of the first byte of every line, then the size of the bytes: line i runs from
    // lineStarts_[i] up to lineStarts_[i + 1], its line break included.
    std::vector<std::uint32_t> lineStarts_;
};

// Reads a whole file (regular files only, see ReadWholeTextFile) into a ListingText.
ListingText ReadListingText(const std::string& path);

}  // namespace kavrel
