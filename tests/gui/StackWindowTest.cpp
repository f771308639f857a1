// The stack in the window: the capacity line's stack part, its bar and tooltip; the Routines view's Frame and
// Stack columns in the engine's orders; the pane of the selected routine's callers and callees with the
// deepest path through it; the project's .calls file followed by the automatic reload.
#include "core/reports/CallReports.h"
#include "gui/models/UnitListModel.h"
#include "gui/models/UnitViewModel.h"
#include "gui/window/CallsPane.h"
#include "gui/window/ChipFill.h"
#include "gui/window/StatusPane.h"
#include "gui/window/TablePane.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QHeaderView>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// A PIC16 program whose main calls a chain of `depth` routines, each the next: main's worst is `depth`
// levels.
std::string ChainListing(int depth) {
    std::string code = ";Address Opcode \tASM\r\n0x0000\t0x2840      \tGOTO       64\r\n";
    std::string routines;
    for (int r = depth; r >= 1; --r) {
        const int address = 0x10 + 2 * r;
        char text[160];
        std::snprintf(text, sizeof text, "_R%d:\r\n;chain.c,%d :: \t\tvoid R%d() {\r\n", r, r, r);
        code += text;
        if (r < depth) {
            std::snprintf(text, sizeof text, "0x%04X\t0x2000      \tCALL       _R%d\r\n", address, r + 1);
            code += text;
        }
        std::snprintf(text, sizeof text, "0x%04X\t0x0008      \tRETURN\r\n; end of _R%d\r\n", address + 1, r);
        code += text;
        std::snprintf(text, sizeof text, "0x%04X        [2]    _R%d\r\n", address, r);
        routines += text;
    }
    code +=
        "_main:\r\n;chain.c,40 :: \t\tvoid main() {\r\n0x0040\t0x2000      \tCALL       _R1\r\n"
        "L_main0:\r\n0x0041\t0x2841      \tGOTO       L_main0\r\n; end of _main\r\n";
    routines += "0x0040        [2]    _main\r\n";
    return code +
           "//** Routines locations **\r\n//ADDRESS    SIZE    "
           "PROCEDURE\r\n//------------------------------\r\n" +
           routines +
           "//** Variables locations **\r\n//ADDRESS    SIZE    "
           "VARIABLE\r\n//------------------------------\r\n";
}

class StackWindowTest : public WindowTest {
protected:
    // A project of a listing of the fixtures (or of bytes) with its device, and a build log when given.
    std::string makeProject(const std::string& listingBytes, const std::string& extension,
                            const std::string& device, const std::string& log = {}) {
        const std::string project =
            folder.write("proj/Firmware" + extension, "[DEVICE]\r\nName=" + device + "\r\n");
        folder.write("proj/Firmware.lst", listingBytes);
        if (!log.empty()) folder.write("proj/Firmware.log", log);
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
    static std::string wholeLine(MainWindow& opened) {
        return FromQt(capacityLineOf(opened).toolTip().split(QLatin1Char('\n')).front());
    }
    static Texts utf8Column(const QAbstractItemModel& model, int column) {
        Texts texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.push_back(model.index(row, column).data().toString().toStdString());
        return texts;
    }
    static void clickHeader(CellTable* table, int column) {
        QHeaderView* header = table->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        ASSERT_TRUE(header->viewport()->rect().contains(at)) << column;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    static void selectRoutine(MainWindow& opened, const std::string& name) {
        TablePane& pane = *opened.tablePane();
        const Texts names = utf8Column(*pane.routineModel(), ProgramNameColumn);
        const auto found = std::find(names.begin(), names.end(), name);
        ASSERT_NE(found, names.end()) << name;
        pane.table(TableView::Routines)
            ->setCurrentIndex(pane.routineModel()->index(int(found - names.begin()), ProgramNameColumn));
    }
    // Waits for a load that the test did not start itself (an automatic reload).
    static bool nextLoad(MainWindow& opened) {
        QSignalSpy finished(&opened, &MainWindow::loadFinished);
        return finished.wait(10000);
    }
};

// The stack's part of the capacity line: against the hardware stack with a bar in the fill's colours, or
// a bound and no bound without one; the tooltip gives the deepest path and what is uncertain.
TEST_F(StackWindowTest, TheCapacityLineShowsTheStack) {
    struct Case {
        std::string listing;
        std::string part;
        std::optional<unsigned> percent;
        FillLevel level;
    };
    const std::vector<Case> cases = {
        {ChainListing(3), "Stack 3 of 8 levels (38%)", 38u, FillLevel::Normal},
        {ChainListing(7), "Stack 7 of 8 levels (88%)", 88u, FillLevel::High},
        {ChainListing(8), "Stack 8 of 8 levels (100%)", 100u, FillLevel::Critical},
        {ReadFileBytes(FixturePath("calls/calls-pic16.lst")), "Stack no bound (at least 5 levels)",
         std::nullopt, FillLevel::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        MainWindow& opened = loaded(makeProject(c.listing, ".vpxpi", "P16F887"));
        opened.resize(1280, 800);
        QApplication::processEvents();
        CapacityIndicator& line = capacityLineOf(opened);
        const std::string shown = line.shownText();
        ASSERT_GE(shown.size(), c.part.size());
        EXPECT_EQ(shown.substr(shown.size() - c.part.size()), c.part);
        const std::vector<FillBar*> bars = line.shownBars();
        if (c.percent) {
            // ROM has no capacity without a log: the stack's is the one bar.
            ASSERT_EQ(bars.size(), 1u);
            EXPECT_EQ(bars.front()->percent(), *c.percent);
            EXPECT_EQ(bars.front()->level(), c.level);
        } else {
            EXPECT_TRUE(bars.empty());
        }
    }
    const QStringList tip = capacityLineOf(*window).toolTip().split(QLatin1Char('\n'));
    EXPECT_TRUE(tip.contains(QStringLiteral("The stack:")));
    EXPECT_TRUE(tip.contains(
        QStringLiteral("From main: no bound (at least 3 levels): main -> Normalise2 -> NORM -> Leaf")));
    EXPECT_TRUE(tip.contains(QStringLiteral("Not exact: no bound: Rewrite rewrites the return stack.")));
    EXPECT_TRUE(tip.contains(QStringLiteral("Not exact: 1 call through a pointer: Dispatch at $0025.")));
}

// Where the status bar is short of room, the device goes first, then ROM, then the stack; RAM stays.
TEST_F(StackWindowTest, TheStackGivesWayAfterRom) {
    const std::string log =
        "0\t1\tvantoPPic.exe -pP16F887 \"Firmware.vpas\"\t \r\n"
        "diagnostics: 0\t155\tAvailable RAM: 368 [bytes], Available ROM: 8192 [bytes]\t \r\n"
        "hint: 0\t1144\tUsed RAM (bytes): 16 (4%)  Free RAM (bytes): 352 (96%)\tUsed RAM\r\n"
        "diagnostics: 0\t103\tFinished successfully: 15 Aug 2015, 19:48:02\tFirmware.vpxpi\r\n";
    MainWindow& opened = loaded(makeProject(ChainListing(3), ".vpxpi", "P16F887", log));
    CapacityIndicator& line = capacityLineOf(opened);
    const std::string whole = wholeLine(opened);
    EXPECT_EQ(whole,
              "P16F887 \xB7 RAM 16 of 368 bytes (4%) \xB7 ROM 7 of 8192 program words (0%) \xB7 Stack 3 of 8 "
              "levels (38%)");
    // The line's parts as the room shrinks, a pixel at a time.
    Texts seen;
    for (int width = line.fontMetrics().horizontalAdvance(ToQt(whole)) + 400; width > 120; width -= 4) {
        line.resize(width, line.height());
        std::string parts;
        const std::string shown = line.shownText();
        for (const char* part : {"P16F887", "RAM", "ROM", "Stack"}) {
            if (shown.find(part) != std::string::npos) parts += std::string(parts.empty() ? "" : " ") + part;
        }
        if (seen.empty() || seen.back() != parts) seen.push_back(parts);
    }
    EXPECT_EQ(seen, (Texts{"P16F887 RAM ROM Stack", "RAM ROM Stack", "RAM Stack", "RAM"}));
}

// The Routines view: Frame (bytes families; the hardware stack's routines have none, and the column goes)
// and Stack ("≥ 34" for a bound, "no bound"), ordered by the engine's orders from the header and the
// order group alike.
TEST_F(StackWindowTest, TheRoutinesViewShowsFrameAndStackInTheEnginesOrders) {
    const std::string log =
        "0\t1\tvantoCdsPIC.exe -pP33FJ12GP202 \"calls33.c\"\t \r\n"
        "hint: 0\t1144\tStatic RAM (bytes): 100   Dynamic RAM (bytes): 1940\tStatic RAM (bytes): 100\r\n"
        "diagnostics: 0\t103\tFinished successfully: 08 Feb 2023, 17:29:06\tFirmware.vcxds\r\n";
    MainWindow& opened = loaded(
        makeProject(ReadFileBytes(FixturePath("calls/calls-dspic33.lst")), ".vcxds", "P33FJ12GP202", log));
    opened.resize(1280, 900);
    TablePane& pane = *opened.tablePane();
    pane.setView(TableView::Routines);
    ProgramTableModel& routines = *pane.routineModel();
    CellTable* table = pane.table(TableView::Routines);
    ASSERT_EQ(routines.columnCount(), 6);
    EXPECT_EQ(FromQt(routines.headerData(RoutineFrameColumn, Qt::Horizontal).toString()), "Frame");
    EXPECT_EQ(FromQt(routines.headerData(RoutineStackColumn, Qt::Horizontal).toString()), "Stack");
    EXPECT_FALSE(table->isColumnHidden(RoutineFrameColumn));

    clickHeader(table, RoutineStackColumn);
    // The engine's order by stack, the deepest first; no bound before any figure.
    std::vector<ProgramRow> rows =
        ProgramRowsOf(routines.analysis()->tables, ProgramTable::Routines, "All__");
    SortProgramRows(rows, ProgramOrder::Name);
    SortRoutineRows(rows, *routines.callGraph(), RoutineStackOrder::Stack);
    Texts engine;
    for (const ProgramRow& row : rows) engine.emplace_back(row.name);
    EXPECT_EQ(utf8Column(routines, ProgramNameColumn), engine);
    EXPECT_EQ(utf8Column(routines, ProgramNameColumn),
              (Texts{"U1Interrupt", "Recurse", "main", "Repeat", "Args", "Framed", "_Modulus", "T1Interrupt",
                     "Pointer", "Leaf"}));
    EXPECT_EQ(utf8Column(routines, RoutineStackColumn),
              (Texts{"no bound", "no bound", "\u2265 34", "34", "30", "20", "14", "12", "\u2265 6", "2"}));
    EXPECT_EQ(utf8Column(routines, RoutineFrameColumn),
              (Texts{"2", "2", "0", "28", "10", "14", "4", "6", "2", "2"}));
    EXPECT_EQ(pane.routineOrderGroup()->chosen(), RoutineStackColumn);
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // A second click: the same sequence backwards.
    clickHeader(table, RoutineStackColumn);
    Texts backwards = engine;
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(utf8Column(routines, ProgramNameColumn), backwards);
    // The order group's Frame: the largest frame first.
    pane.routineOrderGroup()->button(RoutineFrameColumn)->click();
    EXPECT_EQ(utf8Column(routines, ProgramNameColumn).front(), "Repeat");
    EXPECT_EQ(utf8Column(routines, RoutineStackColumn)[std::size_t(routines.rowOfNode(*routines.nodeAt(0)))],
              "34");

    // On the hardware stack the routines have no frame: the column goes, and its order with it.
    ASSERT_TRUE(openProject(opened, makeProject(ChainListing(3), ".vpxpi", "P16F887")));
    pane.setView(TableView::Routines);
    EXPECT_TRUE(table->isColumnHidden(RoutineFrameColumn));
    EXPECT_FALSE(pane.routineOrderGroup()->button(RoutineFrameColumn)->isEnabled());
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The pane under the routines: who calls the selected routine, whom it calls, the deepest path through it
// and what makes its figure uncertain; a name clicked selects that routine.
TEST_F(StackWindowTest, TheSelectedRoutinesCallersCalleesAndDeepestPath) {
    MainWindow& opened =
        loaded(makeProject(ReadFileBytes(FixturePath("calls/calls-pic16.lst")), ".vpxpi", "P16F887"));
    TablePane& pane = *opened.tablePane();
    pane.setView(TableView::Routines);
    CallsPane& calls = *pane.callsPane();
    EXPECT_TRUE(calls.isVisibleTo(&opened));
    // Nothing selected: the program's deepest path.
    EXPECT_TRUE(calls.shownText().startsWith(QStringLiteral("Select a routine")))
        << calls.shownText().toStdString();

    selectRoutine(opened, "Normalise2");
    EXPECT_EQ(calls.shownText(),
              QStringLiteral(
                  "Normalise2 (calls): stack 2 levels\n"
                  "Deepest path through it (3 of 8 levels from main): main \u2192 Normalise2 \u2192 NORM "
                  "\u2192 Leaf\n"
                  "Called by: main\n"
                  "Calls: NORM, Leaf"));
    selectRoutine(opened, "Dispatch");
    EXPECT_TRUE(calls.shownText().contains(
        QStringLiteral("Not exact: a call through a pointer in Dispatch at $0025")))
        << calls.shownText().toStdString();
    selectRoutine(opened, "main");
    EXPECT_TRUE(calls.shownText().contains(QStringLiteral("Called by: the reset\n")));
    EXPECT_TRUE(calls.shownText().contains(QStringLiteral("Not exact: a recursion: Recurse calls itself")));

    // A callee's link selects its row.
    selectRoutine(opened, "Middle");
    EXPECT_TRUE(calls.shownText().contains(QStringLiteral("Calls: Leaf, Tail (jump)")));
    const QString text = calls.textLabel()->text();
    const qsizetype at = text.indexOf(QStringLiteral(">Tail</a>"));
    ASSERT_GE(at, 0);
    const qsizetype href = text.lastIndexOf(QStringLiteral("href=\""), at) + 6;
    emit calls.textLabel()->linkActivated(text.mid(href, text.indexOf(QLatin1Char('"'), href) - href));
    const QModelIndex current = pane.table(TableView::Routines)->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(FromQt(pane.routineModel()->index(current.row(), ProgramNameColumn).data().toString()), "Tail");
    EXPECT_TRUE(calls.shownText().startsWith(QStringLiteral("Tail (calls)")));

    // The split leaves the routines most of the page in a small window.
    opened.resize(640, 400);
    QApplication::processEvents();
    const QList<int> sizes = pane.routineSplitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GE(sizes[1], calls.minimumSizeHint().height());
}

// The project's .calls file names where the pointers go: a change reloads by itself, the figure follows,
// and a line that is none is told in the strip.
TEST_F(StackWindowTest, TheCallsFileIsFollowedByTheAutomaticReload) {
    MainWindow& opened =
        loaded(makeProject(ReadFileBytes(FixturePath("calls/calls-dspic33.lst")), ".vcxds", "P33FJ12GP202"));
    auto stackOf = [&](const std::string& name) {
        TablePane& pane = *opened.tablePane();
        pane.setView(TableView::Routines);
        const Texts names = utf8Column(*pane.routineModel(), ProgramNameColumn);
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end()
                   ? std::string()
                   : utf8Column(*pane.routineModel(), RoutineStackColumn)[std::size_t(found - names.begin())];
    };
    EXPECT_EQ(stackOf("Pointer"), "\u2265 6");
    folder.write("proj/Firmware.calls", "Pointer=Framed\nnot a pair\n");
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_EQ(stackOf("Pointer"), "26");
    EXPECT_EQ(FromQt(Child<BuildLogStrip>(opened, "buildLogStrip")->textLabel()->text()),
              "Firmware.calls, line 2: \"not a pair\" is not ROUTINE=TARGET; the line is passed over.");
    EXPECT_TRUE(Child<BuildLogStrip>(opened, "buildLogStrip")->isVisibleTo(&opened));
    // The file gone: the pointer is unknown again.
    std::filesystem::remove(folder.path() / "proj" / "Firmware.calls");
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_EQ(stackOf("Pointer"), "\u2265 6");
    EXPECT_FALSE(Child<BuildLogStrip>(opened, "buildLogStrip")->isVisibleTo(&opened));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
