// The window program kavrel: settings file name, application, main window, event loop.
#include "app/CommandLine.h"
#include "app/StartDirectory.h"
#include "app/StartOptions.h"
#include "core/platform/IniFile.h"
#include "core/reports/VariableRows.h"
#include "gui/session/LoadWorker.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/CellTable.h"
#include "gui/window/MainWindow.h"
#include "gui/window/TablePane.h"

#include <QHeaderView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#ifdef _WIN32
#include <QMessageBox>
#else
#include <ctime>
#include <unistd.h>
#endif

using namespace kavrel;

namespace {

// Milliseconds since the process started, as the system counts them (the time to load the
// program's libraries included); since main began where the system does not tell.
std::int64_t MillisecondsSinceProcessStart(std::chrono::steady_clock::time_point mainStart) {
#ifdef __linux__
    // Field 22 of /proc/self/stat: the start in clock ticks after boot, on the boot-time clock.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t afterName = text.rfind(')');
    if (afterName != std::string::npos) {
        std::istringstream fields(text.substr(afterName + 2));
        std::string field;
        // The fields after the name start with field 3.
        for (int number = 3; number < 22 && fields >> field; ++number) {
        }
        unsigned long long startTicks = 0;
        timespec now{};
        if (fields >> startTicks && clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
            const long ticksPerSecond = sysconf(_SC_CLK_TCK);
            const double started = double(startTicks) / double(ticksPerSecond);
            const double current = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
            return std::int64_t((current - started) * 1000.0);
        }
    }
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mainStart)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    const auto mainStart = std::chrono::steady_clock::now();
    // The settings file lies in the working directory at start.
    const std::string workingDirectory = WorkingDirectory();
    // The command line as given, before the toolkit takes its own options out of argv.
    const std::string commandLine = ProcessCommandLine(argc, argv);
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

    // The command line's project is read while the toolkit and the window are made.
    const std::string projectFileName = ProjectFileNameFromCommandLine(commandLine);
    std::shared_ptr<EarlyLoad> early = projectFileName.empty() ? nullptr : EarlyLoad::start(projectFileName);

    KavrelApplication application(argc, argv);
    // The executable's real file name (argv[0] may lack ".exe" or be a link's name).
    const std::string settingsFileName =
        ComputeDefaultIniFileName(workingDirectory, FromQt(QCoreApplication::applicationFilePath()));

    MainWindow window(projectFileName, settingsFileName);
    // KAVREL_TRACE_STARTUP=1: how long the start took until both tables were filled, once; and
    // after every fill where the variable table's headers are in the window, for a test that
    // clicks one.
    if (qEnvironmentVariable("KAVREL_TRACE_STARTUP") == QLatin1String("1")) {
        QObject::connect(
            &window, &MainWindow::tablesFilled, &window, [mainStart, &window, traced = false]() mutable {
                if (!traced) {
                    traced = true;
                    // With the processor time of all its threads: on a busy machine the wall time
                    // says more of the other programs than of this one.
                    std::fprintf(
                        stderr,
                        "kavrel: tables filled %lld ms after the process started (processor %lld ms)\n",
                        static_cast<long long>(MillisecondsSinceProcessStart(mainStart)),
                        static_cast<long long>(double(std::clock()) * 1000.0 / CLOCKS_PER_SEC));
                }
                const QHeaderView* header = window.tablePane()->variableTable()->horizontalHeader();
                for (int column = 0; column < VariableColumnCount; ++column) {
                    const QPoint centre = header->viewport()->mapTo(
                        &window,
                        QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                               header->height() / 2));
                    std::fprintf(stderr, "kavrel: header \"%s\" at %d %d\n",
                                 VariableTableHeaders[std::size_t(column)].c_str(), centre.x(), centre.y());
                }
                std::fflush(stderr);
            });
    }
    window.startUp(std::move(early));
    window.show();
    return application.exec();
}
