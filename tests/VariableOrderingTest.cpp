// Tests of the ordering of grid rows: the six orders, their tie-breaks and the quicksort scheme.
#include "core/VariableOrdering.h"
#include "gui/StringGrid.h"
#include "core/ByteText.h"
#include "core/KavrelError.h"

#include <gtest/gtest.h>

#include <random>

using namespace kavrel;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Checks SortGridRows and the text comparison under it, first on small grids with known results
// and then against a slow reference sort written out here. GridOf builds a grid with a header in
// row 0 and the data from row 1, and Column reads one column back without that header. The random
// test sorts two equal grids, one by each sort, and compares the resulting row orders. Rows that
// compare equal have no order of their own, so both sorts must make the same exchanges for that
// test to pass.
StringGrid GridOf(const Rows& rows, std::size_t columns = 6) {
    StringGrid grid(columns, rows.size() + 1);
    for (std::size_t c = 0; c < columns; ++c) grid.SetCell(c, 0, "head" + std::to_string(c));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A row may be shorter than the grid, which leaves its last cells unset, or longer, in
        // which case the surplus texts are dropped. The two-column grids of the random test rely
        // on the second case.
        for (std::size_t c = 0; c < rows[r].size() && c < columns; ++c) grid.SetCell(c, r + 1, rows[r][c]);
    }
    // The header is fixed only when a data row follows it; a grid made from no rows keeps its
    // single row unfixed.
    if (grid.RowCount() > 1) grid.SetFixedRows(1);
    return grid;
}

std::vector<std::string> Column(const StringGrid& grid, std::size_t column) {
    std::vector<std::string> texts;
    for (std::size_t r = 1; r < grid.RowCount(); ++r) texts.push_back(grid.Cell(column, r));
    return texts;
}

// The ordering as a plain reading of the rules: cells read and converted at every comparison,
// rows exchanged with SwapRows.
int ReferenceCompareText(const std::string& a, const std::string& b) {
    const std::string x = UpperCase(a), y = UpperCase(b);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        // Bytes are compared unsigned. Where char is signed, "\xE9" would otherwise be negative
        // and sort before the letters instead of after them.
        const unsigned char p = static_cast<unsigned char>(x[i]), q = static_cast<unsigned char>(y[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// Gives -1 when row a belongs before row b, 1 when it belongs after, and 0 on a full tie. The
// order number doubles as the column number; column 1 is the one compared as numbers.
int ReferenceCompareRows(const StringGrid& grid, int order, long a, long b) {
    int result = 0;
    if (order != 1) {
        result = ReferenceCompareText(grid.Cell(order, a), grid.Cell(order, b));
    } else {
        const std::int64_t x = StrToInt64(grid.Cell(order, a)), y = StrToInt64(grid.Cell(order, b));
        // The signs are swapped against the text columns so that larger sizes come first: 16
        // against 2 gives -1.
        if (x < y) result = 1;
        if (x > y) result = -1;
    }
    // Ties fall to the name in column 0, then to the procedure in column 4. For order 0 or 4 one
    // of these steps repeats a comparison that already gave 0, which changes nothing.
    if (result == 0) result = ReferenceCompareText(grid.Cell(0, a), grid.Cell(0, b));
    if (result == 0) result = ReferenceCompareText(grid.Cell(4, a), grid.Cell(4, b));
    return result;
}

// Sorts the rows low to high, both included, in place. The pivot is kept as a row number and not
// as a copy of the row, so rows 1 to 5 start with row 3 as the pivot.
void ReferenceQuickSortRows(StringGrid& grid, int order, long low, long high) {
    long i;
    do {
        i = low;
        long j = high;
        long p = (low + high) / 2;
        do {
            while (ReferenceCompareRows(grid, order, i, p) == -1) ++i;
            while (ReferenceCompareRows(grid, order, j, p) == 1) --j;
            if (i <= j) {
                grid.SwapRows(std::size_t(i), std::size_t(j));
                // The exchange may have moved the pivot row itself. p must follow it, or the scans
                // that come next would compare with a different row.
                if (p == i) {
                    p = j;
                } else if (p == j) {
                    p = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // The left part is sorted by recursion and the right part by another turn of the outer
        // loop, with low moved up to i.
        if (low < j) ReferenceQuickSortRows(grid, order, low, j);
        low = i;
    } while (i < high);
}

void ReferenceSort(StringGrid& grid, int order) {
    // With the header alone, low would be 1 and high 0, and the loop, which tests at its end,
    // would read a row that does not exist.
    if (grid.RowCount() < 2) return;
    ReferenceQuickSortRows(grid, order, 1, long(grid.RowCount()) - 1);
}

}  // namespace

TEST(VariableOrderingTest, OrderFromItemIndex) {
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(OrderFromItemIndex(i), i);
    // An index outside 0 to 5, such as the -1 of a list without a selection, falls back to the
    // order by name.
    EXPECT_EQ(OrderFromItemIndex(-1), 0);
    EXPECT_EQ(OrderFromItemIndex(6), 0);
    EXPECT_EQ(OrderFromItemIndex(255), 0);
}

TEST(VariableOrderingTest, TextComparison) {
    EXPECT_EQ(CompareOrderText("abc", "ABC"), 0);
    EXPECT_EQ(CompareOrderText("", "a"), -1);
    // The blank is what makes text order agree with the numbers here: without the padding, "7%"
    // would come after "33%".
    EXPECT_EQ(CompareOrderText(" 7%", "33%"), -1);  // a blank before digits
    EXPECT_EQ(CompareOrderText("9", "a"), -1);      // digits before letters
    // The comparison works on upper case, where "_" (0x5F) follows "Z" (0x5A). In lower case it
    // would precede "z" (0x7A) and the result would turn round.
    EXPECT_EQ(CompareOrderText("_x", "zz"), 1);     // "_" after the letters
    EXPECT_EQ(CompareOrderText("ab", "abc"), -1);
    EXPECT_EQ(CompareOrderText("\xE9", "z"), 1);    // bytes above 127 compare unsigned
    EXPECT_EQ(CompareOrderText("\xE9", "\xC9"), 1); // only a to z change case
}

TEST(VariableOrderingTest, TheSixOrdersAndTheirTieBreaks) {
    const Rows rows = {
        {"speed", "2", "$0100", "Motor", "Start", "  0%"},
        {"Speed", "2", "$00A0", "Motor", "Run", " 33%"},
        {"_g", "4", "$0020", "_Global__", "", "100%"},
        {"alpha", "16", "$10000", "_Unknown__", "", ""},
        {"SPEED", "2", "$0020", "Motor", "Idle", "  7%"},
    };
    struct Case {
        int order;
        // The three spellings of "speed" tie as names, so their procedures decide: Idle, Run,
        // Start. In order 1 the sizes 16 and 4 come first, and the three rows of size 2 are then
        // settled the same way.
        std::vector<std::string> names;
        std::vector<std::string> procedures;
    } cases[] = {
        // Equal names (ignoring case) are ordered by procedure/function.
        {0, {"alpha", "SPEED", "Speed", "speed", "_g"}, {"", "Idle", "Run", "Start", ""}},
        // Larger sizes first; equal sizes by name, then procedure.
        {1, {"alpha", "_g", "SPEED", "Speed", "speed"}, {"", "", "Idle", "Run", "Start"}},
        // "$0020" < "$00A0" < "$0100" < "$10000"; equal addresses by name (a letter before "_").
        {2, {"SPEED", "_g", "Speed", "speed", "alpha"}, {"Idle", "", "Run", "Start", ""}},
        {3, {"SPEED", "Speed", "speed", "_g", "alpha"}, {"Idle", "Run", "Start", "", ""}},
        {4, {"alpha", "_g", "SPEED", "Speed", "speed"}, {"", "", "Idle", "Run", "Start"}},
        // The empty cell of "_Unknown__" first, then "  0%" < "  7%" < " 33%" < "100%".
        {5, {"alpha", "speed", "SPEED", "Speed", "_g"}, {"", "Start", "Idle", "Run", ""}},
    };
    for (const Case& c : cases) {
        StringGrid grid = GridOf(rows);
        SortGridRows(grid, c.order);
        EXPECT_EQ(Column(grid, 0), c.names) << "order " << c.order;
        EXPECT_EQ(Column(grid, 4), c.procedures) << "order " << c.order;
        // The header must stay in row 0 whatever the order.
        EXPECT_EQ(grid.Cell(0, 0), "head0");
    }
}

TEST(VariableOrderingTest, SizesCompareAsSigned64BitNumbers) {
    // As text "9" would beat "10", and in 32 bits 4294967296 would shrink to 0. "$20" is
    // hexadecimal, so it counts as 32 and lands above 10.
    StringGrid grid = GridOf({{"a", "9"}, {"b", "10"}, {"c", "-3"}, {"d", "4294967296"}, {"e", "$20"}});
    SortGridRows(grid, 1);
    EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"4294967296", "$20", "10", "9", "-3"}));
    StringGrid bad = GridOf({{"a", "9"}, {"b", "x y"}});
    // A size that is no number makes the sort throw rather than count as 0.
    EXPECT_THROW(SortGridRows(bad, 1), KavrelError);
}

TEST(VariableOrderingTest, HeaderOnlyAndSingleRowGrids) {
    StringGrid header = GridOf({});
    SortGridRows(header, 0);
    EXPECT_EQ(header.RowCount(), 1u);
    EXPECT_EQ(header.Cell(0, 0), "head0");
    StringGrid one = GridOf({{"x", "1"}});
    SortGridRows(one, 1);
    EXPECT_EQ(Column(one, 0), (std::vector<std::string>{"x"}));
}

TEST(VariableOrderingTest, AOneColumnGridComparesOnlyItsNames) {
    // The order needs no more than column 0, although the tie-break on column 4 has no column to
    // read here. "All__" precedes its longer form as a prefix, and both precede "alpha" because L
    // comes before P.
    StringGrid grid = GridOf({{"Zeta"}, {"_Unknown__"}, {"All__"}, {"alpha"}, {"_Global__"},
                              {"All__without_Unknown"}, {"9lives"}}, 1);
    SortGridRows(grid, 0);
    EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"9lives", "All__", "All__without_Unknown", "alpha",
                                                        "Zeta", "_Global__", "_Unknown__"}));
}

TEST(VariableOrderingTest, SameRowOrderAsThePlainSchemeOnGridsWithManyTies) {
    // The fixed seed gives the same grids on each run, so the round and order in a failure message
    // can be reproduced.
    std::mt19937 random(3);
    const char* names[] = {"a", "A", "b", "_x", "", "ab"};
    const char* sizes[] = {"1", "2", "2", "10", "-1"};
    const char* addresses[] = {"$0020", "$0020", "$00A0", "$10000"};
    const char* procedures[] = {"", "p", "P", "q"};
    const char* overlays[] = {"", "  0%", " 50%", "100%"};
    for (int round = 0; round < 300; ++round) {
        Rows rows(1 + random() % 70);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Column 3 tells rows apart that compare equal in every compared column.
            rows[r] = {names[random() % 6], sizes[random() % 5], addresses[random() % 4],
                       "id" + std::to_string(r), procedures[random() % 4], overlays[random() % 4]};
        }
        for (int order = 0; order <= 5; ++order) {
            StringGrid expected = GridOf(rows);
            ReferenceSort(expected, order);
            StringGrid actual = GridOf(rows);
            SortGridRows(actual, order);
            // The ids in column 3 are unique, so equal columns mean the same permutation of rows,
            // ties included. In order 3 the ids are the sort key themselves and no ties remain.
            ASSERT_EQ(Column(actual, 3), Column(expected, 3)) << "round " << round << " order " << order;
        }
        // And with columns that the grid does not have.
        StringGrid expected = GridOf(rows, 2);
        // Columns 3 and 4 are both absent from this grid, so the names in column 0 are left to
        // decide.
        ReferenceSort(expected, 3);
        StringGrid actual = GridOf(rows, 2);
        SortGridRows(actual, 3);
        ASSERT_EQ(Column(actual, 1), Column(expected, 1));
        ASSERT_EQ(Column(actual, 0), Column(expected, 0));
    }
}
