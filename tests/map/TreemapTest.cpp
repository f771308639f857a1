// The treemap of program memory: its items as the views show them, the squarified layout, labels, texts, SVG.
#include "ListingGenerator.h"
#include "core/listing/Engine.h"
#include "core/map/MemoryMap.h"
#include "core/map/Treemap.h"
#include "core/map/TreemapSvg.h"
#include "core/project/ProjectLoad.h"
#include "core/reports/ProgramRows.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>

using namespace kavrel;

namespace {

// The origin is off zero, so a layout that dropped the frame's x or y would put boxes outside it
// and fail the containment checks. The area is 960 * 600 = 576,000.
const MapBox Frame{10, 20, 960, 600};

// The example with its compiler's prefix (on Windows the machine's registry: the routines and
// constants are the same either way).
SharedAnalysis Example() {
    // The prefix has to be in scope while the project is loaded, so it is declared before the
    // call. The listing that is returned is used by the tests after the prefix has gone out of
    // scope.
    const ScopedWinePrefix prefix(KAVREL_SOURCE_DIR "/examples/wineprefix");
    return LoadProject(KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi").listing;
}

// A generated listing of 20,000 routines in 200 units, a few lines of code each.
const ListingAnalysis& TwentyThousandRoutines() {
    // Built on the first call and kept until the program ends, so every caller shares one analysis
    // and the reference stays valid.
    static const ListingAnalysis analysis = [] {
        ListingShape shape;
        shape.routines = 20000;
        shape.units = 200;
        shape.variables = 200;
        // The line count follows from the other counts: 20,000 * 7 + 200 + 40 = 140,240.
        shape.lines = shape.routines * 7 + shape.variables + 40;
        const GeneratedListing listing = GenerateListing(shape);
        std::string bytes;
        // The lines are joined with the line end the generator reports, so the bytes form one
        // listing in that style before they are analysed.
        for (const std::string& line : listing.lines) bytes += line + listing.lineEnd;
        return AnalyseListingBytes(std::move(bytes), listing.registerNames, listing.sourceExtension);
    }();
    return analysis;
}

// How many pairs of the boxes overlap (more than touch): the boxes are put into the cells of a grid
// over the frame, and each pair is looked at in the cell where their overlap starts.
std::size_t Overlaps(const std::vector<MapBox>& boxes, const MapBox& frame) {
    constexpr int cells = 64;
    // Neighbouring boxes may differ by a rounding error at their common edge. An intersection no
    // wider or no higher than this counts as touching.
    constexpr double slack = 1e-6;
    // The clamp keeps a value on the far edge inside the grid: in Frame, x = 970 gives (970 - 10)
    // / 960 * 64 = 64, which becomes the last cell, 63. A greater value never gives a smaller
    // cell, and the counting below relies on that.
    auto cell = [](double value, double origin, double extent) {
        return std::clamp(int((value - origin) / extent * cells), 0, cells - 1);
    };
    std::vector<std::vector<std::size_t>> grid(cells * cells);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const MapBox& b = boxes[i];
        // Both ends are included, so a box goes into each cell it reaches. Two boxes that overlap
        // are therefore both present in the cell where their intersection starts, as that corner
        // lies within both.
        for (int x = cell(b.x, frame.x, frame.width); x <= cell(b.right(), frame.x, frame.width); ++x) {
            for (int y = cell(b.y, frame.y, frame.height); y <= cell(b.bottom(), frame.y, frame.height); ++y)
                grid[std::size_t(y * cells + x)].push_back(i);
        }
    }
    std::size_t overlaps = 0;
    for (int x = 0; x < cells; ++x) {
        for (int y = 0; y < cells; ++y) {
            const std::vector<std::size_t>& here = grid[std::size_t(y * cells + x)];
            for (std::size_t a = 0; a < here.size(); ++a) {
                for (std::size_t b = a + 1; b < here.size(); ++b) {
                    const MapBox& p = boxes[here[a]];
                    const MapBox& q = boxes[here[b]];
                    const double left = std::max(p.x, q.x), top = std::max(p.y, q.y);
                    // The difference is negative for boxes that are apart and about zero for boxes
                    // that touch; either direction is enough to rule an overlap out.
                    if (std::min(p.right(), q.right()) - left <= slack ||
                        std::min(p.bottom(), q.bottom()) - top <= slack)
                        continue;
                    // A pair can share many cells but is counted in one. With Frame's cells 15
                    // wide, boxes over x 10 to 40 and 20 to 50 share columns 0, 1 and 2; their
                    // intersection starts at x = 20, column 0, so columns 1 and 2 skip the pair.
                    if (cell(left, frame.x, frame.width) == x && cell(top, frame.y, frame.height) == y)
                        ++overlaps;
                }
            }
        }
    }
    return overlaps;
}

// What every layout must be: each item's area in proportion to its size within 1%, inside the
// frame and inside its unit, the units apart and each unit's items apart.
void ExpectSoundLayout(const Treemap& treemap, const MapBox& frame, const std::string& what) {
    // The treemap must already be laid out in this same frame, as the boxes are read here and not
    // computed.
    const std::vector<TreemapItem>& items = treemap.items();
    // Guards the division below. A failed ASSERT leaves this function only, so the calling test
    // goes on.
    ASSERT_GT(treemap.totals().drawn, 0u) << what;
    // The area one unit of size should get. For the example in Frame it is 576,000 / 133, about
    // 4,331, so a routine of 41 words should cover about 177,564.
    const double areaPerSize = frame.width * frame.height / double(treemap.totals().drawn);
    std::size_t outOfProportion = 0, outside = 0;
    // Failures are counted and only the first is described, so a broken layout of 20,000 items
    // gives one readable message.
    std::string first;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TreemapItem& item = items[i];
        const double ratio = item.box.width * item.box.height / (double(item.size) * areaPerSize);
        // Top-level items have no parent to lie in and are checked against the frame alone; the
        // others must lie in both.
        const bool inside = frame.containsBox(item.box) &&
                            (item.parent == NoTreemapParent || items[item.parent].box.containsBox(item.box));
        if (std::abs(ratio - 1) > 0.01) ++outOfProportion;
        if (!inside) ++outside;
        if ((std::abs(ratio - 1) > 0.01 || !inside) && first.empty())
            first = ItemName(item) + " at " + std::to_string(i) + ", area ratio " + std::to_string(ratio);
    }
    EXPECT_EQ(outOfProportion, 0u) << what << ": " << first;
    EXPECT_EQ(outside, 0u) << what << ": " << first;
    std::vector<MapBox> top;
    // The top-level items come first in the list, and each one's children are a contiguous run
    // from firstChild. Only siblings are compared: a child lies inside its unit by design, so
    // mixing the levels would count each child as an overlap.
    for (std::size_t t = 0; t < treemap.topLevelCount(); ++t) {
        top.push_back(items[t].box);
        std::vector<MapBox> own;
        for (std::size_t c = items[t].firstChild; c < items[t].firstChild + items[t].childCount; ++c)
            own.push_back(items[c].box);
        EXPECT_EQ(Overlaps(own, frame), 0u) << what << ": in " << ItemName(items[t]);
    }
    EXPECT_EQ(Overlaps(top, frame), 0u) << what << ": units";
}

// The rows of the views the treemap draws: those of a size, a routine listed twice once.
std::multiset<std::string> DrawnRows(const AnalysisTables& tables, const std::string& unit) {
    // A multiset, because different rows can have the same name and size and each of them must
    // have its own item.
    std::multiset<std::string> rows;
    // The unit is not part of the key, so a routine listed once with its unit and once without
    // counts as the same routine. The key holds a view of the name, whose characters must outlive
    // the set.
    std::set<std::tuple<std::optional<std::uint32_t>, std::uint64_t, std::string_view>> routines;
    for (ProgramTable table : {ProgramTable::Routines, ProgramTable::Constants}) {
        for (const ProgramRow& row : ProgramRowsOf(tables, table, unit)) {
            // Leaves out a size of zero and an unknown size alike, so the size can be dereferenced
            // below.
            if (row.size.value_or(0) == 0) continue;
            // Only routines are checked for repeats. Constants never reach the insert, and equal
            // ones are all kept.
            if (table == ProgramTable::Routines &&
                !routines.insert({row.address, *row.size, row.name}).second)
                continue;
            rows.insert(std::string(row.name) + "/" + std::to_string(*row.size));
        }
    }
    return rows;
}

// Units and the code outside routines belong to no table and are passed over. The text has the
// form DrawnRows uses, such as "main/41", so the two sets can be compared directly.
std::multiset<std::string> DrawnItems(const Treemap& treemap) {
    std::multiset<std::string> items;
    for (const TreemapItem& item : treemap.items()) {
        if (TableOf(item)) items.insert(std::string(item.name) + "/" + std::to_string(item.size));
    }
    return items;
}

// Compares the treemap of one unit, or of AllUnits, with the rows of the two views, then accounts
// for the items that are not rows and checks the layout.
void ExpectTheViewsRows(const AnalysisTables& tables, const std::string& unit, DeviceFamily family,
                        const std::string& what) {
    Treemap treemap(tables, unit, family);
    treemap.layOut(Frame);
    const std::multiset<std::string> rows = DrawnRows(tables, unit);
    EXPECT_EQ(DrawnItems(treemap), rows) << what;
    // Units are collected from all rows, also those without a size. A unit with nothing to draw
    // gets no item, so this number is an upper limit and not the exact count.
    std::set<std::string_view> units;
    for (const ProgramRow& row : ProgramRowsOf(tables, ProgramTable::Routines, unit)) units.insert(row.unit);
    for (const ProgramRow& row : ProgramRowsOf(tables, ProgramTable::Constants, unit)) units.insert(row.unit);
    std::size_t unitItems = 0, outside = 0;
    for (const TreemapItem& item : treemap.items()) {
        unitItems += item.kind == TreemapItemKind::Unit;
        outside += item.kind == TreemapItemKind::OutsideRoutines;
    }
    EXPECT_LE(unitItems, units.size()) << what;
    // Each item must be a row, a unit or the code outside routines; an item of any further kind
    // would make the sum fail.
    EXPECT_EQ(treemap.items().size(), rows.size() + unitItems + outside) << what;
    EXPECT_LE(outside, unit == AllUnits ? 1u : 0u) << what;
    // With no rows there may be nothing drawn, and ExpectSoundLayout fails on a drawn size of
    // zero.
    if (!rows.empty()) ExpectSoundLayout(treemap, Frame, what);
}

// The sizes add up to 24, the area of the box, so each box's area equals its size and the expected
// numbers can be worked out by hand.
TEST(SquarifiedLayoutTest, TheExampleOfTheAlgorithmsPaper) {
    // Bruls, Huizing and van Wijk lay 6, 6, 4, 3, 2, 2, 1 out in a 6 x 4 box in these steps.
    const std::vector<std::uint64_t> sizes = {6, 6, 4, 3, 2, 2, 1};
    // One box per size, in the same order; the vector has its full length before the call.
    std::vector<MapBox> boxes(sizes.size());
    SquarifiedLayout(sizes, {0, 0, 6, 4}, boxes);
    // A strip takes sizes while its worst side ratio improves. Along the side of 4, 6 alone gives
    // 2.67 and 6, 6 gives 1.5, but adding 4 gives 4, so the strip closes 3 wide. In the 3 x 4
    // left, 4 gives 2.25 and 4, 3 gives 1.81, but adding 2 gives 4.5. In the 3 x 5/3 left, 2, 2
    // and 1 each end up in a strip of their own.
    const std::vector<MapBox> expected = {{0, 0, 3, 2},
                                          {0, 2, 3, 2},
                                          {3, 0, 12.0 / 7, 7.0 / 3},
                                          {3 + 12.0 / 7, 0, 9.0 / 7, 7.0 / 3},
                                          {3, 7.0 / 3, 1.2, 5.0 / 3},
                                          {4.2, 7.0 / 3, 1.2, 5.0 / 3},
                                          {5.4, 7.0 / 3, 0.6, 5.0 / 3}};
    // The sevenths and thirds have no exact binary form, hence the tolerance.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_NEAR(boxes[i].x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(boxes[i].y, expected[i].y, 1e-9) << i;
        EXPECT_NEAR(boxes[i].width, expected[i].width, 1e-9) << i;
        EXPECT_NEAR(boxes[i].height, expected[i].height, 1e-9) << i;
    }
}

TEST(SquarifiedLayoutTest, NeighboursShareTheirEdgesExactly) {
    // Sizes that no binary fraction divides: each box starts where the one before it ends.
    const std::vector<std::uint64_t> sizes = {97, 89, 83, 79, 73, 71, 67, 61, 59,
                                              53, 47, 43, 41, 37, 31, 29, 23};
    std::vector<MapBox> boxes(sizes.size());
    SquarifiedLayout(sizes, {0.3, 0.7, 333.3, 111.1}, boxes);
    double area = 0;
    for (const MapBox& box : boxes) area += box.width * box.height;
    // The total area alone would not show a gap that is made up for by an overlap of the same
    // size, so the overlaps are checked as well.
    EXPECT_NEAR(area, 333.3 * 111.1, 1e-6);
    EXPECT_EQ(Overlaps(boxes, {0.3, 0.7, 333.3, 111.1}), 0u);
}

TEST(TreemapTest, TheExampleHasTheViewsRowsInTheUnitsColoursOfTheMap) {
    const SharedAnalysis example = Example();
    const ListingAnalysis& analysis = *example;
    for (const std::string& unit : analysis.unitList)
        ExpectTheViewsRows(analysis.tables, unit, DeviceFamily::Pic16, "Blink " + unit);

    Treemap all(analysis.tables, AllUnits, DeviceFamily::Pic16);
    // The areas add up to the views' routines and constants and the code outside routines.
    const TreemapTotals& totals = all.totals();
    // 125 + 7 + 1 = 133. What is drawn is a sum of item sizes and ROM used is a figure of its own,
    // here 132, so the two need not agree.
    EXPECT_EQ(totals.routinesSize, 125u);
    EXPECT_EQ(totals.constantsSize, 7u);
    EXPECT_EQ(totals.outsideRoutines, 1u);
    EXPECT_EQ(totals.drawn, 133u);
    EXPECT_EQ(
        TreemapTotalsText(totals),
        "133 program words drawn: 125 in 7 routines, 7 in 2 constants, 1 outside routines; ROM used 132 "
        "program words");
    // Largest first: Blink (81), Leds (36), __Lib_Math (12), _Global__ (3), then the code outside routines.
    std::vector<std::string> top;
    // The order is by size, except that the code outside routines comes last whatever its size.
    // The sizes 81 + 36 + 12 + 3 + 1 give the 133 drawn.
    for (std::size_t t = 0; t < all.topLevelCount(); ++t) top.push_back(ItemName(all.items()[t]));
    EXPECT_EQ(top,
              (std::vector<std::string>{"Blink", "Leds", "__Lib_Math", "_Global__", OutsideRoutinesName}));
    // A unit with variables has its colour of the memory map; one with program memory only a colour of its
    // own.
    const MemoryMap map = MemoryMapOf(analysis.tables, AllUnits, 32);
    std::set<std::string> colours;
    // Stops one short of the end to leave out the code outside routines, which is not a unit.
    for (std::size_t t = 0; t + 1 < all.topLevelCount(); ++t) {
        const TreemapItem& unit = all.items()[t];
        if (unit.name != "__Lib_Math") {
            EXPECT_EQ(unit.colour, map.colourOf(unit.name)) << unit.name;
        }
        colours.insert(ColourHex(unit.colour));
        // Children carry their unit's colour unchanged; a constant's lighter shade comes from
        // FillColour.
        for (std::size_t c = unit.firstChild; c < unit.firstChild + unit.childCount; ++c)
            EXPECT_EQ(all.items()[c].colour, unit.colour);
    }
    // Four units and four different colours, so the one given to __Lib_Math is not one of the
    // other three.
    EXPECT_EQ(colours.size(), 4u);

    // A unit shows its own routines and constants, and no code outside routines.
    const Treemap leds(analysis.tables, "Leds", DeviceFamily::Pic16);
    ASSERT_EQ(leds.topLevelCount(), 1u);
    // 13 + 13 + 6 + 4 = 36, the size Leds has in the treemap of all units.
    EXPECT_EQ(DrawnItems(leds),
              (std::multiset<std::string>{"Show_Pattern/13", "Rotate_Left/13", "Init_Leds/6", "Patterns/4"}));
}

TEST(TreemapTest, TheThermostatsUnitsAndEveryOneOfThem) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    TemporaryFolder folder;
    // The path lies in the new temporary folder and is not created, so the result does not depend
    // on a compiler installed on the machine.
    ScopedWinePrefix prefix((folder.path() / "no-prefix").string());
    const ProjectAnalysis analysis = LoadProject(CorpusProjectFile("pas-pic18-thermostat"));
    for (const std::string& unit : analysis.listing->unitList)
        ExpectTheViewsRows(analysis.listing->tables, unit, analysis.discovery.family, "thermostat " + unit);
    const Treemap all(analysis.listing->tables, AllUnits, analysis.discovery.family);
    // 21,014 + 4 = 21,018. The program has no constants to draw, so the text has no part for them.
    EXPECT_EQ(TreemapTotalsText(all.totals()),
              "21,018 bytes drawn: 21,014 in 77 routines, 4 outside routines; ROM used 21,020 bytes");
    EXPECT_EQ(ItemName(all.items()[0]), "ThermoController");
}

TEST(TreemapTest, ARoutineListedTwiceIsDrawnOnce) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    TemporaryFolder folder;
    ScopedWinePrefix prefix((folder.path() / "no-prefix").string());
    // The PIC32 listing lists GenExcept twice, at one address with one size, once with its unit.
    const ProjectAnalysis analysis = LoadProject(CorpusProjectFile("pas-pic32-gui"));
    const AnalysisTables& tables = analysis.listing->tables;
    ExpectTheViewsRows(tables, AllUnits, analysis.discovery.family, "pas-pic32-gui");
    Treemap all(tables, AllUnits, analysis.discovery.family);
    // Summed from the views' rows without removing repeats, so the routine listed twice is in this
    // sum twice and its 1,012 bytes are taken off once below.
    std::uint64_t routines = 0, constants = 0;
    for (const ProgramRow& row : ProgramRowsOf(tables, ProgramTable::Routines, AllUnits))
        routines += row.size.value_or(0);
    for (const ProgramRow& row : ProgramRowsOf(tables, ProgramTable::Constants, AllUnits))
        constants += row.size.value_or(0);
    const TreemapTotals& totals = all.totals();
    EXPECT_EQ(totals.repeatedRoutines, 1u);
    EXPECT_EQ(totals.repeatedSize, 1012u);
    EXPECT_EQ(totals.drawn, routines - 1012 + constants + totals.outsideRoutines);
    std::vector<const TreemapItem*> drawn;
    for (const TreemapItem& item : all.items()) {
        if (item.name == "GenExcept") drawn.push_back(&item);
    }
    // Has to stop the test on failure, as drawn[0] is read next.
    ASSERT_EQ(drawn.size(), 1u);
    // Of the two entries, the drawn item carries the unit of the one that names it.
    EXPECT_EQ(drawn[0]->unit, "DynTFTExample");
    all.layOut(Frame);
    // The index is the distance from the start of the item list, which requires the items to be in
    // the same storage as when the pointer was taken, before layOut.
    const std::vector<std::string> lines = TreemapHoverLines(all, std::size_t(drawn[0] - all.items().data()));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Listed 2 times in the routines section: drawn once"),
              lines.end());
    EXPECT_NE(TreemapTotalsText(totals).find("; 1 routine listed again drawn once"), std::string::npos);
    // The unit it was not found for still has it, as its Routines view has.
    const Treemap unknown(tables, UnknownUnit, analysis.discovery.family);
    // Repeats are looked for among the rows of the unit shown. Here the entry without a unit is
    // the only one, so it is drawn.
    EXPECT_EQ(DrawnItems(unknown).count("GenExcept/1012"), 1u);
}

TEST(TreemapTest, TwentyThousandRoutines) {
    const ListingAnalysis& analysis = TwentyThousandRoutines();
    ASSERT_EQ(analysis.tables.routines.size(), 20000u);
    ExpectTheViewsRows(analysis.tables, AllUnits, DeviceFamily::Pic18, "20,000 routines");
    Treemap all(analysis.tables, AllUnits, DeviceFamily::Pic18);
    EXPECT_GE(all.topLevelCount(), 150u);
    // At the smallest window's size too.
    all.layOut({0, 0, 640, 400});
    // The frame must be the one just given to layOut: the same treemap was laid out anew, and its
    // boxes now fill 640 x 400.
    ExpectSoundLayout(all, {0, 0, 640, 400}, "20,000 routines at 640 x 400");
}

TEST(TreemapTest, ItemsWithoutASizeAreLeftOutAndSaidSo) {
    AnalysisTables tables;
    // One row per case: an ordinary routine, size zero, no unit, unknown size, and unknown
    // address. Only the size decides whether a row is drawn, so "_nowhere" is kept. Names are
    // shown without their leading underscore.
    tables.routines = {{"_main", "U", 40, 0x100},
                       {"_empty", "U", 0, 0x140},
                       {"_other", "", 8, 0x200},
                       {"_unread", "U", std::nullopt, 0x240},
                       {"_nowhere", "U", 2, std::nullopt}};
    tables.constants = {{"Table", 6, 0x300, "U"}, {"Nothing", 0, 0x310, "U"}};
    Treemap treemap(tables, AllUnits, DeviceFamily::Unknown);
    EXPECT_EQ(DrawnItems(treemap),
              (std::multiset<std::string>{"main/40", "other/8", "nowhere/2", "Table/6"}));
    // 40 + 8 + 2 = 50 and 50 + 6 = 56. For an unknown family the text names no unit of measure and
    // leaves ROM used out.
    EXPECT_EQ(
        TreemapTotalsText(treemap.totals()),
        "56 drawn: 50 in 3 routines, 6 in 1 constant; 1 routine of size 0 not drawn; 1 constant of size 0 "
        "not drawn; 1 routine of unknown size not drawn");
    for (std::size_t i = 0; i < treemap.items().size(); ++i) {
        if (treemap.items()[i].name == "nowhere") {
            // The lines of a routine are its name, unit, size, address and share, so index 3 is
            // the address.
            EXPECT_EQ(TreemapHoverLines(treemap, i)[3], "Address: unknown");
        }
    }
    treemap.layOut(Frame);
    ExpectSoundLayout(treemap, Frame, "fixture");
    // The routine without a unit is "_Unknown__"'s, in its grey; the constant is lighter than its unit.
    for (const TreemapItem& item : treemap.items()) {
        if (item.name == "other") {
            EXPECT_EQ(item.unit, UnknownUnit);
            EXPECT_EQ(item.colour, UnknownGrey);
        }
        if (item.name == "Table") {
            // The sum of the three channels serves as the brightness; item.colour is still the
            // unit's own.
            const MapColour fill = FillColour(item);
            EXPECT_GT(int(fill.red) + fill.green + fill.blue,
                      int(item.colour.red) + item.colour.green + item.colour.blue);
        }
    }
    // Without a family ROM used is not known: the share is of what is drawn.
    const std::vector<std::string> lines =
        TreemapHoverLines(treemap, *treemap.itemAt(Frame.x + 1, Frame.y + 1));
    // Unit U is the largest, with 48 of 56, and main is the largest in it, so the frame's first
    // corner belongs to main. 40 / 56 = 71.4%.
    EXPECT_EQ(JoinLines(lines), JoinLines({"main (routine)", "Unit/Module: U", "Size: 40", "Address: $0100",
                                           "Share of what is drawn: 71.4% (ROM used is not known)"}));
    // Nothing of a size: an empty treemap.
    AnalysisTables none;
    none.routines = {{"_empty", "U", 0, 0}};
    const Treemap empty(none, AllUnits, DeviceFamily::Pic18);
    // A row that is not drawn still counts in the totals text, even when there are no items.
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(TreemapTotalsText(empty.totals()),
              "No routines or constants of a known size; ROM used 0 bytes; 1 routine of size 0 not drawn");
}

TEST(TreemapTest, HoverTextsOfARoutineAUnitAndTheCodeOutsideRoutines) {
    const SharedAnalysis example = Example();
    const ListingAnalysis& analysis = *example;
    Treemap all(analysis.tables, AllUnits, DeviceFamily::Pic16);
    all.layOut(Frame);
    // Returns the hover text of the first item with the shown name. A missing item gives "no " and
    // the name, which makes the comparison fail with a clear message.
    auto at = [&all](const std::string& name) {
        for (std::size_t i = 0; i < all.items().size(); ++i) {
            if (ItemName(all.items()[i]) == name) return JoinLines(TreemapHoverLines(all, i));
        }
        return std::string("no ") + name;
    };
    // Shares are of the 132 words of ROM used and not of the 133 drawn: 41 / 132 = 31.1%.
    EXPECT_EQ(at("main"), JoinLines({"main (routine)", "Unit/Module: Blink", "Size: 41 program words",
                                     "Address: $0058", "Share of ROM used: 31.1% of 132 program words"}));
    EXPECT_EQ(at("Patterns"), JoinLines({"Patterns (constant)", "Unit/Module: Leds", "Size: 4 program words",
                                         "Address: $0081", "Share of ROM used: 3.0% of 132 program words"}));
    EXPECT_EQ(at("Leds"), JoinLines({"Leds (unit/module)", "3 routines, 1 constant", "Size: 36 program words",
                                     "Share of ROM used: 27.3% of 132 program words"}));
    // 1 / 132 = 0.76%, rounded to 0.8%. This item has neither a unit nor an address line.
    EXPECT_EQ(at(OutsideRoutinesName),
              JoinLines({OutsideRoutinesName, "Vectors, start-up code, the copying of initial values",
                         "Size: 1 program word", "Share of ROM used: 0.8% of 132 program words"}));
    // The point finds the item drawn there; outside the frame nothing.
    const TreemapItem& main = all.items()[all.items()[0].firstChild];
    EXPECT_EQ(ItemName(main), "main");
    // The middle of main lies in its unit's box too; the answer must be the inner item.
    EXPECT_EQ(all.itemAt(main.box.x + main.box.width / 2, main.box.y + main.box.height / 2),
              std::optional<std::size_t>(all.items()[0].firstChild));
    EXPECT_EQ(all.itemAt(Frame.x - 1, Frame.y), std::nullopt);
    // 1 of 2,000 is exactly 0.05% and rounds up to 0.1%. One part in 2,001 is just below that and
    // would read as 0.0%, so it is shown as "<0.1%", while a true zero stays "0.0%".
    EXPECT_EQ(ShareText(1, 2000), "0.1%");
    EXPECT_EQ(ShareText(1, 2001), "<0.1%");
    EXPECT_EQ(ShareText(0, 5), "0.0%");
}

TEST(TreemapTest, LabelsStayInsideTheirItemsAndApart) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    TemporaryFolder folder;
    ScopedWinePrefix prefix((folder.path() / "no-prefix").string());
    const ProjectAnalysis analysis = LoadProject(CorpusProjectFile("pas-pic18-thermostat"));
    for (const MapBox frame : {MapBox{0, 0, 640, 400}, MapBox{4, 4, 1200, 900}}) {
        Treemap treemap(analysis.listing->tables, AllUnits, analysis.discovery.family);
        treemap.layOut(frame);
        // Labels are placed in the items' boxes, so layOut comes first. The width function passed
        // in is the one the labels are measured with below.
        const std::vector<TreemapLabel> labels = TreemapLabels(treemap, EstimatedTextWidth);
        std::vector<MapBox> boxes;
        std::size_t names = 0, cut = 0, units = 0;
        for (const TreemapLabel& label : labels) {
            const MapBox& item = treemap.items()[label.item].box;
            // A unit's name is drawn on a badge, so it is the badge that must stay inside the unit
            // and clear of the other labels.
            const MapBox box = label.kind == TreemapLabelKind::Unit ? BadgeOf(label) : label.box;
            EXPECT_TRUE(item.containsBox(box)) << label.text;
            EXPECT_GE(label.style.size, TreemapMinNameSize) << label.text;
            // The text is measured against the label's own box, also for units; the small
            // allowance is for rounding.
            EXPECT_LE(EstimatedTextWidth(label.text, label.style), label.box.width + 1e-9) << label.text;
            boxes.push_back(box);
            names += label.kind == TreemapLabelKind::Name;
            units += label.kind == TreemapLabelKind::Unit;
            // A name too long for its place ends in "~".
            cut += label.text.ends_with("~");
        }
        // Badges and names are checked together, so a unit's badge may not cover a routine's name
        // either.
        EXPECT_EQ(Overlaps(boxes, frame), 0u);
        // The names that fit: the largest routines', whole, at either size.
        EXPECT_GE(names, frame.width < 1000 ? 20u : 50u);
        EXPECT_GE(units, 8u);
        EXPECT_LT(cut, names);
        // Compares the whole text, so a shortened label would not be found.
        const auto displayLed = std::find_if(labels.begin(), labels.end(), [](const TreemapLabel& label) {
            return label.kind == TreemapLabelKind::Name && label.text == "DisplayLED";
        });
        EXPECT_NE(displayLed, labels.end());
    }
}

TEST(TreemapSvgTest, OneRectWithATitlePerRoutineConstantAndUnit) {
    const SharedAnalysis example = Example();
    const ListingAnalysis& analysis = *example;
    std::ostringstream out;
    WriteTreemapSvg(analysis.tables, AllUnits, "Blink.vpxpi", DeviceFamily::Pic16, out);
    const std::string svg = out.str();
    std::map<std::string, int> kinds;
    std::size_t rects = 0;
    // Starting again one character on finds the next opening tag; "</rect>" does not match because
    // of its slash.
    for (std::size_t at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1)) {
        ++rects;
        const std::size_t end = svg.find("</rect>", at);
        // Without a closing tag the length for substr would be wrong, so the test stops here.
        ASSERT_NE(end, std::string::npos);
        const std::string rect = svg.substr(at, end - at);
        // 7 is the length of class=" and leads to the first character of the value, which runs to
        // the next quote.
        const std::size_t kind = rect.find("class=\"") + 7;
        ++kinds[rect.substr(kind, rect.find('"', kind) - kind)];
        EXPECT_NE(rect.find("<title>"), std::string::npos) << rect;
        EXPECT_NE(rect.find("Size: "), std::string::npos) << rect;
    }
    // 7 + 2 + 4 + 1 = 14, so the drawing has no rect that is not an item, such as a background.
    EXPECT_EQ(rects, 14u);
    EXPECT_EQ(kinds,
              (std::map<std::string, int>{{"routine", 7}, {"constant", 2}, {"unit", 4}, {"outside", 1}}));
    EXPECT_NE(svg.find("<title>main (routine)\nUnit/Module: Blink\nSize: 41 program words\n"),
              std::string::npos);
    // The project is named without its file extension, and the quotes are escaped as the title is
    // XML text.
    EXPECT_NE(svg.find("<title>Program memory of project &quot;Blink&quot;, unit &quot;All__&quot;</title>"),
              std::string::npos);
    // Names come from the listing's Latin-1 bytes.
    AnalysisTables latin1;
    // The literal is split after \xDF because a hex escape takes all the hex digits that follow
    // it, and the "e" of the name would be one of them. The expected text below is split for the
    // same reason.
    latin1.routines = {
        {"_Gr\xFC\xDF"
         "e<&>",
         "M\xE9ter", 10, 0}};
    std::ostringstream text;
    WriteTreemapSvg(latin1, AllUnits, "P.vpxpi", DeviceFamily::Unknown, text);
    // Each Latin-1 byte above 0x7F becomes two bytes of UTF-8, such as FC to C3 BC and E9 to C3
    // A9, while <, & and > become entities.
    EXPECT_NE(text.str().find("<title>Gr\xC3\xBC\xC3\x9F"
                              "e&lt;&amp;&gt; (routine)\nUnit/Module: M\xC3\xA9ter"),
              std::string::npos);
}

}  // namespace
