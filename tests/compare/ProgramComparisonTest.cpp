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

std::vector<std::string> Names(const Items& items) {
    std::vector<std::string> names;
    for (const BuildProgramItem& item : items) names.push_back(item.Unit + "." + item.Name);
    return names;
}

}  // namespace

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
    EXPECT_EQ(Names(changes.Added), (std::vector<std::string>{"C.Twice", "Main.New"}));
    EXPECT_EQ(Names(changes.Removed), (std::vector<std::string>{"A.Twice", "B.Twice", "Main.Gone"}));
    ASSERT_EQ(changes.Resized.size(), 2u);
    EXPECT_EQ(changes.Resized[0].After.Name, "main");
    EXPECT_EQ(changes.Resized[0].Before.Size, 40u);
    EXPECT_EQ(changes.Resized[0].After.Size, 64u);
    EXPECT_EQ(changes.Resized[1].Before.Unit, "Util");
    EXPECT_EQ(changes.Resized[1].After.Unit, "Lib");
    EXPECT_TRUE(CompareProgramItems(after, after).Empty());
}

// A size that one build's listing does not give differs from every size; its change is "-".
TEST(ProgramComparison, AnUnknownSizeIsAChangeWithoutAFigure) {
    const Items before = {{"Main", "main", std::nullopt, 0x58}, {"Main", "Wait", 23, std::nullopt}};
    const Items after = {{"Main", "main", 40, 0x58}, {"Main", "Wait", 23, 0x41}};
    ProgramComparison comparison;
    comparison.Routines = CompareProgramItems(before, after);
    ASSERT_EQ(comparison.Routines.Resized.size(), 1u);  // a new address alone is no change
    EXPECT_EQ(comparison.Routines.Resized[0].After.Name, "main");
    EXPECT_TRUE(CompareProgramItems(before, before).Empty());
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
    EXPECT_NE(std::find(lines.begin(), lines.end(), "main|Main|unknown|40|-|"), lines.end());
    Json json = Json::object();
    AddProgramComparisonJson(comparison, json);
    EXPECT_TRUE(json["routines"]["resized"][0]["sizeBefore"].is_null());
    EXPECT_EQ(json["routines"]["resized"][0]["sizeAfter"], 40);
}

TEST(ProgramComparison, RomGrowthOnlyInOneUnitAndWithABaselineThatHasIt) {
    BuildProgramMemory before, after;
    before.RomUsed = 132;
    before.RomUnit = "program words";
    after.RomUsed = 156;
    after.RomUnit = "program words";
    EXPECT_EQ(CompareProgramMemory(before, after).RomGrowth(), std::optional<std::int64_t>(24));
    EXPECT_EQ(CompareProgramMemory(after, before).RomGrowth(), std::optional<std::int64_t>(-24));

    BuildProgramMemory bytes = before;
    bytes.RomUnit = "bytes";
    EXPECT_FALSE(CompareProgramMemory(bytes, after).RomGrowth().has_value()) << "words against bytes";

    const ProgramComparison old = CompareProgramMemory(std::nullopt, after);
    EXPECT_FALSE(old.InBaseline);
    EXPECT_FALSE(old.RomGrowth().has_value());
    EXPECT_FALSE(old.NothingChanged()) << "a baseline without routines cannot say that nothing changed";
    EXPECT_TRUE(CompareProgramMemory(after, after).NothingChanged());
}

TEST(ProgramComparison, TheProgramMemoryOfABuildIsInTheOrderOfTheAllView) {
    const ListingAnalysis analysis = AnalyseListingBytes(
        ReadFileBytes(std::string(KAVREL_SOURCE_DIR) + "/examples/Blink/Blink.lst"), {}, ".vpas");
    const BuildProgramMemory memory = ProgramMemoryOfBuild(analysis.tables, DeviceFamily::Pic16);
    EXPECT_EQ(
        Names(memory.Routines),
        (std::vector<std::string>{"Leds.Init_Leds", "Blink.interrupt", "Blink.main", "__Lib_Math.Mul_8x8_U",
                                  "Leds.Rotate_Left", "Leds.Show_Pattern", "Blink.Wait_Ticks"}));
    EXPECT_EQ(Names(memory.Constants), (std::vector<std::string>{"Leds.Patterns", "_Global__.Speeds"}));
    EXPECT_EQ(memory.RomUsed, std::optional<std::uint64_t>(132u));
    EXPECT_EQ(memory.RomUnit, "program words");
    EXPECT_EQ(InViewOrder({memory.Routines.rbegin(), memory.Routines.rend()}), memory.Routines);
}
