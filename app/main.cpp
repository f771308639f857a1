// The window program kavrel: settings file name, application, main window, hidden viewer, loop.
#include "main/MainForm.h"
#include "platform/Application.h"
#include "platform/CommandLine.h"
#include "support/QuelDirectories.h"
#include "support/SimpleIniFile.h"
#include "viewer/ContentScreen.h"

#include <filesystem>

int main(int argc, char** argv) {
    // The settings file and the start folder come from the working directory at start.
    std::error_code error;
    std::string workingDirectory = std::filesystem::current_path(error).string();
    InitDefaultIniFileName(workingDirectory, argc > 0 ? argv[0] : "kavrel");
    InitStartDirectory();
    std::string commandLine = ProcessCommandLine(argc, argv);

    KavrelApplication application(argc, argv);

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
