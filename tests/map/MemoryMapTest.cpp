// The memory map's layout: rows and bands, pieces and lanes, shared bytes, legend, totals, texts.
#include "core/listing/Engine.h"
#include "core/map/MemoryMap.h"
#include "core/map/MemoryMapSvg.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace kavrel;

namespace {

const VariableItem& Named(const AnalysisTables& tables, const std::string& name) {
    for (const VariableItem& variable : tables.Variables) {
        if (variable.Name == name) return variable;
    }
    throw std::runtime_error("no variable " + name);
}

std::string RowText(const MapRow& row) {
    return (row.kind == MapRowKind::Band ? "band " : "") + MapAddressText(row.address) + " " +
           std::to_string(row.bytes);
}

// A: a global overlaid by B; D a register inside both (not counted); C wraps into the next row;
// then a long gap (a band), a gap of five empty rows (a band) and one of four (kept as rows).
AnalysisTables Fixture() {
    return TablesOf({
        {"A", 4, 0x20, GlobalModule, ""},
        {"B", 2, 0x22, "Unit1", "_Work"},
        {"C", 4, 0x2E, "Unit1", ""},
        {"D", 1, 0x22, UnknownModule, ""},
        {"E", 1, 0x200, "Unit2", ""},
        {"F", 1, 0x260, "Unit2", ""},
        {"G", 1, 0x2B0, "Unit2", ""},
    });
}

TEST(MemoryMapTest, RowsCollapseRunsOfMoreThanFourEmptyRowsIntoBands) {
    const AnalysisTables tables = Fixture();
    const MemoryMap map = MemoryMapOf(tables, AllModules, 16);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < map.RowCount(); ++i) rows.push_back(RowText(map.Row(i)));
    EXPECT_EQ(JoinLines(rows),
              JoinLines({"$0020 16", "$0030 16", "band $0040 448", "$0200 16", "band $0210 80", "$0260 16",
                         "$0270 16", "$0280 16", "$0290 16", "$02A0 16", "$02B0 16"}));
    EXPECT_EQ(BandText(448), "448 bytes without a variable shown");
    EXPECT_EQ(map.RowOf(0x45), std::optional<std::size_t>(2));
    EXPECT_EQ(map.RowOf(0x2A3), std::optional<std::size_t>(9));
    EXPECT_EQ(map.RowOf(0x10), std::nullopt);
    EXPECT_EQ(map.RowOf(0x2C0), std::nullopt);

    // Another width, other rows: 0x40..0x1FF is 7 empty rows of 64, 0x240 one.
    const MemoryMap wide = MemoryMapOf(tables, AllModules, 64);
    rows.clear();
    for (std::size_t i = 0; i < wide.RowCount(); ++i) rows.push_back(RowText(wide.Row(i)));
    EXPECT_EQ(JoinLines(rows), JoinLines({"$0000 64", "band $0040 448", "$0200 64", "$0240 64", "$0280 64"}));
}

TEST(MemoryMapTest, PiecesWrapFromRowToRowAndOverlappingOnesTakeLanes) {
    const AnalysisTables tables = Fixture();
    const MemoryMap map = MemoryMapOf(tables, AllModules, 16);
    std::vector<std::string> pieces;
    for (const MapPiece& piece : map.PiecesInRows(0, map.RowCount())) {
        pieces.push_back(piece.variable->Name + " row " + std::to_string(piece.row) + " " +
                         MapAddressText(piece.begin) + "-" + MapAddressText(piece.end) + " lane " +
                         std::to_string(piece.lane) + "/" + std::to_string(piece.lanes) +
                         (piece.first ? " first" : "") + (piece.last ? " last" : ""));
    }
    EXPECT_EQ(JoinLines(pieces), JoinLines({
                                     "A row 0 $0020-$0024 lane 0/3 first last",
                                     "B row 0 $0022-$0024 lane 1/3 first last",
                                     "D row 0 $0022-$0023 lane 2/3 first last",
                                     "C row 0 $002E-$0030 lane 0/1 first",
                                     "C row 1 $0030-$0032 lane 0/1 last",
                                     "E row 3 $0200-$0201 lane 0/1 first last",
                                     "F row 5 $0260-$0261 lane 0/1 first last",
                                     "G row 10 $02B0-$02B1 lane 0/1 first last",
                                 }));
    // Asking for some rows gives the pieces of those rows only.
    const std::vector<MapPiece> second = map.PiecesInRows(1, 3);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].variable->Name, "C");
    EXPECT_EQ(second[0].row, 1u);

    std::vector<std::string> at;
    for (const VariableItem* variable : map.VariablesAt(0x22)) at.push_back(variable->Name);
    EXPECT_EQ(JoinLines(at), JoinLines({"A", "B", "D"}));
    EXPECT_TRUE(map.VariablesAt(0x24).empty());
}

TEST(MemoryMapTest, SharedBytesCountCountedVariablesOfTheWholeListing) {
    const AnalysisTables tables = Fixture();
    struct Case {
        std::string unit;
        std::size_t sharedRuns;
    } cases[] = {
        {AllModules, 1},
        // B alone is shown, A overlays it from another unit: still shared, as Overlaid says.
        {"Unit1", 1},
        {"Unit2", 0},
        // The register at 0x22 is not counted, and alone it shares nothing.
        {UnknownModule, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const MemoryMap map = MemoryMapOf(tables, c.unit, 16);
        const std::vector<SharedRun> runs = map.SharedInRows(0, map.RowCount());
        ASSERT_EQ(runs.size(), c.sharedRuns);
        if (c.sharedRuns == 1) {
            EXPECT_EQ(runs[0].row, 0u);
            EXPECT_EQ(runs[0].begin, 0x22u);
            EXPECT_EQ(runs[0].end, 0x24u);
            EXPECT_EQ(runs[0].sharers, 2u);
            EXPECT_EQ(map.Totals().sharedAddresses, 2u);
        }
    }
    const MemoryMap all = MemoryMapOf(tables, AllModules, 16);
    EXPECT_EQ(all.SharersAt(0x22), 2u);
    EXPECT_EQ(all.SharersAt(0x21), 1u);
}

TEST(MemoryMapTest, LegendAndTotals) {
    const AnalysisTables tables = Fixture();
    const MemoryMap map = MemoryMapOf(tables, AllModules, 32);
    std::vector<std::string> legend;
    for (const LegendEntry& entry : map.Legend()) {
        legend.push_back(entry.unit + ": " + LegendText(entry));
    }
    EXPECT_EQ(JoinLines(legend), JoinLines({"Unit1: 2 variables, 6 bytes, 6 addresses",
                                            "Unit2: 3 variables, 3 bytes, 3 addresses",
                                            "_Global__: 1 variable, 4 bytes, 4 addresses",
                                            "_Unknown__: 1 variable, 1 byte, 1 address"}));
    const MapTotals& totals = map.Totals();
    EXPECT_EQ(totals.variables, 7u);
    EXPECT_EQ(totals.addressesInUse, tables.AddressUse.AddressesInUse());
    EXPECT_EQ(totals.addressesInUse, 11u);
    EXPECT_EQ(totals.sharedAddresses, 2u);
    EXPECT_EQ(totals.lowest, 0x20u);
    EXPECT_EQ(totals.highest, 0x2B0u);
    EXPECT_EQ(totals.span, 0x291u);
    EXPECT_EQ(TotalsText(totals),
              "Addresses in use: 11; shared addresses: 2; span: $0020 to $02B0, 657 bytes");

    const MemoryMap none = MemoryMapOf(tables, "NoSuchUnit", 32);
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(none.RowCount(), 0u);
    EXPECT_TRUE(none.PiecesInRows(0, 10).empty());
    EXPECT_EQ(TotalsText(none.Totals()), "No variables shown");
}

TEST(MemoryMapTest, ColoursAreStableAndDistinctWithinAListing) {
    // Pinned: a hash that changes between runs or platforms (std::hash) would change them.
    EXPECT_EQ(ColourHex(UnitColour("Blink")), "#ffed6f");
    EXPECT_EQ(ColourHex(UnitColour("Leds")), "#7fc97f");
    EXPECT_EQ(ColourHex(UnitColour(UnknownModule)), "#b0b0b0");
    // Grey belongs to "_Unknown__" alone.
    for (const char* unit : {"", "Blink", "Leds", "_Global__", "__Lib_Math", "main", "Unit1", "Unit2"}) {
        const MapColour colour = UnitColour(unit);
        EXPECT_FALSE(colour.red == colour.green && colour.green == colour.blue) << unit;
    }

    // Unit9 and Unit14 pick the same palette entry; in one listing they get two colours, the
    // same in the map of every unit, and Unit14 (first by name, bytes compared) keeps its own.
    ASSERT_EQ(UnitColour("Unit9"), UnitColour("Unit14"));
    const AnalysisTables tables = TablesOf(
        {{"a", 1, 0x10, "Unit9", ""}, {"b", 1, 0x11, "Unit14", ""}, {"r", 1, 0x12, UnknownModule, ""}});
    const MemoryMap all = MemoryMapOf(tables, AllModules, 16);
    EXPECT_NE(all.ColourOf("Unit9"), all.ColourOf("Unit14"));
    EXPECT_EQ(all.ColourOf("Unit14"), MemoryMapOf(tables, "Unit14", 16).ColourOf("Unit14"));
    EXPECT_EQ(all.ColourOf("Unit14"), MemoryMapOf(tables, "Unit9", 32).ColourOf("Unit14"));
    EXPECT_EQ(all.ColourOf("Unit14"), UnitColour("Unit14"));
    EXPECT_EQ(all.ColourOf(UnknownModule), UnitColour(UnknownModule));
    for (const LegendEntry& entry : all.Legend())
        EXPECT_EQ(entry.colour, all.ColourOf(entry.unit)) << entry.unit;
}

TEST(MemoryMapTest, FarApartAndHugeVariablesNeedNoRowObjects) {
    // A variable of 256 MiB and one at the top of the address range: 2^24 rows and a band.
    const AnalysisTables tables = TablesOf({
        {"Low", 1, 0x0, "U", ""},
        {"Huge", 0x10000000, 0x100, "U", ""},
        {"Top", 4, 0x1FFFFFFC, "U", ""},
    });
    const MemoryMap map = MemoryMapOf(tables, AllModules, 16);
    EXPECT_EQ(map.RowCount(), 0x1000004u);
    const std::size_t middle = 0x800000;
    const std::vector<MapPiece> pieces = map.PiecesInRows(middle, middle + 3);
    ASSERT_EQ(pieces.size(), 3u);
    for (const MapPiece& piece : pieces) {
        EXPECT_EQ(piece.variable->Name, "Huge");
        EXPECT_EQ(piece.end - piece.begin, 16u);
    }
    EXPECT_EQ(map.Row(map.RowCount() - 1).address, 0x1FFFFFF0u);
    EXPECT_EQ(map.Row(map.RowCount() - 2).kind, MapRowKind::Band);
    EXPECT_EQ(map.VariablesAt(0x1FFFFFFF).size(), 1u);
    EXPECT_EQ(map.Totals().span, 0x20000000u);
}

TEST(MemoryMapTest, TextsOfTheMap) {
    const struct {
        std::uint64_t number;
        const char* grouped;
    } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {3584, "3,584"}, {536870912, "536,870,912"}};
    for (const auto& n : numbers) EXPECT_EQ(GroupedNumber(n.number), n.grouped);
    EXPECT_EQ(BandText(3584), "3,584 bytes without a variable shown");
    EXPECT_EQ(MapAddressText(0x20), "$0020");
    EXPECT_EQ(MapAddressText(0x100000000ull), "$100000000");
    EXPECT_EQ(MemoryMapTitle("/home/me/Blink.vpxpi", "All__"),
              "Memory map of project \"Blink\", unit \"All__\"");

    const AnalysisTables tables = Fixture();
    EXPECT_EQ(JoinLines(MemoryMapOf(tables, AllModules, 16).DetailsOf(Named(tables, "B"))),
              JoinLines({"B", "Size: 2", "Address: $0022", "local to Unit/Module: Unit1",
                         "local to Procedure/Function: Work", "Overlaid: 100%"}));
}

TEST(MemoryMapTest, XmlTextFromLatin1) {
    const struct {
        std::string latin1;
        std::string xml;
    } cases[] = {
        {"plain_1", "plain_1"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\xFF\x80", "\xC3\xBF\xC2\x80"},
        {std::string("x\0y", 3), "x\xEF\xBF\xBDy"},
        {"\x01\x1F\x0B", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"tab\there", "tab\there"},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlText(c.latin1), c.xml) << c.latin1;
}

// The example: the overlaid locals of Show_Pattern and Rotate_Left (and Wait_Ticks') are shared,
// the globals are not, and byte $0029 between them is free.
TEST(MemoryMapTest, ExampleShowsOverlaidLocalsAsSharedBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "the example's compiler and register names are found through its Wine prefix";
#else
    setenv("WINEPREFIX", KAVREL_SOURCE_DIR "/examples/wineprefix", 1);
#endif
    const ProjectAnalysis project = AnalyseProject(KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi");
    const MemoryMap map = MemoryMapOf(project.listing.tables, AllModules, 16);
    ASSERT_EQ(map.RowCount(), 1u);
    EXPECT_EQ(map.Row(0).address, 0x20u);

    std::set<std::string> shared, unshared;
    for (const MapPiece& piece : map.PiecesInRows(0, 1)) {
        bool isShared = false;
        for (std::uint64_t a = piece.begin; a < piece.end; ++a) isShared |= map.SharersAt(a) >= 2;
        const std::string key =
            piece.variable->Name + "/" + std::string(ProcedureText(piece.variable->Procedure));
        (isShared ? shared : unshared).insert(key);
    }
    for (const char* local : {"value (FARG)/Show_Pattern", "bits/Show_Pattern", "value (FARG)/Rotate_Left",
                              "carry/Rotate_Left", "local_result/Rotate_Left"}) {
        EXPECT_TRUE(shared.count(local)) << local;
    }
    for (const char* global : {"pattern/", "speed/", "tick_count/"})
        EXPECT_TRUE(unshared.count(global)) << global;

    std::vector<std::string> runs;
    for (const SharedRun& run : map.SharedInRows(0, 1)) {
        runs.push_back(MapAddressText(run.begin) + "-" + MapAddressText(run.end) + " " +
                       std::to_string(run.sharers));
    }
    EXPECT_EQ(JoinLines(runs), JoinLines({"$0024-$0026 3", "$0026-$0027 2"}));
    EXPECT_TRUE(map.VariablesAt(0x29).empty());
    EXPECT_EQ(map.Totals().addressesInUse, 11u);
    EXPECT_EQ(map.Totals().span, 12u);
}

}  // namespace
