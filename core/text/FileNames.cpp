// File-name parts with the path delimiters "\", ":" and "/", the same on every platform.
#include "core/text/FileNames.h"

namespace kavrel {

bool IsPathDelimiter(char c) {
    // Windows itself takes "/" as a folder delimiter ("C:/work/Blink.vpxpi" is a path there), and
    // paths from Windows (project files of compilers running under Wine) reach us elsewhere too.
    return c == '\\' || c == ':' || c == '/';
}

namespace {

// Index just after the last delimiter, 0 when there is none.
std::size_t FileNameStart(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsPathDelimiter(path[i - 1])) return i;
    }
    return 0;
}

// Index of the extension's dot, or npos when the file name has no dot.
std::size_t ExtensionStart(const std::string& path) {
    const std::size_t nameStart = FileNameStart(path);
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return std::string::npos;
    return dot;
}

}  // namespace

std::string FileNameOf(const std::string& path) { return path.substr(FileNameStart(path)); }

std::string FileExtension(const std::string& path) {
    const std::size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string WithExtension(const std::string& path, const std::string& ext) {
    const std::size_t dot = ExtensionStart(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

std::string FileNameWithoutExtension(const std::string& path) { return WithExtension(FileNameOf(path), ""); }

}  // namespace kavrel
