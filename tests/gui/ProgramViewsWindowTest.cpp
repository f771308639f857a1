// The main window's Routines and Constants views, driven by the tab bar, the View menu's keys, clicks and
// reloads.
#include "gui/window/MainWindow.h"

#include "gui/viewer/ReportViewer.h"
#include "gui/widgets/CellTable.h"
#include "gui/widgets/OrderGroup.h"
#include "gui/window/TablePane.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kavrel;

namespace {

using Texts = std::vector<std::string>;

// The fixture listing with a constants section: routines main (Blink's, 12 words at $0020) and
// Start (Motor's, 16 at $0010); constants ?lstr1 (Blink's, 12), Spare (no unit, 2), Steps
// (Motor's, 6), Table (global, 3).
class ProgramViewsTest : public WindowTest {
protected:
    MainWindow& loaded() {
        useExamplePrefix();
        const std::string project = folder.write("proj/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units-constants.lst")));
        MainWindow& opened = openShown(project);
        EXPECT_TRUE(startUp(opened));
        return opened;
    }
    static void selectUnit(MainWindow& opened, const std::string& unit) {
        const int row = opened.unitPane()->unitModel()->rowOf(unit);
        ASSERT_GE(row, 0) << unit;
        opened.unitPane()->unitList()->setCurrentIndex(opened.unitPane()->unitModel()->index(row, 0));
    }
    // The names the view shown lists, top to bottom.
    static Texts names(MainWindow& opened) {
        TablePane& pane = *opened.tablePane();
        return column(*pane.model(pane.view()), 0);
    }
    static void pressViewKey(MainWindow& opened, TableView view) {
        QTest::keyClick(&opened, Qt::Key(Qt::Key_1 + int(view)), Qt::ControlModifier);
    }
    static void clickHeader(CellTable* table, int column) {
        QHeaderView* header = table->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        ASSERT_TRUE(header->viewport()->rect().contains(at)) << column;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_F(ProgramViewsTest, TheTabBarAndTheViewKeysShowTheUnitsVariablesRoutinesOrConstants) {
    MainWindow& opened = loaded();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened, 2000));
    TablePane& pane = *opened.tablePane();
    QTabBar* bar = opened.tablePane()->viewBar();
    ASSERT_EQ(bar->count(), 3);
    EXPECT_EQ(bar->tabText(0), "Variables");
    EXPECT_EQ(bar->tabText(1), "Routines");
    EXPECT_EQ(bar->tabText(2), "Constants");
    EXPECT_EQ(pane.view(), TableView::Variables);
    EXPECT_TRUE(Child<QAction>(opened, "variablesViewAction")->isChecked());

    struct Step {
        TableView view;
        std::string unit;
        Texts names;
        std::string count, report;
    };
    const Step steps[] = {
        {TableView::Routines, "All__", {"main", "Start"}, "2 routines", "Routines Re&port"},
        {TableView::Constants,
         "All__",
         {"?lstr1", "Spare", "Steps", "Table"},
         "4 constants",
         "Constants Re&port"},
        {TableView::Constants, "Motor", {"Steps"}, "1 constant", "Constants Re&port"},
        {TableView::Routines, "Motor", {"Start"}, "1 routine", "Routines Re&port"},
        {TableView::Routines, "_Global__", {}, "0 routines", "Routines Re&port"},
        {TableView::Variables, "Motor", {"i", "speed"}, "2 variables", "Variables Re&port"},
    };
    for (const Step& step : steps) {
        selectUnit(opened, step.unit);
        opened.unitPane()->unitList()->setFocus();
        pressViewKey(opened, step.view);
        const std::string what = ViewName(step.view) + " of " + step.unit;
        EXPECT_EQ(pane.view(), step.view) << what;
        EXPECT_EQ(bar->currentIndex(), int(step.view)) << what;
        EXPECT_TRUE(ViewAction(opened, step.view)->isChecked()) << what;
        for (TableView view : {TableView::Variables, TableView::Routines, TableView::Constants})
            EXPECT_EQ(pane.table(view)->isVisible(), view == step.view) << what;
        EXPECT_EQ(names(opened), step.names) << what;
        EXPECT_EQ(text(opened.tablePane()->countLabel()), step.count) << what;
        EXPECT_EQ(FromQt(Child<QAction>(opened, "viewReportAction")->text()), step.report) << what;
        EXPECT_EQ(opened.tablePane()->reportButton()->isVisible(), !step.names.empty()) << what;
        // The keys change the view, not the focus: the arrow keys still step through the units.
        EXPECT_TRUE(opened.unitPane()->unitList()->hasFocus()) << what;
    }
    // The routines' columns, their frame (none on the hardware stack) and stack, and the order group of
    // their six orders.
    pressViewKey(opened, TableView::Routines);
    const QAbstractItemModel& routines = *pane.model(TableView::Routines);
    ASSERT_EQ(routines.columnCount(), 6);
    Texts headers;
    for (int column = 0; column < 6; ++column)
        headers.push_back(FromQt(routines.headerData(column, Qt::Horizontal).toString()));
    EXPECT_EQ(headers, (Texts{"Name", "Size", "Address", "Unit/Module", "Frame", "Stack"}));
    EXPECT_EQ(column(routines, 1), (Texts{"16"}));
    EXPECT_EQ(column(routines, 2), (Texts{"$0010"}));
    EXPECT_EQ(column(routines, 3), (Texts{"Motor"}));
    EXPECT_EQ(column(routines, 4), (Texts{""}));
    EXPECT_EQ(column(routines, 5), (Texts{"0"}));
    EXPECT_EQ(opened.tablePane()->orderGroup()->itemCount(), 6);
    EXPECT_TRUE(opened.tablePane()->orderGroup()->isVisible());
    EXPECT_FALSE(pane.variableOrderGroup()->isVisible());
    QTest::keyClick(opened.unitPane()->unitList(), Qt::Key_Down);
    EXPECT_EQ(opened.selectedUnit(), "_Global__");
    EXPECT_TRUE(names(opened).empty());

    // A click on a tab does the same.
    bar->setFocus();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    EXPECT_EQ(pane.view(), TableView::Constants);
    EXPECT_EQ(names(opened), (Texts{"Table"}));
    EXPECT_TRUE(Child<QAction>(opened, "constantsViewAction")->isChecked());
    expectUsable(opened, "constants");
}

// Each view orders by a header click or its order group, as the variables do, and keeps its
// own order, remembered for the next start.
TEST_F(ProgramViewsTest, EveryViewKeepsItsOwnOrderInStepWithItsHeaderAndIsRemembered) {
    MainWindow& opened = loaded();
    ASSERT_TRUE(resizeAndSettle(opened, QSize(1280, 960)));
    TablePane& pane = *opened.tablePane();
    opened.tablePane()->orderGroup()->button(2)->click();  // the variables by address
    pressViewKey(opened, TableView::Routines);
    CellTable* routines = pane.table(TableView::Routines);
    QHeaderView* header = routines->horizontalHeader();
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 0);  // the routines' own order: by name
    EXPECT_EQ(header->sortIndicatorSection(), 0);

    clickHeader(routines, ProgramSizeColumn);
    EXPECT_EQ(names(opened), (Texts{"Start", "main"}));
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(routines, ProgramSizeColumn);  // again: reversed
    EXPECT_EQ(names(opened), (Texts{"main", "Start"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(routines->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(WindowSettings(settingsFile()).order(TableView::Routines), (StoredOrder{1, true}));

    pressViewKey(opened, TableView::Constants);
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 0);
    opened.tablePane()->orderGroup()->button(ProgramUnitColumn)->click();
    EXPECT_EQ(names(opened), (Texts{"?lstr1", "Steps", "Table", "Spare"}));
    EXPECT_EQ(pane.table(TableView::Constants)->horizontalHeader()->sortIndicatorSection(),
              ProgramUnitColumn);
    EXPECT_EQ(WindowSettings(settingsFile()).order(TableView::Constants), (StoredOrder{3, false}));

    // Back to the routines: their group shows their order again; the variables kept theirs.
    pressViewKey(opened, TableView::Routines);
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 1);
    EXPECT_EQ(names(opened), (Texts{"main", "Start"}));
    pressViewKey(opened, TableView::Variables);
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 2);
    EXPECT_EQ(WindowSettings(settingsFile()).order(TableView::Variables), (StoredOrder{2, false}));

    // The next start comes back with every view's order.
    const std::string project = opened.projectFileName();
    window.reset();
    MainWindow& again = openShown(project);
    ASSERT_TRUE(startUp(again));
    pressViewKey(again, TableView::Routines);
    EXPECT_EQ(names(again), (Texts{"main", "Start"}));
    EXPECT_EQ(again.tablePane()->orderGroup()->chosen(), 1);
    EXPECT_EQ(again.tablePane()->table(TableView::Routines)->horizontalHeader()->sortIndicatorOrder(),
              Qt::AscendingOrder);
    pressViewKey(again, TableView::Constants);
    EXPECT_EQ(names(again), (Texts{"?lstr1", "Steps", "Table", "Spare"}));
}

// Every view's order group names its orders as its columns' headers do, each item with its key.
TEST_F(ProgramViewsTest, EveryOrderGroupNamesItsOrdersWithTheirKeys) {
    MainWindow& opened = loaded();
    TablePane& pane = *opened.tablePane();
    const struct {
        TableView view;
        Texts items;
        Texts headers;
    } cases[] = {
        {TableView::Variables,
         {"&Name", "&Size", "&Address", "Unit/Mo&dule", "&Procedure/Function", "&Overlaid"},
         {"Name", "Size", "Address", "local to Unit/Module", "local to Procedure/Function", "Overlaid"}},
        {TableView::Routines,
         {"&Name", "&Size", "&Address", "Unit/Mo&dule", "Fram&e", "Stac&k"},
         {"Name", "Size", "Address", "Unit/Module", "Frame", "Stack"}},
        {TableView::Constants,
         {"&Name", "&Size", "&Address", "Unit/Mo&dule"},
         {"Name", "Size", "Address", "Unit/Module"}},
    };
    for (const auto& c : cases) {
        pressViewKey(opened, c.view);
        ASSERT_EQ(pane.view(), c.view);
        Texts items, headers;
        for (int i = 0; i < pane.orderGroup()->itemCount(); ++i)
            items.push_back(FromQt(pane.orderGroup()->button(i)->text()));
        const QAbstractItemModel& model = *pane.model(c.view);
        for (int column = 0; column < model.columnCount(); ++column)
            headers.push_back(FromQt(model.headerData(column, Qt::Horizontal).toString()));
        EXPECT_EQ(items, c.items) << ViewName(c.view);
        EXPECT_EQ(headers, c.headers) << ViewName(c.view);
    }
}

// The name filter, Ctrl+C and "To ClipBoard" act on the view shown.
TEST_F(ProgramViewsTest, FilterCopyAndReportActOnTheViewShown) {
    MainWindow& opened = loaded();
    QTest::keyClicks(opened.tablePane()->filterEdit(), "T");  // a to z in either case
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "1 of 4 variables");
    pressViewKey(opened, TableView::Routines);
    EXPECT_EQ(names(opened), (Texts{"Start"}));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "1 of 2 routines");
    pressViewKey(opened, TableView::Constants);
    EXPECT_EQ(names(opened), (Texts{"?lstr1", "Steps", "Table"}));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "3 of 4 constants");

    // The report of the rows shown, on the clipboard at once and in the viewer.
    QGuiApplication::clipboard()->setText("before");
    opened.tablePane()->reportButton()->click();
    ReportViewer& viewer = *Child<ReportViewer>(opened, "reportViewer");
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(FromQt(viewer.windowTitle()),
              "Constants of project \"Blink\", unit \"All__\", names containing \"T\"");
    std::vector<std::string> lines = viewer.lines();
    ASSERT_EQ(lines.size(), 4u + 3u + 1u);
    EXPECT_EQ(lines[2].substr(0, 4), "Name");
    EXPECT_EQ(lines[4].substr(0, 6), "?lstr1");
    EXPECT_EQ(lines[6].substr(0, 5), "Table");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQt(JoinedLines(lines)));

    // The View menu's report is the same view's.
    QTest::keyClick(opened.tablePane()->filterEdit(), Qt::Key_Escape);
    pressViewKey(opened, TableView::Routines);
    viewer.close();
    Child<QAction>(opened, "viewReportAction")->trigger();
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(FromQt(viewer.windowTitle()), "Routines of project \"Blink\", unit \"All__\"");
    EXPECT_EQ(viewer.lines().size(), 4u + 2u + 1u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQt(JoinedLines(viewer.lines())));

    // Ctrl+C copies the routines' cells as tab-separated text.
    CellTable* table = opened.tablePane()->currentTable();
    table->selectAll();
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "main\t12\t$0020\tBlink\t\t0\nStart\t16\t$0010\tMotor\t\t0\n");
}

// Cells show their text: an address column as wide as the listing's widest address (eight
// digits on PIC32), a name too long for its column shortened in the middle with the whole name
// in its tooltip; Ctrl+C and the report take the whole name.
TEST_F(ProgramViewsTest, CellsShowTheirTextAndCopiesTakeWholeNames) {
    useExamplePrefix();
    // Listed as "?FLOC...": the view shows it without the "?".
    const std::string longName = "FLOC____Lib_FAT32_fileNameToName83_of_the_long_file_name_part";
    std::string text = ReadFileBytes(FixturePath("two-units-constants.lst"));
    const auto replace = [&text](const std::string& from, const std::string& to) {
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
    };
    replace("0x0010      [16]    Motor_Start", "0x9D016A00      [16]    Motor_Start");
    replace("0x0115       [2]    Spare", "0x9D01FF00       [2]    ?" + longName);
    const std::string project = folder.write("proj/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
    folder.write("proj/Blink.lst", text);
    MainWindow& opened = openShown(project);
    ASSERT_TRUE(startUp(opened));
    opened.resize(640, 400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened));
    TablePane& pane = *opened.tablePane();

    for (TableView view : {TableView::Routines, TableView::Constants}) {
        pane.setView(view);
        CellTable* table = pane.currentTable();
        const QAbstractItemModel& model = *table->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex address = model.index(row, ProgramAddressColumn);
            EXPECT_FALSE(table->isCut(address)) << FromQt(address.data().toString());
        }
    }
    // The long name does not fit a window of 640 x 400.
    CellTable* table = pane.currentTable();
    const QAbstractItemModel& model = *table->model();
    int longRow = -1;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (FromQt(model.index(row, ProgramNameColumn).data().toString()) == longName) longRow = row;
    }
    ASSERT_GE(longRow, 0);
    const QModelIndex cut = model.index(longRow, ProgramNameColumn);
    QTRY_VERIFY(table->isCut(cut));
    EXPECT_FALSE(table->isCut(model.index(longRow, ProgramSizeColumn)));
    // Its tooltip has it whole.
    const QRect cell = table->visualRect(cut);
    QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    EXPECT_NE(FromQt(QToolTip::text()).find(longName), std::string::npos) << FromQt(QToolTip::text());
    QToolTip::hideText();
    // Ctrl+C copies the whole name, not the text shown.
    table->clearSelection();
    table->selectionModel()->select(cut, QItemSelectionModel::Select);
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(FromQt(QGuiApplication::clipboard()->text()), longName + "\n");
    // And so does the report.
    opened.tablePane()->reportButton()->click();
    const std::string report = FromQt(QGuiApplication::clipboard()->text());
    EXPECT_NE(report.find(longName), std::string::npos);
}

// The address filter (a byte of RAM) belongs to the variables: it shows them, and its label
// hides with them. A reload keeps the view, and its rows are the new listing's, whatever it holds.
TEST_F(ProgramViewsTest, TheAddressFilterShowsTheVariablesAndReloadsKeepTheView) {
    MainWindow& opened = loaded();
    TablePane& pane = *opened.tablePane();
    pressViewKey(opened, TableView::Routines);
    opened.tablePane()->showVariablesAt(0x21);
    EXPECT_EQ(pane.view(), TableView::Variables);
    EXPECT_TRUE(pane.addressFilterChip()->isVisible());
    EXPECT_EQ(names(opened), (Texts{"i", "speed"}));
    pressViewKey(opened, TableView::Constants);
    EXPECT_FALSE(pane.addressFilterChip()->isVisible());
    EXPECT_EQ(names(opened).size(), 4u);
    // Escape in the constants' table leaves the variables' address filter alone.
    QTest::keyClick(pane.currentTable(), Qt::Key_Escape);
    pressViewKey(opened, TableView::Variables);
    EXPECT_TRUE(pane.addressFilterChip()->isVisible());
    EXPECT_EQ(names(opened), (Texts{"i", "speed"}));
    pane.clearAddressFilter();

    // F5 in the constants of Motor: the view and the unit stay.
    pressViewKey(opened, TableView::Constants);
    selectUnit(opened, "Motor");
    std::weak_ptr<const ListingAnalysis> before = opened.session()->analysis();
    ASSERT_TRUE(reload(opened));
    EXPECT_EQ(pane.view(), TableView::Constants);
    EXPECT_EQ(names(opened), (Texts{"Steps"}));
    EXPECT_TRUE(before.expired());  // no view holds the old listing's rows

    // The next build has no constants section: no constants, never the last build's.
    folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    ASSERT_TRUE(reload(opened));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(pane.view(), TableView::Constants);
    EXPECT_TRUE(names(opened).empty());
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "0 constants");
    EXPECT_EQ(pane.model(TableView::Constants)->analysis(), opened.session()->analysis());
    QTest::keyClicks(opened.tablePane()->filterEdit(), "s");
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "0 of 0 constants");
    EXPECT_FALSE(opened.tablePane()->reportButton()->isVisible());
    EXPECT_FALSE(Child<QAction>(opened, "viewReportAction")->isEnabled());
    pressViewKey(opened, TableView::Routines);
    EXPECT_EQ(names(opened), (Texts{"Start"}));
    EXPECT_EQ(pane.model(TableView::Routines)->analysis(), opened.session()->analysis());
    expectUsable(opened, "reloaded without constants");
}

// In every view every control lies inside the window and none covers another, from 640 x 400 up.
TEST_F(ProgramViewsTest, ControlsStayInsideWithoutOverlappingInEveryView) {
    MainWindow& opened = loaded();
    TablePane& pane = *opened.tablePane();
    for (TableView view : {TableView::Routines, TableView::Constants, TableView::Variables}) {
        pressViewKey(opened, view);
        for (QSize size : {QSize(640, 400), QSize(1280, 1024)}) {
            ASSERT_TRUE(resizeAndSettle(opened, size));
            const std::string what = ViewName(view) + " " + std::to_string(size.width());
            const std::vector<QWidget*> controls = {opened.unitPane()->unitList(),
                                                    opened.unitPane()->reportButton(),
                                                    opened.unitPane()->reloadButton(),
                                                    opened.tablePane()->viewBar(),
                                                    pane.currentTable(),
                                                    opened.tablePane()->orderGroup(),
                                                    opened.tablePane()->filterEdit(),
                                                    opened.tablePane()->countLabel(),
                                                    opened.tablePane()->reportButton(),
                                                    opened.tablePane()->memoryMapButton(),
                                                    opened.tablePane()->compareButton(),
                                                    opened.statusPane()->statusLabel()};
            std::vector<std::pair<QWidget*, QRect>> shown;
            for (QWidget* control : controls) {
                ASSERT_TRUE(control->isVisibleTo(&opened)) << what << ": " << FromQt(control->objectName());
                const QRect place(control->mapTo(&opened, QPoint(0, 0)), control->size());
                EXPECT_TRUE(opened.rect().contains(place)) << what << ": " << FromQt(control->objectName());
                EXPECT_FALSE(place.isEmpty()) << what << ": " << FromQt(control->objectName());
                for (const auto& [other, otherPlace] : shown)
                    EXPECT_FALSE(place.intersects(otherPlace))
                        << what << ": " << FromQt(control->objectName()) << " and "
                        << FromQt(other->objectName());
                shown.emplace_back(control, place);
            }
            // Every tab is whole, and the headers of the view's columns fit on the large size.
            for (int tab = 0; tab < opened.tablePane()->viewBar()->count(); ++tab)
                EXPECT_TRUE(opened.tablePane()->viewBar()->rect().contains(
                    opened.tablePane()->viewBar()->tabRect(tab)))
                    << what;
            if (size.width() >= 1280) {
                QHeaderView* header = pane.currentTable()->horizontalHeader();
                for (int column = 0; column < header->count(); ++column)
                    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << what << column;
                EXPECT_EQ(pane.currentTable()->horizontalScrollBar()->maximum(), 0) << what;
            }
        }
    }
}

// A real PIC18 program: its routines in the Size order, the biggest first, each of them listed.
TEST_F(ProgramViewsTest, TheThermostatsBiggestRoutineComesFirstBySize) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    MainWindow& opened = openShown(CorpusListingFolder("pas-pic18-thermostat") + "/Project.vpxpi");
    ASSERT_TRUE(startUp(opened));
    pressViewKey(opened, TableView::Routines);
    opened.tablePane()->orderGroup()->button(ProgramSizeColumn)->click();
    const QAbstractItemModel& routines = *opened.tablePane()->model(TableView::Routines);
    ASSERT_EQ(routines.rowCount(), int(opened.session()->analysis().get()->tables.routines.size()));
    ASSERT_GT(routines.rowCount(), 1);
    std::uint64_t biggest = 0, sum = 0;
    for (const RoutineItem& procedure : opened.session()->analysis().get()->tables.routines) {
        biggest = std::max<std::uint64_t>(biggest, procedure.codeSize.value_or(0));
        sum += procedure.codeSize.value_or(0);
    }
    EXPECT_EQ(routines.index(0, ProgramSizeColumn).data().toString(), QString::number(biggest));
    std::uint64_t shown = 0;
    for (int row = 0; row < routines.rowCount(); ++row)
        shown += routines.index(row, ProgramSizeColumn).data().toString().toULongLong();
    EXPECT_EQ(shown, sum);
    EXPECT_EQ(FromQt(opened.unitPane()->unitModel()->index(0, 2).data().toString()), std::to_string(sum));
}

}  // namespace
