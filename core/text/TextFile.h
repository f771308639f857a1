// Reading a whole text file into lines, and testing that a file exists.
#pragma once

#include "core/text/FileBounds.h"
#include "core/text/KavrelError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// A file's bytes in one allocation that is not zero-filled before the read writes it.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(FileBytes&& other) noexcept { *this = std::move(other); }
    FileBytes& operator=(FileBytes&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = other.capacity_ = 0;
        return *this;
    }

    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    // The bytes there is room for: the file's size (and one) once its read has started.
    std::size_t capacity() const { return capacity_; }
    std::string_view view() const { return std::string_view(data_.get(), size_); }

    // Room for at least `capacity` bytes, the bytes so far kept.
    void reserve(std::size_t capacity);
    // Drops the bytes [0, end): the rest moves to the front, and the room behind it is read into
    // next, so that a file read piece by piece need not be held whole.
    void discardBefore(std::size_t end);
    char* end() { return data_.get() + size_; }
    std::size_t room() const { return capacity_ - size_; }
    void grow(std::size_t added) { size_ += added; }
    // Forgets the bytes from `size` on.
    void shorten(std::size_t size) { size_ = std::min(size_, size); }

private:
    struct Free {
        void operator()(char* bytes) const;
    };
    std::unique_ptr<char[], Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A file beyond the bound of its kind: refused before its bytes are read, or, for one that grows
// while it is read, as soon as more than the bound has arrived. what() is TooLargeMessage()'s.
class FileTooLarge : public KavrelError {
public:
    FileTooLarge(const FileBound& bound, const std::string& path, std::uint64_t size)
        : FileTooLarge(bound, path, size, TooLargeMessage(bound, path, size)) {}
    // With a message of its own (a file bounded by another measure than its bytes).
    FileTooLarge(const FileBound& bound, const std::string& path, std::uint64_t size,
                 const std::string& message)
        : KavrelError(message), bound_(bound), path_(path), size_(size) {}
    const FileBound& bound() const { return bound_; }
    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }

private:
    FileBound bound_;
    std::string path_;
    std::uint64_t size_;
};

// True for an existing file; a folder is not a file.
bool FileExists(const std::string& path);
// True for anything of that name: a file, a folder, a device.
bool PathExists(const std::string& path);

// Reads the whole file at once and splits it at CR LF, LF or CR; a final line break adds no
// empty line; bytes are kept as they are. On Windows the file is opened with read sharing
// only, so a file held open for writing fails. Throws KavrelError naming the file and the
// system's reason when it cannot be opened or read.
std::vector<std::string> LoadTextFile(const std::string& path);
// The same read without the split into lines. Only a regular file is read: a pipe or a device
// is refused with KavrelError, since it may never end.
std::string ReadWholeTextFile(const std::string& path);
// The same for a file of a kind with a bound: a larger one throws FileTooLarge, its bytes unread.
std::string ReadWholeTextFile(const std::string& path, const FileBound& bound);
// The same read into a FileBytes, for large files (listings): one copy of the bytes, no zero fill.
FileBytes ReadWholeFileBytes(const std::string& path);
// The same, handing the bytes over as they arrive: after each read of at most 256 KiB,
// afterRead(bytes) sees every byte read so far, while the newest are still in the cache. What
// afterRead throws ends the read and is passed on.
FileBytes ReadWholeFileBytes(const std::string& path, const std::function<void(FileBytes&)>& afterRead);
// The same within a bound: a larger file throws FileTooLarge before a byte is read.
FileBytes ReadWholeFileBytes(const std::string& path, const FileBound& bound,
                             const std::function<void(FileBytes&)>& afterRead);

// The bytes of a regular file from `offset` on (opened as ReadWholeTextFile opens it), read piece
// by piece as ReadWholeFileBytes(path, afterRead) reads them into room for `capacity` bytes (more
// as they need it), until afterRead returns false or the file ends.
FileBytes ReadFileBytesFrom(const std::string& path, std::uint64_t offset, std::size_t capacity,
                            const std::function<bool(FileBytes&)>& afterRead);

std::vector<std::string> SplitLines(std::string_view text);
// The lines SplitLines gives, as views into text, one call of visit(line) each until it returns
// false: no copy and no index, for a file read once from its start.
template <class Visit>
void ForEachLine(std::string_view text, const Visit& visit) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = text.size();
        if (!visit(text.substr(begin, end - begin)) || end == text.size()) return;
        // CR LF is one line break; a CR or an LF alone is one too.
        begin = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

// A file read up to a bound: the whole of it when it holds at most `limit` bytes, otherwise its
// first and its last limit / 2 bytes (a log's start and its end, where the last messages are).
struct FileExcerpt {
    std::string head;  // the whole file when Whole
    std::string tail;  // empty when Whole
    bool whole = true;
    std::uint64_t size = 0;  // the file's size when it was opened
};
// Regular files only, opened as ReadWholeTextFile opens them; throws KavrelError likewise.
FileExcerpt ReadFileExcerpt(const std::string& path, std::size_t limit);

// The time the file was last written, or nothing when it cannot be had (no such file).
std::optional<std::filesystem::file_time_type> FileModificationTime(const std::string& path);

}  // namespace kavrel
