// The window program kavrel: settings file name, application, main window, hidden viewer, loop.
#include "core/StartOptions.h"
#include "core/CommandLine.h"
#include "core/IniFile.h"
#include "core/StartDirectory.h"
#include "gui/Application.h"
#include "gui/ContentScreen.h"
#include "gui/MainForm.h"

#include <cstdio>
#include <filesystem>
#ifdef _WIN32
#include <QMessageBox>
#endif

using namespace kavrel;

int main(int argc, char** argv) {
    // The settings file and the start folder come from the working directory at start.
    std::error_code error;
    std::string workingDirectory = std::filesystem::current_path(error).string();
    InitStartDirectory();
    // The command line as given, before the toolkit takes its own options out of argv.
    std::string commandLine = ProcessCommandLine(argc, argv);
    // --help and --version need no display; a window program on Windows has no console to print to.
    if (std::optional<std::string> text = StartOptionText(commandLine)) {
#ifdef _WIN32
        QApplication application(argc, argv);
        QMessageBox::information(nullptr, ApplicationTitle, ToQt(*text));
#else
        std::fputs(text->c_str(), stdout);
#endif
        return 0;
    }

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
