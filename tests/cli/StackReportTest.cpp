// kavrel-report and the stack: --calls, the summary's stack, the stack budget, named targets (the project's
// .calls file and --call-target), the stack in a comparison, and the combinations that make no sense.
#include "support/ReportToolRun.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A corpus project copied into a folder of its own as "<name>.<extension>" with its listing and build
// log, and no compiler installed; an optional .calls file beside it.
struct CorpusCopy {
    TemporaryFolder folder;
    TemporaryFolder noCompiler;
    std::string project;

    CorpusCopy(const std::string& corpusName, const std::string& name) {
        const std::string corpus = CorpusListingFolder(corpusName);
        const std::string file = CorpusProjectFile(corpusName);
        const std::string extension = file.substr(file.rfind('.'));
        project = folder.write(name + extension, ReadFileBytes(file));
        folder.write(name + ".lst", ReadFileBytes(corpus + "/Project.lst"));
        if (std::filesystem::exists(corpus + "/Project.log"))
            folder.write(name + ".log", ReadFileBytes(corpus + "/Project.log"));
    }
    void writeCalls(const std::string& text) const {
        folder.write(
            project.substr(project.rfind('/') + 1, project.rfind('.') - project.rfind('/') - 1) + ".calls",
            text);
    }
    ToolRun run(std::vector<std::string> arguments) const {
        const ScopedWinePrefix prefix((noCompiler.path() / "none").string());
        arguments.push_back(project);
        return Tool(arguments);
    }
};

std::string FirstLineOf(const std::string& text, const std::string& start) {
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return {};
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

}  // namespace

// The budget: an exact figure and a bound with its candidates are checked (the bound with a note); no
// bound fails with the reason.
TEST(StackReportTest, TheStackBudget) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    struct Case {
        const char* corpus;
        const char* percent;
        int exit;
        std::string err;
    };
    const std::string note =
        "kavrel-report: note: the stack checked is 516 bytes, a bound: the calls through pointers are taken "
        "to "
        "reach any routine whose address the code takes\n";
    const std::vector<Case> cases = {
        {"c-pic18-usb-cdc", "42", 0, ""},
        {"c-pic18-usb-cdc", "41.9", 3,
         "kavrel-report: the stack's worst is 13 of 31 levels (42%), more than --max-stack-percent 41.9\n"},
        {"pas-pic24-ignition", "30", 0, note},
        {"pas-pic24-ignition", "28", 3,
         note + "kavrel-report: the stack's worst is 516 of 1828 bytes (28%), more than --max-stack-percent "
                "28\n"},
        {"pas-pic18-thermostat", "100", 3,
         "kavrel-report: --max-stack-percent 100 cannot be checked: the stack has no bound: OS_Run rewrites "
         "the "
         "return stack (at least 7 levels)\n"},
        {"pas-pic32-gui", "100", 3,
         "kavrel-report: --max-stack-percent 100 cannot be checked: the stack's capacity is not known: no "
         "build log gives the dynamic RAM\n"},
    };
    for (const Case& c : cases) {
        const CorpusCopy copy(c.corpus, "Firmware");
        const ToolRun run = copy.run({"--summary", "--max-stack-percent", c.percent});
        EXPECT_EQ(run.exit, c.exit) << c.corpus << " " << c.percent << "\n" << run.err;
        // The summary is written whether the budget passes or not.
        EXPECT_NE(run.out.find("\nStack:"), std::string::npos) << c.corpus;
        std::string err = run.err;
        // A log-less PIC32 copy warns of nothing else; the others warn of nothing at all.
        EXPECT_EQ(err, c.err) << c.corpus << " " << c.percent;
    }
}

// The project's .calls file and --call-target name where the pointers go: a routine whose every pointer
// call is named counts as exact; a line that is no ROUTINE=TARGET, and a routine the listing does not
// hold, are warnings; a reload (here: the next run) reads the file again.
TEST(StackReportTest, NamedTargets) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    const CorpusCopy copy("pas-pic24-ignition", "Ignition");
    EXPECT_EQ(FirstLineOf(copy.run({"--summary"}).out, "Stack:"),
              "Stack:                             at least 512 bytes");

    copy.writeCalls("# where UART_Write's pointer goes\r\nUART_Write = UART2_Write\r\nno pair here\r\n");
    ToolRun run = copy.run({"--summary"});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(
        run.err,
        "kavrel-report: warning: Ignition.calls, line 3: \"no pair here\" is not ROUTINE=TARGET; the line is "
        "passed over.\n");
    EXPECT_EQ(FirstLineOf(run.out, "Stack:"), "Stack:                             516 of 1828 bytes (28%)");
    EXPECT_EQ(
        FirstLineOf(run.out, "Stack from main:"),
        "Stack from main:                   222 bytes: main -> PrintHelp -> PrintLine -> UART_Write_Text -> "
        "UART_Write -> UART2_Write");
    EXPECT_NE(run.out.find("Stack exact:"), std::string::npos);

    // The command line's targets come after the file's.
    copy.writeCalls("UART_Write=UART2_Write\n");
    run = copy.run(
        {"--summary", "--call-target", "UART_Write=UART2_Read", "--call-target", "Nothing=UART2_Read"});
    EXPECT_EQ(run.err, "kavrel-report: warning: Nothing=UART2_Read: the listing has no routine Nothing.\n");
    EXPECT_EQ(FirstLineOf(run.out, "Stack:"), "Stack:                             516 of 1828 bytes (28%)");

    // The JSON report's "stack" says the same.
    run = copy.run({"--unit", "All__", "--format", "json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const nlohmann::json stack = nlohmann::json::parse(run.out)["stack"];
    EXPECT_EQ(stack["unit"], "bytes");
    EXPECT_EQ(stack["capacity"], 1828);
    EXPECT_EQ(stack["worst"], 516);
    EXPECT_EQ(stack["exact"], true);
    EXPECT_EQ(stack["worstPath"].front(), "main");
}

// --compare shows the worst before and after, from a JSON baseline's "stack" too, and says so where the
// baseline has none.
TEST(StackReportTest, TheStackInAComparison) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    const CorpusCopy copy("pas-pic24-ignition", "Ignition");
    ToolRun run = copy.run({"--unit", "All__", "--format", "json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const std::string baseline = copy.folder.write("baseline.json", run.out);
    nlohmann::json older = nlohmann::json::parse(run.out);
    older.erase("stack");
    const std::string olderBaseline = copy.folder.write("older.json", older.dump());

    copy.writeCalls("UART_Write=UART2_Write\n");
    run = copy.run({"--compare", baseline});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("\nWorst case of the stack\nStack at least 512 bytes -> 516 of 1828 bytes\n"),
              std::string::npos)
        << run.out;
    run = copy.run({"--compare", baseline, "--format", "json"});
    const nlohmann::json change = nlohmann::json::parse(run.out)["stack"];
    EXPECT_EQ(change["before"]["certainty"], "bound");
    EXPECT_EQ(change["after"]["certainty"], "exact");
    EXPECT_EQ(change["after"]["worst"], 516);

    // A baseline written before the stack was counted has none to compare: the report says so; with
    // nothing else changed it is the one line that says nothing changed.
    run = copy.run({"--compare", olderBaseline});
    EXPECT_EQ(run.out.substr(0, 16), "Nothing changed:") << run.out;
    older["unitTotals"][0]["codeSize"] = 1;
    run = copy.run({"--compare", copy.folder.write("older.json", older.dump())});
    EXPECT_NE(run.out.find("\nStack 516 of 1828 bytes; the baseline has no stack\n"), std::string::npos)
        << run.out;
    // A baseline whose "stack" is of another shape is no baseline.
    older["stack"] = "deep";
    const std::string wrong = copy.folder.write("wrong.json", older.dump());
    run = copy.run({"--compare", wrong});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("\"stack\" is no object"), std::string::npos) << run.err;
}

// --calls: the routines of the program, or of one unit, in the three orders.
TEST(StackReportTest, TheCallsOfAUnit) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    const CorpusCopy copy("c-pic24-uart-modules", "Uart");
    ToolRun run = copy.run({"--calls", "--order", "stack", "--format", "csv"});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The deepest first: main's chain down to the library's division.
    EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")),
              "Name,Unit/Module,Address,Frame,Stack,Certainty,Callers,Callees");
    const std::string first = run.out.substr(run.out.find("\r\n") + 2);
    EXPECT_EQ(first.substr(0, first.find(',')), "main");
    run = copy.run({"--calls", "--unit", "uart", "--order", "name", "--format", "json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const nlohmann::json calls = nlohmann::json::parse(run.out);
    EXPECT_EQ(calls["unit"], "uart");
    EXPECT_EQ(calls["stackUnit"], "bytes");
    ASSERT_FALSE(calls["routines"].empty());
    for (const nlohmann::json& routine : calls["routines"])
        EXPECT_EQ(routine["unit"], "uart") << routine["name"];
    run = copy.run({"--calls", "--unit", "Nothing"});
    EXPECT_EQ(run.exit, 2);
}

// Combinations that make no sense are usage errors, as for the other options.
TEST(StackReportTest, UsageErrors) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--calls", "--routines"}, "--calls and --routines are two reports: give one"},
        {{"--calls", "--units"}, "--calls and --units are two reports: give one"},
        {{"--calls", "--summary"},
         "--summary makes its own report: leave out --units, --routines, --constants, --calls, --unit, "
         "--order "
         "and --compare"},
        {{"--calls", "--compare", "b.json"},
         "--compare makes its own report: leave out --units, --routines, --constants, --calls, --unit and "
         "--order"},
        {{"--calls", "--treemap", "rom"}, "--treemap and --calls are two reports: give one"},
        {{"--calls", "--format", "svg"}, "--calls writes text, csv or json, not svg"},
        {{"--calls", "--order", "size"},
         "unknown order 'size' for --calls: give 0 to 2, or one of name, stack, unit"},
        {{"--max-stack-percent", "101"}, "--max-stack-percent needs a percentage from 0 to 100, not '101'"},
        {{"--summary", "--call-target", "Dispatch"},
         "--call-target needs ROUTINE=TARGET: \"Dispatch\" is not ROUTINE=TARGET"},
        {{"--summary", "--call-target", "=Leaf"},
         "--call-target needs ROUTINE=TARGET: \"=Leaf\" names no routine"},
        {{"--call-target", "Dispatch=Leaf"},
         "--call-target names where calls through pointers go, for the stack: give it with --calls, "
         "--summary, "
         "--compare, --max-stack-percent or --format json"},
        {{"--routines", "--format", "json", "--call-target", "Dispatch=Leaf"},
         "--call-target names where calls through pointers go, for the stack: give it with --calls, "
         "--summary, "
         "--compare, --max-stack-percent or --format json"},
    };
    for (const auto& [options, message] : cases) {
        std::vector<std::string> arguments = options;
        arguments.push_back("Project.vpxpi");
        const ToolRun run = Tool(arguments);
        EXPECT_EQ(run.exit, 2) << message;
        EXPECT_EQ(run.err, "kavrel-report: " + message + " (see kavrel-report --help)\n");
        EXPECT_EQ(run.out, "");
    }
    // Each --call-target counts, in order; the project file is no target's.
    const ToolRun run = Tool({"--summary", "--call-target", "A=B", "--call-target=C=D", "Missing.vpxpi"});
    EXPECT_EQ(run.exit, 1) << run.err;
}
