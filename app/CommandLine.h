// The process's command line as one string, and the project file name taken from it.
#pragma once

#include <string>

namespace kavrel {

// Windows: the raw command line (GetCommandLineA). Elsewhere: rebuilt from argv, the program
// path in double quotes when it holds a blank, then the arguments joined by single blanks.
std::string ProcessCommandLine(int argc, char** argv);
// The rebuilding rule alone, for tests.
std::string JoinCommandLine(int argc, const char* const* argv);

// Everything after the program path, trimmed and without its enclosing double quotes. A line
// that holds nothing but the program path gives the empty name.
std::string ProjectFileNameFromCommandLine(const std::string& commandLine);

}  // namespace kavrel
