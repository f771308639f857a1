// A listing that cannot be read, however the window comes to read it: the next build's reload keeps
// the tables and says why above them; an open keeps the project open and says why in a message; F5
// and the first start say it in a message too.
#include "gui/window/MainWindow.h"

#include "gui/session/ProjectSession.h"
#include "gui/window/ChipFill.h"
#include "gui/window/WindowSettings.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

// What a listing can be that the window cannot show.
enum class Bad { Emptied, Binary, Missing, Pipe, ParseError };

const char* const NotAListing =
    "\" is not a compiler listing: it has neither a routines nor a variables section.";

class BadListingWindowTest : public WindowTest {
protected:
    // A project with the fixture listing, in a folder of its own.
    std::string makeProject(const std::string& name) {
        const std::string project =
            folder.write(name + "/" + name + ".vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        folder.write(name + "/" + name + ".lst", ReadFileBytes(FixturePath("two-units.lst")));
        return project;
    }
    std::string listingOf(const std::string& name) const {
        return (folder.path() / name / (name + ".lst")).string();
    }
    // Makes the listing of project `name` what `bad` says.
    void spoil(const std::string& name, Bad bad) {
        const std::string listing = listingOf(name);
        switch (bad) {
            case Bad::Emptied:
                folder.write(name + "/" + name + ".lst", "");
                break;
            case Bad::Binary:
                folder.write(name + "/" + name + ".lst", BinaryBytes(1 << 16, 29));
                break;
            case Bad::Missing:
                fs::remove(listing);
                break;
            case Bad::Pipe:
                fs::remove(listing);
                ASSERT_EQ(mkfifo(listing.c_str(), 0600), 0);
                break;
            case Bad::ParseError:
                folder.write(name + "/" + name + ".lst", ReadFileBytes(FixturePath("bad-size.lst")));
                break;
        }
    }
    // The message the window gives for the listing of project `name` spoilt as `bad` says (a part
    // of it for a parse error, which names the line).
    std::string messageFor(const std::string& name, Bad bad) const {
        const std::string quoted = "Listfile \"" + listingOf(name);
        switch (bad) {
            case Bad::Emptied:
            case Bad::Binary:
                return quoted + NotAListing;
            case Bad::Missing:
                return quoted + "\" does not exist.";
            case Bad::Pipe:
                return quoted + "\" could not be opened.";
            case Bad::ParseError:
                break;
        }
        return "is not a valid integer value";
    }
    // The fixture with one variable more in Motor, as the next build writes it.
    static std::string changedListing() {
        std::string text = ReadFileBytes(FixturePath("two-units.lst"));
        const std::string after = "0x0031       [8]    Blink_buffer";
        text.insert(text.find(after) + after.size(), "\r\n0x0040       [2]    Motor_torque");
        return text;
    }
    MainWindow& started(const std::string& project) {
        MainWindow& opened = openShown(project);
        EXPECT_TRUE(startUp(opened));
        return opened;
    }
    static void selectUnit(MainWindow& opened, const std::string& unit) {
        const int row = opened.unitPane()->unitModel()->rowOf(unit);
        ASSERT_GE(row, 0) << unit;
        opened.unitPane()->unitList()->setCurrentIndex(opened.unitPane()->unitModel()->index(row, 0));
    }
    // Waits for a load that the test did not start itself (the next build's reload).
    static bool nextLoad(MainWindow& opened) {
        QSignalSpy finished(&opened, &MainWindow::loadFinished);
        if (!finished.wait(10000)) return false;
        QApplication::processEvents();  // the strip is laid out
        return true;
    }
    static std::string stripText(MainWindow& opened) {
        return Child<BuildLogStrip>(opened, "buildLogStrip")->isVisibleTo(&opened)
                   ? text(Child<BuildLogStrip>(opened, "buildLogStrip")->textLabel())
                   : std::string();
    }
    // The strip is shown above the tables, inside the window, with every line of its text: wrapped
    // to its width, never cut.
    static void expectWholeStrip(MainWindow& opened, const std::string& what) {
        const QLabel* text = Child<BuildLogStrip>(opened, "buildLogStrip")->textLabel();
        ASSERT_TRUE(text->isVisible()) << what;
        EXPECT_TRUE(text->wordWrap()) << what;
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << what;
        const QRect strip(Child<BuildLogStrip>(opened, "buildLogStrip")->mapTo(&opened, QPoint()),
                          Child<BuildLogStrip>(opened, "buildLogStrip")->size());
        const QRect tables(Child<QSplitter>(opened, "splitter")->mapTo(&opened, QPoint()),
                           Child<QSplitter>(opened, "splitter")->size());
        EXPECT_TRUE(opened.rect().contains(strip)) << what;
        EXPECT_LE(strip.bottom(), tables.top()) << what;
        // A text wider than the strip takes more than one line.
        if (text->fontMetrics().horizontalAdvance(text->text()) > text->contentsRect().width()) {
            EXPECT_GE(text->height(), 2 * text->fontMetrics().lineSpacing()) << what;
        }
    }
    static bool watches(MainWindow& opened, const std::string& listing) {
        const QFileSystemWatcher& watcher = *opened.session()->watcher();
        return watcher.directories().contains(QFileInfo(ToQt(listing)).absolutePath());
    }
    static std::vector<std::string> recentMenu(MainWindow& opened) {
        emit Child<QMenu>(opened, "recentMenu")->aboutToShow();
        std::vector<std::string> entries;
        for (const QAction* action : Child<QMenu>(opened, "recentMenu")->actions())
            entries.push_back(FromQt(action->text()));
        return entries;
    }
    static std::string caption(const std::string& fileName) {
        return "Kavrel (v5.3),   Project: " + fileName;
    }
};

// The next build's reload of a listing that cannot be read keeps the tables of the last read, says
// why in the strip above them (the whole message, wrapped, also in a narrow window), and keeps
// watching: the next good build is read as ever.
TEST_F(BadListingWindowTest, TheNextBuildsBadListingKeepsTheTablesAndIsToldAboveThem) {
    const struct {
        const char* what;
        Bad bad;
    } cases[] = {
        {"a build that was stopped", Bad::Emptied},
        {"binary", Bad::Binary},
        {"gone", Bad::Missing},
        {"cannot be opened", Bad::Pipe},
        {"a parse error", Bad::ParseError},
    };
    const std::string blink = makeProject("Blink");
    MainWindow& opened = started(blink);
    opened.resize(640, 400);
    selectUnit(opened, "Motor");
    bool changed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SharedAnalysis before = opened.session()->analysis();
        ASSERT_NE(before, nullptr);
        const int units = opened.unitPane()->unitModel()->rowCount();
        const int rows = opened.tablePane()->variableModel()->rowCount();
        spoil("Blink", c.bad);
        ASSERT_TRUE(nextLoad(opened));
        EXPECT_TRUE(messages.empty()) << messages.front();
        // The tables of the last read, all of them.
        EXPECT_EQ(opened.session()->analysis(), before);
        EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), units);
        EXPECT_EQ(opened.selectedUnit(), "Motor");
        EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), rows);
        EXPECT_TRUE(opened.unitPane()->reportButton()->isVisible());
        EXPECT_EQ(FromQt(opened.windowTitle()), caption("Blink.vpxpi"));
        // Why, above them: the whole message, and that the tables are the last read's.
        const std::string strip = stripText(opened);
        EXPECT_NE(strip.find(messageFor("Blink", c.bad)), std::string::npos) << strip;
        EXPECT_NE(strip.find("The tables show the listing as it was last read."), std::string::npos) << strip;
        expectWholeStrip(opened, c.what);
        EXPECT_EQ(text(opened.statusPane()->statusLabel()), "");  // nothing in the status bar, cut or whole
        expectUsable(opened, c.what);
        EXPECT_TRUE(watches(opened, listingOf("Blink")));

        // The next good build is read by itself, and the strip has nothing more to say.
        changed = !changed;
        if (c.bad == Bad::Pipe) fs::remove(listingOf("Blink"));
        folder.write("Blink/Blink.lst",
                     changed ? changedListing() : ReadFileBytes(FixturePath("two-units.lst")));
        ASSERT_TRUE(nextLoad(opened));
        EXPECT_NE(opened.session()->analysis(), before);
        EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), changed ? 3 : 2);
        EXPECT_EQ(opened.selectedUnit(), "Motor");
        EXPECT_EQ(stripText(opened), "");
        EXPECT_EQ(text(opened.statusPane()->statusLabel()).rfind("Reloaded at ", 0), 0u)
            << text(opened.statusPane()->statusLabel());
    }
}

// How a project is opened in the window.
enum class Route { CtrlO, OpenRecent, Drop };

// An open of a project whose listing cannot be read says why and leaves the window as it was: the
// project open, its tables and unit, its caption, its filter, its watch; the recent list unchanged.
TEST_F(BadListingWindowTest, AnOpenOfABadListingKeepsTheProjectOpen) {
    const struct {
        const char* what;
        Bad bad;
        Route route;
    } cases[] = {
        {"missing, by Ctrl+O", Bad::Missing, Route::CtrlO},
        {"cannot be opened, by Open Recent", Bad::Pipe, Route::OpenRecent},
        {"not a listing, dropped", Bad::Binary, Route::Drop},
        {"emptied, by Open Recent", Bad::Emptied, Route::OpenRecent},
        {"a parse error, by Ctrl+O", Bad::ParseError, Route::CtrlO},
    };
    const std::string blink = makeProject("Blink");
    std::vector<std::string> bad;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        bad.push_back(makeProject("Bad" + std::to_string(i)));
        spoil("Bad" + std::to_string(i), cases[i].bad);
    }
    // The projects opened by Open Recent were opened before, when their listings were good.
    WindowSettings(settingsFile()).addRecentProject(bad[1]);
    WindowSettings(settingsFile()).addRecentProject(bad[3]);
    MainWindow& opened = started(blink);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened, 2000));
    selectUnit(opened, "Motor");
    QTest::keyClicks(opened.tablePane()->filterEdit(), "s");
    bool changed = false;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string name = "Bad" + std::to_string(i);
        const SharedAnalysis before = opened.session()->analysis();
        ASSERT_NE(before, nullptr);
        const int rows = opened.tablePane()->variableModel()->rowCount();
        const std::vector<std::string> recent = recentMenu(opened);
        const std::vector<std::string> stored = WindowSettings(settingsFile()).recentProjects();
        messages.clear();

        QSignalSpy finished(&opened, &MainWindow::loadFinished);
        switch (c.route) {
            case Route::CtrlO:
                opened.setProjectChooser([&](const QString&) { return ToQt(bad[i]); });
                QTest::keyClick(&opened, Qt::Key_O, Qt::ControlModifier);
                break;
            case Route::OpenRecent: {
                emit Child<QMenu>(opened, "recentMenu")->aboutToShow();
                QAction* entry = nullptr;
                for (QAction* action : Child<QMenu>(opened, "recentMenu")->actions())
                    if (action->data().toString() == ToQt(bad[i])) entry = action;
                ASSERT_NE(entry, nullptr);
                entry->trigger();
                break;
            }
            case Route::Drop: {
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(ToQt(bad[i]))});
                const QPoint at(opened.width() / 2, opened.height() / 2);
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&opened, &enter);
                ASSERT_TRUE(enter.isAccepted());
                QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&opened, &drop);
                break;
            }
        }
        ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
        // Said once, through the window's messages.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(messageFor(name, c.bad)), std::string::npos) << messages[0];
        if (c.bad != Bad::ParseError) {
            EXPECT_EQ(messages[0], messageFor(name, c.bad));
        }
        // The project open stays, whole.
        EXPECT_EQ(opened.session()->projectFileName(), blink);
        EXPECT_EQ(opened.projectFileName(), blink);
        EXPECT_EQ(FromQt(opened.windowTitle()), caption("Blink.vpxpi"));
        EXPECT_EQ(opened.session()->analysis(), before);
        EXPECT_EQ(opened.session()->discovery().listingFileName, listingOf("Blink"));
        EXPECT_EQ(opened.selectedUnit(), "Motor");
        EXPECT_EQ(FromQt(opened.tablePane()->filterEdit()->text()), "s");
        EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), rows);
        EXPECT_EQ(stripText(opened), "");  // the project open has nothing wrong
        EXPECT_EQ(recentMenu(opened), recent);
        EXPECT_EQ(WindowSettings(settingsFile()).recentProjects(), stored);
        expectUsable(opened, c.what);

        // Its watch too: its next build is read by itself, the failed project's is not.
        changed = !changed;
        folder.write("Blink/Blink.lst",
                     changed ? changedListing() : ReadFileBytes(FixturePath("two-units.lst")));
        ASSERT_TRUE(nextLoad(opened));
        EXPECT_NE(opened.session()->analysis(), before);
        EXPECT_EQ(opened.selectedUnit(), "Motor");
        EXPECT_TRUE(messages.size() == 1u);
        EXPECT_TRUE(watches(opened, listingOf("Blink")));
        EXPECT_FALSE(watches(opened, listingOf(name)));
    }

    // A good project opened afterwards is opened as ever, and goes to the top of the list.
    const std::string motor = makeProject("Motor");
    ASSERT_TRUE(openProject(opened, motor));
    EXPECT_EQ(FromQt(opened.windowTitle()), caption("Motor.vpxpi"));
    EXPECT_EQ(FromQt(opened.tablePane()->filterEdit()->text()), "");
    EXPECT_EQ(opened.selectedUnit(), "All__");
    EXPECT_EQ(WindowSettings(settingsFile()).recentProjects().front(), motor);
}

// F5 on a listing deleted says so in a message, as the first start does, and keeps the tables of the
// last read; the strip says it too while they stay.
TEST_F(BadListingWindowTest, F5OnADeletedListingSaysSoAndKeepsTheTables) {
    const std::string blink = makeProject("Blink");
    MainWindow& opened = started(blink);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened, 2000));
    selectUnit(opened, "Motor");
    const SharedAnalysis before = opened.session()->analysis();
    spoil("Blink", Bad::Missing);
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    QTest::keyClick(&opened, Qt::Key_F5);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], messageFor("Blink", Bad::Missing));
    EXPECT_EQ(opened.session()->analysis(), before);
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), 2);
    EXPECT_TRUE(opened.tablePane()->reportButton()->isVisible());
    EXPECT_NE(stripText(opened).find(messageFor("Blink", Bad::Missing)), std::string::npos);
    expectUsable(opened, "F5");
}

// A first start without a listing that can be read says why in a message and shows the project with
// empty tables, watched: the next good build fills them. An open in a window with no project open
// does the same, since there is no project to keep.
TEST_F(BadListingWindowTest, AFirstStartOnABadListingSaysSoAndWaitsForTheNextBuild) {
    const struct {
        const char* what;
        Bad bad;
        bool started;  // started with the project; or opened in a window with none
    } cases[] = {
        {"missing, started", Bad::Missing, true},
        {"emptied, started", Bad::Emptied, true},
        {"a parse error, started", Bad::ParseError, true},
        {"binary, opened", Bad::Binary, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string blink = makeProject("Blink");
        spoil("Blink", c.bad);
        messages.clear();
        MainWindow& opened = openShown(c.started ? blink : "");
        ASSERT_TRUE(c.started ? startUp(opened) : openProject(opened, blink));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(messageFor("Blink", c.bad)), std::string::npos) << messages[0];
        EXPECT_EQ(FromQt(opened.windowTitle()), caption("Blink.vpxpi"));
        EXPECT_EQ(opened.session()->analysis().get(), nullptr);
        EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), 0);
        EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), 0);
        EXPECT_FALSE(opened.unitPane()->reportButton()->isVisible());
        EXPECT_TRUE(opened.unitPane()->reloadButton()->isEnabled());
        // The strip says it too, while the tables wait for a listing.
        EXPECT_NE(stripText(opened).find(messageFor("Blink", c.bad)), std::string::npos) << stripText(opened);
        EXPECT_EQ(stripText(opened).find("The tables show"), std::string::npos) << stripText(opened);

        fs::remove(listingOf("Blink"));
        folder.write("Blink/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
        ASSERT_TRUE(nextLoad(opened));
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(text(opened.tablePane()->countLabel()), "6 variables");
        EXPECT_EQ(stripText(opened), "");
        expectUsable(opened, c.what);
        window.reset();
        fs::remove_all(folder.path() / "Blink");
    }
}

}  // namespace
