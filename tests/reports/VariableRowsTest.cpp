// Tests of the variable table's typed rows: cell texts, shown variables, the six orders and the unit list.
#include "core/reports/VariableRows.h"

#include "core/listing/Engine.h"
#include "core/text/ByteText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace kavrel;

namespace {

using Texts = std::vector<std::string>;

// Fills in only the five fields the tests set; the others keep the defaults of VariableItem. The
// last argument may be left out, which gives a variable with an empty routine text.
VariableItem Variable(const std::string& name, std::uint32_t address, std::uint32_t size,
                      const std::string& module, const std::string& procedure = "") {
    VariableItem variable;
    variable.name = name;
    variable.address = address;
    variable.size = size;
    variable.unit = module;
    variable.routine = procedure;
    return variable;
}

// The address use is built from the vector inside the tables, after the move, because the
// parameter no longer holds the variables by then. The overlay percentages therefore count exactly
// the variables in these tables, and a test that changes them later would have to build again.
AnalysisTables Tables(std::vector<VariableItem> variables) {
    AnalysisTables tables;
    tables.variables = std::move(variables);
    tables.addressUse.build(tables.variables);
    return tables;
}

// Walks the column numbers from 0 up, so the texts in an expected list must stand in the order of
// the VariableColumn values: name, size, address, unit, routine, overlaid.
Texts Cells(const VariableRow& row) {
    Texts cells;
    for (int c = 0; c < VariableColumnCount; ++c) cells.push_back(CellText(row, VariableColumn(c)));
    return cells;
}

// Reads one cell of each row in the rows' present order, so after a sort the result shows where
// each row went.
Texts Column(const std::vector<VariableRow>& rows, VariableColumn column) {
    Texts texts;
    for (const VariableRow& row : rows) texts.push_back(CellText(row, column));
    return texts;
}

// ---- The ordering as a plain reading of its rules ----------------------------------------
// Every comparison reads the cells' texts again: names, units, procedures and overlaid
// percentages compare as texts with a to z taken as upper case, sizes as the numbers their texts
// give (larger first), addresses as values; ties by the name, then by the procedure text.

int ReferenceCompareText(const std::string& a, const std::string& b) {
    // Both texts are raised, not lowered. That puts "_" (0x5F) after the letters, since "Z" is
    // 0x5A; in lower case it would stand before them.
    const std::string x = UpperCase(a), y = UpperCase(b);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        // Where plain char is signed, a byte such as 0xE9 would be negative and come before the
        // letters. The casts make it 233, after them.
        const unsigned char p = static_cast<unsigned char>(x[i]), q = static_cast<unsigned char>(y[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    // Reached when one text begins with the whole of the other: the shorter comes first, so "ab"
    // stands before "abc", and the empty text before all others.
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// addressesAsTexts: the rule before addresses were compared as values (the text of the cell).
int ReferenceCompareRows(const VariableRow& a, const VariableRow& b, VariableOrder order,
                         bool addressesAsTexts = false) {
    // The number of an order is also the number of the column it sorts by. The two enumerations
    // must keep the same sequence, or the reference would read the wrong cell.
    const VariableColumn column = VariableColumn(static_cast<int>(order));
    int result = 0;
    if (order == VariableOrder::Size) {
        // The sizes are held in 64 bits because 4294967295, which the tests use, does not fit a
        // signed 32-bit number.
        const std::int64_t x = ParseInteger(CellText(a, column)), y = ParseInteger(CellText(b, column));
        // The signs are the reverse of those for addresses, since larger sizes come first: 10
        // against 9 gives -1, so the row with 10 stands higher.
        result = x < y ? 1 : (x > y ? -1 : 0);
    } else if (order == VariableOrder::Address && !addressesAsTexts) {
        // Compared rather than subtracted: the difference of two unsigned values cannot be
        // negative, so its sign would say nothing.
        const std::uint32_t x = a.variable->address, y = b.variable->address;
        result = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        result = ReferenceCompareText(CellText(a, column), CellText(b, column));
    }
    // The name is tried only after a tie in the chosen column. In the order by name this repeats
    // the same comparison and leaves the result at 0, so the routine decides.
    if (result == 0) result = ReferenceCompareText(CellText(a, NameColumn), CellText(b, NameColumn));
    if (result == 0) result = ReferenceCompareText(CellText(a, RoutineColumn), CellText(b, RoutineColumn));
    // A 0 here means that the chosen cell, the name and the routine text are all equal. The places
    // of such rows then come from the swaps of the sort alone, which is why the reference must
    // follow the same scheme step by step and not just any correct sort.
    return result;
}

// The listing's quicksort written plainly on the rows.
void ReferenceQuickSort(std::vector<VariableRow>& rows, VariableOrder order, bool addressesAsTexts, long low,
                        long high) {
    // Signed indexes, as the scheme's: j runs to -1.
    auto at = [&rows](long index) -> VariableRow& { return rows[std::size_t(index)]; };
    // Takes indexes, not rows, and reads whatever rows stand there at the moment of the call. A
    // swap therefore changes what a later call with the same index compares.
    auto compare = [&](long i, long j) {
        return ReferenceCompareRows(at(i), at(j), order, addressesAsTexts);
    };
    // Declared outside the loop because the condition at its end still reads it.
    long i;
    do {
        i = low;
        long j = high;
        // The pivot is remembered as an index to the middle row, not as a copy: for 0 to 4 it is
        // row 2.
        long p = (low + high) / 2;
        do {
            while (compare(i, p) == -1) ++i;
            while (compare(j, p) == 1) --j;
            // Equality counts too: when the indexes meet, the row is swapped with itself and both
            // indexes step past it, which ends the inner loop.
            if (i <= j) {
                std::swap(at(i), at(j));
                // The pivot row may itself be swapped, and p has to follow it. With p = 2, i = 2
                // and j = 4 the pivot row moves to 4, so p becomes 4; left at 2, the rest of the
                // pass would compare with another row. The second test must be an "else", or it
                // would set p straight back.
                if (p == i) {
                    p = j;
                } else if (p == j) {
                    p = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // The part up to j is sorted by a recursive call, the part from i by the next turn of the
        // outer loop. After the inner loop i is greater than j, so the two parts never overlap.
        if (low < j) ReferenceQuickSort(rows, order, addressesAsTexts, low, j);
        low = i;
    } while (i < high);
}

// The guard is needed for an empty vector: high would be -1, and the loop, which tests its
// condition at the end, would read row 0 before stopping.
void ReferenceSort(std::vector<VariableRow>& rows, VariableOrder order, bool addressesAsTexts = false) {
    if (rows.size() < 2) return;
    ReferenceQuickSort(rows, order, addressesAsTexts, 0, long(rows.size()) - 1);
}

// Rows with the same texts can still be told apart by the address of their variable, so comparing
// these lists also checks the places of tied rows. The vector that owns the variables must not be
// resized while the pointers are in use.
std::vector<const VariableItem*> Identities(const std::vector<VariableRow>& rows) {
    std::vector<const VariableItem*> identities;
    for (const VariableRow& row : rows) identities.push_back(row.variable);
    return identities;
}

const VariableOrder AllOrders[] = {VariableOrder::Name, VariableOrder::Size,    VariableOrder::Address,
                                   VariableOrder::Unit, VariableOrder::Routine, VariableOrder::Overlaid};

}  // namespace

// ---- Cell texts --------------------------------------------------------------------------

TEST(VariableRowsTest, AddressTexts) {
    // Four digits are the least width, not a limit: 0xAB is filled up to "$00AB", while 65536
    // takes five digits.
    std::pair<std::uint32_t, std::string> cases[] = {{0, "$0000"},      {32, "$0020"},
                                                     {0xAB, "$00AB"},   {65535, "$FFFF"},
                                                     {65536, "$10000"}, {0x1FFFFFFF, "$1FFFFFFF"}};
    for (const auto& [address, text] : cases) EXPECT_EQ(AddressText(address), text);
}

TEST(VariableRowsTest, ProcedureTextDropsOneUnderscore) {
    EXPECT_EQ(RoutineText("_main"), "main");
    EXPECT_EQ(RoutineText("__x"), "_x");
    EXPECT_EQ(RoutineText("Start"), "Start");
    EXPECT_EQ(RoutineText(""), "");
}

TEST(VariableRowsTest, OverlayPercentages) {
    // "unknown" covers the same three bytes as "alone". If it were counted, "alone" would show
    // 100% instead of 0%.
    AnalysisTables tables = Tables({
        Variable("four", 0x20, 4, "M"),   // 0x22, 0x23 shared with two
        Variable("two", 0x22, 2, "M"),    // all shared
        Variable("alone", 0x40, 3, "M"),  // none shared
        Variable("third", 0x50, 3, "M"),  // 1 of 3 shared
        Variable("one", 0x52, 1, "M"),
        Variable("unknown", 0x40, 3, UnknownUnit),  // not counted, no cell
        Variable("empty", 0x60, 3, ""),
    });
    // The numbers are padded to three places, so that comparing the texts gives the order of the
    // numbers: " 33%" stands before "100%" because a blank precedes a digit. 1 byte of 3 is 33.3
    // percent and shows as 33.
    const std::pair<std::string, std::string> cases[] = {
        {"four", " 50%"}, {"two", "100%"}, {"alone", "  0%"}, {"third", " 33%"},
        {"one", "100%"},  {"unknown", ""}, {"empty", "  0%"}};
    for (const auto& [name, text] : cases) {
        for (const VariableItem& v : tables.variables) {
            if (v.name == name) {
                EXPECT_EQ(OverlaidText(OverlaidPercent(v, tables.addressUse)), text) << name;
            }
        }
    }
}

TEST(VariableRowsTest, WhichVariablesAreShown) {
    const VariableItem unit = Variable("a", 0, 1, "Motor");
    const VariableItem unknown = Variable("b", 0, 1, UnknownUnit);
    const VariableItem global = Variable("c", 0, 1, GlobalUnit);
    // A variable with an empty unit is not the same as one of the unknown unit: it stays visible
    // when the unknown ones are left out.
    const VariableItem empty = Variable("d", 0, 1, "", "x");
    struct Case {
        std::string selection;
        bool unit, unknown, global, empty;
    } cases[] = {
        {AllUnits, true, true, true, true},       {AllWithoutUnknown, true, false, true, true},
        {UnknownUnit, false, true, false, false}, {GlobalUnit, false, false, true, false},
        {"Motor", true, false, false, false},     {"MOTOR", false, false, false, false},
    };
    // Unit names are matched exactly, unlike in sorting, where case is ignored: "MOTOR" shows
    // nothing of "Motor".
    for (const Case& c : cases) {
        EXPECT_EQ(IsShown(unit, c.selection), c.unit) << c.selection;
        EXPECT_EQ(IsShown(unknown, c.selection), c.unknown) << c.selection;
        EXPECT_EQ(IsShown(global, c.selection), c.global) << c.selection;
        EXPECT_EQ(IsShown(empty, c.selection), c.empty) << c.selection;
    }
}

TEST(VariableRowsTest, RowsHoldAllSixCellsInTableOrder) {
    // speed takes 0x20-0x21 and x takes 0x21-0x24, so they share one byte: 1 of 2 is 50%, 1 of 4
    // is 25%. tmp lies on that byte too, but being of the unknown unit it has an empty overlaid
    // cell.
    AnalysisTables tables = Tables({
        Variable("speed", 0x20, 2, "Motor", "_Start"),
        Variable("tmp", 0x21, 1, UnknownUnit),
        Variable("x", 0x21, 4, "", "Run"),
    });
    std::vector<VariableRow> rows = VariableRowsOf(tables, AllUnits);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Cells(rows[0]), (Texts{"speed", "2", "$0020", "Motor", "Start", " 50%"}));
    EXPECT_EQ(Cells(rows[1]), (Texts{"tmp", "1", "$0021", "_Unknown__", "", ""}));
    EXPECT_EQ(Cells(rows[2]), (Texts{"x", "4", "$0021", "", "Run", " 25%"}));
    // A row points into the tables and holds no copy of the variable, so the tables must outlive
    // the rows.
    EXPECT_EQ(rows[0].variable, &tables.variables[0]);

    // The rows of one unit: only those of the unit, with the same cells.
    rows = VariableRowsOf(tables, "");
    ASSERT_EQ(rows.size(), 1u);
    // Still 25%, although speed is not among these rows: the percentage is counted over the whole
    // table, not over the selection.
    EXPECT_EQ(Cells(rows[0]), (Texts{"x", "4", "$0021", "", "Run", " 25%"}));
    EXPECT_TRUE(VariableRowsOf(tables, "Other").empty());
}

// 70000 rows are more than a 16-bit row number can tell apart. The last row is checked by content
// as well, since a wrapped index could leave the count right: 69999 is 0x1116F.
TEST(VariableRowsTest, MoreThan65534RowsAreAllShown) {
    std::vector<VariableItem> variables;
    for (std::uint32_t i = 0; i < 70000; ++i)
        variables.push_back(Variable("v" + std::to_string(i), i, 1, "M"));
    AnalysisTables tables = Tables(std::move(variables));
    const std::vector<VariableRow> rows = VariableRowsOf(tables, AllUnits);
    ASSERT_EQ(rows.size(), 70000u);
    EXPECT_EQ(CellText(rows.back(), NameColumn), "v69999");
    EXPECT_EQ(CellText(rows.back(), AddressColumn), "$1116F");
}

// ---- The six orders ----------------------------------------------------------------------

TEST(VariableRowsTest, OrderAtAnIndex) {
    // The index is the number of the order itself. Numbers outside 0 to 5 fall back to the order
    // by name.
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(static_cast<int>(VariableOrderAt(i)), i);
    EXPECT_EQ(VariableOrderAt(-1), VariableOrder::Name);
    EXPECT_EQ(VariableOrderAt(6), VariableOrder::Name);
    EXPECT_EQ(VariableOrderAt(255), VariableOrder::Name);
}

TEST(VariableRowsTest, TextComparison) {
    EXPECT_EQ(CompareOrderText("abc", "ABC"), 0);
    EXPECT_EQ(CompareOrderText("", "a"), -1);
    EXPECT_EQ(CompareOrderText(" 7%", "33%"), -1);  // a blank before digits
    EXPECT_EQ(CompareOrderText("9", "a"), -1);      // digits before letters
    EXPECT_EQ(CompareOrderText("_x", "zz"), 1);     // "_" after the letters
    EXPECT_EQ(CompareOrderText("ab", "abc"), -1);
    EXPECT_EQ(CompareOrderText("\xE9", "z"), 1);     // bytes above 127 compare unsigned
    EXPECT_EQ(CompareOrderText("\xE9", "\xC9"), 1);  // only a to z change case
}

TEST(VariableRowsTest, TheSixOrdersAndTheirTieBreaks) {
    // The routine "_Run" is compared by its cell text "Run", which is why "Speed" stands before
    // "speed" with "Start" when the names tie. With the underscore kept it would come after.
    const std::vector<VariableItem> variables = {
        Variable("speed", 0x0100, 2, "Motor", "Start"), Variable("Speed", 0x00A0, 2, "Motor", "_Run"),
        Variable("_g", 0x0020, 4, "_Global__"),         Variable("alpha", 0x10000, 16, "_Unknown__"),
        Variable("SPEED", 0x0020, 2, "Motor", "Idle"),
    };
    // Belongs to the variables by position and is set by hand, so these values need not match the
    // addresses above.
    const std::optional<std::uint32_t> overlaid[] = {0, 33, 100, std::nullopt, 7};
    struct Case {
        VariableOrder order;
        Texts names;
        Texts procedures;
    } cases[] = {
        // Equal names (ignoring case) are ordered by procedure/function.
        {VariableOrder::Name, {"alpha", "SPEED", "Speed", "speed", "_g"}, {"", "Idle", "Run", "Start", ""}},
        // Larger sizes first; equal sizes by name, then procedure.
        {VariableOrder::Size, {"alpha", "_g", "SPEED", "Speed", "speed"}, {"", "", "Idle", "Run", "Start"}},
        // $0020 < $00A0 < $0100 < $10000; equal addresses by name (a letter before "_").
        {VariableOrder::Address,
         {"SPEED", "_g", "Speed", "speed", "alpha"},
         {"Idle", "", "Run", "Start", ""}},
        {VariableOrder::Unit, {"SPEED", "Speed", "speed", "_g", "alpha"}, {"Idle", "Run", "Start", "", ""}},
        {VariableOrder::Routine,
         {"alpha", "_g", "SPEED", "Speed", "speed"},
         {"", "", "Idle", "Run", "Start"}},
        // The empty cell of "_Unknown__" first, then 0 % < 7 % < 33 % < 100 %.
        {VariableOrder::Overlaid,
         {"alpha", "speed", "SPEED", "Speed", "_g"},
         {"", "Start", "Idle", "Run", ""}},
    };
    for (const Case& c : cases) {
        std::vector<VariableRow> rows;
        for (std::size_t i = 0; i < variables.size(); ++i)
            rows.push_back(VariableRow{&variables[i], overlaid[i]});
        SortVariableRows(rows, c.order);
        EXPECT_EQ(Column(rows, NameColumn), c.names) << "order " << static_cast<int>(c.order);
        EXPECT_EQ(Column(rows, RoutineColumn), c.procedures) << "order " << static_cast<int>(c.order);
    }
}

TEST(VariableRowsTest, SizesCompareAsNumbersNotTexts) {
    // As texts, "9" would stand above "32" and "10". The largest 32-bit value is included because
    // it would turn negative if read as a signed 32-bit number.
    const std::vector<VariableItem> variables = {Variable("a", 0, 9, "M"), Variable("b", 0, 10, "M"),
                                                 Variable("c", 0, 1, "M"), Variable("d", 0, 4294967295u, "M"),
                                                 Variable("e", 0, 32, "M")};
    std::vector<VariableRow> rows;
    // The loop variable must be a reference: the row keeps its address, and that of a copy would
    // be dead after each turn.
    for (const VariableItem& variable : variables) rows.push_back(VariableRow{&variable, 0});
    SortVariableRows(rows, VariableOrder::Size);
    EXPECT_EQ(Column(rows, SizeColumn), (Texts{"4294967295", "32", "10", "9", "1"}));
}

TEST(VariableRowsTest, AddressesCompareAsValues) {
    // As texts "$10000" would stand before "$2000"; as values it comes last.
    const std::vector<VariableItem> variables = {
        Variable("high", 0x10000, 1, "M"), Variable("mid", 0x2000, 1, "M"), Variable("low", 0x0FFF, 1, "M"),
        Variable("top", 0x1FFFFFFF, 1, "M"), Variable("next", 0x10001, 1, "M")};
    std::vector<VariableRow> rows;
    for (const VariableItem& variable : variables) rows.push_back(VariableRow{&variable, 0});
    SortVariableRows(rows, VariableOrder::Address);
    EXPECT_EQ(Column(rows, AddressColumn), (Texts{"$0FFF", "$2000", "$10000", "$10001", "$1FFFFFFF"}));
}

TEST(VariableRowsTest, FiveDigitAddressesOfAListingSortAfterFourDigitOnes) {
    const ListingAnalysis analysis =
        AnalyseListingBytes(ReadFileBytes(FixturePath("five-digit-addresses.lst")), {}, ".vpas");
    std::vector<VariableRow> rows = VariableRowsOf(analysis.tables, AllUnits);
    SortVariableRows(rows, VariableOrder::Address);
    // "$2000" occurs twice, and the tie is settled by name, "buffer" before "copy". "$FFFE" and
    // "$10000" are the neighbours that a comparison of texts would turn round.
    EXPECT_EQ(Column(rows, AddressColumn),
              (Texts{"$0800", "$2000", "$2000", "$FFFE", "$10000", "$12340", "$A0000"}));
    EXPECT_EQ(Column(rows, NameColumn), (Texts{"flags", "buffer", "copy", "edge", "heap", "table", "far"}));
}

// An empty vector and a single row are the inputs where a range from 0 to size - 1 is empty or
// holds one index; neither may read outside the rows.
TEST(VariableRowsTest, NoRowsAndOneRow) {
    std::vector<VariableRow> none;
    SortVariableRows(none, VariableOrder::Size);
    EXPECT_TRUE(none.empty());
    const VariableItem x = Variable("x", 0, 1, "M");
    std::vector<VariableRow> one = {VariableRow{&x, 0}};
    SortVariableRows(one, VariableOrder::Overlaid);
    EXPECT_EQ(Column(one, NameColumn), (Texts{"x"}));
}

TEST(VariableRowsTest, SameRowOrderAsThePlainSchemeOnRowsWithManyTies) {
    // The fixed seed gives the same rows on each run, so a failing round can be repeated.
    std::mt19937 random(3);
    // Few values, many of them equal once compared: "a" and "A" tie as names, and "p", "_p" and
    // "P" tie as routines. Rows that tie in all the compared cells are thus frequent.
    const char* names[] = {"a", "A", "b", "_x", "", "ab"};
    const std::uint32_t sizes[] = {1, 2, 2, 10, 4294967295u};
    const std::uint32_t addresses[] = {0x0020, 0x0020, 0x00A0, 0x2000, 0x10000, 0xFFFF};
    const char* modules[] = {"M", "m", "_Global__", "", "N"};
    const char* procedures[] = {"", "p", "_p", "P", "q"};
    const std::optional<std::uint32_t> overlays[] = {std::nullopt, 0, 50, 100, 7};
    // The last two rounds are long enough for the sort's work on two threads.
    for (int round = 0; round < 302; ++round) {
        // Rounds 0 to 299 have 1 to 70 rows, rounds 300 and 301 have 25000.
        std::vector<VariableItem> variables(round < 300 ? 1 + random() % 70 : 25000);
        for (VariableItem& variable : variables) {
            variable = Variable(names[random() % 6], addresses[random() % 6], sizes[random() % 5],
                                modules[random() % 5], procedures[random() % 5]);
        }
        std::vector<VariableRow> rows;
        for (const VariableItem& variable : variables)
            rows.push_back(VariableRow{&variable, overlays[random() % 5]});
        for (VariableOrder order : AllOrders) {
            // Both sorts start from a copy of the same unsorted rows. The final places of tied
            // rows depend on the starting order, so sorting one result again for the next order
            // would not be a fair comparison.
            std::vector<VariableRow> expected = rows;
            ReferenceSort(expected, order);
            std::vector<VariableRow> actual = rows;
            SortVariableRows(actual, order);
            // The rows are told apart by the variable they point to.
            ASSERT_EQ(Identities(actual), Identities(expected))
                << "round " << round << " order " << static_cast<int>(order);
        }
    }
}

TEST(VariableRowsTest, TheAnalysisRanksSortRowsAsTheRowsOwnRanks) {
    std::mt19937 random(11);
    // The names include a pair that differs only in case and one longer than sixteen characters;
    // the routines include "_Convert16477" and "convert16477", which tie once the underscore is
    // dropped and case ignored.
    const char* names[] = {"a", "A", "b", "_x", "", "ab", "index0", "INDEX0", "a_longer_name_than_sixteen"};
    const char* procedures[] = {"", "p", "_p", "P", "q", "_Convert16477", "convert16477"};
    for (int round = 0; round < 40; ++round) {
        AnalysisTables tables;
        // Sized before the rows are made, because they will point to these elements.
        tables.variables.resize(round < 38 ? 1 + random() % 200 : 25000);
        for (VariableItem& variable : tables.variables) {
            variable =
                Variable(names[random() % 9], std::uint32_t(random() % 64), 1 + std::uint32_t(random() % 4),
                         random() % 2 ? "M" : "N", procedures[random() % 7]);
        }
        // Must come after the names and routines are filled in and before the sort that is given
        // the tables, since the ranks are taken from the texts as they stand now.
        tables.rankVariableTexts();
        std::vector<VariableRow> rows;
        for (const VariableItem& variable : tables.variables) {
            // Every other row of the later rounds: the rows of one unit, say.
            if (round % 2 == 1 && random() % 2 == 0) continue;
            // No row has a percentage, so in the order by overlay all of them tie and the name and
            // routine ranks alone decide.
            rows.push_back(VariableRow{&variable, std::nullopt});
        }
        for (VariableOrder order : AllOrders) {
            std::vector<VariableRow> expected = rows;
            // The expected order comes from the sort without the tables, which the test before
            // this one holds against the plain scheme.
            SortVariableRows(expected, order);
            std::vector<VariableRow> actual = rows;
            // The ranks cover all the variables of the tables, while in odd rounds the rows are
            // only about half of them. Ranks with gaps must still give the same order.
            SortVariableRows(actual, order, tables);
            ASSERT_EQ(Identities(actual), Identities(expected))
                << "round " << round << " order " << static_cast<int>(order);
        }
    }
}

TEST(VariableRowsTest, WithFourDigitAddressesTheAddressOrderIsThatOfTheirTexts) {
    std::mt19937 random(5);
    // Up to 0xFFFF the padded texts all have four digits, so text order and number order agree.
    // 0x00a0 is the same number as 0x00A0 and only makes ties more frequent.
    const std::uint32_t addresses[] = {0x0000, 0x0020, 0x00A0, 0x0A00, 0x2000, 0xFFFF, 0x00a0};
    for (int round = 0; round < 200; ++round) {
        std::vector<VariableItem> variables(1 + random() % 50);
        for (VariableItem& variable : variables) {
            variable =
                Variable(random() % 2 ? "a" : "B", addresses[random() % 7], 1, "M", random() % 2 ? "p" : "");
        }
        std::vector<VariableRow> rows;
        for (const VariableItem& variable : variables) rows.push_back(VariableRow{&variable, 0});
        std::vector<VariableRow> expected = rows;
        // The expected rows are sorted by the address texts, the actual ones by value. Ties are
        // included in the check, since the rows are compared by identity.
        ReferenceSort(expected, VariableOrder::Address, /*addressesAsTexts=*/true);
        SortVariableRows(rows, VariableOrder::Address);
        ASSERT_EQ(Identities(rows), Identities(expected)) << "round " << round;
    }
}

// ---- The unit list -----------------------------------------------------------------------

TEST(VariableRowsTest, TheUnitListComparesNamesAsTheTableDoes) {
    // Needs no variables: the list is made from the added units alone, which are given out of
    // order on purpose.
    AnalysisTables tables;
    for (const char* name :
         {"Zeta", "_Unknown__", "All__", "alpha", "_Global__", "All__without_Unknown", "9lives"}) {
        tables.addUnit(name);
    }
    // "All__" comes before "alpha" because in upper case they first differ at the third letter, L
    // against P. The names beginning with "_" follow "Zeta", as "_" comes after the capital
    // letters.
    EXPECT_EQ(UnitListOf(tables),
              (Texts{"9lives", "All__", "All__without_Unknown", "alpha", "Zeta", "_Global__", "_Unknown__"}));
}
