// The item models of the unit list and the views of a unit, checked by Qt's model tester.
#include "gui/models/UnitListModel.h"
#include "gui/models/UnitViewModel.h"

#include "gui/models/QtText.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kavrel;

namespace {

// Drives the unit list and the three views of a unit (variables, routines, constants) with
// analyses parsed from two fixture listings, and checks rows, texts, counts and reports against
// the engine's functions or fixed values. An analysis goes straight to a view's show, or through
// ProjectOf to the unit list, which needs the unit totals as well. Order and filters are settings
// of the view, so they may be set before or after show. Rows point into the analysis they came
// from, so views hold a share of it, and several tests follow that ownership with weak pointers.
SharedAnalysis FixtureAnalysis(const std::vector<std::string>& registerNames) {
    return std::make_shared<const ListingAnalysis>(
        AnalyseListingBytes(ReadFileBytes(FixturePath("two-units.lst")), registerNames, ".vpas"));
}

// The fixture with a constants section: ?lstr1 (Blink's, 12), Spare (no unit, 2), Steps (Motor's,
// 6), Table (global, 3); the routines are main (Blink's, 12) and Start (Motor's, 16).
SharedAnalysis ConstantsAnalysis() {
    return std::make_shared<const ListingAnalysis>(
        AnalyseListingBytes(ReadFileBytes(FixturePath("two-units-constants.lst")), {}, ".vpas"));
}

// A project loaded with that analysis: its unit totals made once, as the load makes them.
SharedProject ProjectOf(const SharedAnalysis& analysis) {
    // No analysis means no project at all, so the unit list is emptied by a null pointer just as
    // the views are.
    if (!analysis) return nullptr;
    auto project = std::make_shared<ProjectAnalysis>();
    // The pointer is shared, so the project and a view given the same analysis refer to one
    // object.
    project->listing = analysis;
    // Built from the same tables and unit list that the project holds, so the totals and the
    // listing belong together. One test below compares the address of this table with the one the
    // model uses.
    project->unitTotals = std::make_shared<const UnitTotalsTable>(analysis->tables, analysis->unitList);
    return project;
}

// Reads column 0 through the general Qt interface, so the result is what a Qt view would show,
// with the order and filters applied.
std::vector<std::string> Names(const QAbstractItemModel& model) {
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(FromQt(model.index(row, 0).data().toString()));
    return names;
}

TEST(TableModels, EveryModelPassesTheModelTesterThroughEveryReset) {
    using Mode = QAbstractItemModelTester::FailureReportingMode;
    UnitListModel units;
    VariableTableModel variables;
    ProgramTableModel routines(ProgramTable::Routines);
    ProgramTableModel constants(ProgramTable::Constants);
    // Attached before there is any data, so the testers see every change from the first on. Fatal
    // mode ends the process on an inconsistency, so the many calls below need no checks of their
    // own.
    QAbstractItemModelTester unitTester(&units, Mode::Fatal);
    QAbstractItemModelTester variableTester(&variables, Mode::Fatal);
    QAbstractItemModelTester routineTester(&routines, Mode::Fatal);
    QAbstractItemModelTester constantTester(&constants, Mode::Fatal);
    // Plain pointers to the models above, so that the steps common to all views are written once.
    UnitViewModel* const views[] = {&variables, &routines, &constants};

    const SharedAnalysis first = FixtureAnalysis({"STATUS", "R0"});
    const SharedAnalysis second = ConstantsAnalysis();
    // The first listing has no constants section and the second has four constants, so the
    // constants view goes from empty to filled, to no analysis and back to empty. The null in the
    // middle also checks refilling after a clear.
    for (const SharedAnalysis& analysis : {first, second, SharedAnalysis(), first}) {
        units.setProject(ProjectOf(analysis));
        if (!analysis) {
            for (UnitViewModel* view : views) {
                // A view must accept a null analysis together with a unit name and show no rows.
                view->show(nullptr, "All__");
                EXPECT_EQ(view->rowCount(), 0) << view->viewName();
            }
            EXPECT_EQ(units.rowCount(), 0);
            continue;
        }
        EXPECT_EQ(units.rowCount(), int(analysis->unitList.size()));
        for (const std::string& unit :
             {std::string("All__"), std::string("Motor"), std::string("_Unknown__")}) {
            variables.show(analysis, unit);
            // Counts are compared before the filters are touched; this relies on the loop below
            // leaving none set.
            EXPECT_EQ(variables.rowCount(), int(VariableRowsOf(analysis->tables, unit).size()));
            routines.show(analysis, unit);
            EXPECT_EQ(routines.rowCount(),
                      int(ProgramRowsOf(analysis->tables, ProgramTable::Routines, unit).size()));
            constants.show(analysis, unit);
            EXPECT_EQ(constants.rowCount(),
                      int(ProgramRowsOf(analysis->tables, ProgramTable::Constants, unit).size()));
            for (UnitViewModel* view : views) {
                // Each call changes rows or order while the tester listens. The filters are set
                // one at a time and removed one at a time, so the view passes through name only,
                // both, address only and none. In the first analysis under "All__", "e" keeps
                // buffer, counter and speed, and $0021 then leaves only speed.
                view->setOrder(1, true);
                view->setNameFilter("e");
                view->setAddressFilter(0x21);
                view->setNameFilter("");
                // Both filters have to be off at the end of the round: a view keeps them over
                // show, and the next row count would be too low.
                view->setAddressFilter(std::nullopt);
                view->setOrder(view->columnCount() - 1, false);
                // Back to the first column, so that the next unit starts from the same order.
                view->setOrder(0, false);
            }
        }
    }
}

TEST(TableModels, CellsAreTheEngineTextsInTheOrderGiven) {
    const SharedAnalysis analysis = FixtureAnalysis({"STATUS", "R0"});
    // The expected rows are made by the engine alone, without the model. Their address order is
    // speed, i, counter, buffer, the reverse of the order by name, so a model that ignored
    // setOrder would fail.
    std::vector<VariableRow> rows = VariableRowsOf(analysis->tables, "All__");
    SortVariableRows(rows, VariableOrder::Address);
    VariableTableModel model;
    // Set before there are rows: the order must be remembered and applied by show.
    model.setOrder(AddressColumn, false);
    model.show(analysis, "All__");
    // Four rows because STATUS and R0 are named as registers; without the names there would be
    // six. An ASSERT, since the row numbers index the local vector below.
    ASSERT_EQ(model.rowCount(), 4);
    ASSERT_EQ(model.columnCount(), VariableColumnCount);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < VariableColumnCount; ++column) {
            EXPECT_EQ(FromQt(model.index(row, column).data().toString()),
                      CellText(rows[std::size_t(row)], VariableColumn(column)))
                << row << "," << column;
            EXPECT_EQ(model.index(row, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                      Qt::AlignLeft | Qt::AlignVCenter);
        }
        // The model's rows and the local ones were made separately but point to the same variables
        // in the analysis, so the lookup works across them.
        EXPECT_EQ(model.rowOf(rows[std::size_t(row)].variable), row);
    }
    for (int column = 0; column < VariableColumnCount; ++column) {
        EXPECT_EQ(FromQt(model.headerData(column, Qt::Horizontal).toString()),
                  VariableTableHeaders[std::size_t(column)]);
    }
    EXPECT_FALSE(model.index(0, 0).flags() & Qt::ItemIsEditable);
    // Not found is -1, also for a null pointer.
    EXPECT_EQ(model.rowOf(nullptr), -1);

    UnitListModel units;
    units.setProject(ProjectOf(analysis));
    EXPECT_EQ(units.headerData(0, Qt::Horizontal).toString(), "Name");
    // Rows follow the unit list: "All__", "All__without_Unknown" and "Blink" come first, so
    // "Motor" is row 3.
    EXPECT_EQ(units.rowOf("Motor"), 3);
    EXPECT_EQ(units.unitAt(3), "Motor");
    EXPECT_EQ(units.rowOf("motor"), -1);  // names are compared exactly
    // A row past the end gives an empty name.
    EXPECT_EQ(units.unitAt(99), "");
}

// RAM in use and code size per unit: overlaid bytes once (Motor's speed and Start's i share
// $0021), registers left out of "All__" but counted for "_Unknown__" when no names are known.
TEST(TableModels, UnitListShowsRamAndCodeOfEachUnitInTheListsOrder) {
    struct Case {
        std::vector<std::string> registerNames;
        std::vector<std::string> names, ram, code;
    };
    // RAM is 8 + 2 + 4 = 14 and code 12 + 16 = 28 for "All__". Without register names "_Unknown__"
    // goes from 0 to 2 bytes, but "All__" stays at 14. The listing has no constants, so the last
    // column is routines alone.
    const Case cases[] = {
        {{"STATUS", "R0"},
         {"All__", "All__without_Unknown", "Blink", "Motor", "_Global__", "_Unknown__"},
         {"14", "14", "8", "2", "4", "0"},
         {"28", "28", "12", "16", "0", "0"}},
        {{},
         {"All__", "All__without_Unknown", "Blink", "Motor", "_Global__", "_Unknown__"},
         {"14", "14", "8", "2", "4", "2"},
         {"28", "28", "12", "16", "0", "0"}},
    };
    for (const Case& c : cases) {
        UnitListModel units;
        QAbstractItemModelTester tester(&units, QAbstractItemModelTester::FailureReportingMode::Fatal);
        units.setProject(ProjectOf(FixtureAnalysis(c.registerNames)));
        ASSERT_EQ(units.columnCount(), 3);
        // One list per column, so a mismatch prints the whole column and not a single cell.
        std::vector<std::string> columns[3];
        for (int row = 0; row < units.rowCount(); ++row) {
            for (int column = 0; column < 3; ++column) {
                columns[column].push_back(FromQt(units.index(row, column).data().toString()));
                EXPECT_EQ(units.index(row, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                          (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            }
        }
        EXPECT_EQ(columns[0], c.names);
        EXPECT_EQ(columns[1], c.ram);
        EXPECT_EQ(columns[2], c.code);
    }
    // The totals shown are those the load made, not made again.
    const SharedProject project = ProjectOf(FixtureAnalysis({}));
    UnitListModel given;
    given.setProject(project);
    // Compares addresses, not figures: a second table with equal numbers would fail.
    EXPECT_EQ(&given.totals(), project->unitTotals.get());
    // The aggregate rows take part in the maximum: 14 is the figure of "All__", where the largest
    // single unit has 8.
    EXPECT_EQ(given.largestRam(), 14u);
    EXPECT_EQ(given.largestRom(), 28u);
    EXPECT_EQ(given.index(0, UnitListModel::UnitRamColumn).data().toString(), "14");

    // A model without a project still has its headers, and no rows.
    UnitListModel units;
    const char* headers[] = {"Name", "RAM", "ROM"};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(FromQt(units.headerData(column, Qt::Horizontal).toString()), headers[column]);
    }
    EXPECT_EQ(units.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(units.rowCount(), 0);
}

// ROM is the unit's routines and constants; its tooltip gives both.
TEST(TableModels, UnitListRomIsRoutinesAndConstantsWithBothInTheTooltip) {
    UnitListModel units;
    units.setProject(ProjectOf(ConstantsAnalysis()));
    struct Case {
        std::string unit, rom, toolTip;
    };
    // The constants add up to 12 + 6 + 3 + 2 = 23, and with 28 in routines "All__" has 51.
    // "All__without_Unknown" lacks the 2 of Spare, which gives 49. Blink is 12 + 12 = 24 and Motor
    // 16 + 6 = 22.
    const Case cases[] = {
        {"All__", "51", "28 in routines, 23 in constants"},
        {"All__without_Unknown", "49", "28 in routines, 21 in constants"},
        {"Blink", "24", "12 in routines, 12 in constants"},
        {"Motor", "22", "16 in routines, 6 in constants"},
        {"_Global__", "3", "0 in routines, 3 in constants"},
        {"_Unknown__", "2", "0 in routines, 2 in constants"},
    };
    for (const Case& c : cases) {
        // Rows are found by unit name, so the cases do not depend on the list's order.
        const QModelIndex rom = units.index(units.rowOf(c.unit), UnitListModel::UnitRomColumn);
        EXPECT_EQ(FromQt(rom.data().toString()), c.rom) << c.unit;
        EXPECT_EQ(FromQt(rom.data(Qt::ToolTipRole).toString()), c.toolTip) << c.unit;
    }
    EXPECT_EQ(units.largestRom(), 51u);
    // An invalid QVariant is how a model says it has no tooltip; only the ROM figure needs
    // explaining.
    EXPECT_FALSE(units.index(0, UnitListModel::UnitRamColumn).data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(
        units.headerData(UnitListModel::UnitRomColumn, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty());
}

// The routines and the constants of a unit: the engine's rows and texts in the engine's orders
// (reversed: backwards), under the name filter, with their count and their report.
TEST(TableModels, RoutineAndConstantViewsShowTheEngineRowsOrderedAndFiltered) {
    const SharedAnalysis analysis = ConstantsAnalysis();
    // Column and reversed are the order to set, filter is the name filter, and names and count are
    // what must be shown.
    struct Case {
        ProgramTable table;
        std::string unit;
        int column;
        bool reversed;
        std::string filter;
        std::vector<std::string> names;
        std::string count;
    };
    // Unreversed, size runs from the largest down: 12, 6, 3, 2 for the constants. Units run Blink,
    // Motor, global, none, so reversed by unit Spare comes first. The filter ignores case ("AI"
    // finds main) and matches anywhere in the name ("st" finds ?lstr1 and Steps). The total in the
    // count is that of the unit, not of the listing, and it decides between singular and plural:
    // "0 of 1 constant".
    const Case cases[] = {
        {ProgramTable::Routines, "All__", ProgramNameColumn, false, "", {"main", "Start"}, "2 routines"},
        {ProgramTable::Routines, "All__", ProgramSizeColumn, false, "", {"Start", "main"}, "2 routines"},
        {ProgramTable::Routines, "All__", ProgramAddressColumn, false, "", {"Start", "main"}, "2 routines"},
        {ProgramTable::Routines, "All__", ProgramAddressColumn, true, "", {"main", "Start"}, "2 routines"},
        {ProgramTable::Routines, "Motor", ProgramNameColumn, false, "", {"Start"}, "1 routine"},
        {ProgramTable::Routines, "_Global__", ProgramNameColumn, false, "", {}, "0 routines"},
        {ProgramTable::Routines, "All__", ProgramNameColumn, false, "AI", {"main"}, "1 of 2 routines"},
        {ProgramTable::Constants,
         "All__",
         ProgramNameColumn,
         false,
         "",
         {"?lstr1", "Spare", "Steps", "Table"},
         "4 constants"},
        {ProgramTable::Constants,
         "All__",
         ProgramSizeColumn,
         false,
         "",
         {"?lstr1", "Steps", "Table", "Spare"},
         "4 constants"},
        {ProgramTable::Constants,
         "All__",
         ProgramUnitColumn,
         true,
         "",
         {"Spare", "Table", "Steps", "?lstr1"},
         "4 constants"},
        {ProgramTable::Constants,
         "All__without_Unknown",
         ProgramAddressColumn,
         false,
         "",
         {"Steps", "Table", "?lstr1"},
         "3 constants"},
        {ProgramTable::Constants,
         "All__",
         ProgramNameColumn,
         false,
         "st",
         {"?lstr1", "Steps"},
         "2 of 4 constants"},
        {ProgramTable::Constants, "_Unknown__", ProgramNameColumn, false, "x", {}, "0 of 1 constant"},
    };
    for (const Case& c : cases) {
        ProgramTableModel model(c.table);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(model.countText(), "");  // nothing shown yet
        // Order and filter are given before the rows exist, so show itself has to apply both.
        model.setOrder(c.column, c.reversed);
        model.setNameFilter(c.filter);
        model.show(analysis, c.unit);
        // Names the failing case in the messages.
        const std::string what = model.viewName() + " " + c.unit + " " + std::to_string(c.column);
        EXPECT_EQ(Names(model), c.names) << what;
        EXPECT_EQ(model.countText(), c.count) << what;
        // The address filter is a RAM address: it leaves program memory alone.
        model.setAddressFilter(0x21);
        EXPECT_EQ(Names(model), c.names) << what;
        // Every cell is the engine's text of the row shown.
        ASSERT_EQ(model.columnCount(),
                  c.table == ProgramTable::Routines ? int(RoutineColumnCount) : int(ProgramColumnCount));
        // The expected text is made from model.rows(), so this ties each cell to the row the model
        // says it shows there; that the rows are the right ones was checked by name above.
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < ProgramColumnCount; ++column) {
                EXPECT_EQ(FromQt(model.index(row, column).data().toString()),
                          ProgramCellText(model.rows()[std::size_t(row)], ProgramColumn(column)));
            }
        }
        // The address filter is still set at this point, yet the expected report is made without
        // it: title and lines must not mention an address. The name filter is passed on, since it
        // does shape the rows.
        const TextReport report = model.report("/p/Blink.vpxpi", c.unit);
        EXPECT_EQ(report.lines,
                  ProgramReport("/p/Blink.vpxpi", c.table, c.unit, model.rows(), c.filter).lines);
    }
    ProgramTableModel routines(ProgramTable::Routines);
    EXPECT_EQ(routines.viewName(), "Routines");
    // Sizes are most useful largest first, so their usual direction is descending; an unreversed
    // order by size in the cases above runs the same way.
    EXPECT_EQ(routines.usualDirection(ProgramSizeColumn), Qt::DescendingOrder);
    EXPECT_EQ(routines.usualDirection(ProgramUnitColumn), Qt::AscendingOrder);
    for (int column = 0; column < ProgramColumnCount; ++column)
        EXPECT_EQ(FromQt(routines.headerData(column, Qt::Horizontal).toString()),
                  ProgramTableHeaders[std::size_t(column)]);
    EXPECT_EQ(ProgramTableModel(ProgramTable::Constants).viewName(), "Constants");
}

// A view of routines or constants holds its analysis as the variables' does, and a listing
// without a constants section (or an emptied table) gives no rows, never the previous ones.
TEST(TableModels, ProgramRowsNeverOutliveTheirAnalysis) {
    ProgramTableModel constants(ProgramTable::Constants);
    QAbstractItemModelTester tester(&constants, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A weak pointer watches the analysis without keeping it alive, so expired() tells whether the
    // model has let go.
    std::weak_ptr<const ListingAnalysis> first;
    {
        SharedAnalysis analysis = ConstantsAnalysis();
        first = analysis;
        constants.show(analysis, "All__");
    }
    // The local pointer is gone, so the model's share alone keeps the analysis. The next line
    // reads through a row into it.
    ASSERT_EQ(constants.rowCount(), 4);
    EXPECT_EQ(constants.index(0, ProgramUnitColumn).data().toString(), "Blink");
    const SharedAnalysis without = FixtureAnalysis({});
    constants.show(without, "All__");
    // Released by show itself, although the new analysis has no constants to put in place of the
    // old rows.
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(constants.rowCount(), 0);
    constants.setNameFilter("s");
    // With an analysis but no rows the count still reads "0 of 0"; an empty text is kept for no
    // analysis at all, as checked below.
    EXPECT_EQ(constants.countText(), "0 of 0 constants");
    // A view without rows still knows which analysis it shows.
    EXPECT_EQ(constants.analysis(), without);
    constants.show(nullptr, "All__");
    EXPECT_EQ(constants.analysis(), nullptr);
    EXPECT_EQ(constants.countText(), "");
}

// The model holds the analysis its rows point into: the window may drop its own at any time,
// and a new analysis replaces the rows whatever it holds.
TEST(TableModels, RowsStayValidWhileTheModelHoldsThemAndNeverOutliveTheirAnalysis) {
    VariableTableModel model;
    std::weak_ptr<const ListingAnalysis> first;
    {
        SharedAnalysis analysis = FixtureAnalysis({});
        first = analysis;
        model.show(analysis, "All__");
    }
    // Six rows, since no register names were given. From here on only the model holds the
    // analysis.
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.index(0, NameColumn).data().toString(), "buffer");
    // lock() gives a temporary share, which ends with this statement and so does not disturb the
    // expiry check below.
    EXPECT_EQ(model.shownRows().analysis(), first.lock());

    // An analysis without a variables section: no rows at all, and the old analysis is let go.
    std::string text = ReadFileBytes(FixturePath("two-units.lst"));
    // Cuts the text from the section's heading to its end. If the fixture lost that heading, find
    // would return npos and erase would throw std::out_of_range, so the test could not pass by
    // accident.
    text.erase(text.find("//** Variables locations"));
    SharedAnalysis empty = std::make_shared<const ListingAnalysis>(AnalyseListingBytes(text, {}, ".vpas"));
    // Makes sure the cut worked; otherwise the checks for no rows would prove nothing.
    ASSERT_TRUE(empty->tables.variables.empty());
    model.show(empty, "All__");
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(model.rowCount(), 0);
    // Filtering works from the unit's rows again, so rows left over from the old analysis would
    // show up here: "b" matches buffer.
    model.setNameFilter("b");
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.countText(), "0 of 0 variables");
    // The rows from before filtering must belong to the new analysis too, even when there are
    // none.
    EXPECT_EQ(model.unitRows().analysis(), empty);
}

// Rows derived from rows (filtered, reordered) keep the analysis they were made from.
TEST(TableModels, AnalysisRowsKeepTheirAnalysisThroughEveryDerivation) {
    AnalysisRows<VariableRow> none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.analysis(), nullptr);
    // The function given here would return one row, so an empty result shows that nothing is taken
    // from it when there is no analysis to point into.
    EXPECT_TRUE(AnalysisRows<VariableRow>::of(nullptr, [](const ListingAnalysis&) {
                    return std::vector<VariableRow>(1);
                }).empty());

    AnalysisRows<VariableRow> rows;
    std::weak_ptr<const ListingAnalysis> held;
    {
        SharedAnalysis analysis = FixtureAnalysis({"STATUS", "R0"});
        held = analysis;
        // The function gets the analysis and returns bare rows; of() joins the two, so the rows
        // stay valid after the block's pointer has gone.
        rows = AnalysisRows<VariableRow>::of(
            analysis, [](const ListingAnalysis& shown) { return VariableRowsOf(shown.tables, "All__"); });
    }
    // Keeps buffer (8 bytes) and counter; speed, with 2 bytes, just misses the limit.
    AnalysisRows<VariableRow> some =
        rows.filtered([](const VariableRow& row) { return row.variable->size > 2; });
    // Drops the source rows, so the filtered ones must hold a share of their own. The ASSERT comes
    // before rows are read through, as their pointers would dangle otherwise.
    rows = AnalysisRows<VariableRow>();
    ASSERT_FALSE(held.expired());
    // Sorts the rows in place; the analysis they belong to is not touched.
    some.reorder([](std::vector<VariableRow>& all) { SortVariableRows(all, VariableOrder::Size); });
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].variable->name, "buffer");
    EXPECT_EQ(some[1].variable->name, "counter");
    some = AnalysisRows<VariableRow>();
    // The last holder is gone, so an analysis still alive here would mean a share was kept
    // somewhere.
    EXPECT_TRUE(held.expired());
}

// The order, reversed or not, and the two filters, which hold together and say so in the count.
TEST(TableModels, OrdersReverseAndFiltersCombine) {
    const SharedAnalysis analysis = FixtureAnalysis({"STATUS", "R0"});
    VariableTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.show(analysis, "All__");
    // Reads the model afresh at each call, so one lambda serves after every change of order or
    // filter.
    const auto names = [&model] {
        std::vector<std::string> shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.push_back(FromQt(model.index(row, NameColumn).data().toString()));
        return shown;
    };
    // Without a call to setOrder the rows come by name.
    EXPECT_EQ(names(), (std::vector<std::string>{"buffer", "counter", "i", "speed"}));
    EXPECT_EQ(model.countText(), "4 variables");
    EXPECT_EQ(model.usualDirection(SizeColumn), Qt::DescendingOrder);
    EXPECT_EQ(model.usualDirection(NameColumn), Qt::AscendingOrder);

    struct Case {
        int column;
        bool reversed;
        std::vector<std::string> names;
    };
    // Not reversed means the usual direction of the column, so size starts with the largest. By
    // address speed is at $0020, i at $0021 and buffer at $0031, with counter between them.
    const Case cases[] = {
        {NameColumn, true, {"speed", "i", "counter", "buffer"}},
        {SizeColumn, false, {"buffer", "counter", "speed", "i"}},
        {SizeColumn, true, {"i", "speed", "counter", "buffer"}},
        {AddressColumn, false, {"speed", "i", "counter", "buffer"}},
    };
    for (const Case& c : cases) {
        // The order changes on rows already shown, with no new call to show.
        model.setOrder(c.column, c.reversed);
        EXPECT_EQ(names(), c.names) << c.column << " " << c.reversed;
    }

    // $0021 holds Motor's speed (2 bytes from $0020) and Start's i.
    model.setAddressFilter(0x21);
    // The address order of the last case still holds under the filter: by name, i would come
    // before speed. A variable matches when any of its bytes is at the address, not just its
    // first.
    EXPECT_EQ(names(), (std::vector<std::string>{"speed", "i"}));
    EXPECT_EQ(model.countText(), "2 of 4 variables");
    // The name filter is added to the address filter, ignoring case; of speed and i only speed has
    // "sp" in it.
    model.setNameFilter("SP");
    EXPECT_EQ(names(), (std::vector<std::string>{"speed"}));
    EXPECT_EQ(model.countText(), "1 of 4 variables");
    const TextReport report = model.report("/p/Blink.vpxpi", "All__");
    // The title gives the project's name without folder and extension, the filter as it was typed
    // and the address in four hex digits.
    EXPECT_EQ(report.title,
              "Variables of project \"Blink\", unit \"All__\", names containing \"SP\", at address $0021");
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines.front(), report.title);
    model.setAddressFilter(std::nullopt);
    // The count stays at 1 because speed is also the only name in the whole unit that contains
    // "sp".
    EXPECT_EQ(model.countText(), "1 of 4 variables");
    model.setNameFilter("");
    EXPECT_EQ(model.countText(), "4 variables");
    // The last byte of the buffer (8 bytes from $0031) and the byte after it.
    model.setAddressFilter(0x38);
    EXPECT_EQ(names(), (std::vector<std::string>{"buffer"}));
    // $0031 + 8 = $0039 is the first address past the buffer, so the end of a variable's range is
    // exclusive.
    model.setAddressFilter(0x39);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(model.countText(), "0 of 4 variables");
}

}  // namespace
