// Opening projects in the window: Open Project, Open Recent, a dropped file; and the window's
// size, place and splitter kept from one start to the next.
#include "gui/window/MainWindow.h"
#include "gui/window/ProjectFiles.h"

#include "gui/session/ProjectSession.h"
#include "gui/window/WindowSettings.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

class OpeningWindowTest : public WindowTest {
protected:
    // A project with the fixture listing, in a folder of its own.
    std::string project(const std::string& name) {
        const std::string project =
            folder.write(name + "/" + name + ".vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        folder.write(name + "/" + name + ".lst", ReadFileBytes(FixturePath("two-units.lst")));
        return project;
    }
    static std::string caption(const std::string& fileName) {
        return "Kavrel (v5.3),   Project: " + fileName;
    }
    // Drags `files` over the window and drops them as the window system delivers it; whether the
    // window took the drag.
    static bool drop(MainWindow& window, const QList<QUrl>& files) {
        QMimeData data;
        data.setUrls(files);
        const QPoint at(window.width() / 2, window.height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        return drop.isAccepted();
    }
    static QList<QAction*> recentEntries(MainWindow& window) {
        emit Child<QMenu>(window, "recentMenu")->aboutToShow();
        return Child<QMenu>(window, "recentMenu")->actions();
    }
};

TEST_F(OpeningWindowTest, OpenProjectLoadsInTheSameWindowAndRemembersIt) {
    const std::string blink = project("Blink");
    const std::string motor = project("Motor");
    MainWindow& opened = openShown("");
    std::vector<std::string> offered;
    QString chosen = QString::fromStdString(blink);
    opened.setProjectChooser([&](const QString& suggested) {
        offered.push_back(FromQt(suggested));
        return chosen;
    });
    ASSERT_EQ(recentEntries(opened).size(), 1);
    EXPECT_FALSE(recentEntries(opened)[0]->isEnabled());  // "No recent projects"

    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened, 2000));
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    QTest::keyClick(&opened, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    EXPECT_TRUE(messages.empty()) << messages[0];
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], "");  // nothing opened before
    EXPECT_EQ(FromQt(opened.windowTitle()), caption("Blink.vpxpi"));
    EXPECT_FALSE(Child<QLabel>(opened, "openHint")->isVisible());
    EXPECT_TRUE(opened.unitPane()->unitList()->isVisible());
    EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), 6);
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "6 variables");
    EXPECT_EQ(text(opened.statusPane()->statusLabel()), "");  // a first load says nothing
    expectUsable(opened, "opened");

    // Another project: the filter goes, the discovery is made anew, the watch follows.
    QTest::keyClicks(opened.tablePane()->filterEdit(), "sp");
    chosen = QString::fromStdString(motor);
    finished.clear();
    Child<QAction>(opened, "openAction")->trigger();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    EXPECT_EQ(offered.back(), folder.path().string() + "/Blink");  // the open project's folder
    EXPECT_EQ(FromQt(opened.windowTitle()), caption("Motor.vpxpi"));
    EXPECT_EQ(opened.session()->discovery().listingFileName, folder.path().string() + "/Motor/Motor.lst");
    EXPECT_EQ(FromQt(opened.tablePane()->filterEdit()->text()), "");
    EXPECT_EQ(opened.selectedUnit(), "All__");
    EXPECT_EQ(WindowSettings(settingsFile()).recentProjects(), (std::vector<std::string>{motor, blink}));

    // The next build of the project open now is read by itself; the one before is no longer watched.
    finished.clear();
    std::string changed = ReadFileBytes(FixturePath("two-units.lst"));
    changed.insert(changed.find("0x0031       [8]    Blink_buffer"), "0x0040       [2]    Motor_torque\r\n");
    const QFileSystemWatcher& watcher = *opened.session()->watcher();
    for (const QString& path : watcher.files() + watcher.directories())
        EXPECT_FALSE(path.contains(QStringLiteral("/Blink"))) << FromQt(path);
    EXPECT_FALSE(watcher.files().isEmpty());
    folder.write("Blink/Blink.lst", changed);
    folder.write("Motor/Motor.lst", changed);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "7 variables");
    EXPECT_EQ(text(opened.statusPane()->statusLabel()).rfind("Reloaded at ", 0), 0u);

    // Cancelled: nothing changes.
    chosen.clear();
    opened.chooseProject();
    EXPECT_EQ(FromQt(opened.windowTitle()), caption("Motor.vpxpi"));
    EXPECT_FALSE(opened.session()->isLoading());
}

TEST_F(OpeningWindowTest, OpenRecentOffersTheLastEightAndForgetsOneThatIsGone) {
    std::vector<std::string> projects;
    for (int i = 1; i <= 9; ++i) projects.push_back(project("P" + std::to_string(i)));
    MainWindow& opened = openShown("");
    for (const std::string& project : projects) ASSERT_TRUE(openProject(opened, project)) << project;

    QList<QAction*> entries = recentEntries(opened);
    ASSERT_EQ(entries.size(), 8);
    EXPECT_EQ(FromQt(entries[0]->text()), "&1 " + projects[8]);
    EXPECT_EQ(FromQt(entries[7]->text()), "&8 " + projects[1]);
    // The same list in the settings file, for the next start.
    EXPECT_EQ(WindowSettings(settingsFile()).recentProjects().size(), 8u);
    EXPECT_EQ(WindowSettings(settingsFile()).recentProjects().front(), projects[8]);

    // An entry opens its project and goes to the top.
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    entries[3]->trigger();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    EXPECT_EQ(FromQt(opened.windowTitle()), caption("P6.vpxpi"));
    EXPECT_EQ(FromQt(recentEntries(opened)[0]->text()), "&1 " + projects[5]);

    // A project that is gone: said, and no longer offered; the project open stays.
    fs::remove_all(folder.path() / "P9");
    entries = recentEntries(opened);
    ASSERT_EQ(FromQt(entries[1]->text()), "&2 " + projects[8]);
    entries[1]->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Project file \"" + projects[8] + "\" does not exist.");
    EXPECT_EQ(recentEntries(opened).size(), 7);
    EXPECT_EQ(FromQt(opened.windowTitle()), caption("P6.vpxpi"));
    EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), 6);
    expectUsable(opened, "after a gone project");
}

TEST_F(OpeningWindowTest, ADroppedProjectFileOfAnyCompilerOpens) {
    // The nine project extensions, in any letter case, and what is no project file.
    const struct {
        const char* name;
        bool project;
    } names[] = {
        {"a.vpxpi", true}, {"a.VPXDS", true}, {"a.vpx32", true},      {"a.vcxpi", true}, {"a.vcxds", true},
        {"a.Vcx32", true}, {"a.vbxpi", true}, {"a.vbxds", true},      {"a.vbx32", true}, {"a.lst", false},
        {"a.txt", false},  {"vpxpi", false},  {"a.vpxpi.bak", false}, {"a.json", false},
    };
    for (const auto& name : names) EXPECT_EQ(IsProjectFileName(name.name), name.project) << name.name;

    const std::string blink = project("Blink");
    MainWindow& opened = openShown("");
    // Not a project: the drag is refused and nothing opens.
    const std::string listing = folder.path().string() + "/Blink/Blink.lst";
    EXPECT_FALSE(drop(opened, {QUrl::fromLocalFile(QString::fromStdString(listing))}));
    EXPECT_FALSE(drop(opened, {QUrl(QStringLiteral("https://example.org/Blink.vpxpi"))}));
    EXPECT_FALSE(opened.session()->hasProject());

    // A listing and a project together: the project opens.
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    ASSERT_TRUE(drop(opened, {QUrl::fromLocalFile(QString::fromStdString(listing)),
                              QUrl::fromLocalFile(QString::fromStdString(blink))}));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(FromQt(opened.windowTitle()), caption("Blink.vpxpi"));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "6 variables");
    EXPECT_EQ(WindowSettings(settingsFile()).recentProjects(), std::vector<std::string>{blink});
    // The filter takes no drop: the drop is the window's.
    EXPECT_FALSE(opened.tablePane()->filterEdit()->acceptDrops());
}

// The window opens where it was last closed, at its size, inside the screen; the splitter too.
// Its place is final once the window system has shown it with its frame.
TEST_F(OpeningWindowTest, SizePlaceAndSplitterAreKeptAndTheWindowStaysInsideTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const std::string blink = project("Blink");
    QRect closedFrame, closedInside;
    {
        MainWindow& first = openShown(blink);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        ASSERT_TRUE(startUp(first));
        // The first start: the whole window inside the screen, centred.
        EXPECT_TRUE(available.contains(first.frameGeometry()));
        EXPECT_LE(std::abs(first.frameGeometry().center().x() - available.center().x()), 1);
        first.resize(700, 450);
        first.move(available.topLeft() + QPoint(30, 40));
        Child<QSplitter>(first, "splitter")->setSizes({200, 500});
        QApplication::processEvents();
        closedFrame = first.frameGeometry();
        closedInside = first.geometry();
        first.close();
    }
    const std::optional<StoredPlacement> stored = WindowSettings(settingsFile()).placement();
    ASSERT_TRUE(stored);
    // What is kept is what the window system is told: the client area.
    EXPECT_EQ(QRect(stored->left, stored->top, stored->width, stored->height), closedInside);
    EXPECT_EQ(closedInside.size(), QSize(700, 450));
    EXPECT_FALSE(stored->maximized);
    window.reset();

    // The same frame again, to the pixel.
    MainWindow& again = openShown(blink);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), QSize(700, 450));
    EXPECT_EQ(again.frameGeometry(), closedFrame);
    EXPECT_EQ(again.frameGeometry().topLeft(), available.topLeft() + QPoint(30, 40));
    EXPECT_EQ(Child<QSplitter>(again, "splitter")->sizes().front(), 200);
    window.reset();

    // Kept somewhere no screen is any more, or larger than the screen (a laptop after a
    // monitor): moved and shrunk to lie inside it, frame included.
    for (const char* kept : {"[Window]\nLeft=5000\nTop=-3000\nWidth=4000\nHeight=300\n",
                             "[Window]\nLeft=200\nTop=150\nWidth=1900\nHeight=1150\n"}) {
        SCOPED_TRACE(kept);
        folder.write("kavrel.ini", kept);
        MainWindow& moved = openShown("");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&moved));
        QTRY_VERIFY2(available.contains(moved.frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(moved.frameGeometry().x())
                                    .arg(moved.frameGeometry().y())
                                    .arg(moved.frameGeometry().width())
                                    .arg(moved.frameGeometry().height())));
        EXPECT_EQ(moved.frameGeometry().width(), available.width());
        window.reset();
    }
}

}  // namespace
