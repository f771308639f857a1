// Reading a whole text file into lines, and testing that a file exists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// True for an existing file; a folder is not a file.
bool FileExists(const std::string& path);

// Reads the whole file at once and splits it at CR LF, LF or CR; a final line break adds no
// empty line; bytes are kept as they are. On Windows the file is opened with read sharing
// only, so a file held open for writing fails. Throws KavrelError naming the file and the
// system's reason when it cannot be opened or read.
std::vector<std::string> LoadTextFile(const std::string& path);
// The same read without the split into lines. Only a regular file is read: a pipe or a device
// is refused with KavrelError, since it may never end.
std::string ReadWholeTextFile(const std::string& path);

std::vector<std::string> SplitLines(std::string_view text);

}  // namespace kavrel
