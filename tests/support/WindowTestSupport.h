// What every window test starts from: settings file and Wine prefix inside a temporary folder,
// messages recorded, and a main window whose loads the test waits for.
#pragma once

#include "core/text/ByteText.h"
#include "gui/map/MemoryMapWindow.h"
#include "gui/models/UnitListModel.h"
#include "gui/models/UnitViewModel.h"
#include "gui/session/ProjectSession.h"
#include "gui/viewer/ReportViewer.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/CellTable.h"
#include "gui/widgets/OrderGroup.h"
#include "gui/window/ChipFill.h"
#include "gui/window/MainWindow.h"
#include "gui/window/StatusPane.h"
#include "gui/window/TablePane.h"
#include "gui/window/UnitPane.h"
#include "support/TestSupport.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kavrel;

// A part of a window by its object name, for what the panes do not give (menus, actions, dialogs,
// the windows it opens); null while there is none.
template <typename T>
T* Child(const QObject& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// The View menu's entry of a view.
inline QAction* ViewAction(const QObject& window, TableView view) {
    static const char* const names[TableViewCount] = {"variablesViewAction", "routinesViewAction",
                                                      "constantsViewAction"};
    return Child<QAction>(window, names[int(view)]);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { useWinePrefix(folder.path() / "no-prefix"); }
    void TearDown() override { window.reset(); }

    static void useWinePrefix(const std::filesystem::path& prefix) {
        setenv("WINEPREFIX", prefix.c_str(), 1);
    }
    // The example's prefix: the compiler's registry entry and the P16F887 definition file.
    static void useExamplePrefix() {
        useWinePrefix(std::filesystem::path(KAVREL_SOURCE_DIR) / "examples" / "wineprefix");
    }

    std::string settingsFile() const { return (folder.path() / "kavrel.ini").string(); }

    MainWindow& open(const std::string& projectFileName) {
        window.reset();
        window = std::make_unique<MainWindow>(projectFileName, settingsFile(),
                                              [this](const std::string& text) { messages.push_back(text); });
        return *window;
    }
    // Shows the window without letting the start-up timer run on its own.
    MainWindow& openShown(const std::string& projectFileName) {
        MainWindow& opened = open(projectFileName);
        opened.show();
        Child<QTimer>(opened, "startUpTimer")->stop();
        return opened;
    }
    // Runs the start-up as its timer does and waits until the load it starts has ended; false
    // when no load started (no project).
    static bool startUp(MainWindow& window) {
        QSignalSpy finished(&window, &MainWindow::loadFinished);
        window.startUp();
        if (!window.session()->isLoading() && finished.count() == 0) return false;
        return finished.count() > 0 || finished.wait(30000);
    }
    // Reloads as the Reload button does and waits for the end; false when no load started.
    static bool reload(MainWindow& window) {
        QSignalSpy finished(&window, &MainWindow::loadFinished);
        window.reload();
        if (!window.session()->isLoading() && finished.count() == 0) return false;
        return finished.count() > 0 || finished.wait(30000);
    }
    // Opens a project as Open Project does and waits for its load.
    static bool openProject(MainWindow& window, const std::string& project) {
        QSignalSpy finished(&window, &MainWindow::loadFinished);
        if (!window.openProject(QString::fromStdString(project))) return false;
        return finished.count() > 0 || finished.wait(30000);
    }

    // Resizes a shown window and waits until it has followed: its layouts, the tables' columns and
    // the headers' delayed sizing run from the event loop, and the wait ends on the first pass of
    // it that moves nothing any more. False when the window still changes after two seconds.
    static bool resizeAndSettle(QWidget& window, QSize size) {
        window.resize(size);
        return settled(window);
    }
    static bool settled(QWidget& window) {
        const auto layout = [&window] {
            std::vector<int> figures;
            for (const QWidget* widget : window.findChildren<QWidget*>()) {
                const QRect place = widget->geometry();
                figures.insert(figures.end(), {place.x(), place.y(), place.width(), place.height()});
                if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
                    for (int section = 0; section < header->count(); ++section)
                        figures.push_back(header->sectionSize(section));
                }
            }
            return figures;
        };
        std::vector<int> before;
        return QTest::qWaitFor(
            [&] {
                std::vector<int> now = layout();
                const bool same = now == before;
                before = std::move(now);
                return same;
            },
            2000);
    }

    static std::string text(const QLabel* label) { return FromQt(label->text()); }
    static bool isWaitCursor() { return QGuiApplication::overrideCursor() != nullptr; }
    // The texts of one column of a model, top to bottom.
    static std::vector<std::string> column(const QAbstractItemModel& model, int column) {
        std::vector<std::string> cells;
        for (int row = 0; row < model.rowCount(); ++row)
            cells.push_back(FromQt(model.index(row, column).data().toString()));
        return cells;
    }
    // The controls the busy protocol disables are enabled, and nothing says busy.
    static void expectUsable(MainWindow& window, const std::string& what) {
        EXPECT_FALSE(window.isBusy()) << what;
        EXPECT_TRUE(window.unitPane()->reloadButton()->isEnabled()) << what;
        EXPECT_TRUE(window.unitPane()->unitList()->isEnabled()) << what;
        EXPECT_TRUE(window.tablePane()->variableTable()->isEnabled()) << what;
        EXPECT_TRUE(window.tablePane()->orderGroup()->isEnabled()) << what;
        EXPECT_TRUE(window.tablePane()->filterEdit()->isEnabled()) << what;
        // The status is empty, or says when the listing was last read again.
        const std::string status = text(window.statusPane()->statusLabel());
        EXPECT_TRUE(status.empty() || status.rfind("Reloaded at ", 0) == 0) << what << ": " << status;
        EXPECT_FALSE(isWaitCursor()) << what;
    }

    TemporaryFolder folder;
    std::vector<std::string> messages;
    std::unique_ptr<MainWindow> window;
};
