// Comparing two builds: pairing of variables, unit totals, the three formats, budgets and bad baselines.
#include "cli/ReportTool.h"
#include "core/compare/BuildComparison.h"
#include "core/platform/RegistryWineFile.h"
#include "core/project/Baseline.h"
#include "support/ReportToolRun.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace kavrel;

namespace {

// The fixture's build, and the next build made from it as a change of the program would: a
// variable grown, one added, one removed, one moved, one re-owned, a routine grown and a unit
// (Uart, with a routine and a variable) added.
std::string ListingBefore() { return ReadFileBytes(FixturePath("build-before.lst")); }

// Holds the two builds as project files on disk, for tests that run the tool. Tests of the
// comparison alone call CompareBuilds on the same two listings, so the figures expected from the
// tool and from the engine have to agree.
class BuildComparisonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No compiler installation: the register R0 stays a variable of "_Unknown__". (The
        // Windows build reads the registry of the machine it runs on, which has none either.)
#ifndef _WIN32
        setenv("WINEPREFIX", (folder.path() / "no-prefix").string().c_str(), 1);
#endif
        // Both projects are called Blink and differ only in their folder, so messages that name a
        // baseline by its file name say "Blink.vpxpi" for either.
        before = makeProject("before", ListingBefore());
        after = makeProject("after", makeListingAfter());
    }

    // Makes the later listing by text edits, each of which causes one kind of change that the
    // comparison tells apart. It is static and starts from the fixture each time, so a test can
    // analyse the same text that SetUp wrote to disk. The expected figures in the tests below
    // follow from these edits; a change here has to be carried through to them.
    static std::string makeListingAfter() {
        std::string listing = ListingBefore();
        // Only the size changes, 8 to 12. The address stays 0x0031, so buffer counts as resized
        // and not as moved.
        ReplaceOnce(listing, "[8]    Blink_buffer", "[12]    Blink_buffer");
        ReplaceOnce(listing, "0x0029       [1]    Blink_flags\n", "");
        // Only the address changes, so the variable t of Motor's routine Stop counts as moved.
        ReplaceOnce(listing, "0x002A       [2]    Motor_Stop_t", "0x0042       [2]    Motor_Stop_t");
        // Name, size and address stay and only the unit in front changes. That makes it one
        // re-owned variable instead of one removed and one added.
        ReplaceOnce(listing, "Motor_level", "Blink_level");
        ReplaceOnce(listing, "[16]    Motor_Start", "[20]    Motor_Start");
        // Puts a routine with a single instruction word into the code part, under a source line of
        // Uart.vpas. That one word takes ROM used from 2 to 3, whatever size the routine table
        // gives.
        ReplaceOnce(listing, "Symbol List:\n",
                    "Uart_Send:\n;Uart.vpas,3 :: \t\tbegin\n0x0030\t0x1283\nSymbol List:\n");
        // The table gives Uart_Send 6 words although the code part shows one. Code totals come
        // from this table, so Code grows by 6 here and by 4 for Motor_Start: 36 + 10 = 46.
        ReplaceOnce(listing, "[12]    _main\n", "[12]    _main\n0x0030      [6]    Uart_Send\n");
        // The listing ends with its variables table, so rows put at the end of the text are read
        // as variables.
        listing += "0x0040       [2]    Blink_extra\n0x0044       [2]    Uart_baud\n";
        return listing;
    }

    // Writes the listing beside the project file under the same base name, which is where the tool
    // looks for it, and returns the path of the project file.
    std::string makeProject(const std::string& name, const std::string& listing) {
        folder.write(name + "/Blink.lst", listing);
        return folder.write(name + "/Blink.vpxpi", "[DEVICE]\nName=P16F887\n");
    }

    TemporaryFolder folder;
    std::string before;
    std::string after;
};

// Goes straight from listing text to its analysis, so that a test can compare small listings
// written in place, without project files.
ListingAnalysis Analyse(const std::string& listing) { return AnalyseListingBytes(listing, {}, ".vpas"); }

// Checks the engine's result field by field, without any report format in between. Totals are
// given as name, variables, bytes, RAM in use and code; a variable as unit, procedure, name, size
// and address.
TEST_F(BuildComparisonTest, PairsVariablesAndTotalsOfTwoBuilds) {
    const BuildComparison c = CompareBuilds(SnapshotOf("before/Blink.lst", Analyse(ListingBefore())),
                                            SnapshotOf("after/Blink.vpxpi", Analyse(makeListingAfter())));
    // Before: 9 variables, 21 bytes; RAM in use leaves R0 (of _Unknown__) out: 20. Code 16+8+12.
    EXPECT_EQ(c.before, (UnitTotals{"All__", 9, 21, 20, 36}));
    // Variables: 9 - 1 + 2 = 10. Bytes: 21 + 4 for buffer - 1 for flags + 2 + 2 for the new ones =
    // 28. R0 is left out of RAM in use again, which gives 27.
    EXPECT_EQ(c.after, (UnitTotals{"All__", 10, 28, 27, 46}));
    EXPECT_EQ(c.ramGrowth(), 7);

    // Only units whose totals changed are listed, so _Unknown__, which holds R0, is missing here.
    ASSERT_EQ(c.units.size(), 3u);  // by the size of the change of RAM in use: +6, +2, -1
    EXPECT_EQ(c.units[0].name, "Blink");
    EXPECT_EQ(c.units[0].before, (UnitTotals{"Blink", 3, 10, 10, 12}));
    // Blink's bytes: 10 + 4 for buffer - 1 for flags + 1 for level + 2 for extra = 16. Its code
    // stays at 12.
    EXPECT_EQ(c.units[0].after, (UnitTotals{"Blink", 4, 16, 16, 12}));
    EXPECT_EQ(c.units[1].name, "Uart");
    // A unit that one side does not have is compared against zeros, so a new unit needs no special
    // case in the reports.
    EXPECT_EQ(c.units[1].before, (UnitTotals{"Uart", 0, 0, 0, 0}));
    EXPECT_EQ(c.units[1].after, (UnitTotals{"Uart", 1, 2, 2, 6}));
    EXPECT_EQ(c.units[2].name, "Motor");
    EXPECT_EQ(c.units[2].before, (UnitTotals{"Motor", 4, 6, 6, 24}));
    // Motor loses level with its 1 byte. The moved t changes no total, and the code grows by the 4
    // words of Start.
    EXPECT_EQ(c.units[2].after, (UnitTotals{"Motor", 3, 5, 5, 28}));

    // The order is by name: baud comes before extra although its address is the higher one.
    EXPECT_EQ(c.added,
              (std::vector<BuildVariable>{{"Uart", "", "baud", 2, 0x44}, {"Blink", "", "extra", 2, 0x40}}));
    EXPECT_EQ(c.removed, (std::vector<BuildVariable>{{"Blink", "", "flags", 1, 0x29}}));
    ASSERT_EQ(c.resized.size(), 1u);
    EXPECT_EQ(c.resized[0].before, (BuildVariable{"Blink", "", "buffer", 8, 0x31}));
    EXPECT_EQ(c.resized[0].after, (BuildVariable{"Blink", "", "buffer", 12, 0x31}));
    ASSERT_EQ(c.moved.size(), 1u);
    EXPECT_EQ(c.moved[0].before, (BuildVariable{"Motor", "Stop", "t", 2, 0x2A}));
    EXPECT_EQ(c.moved[0].after, (BuildVariable{"Motor", "Stop", "t", 2, 0x42}));
    // level may stand here only, not in the lists of added and removed variables as well, or the
    // change would be told twice.
    ASSERT_EQ(c.reowned.size(), 1u);
    EXPECT_EQ(c.reowned[0].before, (BuildVariable{"Motor", "", "level", 1, 0x2C}));
    EXPECT_EQ(c.reowned[0].after, (BuildVariable{"Blink", "", "level", 1, 0x2C}));
    EXPECT_FALSE(c.nothingChanged());
}

// Covers keys that do not name one variable. The first x pairs with the first and the second with
// the second, so only the second pair shows a change.
TEST_F(BuildComparisonTest, DuplicateKeysPairInTableOrderAndOnlyUniqueNamesAreReowned) {
    // Two "x" of Motor (same key) pair in order; "y" leaves Motor for two units, so it is not
    // unique on the new side: one removed, two added.
    const std::string head =
        "Motor_Run:\n;Motor.vpas,1 :: \n0x0010\t0x1283\nBlink_Go:\n;Blink.vpas,1 :: \n0x0010\t0x1283\n"
        "//** Routines locations **\n//\n//\n0x0010 [4] Motor_Run\n0x0020 [4] Blink_Go\n"
        "//** Variables locations **\n//\n//\n";
    // The second x goes from 2 bytes at 0x21 to 4 bytes at 0x22. It therefore stands in two lists
    // at once, resized and moved, so the lengths of the lists do not add up to the number of
    // changed variables.
    const BuildComparison c = CompareBuilds(
        SnapshotOf("a", Analyse(head + "0x20 [1] Motor_x\n0x21 [2] Motor_x\n0x30 [1] Motor_y\n")),
        SnapshotOf("b",
                   Analyse(head + "0x20 [1] Motor_x\n0x22 [4] Motor_x\n0x30 [1] Blink_y\n0x31 [1] _y\n")));
    ASSERT_EQ(c.resized.size(), 1u);
    EXPECT_EQ(c.resized[0].before.size, 2u);
    EXPECT_EQ(c.resized[0].after.size, 4u);
    ASSERT_EQ(c.moved.size(), 1u);
    EXPECT_EQ(c.moved[0].before.address, 0x21u);
    // Blink_y and _y could both be the successor of Motor_y. With two candidates neither is
    // chosen, and the change stays a plain removal with two additions.
    EXPECT_TRUE(c.reowned.empty());
    EXPECT_EQ(c.removed, (std::vector<BuildVariable>{{"Motor", "", "y", 1, 0x30}}));
    ASSERT_EQ(c.added.size(), 2u);
}

// Compares the whole output, so headings, column widths and the order of the tables are all fixed
// here. Tables without rows are left out, such as the removed routines and all the constants. A
// unit's figure that did not change is written once, as the 12 words of Blink's code.
TEST_F(BuildComparisonTest, TextReport) {
    ToolRun run = Tool({"--compare", before, after});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // JoinLines puts line breaks only between the lines, so the final one is added by hand. ROM
    // used is 2 and 3 beside Code of 36 and 46 because the short fixture shows only a few of the
    // words its routine table claims.
    EXPECT_EQ(run.out,
              JoinLines({
                  "Comparison of project \"Blink\" with baseline \"Blink.vpxpi\"",
                  "=========================================================",
                  "",
                  "Totals",
                  "                           Before   After   Change",
                  "--------------------------------------------------",
                  "Variables                       9      10       +1",
                  "Bytes                          21      28       +7",
                  "RAM in use                     20      27       +7",
                  "Code                           36      46      +10",
                  "Constants                       0       0        0",
                  "ROM used (program words)        2       3       +1",
                  "",
                  "Worst case of the stack",
                  "Stack 0 -> 0 of 8 levels",
                  "",
                  "Units/modules whose totals changed",
                  "Unit/Module     Variables           Bytes      RAM in use            Code   Constants",
                  "-------------------------------------------------------------------------------------",
                  "Blink         3 -> 4 (+1)   10 -> 16 (+6)   10 -> 16 (+6)              12           0",
                  "Uart          0 -> 1 (+1)     0 -> 2 (+2)     0 -> 2 (+2)     0 -> 6 (+6)           0",
                  "Motor         4 -> 3 (-1)     6 -> 5 (-1)     6 -> 5 (-1)   24 -> 28 (+4)           0",
                  "",
                  "Variables added",
                  "Name    Size   Address   Unit/Module   Procedure/Function",
                  "---------------------------------------------------------",
                  "baud       2   $0044     Uart",
                  "extra      2   $0040     Blink",
                  "",
                  "Variables removed",
                  "Name    Size   Address   Unit/Module   Procedure/Function",
                  "---------------------------------------------------------",
                  "flags      1   $0029     Blink",
                  "",
                  "Variables resized",
                  "Name     Unit/Module   Procedure/Function   Size before   Size after   Change",
                  "-----------------------------------------------------------------------------",
                  "buffer   Blink                                        8           12       +4",
                  "",
                  "Variables moved",
                  "Name   Unit/Module   Procedure/Function   Address before   Address after",
                  "------------------------------------------------------------------------",
                  "t      Motor         Stop                 $002A            $0042",
                  "",
                  "Variables re-owned",
                  "Name    Unit/Module before   Procedure/Function before   Unit/Module after   "
                  "Procedure/Function after   "
                  "Size   Address",
                  "---------------------------------------------------------------------------------"
                  "--------------------"
                  "-----------------",
                  "level   Motor                                            Blink                   "
                  "                          "
                  "1   $002C",
                  "",
                  "Routines added",
                  "Name   Size   Address   Unit/Module",
                  "-----------------------------------",
                  "Send      6   $0030     Uart",
                  "",
                  "Routines resized",
                  "Name    Unit/Module   Size before   Size after   Change",
                  "-------------------------------------------------------",
                  "Start   Motor                  16           20       +4",
              }) + "\n");
}

// Splits RFC 4180 text of the tool (no quoted line breaks here) into sections of rows.
std::vector<std::vector<std::string>> CsvSections(const std::string& text) {
    // Starts with one open section, so that the first row has somewhere to go.
    std::vector<std::vector<std::string>> sections(1);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at LF and leaves the CR on the line, so each line can be checked for it
        // before it is dropped. A bare LF fails the test here instead of passing unnoticed.
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a line without CR LF: " << line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An empty line closes a section and opens the next. A doubled or trailing empty line
        // therefore gives an extra empty section, which the exact comparison in the caller
        // notices.
        if (line.empty())
            sections.emplace_back();
        else
            sections.back().push_back(line);
    }
    return sections;
}

// Each table has its place whether or not it has rows, so a reader can find a section by its
// position. An empty one is its header alone, as for the removed routines and the three tables of
// constants.
TEST_F(BuildComparisonTest, CsvHasOneSectionPerTable) {
    ToolRun run = Tool({"--compare", before, "--format", "csv", after});
    ASSERT_EQ(run.exit, 0) << run.err;
    // Before and after are separate columns here even where they are equal, as Blink's code of
    // 12,12, while the text report writes such a figure once. The re-owned row likewise gives size
    // and address for both sides.
    const std::vector<std::vector<std::string>> expected = {
        {"Total,Before,After,Change", "Variables,9,10,+1", "Bytes,21,28,+7", "RAM in use,20,27,+7",
         "Code,36,46,+10", "Constants,0,0,0", "ROM used (program words),2,3,+1"},
        {"Unit/Module,Variables before,Variables after,Bytes before,Bytes after,RAM in use before,RAM in use "
         "after,"
         "Code before,Code after,Constants before,Constants after",
         "Blink,3,4,10,16,10,16,12,12,0,0", "Uart,0,1,0,2,0,2,0,6,0,0", "Motor,4,3,6,5,6,5,24,28,0,0"},
        {"Added variable,Size,Address,Unit/Module,Procedure/Function", "baud,2,$0044,Uart,",
         "extra,2,$0040,Blink,"},
        {"Removed variable,Size,Address,Unit/Module,Procedure/Function", "flags,1,$0029,Blink,"},
        {"Resized variable,Unit/Module,Procedure/Function,Size before,Size after,Change",
         "buffer,Blink,,8,12,+4"},
        {"Moved variable,Unit/Module,Procedure/Function,Address before,Address after",
         "t,Motor,Stop,$002A,$0042"},
        {"Re-owned variable,Unit/Module before,Procedure/Function before,Unit/Module "
         "after,Procedure/Function after,"
         "Size before,Size after,Address before,Address after",
         "level,Motor,,Blink,,1,1,$002C,$002C"},
        {"Added routine,Size,Address,Unit/Module", "Send,6,$0030,Uart"},
        {"Removed routine,Size,Address,Unit/Module"},
        {"Resized routine,Unit/Module,Size before,Size after,Change", "Start,Motor,16,20,+4"},
        {"Added constant,Size,Address,Unit/Module"},
        {"Removed constant,Size,Address,Unit/Module"},
        {"Resized constant,Unit/Module,Size before,Size after,Change"},
        // No build log on either side: the fill's header alone.
        {"Fill,Used before,Available before,Percent before,Used after,Available after,Percent after,Unit"},
        {"Stack unit,Worst before,Certainty before,Capacity before,Worst after,Certainty after,Capacity "
         "after",
         "levels,0,exact,8,0,exact,8"},
    };
    EXPECT_EQ(CsvSections(run.out), expected);
}

// Checks parsed values, not text: objects compare equal whatever the order of their keys, so this
// test does not fix that order. The order of list entries does count.
TEST_F(BuildComparisonTest, JsonHoldsTotalsUnitsAndVariables) {
    ToolRun run = Tool({"--compare", before, "--format=json", after});
    ASSERT_EQ(run.exit, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["formatVersion"], 1);
    // JSON gives both paths as they were on the command line, while the text report shows only the
    // file name.
    EXPECT_EQ(json["baseline"], before);
    EXPECT_EQ(json["project"], after);
    EXPECT_EQ(json["totals"]["before"],
              nlohmann::json::parse(
                  R"({"variables":9,"bytes":21,"ramInUse":20,"codeSize":36,"constantsSize":0,"romUsed":2})"));
    EXPECT_EQ(
        json["totals"]["after"],
        nlohmann::json::parse(
            R"({"variables":10,"bytes":28,"ramInUse":27,"codeSize":46,"constantsSize":0,"romUsed":3})"));
    // The changes are plain signed numbers; the "+" of the text and CSV forms is not used here.
    EXPECT_EQ(json["totals"]["change"],
              nlohmann::json::parse(
                  R"({"variables":1,"bytes":7,"ramInUse":7,"codeSize":10,"constantsSize":0,"romUsed":1})"));
    EXPECT_EQ(json["totals"]["romUnit"], "program words");
    ASSERT_EQ(json["units"].size(), 3u);
    // Motor shows both signs at once: one variable and one byte fewer, and 4 words of code more.
    EXPECT_EQ(json["units"][2], nlohmann::json::parse(R"({"name":"Motor",
        "before":{"variables":4,"bytes":6,"ramInUse":6,"codeSize":24,"constantsSize":0},
        "after":{"variables":3,"bytes":5,"ramInUse":5,"codeSize":28,"constantsSize":0},
        "change":{"variables":-1,"bytes":-1,"ramInUse":-1,"codeSize":4,"constantsSize":0}})"));
    const nlohmann::json& variables = json["variables"];
    // Addresses are decimal: 68 is $0044 and 64 is $0040. The empty procedure marks a variable
    // that belongs to the unit itself.
    EXPECT_EQ(variables["added"], nlohmann::json::parse(R"([
        {"name":"baud","size":2,"address":68,"unit":"Uart","procedure":""},
        {"name":"extra","size":2,"address":64,"unit":"Blink","procedure":""}])"));
    EXPECT_EQ(
        variables["removed"],
        nlohmann::json::parse(R"([{"name":"flags","size":1,"address":41,"unit":"Blink","procedure":""}])"));
    EXPECT_EQ(
        variables["resized"],
        nlohmann::json::parse(
            R"([{"name":"buffer","address":49,"unit":"Blink","procedure":"","sizeBefore":8,"sizeAfter":12}])"));
    // The address is the pair that changed, so it is given as before and after ($002A is 42, $0042
    // is 66), while the size stands once.
    EXPECT_EQ(
        variables["moved"],
        nlohmann::json::parse(
            R"([{"name":"t","size":2,"unit":"Motor","procedure":"Stop","addressBefore":42,"addressAfter":66}])"));
    // Gives the variable in full on both sides, although here only the unit differs.
    EXPECT_EQ(variables["reowned"], nlohmann::json::parse(R"([{"name":"level",
        "before":{"size":1,"address":44,"unit":"Motor","procedure":""},
        "after":{"size":1,"address":44,"unit":"Blink","procedure":""}}])"));
}

// A baseline may be a project file, a bare listing or a saved JSON report. The comparison must not
// depend on which of them it was, nor on the order in which a report lists its variables.
TEST_F(BuildComparisonTest, EveryKindOfBaselineGivesTheSameComparison) {
    // The baseline's JSON as CI keeps it, in the default order and in another one.
    ToolRun json = Tool({"--unit", "All__", "--format", "json", before});
    ASSERT_EQ(json.exit, 0) << json.err;
    const std::string byName = folder.write("baseline.json", json.out);
    json = Tool({"--unit", "All__", "--order", "address", "--format", "json", before});
    ASSERT_EQ(json.exit, 0) << json.err;
    const std::string byAddress = folder.write("by-address.json", json.out);
    const std::string listing = (folder.path() / "before" / "Blink.lst").string();

    // The project file's result is the yardstick for the other three. CSV suits this because it
    // does not name the baseline, so the outputs can be compared byte for byte.
    const ToolRun fromProject = Tool({"--compare", before, "--format", "csv", after});
    ASSERT_EQ(fromProject.exit, 0);
    for (const std::string& baseline : {listing, byName, byAddress}) {
        SCOPED_TRACE(baseline);
        ToolRun run = Tool({"--compare", baseline, "--format", "csv", after});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out, fromProject.out);
    }
}

// With no change at all, the text report is this single sentence, without title or tables. It is
// tested for a project file and for a saved report as the baseline.
TEST_F(BuildComparisonTest, ABuildComparedWithItselfSaysNothingChanged) {
    const std::string json =
        folder.write("self.json", Tool({"--unit", "All__", "--format", "json", after}).out);
    for (const std::string& baseline : {after, json}) {
        ToolRun run = Tool({"--compare", baseline, after});
        ASSERT_EQ(run.exit, 0) << run.err;
        // The baseline is named by its file name without the folder, so the expected text does not
        // depend on where the temporary folder lies.
        EXPECT_EQ(run.out,
                  "Nothing changed: project \"Blink\" has the same variables, routines, constants, "
                  "units/modules and sizes as baseline \"" +
                      std::string(baseline == json ? "self.json" : "Blink.vpxpi") + "\".\n");
    }
    const nlohmann::json report =
        nlohmann::json::parse(Tool({"--compare", json, "--format", "json", after}).out);
    // JSON has no such sentence: it keeps its usual keys, with empty lists.
    EXPECT_TRUE(report["units"].empty());
    for (const char* list : {"added", "removed", "resized", "moved", "reowned"}) {
        EXPECT_TRUE(report["variables"][list].empty()) << list;
    }
}

// A variable listed twice as it was (a listing lists some registers twice, and the JSON report
// keeps both) is one variable repeated: paired as often as both sides have it, and never removed
// or added for a repeat that one side has more often.
TEST_F(BuildComparisonTest, VariablesRepeatedAsTheyWereArePairedAsRepeats) {
    // Writes the project's JSON report with each variable entered twice in a row, so 10 variables
    // become 20 entries. The unit totals are left as they were, so the lists are the only thing
    // that differs from a plain report.
    auto repeated = [&](const std::string& project, const std::string& file) {
        nlohmann::json json =
            nlohmann::json::parse(Tool({"--unit", "All__", "--format", "json", project}).out);
        nlohmann::json variables = nlohmann::json::array();
        for (const nlohmann::json& variable : json["variables"]) {
            variables.push_back(variable);
            variables.push_back(variable);
        }
        json["variables"] = variables;
        return folder.write(file, json.dump(2));
    };
    const std::string afterTwice = repeated(after, "after-twice.json");
    ToolRun run = Tool({"--compare", afterTwice, after});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out,
              "Nothing changed: project \"Blink\" has the same variables, routines, constants, "
              "units/modules and sizes as baseline \"after-twice.json\".\n");

    // Against another build: the same changes as the baseline without its repeats.
    const std::string beforeOnce =
        folder.write("before.json", Tool({"--unit", "All__", "--format", "json", before}).out);
    const std::string beforeTwice = repeated(before, "before-twice.json");
    const ToolRun once = Tool({"--compare", beforeOnce, "--format", "csv", after});
    ASSERT_EQ(once.exit, 0) << once.err;
    // Equal output includes the totals: the baseline still counts 9 variables, so the figures come
    // from the report's unit totals and are not counted again from its doubled list.
    EXPECT_EQ(Tool({"--compare", beforeTwice, "--format", "csv", after}).out, once.out);

    // Listings: a register listed twice on one side, once on the other, is neither removed nor
    // added; twice on both sides, both pair.
    const std::string head =
        "//** Routines locations **\n//\n//\n0x0010 [4] _main\n//** Variables locations **\n//\n//\n";
    const BuildSnapshot twice =
        SnapshotOf("twice", Analyse(head + "0x0F [1] PORTB\n0x0F [1] PORTB\n0x20 [1] _x\n"));
    const BuildSnapshot onceListed = SnapshotOf("once", Analyse(head + "0x0F [1] PORTB\n0x20 [1] _x\n"));
    // Tries both directions, as a surplus repeat in the baseline could show up as removed and one
    // in the project as added. Pointers keep the list of pairs from copying the snapshots.
    for (const auto& [baseline, project] : {std::pair{&twice, &onceListed}, std::pair{&onceListed, &twice}}) {
        const BuildComparison c = CompareBuilds(*baseline, *project);
        EXPECT_TRUE(c.removed.empty());
        EXPECT_TRUE(c.added.empty());
        EXPECT_TRUE(c.moved.empty() && c.resized.empty() && c.reowned.empty());
    }
    EXPECT_TRUE(CompareBuilds(twice, twice).nothingChanged());
}

// Writing a report and reading it back must lose nothing that the comparison looks at. The
// example, the changed fixture and the corpus projects are each tried, with the variables in two
// different orders.
TEST_F(BuildComparisonTest, AReportReadBackAsABaselineMatchesItsOwnProject) {
    std::vector<std::string> projects = {std::string(KAVREL_SOURCE_DIR) + "/examples/Blink/Blink.vpxpi",
                                         after};
    for (const std::string& name : CorpusListingNames()) projects.push_back(CorpusProjectFile(name));
    for (const std::string& project : projects) {
        SCOPED_TRACE(project);
        for (const char* order : {"name", "overlaid"}) {
            const ToolRun json = Tool({"--unit", "All__", "--order", order, "--format", "json", project});
            ASSERT_EQ(json.exit, 0) << json.err;
            // Compares in the engine first. The loaded project is a temporary that lives until the
            // end of this statement, so its listing still exists while the snapshot is made from
            // it.
            const BuildComparison comparison =
                CompareBuilds(BaselineFromJson(json.out, "report.json"),
                              SnapshotOf(project, *LoadProject(project).listing));
            EXPECT_TRUE(comparison.nothingChanged()) << ComparisonTextReport(comparison).lines.size();
            // And as CI compares: the report kept as a file, the project with its build log.
            const std::string kept = folder.write("kept.json", json.out);
            const ToolRun run = Tool({"--compare", kept, project});
            ASSERT_EQ(run.exit, 0) << run.err;
            // Only the start is compared, because the rest of the sentence names the project,
            // which differs from round to round.
            EXPECT_EQ(run.out.rfind("Nothing changed: project \"", 0), 0u) << run.out.substr(0, 2000);
        }
    }
}

// A value equal to its budget passes, and the first larger one fails. The budget is checked
// against the whole program even if the report shows one unit: Motor uses only 5 bytes, yet
// --max-ram 26 fails with the program's 27.
TEST_F(BuildComparisonTest, BudgetsFailAfterTheReportIsWritten) {
    // RAM in use: 20 before, 27 after (grown by 7).
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {{"--max-ram", "27", after}, 0, {}},
        {{"--max-ram", "26", after}, 3, {"RAM in use is 27 bytes, more than --max-ram 26"}},
        {{"--max-ram=26", "--unit", "Motor", "--format", "csv", after}, 3, {"more than --max-ram 26"}},
        {{"--max-ram", "26", "--units", "--format", "json", after}, 3, {"more than --max-ram 26"}},
        {{"--compare", before, "--max-growth", "7", after}, 0, {}},
        {{"--compare", before, "--max-growth", "6", "--format", "json", after},
         3,
         {"RAM in use grew by 7 bytes (from 20 to 27), more than --max-growth 6"}},
        {{"--compare", after, "--max-growth", "0", before}, 0, {}},  // it shrank
        {{"--compare", before, "--max-growth", "0", "--max-ram", "0", "--format", "csv", after},
         3,
         {"more than --max-ram 0", "more than --max-growth 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.exit, c.exit);
        EXPECT_FALSE(run.out.empty());
        // One line for each failed budget and no other: the last case breaks both budgets and has
        // to report both, not just the first.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), std::ptrdiff_t(c.errors.size()))
            << run.err;
        for (const std::string& error : c.errors)
            EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
    }
}

// Covers how the command line is read: values after "=" or as the next word, the last --unit
// winning over earlier ones, and "--" ending the options, after which even "-x" counts as a file.
// An option's value may start with a dash, so "-1" is refused as a number, not as an unknown
// option.
TEST_F(BuildComparisonTest, CommandLineFormsAndUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        const char* hint;  // in the one line on standard error, or in the output
    };
    const Case cases[] = {
        {{"--unit=Motor", after}, 0, "unit \"Motor\""},
        {{"--unit", "Motor", "--", after}, 0, "unit \"Motor\""},
        {{"--unit", "Blink", "--unit", "Motor", after}, 0, "unit \"Motor\""},
        {{"-h"}, 0, "--max-growth BYTES"},
        {{"--units", "--format", "csv", after},
         0,
         "Name,Variables,Bytes,RAM in use,Code,Constants\r\nAll__,10,28,27,46,0\r\n"},
        {{"--max-growth", "5", after}, 2, "--max-growth needs --compare BASELINE"},
        {{"--max-ram", "lots", after}, 2, "--max-ram needs a number of bytes, not 'lots'"},
        {{"--max-ram", "-1", after}, 2, "--max-ram needs a number of bytes, not '-1'"},
        {{after, "--compare"}, 2, "--compare needs a value"},
        {{"--compare", before, "--units", after},
         2,
         "leave out --units, --routines, --constants, --calls, --unit and --order"},
        {{"--compare", before, "--order", "size", after},
         2,
         "leave out --units, --routines, --constants, --calls, --unit and --order"},
        {{"--frobnicate", after}, 2, "unknown option '--frobnicate'"},
        {{after, "--", "-x"}, 2, "'-x' is one too many"},
        {{"--unit", "Motor"}, 2, "no project file given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.exit, c.exit) << run.err;
        // A usage error leaves standard output empty, so a script that redirects it does not end
        // up with half a report. The message is one line that starts with the tool's name, and the
        // expected hint has to stand right before the pointer to --help.
        if (c.exit == 2) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.rfind("kavrel-report: ", 0), 0u) << run.err;
            EXPECT_NE(run.err.find(std::string(c.hint) + " (see kavrel-report --help)\n"), std::string::npos)
                << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        } else {
            EXPECT_NE(run.out.find(c.hint), std::string::npos) << run.out;
        }
    }
}

// Each baseline that cannot be used has to give exit 1, no output and one line that names the
// cause. The JSON cases start from a valid report and break one thing each, so that the check
// under test is the one that answers.
TEST_F(BuildComparisonTest, BadBaselinesAreRefusedWithAMessageAndNoOutput) {
    const std::string afterJson = Tool({"--unit", "All__", "--format", "json", after}).out;
    const nlohmann::json whole = nlohmann::json::parse(afterJson);
    auto without = [&](const char* key) {
        nlohmann::json json = whole;
        json.erase(key);
        return json.dump();
    };
    // The whole report with one value replaced, at a JSON pointer.
    auto with = [&](const char* pointer, const nlohmann::json& value) {
        // Works on a copy, so that each case starts from the unbroken report.
        nlohmann::json json = whole;
        json[nlohmann::json::json_pointer(pointer)] = value;
        return json.dump();
    };
    const std::string motorJson = Tool({"--unit", "Motor", "--format", "json", after}).out;
    nlohmann::json badSize = whole;
    // Index 1 here is "variable 2" in the message, which counts from one.
    badSize["variables"][1]["size"] = "two";
    // A unit's totals given twice (the second once with other figures), and a variable twice
    // with another size: neither could be compared, whichever entry were taken.
    nlohmann::json unitTwice = whole;
    // Entry 3 is Motor, as the expected message says. The copied entry then gets another RAM
    // figure, so the two contradict each other.
    unitTwice["unitTotals"].push_back(whole["unitTotals"][3]);
    unitTwice["unitTotals"].back()["ramInUse"] = 28;
    nlohmann::json variableTwice = whole;
    // The first variable is baud with 2 bytes; its double claims 3 at the same address. An exact
    // repeat is accepted by the comparison, so the size has to differ for this to be an error.
    nlohmann::json otherSize = whole["variables"][0];
    otherSize["size"] = 3;
    variableTwice["variables"].insert(variableTwice["variables"].begin() + 1, otherSize);
    // A project file without a listing beside it. It exists already, so its case below has no
    // bytes to write.
    folder.write("orphan/Old.vpxpi", "[DEVICE]\nName=P16F887\n");

    struct Case {
        std::string file;  // below the folder; written with `bytes` unless empty
        std::string bytes;
        std::string message;  // in the one line on standard error
    };
    // The nesting cases sit on both sides of the limit of 16. In sixteen.json one object and 15
    // lists make 16 levels, so it passes that check and fails later, at its first variable.
    // Brackets inside a text do not count, even after an escaped quote. Figures are bounded by
    // their type: 4294967295 is 2^32 - 1 and 18446744073709551615 is 2^64 - 1.
    const Case cases[] = {
        {"gone.json", "", "Baseline \"" + (folder.path() / "gone.json").string() + "\" does not exist."},
        {"notes.lst", "just some notes\nwithout any sections\n", "notes.lst\" is not a listing"},
        {"binary.lst", BinaryBytes(4096), "binary.lst\" is not a listing"},
        {"notes.txt", "some notes", "is neither a project file, a listing (.lst) nor a JSON report"},
        {"orphan/Old.vpxpi", "",
         "Listfile \"" + (folder.path() / "orphan/Old.lst").string() + "\" does not exist."},
        {"broken.json", "{\"unit\": \"All__\", ", "broken.json\" is not valid JSON: "},
        {"array.json", "[1, 2]",
         "array.json\" is not a JSON report of \"kavrel-report --unit All__ --format json\""},
        {"motor.json", motorJson, "it shows unit \"Motor\", not \"All__\"."},
        {"old.json", without("unitTotals"), "it has no \"unitTotals\"."},
        {"novars.json", without("variables"), "it has no \"variables\"."},
        {"badsize.json", badSize.dump(),
         "its variable 2 has a \"size\" that is not a whole number from 0 to 4294967295."},
        // Numbers the JSON library cannot hold, or of another kind than a size.
        {"huge.json", "{\"size\": 1e400}", "huge.json\" is not valid JSON: number overflow parsing '1e400'"},
        {"hugesize.json", with("/variables/0/size", nlohmann::json::parse("1e300")),
         "its variable 1 has a \"size\" that is not a whole number from 0 to 4294967295."},
        {"negative.json", with("/variables/0/address", -1),
         "its variable 1 has a \"address\" that is not a whole number from 0 to 4294967295."},
        {"fraction.json", with("/unitTotals/0/bytes", 2.5),
         "its unit total 1 has a \"bytes\" that is not a whole number from 0 to 18446744073709551615."},
        {"nullname.json", with("/variables/0/name", nullptr),
         "its variable 1 has a \"name\" that is not a text of Latin-1 characters."},
        {"euro.json", with("/variables/0/name", "\u20ac"),
         "its variable 1 has a \"name\" that is not a text of Latin-1 characters."},
        {"unitnumber.json", with("/unit", 7), "it has a \"unit\" that is not a text of Latin-1 characters."},
        {"varobject.json", with("/variables", nlohmann::json::object()), "its \"variables\" is not a list."},
        {"entry.json", with("/unitTotals/0", "All__"), "its unit total 1 is not an object."},
        {"null.json", "null", "it is not an object."},
        {"unit twice.json", unitTwice.dump(), "its \"unitTotals\" names unit \"Motor\" twice."},
        {"variable twice.json", variableTwice.dump(),
         "its variables list \"baud\" (unit \"Uart\") twice with different figures: size 2 at $0044, size 3 "
         "at "
         "$0044."},
        // Nesting far deeper than a report's is refused before the parse, which would make a value
        // of each level.
        {"nested.json", std::string(100000, '[') + std::string(100000, ']'),
         "it nests lists and objects more than 16 deep (a report nests them three deep)."},
        {"deep.json",
         "{\"unit\": \"All__\", \"variables\": " + std::string(50000, '[') + std::string(50000, ']') +
             ", \"unitTotals\": []}",
         "it nests lists and objects more than 16 deep"},
        {"sixteen.json",
         "{\"unit\": \"All__\", \"variables\": " + std::string(15, '[') + std::string(15, ']') +
             ", \"unitTotals\": []}",
         "its variable 1 is not an object."},
        {"brackets in texts.json",
         "{\"unit\": \"" + std::string(100, '[') + "\\\"\", \"variables\": [], \"unitTotals\": []}",
         "it shows unit \"" + std::string(100, '[') + "\"\", not \"All__\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = (folder.path() / c.file).string();
        // The cases without bytes leave their path as it is: gone.json is missing on purpose, and
        // the orphan project was written above.
        if (!c.bytes.empty()) path = folder.write(c.file, c.bytes);
        ToolRun run = Tool({"--compare", path, after});
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Also guards against messages from the JSON library or the system that bring line breaks
        // of their own.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The window gets the same message from the engine.
        try {
            ComparisonReport(path, LoadProject(after));
            // Reached only if nothing was thrown; without it, a baseline that was wrongly accepted
            // would pass this part unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const KavrelError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
#ifndef _WIN32
    // A baseline that exists but cannot be read.
    const std::string fifo = (folder.path() / "pipe.json").string();
    // Nothing opens the other end of the pipe, so a plain blocking open for reading would wait
    // without end. The tool has to refuse it instead of waiting, or this test hangs.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ToolRun run = Tool({"--compare", fifo, after});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("pipe.json\" could not be read: "), std::string::npos) << run.err;
#endif
}

// The viewer and the command line share one text. The title is given separately and is also the
// first of the lines, so the joined lines alone make up the tool's output.
TEST_F(BuildComparisonTest, TheViewersReportIsTheTextReport) {
    const TextReport report = ComparisonReport(before, LoadProject(after));
    EXPECT_EQ(report.title, "Comparison of project \"Blink\" with baseline \"Blink.vpxpi\"");
    EXPECT_EQ(JoinLines(report.lines) + "\n", Tool({"--compare", before, after}).out);
}

}  // namespace

namespace {

// Two builds of the thermostat, each project file with its own build log: the baseline's log says
// 1400 bytes of RAM used, the project's 1467. The window's comparison takes the project's log as it
// was loaded with the listing, and a project file baseline its own.
TEST(BuildComparisonFillTest, TheWindowsComparisonShowsTheFillOfBothBuilds) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    const std::string corpus = CorpusListingFolder("pas-pic18-thermostat");
    // Two folders, because both builds keep the same file names and each build log has to lie
    // beside its own project.
    TemporaryFolder before, after;
    std::string log = ReadFileBytes(corpus + "/Project.log");
    const std::string baseline = before.write("Project.vpxpi", ReadFileBytes(corpus + "/Project.vpxpi"));
    before.write("Project.lst", ReadFileBytes(corpus + "/Project.lst"));
    const std::string used = "Used RAM (bytes): 1467 (72%)  Free RAM (bytes): 560 (28%)";
    const std::size_t at = log.find(used);
    // This has to be an ASSERT: if the log did not hold the text, the replacement below would be
    // given a position outside the string.
    ASSERT_NE(at, std::string::npos);
    // Replaces in a copy, since log itself is written unchanged for the project further down. The
    // figures still add up to the same RAM, 1400 + 627 = 1467 + 560 = 2027 bytes, so only the use
    // differs: 69% against 72%.
    before.write("Project.log", std::string(log).replace(
                                    at, used.size(), "Used RAM (bytes): 1400 (69%)  Free RAM (bytes): 627"));
    const std::string project = after.write("Project.vpxpi", ReadFileBytes(corpus + "/Project.vpxpi"));
    after.write("Project.lst", ReadFileBytes(corpus + "/Project.lst"));
    after.write("Project.log", log);

    // A registry with nothing but its header line, so no compiler installation is found whatever
    // the machine has. LoadProject gets a pointer to it, so it has to stay alive through both
    // calls below.
    const RegistryWineFile noCompiler = RegistryWineFile::fromText("WINE REGISTRY Version 2\n");
    const TextReport report = ComparisonReport(baseline, LoadProject(project, {.registry = &noCompiler}));
    const std::string text = JoinLines(report.lines);
    // ROM is shown although it did not change, and RAM is measured against the 2027 bytes worked
    // out from the log.
    EXPECT_NE(text.find("\n\nFill of the chip\nRAM 69% -> 72% of 2027 bytes\nROM 64% -> 64% of 32768 bytes"),
              std::string::npos)
        << text;
    // Without the project's log no fill is shown, and the listings alone are the same.
    std::filesystem::remove(after.path() / "Project.log");
    // The project is loaded again, because a log is read together with its listing. The single
    // line is the sentence that nothing changed: a fill known for the baseline alone does not
    // count as a change.
    EXPECT_EQ(ComparisonReport(baseline, LoadProject(project, {.registry = &noCompiler})).lines.size(), 1u);
}

}  // namespace
