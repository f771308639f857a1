// File-name parts with the path delimiters "\", ":" and "/", the same on every platform.
#pragma once

#include <string>

namespace kavrel {

bool IsPathDelimiter(char c);
// What follows the last delimiter.
std::string FileNameOf(const std::string& path);
// From the last "." to the end, dot included, when that dot follows the last delimiter; else empty.
std::string FileExtension(const std::string& path);
// The path with its extension replaced by ext (appended when it has none).
std::string WithExtension(const std::string& path, const std::string& ext);
// The file name without its folder and without its extension.
std::string FileNameWithoutExtension(const std::string& path);

}  // namespace kavrel
