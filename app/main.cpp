// The window program kavrel: settings file name, application, main window, hidden viewer, loop.
#include "gui/MainForm.h"
#include "gui/Application.h"
#include "core/CommandLine.h"
#include "core/StartDirectory.h"
#include "core/IniFile.h"
#include "gui/ContentScreen.h"

#include <filesystem>

using namespace kavrel;

int main(int argc, char** argv) {
    // The settings file and the start folder come from the working directory at start.
    std::error_code error;
    std::string workingDirectory = std::filesystem::current_path(error).string();
    InitStartDirectory();
    // The command line as given, before the toolkit takes its own options out of argv.
    std::string commandLine = ProcessCommandLine(argc, argv);

    KavrelApplication application(argc, argv);
    // The executable's real file name (argv[0] may lack ".exe" or be a link's name).
    InitDefaultIniFileName(workingDirectory, FromQt(QCoreApplication::applicationFilePath()));

    TForm1 form(commandLine);
    Form1 = &form;
    TContentForm viewer;
    ContentForm = &viewer;

    form.show();
    int result = application.exec();
    ContentForm = nullptr;
    Form1 = nullptr;
    return result;
}
