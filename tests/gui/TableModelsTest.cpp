// The item models of the unit list and the variable table, checked by Qt's model tester.
#include "gui/TableModels.h"

#include "gui/Application.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>

using namespace kavrel;

namespace {

// Feeds analyses parsed from one fixture listing to the unit list and variable table models and
// compares what the models expose with what the engine functions return. The tests take rows from
// the analysis tables through VariableRowsOf, sort them where the order matters and pass them to
// setRows together with the analysis. Rows hold pointers into that analysis, so the two have to
// travel as a pair. The register names passed in change the outcome: with STATUS and R0 named
// "All__" has four rows, with no names it has six.
SharedAnalysis FixtureAnalysis(const std::vector<std::string>& registerNames) {
    return std::make_shared<const ListingAnalysis>(
        AnalyseListingBytes(ReadFileBytes(FixturePath("two-units.lst")), registerNames, ".vpas"));
}

TEST(TableModels, BothModelsPassTheModelTesterThroughEveryReset) {
    UnitListModel units;
    VariableTableModel variables;
    // The testers are attached while the models are still empty, so they see the first fill as
    // well as the later resets. In Fatal mode an inconsistency ends the process, which is why the
    // loop below needs no check of their findings.
    QAbstractItemModelTester unitTester(&units, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester variableTester(&variables,
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);

    const SharedAnalysis first = FixtureAnalysis({"STATUS", "R0"});
    const SharedAnalysis second = FixtureAnalysis({});
    // Full, full with other rows, nothing, then full again: a reset is tried from and to an empty
    // model.
    for (const SharedAnalysis& analysis : {first, second, SharedAnalysis(), first}) {
        units.setAnalysis(analysis);
        if (!analysis) {
            // Without an analysis there is nothing for rows to point into, so both arguments are
            // empty, and the continue keeps the null pointer from being dereferenced below.
            variables.setRows(nullptr, {});
            EXPECT_EQ(units.rowCount(), 0);
            continue;
        }
        EXPECT_EQ(units.rowCount(), int(analysis->unitList.size()));
        for (const std::string& unit :
             {std::string("All__"), std::string("Motor"), std::string("_Unknown__")}) {
            std::vector<VariableRow> rows = VariableRowsOf(analysis->tables, unit);
            // The model is given rows already sorted; ordering them is the caller's work here.
            SortVariableRows(rows, VariableOrder::Size);
            variables.setRows(analysis, rows);
            EXPECT_EQ(variables.rowCount(), int(rows.size()));
        }
    }
}

TEST(TableModels, CellsAreTheEngineTextsInTheOrderGiven) {
    const SharedAnalysis analysis = FixtureAnalysis({"STATUS", "R0"});
    std::vector<VariableRow> rows = VariableRowsOf(analysis->tables, "All__");
    // By address the rows run speed, i, counter, buffer, the reverse of their order by name, so a
    // model that sorted by name on its own would fail the comparison.
    SortVariableRows(rows, VariableOrder::Address);
    VariableTableModel model;
    model.setRows(analysis, rows);
    // An ASSERT, because the loop uses the model's row numbers to index the local vector.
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
        // The local rows and the model's point to the same variables in the analysis, so a pointer
        // from one is found in the other.
        EXPECT_EQ(model.rowOf(rows[std::size_t(row)].variable), row);
    }
    for (int column = 0; column < VariableColumnCount; ++column) {
        EXPECT_EQ(FromQt(model.headerData(column, Qt::Horizontal).toString()),
                  VariableTableHeaders[std::size_t(column)]);
    }
    EXPECT_FALSE(model.index(0, 0).flags() & Qt::ItemIsEditable);
    EXPECT_EQ(model.rowOf(nullptr), -1);

    UnitListModel units;
    units.setAnalysis(analysis);
    EXPECT_EQ(units.headerData(0, Qt::Horizontal).toString(), "Name");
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
    // The totals add up: RAM 8 + 2 + 4 = 14 and code 12 + 16 = 28. Without register names only the
    // RAM of "_Unknown__" changes, from 0 to 2, while "All__" stays at 14.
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
        units.setAnalysis(FixtureAnalysis(c.registerNames));
        ASSERT_EQ(units.columnCount(), 3);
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
    // Headers and their alignment have to be there before an analysis is set.
    UnitListModel units;
    const char* headers[] = {"Name", "RAM", "Code"};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(FromQt(units.headerData(column, Qt::Horizontal).toString()), headers[column]);
    }
    EXPECT_EQ(units.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(units.rowCount(), 0);
}

// The model holds the analysis its rows point into: the window may drop its own at any time.
TEST(TableModels, RowsStayValidWhileTheModelHoldsThem) {
    VariableTableModel model;
    {
        SharedAnalysis analysis = FixtureAnalysis({});
        model.setRows(analysis, VariableRowsOf(analysis->tables, "All__"));
    }
    // The block's own pointer is gone by now, so reading a name below works only if the model kept
    // a share of the analysis.
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.index(0, NameColumn).data().toString(), "buffer");
}

}  // namespace
