// The window program's own options: --help and --version, answered without opening a window.
#include "app/StartOptions.h"

#include "app/CommandLine.h"

namespace kavrel {

// Takes what follows the program path through the same rule that yields the project file name, so
// an option counts only when it is the entire remainder. "kavrel --help" gets the usage text,
// while "kavrel --help x" gives the name "--help x" and no text here. Enclosing quotes are gone by
// then, so a quoted "--version" matches too.
std::optional<std::string> StartOptionText(const std::string& commandLine) {
    const std::string rest = ProjectFileNameFromCommandLine(commandLine);
    if (rest == "--version") return std::string("kavrel ") + KAVREL_VERSION + "\n";
    // The empty result sends main on to open the window.
    if (rest != "--help") return std::nullopt;
    return "Usage: kavrel [PROJECT_FILE]\n"
           "\n"
           "Shows how the RAM of a microcontroller program is used, from the compiler's listing\n"
           "(PROJECT_FILE with the extension .lst), in a window.\n"
           "\n"
           "Everything after the program's path is the one project file name, blanks included\n"
           "(enclosing double quotes are removed).\n"
           "\n"
           "  --help     this text (only when it is the whole command line)\n"
           "  --version  the version (only when it is the whole command line)\n"
           "\n"
           "The chosen order is kept in kavrel.ini in the folder Kavrel is started from.\n"
           "Under Wine, the compiler is looked up in WINEPREFIX (default ~/.wine).\n"
           "See also: kavrel-report --help, man kavrel.\n";
}

}  // namespace kavrel
