// A listing held as one buffer of bytes with its lines as views into it.
#pragma once

#include "core/text/TextFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// Lines end at CR LF, LF or CR; a final line break adds no empty line; bytes stay as they are.
// One allocation for the bytes and four bytes of index per line: no string per line.
class ListingText;

// Where the bytes of a file read piece by piece start to be kept: the offset of a line's first
// byte among the bytes handed over, and the index of that line in the file.
struct LineStart {
    std::size_t offset = 0;
    std::size_t line = 0;
};

// Called as a file's bytes arrive, with the bytes of whole lines: each piece once, in the file's
// order, each after those before it; the last line of a piece ends with its line break (or with
// the file). Returns where the bytes start to be kept, or nothing: the bytes before are dropped
// once the call returns (the views into them with them). Once bytes are kept every later byte is
// kept too, and still handed over; the text read holds those lines as its lines from that line on.
using LinesRead = std::function<std::optional<LineStart>(std::string_view lines)>;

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
        firstIndexed_ = other.firstIndexed_;
        view_ = file_.data() != nullptr ? file_.view() : std::string_view(text_);
        other.view_ = std::string_view();
        other.lineStarts_.clear();
        other.firstIndexed_ = 0;
        return *this;
    }
    ListingText(const ListingText&) = delete;
    ListingText& operator=(const ListingText&) = delete;

    std::size_t lineCount() const {
        return lineStarts_.empty() ? firstIndexed_ : firstIndexed_ + lineStarts_.size() - 1;
    }
    // The line without its line break; `index` must be below LineCount() and not before
    // FirstKeptLine().
    std::string_view line(std::size_t index) const {
        const std::uint32_t* const start = lineStarts_.data() + (index - firstIndexed_);
        const char* begin = view_.data() + start[0];
        std::size_t length = start[1] - start[0];
        if (length > 0 && begin[length - 1] == '\n') --length;
        if (length > 0 && begin[length - 1] == '\r') --length;
        return std::string_view(begin, length);
    }
    // Index of the line that holds the byte at `offset` (below the size of Bytes()).
    std::size_t lineOfOffset(std::size_t offset) const;

    // The bytes held: those of the whole text, or of a file read piece by piece, the bytes from
    // the first line kept on (see ReadListingText).
    std::string_view bytes() const { return view_; }
    // The bytes of the lines [from, to), their line breaks included.
    std::string_view linesBytes(std::size_t from, std::size_t to) const {
        const std::size_t begin = lineStarts_[from - firstIndexed_];
        return view_.substr(begin, lineStarts_[to - firstIndexed_] - begin);
    }

    // The first line held: 0 unless the lines before it were dropped as the file was read.
    std::size_t firstKeptLine() const { return firstIndexed_; }
    bool empty() const { return lineCount() == 0; }

    // The lines as separate strings, for callers that keep them (tests, small files).
    std::vector<std::string> lines() const;

private:
    friend class PieceLines;
    friend ListingText ReadListingTextInHalves(const std::string& path, const LinesRead& first,
                                               const LinesRead& second,
                                               const std::function<std::size_t()>& firstHalfLines);

    void indexLines();
    // Room in the index for the lines of `size` bytes; the first line's start.
    void beginIndex(std::size_t size);
    // The end of the last line, once every byte of `size` is indexed.
    void endIndex(std::size_t size);

    // The bytes are held by one of the two, and seen through view_.
    std::string text_;
    FileBytes file_;
    std::string_view view_;
    // Offsets in view_ of the first byte of every line from firstIndexed_ on, then of the end of
    // the last one: line i runs from lineStarts_[i - firstIndexed_] up to the next, its line break
    // included. The lines before firstIndexed_ were dropped while the file was read.
    std::vector<std::uint32_t> lineStarts_;
    std::size_t firstIndexed_ = 0;
};

// Reads a whole file (regular files only, see ReadWholeTextFile) into a ListingText; its lines are
// indexed piece by piece as the file is read. A file beyond ListingBound, or of more lines than
// ListingLineBound, throws FileTooLarge naming it (the first before a byte is read).
ListingText ReadListingText(const std::string& path);
// The same, handing the bytes over as they arrive, piece by piece (see LinesRead): the bytes before
// those kept are dropped as it goes, and the next pieces are read into the room they leave, so
// that the file is never held whole unless linesRead keeps it all, and only the lines kept are
// indexed. What linesRead throws ends the read and is passed on.
ListingText ReadListingText(const std::string& path, const LinesRead& linesRead);
// The same, a large file read in two halves at once where a second processor is there: `first`
// is handed the lines from the file's start, `second`, on a thread of its own, those from the
// first line that begins at or after the middle, each half piece by piece into a buffer of its
// own; the two must allow that. The bytes kept are those from the line that `first` names on
// (read once more after the halves), or else those from the line that `second` names on, which
// numbers its lines from the half's first: firstHalfLines(), asked once the halves are read,
// gives the count of the first half's lines. A small file, or one read with no second processor
// or thread to be had, is read as ReadListingText(path, first) reads it. What either throws ends
// the read and is passed on, the first half's error before the second's.
ListingText ReadListingTextInHalves(const std::string& path, const LinesRead& first, const LinesRead& second,
                                    const std::function<std::size_t()>& firstHalfLines);

}  // namespace kavrel
