// The item models of the unit list and the variable table, checked by Qt's model tester.
#include "gui/TableModels.h"

#include "gui/Application.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>

using namespace kavrel;

namespace {

SharedAnalysis FixtureAnalysis(const std::vector<std::string>& registerNames) {
    return std::make_shared<const ListingAnalysis>(
        AnalyseListingBytes(ReadFileBytes(FixturePath("two-units.lst")), registerNames, ".vpas"));
}

TEST(TableModels, BothModelsPassTheModelTesterThroughEveryReset) {
    UnitListModel units;
    VariableTableModel variables;
    QAbstractItemModelTester unitTester(&units, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester variableTester(&variables, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const SharedAnalysis first = FixtureAnalysis({"STATUS", "R0"});
    const SharedAnalysis second = FixtureAnalysis({});
    for (const SharedAnalysis& analysis : {first, second, SharedAnalysis(), first}) {
        units.setAnalysis(analysis);
        if (!analysis) {
            variables.setRows(nullptr, {});
            EXPECT_EQ(units.rowCount(), 0);
            continue;
        }
        EXPECT_EQ(units.rowCount(), int(analysis->unitList.size()));
        for (const std::string& unit : {std::string("All__"), std::string("Motor"), std::string("_Unknown__")}) {
            std::vector<VariableRow> rows = VariableRowsOf(analysis->tables, unit);
            SortVariableRows(rows, VariableOrder::Size);
            variables.setRows(analysis, rows);
            EXPECT_EQ(variables.rowCount(), int(rows.size()));
        }
    }
}

TEST(TableModels, CellsAreTheEngineTextsInTheOrderGiven) {
    const SharedAnalysis analysis = FixtureAnalysis({"STATUS", "R0"});
    std::vector<VariableRow> rows = VariableRowsOf(analysis->tables, "All__");
    SortVariableRows(rows, VariableOrder::Address);
    VariableTableModel model;
    model.setRows(analysis, rows);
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
        EXPECT_EQ(model.rowOf(rows[std::size_t(row)].variable), row);
    }
    for (int column = 0; column < VariableColumnCount; ++column) {
        EXPECT_EQ(FromQt(model.headerData(column, Qt::Horizontal).toString()), VariableTableHeaders[std::size_t(column)]);
    }
    EXPECT_FALSE(model.index(0, 0).flags() & Qt::ItemIsEditable);
    EXPECT_EQ(model.rowOf(nullptr), -1);

    UnitListModel units;
    units.setAnalysis(analysis);
    EXPECT_EQ(units.headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(units.rowOf("Motor"), 3);
    EXPECT_EQ(units.unitAt(3), "Motor");
    EXPECT_EQ(units.rowOf("motor"), -1);  // names are compared exactly
    EXPECT_EQ(units.unitAt(99), "");
}

// The model holds the analysis its rows point into: the window may drop its own at any time.
TEST(TableModels, RowsStayValidWhileTheModelHoldsThem) {
    VariableTableModel model;
    {
        SharedAnalysis analysis = FixtureAnalysis({});
        model.setRows(analysis, VariableRowsOf(analysis->tables, "All__"));
    }
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.index(0, NameColumn).data().toString(), "buffer");
}

}  // namespace
