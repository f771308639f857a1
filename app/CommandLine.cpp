// The process's command line as one string, and the project file name taken from it.
#include "app/CommandLine.h"

#include "core/text/ByteText.h"
#include "core/text/FileNames.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kavrel {

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (i == 0) {
            line = argument.find(' ') != std::string::npos ? "\"" + argument + "\"" : argument;
        } else {
            line += ' ';
            line += argument;
        }
    }
    return line;
}

std::string ProcessCommandLine(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    const char* raw = GetCommandLineA();
    return raw ? std::string(raw) : std::string();
#else
    return JoinCommandLine(argc, argv);
#endif
}

std::string ProjectFileNameFromCommandLine(const std::string& commandLine) {
    // The program path comes first: up to its closing quote when it is quoted, else up to the
    // first blank. Everything after it, blanks and further words included, is the one project
    // file name.
    std::string rest = commandLine;
    std::size_t programPathEnd = std::string::npos;  // the closing quote or the ending blank
    if (!rest.empty() && rest[0] == '"') {
        rest.erase(0, 1);
        programPathEnd = rest.find('"');
    } else {
        programPathEnd = rest.find(' ');
    }
    // Without that quote or blank the whole line is the program path: there is no project.
    if (programPathEnd == std::string::npos) return std::string();
    rest.erase(0, programPathEnd + 1);
    return StripQuotes(Trim(rest));
}

}  // namespace kavrel
