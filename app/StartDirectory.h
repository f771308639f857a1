// The working directory, read once at start: the folder of the settings file.
#pragma once

#include <string>

namespace kavrel {

// The current working directory; empty when it no longer exists. The program reads it once at
// start and keeps the value, so a later change of directory does not move the settings file.
std::string WorkingDirectory();

}  // namespace kavrel
