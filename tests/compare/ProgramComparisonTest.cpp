// Routines and constants of two builds paired: added, removed, resized; ROM before and after; a baseline
// without them.
#include "core/compare/ProgramComparison.h"

#include "core/listing/Engine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kavrel;

namespace {

using Items = std::vector<BuildProgramItem>;

// Joins unit and name and keeps the order of the input, so the checks built on it pin the order of
// a list as well as its members. Size and address are left out.
std::vector<std::string> Names(const Items& items) {
    std::vector<std::string> names;
    for (const BuildProgramItem& item : items) names.push_back(item.unit + "." + item.name);
    return names;
}

}  // namespace

// Pairing runs in two passes. Unit and name match main, Show, Init and Wait; of the rest, Copy
// occurs once on each side and pairs across units, while Twice occurs twice before and once after,
// so no partner can be chosen. That leaves 8 - 4 - 1 = 3 removed and 7 - 4 - 1 = 2 added.
TEST(ProgramComparison, PairsOnUnitAndNameThenOnAUniqueName) {
    const Items before = {{"Main", "main", 40, 0x58}, {"Leds", "Show", 13, 0x27}, {"Leds", "Init", 6, 0x21},
                          {"Main", "Wait", 23, 0x41}, {"Util", "Copy", 8, 0x10},  {"A", "Twice", 2, 0},
                          {"B", "Twice", 2, 2},       {"Main", "Gone", 4, 0x90}};
    const Items after = {{"Main", "main", 64, 0x58},  // grown by 24, same unit and name
                         {"Leds", "Show", 13, 0x3F},  // moved only: no change
                         {"Leds", "Init", 6, 0x21},   // the same
                         {"Main", "Wait", 23, 0x41},  // the same
                         {"Lib", "Copy", 10, 0x10},   // the one Copy, now in another unit, grown
                         {"C", "Twice", 2, 0},        // Twice is not unique: removed and added
                         {"Main", "New", 5, 0xA0}};
    const ProgramItemChanges changes = CompareProgramItems(before, after);
    EXPECT_EQ(Names(changes.added), (std::vector<std::string>{"C.Twice", "Main.New"}));
    EXPECT_EQ(Names(changes.removed), (std::vector<std::string>{"A.Twice", "B.Twice", "Main.Gone"}));
    // An ASSERT, because the lines below index into the list and must not run if it is shorter.
    ASSERT_EQ(changes.resized.size(), 2u);
    EXPECT_EQ(changes.resized[0].after.name, "main");
    EXPECT_EQ(changes.resized[0].before.size, 40u);
    EXPECT_EQ(changes.resized[0].after.size, 64u);
    // Both sides of a pair are kept whole, so a routine that changed unit still shows where it
    // came from.
    EXPECT_EQ(changes.resized[1].before.unit, "Util");
    EXPECT_EQ(changes.resized[1].after.unit, "Lib");
    EXPECT_TRUE(CompareProgramItems(after, after).empty());
}

// A size that one build's listing does not give differs from every size; its change is "-".
TEST(ProgramComparison, AnUnknownSizeIsAChangeWithoutAFigure) {
    // For main only the size is missing on one side; for Wait only the address is, with 23 on both
    // sides.
    const Items before = {{"Main", "main", std::nullopt, 0x58}, {"Main", "Wait", 23, std::nullopt}};
    const Items after = {{"Main", "main", 40, 0x58}, {"Main", "Wait", 23, 0x41}};
    ProgramComparison comparison;
    comparison.routines = CompareProgramItems(before, after);
    ASSERT_EQ(comparison.routines.resized.size(), 1u);  // a new address alone is no change
    EXPECT_EQ(comparison.routines.resized[0].after.name, "main");
    // Two unknown sizes count as equal here: main has no size on either side, yet nothing is
    // reported.
    EXPECT_TRUE(CompareProgramItems(before, before).empty());
    // Replaces the real table layout: it ignores the first and third arguments and ends each cell
    // with a bar, so a row can be matched exactly without depending on column widths.
    auto layout = [](const std::vector<std::string>&, const std::vector<std::vector<std::string>>& rows,
                     const std::vector<bool>&) {
        std::vector<std::string> lines;
        for (const auto& row : rows) {
            std::string line;
            for (const std::string& cell : row) line += cell + "|";
            lines.push_back(line);
        }
        return lines;
    };
    const std::vector<std::string> lines = ProgramComparisonSections(comparison, layout);
    // The cells are name, unit, size before, size after and change. The row is searched for
    // because the sections may hold other lines too.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "main|Main|unknown|40|-|"), lines.end());
    Json json = Json::object();
    AddProgramComparisonJson(comparison, json);
    // In JSON the unknown size is null, not 0 or the word used in the table.
    EXPECT_TRUE(json["routines"]["resized"][0]["sizeBefore"].is_null());
    EXPECT_EQ(json["routines"]["resized"][0]["sizeAfter"], 40);
}

TEST(ProgramComparison, RomGrowthOnlyInOneUnitAndWithABaselineThatHasIt) {
    BuildProgramMemory before, after;
    before.romUsed = 132;
    before.romUnit = "program words";
    after.romUsed = 156;
    after.romUnit = "program words";
    // 156 - 132 = 24. The growth is signed, so swapping the builds gives -24 rather than an
    // unsigned wrap.
    EXPECT_EQ(CompareProgramMemory(before, after).romGrowth(), std::optional<std::int64_t>(24));
    EXPECT_EQ(CompareProgramMemory(after, before).romGrowth(), std::optional<std::int64_t>(-24));

    // Only the unit text differs from the earlier build; both figures are still present, yet no
    // growth may be given.
    BuildProgramMemory bytes = before;
    bytes.romUnit = "bytes";
    EXPECT_FALSE(CompareProgramMemory(bytes, after).romGrowth().has_value()) << "words against bytes";

    const ProgramComparison old = CompareProgramMemory(std::nullopt, after);
    EXPECT_FALSE(old.inBaseline);
    EXPECT_FALSE(old.romGrowth().has_value());
    EXPECT_FALSE(old.nothingChanged()) << "a baseline without routines cannot say that nothing changed";
    EXPECT_TRUE(CompareProgramMemory(after, after).nothingChanged());
}

// Expected values come from the example listing in the source tree, so a change to that listing
// means updating them. Routines sort by name, ignoring unit and case: interrupt stands between
// Init_Leds and main, whereas a case-sensitive sort would put it after Wait_Ticks.
TEST(ProgramComparison, TheProgramMemoryOfABuildIsInTheOrderOfTheAllView) {
    const ListingAnalysis analysis = AnalyseListingBytes(
        ReadFileBytes(std::string(KAVREL_SOURCE_DIR) + "/examples/Blink/Blink.lst"), {}, ".vpas");
    const BuildProgramMemory memory = ProgramMemoryOfBuild(analysis.tables, DeviceFamily::Pic16);
    EXPECT_EQ(
        Names(memory.routines),
        (std::vector<std::string>{"Leds.Init_Leds", "Blink.interrupt", "Blink.main", "__Lib_Math.Mul_8x8_U",
                                  "Leds.Rotate_Left", "Leds.Show_Pattern", "Blink.Wait_Ticks"}));
    EXPECT_EQ(Names(memory.constants), (std::vector<std::string>{"Leds.Patterns", "_Global__.Speeds"}));
    EXPECT_EQ(memory.romUsed, std::optional<std::uint64_t>(132u));
    EXPECT_EQ(memory.romUnit, "program words");
    // Feeding the routines in backwards must give the same list, which shows the order comes from
    // sorting and not from the input.
    EXPECT_EQ(InViewOrder({memory.routines.rbegin(), memory.routines.rend()}), memory.routines);
}
