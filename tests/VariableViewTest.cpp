// Tests of the variable table's cells, the selection of shown variables and the grid fill.
#include "core/VariableView.h"
#include "gui/StringGrid.h"

#include <gtest/gtest.h>

using namespace kavrel;

namespace {

// Checks how the variable table is turned into grid text: the single cells first, then the choice
// of variables for a selection, then the whole fill. Variable and Tables build small inputs, and
// Tables also builds the address use that the overlay percentages are taken from. FillVariableGrid
// puts these steps together, so its tests compare complete rows as well as the row count and the
// fixed header.
VariableItem Variable(const std::string& name, std::uint32_t address, std::uint32_t size,
                      const std::string& module, const std::string& procedure = "") {
    VariableItem variable;
    variable.Name = name;
    variable.Address = address;
    variable.Size = size;
    variable.Module = module;
    variable.Procedure = procedure;
    return variable;
}

AnalysisTables Tables(std::vector<VariableItem> variables) {
    AnalysisTables tables;
    tables.Variables = std::move(variables);
    // The address use is built from the list in its final place, since the parameter has been
    // moved from by then. Skipping this step would leave the percentages without data.
    tables.AddressUse.Build(tables.Variables);
    return tables;
}

std::vector<std::string> Row(const StringGrid& grid, std::size_t row) {
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < grid.ColCount(); ++c) cells.push_back(grid.Cell(c, row));
    return cells;
}

}  // namespace

TEST(VariableViewTest, AddressCells) {
    // Addresses are upper-case hexadecimal with at least four digits and grow beyond that when
    // needed: 65535 gives "$FFFF" and 65536 gives "$10000".
    std::pair<std::uint32_t, std::string> cases[] = {
        {0, "$0000"}, {32, "$0020"}, {0xAB, "$00AB"}, {65535, "$FFFF"}, {65536, "$10000"}, {0x1FFFFFFF, "$1FFFFFFF"}};
    for (const auto& [address, text] : cases) EXPECT_EQ(AddressCell(address), text);
}

TEST(VariableViewTest, ProcedureCellDropsOneUnderscore) {
    EXPECT_EQ(ProcedureCell("_main"), "main");
    // One leading underscore is removed, not the whole run of them, so "__x" keeps its second one.
    EXPECT_EQ(ProcedureCell("__x"), "_x");
    EXPECT_EQ(ProcedureCell("Start"), "Start");
    EXPECT_EQ(ProcedureCell(""), "");
}

TEST(VariableViewTest, OverlayPercentages) {
    // "four" covers 0x20 to 0x23 and shares two of these four addresses, hence 50%. "third" covers
    // 0x50 to 0x52 and shares the last with "one", hence 33%. "alone" stays at 0% although
    // "unknown" lies on the same addresses. The numbers are padded to three places.
    AnalysisTables tables = Tables({
        Variable("four", 0x20, 4, "M"),       // 0x22, 0x23 shared with two
        Variable("two", 0x22, 2, "M"),        // all shared
        Variable("alone", 0x40, 3, "M"),      // none shared
        Variable("third", 0x50, 3, "M"),      // 1 of 3 shared
        Variable("one", 0x52, 1, "M"),
        Variable("unknown", 0x40, 3, UnknownModule),  // not counted, no cell
        Variable("empty", 0x60, 3, ""),
    });
    const std::pair<std::string, std::string> cases[] = {
        {"four", " 50%"}, {"two", "100%"}, {"alone", "  0%"}, {"third", " 33%"},
        {"one", "100%"},  {"unknown", ""},  {"empty", "  0%"}};
    for (const auto& [name, text] : cases) {
        for (const VariableItem& v : tables.Variables) {
            if (v.Name == name) {
                EXPECT_EQ(OverlaidCell(v, tables.AddressUse), text) << name;
            }
        }
    }
}

TEST(VariableViewTest, WhichVariablesAreShown) {
    // One variable of each kind: an ordinary unit, the unknown module, the global module and an
    // empty module name.
    const VariableItem unit = Variable("a", 0, 1, "Motor");
    const VariableItem unknown = Variable("b", 0, 1, UnknownModule);
    const VariableItem global = Variable("c", 0, 1, GlobalModule);
    const VariableItem empty = Variable("d", 0, 1, "", "x");
    struct Case {
        std::string selection;
        bool unit, unknown, global, empty;
    } cases[] = {
        {AllModules, true, true, true, true},
        {AllWithoutUnknown, true, false, true, true},
        {UnknownModule, false, true, false, false},
        {GlobalModule, false, false, true, false},
        {"Motor", true, false, false, false},
        {"MOTOR", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsShown(unit, c.selection), c.unit) << c.selection;
        EXPECT_EQ(IsShown(unknown, c.selection), c.unknown) << c.selection;
        EXPECT_EQ(IsShown(global, c.selection), c.global) << c.selection;
        EXPECT_EQ(IsShown(empty, c.selection), c.empty) << c.selection;
    }
}

TEST(VariableViewTest, FillWritesAllSixCellsInTableOrder) {
    AnalysisTables tables = Tables({
        Variable("speed", 0x20, 2, "Motor", "_Start"),
        Variable("tmp", 0x21, 1, UnknownModule),
        Variable("x", 0x21, 4, "", "Run"),
    });
    StringGrid grid(6, 1);
    for (std::size_t c = 0; c < 6; ++c) grid.SetCell(c, 0, VariableGridHeaders[c]);
    EXPECT_EQ(FillVariableGrid(tables, AllModules, grid), 3u);
    ASSERT_EQ(grid.RowCount(), 4u);
    EXPECT_EQ(grid.FixedRows(), 1u);
    EXPECT_EQ(Row(grid, 0), VariableGridHeaders);
    // "speed" covers 0x20 and 0x21 and shares the second with "x", which is 1 of 2 or 50%. For
    // "x", which covers 0x21 to 0x24, it is 1 of 4 or 25%. "tmp" also lies on 0x21 but has no
    // influence.
    EXPECT_EQ(Row(grid, 1), (std::vector<std::string>{"speed", "2", "$0020", "Motor", "Start", " 50%"}));
    EXPECT_EQ(Row(grid, 2), (std::vector<std::string>{"tmp", "1", "$0021", "_Unknown__", "", ""}));
    EXPECT_EQ(Row(grid, 3), (std::vector<std::string>{"x", "4", "$0021", "", "Run", " 25%"}));

    // A refill for one unit overwrites every cell of the rows it writes and drops the others.
    grid.SetCell(5, 1, "stale");
    // An empty selection picks the variables whose module is empty, not all of them. "x" keeps its
    // 25% although "speed" is no longer shown, because the percentage rests on the address use of
    // the whole table.
    EXPECT_EQ(FillVariableGrid(tables, "", grid), 1u);
    ASSERT_EQ(grid.RowCount(), 2u);
    EXPECT_EQ(Row(grid, 1), (std::vector<std::string>{"x", "4", "$0021", "", "Run", " 25%"}));
}

TEST(VariableViewTest, NothingShownLeavesAnUnfixedHeader) {
    AnalysisTables tables = Tables({Variable("a", 0, 1, "Motor")});
    // The grid starts with surplus rows and a fixed header, so the fill has to take back both when
    // nothing matches.
    StringGrid grid(6, 3);
    grid.SetFixedRows(1);
    EXPECT_EQ(FillVariableGrid(tables, "Other", grid), 0u);
    EXPECT_EQ(grid.RowCount(), 1u);
    EXPECT_EQ(grid.FixedRows(), 0u);
}

TEST(VariableViewTest, MoreThan65534RowsAreAllShown) {
    std::vector<VariableItem> variables;
    // The count lies beyond what 16 bits can hold. Variable i goes to row i + 1 below the header,
    // so row 70000 holds v69999, whose address 69999 is 0x1116F.
    for (std::uint32_t i = 0; i < 70000; ++i) variables.push_back(Variable("v" + std::to_string(i), i, 1, "M"));
    AnalysisTables tables = Tables(std::move(variables));
    StringGrid grid(6, 1);
    EXPECT_EQ(FillVariableGrid(tables, AllModules, grid), 70000u);
    EXPECT_EQ(grid.RowCount(), 70001u);
    EXPECT_EQ(grid.Cell(0, 70000), "v69999");
    EXPECT_EQ(grid.Cell(2, 70000), "$1116F");
}
