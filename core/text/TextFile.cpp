// Reading a whole text file into lines, and testing that a file exists.
#include "core/text/TextFile.h"

#include "core/text/KavrelError.h"
#include "core/text/ListingText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavrel {

namespace {

// The most that one read asks for when the bytes are looked at as they arrive: the piece is still
// in the processor's cache when it is looked at.
constexpr std::size_t ReadPiece = std::size_t(256) << 10;

// The message of a file that could not be opened or read: the file and the system's reason.
std::string CannotOpenMessage(const std::string& path, const std::string& reason) {
    return "Cannot open file \"" + path + "\". " + reason;
}

// More room for a file that grew while it was read: twice the bytes so far, but no more than one
// byte beyond its kind's bound, which tells that the bound was passed.
void GrowWithin(FileBytes& content, const FileBound* bound, const std::string& path) {
    std::uint64_t wanted = std::max<std::uint64_t>(content.size() * 2, 65536);
    if (bound != nullptr) {
        if (content.size() > bound->bytes) throw FileTooLarge(*bound, path, content.size());
        wanted = std::min<std::uint64_t>(wanted, bound->bytes + 1);
    }
    content.reserve(std::size_t(wanted));
}

#ifdef _WIN32
std::string SystemReason(DWORD code) {
    char* buffer = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string reason;
    if (length != 0 && buffer != nullptr) reason.assign(buffer, length);
    if (buffer != nullptr) LocalFree(buffer);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ')) {
        reason.pop_back();
    }
    if (reason.empty()) reason = "System error " + std::to_string(code) + ".";
    return reason;
}

// Read sharing only: a file that another program holds open for writing cannot be opened,
// so a listing the compiler is still writing is not read half-way.
HANDLE OpenRegularFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw KavrelError(CannotOpenMessage(path, SystemReason(GetLastError())));
    // Only a file on a disk has an end: a device name such as CON or a pipe is not read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        throw KavrelError(CannotOpenMessage(path, "Not a regular file."));
    }
    return file;
}

FileBytes ReadWholeFile(const std::string& path, const std::function<void(FileBytes&)>& afterRead,
                        const FileBound* bound) {
    HANDLE file = OpenRegularFile(path);
    FileBytes content;
    LARGE_INTEGER fileSize{};
    const std::uint64_t size =
        GetFileSizeEx(file, &fileSize) && fileSize.QuadPart > 0 ? std::uint64_t(fileSize.QuadPart) : 0;
    if (bound != nullptr && size > bound->bytes) {
        CloseHandle(file);
        throw FileTooLarge(*bound, path, size);
    }
    try {
        content.reserve(size > 0 ? std::size_t(size) + 1 : 65536);
    } catch (...) {
        CloseHandle(file);
        throw;
    }
    for (;;) {
        if (content.room() == 0) {
            try {
                GrowWithin(content, bound, path);
            } catch (...) {
                CloseHandle(file);
                throw;
            }
        }
        const DWORD wanted = DWORD(std::min<std::size_t>(content.room(), afterRead ? ReadPiece : 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, content.end(), wanted, &got, nullptr)) {
            DWORD code = GetLastError();
            CloseHandle(file);
            throw KavrelError(CannotOpenMessage(path, SystemReason(code)));
        }
        if (got == 0) break;
        content.grow(got);
        if (bound != nullptr && content.size() > bound->bytes) {
            CloseHandle(file);
            throw FileTooLarge(*bound, path, content.size());
        }
        if (afterRead) {
            try {
                afterRead(content);
            } catch (...) {
                CloseHandle(file);
                throw;
            }
        }
    }
    CloseHandle(file);
    return content;
}

// Up to `count` bytes from `offset` on; fewer at the file's end.
std::string ReadAt(HANDLE file, const std::string& path, std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        at.Offset = DWORD((offset + done) & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        DWORD got = 0;
        const DWORD wanted = DWORD(std::min<std::size_t>(count - done, 1u << 30));
        if (!ReadFile(file, bytes.data() + done, wanted, &got, &at)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) break;
            throw KavrelError(CannotOpenMessage(path, SystemReason(code)));
        }
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

std::uint64_t SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) && size.QuadPart > 0 ? std::uint64_t(size.QuadPart) : 0;
}

void CloseFile(HANDLE file) { CloseHandle(file); }

// Up to `count` bytes from `offset` on into `into`: how many; 0 at the file's end.
std::size_t ReadSomeAt(HANDLE file, const std::string& path, std::uint64_t offset, char* into,
                       std::size_t count) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file, into, DWORD(std::min<std::size_t>(count, 1u << 30)), &got, &at)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) return 0;
        throw KavrelError(CannotOpenMessage(path, SystemReason(code)));
    }
    return got;
}
#else
int OpenRegularFile(const std::string& path, struct stat& status) {
    // Opened without waiting, so that a named pipe cannot hold the program until a writer comes.
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) throw KavrelError(CannotOpenMessage(path, std::strerror(errno)));
    if (::fstat(file, &status) != 0) {
        const int code = errno;
        ::close(file);
        throw KavrelError(CannotOpenMessage(path, std::strerror(code)));
    }
    // Only a regular file has an end: a pipe or a device such as /dev/zero is not read.
    if (!S_ISREG(status.st_mode)) {
        ::close(file);
        throw KavrelError(
            CannotOpenMessage(path, S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "Not a regular file."));
    }
    return file;
}

FileBytes ReadWholeFile(const std::string& path, const std::function<void(FileBytes&)>& afterRead,
                        const FileBound* bound) {
    struct stat status {};
    int file = OpenRegularFile(path, status);
    const std::uint64_t size = status.st_size > 0 ? std::uint64_t(status.st_size) : 0;
    if (bound != nullptr && size > bound->bytes) {
        ::close(file);
        throw FileTooLarge(*bound, path, size);
    }
    // Read straight into the one buffer, sized from the file's size (plus room to notice a file
    // that grows meanwhile): one copy of the bytes, no pieces appended.
    FileBytes content;
    try {
        content.reserve(size > 0 ? static_cast<std::size_t>(size) + 1 : 65536);
    } catch (...) {
        ::close(file);
        throw;
    }
    for (;;) {
        if (content.room() == 0) {
            try {
                GrowWithin(content, bound, path);
            } catch (...) {
                ::close(file);
                throw;
            }
        }
        ssize_t got =
            ::read(file, content.end(), afterRead ? std::min(content.room(), ReadPiece) : content.room());
        if (got < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(file);
            throw KavrelError(CannotOpenMessage(path, std::strerror(code)));
        }
        if (got == 0) break;
        content.grow(static_cast<std::size_t>(got));
        if (bound != nullptr && content.size() > bound->bytes) {
            ::close(file);
            throw FileTooLarge(*bound, path, content.size());
        }
        if (afterRead) {
            try {
                afterRead(content);
            } catch (...) {
                ::close(file);
                throw;
            }
        }
    }
    ::close(file);
    return content;
}

// Up to `count` bytes from `offset` on; fewer at the file's end.
std::string ReadAt(int file, const std::string& path, std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(file, bytes.data() + done, count - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw KavrelError(CannotOpenMessage(path, std::strerror(errno)));
        }
        if (got == 0) break;
        done += std::size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

std::uint64_t SizeOf(int file) {
    struct stat status {};
    return ::fstat(file, &status) == 0 && status.st_size > 0 ? std::uint64_t(status.st_size) : 0;
}

int OpenRegularFile(const std::string& path) {
    struct stat status {};
    return OpenRegularFile(path, status);
}

void CloseFile(int file) { ::close(file); }

// Up to `count` bytes from `offset` on into `into`: how many; 0 at the file's end.
std::size_t ReadSomeAt(int file, const std::string& path, std::uint64_t offset, char* into,
                       std::size_t count) {
    for (;;) {
        const ssize_t got = ::pread(file, into, count, off_t(offset));
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) throw KavrelError(CannotOpenMessage(path, std::strerror(errno)));
    }
}
#endif

}  // namespace

bool PathExists(const std::string& path) {
    if (path.empty()) return false;
#ifdef _WIN32
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
#endif
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
#endif
}

void FileBytes::Free::operator()(char* bytes) const { std::free(bytes); }

void FileBytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    // The bytes are left as they are: the read writes them.
    char* bytes = nullptr;
#if defined(__linux__)
    // A large buffer on huge pages where the system offers them: a 50 MB listing then costs
    // some 25 page faults instead of some 12,000, a good part of the time of its read.
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    if (capacity >= 2 * hugePage) {
        void* aligned = nullptr;
        if (posix_memalign(&aligned, hugePage, capacity) == 0) {
            bytes = static_cast<char*>(aligned);
            madvise(aligned, (capacity / hugePage) * hugePage, MADV_HUGEPAGE);
        }
    }
#endif
    if (bytes == nullptr) bytes = static_cast<char*>(std::malloc(capacity));
    if (bytes == nullptr) throw std::bad_alloc();
    std::unique_ptr<char[], Free> larger(bytes);
    if (size_ > 0) std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = capacity;
}

void FileBytes::discardBefore(std::size_t end) {
    end = std::min(end, size_);
    if (end == 0) return;
    std::memmove(data_.get(), data_.get() + end, size_ - end);
    size_ -= end;
}

std::vector<std::string> LoadTextFile(const std::string& path) {
    return SplitLines(ReadWholeFile(path, nullptr, nullptr).view());
}

std::string ReadWholeTextFile(const std::string& path) {
    return std::string(ReadWholeFile(path, nullptr, nullptr).view());
}

std::string ReadWholeTextFile(const std::string& path, const FileBound& bound) {
    return std::string(ReadWholeFile(path, nullptr, &bound).view());
}

FileBytes ReadWholeFileBytes(const std::string& path) { return ReadWholeFile(path, nullptr, nullptr); }

FileBytes ReadWholeFileBytes(const std::string& path, const std::function<void(FileBytes&)>& afterRead) {
    return ReadWholeFile(path, afterRead, nullptr);
}

FileBytes ReadWholeFileBytes(const std::string& path, const FileBound& bound,
                             const std::function<void(FileBytes&)>& afterRead) {
    return ReadWholeFile(path, afterRead, &bound);
}

FileBytes ReadFileBytesFrom(const std::string& path, std::uint64_t offset, std::size_t capacity,
                            const std::function<bool(FileBytes&)>& afterRead) {
    auto file = OpenRegularFile(path);
    FileBytes content;
    try {
        content.reserve(std::max<std::size_t>(capacity, 1));
        for (;;) {
            if (content.room() == 0) content.reserve(content.size() * 2);
            const std::size_t got =
                ReadSomeAt(file, path, offset, content.end(), std::min(content.room(), ReadPiece));
            if (got == 0) break;
            offset += got;
            content.grow(got);
            if (!afterRead(content)) break;
        }
    } catch (...) {
        CloseFile(file);
        throw;
    }
    CloseFile(file);
    return content;
}

std::vector<std::string> SplitLines(std::string_view text) {
    // One rule for every file: the listing's line index splits the small files too.
    return ListingText(std::string(text)).lines();
}

FileExcerpt ReadFileExcerpt(const std::string& path, std::size_t limit) {
    auto file = OpenRegularFile(path);
    FileExcerpt excerpt;
    try {
        excerpt.size = SizeOf(file);
        if (excerpt.size <= limit) {
            // One byte more than the size tells a file that grew since its size was taken; only
            // then is a buffer of the bound's size needed.
            excerpt.head = ReadAt(file, path, 0, std::size_t(excerpt.size) + 1);
            if (excerpt.head.size() > excerpt.size) excerpt.head = ReadAt(file, path, 0, limit + 1);
            if (excerpt.head.size() <= limit) {
                excerpt.size = excerpt.head.size();
                CloseFile(file);
                return excerpt;
            }
            excerpt.size = std::max<std::uint64_t>(SizeOf(file), excerpt.head.size());
        }
        const std::size_t half = limit / 2;
        excerpt.whole = false;
        excerpt.head = ReadAt(file, path, 0, half);
        excerpt.tail = ReadAt(file, path, excerpt.size > half ? excerpt.size - half : 0, half);
    } catch (...) {
        CloseFile(file);
        throw;
    }
    CloseFile(file);
    return excerpt;
}

std::optional<std::filesystem::file_time_type> FileModificationTime(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code error;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return time;
}

}  // namespace kavrel
