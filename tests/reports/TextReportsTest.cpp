// Tests of the units and variables reports: titles, rules and the column layout.
#include "core/reports/TextReports.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

using namespace kavrel;

namespace {

using Row = std::vector<std::string>;

// Kept as a Row, so that the header line goes through the same column check as the data lines.
const Row VariableHeaders = {
    "Name", "Size", "Address", "local to Unit/Module", "local to Procedure/Function", "Overlaid"};

// Typed rows whose six cells read as the given texts; the variables live as long as the rows.
struct VariableRows {
    // A deque, because emplace_back leaves its existing elements where they are. A vector could
    // move them as it grows and leave the pointers in rows dangling. A copy of this struct would
    // still point into the original's variables.
    std::deque<VariableItem> variables;
    std::vector<VariableRow> rows;
};

VariableRows RowsOf(const std::vector<Row>& cells) {
    VariableRows result;
    for (const Row& row : cells) {
        VariableItem& variable = result.variables.emplace_back();
        variable.name = row[0];
        variable.size = std::uint32_t(std::stoul(row[1]));
        variable.address = std::uint32_t(std::stoul(row[2].substr(1), nullptr, 16));
        variable.unit = row[3];
        variable.routine = row[4];
        std::optional<std::uint32_t> overlaid;
        if (!row[5].empty()) overlaid = std::uint32_t(std::stoul(row[5]));
        result.rows.push_back(VariableRow{&variable, overlaid});
        for (std::size_t c = 0; c < VariableColumnCount; ++c) {
            EXPECT_EQ(CellText(result.rows.back(), VariableColumn(c)), row[c]) << "the test's own row";
        }
    }
    return result;
}

// The 1-based start of each column: 1, then the ends of the columns before.
std::vector<std::size_t> ColumnStarts(const std::vector<std::size_t>& ends) {
    std::vector<std::size_t> starts{1};
    // The last end is left out, as no column follows it. For the ends 10, 17, 27, 50, 80 and one
    // more, the starts are 1, 10, 17, 27, 50, 80.
    for (std::size_t c = 0; c + 1 < ends.size(); ++c) starts.push_back(ends[c]);
    return starts;
}

// Each cell of the row stands at its column's start in the line, followed by blanks up to the
// next column.
void ExpectCellsAtColumns(const std::string& line, const Row& cells, const std::vector<std::size_t>& starts) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        // Starts are 1-based and string positions 0-based, hence the - 1. A line too short for the
        // cell stops the check here, before substr could throw.
        ASSERT_GE(line.size(), starts[c] - 1 + cells[c].size());
        EXPECT_EQ(line.substr(starts[c] - 1, cells[c].size()), cells[c]);
        // Behind the last cell the blanks run to the end of the line, so any stray text there
        // fails too.
        const std::size_t blanksEnd = c + 1 < cells.size() ? starts[c + 1] - 1 : line.size();
        for (std::size_t i = starts[c] - 1 + cells[c].size(); i < blanksEnd; ++i) {
            EXPECT_EQ(line[i], ' ') << "at position " << i + 1;
        }
    }
}

struct LayoutCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<Row> rows;
    std::vector<std::size_t> starts;
    // In these cases it equals the last start plus 7, because the last column is as wide as its
    // header "Overlaid": 77 + 7 = 84.
    std::size_t ruleLength;
};

class VariablesLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(VariablesLayout, ColumnsStartWhereTheLongestTextsPutThem) {
    const LayoutCase& layout = GetParam();
    const VariableRows rows = RowsOf(layout.rows);
    const auto ends = VariablesReportColumnEnds(rows.rows);
    EXPECT_EQ(ColumnStarts(std::vector<std::size_t>(ends.begin(), ends.end())), layout.starts);

    const TextReport report = VariablesReport("C:\\Work\\Blink.vpas", "main", rows.rows);
    const std::string rule(layout.ruleLength, '-');
    ASSERT_EQ(report.lines.size(), layout.rows.size() + 5);
    EXPECT_EQ(report.lines[1], rule);
    EXPECT_EQ(report.lines[3], rule);
    EXPECT_EQ(report.lines.back(), rule);
    ExpectCellsAtColumns(report.lines[2], VariableHeaders, layout.starts);
    for (std::size_t r = 0; r < layout.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        ExpectCellsAtColumns(report.lines[4 + r], layout.rows[r], layout.starts);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VariablesLayout,
                         ::testing::Values(LayoutCase{"HeaderOnly", {}, {1, 7, 14, 24, 47, 77}, 84},
                                           LayoutCase{"Counter",
                                                      {{"counter", "2", "$0020", "main", "main", "  0%"}},
                                                      {1, 10, 17, 27, 50, 80},
                                                      87},
                                           LayoutCase{"WideEveryColumnButOverlaid",
                                                      {{"n", "12345", "$10000020", "a_unit_with_a_long_name_",
                                                        "a_procedure_with_a_long_name", "100%"}},
                                                      {1, 7, 15, 27, 54, 85},
                                                      92}),
                         [](const ::testing::TestParamInfo<LayoutCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(VariablesReport, HeaderLineIsExactlyAsLongAsTheRule) {
    const TextReport report = VariablesReport("Blink.vpas", "main", {});
    EXPECT_EQ(report.lines[2],
              "Name  Size   Address   local to Unit/Module   local to Procedure/Function   "
              "Overlaid");
    EXPECT_EQ(report.lines[2].size(), report.lines[1].size());
}

TEST(VariablesReport, TitleNamesProjectAndUnit) {
    for (const std::string project :
         {"C:\\dev\\projects\\Blink.mpas", "/home/dev/projects/Blink.mpas", "C:/dev/projects/Blink.mpas"}) {
        const TextReport report = VariablesReport(project, "_Unknown__", {});
        EXPECT_EQ(report.title, "Variables of project \"Blink\", unit \"_Unknown__\"") << project;
        EXPECT_EQ(report.lines.front(), report.title);
    }
}

TEST(VariablesReport, EmptyProcedureCellKeepsOverlaidInItsColumn) {
    const Row global = {"counter", "2", "$0020", "main", "", " 33%"};
    const TextReport report = VariablesReport("Blink.vpas", "main", RowsOf({global}).rows);
    EXPECT_EQ(report.lines[4],
              "counter  2      $0020     main                                                  33%");
    ExpectCellsAtColumns(report.lines[4], global, {1, 10, 17, 27, 50, 80});
}

TEST(VariablesReport, EmptyLastCellsStillCarryBlanksToOneBeforeTheLastColumn) {
    // A variable of "_Unknown__" has an empty "Overlaid" cell; here the procedure cell is empty too.
    const TextReport report =
        VariablesReport("Blink.vpas", "_Unknown__", RowsOf({{"x", "1", "$0030", "_Unknown__", "", ""}}).rows);
    const std::string& line = report.lines[4];
    EXPECT_EQ(line.size(), 76u);  // the last column starts at 77
    EXPECT_EQ(line, "x     1      $0030     _Unknown__" + std::string(43, ' '));
}

TEST(VariablesReport, VeryLongNamesAreLaidOutWithTheSameRule) {
    // Far beyond what 8-bit column ends could hold (237 characters in all).
    const std::string longName(300, 'n');
    const std::string longProcedure(200, 'p');
    const Row row = {longName, "4", "$0100", "a_library_unit", longProcedure, "100%"};
    const VariableRows rows = RowsOf({row});
    const std::vector<std::size_t> starts = {1, 303, 310, 320, 343, 546};
    const auto ends = VariablesReportColumnEnds(rows.rows);
    EXPECT_EQ(ColumnStarts(std::vector<std::size_t>(ends.begin(), ends.end())), starts);

    const TextReport report = VariablesReport("Blink.vpas", "All__", rows.rows);
    ASSERT_EQ(report.lines.size(), 6u);
    EXPECT_EQ(report.lines[1], std::string(300 + 4 + 7 + 20 + 200 + 8 + 14, '-'));
    ExpectCellsAtColumns(report.lines[2], VariableHeaders, starts);
    ExpectCellsAtColumns(report.lines[4], row, starts);
}

TEST(VariablesReport, CellsStartAtTheirColumnWhateverTheCellsBeforeHold) {
    // Empty unit and procedure cells: the blanks carry the overlaid cell to its column.
    const TextReport report =
        VariablesReport("Blink.vpas", "main", RowsOf({{"a", "1", "$0000", "", "", "  0%"}}).rows);
    EXPECT_EQ(report.lines[4], "a     1      $0000" + std::string(58, ' ') + "  0%");
}

TEST(VariablesReport, AddressesOfMoreThanFourDigitsWidenTheirColumn) {
    const Row wide = {"far", "4", "$1FFFFFFF", "M", "", "  0%"};
    const Row narrow = {"near", "4", "$0020", "M", "", "  0%"};
    const VariableRows rows = RowsOf({narrow, wide});
    const std::vector<std::size_t> starts = {1, 7, 14, 26, 49, 79};
    const auto ends = VariablesReportColumnEnds(rows.rows);
    EXPECT_EQ(ColumnStarts(std::vector<std::size_t>(ends.begin(), ends.end())), starts);
    const TextReport report = VariablesReport("Blink.vpas", "M", rows.rows);
    ExpectCellsAtColumns(report.lines[4], narrow, starts);
    ExpectCellsAtColumns(report.lines[5], wide, starts);
}

TEST(VariablesReport, WrittenItHoldsTheLinesOfTheReportInTheirOrder) {
    // Few rows, and many (their second half is made on another thread): the written report is
    // the report's lines, each ended by LF, in the rows' order.
    for (const std::size_t count : {std::size_t(3), std::size_t(20000), std::size_t(45001)}) {
        SCOPED_TRACE(std::to_string(count) + " rows");
        std::vector<Row> cells;
        for (std::size_t i = 0; i < count; ++i) {
            cells.push_back({"v" + std::to_string(i), std::to_string(1 + i % 7),
                             "$" + std::to_string(1000 + i % 9000),
                             i % 3 == 0 ? "" : "unit" + std::to_string(i % 5),
                             i % 4 == 0 ? "" : "routine" + std::to_string(i % 11), i % 2 == 0 ? "" : " 50%"});
        }
        const VariableRows rows = RowsOf(cells);
        std::string expected;
        for (const std::string& line : VariablesReport("Blink.vpas", "All__", rows.rows).lines)
            expected += line + "\n";
        std::ostringstream written;
        WriteVariablesReport("Blink.vpas", "All__", rows.rows, written);
        EXPECT_EQ(written.str(), expected);
        EXPECT_NE(expected.find("v" + std::to_string(count - 1) + " "), std::string::npos);
    }
}

TEST(UnitsReport, TitleHoldsTheProjectNameInAnyFolderAndWithAnyExtension) {
    // "/" ends a folder on every platform, as Windows itself takes it.
    const std::vector<std::string> paths = {"Blink",
                                            "Blink.vpas",
                                            "C:\\Projects\\Blink.mcppi",
                                            "D:Blink.vbas",
                                            "C:\\my.folder\\Blink",
                                            "Blink.old.vpas",
                                            "/home/dev/my.projects/Blink.mpp",
                                            "C:/work/Blink.vpxpi",
                                            "C:\\work/my.folder\\Blink.vpxpi"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const TextReport report = UnitsReport(path, {"All__"});
        const std::string expectedName = path == "Blink.old.vpas" ? "Blink.old" : "Blink";
        EXPECT_EQ(report.title, "Units of project \"" + expectedName + "\"");
        if (expectedName == "Blink") {
            EXPECT_EQ(report.title.size(), 24u);
            EXPECT_EQ(report.lines[1], std::string(24, '-'));
        }
    }
}

TEST(UnitsReport, ListsEveryRowBetweenRules) {
    const std::vector<std::string> names = {"All__", "All__without_Unknown", "_Unknown__", "_Global__",
                                            "Blink", "__Lib_Delays"};
    const TextReport report = UnitsReport("C:\\Projects\\Blink.vpas", names);
    const std::string rule(24, '-');
    const std::vector<std::string> expected = {"Units of project \"Blink\"",
                                               rule,
                                               "Name",
                                               rule,
                                               "All__",
                                               "All__without_Unknown",
                                               "_Unknown__",
                                               "_Global__",
                                               "Blink",
                                               "__Lib_Delays",
                                               rule};
    EXPECT_EQ(report.lines, expected);
}

}  // namespace
