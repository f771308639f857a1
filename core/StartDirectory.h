// The unit QuelDirectories: the working directory at program start.
#pragma once

#include <string>

namespace kavrel {

extern std::string StartDirectory;

// Records the current working directory in StartDirectory (called once at start).
void InitStartDirectory();

}  // namespace kavrel
