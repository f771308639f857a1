// kavrel-report on program memory: --routines, --constants, ROM budgets, and comparisons of the example with
// a changed copy.
#include "cli/ReportTool.h"
#include "support/ReportToolRun.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace kavrel;

namespace {

// The example, and a copy of it whose main grew by 24 instructions and which lost the constant
// Speeds (its line in the constants section and its data in the code part).
class ProgramReportTest : public ::testing::Test {
protected:
    // Lays out two project folders whose project files are the same and whose listings differ only
    // by the edits below. Each change is made both in the code part and in the table that
    // describes it, because the report draws on both: ROM used follows the words in the code part,
    // while the sizes of routines and constants come from the tables. With 24 words added and 3
    // taken away, ROM used goes from 132 to 132 + 24 - 3 = 153.
    void SetUp() override {
        const std::string listing =
            ReadFileBytes(std::string(KAVREL_SOURCE_DIR) + "/examples/Blink/Blink.lst");
        example = folder.write("example/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        folder.write("example/Blink.lst", listing);
        std::string changed = listing;
        std::string added;
        // All 24 lines carry the address 0x0080 and still add 24 to ROM used, so words are counted
        // by line, not by distinct address. The count has to agree with the table edit below,
        // which takes main from 41 to 41 + 24 = 65.
        for (int i = 0; i < 24; ++i) added += "0x0080\t0x0000      \tNOP\r\n";
        ReplaceOnce(changed, "L_end_main:\r\n", "L_end_main:\r\n" + added);
        ReplaceOnce(changed, "0x0058      [41]    _main", "0x0058      [65]    _main");
        // Takes the three data words at 0x0085 to 0x0087 out of the code part; the next edit drops
        // the table row. The searched text needs CR LF line ends because the listing was read as
        // raw bytes.
        ReplaceOnce(
            changed,
            ";Blink.vpas,0 :: _Speeds [3]\r\n0x0085\t0x3419 ;_Speeds+0\r\n0x0086\t0x3432 ;_Speeds+1\r\n"
            "0x0087\t0x3464 ;_Speeds+2\r\n; end of _Speeds\r\n",
            "");
        ReplaceOnce(changed, "0x0085       [3]    _Speeds\r\n", "");
        copy = folder.write("copy/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        folder.write("copy/Blink.lst", changed);
    }

    // The order of these members matters: prefix is built from folder.path(), so folder has to be
    // declared first. Destruction runs the other way round, so the prefix is gone before the
    // folder it points into. Nothing creates "no-prefix", so no compiler installation is found
    // there.
    TemporaryFolder folder;
    ScopedWinePrefix prefix{(folder.path() / "no-prefix").string()};
    std::string example;
    std::string copy;
};

}  // namespace

// Checks one comparison in three formats, which treat an empty table differently: the text leaves
// it out, CSV keeps its header row, and JSON keeps an empty list. Whoever adds a table has to
// extend all three parts.
TEST_F(ProgramReportTest, TheChangedCopyReportsExactlyItsRoutineAndConstantInEveryFormat) {
    const ToolRun text = Tool({"--compare", example, copy});
    ASSERT_EQ(text.exit, 0) << text.err;
    EXPECT_NE(text.out.find("ROM used (program words)      132     153      +21\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Routines resized\n"
                            "Name   Unit/Module   Size before   Size after   Change\n"
                            "------------------------------------------------------\n"
                            "main   Blink                  41           65      +24\n"),
              std::string::npos)
        << text.out;
    // $0085 is the address from the baseline's table, as the copy no longer has the constant.
    EXPECT_NE(text.out.find("Constants removed\n"
                            "Name     Size   Address   Unit/Module\n"
                            "-------------------------------------\n"
                            "Speeds      3   $0085     _Global__\n"),
              std::string::npos)
        << text.out;
    // The edits leave the variables table alone and add no routine or constant, so none of these
    // headings may appear.
    for (const char* other :
         {"Routines added", "Routines removed", "Constants added", "Constants resized", "Variables added",
          "Variables removed", "Variables resized", "Variables moved"}) {
        EXPECT_EQ(text.out.find(other), std::string::npos) << other;
    }

    const ToolRun csv = Tool({"--compare", example, "--format", "csv", copy});
    ASSERT_EQ(csv.exit, 0) << csv.err;
    EXPECT_NE(csv.out.find("\r\nROM used (program words),132,153,+21\r\n"), std::string::npos) << csv.out;
    // The empty line and the next header straight after main's row show that main is the only
    // resized routine.
    EXPECT_NE(csv.out.find(
                  "\r\nResized routine,Unit/Module,Size before,Size after,Change\r\nmain,Blink,41,65,+24\r\n"
                  "\r\nAdded constant"),
              std::string::npos)
        << csv.out;
    EXPECT_NE(
        csv.out.find("\r\nRemoved constant,Size,Address,Unit/Module\r\nSpeeds,3,$0085,_Global__\r\n\r\n"),
        std::string::npos)
        << csv.out;
    // An empty table is its header followed directly by the empty line that ends the section.
    EXPECT_NE(csv.out.find("\r\nAdded routine,Size,Address,Unit/Module\r\n\r\nRemoved routine"),
              std::string::npos);

    const ToolRun json = Tool({"--compare", example, "--format", "json", copy});
    ASSERT_EQ(json.exit, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["totals"]["before"]["romUsed"], 132);
    EXPECT_EQ(document["totals"]["after"]["romUsed"], 153);
    EXPECT_EQ(document["totals"]["change"]["romUsed"], 21);
    EXPECT_EQ(document["totals"]["romUnit"], "program words");
    // JSON gives addresses as decimal numbers: main's 0x0058 is 5 * 16 + 8 = 88, and the
    // constant's 0x0085 below is 133.
    EXPECT_EQ(document["routines"], nlohmann::json::parse(R"({"added": [], "removed": [], "resized": [
        {"name": "main", "address": 88, "unit": "Blink", "sizeBefore": 41, "sizeAfter": 65}]})"));
    EXPECT_EQ(document["constants"], nlohmann::json::parse(R"({"added": [], "removed": [
        {"name": "Speeds", "size": 3, "address": 133, "unit": "_Global__"}], "resized": []})"));
    // The sizes are unsigned, so the sum is 0 only if each of the four lists is empty.
    EXPECT_EQ(document["variables"]["added"].size() + document["variables"]["removed"].size() +
                  document["variables"]["resized"].size() + document["variables"]["moved"].size(),
              0u);
}

// A growth equal to the budget passes and only a larger one fails: 153 - 132 = 21 fails against 10
// and passes against 21. Going from the copy back to the example gives -21, which is within a
// budget of 0.
TEST_F(ProgramReportTest, RomGrowthBudget) {
    ToolRun run = Tool({"--compare", example, "--max-rom-growth", "10", copy});
    // Exit 3 stands for a budget that failed, apart from 2 for wrong usage, so a build script can
    // tell them apart.
    EXPECT_EQ(run.exit, 3);
    EXPECT_FALSE(run.out.empty()) << "the report is written all the same";
    EXPECT_EQ(run.err,
              "kavrel-report: ROM used grew by 21 program words (from 132 to 153), more than "
              "--max-rom-growth 10\n");
    EXPECT_EQ(Tool({"--compare", example, "--max-rom-growth", "21", copy}).exit, 0);
    // Shrinking never fails.
    EXPECT_EQ(Tool({"--compare", copy, "--max-rom-growth", "0", example}).exit, 0);
}

// Makes an older baseline by cutting the newer keys out of a current report. The comparison then
// has to tell "not known" from "none": the text shows a dash, JSON shows null, and figures that
// both sides have are compared as usual.
TEST_F(ProgramReportTest, ABaselineWrittenBeforeRoutinesStillComparesItsVariables) {
    nlohmann::ordered_json report =
        nlohmann::ordered_json::parse(Tool({"--unit", "All__", "--format", "json", example}).out);
    report.erase("routines");
    report.erase("constants");
    for (const char* key : {"constantsSize", "romUsed", "romUnit", "codeOutsideRoutines"})
        report["totals"].erase(key);
    // The size of the constants also stands in each unit's totals, so it has to go there as well.
    for (auto& unit : report["unitTotals"]) unit.erase("constantsSize");
    const std::string baseline = folder.write("old.json", report.dump(2));

    const ToolRun run = Tool({"--compare", baseline, copy});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("Routines and constants were not in the baseline"), std::string::npos) << run.out;
    // main did grow, but with no routines in the baseline there is nothing to measure it against,
    // so no such table may appear.
    EXPECT_EQ(run.out.find("Routines resized"), std::string::npos);
    // The totals kept their code size, so this row still compares: 125 + 24 = 149.
    EXPECT_NE(run.out.find("Code                          125     149      +24"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("ROM used (program words)        -     153        -"), std::string::npos)
        << run.out;

    const nlohmann::json json =
        nlohmann::json::parse(Tool({"--compare", baseline, "--format", "json", copy}).out);
    // Null rather than an empty list, since an empty list would claim that no routine had changed.
    EXPECT_TRUE(json["routines"].is_null());
    EXPECT_TRUE(json["constants"].is_null());
    EXPECT_TRUE(json["totals"]["before"]["romUsed"].is_null());

    // A growth that cannot be measured does not pass.
    const ToolRun budget = Tool({"--compare", baseline, "--max-rom-growth", "1000", copy});
    // The budget of 1000 is far above the real growth of 21, so the exit code can only come from
    // the missing figure.
    EXPECT_EQ(budget.exit, 3);
    EXPECT_EQ(budget.err,
              "kavrel-report: --max-rom-growth cannot be checked: the baseline has no ROM used\n");

    // A report of this version compares its routines again.
    const std::string current =
        folder.write("new.json", Tool({"--unit", "All__", "--format", "json", example}).out);
    // CSV is used because it does not name the baseline; the text and JSON forms do, and would
    // differ between new.json and the project file.
    EXPECT_EQ(Tool({"--compare", current, "--format", "csv", copy}).out,
              Tool({"--compare", example, "--format", "csv", copy}).out);
}

// The share is 132 / 200 = 66%. A budget of exactly 66 passes and 65.9 fails, which also shows
// that fractions are accepted. With neither --rom-size nor a build log the share has no divisor,
// and that counts as wrong usage (2), not as a failed budget (3).
TEST_F(ProgramReportTest, RomShareBudget) {
    // The example uses 132 program words.
    struct Case {
        std::vector<std::string> options;
        int exit;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--max-rom-percent", "66", "--rom-size", "200"}, 0, ""},
        {{"--max-rom-percent", "65.9", "--rom-size", "200"},
         3,
         "kavrel-report: ROM used is 132 program words of 200 (66%), more than --max-rom-percent 65.9\n"},
        {{"--max-rom-percent", "50", "--rom-size", "200"},
         3,
         "kavrel-report: ROM used is 132 program words of 200 (66%), more than --max-rom-percent 50\n"},
        {{"--max-rom-percent", "50"},
         2,
         "kavrel-report: --max-rom-percent needs the device's program memory: there is no build log \"*"
         "Blink.log\"; give --rom-size N (see kavrel-report --help)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back("--units");
        arguments.push_back(example);
        const ToolRun run = Tool(arguments);
        EXPECT_EQ(run.exit, c.exit) << c.options[1];
        // A "*" stands for the folder of the example, which differs from run to run.
        const std::size_t star = c.err.find('*');
        // Without a "*" the whole message has to match. With one, the text before it and the text
        // after it are compared separately and the folder between them is left open.
        if (star == std::string::npos) {
            EXPECT_EQ(run.err, c.err) << c.options[1];
        } else {
            EXPECT_EQ(run.err.substr(0, star), c.err.substr(0, star)) << run.err;
            EXPECT_TRUE(run.err.ends_with(c.err.substr(star + 1))) << run.err;
        }
    }
}

// The address order can be checked by hand, as the three routines lie end to end: $0021 + 6 =
// $0027 and $0027 + 13 = $0034.
TEST_F(ProgramReportTest, RoutinesAndConstantsViews) {
    ToolRun run = Tool({"--routines", "--unit", "Leds", "--order", "address", "--format", "csv", example});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out,
              "Name,Size,Address,Unit/Module\r\nInit_Leds,6,$0021,Leds\r\nShow_Pattern,13,$0027,Leds\r\n"
              "Rotate_Left,13,$0034,Leds\r\n");
    run = Tool({"--constants", "--unit", "Leds", example});
    ASSERT_EQ(run.exit, 0) << run.err;
    // Patterns is the only constant of Leds; Speeds belongs to _Global__ and is filtered out.
    EXPECT_EQ(run.out,
              "Constants of project \"Blink\", unit \"Leds\"\n"
              "--------------------------------------\n"
              "Name      Size   Address   Unit/Module\n"
              "--------------------------------------\n"
              "Patterns  4      $0081     Leds\n"
              "--------------------------------------\n");
}

// Each case has to fail with exit 2, exactly one message and no output. The file x.json does not
// exist, so the cases that name it also show that options are checked before a baseline is opened.
// "1e2" would be 100 as a floating-point number and is refused all the same.
TEST_F(ProgramReportTest, UsageErrors) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--routines", "--constants"}, "--routines and --constants are two reports: give one"},
        {{"--units", "--routines"}, "--units and --routines are two reports: give one"},
        {{"--constants", "--format", "svg"}, "--constants writes text, csv or json, not svg"},
        {{"--routines", "--order", "overlaid"},
         "unknown order 'overlaid' for --routines: give 0 to 3, or one of name, size, address, unit"},
        {{"--constants", "--order", "4"},
         "unknown order '4' for --constants: give 0 to 3, or one of name, size, address, unit"},
        {{"--compare", "x.json", "--routines"},
         "--compare makes its own report: leave out --units, --routines, --constants, --calls, --unit and "
         "--order"},
        {{"--max-rom-growth", "5"}, "--max-rom-growth needs --compare BASELINE"},
        {{"--max-rom-percent", "1e2"}, "--max-rom-percent needs a percentage from 0 to 100, not '1e2'"},
        {{"--max-rom-percent", "100.001"},
         "--max-rom-percent needs a percentage from 0 to 100, not '100.001'"},
        {{"--rom-size", "-4"}, "--rom-size needs a whole number (bytes, or program words), not '-4'"},
        {{"--treemap", "ram"}, "unknown treemap 'ram': give rom"},
        {{"--treemap", "rom", "--format", "csv"}, "--treemap writes svg, not csv"},
        {{"--treemap", "rom", "--format", "text"}, "--treemap writes svg, not text"},
        {{"--treemap", "rom", "--units"}, "--treemap and --units are two reports: give one"},
        {{"--routines", "--treemap", "rom"}, "--treemap and --routines are two reports: give one"},
        {{"--treemap", "rom", "--summary"}, "--treemap and --summary are two reports: give one"},
        {{"--treemap", "rom", "--compare", "x.json"}, "--treemap and --compare are two reports: give one"},
        {{"--treemap", "rom", "--order", "size"},
         "--treemap lays its items out largest first: leave out --order"},
    };
    for (const auto& [options, message] : cases) {
        std::vector<std::string> arguments = options;
        // A real project comes last, so that a missing project file cannot be the error reported.
        arguments.push_back(example);
        const ToolRun run = Tool(arguments);
        EXPECT_EQ(run.exit, 2) << message;
        EXPECT_EQ(run.err, "kavrel-report: " + message + " (see kavrel-report --help)\n");
        EXPECT_EQ(run.out, "");
    }
}

// Reads the drawing back through the title of each rectangle, in the order of the output, and
// checks names, kinds, sizes and order without depending on coordinates or colours.
TEST_F(ProgramReportTest, TreemapOfAUnit) {
    // With or without --format svg; an unknown unit is told as for every report.
    for (const std::vector<std::string>& format : {std::vector<std::string>{}, {"--format", "svg"}}) {
        std::vector<std::string> arguments = {"--treemap", "rom", "--unit", "Leds"};
        arguments.insert(arguments.end(), format.begin(), format.end());
        arguments.push_back(example);
        const ToolRun run = Tool(arguments);
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> titles;
        for (std::size_t at = run.out.find("<rect"); at != std::string::npos;
             at = run.out.find("<rect", at + 1)) {
            // The 7 skips the length of "<title>", so the position is that of the title's own
            // text.
            const std::size_t title = run.out.find("<title>", at) + 7;
            ASSERT_LT(title, run.out.find("</rect>", at));
            const std::string text = run.out.substr(title, run.out.find("</title>", title) - title);
            // Keeps the title's first line, which holds name and kind, and its "Size: " line up to
            // the line break.
            titles.push_back(
                text.substr(0, text.find('\n')) + " / " +
                text.substr(text.find("Size: "), text.find('\n', text.find("Size: ")) - text.find("Size: ")));
        }
        // Items come largest first and the unit's own rectangle last, with their sum: 13 + 13 + 6
        // + 4 = 36. Of the two items of 13, Rotate_Left comes first although its address is the
        // higher one.
        EXPECT_EQ(JoinLines(titles), JoinLines({"Rotate_Left (routine) / Size: 13 program words",
                                                "Show_Pattern (routine) / Size: 13 program words",
                                                "Init_Leds (routine) / Size: 6 program words",
                                                "Patterns (constant) / Size: 4 program words",
                                                "Leds (unit/module) / Size: 36 program words"}));
    }
    const ToolRun unknown = Tool({"--treemap", "rom", "--unit", "Nowhere", example});
    EXPECT_EQ(unknown.exit, 2);
    EXPECT_EQ(unknown.out, "");
    // rfind with position 0 can match only at the start, so this tests how the message begins.
    EXPECT_EQ(unknown.err.rfind("kavrel-report: unknown unit/module 'Nowhere'", 0), 0u) << unknown.err;
    // A budget is checked after the treemap is written.
    const ToolRun budget = Tool({"--treemap", "rom", "--max-ram", "1", example});
    EXPECT_EQ(budget.exit, 3);
    // The closing tag shows that the drawing was written to its end although the budget failed.
    EXPECT_NE(budget.out.find("</svg>"), std::string::npos);
}

TEST(ProgramReportCorpus, TheThermostatsBiggestRoutineComesFirst) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    TemporaryFolder folder;
    ScopedWinePrefix prefix((folder.path() / "no-prefix").string());
    const ToolRun run = Tool({"--routines", "--unit", "All__", "--order", "size", "--format", "json",
                              CorpusListingFolder("pas-pic18-thermostat") + "/Project.vpxpi"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    const nlohmann::json& routines = json["routines"];
    // This has to be an ASSERT, because the lines below index the first two entries.
    ASSERT_EQ(routines.size(), 77u);
    // The loop also compares the first routine with itself, hence "at least"; the strict check
    // below then rules out a tie for the first place.
    for (const auto& routine : routines) EXPECT_GE(routines[0]["size"], routine["size"]) << routine["name"];
    EXPECT_GT(routines[0]["size"], routines[1]["size"]) << "one biggest routine";
}
