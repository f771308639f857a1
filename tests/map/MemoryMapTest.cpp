// The memory map's layout: rows and bands, pieces and lanes, shared bytes, legend, totals, texts.
#include "core/listing/Capacity.h"
#include "core/listing/Engine.h"
#include "core/map/MemoryMap.h"
#include "core/map/MemoryMapSvg.h"
#include "core/project/ProjectLoad.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using namespace kavrel;

namespace {

const VariableItem& Named(const AnalysisTables& tables, const std::string& name) {
    for (const VariableItem& variable : tables.variables) {
        if (variable.name == name) return variable;
    }
    throw std::runtime_error("no variable " + name);
}

std::string RowText(const MapRow& row) {
    const std::string kind = row.kind == MapRowKind::Band           ? "band "
                             : row.kind == MapRowKind::VariableBand ? row.variable->name + " band "
                                                                    : "";
    return kind + MapAddressText(row.address) + " " + std::to_string(row.bytes);
}

// A: a global overlaid by B; D a register inside both (not counted); C wraps into the next row;
// then a long gap (a band), a gap of five empty rows (a band) and one of four (kept as rows).
AnalysisTables Fixture() {
    return TablesOf({
        {"A", 4, 0x20, GlobalUnit, ""},
        {"B", 2, 0x22, "Unit1", "_Work"},
        {"C", 4, 0x2E, "Unit1", ""},
        {"D", 1, 0x22, UnknownUnit, ""},
        {"E", 1, 0x200, "Unit2", ""},
        {"F", 1, 0x260, "Unit2", ""},
        {"G", 1, 0x2B0, "Unit2", ""},
    });
}

TEST(MemoryMapTest, RowsCollapseRunsOfMoreThanFourEmptyRowsIntoBands) {
    const AnalysisTables tables = Fixture();
    const MemoryMap map = MemoryMapOf(tables, AllUnits, 16);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < map.rowCount(); ++i) rows.push_back(RowText(map.row(i)));
    EXPECT_EQ(JoinLines(rows),
              JoinLines({"$0020 16", "$0030 16", "band $0040 448", "$0200 16", "band $0210 80", "$0260 16",
                         "$0270 16", "$0280 16", "$0290 16", "$02A0 16", "$02B0 16"}));
    EXPECT_EQ(BandText(448), "448 bytes without a variable shown");
    EXPECT_EQ(map.rowOf(0x45), std::optional<std::size_t>(2));
    EXPECT_EQ(map.rowOf(0x2A3), std::optional<std::size_t>(9));
    EXPECT_EQ(map.rowOf(0x10), std::nullopt);
    EXPECT_EQ(map.rowOf(0x2C0), std::nullopt);

    // Another width, other rows: 0x40..0x1FF is 7 empty rows of 64, 0x240 one.
    const MemoryMap wide = MemoryMapOf(tables, AllUnits, 64);
    rows.clear();
    for (std::size_t i = 0; i < wide.rowCount(); ++i) rows.push_back(RowText(wide.row(i)));
    EXPECT_EQ(JoinLines(rows), JoinLines({"$0000 64", "band $0040 448", "$0200 64", "$0240 64", "$0280 64"}));
}

TEST(MemoryMapTest, PiecesWrapFromRowToRowAndOverlappingOnesTakeLanes) {
    const AnalysisTables tables = Fixture();
    const MemoryMap map = MemoryMapOf(tables, AllUnits, 16);
    std::vector<std::string> pieces;
    for (const MapPiece& piece : map.piecesInRows(0, map.rowCount())) {
        pieces.push_back(piece.variable->name + " row " + std::to_string(piece.row) + " " +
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
    const std::vector<MapPiece> second = map.piecesInRows(1, 3);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].variable->name, "C");
    EXPECT_EQ(second[0].row, 1u);

    // A lane is free again after its last piece: "Long" keeps lane 0, the short ones reuse lane 1.
    const AnalysisTables nested = TablesOf({{"Long", 4, 0x40, "U", ""},
                                            {"s1", 1, 0x40, "U", ""},
                                            {"s2", 1, 0x41, "V", ""},
                                            {"s3", 2, 0x42, "W", ""},
                                            {"s4", 1, 0x42, "W", ""}});
    std::vector<std::string> lanes;
    for (const MapPiece& piece : MemoryMapOf(nested, AllUnits, 16).piecesInRows(0, 1))
        lanes.push_back(piece.variable->name + " " + std::to_string(piece.lane) + "/" +
                        std::to_string(piece.lanes));
    EXPECT_EQ(JoinLines(lanes), JoinLines({"Long 0/3", "s1 1/3", "s2 1/3", "s3 1/3", "s4 2/3"}));

    std::vector<std::string> at;
    for (const VariableItem* variable : map.variablesAt(0x22)) at.push_back(variable->name);
    EXPECT_EQ(JoinLines(at), JoinLines({"A", "B", "D"}));
    EXPECT_TRUE(map.variablesAt(0x24).empty());
}

TEST(MemoryMapTest, SharedBytesCountCountedVariablesOfTheWholeListing) {
    const AnalysisTables tables = Fixture();
    struct Case {
        std::string unit;
        std::size_t sharedRuns;
    } cases[] = {
        {AllUnits, 1},
        // B alone is shown, A overlays it from another unit: still shared, as Overlaid says.
        {"Unit1", 1},
        {"Unit2", 0},
        // The register at 0x22 is not counted, and alone it shares nothing.
        {UnknownUnit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const MemoryMap map = MemoryMapOf(tables, c.unit, 16);
        const std::vector<SharedRun> runs = map.sharedInRows(0, map.rowCount());
        ASSERT_EQ(runs.size(), c.sharedRuns);
        if (c.sharedRuns == 1) {
            EXPECT_EQ(runs[0].row, 0u);
            EXPECT_EQ(runs[0].begin, 0x22u);
            EXPECT_EQ(runs[0].end, 0x24u);
            EXPECT_EQ(runs[0].sharers, 2u);
            EXPECT_EQ(runs[0].runBegin, 0x22u);
            EXPECT_EQ(runs[0].runEnd, 0x24u);
            EXPECT_EQ(map.totals().sharedAddresses, 2u);
        }
    }
    const MemoryMap all = MemoryMapOf(tables, AllUnits, 16);
    EXPECT_EQ(all.sharersAt(0x22), 2u);
    EXPECT_EQ(all.sharersAt(0x21), 1u);
}

TEST(MemoryMapTest, LegendAndTotals) {
    const AnalysisTables tables = Fixture();
    const MemoryMap map = MemoryMapOf(tables, AllUnits, 32);
    std::vector<std::string> legend;
    for (const LegendEntry& entry : map.legend()) {
        legend.push_back(entry.unit + ": " + LegendText(entry));
    }
    EXPECT_EQ(JoinLines(legend), JoinLines({"Unit1: 2 variables, 6 bytes, 6 addresses",
                                            "Unit2: 3 variables, 3 bytes, 3 addresses",
                                            "_Global__: 1 variable, 4 bytes, 4 addresses",
                                            "_Unknown__: 1 variable, 1 byte, 1 address"}));
    const MapTotals& totals = map.totals();
    EXPECT_EQ(totals.variables, 7u);
    EXPECT_EQ(totals.addressesInUse, tables.addressUse.addressesInUse());
    EXPECT_EQ(totals.addressesInUse, 11u);
    EXPECT_EQ(totals.sharedAddresses, 2u);
    EXPECT_EQ(totals.lowest, 0x20u);
    EXPECT_EQ(totals.highest, 0x2B0u);
    EXPECT_EQ(totals.span, 0x291u);
    // Without the device's RAM, the gap between every variable of the listing, registers too:
    // $0032 to $01FF, which may not be RAM at all.
    EXPECT_EQ(totals.largestFreeBegin, 0x32u);
    EXPECT_EQ(totals.largestFreeBytes, 0x1CEu);
    EXPECT_FALSE(totals.ramKnown);
    EXPECT_EQ(TotalsText(totals),
              "11 bytes in use, 2 of them shared; largest gap between the variables $0032 to "
              "$01FF, 462 bytes (the device's RAM is not known)");
    // A unit's map names the listing's free block too: free RAM is free of every unit.
    EXPECT_EQ(MemoryMapOf(tables, "Unit2", 32).totals().largestFreeBegin, 0x32u);

    const MemoryMap none = MemoryMapOf(tables, "NoSuchUnit", 32);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.rowCount(), 0u);
    EXPECT_TRUE(none.piecesInRows(0, 10).empty());
    EXPECT_EQ(TotalsText(none.totals()), "No variables shown");
}

TEST(MemoryMapTest, UnitsTakeThePaletteInTheLegendsOrderInEveryMapOfTheListing) {
    // Unit names out of order, "_Unknown__" among them, and a unit without a variable shown in
    // Unit2's map: the colours follow the legend's order over the whole listing.
    const AnalysisTables tables = TablesOf({{"a", 1, 0x10, "zeta", ""},
                                            {"b", 1, 0x11, "Alpha", ""},
                                            {"r", 1, 0x12, UnknownUnit, ""},
                                            {"c", 1, 0x13, "beta", ""},
                                            {"d", 1, 0x14, GlobalUnit, ""}});
    const MemoryMap all = MemoryMapOf(tables, AllUnits, 16);
    std::vector<std::string> order;
    for (const LegendEntry& entry : all.legend()) order.push_back(entry.unit);
    EXPECT_EQ(JoinLines(order), JoinLines({"Alpha", "beta", "zeta", "_Global__", "_Unknown__"}));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(all.colourOf(order[i]), PaletteColour(i)) << order[i];
    EXPECT_EQ(all.colourOf(UnknownUnit), UnknownGrey);
    for (const LegendEntry& entry : all.legend())
        EXPECT_EQ(entry.colour, all.colourOf(entry.unit)) << entry.unit;
    for (const char* unit : {"zeta", "beta", GlobalUnit.c_str()}) {
        const MemoryMap one = MemoryMapOf(tables, unit, 32);
        for (const std::string& other : order)
            EXPECT_EQ(one.colourOf(other), all.colourOf(other)) << unit << " " << other;
        ASSERT_EQ(one.legend().size(), 1u);
        EXPECT_EQ(one.legend()[0].colour, all.colourOf(unit));
    }
}

TEST(MemoryMapTest, FarApartAndHugeVariablesNeedNoRowObjects) {
    // A variable of 256 MiB and one at the top of the address range.
    const AnalysisTables tables = TablesOf({
        {"Low", 1, 0x0, "U", ""},
        {"Huge", 0x10000000, 0x100, "U", ""},
        {"Top", 4, 0x1FFFFFFC, "U", ""},
    });
    // Collapsed: the huge variable is one band between its first and its last row.
    const MemoryMap map = MemoryMapOf(tables, AllUnits, 16);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < map.rowCount(); ++i) rows.push_back(RowText(map.row(i)));
    EXPECT_EQ(JoinLines(rows), JoinLines({"$0000 16", "band $0010 240", "Huge band $0100 268435456",
                                          "band $10000100 268435184", "$1FFFFFF0 16"}));
    EXPECT_EQ(map.row(2).kind, MapRowKind::VariableBand);
    EXPECT_EQ(map.row(2).variable->name, "Huge");
    EXPECT_EQ(map.rowOf(0x8000000), std::optional<std::size_t>(2));
    EXPECT_EQ(map.variablesAt(0x1FFFFFFF).size(), 1u);
    EXPECT_EQ(map.totals().span, 0x20000000u);

    // Expanded, its 2^24 rows are rows, still without an object per row.
    MapOptions options;
    options.rowWidth = 16;
    options.expanded = {&tables.variables[1]};
    const MemoryMap expanded = MemoryMapOf(tables, AllUnits, options);
    EXPECT_EQ(expanded.rowCount(), 0x1000004u + 1u);  // and the heading over its rows
    EXPECT_EQ(expanded.row(2).kind, MapRowKind::Heading);
    const std::size_t middle = 0x800000;
    const std::vector<MapPiece> pieces = expanded.piecesInRows(middle, middle + 3);
    ASSERT_EQ(pieces.size(), 3u);
    for (const MapPiece& piece : pieces) {
        EXPECT_EQ(piece.variable->name, "Huge");
        EXPECT_EQ(piece.end - piece.begin, 16u);
    }
    EXPECT_EQ(expanded.row(expanded.rowCount() - 1).address, 0x1FFFFFF0u);
    EXPECT_EQ(expanded.row(expanded.rowCount() - 2).kind, MapRowKind::Band);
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
    EXPECT_EQ(JoinLines(MemoryMapOf(tables, AllUnits, 16).detailsOf(Named(tables, "B"))),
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
    const ProjectAnalysis project = LoadProject(KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi");
    const MemoryMap map = MemoryMapOf(project.listing->tables, AllUnits, 16);
    ASSERT_EQ(map.rowCount(), 1u);
    EXPECT_EQ(map.row(0).address, 0x20u);

    std::set<std::string> shared, unshared;
    for (const MapPiece& piece : map.piecesInRows(0, 1)) {
        bool isShared = false;
        for (std::uint64_t a = piece.begin; a < piece.end; ++a) isShared |= map.sharersAt(a) >= 2;
        const std::string key =
            piece.variable->name + "/" + std::string(RoutineText(piece.variable->routine));
        (isShared ? shared : unshared).insert(key);
    }
    for (const char* local : {"value (FARG)/Show_Pattern", "bits/Show_Pattern", "value (FARG)/Rotate_Left",
                              "carry/Rotate_Left", "local_result/Rotate_Left"}) {
        EXPECT_TRUE(shared.count(local)) << local;
    }
    for (const char* global : {"pattern/", "speed/", "tick_count/"})
        EXPECT_TRUE(unshared.count(global)) << global;

    std::vector<std::string> runs;
    for (const SharedRun& run : map.sharedInRows(0, 1)) {
        runs.push_back(MapAddressText(run.begin) + "-" + MapAddressText(run.end) + " " +
                       std::to_string(run.sharers));
    }
    // $0024 and $0025 have three sharers each, but not the same three: two runs.
    EXPECT_EQ(JoinLines(runs), JoinLines({"$0024-$0025 3", "$0025-$0026 3", "$0026-$0027 2"}));
    EXPECT_TRUE(map.variablesAt(0x29).empty());
    EXPECT_EQ(map.totals().addressesInUse, 11u);
    EXPECT_EQ(map.totals().span, 12u);
}

TEST(MemoryMapTest, LongRunsOfRowsOfOneVariableCollapseIntoItsBand) {
    // Big: 200 bytes from $0105 to $01CC. Small sits in its row $0150: the rows $0110 to $0140 (four)
    // stay rows, $0160 to $01B0 (six) become Big's band; the rows Big shares with nothing but its
    // own start and end stay rows.
    const AnalysisTables tables = TablesOf({
        {"Big", 200, 0x105, "U", ""},
        {"Small", 1, 0x150, "U", ""},
        {"After", 2, 0x1D0, "U", ""},
    });
    const MemoryMap map = MemoryMapOf(tables, AllUnits, 16);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < map.rowCount(); ++i) rows.push_back(RowText(map.row(i)));
    EXPECT_EQ(JoinLines(rows), JoinLines({"$0100 16", "$0110 16", "$0120 16", "$0130 16", "$0140 16",
                                          "$0150 16", "Big band $0160 96", "$01C0 16", "$01D0 16"}));
    const MapRow band = map.row(6);
    ASSERT_EQ(band.kind, MapRowKind::VariableBand);
    EXPECT_EQ(band.variable, &tables.variables[0]);
    EXPECT_EQ(VariableBandText(*band.variable), "Big: 200 bytes, $0105 to $01CC");
    EXPECT_TRUE(map.hasVariableBands());
    EXPECT_EQ(map.rowOf(0x1A7), std::optional<std::size_t>(6));
    EXPECT_EQ(map.rowOf(0x1C0), std::optional<std::size_t>(7));
    // The rows on either side hold Big's pieces; the band none.
    for (const MapPiece& piece : map.piecesInRows(5, 8)) EXPECT_NE(piece.row, 6u) << piece.variable->name;
    std::vector<std::string> pieces;
    for (const MapPiece& piece : map.piecesInRows(5, 8))
        pieces.push_back(piece.variable->name + " " + std::to_string(piece.row) + " " +
                         MapAddressText(piece.begin) + "-" + MapAddressText(piece.end) +
                         (piece.last ? " last" : ""));
    EXPECT_EQ(JoinLines(pieces),
              JoinLines({"Big 5 $0150-$0160", "Small 5 $0150-$0151 last", "Big 7 $01C0-$01CD last"}));

    // Expanded, the band is rows again under a heading that folds them; four rows are too few
    // for a band.
    MapOptions options;
    options.rowWidth = 16;
    options.expanded = {&tables.variables[0]};
    const MemoryMap expanded = MemoryMapOf(tables, AllUnits, options);
    EXPECT_EQ(expanded.rowCount(), 14u + 1u);
    EXPECT_FALSE(expanded.hasVariableBands());
    std::size_t headings = 0;
    for (std::size_t row = 0; row < expanded.rowCount(); ++row) {
        const MapRow heading = expanded.row(row);
        if (heading.kind != MapRowKind::Heading) continue;
        ++headings;
        EXPECT_EQ(heading.variable, &tables.variables[0]);
        // Over the rows it stands for, which hold the addresses.
        ASSERT_LT(row + 1, expanded.rowCount());
        EXPECT_EQ(expanded.row(row + 1).kind, MapRowKind::Bytes);
        EXPECT_EQ(expanded.row(row + 1).address, heading.address);
        EXPECT_EQ(expanded.rowOf(heading.address), std::optional<std::size_t>(row + 1));
        EXPECT_TRUE(expanded.piecesInRows(row, row + 1).empty());
    }
    EXPECT_EQ(headings, 1u);
    EXPECT_EQ(MemoryMapOf(tables, AllUnits, 64).rowCount(), 4u) << "no run of more than four rows of 64";

    // A variable of another unit that overlays Big is not shown in U's map, but its shared bytes
    // are: they stay rows.
    const AnalysisTables overlaid = TablesOf({{"Big", 200, 0x105, "U", ""}, {"Other", 1, 0x180, "V", ""}});
    const MemoryMap unitMap = MemoryMapOf(overlaid, "U", 16);
    rows.clear();
    for (std::size_t i = 0; i < unitMap.rowCount(); ++i) rows.push_back(RowText(unitMap.row(i)));
    EXPECT_EQ(JoinLines(rows), JoinLines({"$0100 16", "Big band $0110 112", "$0180 16", "$0190 16",
                                          "$01A0 16", "$01B0 16", "$01C0 16"}));
}

TEST(MemoryMapTest, BanksAreMarkedWhereTheyStart) {
    // PIC16 banks of 128 bytes: variables from $0020 to $01EF over four banks, one empty gap.
    const AnalysisTables tables = TablesOf({
        {"a", 0x60, 0x20, "U", ""},
        {"b", 0x20, 0xA0, "U", ""},
        {"c", 0x10, 0x120, "U", ""},
        {"d", 0x10, 0x1E0, "U", ""},
    });
    for (std::uint32_t width : {16u, 32u, 64u}) {
        SCOPED_TRACE(width);
        const MemoryMap map = MemoryMapOf(tables, AllUnits, MapOptionsFor(DeviceFamily::Pic16, width));
        EXPECT_EQ(map.bankSize(), 128u);
        std::vector<std::string> marks;
        for (const BankMark& mark : map.bankMarksInRows(0, map.rowCount())) {
            const MapRow row = map.row(mark.row);
            marks.push_back(BankText(mark) + " " + MapAddressText(row.address) +
                            (mark.atRowStart ? " line" : "") +
                            (row.kind == MapRowKind::Bytes ? "" : " band"));
        }
        // In rows of 64 the first row starts at bank 0; in the others the map starts inside bank 0,
        // and its first row says which bank it is in, without a line.
        if (width == 64) {
            EXPECT_EQ(JoinLines(marks), JoinLines({"Bank 0 $0000 line", "Bank 1 $0080 line",
                                                   "Bank 2 $0100 line", "Bank 3 $0180 line"}));
        } else {
            EXPECT_EQ(JoinLines(marks).substr(0, 12), "Bank 0 $0020") << JoinLines(marks);
            // Every multiple of 0x80 up to the last variable starts a row with a line (no band
            // here swallows one: the gap $0130 to $01DF holds the start of bank 3).
            for (std::uint64_t start : {0x80u, 0x100u, 0x180u}) {
                const std::optional<std::size_t> row = map.rowOf(start);
                ASSERT_TRUE(row);
                bool found = false;
                for (const BankMark& mark : map.bankMarksInRows(*row, *row + 1)) {
                    found |= mark.firstBank <= start / 128 && start / 128 <= mark.lastBank &&
                             (map.row(*row).kind != MapRowKind::Bytes || mark.atRowStart);
                }
                EXPECT_TRUE(found) << MapAddressText(start);
            }
        }
    }
    // None on a dsPIC (or PIC32) project, and none when the family is not known.
    for (DeviceFamily family : {DeviceFamily::Dspic, DeviceFamily::Pic32, DeviceFamily::Unknown}) {
        const MemoryMap map = MemoryMapOf(tables, AllUnits, MapOptionsFor(family, 16));
        EXPECT_EQ(map.bankSize(), 0u);
        EXPECT_TRUE(map.bankMarksInRows(0, map.rowCount()).empty());
    }
    EXPECT_EQ(BankText({0, 6, 15, true}), "Banks 6-15");
    EXPECT_EQ(BankCaption(256), "Blue lines: where each RAM bank of 256 bytes starts");
}

TEST(MemoryMapTest, HoverTextsHaveAtMostTwelveLinesAndSayWhatTheUnitHoldsOfTheSharers) {
    // 20 counted variables share $0100: 3 of unit U, 17 of unit V; a register there too.
    std::vector<VariableItem> variables;
    for (int i = 0; i < 20; ++i)
        variables.push_back({"v" + std::to_string(10 + i), std::uint32_t(1 + i % 3), 0x100, i < 3 ? "U" : "V",
                             "_Routine" + std::to_string(i)});
    variables.push_back({"R0", 1, 0x100, UnknownUnit, ""});
    variables.push_back({"alone", 2, 0x200, "U", ""});
    const AnalysisTables tables = TablesOf(variables);

    const MemoryMap unitMap = MemoryMapOf(tables, "U", 16);
    std::vector<std::string> lines = unitMap.hoverLines(0x100);
    EXPECT_EQ(
        JoinLines(lines),
        JoinLines({"$0100: shared by 20 variables, 3 of this unit", "v12: 3 bytes at $0100, Routine2 in U",
                   "v11: 2 bytes at $0100, Routine1 in U", "v10: 1 byte at $0100, Routine0 in U"}));

    const MemoryMap all = MemoryMapOf(tables, AllUnits, 16);
    EXPECT_TRUE(all.showsWholeListing());
    EXPECT_FALSE(unitMap.showsWholeListing());
    lines = all.hoverLines(0x100);
    ASSERT_EQ(lines.size(), MaxHoverLines);
    // The hover counts what it names: the register there is named and said not to be counted.
    EXPECT_EQ(lines.front(), "$0100: shared by 20 variables (and 1 of _Unknown__, not counted)");
    EXPECT_EQ(lines.back(), "and 11 more");  // 21 shown there (the register too), 10 listed
    lines = all.hoverLines(0x100, 11);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.back(), "and 12 more");

    // One variable alone: all its details; a free byte: one line.
    EXPECT_EQ(JoinLines(all.hoverLines(0x201)),
              JoinLines({"$0201: 1 variable", "", "alone", "Size: 2", "Address: $0200",
                         "local to Unit/Module: U", "Overlaid: 0%"}));
    EXPECT_EQ(JoinLines(all.hoverLines(0x150)), "$0150: no variable shown");
    // The registers' own map shares nothing (registers are not counted), but lists what is there.
    EXPECT_EQ(MemoryMapOf(tables, UnknownUnit, 16).hoverLines(0x100).front(), "$0100: 1 variable");
}

// The corpus' projects, analysed as a user without the compiler installed would (registers under
// "_Unknown__").
class CorpusMapTest : public ::testing::TestWithParam<std::string> {
protected:
    static ProjectAnalysis analyse(const std::string& name) {
        TemporaryFolder empty;
        ScopedWinePrefix prefix(empty.path().string());
        for (const auto& entry : std::filesystem::directory_iterator(CorpusListingFolder(name))) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".lst" && extension != ".log") return LoadProject(entry.path().string());
        }
        throw std::runtime_error("no project file in " + name);
    }
};

TEST_P(CorpusMapTest, HoverTextsStayShortAndBanksFollowTheFamily) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    const ProjectAnalysis project = analyse(GetParam());
    const AnalysisTables& tables = project.listing->tables;
    const std::uint32_t bankSize = RamBankSize(project.discovery.family);
    for (const std::string& unit : project.listing->unitList) {
        const MemoryMap map = MemoryMapOf(tables, unit, MapOptionsFor(project.discovery.family, 32));
        EXPECT_EQ(map.bankSize(), bankSize);
        for (const SharedRun& run : map.sharedInRows(0, map.rowCount())) {
            for (std::uint64_t address = run.begin; address < run.end; ++address)
                EXPECT_LE(map.hoverLines(address).size(), MaxHoverLines)
                    << unit << " " << MapAddressText(address);
        }
        if (map.empty() || bankSize == 0) continue;
        // Every bank start inside the map is marked on its row: a line where the row starts there.
        for (std::uint64_t start = (map.totals().lowest + bankSize - 1) / bankSize * bankSize;
             start <= map.totals().highest; start += bankSize) {
            const std::optional<std::size_t> row = map.rowOf(start);
            ASSERT_TRUE(row) << unit << " " << MapAddressText(start);
            bool marked = false;
            for (const BankMark& mark : map.bankMarksInRows(*row, *row + 1)) {
                marked |= mark.firstBank <= start / bankSize && start / bankSize <= mark.lastBank &&
                          (map.row(*row).address != start || mark.atRowStart);
            }
            EXPECT_TRUE(marked) << unit << " " << MapAddressText(start);
        }
    }
}

// A clone without the corpus beside it has no listings to run it on.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusMapTest);
INSTANTIATE_TEST_SUITE_P(Listings, CorpusMapTest, testing::ValuesIn(CorpusListingNames()),
                         [](const testing::TestParamInfo<std::string>& test) {
                             std::string name = test.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(MemoryMapTest, ThermostatTaskdataIsOneBandAndTheTotalsNameTheLargestFreeBlock) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    TemporaryFolder empty;
    ScopedWinePrefix prefix(empty.path().string());
    const ProjectAnalysis project =
        LoadProject(CorpusListingFolder("pas-pic18-thermostat") + "/Project.vpxpi");
    ASSERT_EQ(project.discovery.family, DeviceFamily::Pic18);
    for (std::uint32_t width : {16u, 32u, 64u}) {
        SCOPED_TRACE(width);
        const MemoryMap map =
            MemoryMapOf(project.listing->tables, AllUnits, MapOptionsFor(project.discovery.family, width));
        std::vector<std::string> bands;
        for (std::size_t i = 0; i < map.rowCount(); ++i) {
            const MapRow row = map.row(i);
            if (row.kind == MapRowKind::VariableBand) bands.push_back(VariableBandText(*row.variable));
        }
        EXPECT_EQ(std::count(bands.begin(), bands.end(), "Taskdata: 400 bytes, $03E9 to $0578"), 1)
            << JoinLines(bands);
        // Bank 4 and bank 5 start inside Taskdata's band: the band says so.
        const std::optional<std::size_t> band = map.rowOf(0x500);
        ASSERT_TRUE(band);
        ASSERT_EQ(map.row(*band).kind, MapRowKind::VariableBand);
        const std::vector<BankMark> marks = map.bankMarksInRows(*band, *band + 1);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(BankText(marks[0]), "Banks 4-5");
        // Without the device's RAM, the gap between the variables runs from $05E1 to the registers
        // at $0F62, through addresses the device does not have; with it, the free RAM ends at $07FF.
        EXPECT_EQ(TotalsText(map.totals()),
                  "1,473 bytes in use, 44 of them shared; largest gap between the "
                  "variables $05E1 to $0F61, 2,433 bytes (the device's RAM is not known)");
        const MemoryMap known =
            MemoryMapOf(project.listing->tables, AllUnits,
                        MapOptionsFor(project.discovery.family,
                                      DeviceRamOf(project.capacity, project.listing->tables), width));
        EXPECT_EQ(TotalsText(known.totals()),
                  "1,473 bytes in use, 44 of them shared; 560 bytes of RAM free, "
                  "largest free block $05E1 to $07FF, 543 bytes");
    }
}

}  // namespace

namespace {

// A P16F877A's RAM with its working registers at 0x70 to 0x7F: unit A at 0x20, unit B in bank 2.
AnalysisTables Pic16Tables() {
    AnalysisTables tables = TablesOf({{"a", 2, 0x20, "A", ""}, {"b", 1, 0x120, "B", ""}});
    tables.workingRegisterLines = {{0x70, 0x80}};
    return tables;
}

std::vector<std::string> RowTexts(const MemoryMap& map) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < map.rowCount(); ++i) {
        const MapRow row = map.row(i);
        rows.push_back(row.kind == MapRowKind::Band ? MapAddressText(row.address) + " " + BandText(row)
                                                    : RowText(row));
    }
    return rows;
}

}  // namespace

// Where the device's RAM is known, the map runs to its end: long runs of free RAM, registers or
// mirrored RAM are bands of that kind, and the bytes of a row that are no free RAM are drawn as
// what they are.
TEST(MemoryMapTest, AKnownRamIsDrawnToItsEndAsWhatItIs) {
    const AnalysisTables tables = Pic16Tables();
    const DeviceRam ram = DeviceRamOf(DeviceFamily::Pic16, "P16F877A", tables, std::nullopt, true);
    const MemoryMap map = MemoryMapOf(tables, AllUnits, MapOptionsFor(DeviceFamily::Pic16, ram, 16));
    EXPECT_EQ(JoinLines(RowTexts(map)), JoinLines({"$0020 16",
                                                   "$0030 16",
                                                   "$0040 16",
                                                   "$0050 16",
                                                   "$0060 16",
                                                   "$0070 16",
                                                   "$0080 16",
                                                   "$0090 16",
                                                   "$00A0 80 bytes of free RAM",
                                                   "$00F0 16",
                                                   "$0100 16",
                                                   "$0110 16",
                                                   "$0120 16",
                                                   "$0130 16",
                                                   "$0140 16",
                                                   "$0150 16",
                                                   "$0160 16",
                                                   "$0170 16",
                                                   "$0180 16",
                                                   "$0190 96 bytes of free RAM"}));
    const std::vector<MapAreaRun> areas = map.areasInRows(0, map.rowCount());
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(areas.front().begin, 0x70u);
    EXPECT_EQ(areas.front().end, 0x80u);
    EXPECT_EQ(areas.front().kind, RamKind::WorkingRegisters);
    EXPECT_EQ(map.areaKindsShown(),
              (std::vector<RamKind>{RamKind::WorkingRegisters, RamKind::Mirror, RamKind::Registers}));
    EXPECT_EQ(map.lastAddress(), 0x1EFu);
    // 368 bytes of general-purpose RAM, 16 of them working registers, 3 in use; the largest free
    // block is bank 3's.
    EXPECT_EQ(TotalsText(map.totals()),
              "3 bytes in use, 0 of them shared; 349 bytes of RAM free, largest free block $0190 to $01EF, "
              "96 bytes");
    EXPECT_EQ(map.hoverLines(0x30).front(), "$0030: free RAM");
    EXPECT_EQ(map.hoverLines(0x85).front(), "$0085: registers, no variable shown");
    EXPECT_EQ(map.hoverLines(0x75).front(), "$0075: working registers, no variable shown");

    // B's map: A's bytes are RAM without a variable shown, not free.
    const MemoryMap unit = MemoryMapOf(tables, "B", MapOptionsFor(DeviceFamily::Pic16, ram, 16));
    EXPECT_EQ(RowTexts(unit).front(), "$0020 80 bytes without a variable shown, 78 of them free");
    // In rows of 64 no run of more than four rows is of one kind.
    EXPECT_EQ(RowTexts(MemoryMapOf(tables, AllUnits, MapOptionsFor(DeviceFamily::Pic16, ram, 64))).size(),
              8u);
    EXPECT_EQ(unit.hoverLines(0x20).front(), "$0020: no variable shown");
    EXPECT_EQ(unit.totals().largestFreeBegin, 0x190u);

    // The compiler's free RAM stands in the totals where the log gives it; addresses the device
    // lacks are no RAM.
    BuildLog log;
    log.ramAvailable = 112;
    log.ramUsed = 4;
    const DeviceRam small = DeviceRamOf(DeviceFamily::Pic16, "P12F683", tables, log, true);
    const AnalysisTables bankOne = TablesOf({{"x", 2, 0xA0, "A", ""}});  // the map points into them
    const MemoryMap twelve = MemoryMapOf(bankOne, AllUnits, MapOptionsFor(DeviceFamily::Pic16, small, 16));
    EXPECT_EQ(twelve.hoverLines(0xC0).front(), "$00C0: no RAM");
    EXPECT_TRUE(twelve.totals().freeIsCompilers);
    EXPECT_EQ(*twelve.totals().freeBytes, 108u);
}

TEST(MemoryMapTest, WhereTheRamIsNotKnownTheTotalsSayWhy) {
    const AnalysisTables tables = Pic16Tables();
    BuildLog log;
    log.ramAvailable = 368;
    log.ramUsed = 3;
    const DeviceRam unknownDevice = DeviceRamOf(DeviceFamily::Pic16, "P16F1827", tables, log, true);
    EXPECT_EQ(
        TotalsText(
            MemoryMapOf(tables, AllUnits, MapOptionsFor(DeviceFamily::Pic16, unknownDevice, 16)).totals()),
        "3 bytes in use, 0 of them shared; 365 bytes of RAM free, largest gap between the variables $0022 to "
        "$011F, 254 bytes (the RAM layout of P16F1827 is not known)");
    const DeviceRam noLog = DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, std::nullopt, true);
    EXPECT_EQ(
        TotalsText(MemoryMapOf(tables, AllUnits, MapOptionsFor(DeviceFamily::Pic18, noLog, 16)).totals()),
        "3 bytes in use, 0 of them shared; largest gap between the variables $0022 to $011F, 254 bytes (no "
        "build log "
        "next to the project)");
}

// The largest free block lies in the device's RAM and is at most the compiler's free RAM, on every
// corpus log.
TEST(MemoryMapTest, TheLargestFreeBlockIsAtMostTheLogsFreeRamOnEveryCorpusLog) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    struct Expect {
        std::uint64_t freeBytes;  // the log's available less used RAM, or its dynamic RAM
        std::uint64_t begin, bytes;
    };
    const std::map<std::string, Expect> expects = {
        {"bas-pic12-battery-guard", {68, 0x4D, 35}},
        {"bas-pic16-distance", {313, 0x110, 96}},
        {"c-dspic33-adc-uart", {972, 0x834, 972}},
        {"c-pic12-battery-guard", {67, 0x4E, 34}},
        {"c-pic16-dac-spi", {341, 0x110, 96}},
        {"c-pic16-lcd-voltmeter", {262, 0x110, 96}},
        {"c-pic16-ultrasonic", {344, 0x110, 96}},
        {"c-pic18-usb-cdc", {1204, 0x540, 704}},
        {"c-pic18-voltmeter", {3697, 0xA5, 3697}},
        {"c-pic24-uart-modules", {16068, 0x93C, 16068}},
        {"c-pic24ep-voltmeter", {28538, 0x1086, 28538}},
        // Static RAM of 133 bytes, three of them the compiler's where no variable lies.
        {"c-pic32-voltmeter", {130933, 0x88, 130930}},
        {"pas-dspic30-bootloader", {1940, 0x86C, 1940}},
        // The failed build's log gives no used RAM: the free RAM is Kavrel's count of the layout.
        {"pas-pic12-voltmeter", {25, 0x37, 25}},
        {"pas-pic18-thermostat", {560, 0x5E1, 543}},
        {"pas-pic24-ignition", {1828, 0x8DC, 1828}},
    };
    std::size_t logs = 0;
    for (const std::string& name : CorpusListingNames()) {
        if (!std::filesystem::exists(CorpusListingFolder(name) + "/Project.log")) continue;
        SCOPED_TRACE(name);
        ++logs;
        ASSERT_EQ(expects.count(name), 1u);
        const Expect& expect = expects.at(name);
        TemporaryFolder empty;
        ScopedWinePrefix prefix(empty.path().string());
        ProjectAnalysis project;
        for (const auto& entry : std::filesystem::directory_iterator(CorpusListingFolder(name))) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".lst" && extension != ".log") project = LoadProject(entry.path().string());
        }
        const DeviceRam ram = DeviceRamOf(project.capacity, project.listing->tables);
        const MemoryMap map = MemoryMapOf(project.listing->tables, AllUnits,
                                          MapOptionsFor(project.discovery.family, ram, SvgRowWidth));
        const MapTotals& totals = map.totals();
        ASSERT_TRUE(totals.ramKnown);
        ASSERT_TRUE(totals.freeBytes.has_value());
        EXPECT_EQ(*totals.freeBytes, expect.freeBytes);
        EXPECT_EQ(totals.freeIsCompilers, name != "pas-pic12-voltmeter");
        EXPECT_EQ(totals.largestFreeBegin, expect.begin);
        EXPECT_EQ(totals.largestFreeBytes, expect.bytes);
        EXPECT_LE(totals.largestFreeBytes, *totals.freeBytes);
        // Every byte of the block is free RAM of the device, and no variable holds one.
        EXPECT_EQ(ram.areasWithin(totals.largestFreeBegin, totals.largestFreeBegin + totals.largestFreeBytes),
                  (std::vector<RamArea>{{totals.largestFreeBegin,
                                         totals.largestFreeBegin + totals.largestFreeBytes, RamKind::Free}}));
        for (const VariableItem& variable : project.listing->tables.variables) {
            EXPECT_FALSE(variable.address < totals.largestFreeBegin + totals.largestFreeBytes &&
                         variable.address + variable.size > totals.largestFreeBegin)
                << variable.name;
        }
        // The map shows the free RAM up to the device's RAM's end.
        EXPECT_GE(map.lastAddress() + 1, totals.largestFreeBegin + totals.largestFreeBytes);
    }
    EXPECT_EQ(logs, expects.size());
}
