// The chip's fill in the window: the status bar's capacity line and its bars, the strip above the
// tables for a listing of an earlier build, the build log followed by the automatic reload.
#include "gui/window/ChipFill.h"

#include "cli/ReportTool.h"
#include "core/reports/ProgramRows.h"
#include "gui/session/ProjectSession.h"
#include "gui/window/MainWindow.h"
#include "gui/window/StatusPane.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QImage>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

const std::string FailedBuild =
    "The last build failed (14 jun. 2026, 20:20:10): this listing is from an earlier build.";
const std::string OlderListing =
    "This listing is older than the last build's log: it may not be from the last build.";
const std::string EarlierLog =
    "The build log is older than this listing: its figures are from an earlier build.";

// A build log as the compiler writes it: its capacity, what the build used, how it ended.
std::string Log(unsigned ramAvailable, unsigned ramUsed, bool succeeded = true) {
    std::string log =
        "0\t1\tvantoPPic.exe -pP16F887 \"Blink.vpas\"\t \r\n"
        "diagnostics: 0\t155\tAvailable RAM: " +
        std::to_string(ramAvailable) + " [bytes], Available ROM: 8192 [bytes]\t \r\n";
    if (!succeeded)
        return log +
               "error: 3\t304\tSyntax error: Expected \"end\" but \"interface\" found\tBlink.vpas\r\n"
               "error: 0\t102\tFinished (with errors): 14 jun. 2026, 20:20:10\tBlink.vpxpi\r\n";
    const std::string used = "Used RAM (bytes): " + std::to_string(ramUsed) +
                             " (0%)  Free RAM (bytes): " + std::to_string(ramAvailable - ramUsed) + " (0%)";
    return log + "hint: 0\t1144\t" + used + "\t" + used + "\r\n" +
           "diagnostics: 0\t103\tFinished successfully: 15 Aug 2015, 19:48:02\tBlink.vpxpi\r\n";
}

class ChipFillWindowTest : public WindowTest {
protected:
    // The fixture listing (P16F887) and, unless empty, a build log beside it.
    std::string makeProject(const std::string& log) {
        const std::string project = folder.write("proj/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        listing = folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
        if (!log.empty()) folder.write("proj/Blink.log", log);
        return project;
    }
    MainWindow& loaded(const std::string& project) {
        MainWindow& opened = openShown(project);
        EXPECT_TRUE(startUp(opened));
        return opened;
    }
    static CapacityIndicator& capacityLineOf(MainWindow& opened) {
        return *opened.statusPane()->capacityLine();
    }
    static std::string stripText(MainWindow& opened) {
        return Child<BuildLogStrip>(opened, "buildLogStrip")->isVisibleTo(&opened)
                   ? text(Child<BuildLogStrip>(opened, "buildLogStrip")->textLabel())
                   : std::string();
    }
    // Waits for a load that the test did not start itself (an automatic reload).
    static bool nextLoad(MainWindow& opened) {
        QSignalSpy finished(&opened, &MainWindow::loadFinished);
        if (!finished.wait(10000)) return false;
        QApplication::processEvents();  // the status bar lays the new line out
        return true;
    }
    // Rewrites a file with a time `age` before now, as a build long done left it.
    static void age(const std::string& fileName, std::chrono::seconds age) {
        fs::last_write_time(fileName, fs::file_time_type::clock::now() - age);
    }

    std::string listing;
};

// The corpus builds as the user sees them: the fill of a good build with the compiler's figures
// in the tooltip, and a failed build flagged above the tables without a message box.
TEST_F(ChipFillWindowTest, RealBuildsShowTheirFillAndAFailedBuildIsFlagged) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    struct Case {
        const char* folder;
        std::string line;
        std::vector<unsigned> percents;
        std::string strip;
        std::vector<std::string> tooltip;
    };
    const Case cases[] = {
        {"pas-pic18-thermostat",
         "P18F4550 \xB7 RAM 1467 of 2027 bytes (72%) \xB7 ROM 21020 of 32768 bytes (64%) \xB7 Stack no bound "
         "(at least 7 levels)",
         {72, 64},
         "",
         {"Compiler: used RAM 1467 bytes, free 560 bytes, available RAM 2027 bytes",
          "Kavrel: RAM in use 1473 bytes, 6 bytes of them in working registers: 1467 bytes without them"}},
        {"pas-pic12-voltmeter",
         "P12F675 \xB7 RAM 23 of 48 bytes (48%) \xB7 ROM 467 of 1024 program words (46%) \xB7 Stack 4 of 8 "
         "levels (50%)",
         {48, 46, 50},
         FailedBuild,
         {"Build log Project.log: finished with errors: 14 jun. 2026, 20:20:10 (2 errors, 0 warnings)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        MainWindow& opened = loaded(CorpusProjectFile(c.folder));
        opened.resize(1280, 800);
        QApplication::processEvents();
        CapacityIndicator& line = capacityLineOf(opened);
        ASSERT_TRUE(line.isVisible());
        EXPECT_EQ(line.shownText(), c.line);
        std::vector<unsigned> percents;
        for (FillBar* bar : line.shownBars()) {
            percents.push_back(bar->percent());
            EXPECT_EQ(bar->level(), FillLevel::Normal);
        }
        EXPECT_EQ(percents, c.percents);
        const QStringList tip = line.toolTip().split(QLatin1Char('\n'));
        EXPECT_EQ(FromQt(tip.front()), c.line);
        for (const std::string& expected : c.tooltip) EXPECT_TRUE(tip.contains(ToQt(expected))) << expected;
        EXPECT_EQ(stripText(opened), c.strip);
        // The strip lies above the tables, across both panes.
        if (!c.strip.empty()) {
            const QRect strip(Child<BuildLogStrip>(opened, "buildLogStrip")->mapTo(&opened, QPoint()),
                              Child<BuildLogStrip>(opened, "buildLogStrip")->size());
            const QRect tables(Child<QSplitter>(opened, "splitter")->mapTo(&opened, QPoint()),
                               Child<QSplitter>(opened, "splitter")->size());
            EXPECT_LE(strip.bottom(), tables.top());
            EXPECT_GE(strip.width(), tables.width());
        }
        EXPECT_TRUE(messages.empty()) << messages.front();
        expectUsable(opened, c.folder);
    }
}

TEST_F(ChipFillWindowTest, WithoutABuildLogTheLineSaysWhatItKnows) {
    MainWindow& opened = loaded(makeProject(""));
    opened.resize(1280, 800);
    QApplication::processEvents();
    CapacityIndicator& line = capacityLineOf(opened);
    ASSERT_TRUE(line.isVisible());
    // The device, ROM used and the stack are known without a log; only the stack has a bar.
    const std::string whole =
        "P16F887 \xB7 RAM in use 14 bytes; capacity unknown: no build log next to the project \xB7 ROM 1 "
        "program words \xB7 Stack 0 of 8 levels (0%)";
    EXPECT_EQ(line.shownText(), whole);
    EXPECT_EQ(FromQt(line.toolTip().split(QLatin1Char('\n')).front()), whole);
    ASSERT_EQ(line.shownBars().size(), 1u);
    EXPECT_EQ(line.shownBars().front()->percent(), 0u);
    // Where room is short the device goes first, then ROM, then the stack.
    opened.resize(640, 400);
    QApplication::processEvents();
    EXPECT_EQ(line.shownText().rfind("RAM in use 14 bytes", 0), 0u) << line.shownText();
    EXPECT_EQ(stripText(opened), "");
    // No project: no line.
    opened.session()->open("");
    EXPECT_FALSE(line.isVisible());
}

// A project file that gives no device is told in the strip, before the build's own lines, on every
// load; the tables fill as for a device not known, and no message box stops the user.
TEST_F(ChipFillWindowTest, AnUnusableProjectFileIsToldInTheStrip) {
    const std::string project = makeProject(Log(368, 16, false));
    folder.write("proj/Blink.vpxpi", "[PROJECT]\r\nName=P16F887\r\n");
    const std::string problem =
        "Project file \"" + project + "\" has no [DEVICE] section: the device is not known.";
    MainWindow& opened = loaded(project);
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        EXPECT_EQ(stripText(opened), problem + "\n" + FailedBuild);
        EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), 6);
        EXPECT_TRUE(messages.empty()) << messages.front();
        expectUsable(opened, "no device");
        ASSERT_TRUE(reload(opened));
    }
    // Mended, it says nothing more.
    folder.write("proj/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
    fs::remove(folder.path() / "proj" / "Blink.log");
    opened.session()->open(project);
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(stripText(opened), "");
}

// One project through the window and through kavrel-report: the same capacity line, and for each
// unit the same RAM in use and ROM.
TEST_F(ChipFillWindowTest, TheWindowAndKavrelReportGiveTheSameFigures) {
    std::vector<std::string> projects = {makeProject(Log(368, 16))};
    for (const char* corpusFolder : {"pas-pic18-thermostat", "c-pic12-battery-guard", "c-pic32-voltmeter"}) {
        if (CorpusMissing().empty()) projects.push_back(CorpusProjectFile(corpusFolder));
    }
    for (const std::string& project : projects) {
        SCOPED_TRACE(project);
        std::ostringstream summary, units, err;
        ASSERT_EQ(RunReportTool({"--summary", "--format", "json", project}, summary, err), 0) << err.str();
        ASSERT_EQ(RunReportTool({"--units", "--format", "csv", project}, units, err), 0) << err.str();
        MainWindow& opened = loaded(project);
        const QString line = capacityLineOf(opened).toolTip().split(QLatin1Char('\n')).front();
        EXPECT_EQ(line.toUtf8().toStdString(), nlohmann::json::parse(summary.str())["capacity"]);
        // Name,Variables,Bytes,RAM in use,Code,Constants: a line per unit, in the list's order.
        std::istringstream csv(units.str());
        std::string row;
        std::getline(csv, row);
        int index = 0;
        for (; std::getline(csv, row); ++index) {
            std::vector<std::string> cells;
            std::istringstream fields(row.substr(0, row.find('\r')));
            for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
            ASSERT_EQ(cells.size(), 6u) << row;
            UnitTotals totals{cells[0]};
            totals.codeSize = std::stoull(cells[4]);
            totals.constantsSize = std::stoull(cells[5]);
            EXPECT_EQ(FromQt(opened.unitPane()
                                 ->unitModel()
                                 ->index(index, UnitListModel::UnitNameColumn)
                                 .data()
                                 .toString()),
                      cells[0]);
            EXPECT_EQ(FromQt(opened.unitPane()
                                 ->unitModel()
                                 ->index(index, UnitListModel::UnitRamColumn)
                                 .data()
                                 .toString()),
                      cells[3]);
            EXPECT_EQ(FromQt(opened.unitPane()
                                 ->unitModel()
                                 ->index(index, UnitListModel::UnitRomColumn)
                                 .data()
                                 .toString()),
                      UnitRomText(totals));
        }
        EXPECT_EQ(index, opened.unitPane()->unitModel()->rowCount());
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
}

// Each bar turns amber from 80% and red from 95%, as painted.
TEST_F(ChipFillWindowTest, TheBarTurnsAmberFrom80AndRedFrom95Percent) {
    struct Case {
        unsigned used;
        FillLevel level;
    };
    const Case cases[] = {{79, FillLevel::Normal},
                          {80, FillLevel::High},
                          {94, FillLevel::High},
                          {95, FillLevel::Critical},
                          {100, FillLevel::Critical}};
    MainWindow& opened = loaded(makeProject(Log(100, 10)));
    std::vector<QColor> colours;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        folder.write("proj/Blink.log", Log(100, c.used));
        ASSERT_TRUE(reload(opened));
        std::vector<FillBar*> bars = capacityLineOf(opened).shownBars();
        ASSERT_FALSE(bars.empty());
        FillBar& ram = *bars.front();
        EXPECT_EQ(ram.percent(), c.used);
        EXPECT_EQ(ram.level(), c.level);
        // What shows: the filled part in the bar's colour, the rest not.
        const QImage image = ram.grab().toImage();
        EXPECT_EQ(image.pixelColor(3, image.height() / 2), ram.fillColour());
        if (c.used < 95) {
            EXPECT_NE(image.pixelColor(image.width() - 3, image.height() / 2), ram.fillColour());
        }
        colours.push_back(ram.fillColour());
    }
    EXPECT_EQ(colours[1], colours[2]);
    EXPECT_NE(colours[0], colours[1]);
    EXPECT_NE(colours[1], colours[3]);
    EXPECT_NE(colours[0], colours[3]);
}

// The automatic reload follows the log: a failed build, which leaves the listing as it was, shows
// the strip at once; a log that appears after the project was opened is read; a later good build
// clears the strip.
TEST_F(ChipFillWindowTest, TheNextBuildsLogIsFollowedByTheAutomaticReload) {
    MainWindow& opened = loaded(makeProject(""));
    EXPECT_EQ(stripText(opened), "");

    // The first log appears: the capacity becomes known.
    folder.write("proj/Blink.log", Log(368, 16));
    ASSERT_TRUE(nextLoad(opened));
    // The whole line (the tooltip's first), whatever room the window gives it.
    EXPECT_EQ(FromQt(capacityLineOf(opened).toolTip().split(QLatin1Char('\n')).front()),
              "P16F887 \xB7 RAM 16 of 368 bytes (4%) \xB7 ROM 1 of 8192 program words (0%) \xB7 Stack 0 of 8 "
              "levels (0%)");
    EXPECT_EQ(stripText(opened), "");

    // A failed build writes the log alone.
    folder.write("proj/Blink.log", Log(368, 0, false));
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_EQ(stripText(opened), FailedBuild);
    EXPECT_EQ(text(opened.statusPane()->statusLabel()).rfind("Reloaded at ", 0), 0u);

    // A good build whose listing was not written again.
    age(listing, std::chrono::minutes(5));
    folder.write("proj/Blink.log", Log(368, 16));
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_EQ(stripText(opened), OlderListing);

    // The listing follows: all is well again.
    folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_EQ(stripText(opened), "");

    // A listing built again without its log (a build by another tool): the log is an earlier
    // build's, and its figures say so.
    folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    age(folder.path().string() + "/proj/Blink.log", std::chrono::minutes(5));
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_EQ(stripText(opened), EarlierLog);
    EXPECT_TRUE(capacityLineOf(opened).toolTip().contains(
        QStringLiteral("Compiler, earlier build: used RAM 16 bytes")))
        << FromQt(capacityLineOf(opened).toolTip());
    EXPECT_TRUE(messages.empty()) << messages.front();
    expectUsable(opened, "after the builds");
}

// A log that cannot be used never stops the window: the tables are filled, the strip says what
// is wrong, and a reload does not pile up message boxes.
TEST_F(ChipFillWindowTest, ABadBuildLogIsToldInTheStripAndTheTablesStay) {
    std::string huge = Log(368, 16, false);
    huge += std::string(3u << 20, 'x') + "\r\n" + Log(368, 16, false);
    struct Case {
        const char* what;
        std::string log;  // empty: a pipe in the log's place
        std::string strip;
        std::string line;  // the capacity line where the log gives no capacity, in the strip's words
    };
    const std::string logName = (folder.path() / "proj" / "Blink.log").string();
    const Case cases[] = {
        {"binary",
         std::string("\x7f"
                     "ELF\x01\x02\x00\x00\xff\xfe",
                     10) +
             std::string(4000, '\0'),
         "The build log \"" + logName + "\" holds no compiler message: it is not used.",
         "RAM in use 14 bytes; capacity unknown: the build log holds no compiler message"},
        {"empty", "\r\n", "The build log \"" + logName + "\" holds no compiler message: it is not used.",
         "RAM in use 14 bytes; capacity unknown: the build log holds no compiler message"},
        {"huge", huge,
         FailedBuild + "\nThe build log \"" + logName +
             "\" is larger than 2048 KiB: only its start and its end were read.",
         ""},
        {"pipe", "", "The build log could not be read: ",
         "RAM in use 14 bytes; capacity unknown: the build log could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.path() / "proj");
        const std::string project = makeProject(c.log);
        if (c.log.empty()) {
            ASSERT_EQ(mkfifo(logName.c_str(), 0600), 0);
        }
        MainWindow& opened = loaded(project);
        for (int load = 0; load < 2; ++load) {
            EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), 6);
            EXPECT_EQ(stripText(opened).substr(0, c.strip.size()), c.strip);
            EXPECT_TRUE(capacityLineOf(opened).isVisible());
            if (!c.line.empty()) {
                EXPECT_EQ(capacityLineOf(opened).shownText().substr(0, c.line.size()), c.line);
            }
            EXPECT_TRUE(messages.empty()) << messages.front();
            expectUsable(opened, c.what);
            ASSERT_TRUE(reload(opened));
        }
    }
}

// The capacity line shares the status bar without covering the status text, down to 640 x 400;
// where room is short the device goes first and the tooltip keeps the whole line.
TEST_F(ChipFillWindowTest, TheLineFitsTheStatusBarFrom640Up) {
    MainWindow& opened = loaded(makeProject(Log(368, 16)));
    for (QSize size : {QSize(640, 400), QSize(1024, 640)}) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(resizeAndSettle(opened, size));
        CapacityIndicator& line = capacityLineOf(opened);
        ASSERT_TRUE(line.isVisible());
        const QRect place(line.mapTo(&opened, QPoint()), line.size());
        EXPECT_TRUE(opened.rect().contains(place));
        const QRect status(opened.statusPane()->statusLabel()->mapTo(&opened, QPoint()),
                           opened.statusPane()->statusLabel()->size());
        EXPECT_FALSE(place.intersects(status));
        // The RAM's fill and its bar always show, inside the line.
        EXPECT_NE(line.shownText().find("RAM 16 of 368 bytes (4%)"), std::string::npos) << line.shownText();
        ASSERT_FALSE(line.shownBars().empty());
        const QRect bar(line.shownBars().front()->mapTo(&line, QPoint()), line.shownBars().front()->size());
        EXPECT_TRUE(line.rect().contains(bar));
        EXPECT_EQ(
            FromQt(line.toolTip().split(QLatin1Char('\n')).front()),
            "P16F887 \xB7 RAM 16 of 368 bytes (4%) \xB7 ROM 1 of 8192 program words (0%) \xB7 Stack 0 of 8 "
            "levels (0%)");
    }
}

}  // namespace
