// The Routines and Constants views' rows: what each unit shows, the four orders, cell texts, the report and
// the ROM cell.
#include "core/reports/ProgramRows.h"

#include "core/listing/Engine.h"
#include "core/reports/ProgramReports.h"
#include "core/text/ByteText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <tuple>

using namespace kavrel;

namespace {

using Texts = std::vector<std::string>;

// Two units' routines, one routine without a label (no unit), constants of every owner.
const char* const Listing =
    "_main:\n;Main.vpas,5 :: begin\n0x0020\t0x1283\n"
    "Motor_Start:\n;Motor.vpas,10 :: begin\n0x0010\t0x1283\n"
    "Motor_stop:\n;Motor.vpas,20 :: begin\n0x0040\t0x1283\n"
    "//** Routines locations **\n//\n//\n"
    "0x0020 [12] _main\n0x0010 [16] Motor_Start\n0x0040 [16] Motor_stop\n0x0050 [7] _Spare\n"
    "//** Constants locations ** \n//\n//\n"
    "0x0100 [10] Motor_Steps\n0x010A [3] ?ICS_mode\n0x010D [5] Table\n0x0112 [10] ?ICS?lstr1_Main\n";

Texts Names(const std::vector<ProgramRow>& rows) {
    Texts names;
    for (const ProgramRow& row : rows) names.emplace_back(row.name);
    return names;
}

}  // namespace

TEST(ProgramRows, EachEntryOfTheUnitListShowsItsOwn) {
    const ListingAnalysis analysis = AnalyseListingBytes(Listing, {}, ".vpas");
    struct Case {
        ProgramTable table;
        std::string unit;
        Texts names;  // in the section's order
    };
    const std::vector<Case> cases = {
        {ProgramTable::Routines, AllUnits, {"main", "Start", "stop", "Spare"}},
        {ProgramTable::Routines, AllWithoutUnknown, {"main", "Start", "stop"}},
        {ProgramTable::Routines, "Motor", {"Start", "stop"}},
        {ProgramTable::Routines, UnknownUnit, {"Spare"}},
        {ProgramTable::Routines, GlobalUnit, {}},
        {ProgramTable::Constants, AllUnits, {"Steps", "mode (ICS)", "Table", "?lstr1 (ICS)"}},
        {ProgramTable::Constants, AllWithoutUnknown, {"Steps", "mode (ICS)", "?lstr1 (ICS)"}},
        {ProgramTable::Constants, "Main", {"?lstr1 (ICS)"}},
        {ProgramTable::Constants, GlobalUnit, {"mode (ICS)"}},
        {ProgramTable::Constants, UnknownUnit, {"Table"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Names(ProgramRowsOf(analysis.tables, c.table, c.unit)), c.names) << c.unit;
    }
    const std::vector<ProgramRow> spare = ProgramRowsOf(analysis.tables, ProgramTable::Routines, UnknownUnit);
    ASSERT_EQ(spare.size(), 1u);
    Texts cells;
    for (int c = 0; c < ProgramColumnCount; ++c) cells.push_back(ProgramCellText(spare[0], ProgramColumn(c)));
    EXPECT_EQ(cells, (Texts{"Spare", "7", "$0050", "_Unknown__"}));
}

TEST(ProgramRows, TheFourOrders) {
    const ListingAnalysis analysis = AnalyseListingBytes(Listing, {}, ".vpas");
    struct Case {
        ProgramOrder order;
        Texts names;
    };
    // Start and stop have one size (16): their names decide, letter case aside.
    const std::vector<Case> cases = {
        {ProgramOrder::Name, {"main", "Spare", "Start", "stop"}},
        {ProgramOrder::Size, {"Start", "stop", "main", "Spare"}},
        {ProgramOrder::Address, {"Start", "main", "stop", "Spare"}},
        {ProgramOrder::Unit, {"main", "Start", "stop", "Spare"}},
    };
    for (const Case& c : cases) {
        std::vector<ProgramRow> rows = ProgramRowsOf(analysis.tables, ProgramTable::Routines, AllUnits);
        SortProgramRows(rows, c.order);
        EXPECT_EQ(Names(rows), c.names) << ProgramOrderNames[std::size_t(c.order)];
    }
    EXPECT_EQ(ProgramOrderAt(2), ProgramOrder::Address);
    EXPECT_EQ(ProgramOrderAt(4), ProgramOrder::Name);
    EXPECT_EQ(ProgramOrderAt(-1), ProgramOrder::Name);
}

TEST(ProgramRows, OrdersAgreeWithAPlainReadingOfTheirRulesOnManyRows) {
    // Random rows with few distinct names, units, sizes and addresses, so that ties are common.
    std::mt19937 random(7);
    const Texts names = {"a", "B", "b", "Init", "init_x", "Z"};
    const Texts units = {"Main", "motor", "_Unknown__"};
    std::vector<ProgramRow> rows;
    for (int i = 0; i < 300; ++i) {
        rows.push_back(ProgramRow{names[random() % names.size()], units[random() % units.size()],
                                  std::uint64_t(random() % 4), std::uint32_t(random() % 5)});
    }
    for (int o = 0; o < ProgramOrderCount; ++o) {
        const ProgramOrder order = ProgramOrder(o);
        std::vector<ProgramRow> sorted = rows;
        SortProgramRows(sorted, order);
        // Consecutive rows never out of order by the rules: the order's key, then name, then unit.
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const ProgramRow& x = sorted[i - 1];
            const ProgramRow& y = sorted[i];
            int key = 0;
            if (order == ProgramOrder::Size) key = x.size > y.size ? -1 : (x.size < y.size ? 1 : 0);
            if (order == ProgramOrder::Address)
                key = x.address < y.address ? -1 : (x.address > y.address ? 1 : 0);
            if (order == ProgramOrder::Unit) key = CompareOrderText(x.unit, y.unit);
            if (key == 0) key = CompareOrderText(x.name, y.name);
            if (key == 0) key = CompareOrderText(x.unit, y.unit);
            EXPECT_LE(key, 0) << ProgramOrderNames[std::size_t(o)] << " at row " << i;
        }
        EXPECT_EQ(sorted.size(), rows.size());
    }
}

TEST(ProgramRows, TheReportLaysOutTheColumnsAsTheVariablesReportDoes) {
    const ListingAnalysis analysis = AnalyseListingBytes(Listing, {}, ".vpas");
    std::vector<ProgramRow> rows = ProgramRowsOf(analysis.tables, ProgramTable::Constants, AllUnits);
    SortProgramRows(rows, ProgramOrder::Size);
    const TextReport report = ProgramReport("/p/Blink.vpxpi", ProgramTable::Constants, AllUnits, rows);
    EXPECT_EQ(report.title, "Constants of project \"Blink\", unit \"All__\"");
    EXPECT_EQ(JoinLines(report.lines), JoinLines({
                                           "Constants of project \"Blink\", unit \"All__\"",
                                           "------------------------------------------",
                                           "Name          Size   Address   Unit/Module",
                                           "------------------------------------------",
                                           "?lstr1 (ICS)  10     $0112     Main",
                                           "Steps         10     $0100     Motor",
                                           "Table         5      $010D     _Unknown__",
                                           "mode (ICS)    3      $010A     _Global__",
                                           "------------------------------------------",
                                       }));
    const TextReport filtered =
        ProgramReport("/p/Blink.vpxpi", ProgramTable::Routines, "Motor",
                      ProgramRowsOf(analysis.tables, ProgramTable::Routines, "Motor"), "st");
    EXPECT_EQ(filtered.lines.front(),
              "Routines of project \"Blink\", unit \"Motor\", names containing \"st\"");
}

TEST(ProgramRows, TheUnitListsRomIsItsRoutinesAndConstants) {
    const ListingAnalysis analysis = AnalyseListingBytes(Listing, {}, ".vpas");
    const UnitTotalsTable totals(analysis.tables, analysis.unitList);
    ASSERT_NE(totals.find("Motor"), nullptr);
    EXPECT_EQ(UnitRomText(*totals.find("Motor")), "42");
    EXPECT_EQ(UnitRomToolTip(*totals.find("Motor")), "32 in routines, 10 in constants");
    EXPECT_EQ(UnitRom(*totals.find(AllUnits)), 51u + 28u);
}

// A routine whose size or address the listing does not give shows "unknown" there, sorts below
// every number, is null in JSON, and is left out of the ROM figures, which say so.
TEST(ProgramRows, ARoutineOfUnknownSizeOrAddressIsShownAsUnknownAndLeftOutOfTheTotals) {
    std::string listing = Listing;
    ReplaceOnce(listing, "0x0040 [16] Motor_stop", "0x0040 [-16] Motor_stop");
    ReplaceOnce(listing, "0x0010 [16] Motor_Start", "0xFFFFFFFFFFFFFFFF [16] Motor_Start");
    const ListingAnalysis analysis = AnalyseListingBytes(listing, {}, ".vpas");
    EXPECT_EQ(analysis.tables.warnings.size(), 2u);
    std::vector<ProgramRow> rows = ProgramRowsOf(analysis.tables, ProgramTable::Routines, "Motor");
    SortProgramRows(rows, ProgramOrder::Size);
    EXPECT_EQ(Names(rows), (Texts{"Start", "stop"}));
    EXPECT_EQ(ProgramCellText(rows[1], ProgramSizeColumn), "unknown");
    EXPECT_EQ(ProgramCellText(rows[0], ProgramAddressColumn), "unknown");
    SortProgramRows(rows, ProgramOrder::Address);
    EXPECT_EQ(Names(rows), (Texts{"Start", "stop"}));
    std::ostringstream csv;
    WriteProgramCsv(rows, csv);
    EXPECT_EQ(csv.str(),
              "Name,Size,Address,Unit/Module\r\nStart,16,unknown,Motor\r\nstop,unknown,$0040,Motor\r\n");
    const Json json =
        ProgramViewJson("P.vpxpi", "P16F887", ProgramTable::Routines, "Motor", ProgramOrder::Address, rows);
    EXPECT_TRUE(json["routines"][0]["address"].is_null());
    EXPECT_TRUE(json["routines"][1]["size"].is_null());
    EXPECT_EQ(json["totals"]["size"], 16);
    EXPECT_EQ(json["totals"]["unknownSizes"], 1);

    const UnitTotalsTable totals(analysis.tables, analysis.unitList);
    EXPECT_EQ(UnitRomText(*totals.find("Motor")), "26");
    EXPECT_EQ(UnitRomToolTip(*totals.find("Motor")),
              "16 in routines (1 of unknown size left out), 10 in constants");
    EXPECT_EQ(totals.find(AllUnits)->routinesOfUnknownSize, 1u);
    EXPECT_EQ(totals.find("Main")->routinesOfUnknownSize, 0u);
    EXPECT_EQ(TotalsJson(*totals.find("Motor"), true)["routinesOfUnknownSize"], 1);
    EXPECT_FALSE(TotalsJson(*totals.find("Main"), true).contains("routinesOfUnknownSize"));
}

TEST(ProgramRows, TheThermostatsBiggestRoutineComesFirstInTheOrderBySize) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    const std::string bytes = ReadFileBytes(CorpusListingFolder("pas-pic18-thermostat") + "/Project.lst");
    const ListingAnalysis analysis = AnalyseListingBytes(bytes, {}, ".vpas");
    std::vector<ProgramRow> rows = ProgramRowsOf(analysis.tables, ProgramTable::Routines, AllUnits);
    ASSERT_EQ(rows.size(), 77u);
    std::uint64_t biggest = 0;
    for (const RoutineItem& procedure : analysis.tables.routines)
        biggest = std::max(biggest, procedure.codeSize.value_or(0));
    SortProgramRows(rows, ProgramOrder::Size);
    EXPECT_EQ(rows.front().size, biggest);
    EXPECT_GT(rows.front().size, rows.back().size);
}

TEST(ProgramReports, OrdersFromTheCommandLine) {
    // Both item indexes and names in any letter case are accepted. Unlike
    // ProgramOrderFromItemIndex, which turns 4 into Name, text that fits no order gives nullopt,
    // so the caller can tell a wrong argument from a chosen order.
    const std::vector<std::pair<std::string, std::optional<ProgramOrder>>> cases = {
        {"0", ProgramOrder::Name},          {"3", ProgramOrder::Unit}, {"SIZE", ProgramOrder::Size},
        {"address", ProgramOrder::Address}, {"4", std::nullopt},       {"procedure", std::nullopt},
        {"overlaid", std::nullopt},         {"", std::nullopt}};
    for (const auto& [text, order] : cases) EXPECT_EQ(ProgramOrderFromText(text), order) << text;
}

TEST(ProgramReports, CsvAndJsonOfAView) {
    const ListingAnalysis analysis = AnalyseListingBytes(Listing, {}, ".vpas");
    // Both routines have size 16, so the section's order, Start before stop, is also what the Size
    // order named in the JSON would give.
    std::vector<ProgramRow> rows = ProgramRowsOf(analysis.tables, ProgramTable::Routines, "Motor");
    std::ostringstream csv;
    WriteProgramCsv(rows, csv);
    EXPECT_EQ(csv.str(), "Name,Size,Address,Unit/Module\r\nStart,16,$0010,Motor\r\nstop,16,$0040,Motor\r\n");
    std::ostringstream json;
    WriteJsonDocument(
        ProgramViewJson("P.vpxpi", "P16F887", ProgramTable::Routines, "Motor", ProgramOrder::Size, rows),
        json);
    // JSON carries addresses as plain decimal numbers where the CSV has "$" and hex digits: $0040
    // becomes 64. Start has 16 for both size and address, so only stop would reveal the two being
    // swapped.
    EXPECT_EQ(json.str(),
              "{\n"
              "  \"project\": \"P.vpxpi\",\n"
              "  \"device\": \"P16F887\",\n"
              "  \"unit\": \"Motor\",\n"
              "  \"order\": \"Size\",\n"
              "  \"routines\": [\n"
              "    {\"name\": \"Start\", \"size\": 16, \"address\": 16, \"unit\": \"Motor\"},\n"
              "    {\"name\": \"stop\", \"size\": 16, \"address\": 64, \"unit\": \"Motor\"}\n"
              "  ],\n"
              "  \"totals\": {\"routines\": 2, \"size\": 32}\n"
              "}\n");
}
