// The working directory, read once at start: the folder of the settings file.
#include "app/StartDirectory.h"

#include <filesystem>
#include <system_error>

namespace kavrel {

std::string WorkingDirectory() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // A working directory that no longer exists gives an empty name.
    return error ? std::string() : current.string();
}

}  // namespace kavrel
