// Per-unit totals: counts, bytes, RAM in use with overlays counted once, code sizes, on a fixture and the
// corpus.
#include "core/listing/Engine.h"
#include "core/reports/UnitTotals.h"
#include "core/reports/VariableRows.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace kavrel;

namespace {

ListingAnalysis Analyse(const std::string& listing) { return AnalyseListingBytes(listing, {}, ".vpas"); }

TEST(UnitTotalsTest, EveryEntryOfTheUnitList) {
    // Motor: speed and i overlap at 0x21; R0 is nobody's (_Unknown__) and overlaps _counter;
    // the routine Lost has no label, so no unit, and a size that is not a number.
    const ListingAnalysis analysis = Analyse(
        "Motor_Start:\n;Motor.vpas,10 :: begin\n0x0010\t0x1283\n"
        "_main:\n;Blink.vpas,5 :: begin\n0x0020\t0x1283\n"
        "//** Routines locations **\n//\n//\n"
        "0x0010 [16] Motor_Start\n0x0020 [12] _main\n0x0030 [7] Spare\n0x0040 [abc] Lost\n"
        "//** Variables locations **\n//\n//\n"
        "0x0020 [2] Motor_speed\n0x0021 [1] Motor_Start_i\n0x0024 [4] _counter\n"
        "0x0026 [4] R0\n0x0031 [8] Blink_buffer\n");
    const UnitTotalsTable totals(analysis.tables, analysis.unitList);
    const std::vector<UnitTotals> expected = {
        // RAM in use of the whole program leaves R0 out: 0x20-0x21, 0x24-0x27, 0x31-0x38.
        {"All__", 5, 19, 14, 35, 0, 1},
        {"All__without_Unknown", 4, 15, 14, 28},
        {"Blink", 1, 8, 8, 12},
        {"Motor", 2, 3, 2, 16},
        {"_Global__", 1, 4, 4, 0},
        // R0 at its own addresses; Spare and Lost (of unknown size, left out) have no unit.
        {"_Unknown__", 1, 4, 4, 7, 0, 1},
    };
    EXPECT_EQ(totals.rows(), expected);
    ASSERT_NE(totals.find("Motor"), nullptr);
    EXPECT_EQ(totals.find("Motor")->ramInUse, 2u);
    EXPECT_EQ(totals.find("MOTOR"), nullptr);

    // The routine sizes as the parser keeps them.
    std::vector<std::optional<std::uint64_t>> sizes;
    for (const RoutineItem& procedure : analysis.tables.routines) sizes.push_back(procedure.codeSize);
    EXPECT_EQ(sizes, (std::vector<std::optional<std::uint64_t>>{16, 12, 7, std::nullopt}));
}

TEST(UnitTotalsTest, RoutineSizesThatAreNoNumbersInRangeAreUnknown) {
    const std::string head = "//** Routines locations **\n//\n//\n";
    const struct {
        const char* line;
        std::optional<std::uint64_t> size;
    } cases[] = {{"0x10 [24] R", 24},
                 {"0x10 [ 0x1F ] R", 31},
                 {"0x10 [0] R", 0},
                 {"0x10 [4294967295] R", 4294967295},
                 {"0x10 [4294967296] R", std::nullopt},
                 {"0x10 [] R", std::nullopt},
                 {"0x10 [-4] R", std::nullopt},
                 {"0x10 [12K] R", std::nullopt},
                 {"0x10 [0xFFFFFFFFFFFFFFFF] R", std::nullopt},
                 {"0x10 [99999999999999999999] R", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ListingAnalysis analysis = Analyse(head + c.line + "\n");
        ASSERT_EQ(analysis.tables.routines.size(), 1u);
        EXPECT_EQ(analysis.tables.routines[0].codeSize, c.size);
    }
}

// The totals of every corpus listing against a count made the slow, obvious way from the
// variables report's rows of each entry.
TEST(UnitTotalsTest, AgreeWithTheVariableRowsOnTheCorpus) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    for (const std::string& name : CorpusListingNames()) {
        SCOPED_TRACE(name);
        const std::string listing = ReadFileBytes(CorpusListingFolder(name) + "/Project.lst");
        const ListingAnalysis analysis = AnalyseListingBytes(listing, {}, "");
        const UnitTotalsTable totals(analysis.tables, analysis.unitList);
        ASSERT_EQ(totals.rows().size(), analysis.unitList.size());
        std::uint64_t code = 0;
        for (const RoutineItem& procedure : analysis.tables.routines) code += procedure.codeSize.value_or(0);
        for (std::size_t i = 0; i < analysis.unitList.size(); ++i) {
            const std::string& unit = analysis.unitList[i];
            const UnitTotals& row = totals.rows()[i];
            EXPECT_EQ(row.name, unit);
            std::uint64_t bytes = 0;
            std::set<std::uint64_t> addresses;
            const std::vector<VariableRow> rows = VariableRowsOf(analysis.tables, unit);
            for (const VariableRow& r : rows) {
                bytes += r.variable->size;
                if (r.variable->unit == UnknownUnit && unit != UnknownUnit) continue;
                for (std::uint64_t a = r.variable->address;
                     a < std::uint64_t(r.variable->address) + r.variable->size; ++a) {
                    addresses.insert(a);
                }
            }
            EXPECT_EQ(row.variables, rows.size()) << unit;
            EXPECT_EQ(row.bytes, bytes) << unit;
            EXPECT_EQ(row.ramInUse, addresses.size()) << unit;
            if (unit == AllUnits) {
                EXPECT_EQ(row.codeSize, code);
            }
        }
        EXPECT_EQ(totals.find(AllUnits)->ramInUse, analysis.tables.addressUse.addressesInUse());
        std::uint64_t byUnits = 0;
        for (const UnitTotals& row : totals.rows()) {
            if (row.name != AllUnits && row.name != AllWithoutUnknown) byUnits += row.codeSize;
        }
        EXPECT_EQ(byUnits, code) << "every routine's size belongs to exactly one entry";
    }
}

}  // namespace

TEST(UnitTotalsTest, ConstantsAreDividedAmongTheEntriesAsTheRoutinesAre) {
    // Motor's table by its prefix, a global's initial value, one that nothing claims.
    const ListingAnalysis analysis = Analyse(
        "Motor_Start:\n;Motor.vpas,10 :: begin\n0x0010\t0x1283\n"
        "//** Routines locations **\n//\n//\n0x0010 [16] Motor_Start\n"
        "//** Constants locations ** \n//\n//\n"
        "0x0100 [10] Motor_Steps\n0x010A [3] ?ICS_mode\n0x010D [5] Table\n");
    const UnitTotalsTable totals(analysis.tables, analysis.unitList);
    std::vector<std::pair<std::string, std::uint64_t>> constants;
    for (const UnitTotals& unit : totals.rows()) constants.emplace_back(unit.name, unit.constantsSize);
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {"All__", 18}, {"All__without_Unknown", 13}, {"Motor", 10}, {"_Global__", 3}, {"_Unknown__", 5}};
    EXPECT_EQ(constants, expected);
    EXPECT_EQ(totals.find("Motor")->codeSize, 16u);
}
