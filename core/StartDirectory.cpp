// The unit QuelDirectories: the working directory at program start.
#include "core/StartDirectory.h"

#include <filesystem>
#include <system_error>

namespace kavrel {

std::string StartDirectory;

void InitStartDirectory() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // A working directory that no longer exists leaves the start directory empty.
    StartDirectory = error ? std::string() : current.string();
}

}  // namespace kavrel
