// A listing held as one buffer of bytes with its lines as views into it.
#pragma once

#include "core/text/TextFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// Lines end at CR LF, LF or CR; a final line break adds no empty line; bytes stay as they are.
// One allocation for the bytes and four bytes of index per line: no string per line.
class ListingText;

// Called as a file's lines arrive: linesRead(listing, from, to) may look at the lines [from, to)
// of the listing read so far, which are complete, and at every line before them not given back.
// It returns the line before which no line will be looked at again.
using LinesRead = std::function<std::size_t(const ListingText& listing, std::size_t from, std::size_t to)>;

class ListingText {
public:
    ListingText() = default;
    // Takes the bytes over. Throws KavrelError for text of 4 GiB or more (its lines could not be
    // indexed), which no listing reaches: a listing holds at most 65,536 variables; and for one of
    // more than ListingLineBound lines, whose index would take more memory than its bytes.
    explicit ListingText(std::string bytes);
    // Takes the bytes of a file over.
    explicit ListingText(FileBytes bytes);
    // The lines are views into the bytes: a move keeps them valid, a copy is not offered.
    ListingText(ListingText&& other) noexcept { *this = std::move(other); }
    ListingText& operator=(ListingText&& other) noexcept {
        text_ = std::move(other.text_);
        file_ = std::move(other.file_);
        lineStarts_ = std::move(other.lineStarts_);
        keptFrom_ = other.keptFrom_;
        view_ = file_.data() != nullptr ? file_.view() : std::string_view(text_);
        other.view_ = std::string_view();
        other.lineStarts_.clear();
        other.keptFrom_ = 0;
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

    // Gives the memory of the lines before `line` back to the system, as far as whole large pages
    // of a file read allow (a text taken from a string keeps its bytes). The caller promises never
    // to look at those lines again, nor at Bytes() before the start of `line`; the index stays.
    void ReleaseLinesBefore(std::size_t line) {
        line = std::min(line, LineCount());
        if (line <= keptFrom_) return;
        keptFrom_ = line;
        if (file_.data() != nullptr && line < LineCount()) file_.Release(lineStarts_[line]);
    }
    // The first line that may still be looked at: 0 unless lines were given back.
    std::size_t FirstKeptLine() const { return keptFrom_; }
    bool Empty() const { return LineCount() == 0; }

    // The lines as separate strings, for callers that keep them (tests, small files).
    std::vector<std::string> Lines() const;

private:
    friend ListingText ReadListingText(const std::string& path, const LinesRead& linesRead);

    void IndexLines();
    // Room in the index for the lines of `size` bytes; the first line's start.
    void BeginIndex(std::size_t size);
    // The end of the last line, once every byte of `size` is indexed.
    void EndIndex(std::size_t size);

    // The bytes are held by one of the two, and seen through view_.
    std::string text_;
    FileBytes file_;
    std::string_view view_;
    // Offsets of the first byte of every line, then the size of the bytes: line i runs from
    // lineStarts_[i] up to lineStarts_[i + 1], its line break included.
    std::vector<std::uint32_t> lineStarts_;
    std::size_t keptFrom_ = 0;  // the lines before it were given back
};

// Reads a whole file (regular files only, see ReadWholeTextFile) into a ListingText; its lines are
// indexed piece by piece as the file is read. A file beyond ListingBound, or of more lines than
// ListingLineBound, throws FileTooLarge naming it (the first before a byte is read).
ListingText ReadListingText(const std::string& path);
// The same, handing the lines over as they arrive, piece by piece; the memory of the lines that
// linesRead no longer needs is given back as it goes (see ReleaseLinesBefore), so that a file need
// not be held whole at any time. A file of 2 MiB or more is read on two threads: this one reads
// the pieces while a second one finds their line breaks and runs linesRead, at most 16 pieces
// behind; linesRead must then touch nothing that the caller uses meanwhile. What linesRead throws
// ends the read and is passed on.
ListingText ReadListingText(const std::string& path, const LinesRead& linesRead);

}  // namespace kavrel
