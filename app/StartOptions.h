// The window program's own options: --help and --version, answered without opening a window.
#pragma once

#include <optional>
#include <string>

namespace kavrel {

// The text kavrel prints for a command line that is exactly "--help" or "--version" after the
// program path; nothing for any other line, which stays the project file name.
std::optional<std::string> StartOptionText(const std::string& commandLine);

}  // namespace kavrel
