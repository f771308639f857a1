// What the window keeps in the settings file, read back as it was written and clamped where it is
// nonsense.
#include "gui/window/WindowSettings.h"

#include "core/text/KavrelError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kavrel;

namespace {

class WindowSettingsTest : public ::testing::Test {
protected:
    std::string path() const { return (folder.path() / "kavrel.ini").string(); }
    std::string fileBytes() const { return ReadFileBytes(path()); }

    TemporaryFolder folder;
};

TEST_F(WindowSettingsTest, TheStoredOrderIsClampedToTheSixColumns) {
    struct Case {
        std::string stored;
        StoredOrder expected;
    };
    // Valid indexes run from 0 to 5, so 9 becomes 5 and -5 becomes 0. The value 99999999999 does
    // not fit in 32 bits and must still end at 5, not wrap round to some other column. A missing
    // Reversed line reads as false.
    const Case cases[] = {
        {"", {0, false}},  // nothing stored: Name
        {"[VariableOrder]\nIndex=4\n", {4, false}},
        {"[VariableOrder]\nIndex=9\n", {5, false}},  // beyond the items: the last one
        {"[VariableOrder]\nIndex=-5\n", {0, false}},
        {"[VariableOrder]\nIndex=abc\n", {0, false}},  // unreadable: the default
        {"[VariableOrder]\nIndex=99999999999\n", {5, false}},
        {"[VariableOrder]\nIndex=1\nReversed=1\n", {1, true}},
        {"[Other]\nIndex=3\n", {0, false}},
    };
    for (const Case& c : cases) {
        folder.write("kavrel.ini", c.stored);
        EXPECT_EQ(WindowSettings(path()).order(), c.expected) << c.stored;
    }
}

TEST_F(WindowSettingsTest, AnOrderWritesOnlyWhatChanged) {
    WindowSettings settings(path());
    settings.setOrder({2, false});
    // No Reversed line yet: false is what its absence means.
    EXPECT_EQ(fileBytes(), "[VariableOrder]\nIndex=2\n");
    settings.setOrder({2, true});
    EXPECT_EQ(fileBytes(), "[VariableOrder]\nIndex=2\nReversed=1\n");
    settings.setOrder({1, false});
    // Once Reversed=1 is stored, going back needs an explicit 0, because leaving the line alone
    // would read back as reversed.
    EXPECT_EQ(fileBytes(), "[VariableOrder]\nIndex=1\nReversed=0\n");
    EXPECT_EQ(settings.order(), (StoredOrder{1, false}));
}

// Each view keeps its order in a section of its own, clamped to its own columns; choosing one
// leaves the others as they were.
TEST_F(WindowSettingsTest, EveryViewKeepsItsOwnOrder) {
    folder.write("kavrel.ini",
                 "[VariableOrder]\nIndex=5\n[RoutineOrder]\nIndex=9\nReversed=1\n"
                 "[ConstantOrder]\nIndex=2\n");
    WindowSettings settings(path());
    EXPECT_EQ(settings.order(TableView::Variables), (StoredOrder{5, false}));
    EXPECT_EQ(settings.order(TableView::Routines), (StoredOrder{5, true}));  // six orders: the last
    EXPECT_EQ(settings.order(TableView::Constants), (StoredOrder{2, false}));
    settings.setOrder({1, false}, TableView::Constants);
    // The routines' Index=9 is still in the file although it was read as 5: clamping happens on
    // reading and is not written back.
    EXPECT_EQ(fileBytes(),
              "[VariableOrder]\nIndex=5\n[RoutineOrder]\nIndex=9\nReversed=1\n"
              "[ConstantOrder]\nIndex=1\n");

    folder.write("kavrel.ini", "");
    WindowSettings fresh(path());
    fresh.setOrder({1, true}, TableView::Routines);
    EXPECT_EQ(fileBytes(), "[RoutineOrder]\nIndex=1\nReversed=1\n");
    // Called without a view, order() reads the variables' section, which this file does not have.
    EXPECT_EQ(fresh.order(), (StoredOrder{0, false}));
    EXPECT_EQ(fresh.order(TableView::Constants), (StoredOrder{0, false}));
}

TEST_F(WindowSettingsTest, TheRecentListKeepsEightLatestFirstWithoutDoubles) {
    WindowSettings settings(path());
    EXPECT_TRUE(settings.recentProjects().empty());
    // Ten projects go in and eight stay: P10 down to P3, with P1 and P2 dropped.
    for (int i = 1; i <= 10; ++i) settings.addRecentProject("/p/P" + std::to_string(i) + ".vpxpi");
    std::vector<std::string> expected;
    for (int i = 10; i >= 3; --i) expected.push_back("/p/P" + std::to_string(i) + ".vpxpi");
    EXPECT_EQ(settings.recentProjects(), expected);

    // Opened again: to the top, once.
    settings.addRecentProject("/p/P5.vpxpi");
    const std::vector<std::string> again = settings.recentProjects();
    EXPECT_EQ(again.front(), "/p/P5.vpxpi");
    // P5 was already listed, so moving it to the top pushes nothing out.
    EXPECT_EQ(again.size(), 8u);
    EXPECT_EQ(std::count(again.begin(), again.end(), "/p/P5.vpxpi"), 1);

    // Names with blanks, commas and quotes come back as they went in; the first again writes nothing.
    const std::string odd = "C:\\my \"projects\",old\\Blink.vpxpi";
    // This one is new to a full list, so the oldest entry, P3, falls out.
    settings.addRecentProject(odd);
    const std::string bytes = fileBytes();
    settings.addRecentProject(odd);
    EXPECT_EQ(fileBytes(), bytes);
    EXPECT_EQ(WindowSettings(path()).recentProjects().front(), odd);

    settings.removeRecentProject(odd);
    EXPECT_EQ(settings.recentProjects().front(), "/p/P5.vpxpi");
    // Removing an entry does not bring back the one it displaced, so seven are left.
    EXPECT_EQ(settings.recentProjects().size(), 7u);
}

TEST_F(WindowSettingsTest, PlacementAndSplitterComeBackAndNonsenseIsNone) {
    WindowSettings settings(path());
    EXPECT_FALSE(settings.placement());
    EXPECT_FALSE(settings.unitListWidth());
    // The negative number must come back unchanged; only a size of zero or less makes a placement
    // invalid.
    const StoredPlacement placement{-20, 30, 800, 500, true};
    settings.setPlacement(placement);
    settings.setUnitListWidth(250);
    EXPECT_EQ(WindowSettings(path()).placement(), placement);
    EXPECT_EQ(WindowSettings(path()).unitListWidth(), 250);

    // A width of 0 voids the whole placement, although the height is usable.
    folder.write("kavrel.ini", "[Window]\nWidth=0\nHeight=400\nUnitListWidth=-3\n");
    EXPECT_FALSE(settings.placement());
    EXPECT_FALSE(settings.unitListWidth());
    folder.write("kavrel.ini", "[Window]\nWidth=99999999999\nHeight=400\nLeft=x\n");
    // An oversized width still counts as a placement, and an unreadable Left becomes 0. The ASSERT
    // guards the dereferences that follow.
    ASSERT_TRUE(settings.placement());
    EXPECT_EQ(settings.placement()->left, 0);
    // Only the sign is pinned: the huge number must not overflow to zero or below.
    EXPECT_GT(settings.placement()->width, 0);
}

TEST_F(WindowSettingsTest, AWriteThatFailsReachesTheCaller) {
    // The parent folder does not exist, so the writes fail, but constructing the object must not
    // throw.
    WindowSettings settings((folder.path() / "missing folder" / "kavrel.ini").string());
    EXPECT_THROW(settings.setOrder({3, false}), KavrelError);
    EXPECT_THROW(settings.addRecentProject("/p/P.vpxpi"), KavrelError);
    EXPECT_THROW(settings.setBaseline("/p/base.json"), KavrelError);
    // The order whose write failed must not linger in memory: reading gives the default.
    EXPECT_EQ(settings.order(), StoredOrder{});
}

}  // namespace
