// kavrel-report and the build log: the summary, the RAM budget in percent, a failed build's listing, the
// JSON's build log, the fill of two builds.
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
// Runs kavrel-report as a separate program and checks its exit code, output and error text against
// the build log beside the project. The fixture copies a corpus project with its listing and log
// into a temporary folder; the tests then replace, age or remove the log between runs. Two counts
// of RAM take part: the log's 1467 bytes used, and the listing's 1473 in use, of which 6 are
// working registers. Exit 0 is success, 1 a budget refused because the last build failed, 2 a
// usage error and 3 a budget exceeded. On Windows one skipped test takes the place of them all.
TEST(CapacityReportTest, RunsOnPosixSystemsOnly) {
    GTEST_SKIP() << "runs kavrel-report as a program through the shell, with its own WINEPREFIX";
}
#else

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The time in this text comes from the log that WriteFailedLog copies, so the two must be changed
// together.
const std::string Failed =
    "The last build failed (14 jun. 2026, 20:20:10): this listing is from an earlier build.";

// The thermostat of the corpus in a folder of its own, its log written five seconds after its
// listing (as the compiler writes them), with no compiler installed.
class CapacityReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
        const std::string corpus = CorpusListingFolder("pas-pic18-thermostat");
        project = folder.write("Thermostat.vpxpi", ReadFileBytes(corpus + "/Project.vpxpi"));
        listing = folder.write("Thermostat.lst", ReadFileBytes(corpus + "/Project.lst"));
        log = (folder.path() / "Thermostat.log").string();
        writeLog(ReadFileBytes(corpus + "/Project.log"));
    }

    void writeLog(const std::string& bytes, std::chrono::seconds afterListing = 5s) {
        folder.write("Thermostat.log", bytes);
        fs::last_write_time(log, fs::last_write_time(listing) + afterListing);
    }

    // The corpus's failed build of another project, as the log of this one.
    // A failed build's log (that of another corpus project, its command line given this project's
    // device, as the thermostat's own would name it).
    void writeFailedLog() {
        std::string bytes = ReadFileBytes(CorpusListingFolder("pas-pic12-voltmeter") + "/Project.log");
        const std::size_t device = bytes.find(" -pP12F675 ");
        EXPECT_NE(device, std::string::npos);
        if (device != std::string::npos) bytes.replace(device, 11, " -pP18F4550 ");
        writeLog(bytes);
    }

    ProgramRun Run(std::vector<std::string> arguments) {
        arguments.push_back(project);
        return RunProgram(KAVREL_REPORT_EXE, arguments, scratch.path(),
                          {"WINEPREFIX=" + (scratch.path() / "no-compiler").string()});
    }

    // The project's files and the program's working files are kept in separate folders. Each test
    // gets a new fixture, so a log changed in one test does not reach the next.
    TemporaryFolder folder;
    TemporaryFolder scratch;
    std::string project, listing, log;
};

// The thermostat's log says 1467 of 2027 bytes: 72.37%. The message gives the share to the
// hundredth, and one just above the budget never as the budget itself.
TEST_F(CapacityReportTest, RamBudgetInPercentOfTheLogsRam) {
    struct Case {
        const char* percent;
        int exit;
        const char* share = "72.37";
    };
    for (const Case& c : {Case{"80", 0}, Case{"73", 0}, Case{"72.38", 0}, Case{"72.37", 3, "72.38"},
                          Case{"72", 3}, Case{"70", 3}, Case{"0", 3}}) {
        const ProgramRun run = Run({"--max-ram-percent", c.percent});
        EXPECT_EQ(run.exitCode, c.exit) << c.percent << "\n" << run.err;
        EXPECT_NE(run.out.find("Variables of project \"Thermostat\""), std::string::npos)
            << "the report is written";
        if (c.exit == 3) {
            EXPECT_EQ(run.err, std::string("kavrel-report: RAM used is 1467 bytes (the compiler's count), ") +
                                   c.share + "% of 2027 bytes, more than --max-ram-percent " + c.percent +
                                   "\n");
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
    // With the byte budget too, each that fails says so.
    const ProgramRun both = Run({"--max-ram", "1000", "--max-ram-percent", "70"});
    EXPECT_EQ(both.exitCode, 3);
    EXPECT_NE(both.err.find("RAM in use is 1473 bytes, more than --max-ram 1000\n"), std::string::npos)
        << both.err;
    EXPECT_NE(both.err.find("more than --max-ram-percent 70\n"), std::string::npos) << both.err;
}

// Without a log the RAM's size must be stated; the count is then Kavrel's, less the working
// registers. A log that does not give the RAM is the same.
TEST_F(CapacityReportTest, WithoutTheLogsRamTheSizeMustBeStated) {
    fs::remove(log);
    ProgramRun run = Run({"--max-ram-percent", "80"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kavrel-report: --max-ram-percent needs the device's RAM: there is no build log \"" +
                           log + "\"; give --ram-size BYTES (see kavrel-report --help)\n");
    // 1467 of 2048 bytes: 71.6%.
    EXPECT_EQ(Run({"--max-ram-percent", "72", "--ram-size", "2048"}).exitCode, 0);
    run = Run({"--max-ram-percent", "71", "--ram-size", "2048"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err,
              "kavrel-report: RAM used is 1467 bytes (RAM in use less the working registers), 71.63% of 2048 "
              "bytes, "
              "more than --max-ram-percent 71\n");

    writeLog("diagnostics: 0\t103\tFinished successfully: 15 Aug 2015, 19:48:02\tThermostat.vpxpi\n");
    run = Run({"--max-ram-percent", "80"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "kavrel-report: --max-ram-percent needs the device's RAM: the build log \"" + log +
                           "\" does not give it; give --ram-size BYTES (see kavrel-report --help)\n");
    // The log's RAM wins over a stated one.
    writeLog(ReadFileBytes(CorpusListingFolder("pas-pic18-thermostat") + "/Project.log"));
    EXPECT_EQ(Run({"--max-ram-percent", "71", "--ram-size", "4096"}).exitCode, 3);
}

// After a failed build the listing is the one before: every budget is a false pass and ends in
// exit 1 without a report; without a budget it is a warning.
TEST_F(CapacityReportTest, AFailedBuildsListingFailsEveryBudget) {
    writeFailedLog();
    const std::string baseline = folder.write("baseline.json", "");
    {
        const ProgramRun report = Run({"--unit", "All__", "--format", "json"});
        ASSERT_EQ(report.exitCode, 0) << report.err;
        folder.write("baseline.json", report.out);
    }
    const std::vector<std::vector<std::string> > budgets = {
        {"--max-ram", "100000"},
        {"--max-ram-percent", "100"},
        {"--compare", baseline, "--max-growth", "1000"},
        {"--summary", "--max-ram-percent", "100", "--ram-size", "4096"},
        {"--units", "--format", "csv", "--max-ram", "1"},
        {"--calls", "--max-stack-percent", "99"},
    };
    for (const std::vector<std::string>& options : budgets) {
        const ProgramRun run = Run(options);
        EXPECT_EQ(run.exitCode, 1) << options[0];
        EXPECT_EQ(run.out, "") << options[0];
        EXPECT_EQ(
            run.err,
            "kavrel-report: the listing is from an earlier build than the last, failed one (Thermostat.log: "
            "finished with errors, 14 jun. 2026, 20:20:10): no budget is checked\n")
            << options[0];
    }
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--summary"}, {"--compare", baseline}, {"--units"}}) {
        const ProgramRun run = Run(options);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.out.empty());
        EXPECT_EQ(run.err, "kavrel-report: warning: " + Failed + "\n");
    }
}

// A log written more than a minute after the listing: a warning, and the budgets still hold.
// A log copied beside the project from another one (a C project's, of another device) gives none
// of its figures: the capacity line says why, and a warning whose log it is.
TEST_F(CapacityReportTest, ALogOfAnotherProjectIsNotUsed) {
    writeLog(ReadFileBytes(CorpusListingFolder("c-pic18-usb-cdc") + "/Project.log"));
    const ProgramRun run = Run({"--summary"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "kavrel-report: warning: The build log \"" + log +
                           "\" is of another project (\"Project.vcxpi\"): it is not used.\n");
    EXPECT_NE(run.out.find("capacity unknown: the build log is of another project"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("823"), std::string::npos) << "the other project's RAM used";
    // A budget of the log's RAM cannot be checked without it.
    EXPECT_EQ(Run({"--max-ram-percent", "90"}).exitCode, 2);
}

TEST_F(CapacityReportTest, AListingOlderThanTheLogIsAWarning) {
    writeLog(ReadFileBytes(CorpusListingFolder("pas-pic18-thermostat") + "/Project.log"), 61s);
    const ProgramRun run = Run({"--max-ram-percent", "70"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "kavrel-report: warning: This listing is older than the last build's log: it may not be from "
              "the last "
              "build.\n");
    writeLog(ReadFileBytes(CorpusListingFolder("pas-pic18-thermostat") + "/Project.log"), 60s);
    EXPECT_EQ(Run({}).err, "");
}

TEST_F(CapacityReportTest, JsonHasTheBuildLogAndTheWorkingRegisters) {
    ProgramRun run = Run({"--unit", "All__", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["totals"]["ramInUse"], 1473);
    EXPECT_EQ(json["totals"]["ramInWorkingRegisters"], 6);
    const nlohmann::json& buildLog = json["buildLog"];
    EXPECT_EQ(buildLog["file"], log);
    EXPECT_EQ(buildLog["finished"], "15 Aug 2015, 19:48:02");
    EXPECT_EQ(buildLog["succeeded"], true);
    EXPECT_EQ(buildLog["errors"], 0);
    EXPECT_EQ(buildLog["warnings"], 0);
    EXPECT_EQ(buildLog["ramAvailable"], 2027);
    EXPECT_EQ(buildLog["ramUsed"], 1467);
    EXPECT_EQ(buildLog["romAvailable"], 32768);
    EXPECT_EQ(buildLog["romUsed"], 21020);
    EXPECT_EQ(buildLog["romUnit"], "bytes");
    EXPECT_TRUE(buildLog["dynamicRam"].is_null());
    EXPECT_TRUE(buildLog["workingRegistersUsed"].is_null());
    EXPECT_TRUE(buildLog["bootRomUsed"].is_null());
    // The unit shown: its own addresses in working registers.
    run = Run({"--unit", "_Unknown__", "--format", "json"});
    EXPECT_EQ(nlohmann::json::parse(run.out)["totals"]["ramInWorkingRegisters"], 21);

    fs::remove(log);
    run = Run({"--unit", "All__", "--format", "json"});
    EXPECT_TRUE(nlohmann::json::parse(run.out)["buildLog"].is_null());
    // A log that is no log: a warning, and null.
    writeLog(BinaryBytes(5000));
    run = Run({"--unit", "All__", "--format", "json"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(nlohmann::json::parse(run.out)["buildLog"].is_null());
    EXPECT_EQ(run.err, "kavrel-report: warning: The build log \"" + log +
                           "\" holds no compiler message: it is not used.\n");
}

TEST_F(CapacityReportTest, SummaryInEachFormat) {
    // The capacity line as the window shows it, with the stack's part.
    const std::string line =
        "P18F4550 \xC2\xB7 RAM 1467 of 2027 bytes (72%) \xC2\xB7 ROM 21020 of 32768 bytes (64%) \xC2\xB7 "
        "Stack "
        "no bound (at least 7 levels)";
    ProgramRun run = Run({"--summary"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Summary of project \"Thermostat\"");
    EXPECT_NE(run.out.find("Capacity:                          " + line + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("In working registers:              6 bytes\n"), std::string::npos) << run.out;
    run = Run({"--summary", "--format", "csv"});
    EXPECT_NE(run.out.find("\r\nThermostat,P18F4550,PIC18,1467,2027,72,"), std::string::npos) << run.out;
    // The stack's columns follow the capacity line.
    EXPECT_NE(run.out.find(line + ",levels,31,4,7,,unbounded,,main -> "), std::string::npos) << run.out;
    run = Run({"--summary", "--format", "json"});
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["capacity"], line);
    EXPECT_EQ(json["ram"]["percent"], 72);
    EXPECT_EQ(json["rom"]["percent"], 64);

    fs::remove(log);
    run = Run({"--summary"});
    EXPECT_NE(
        run.out.find("P18F4550 \xC2\xB7 RAM in use 1473 bytes; capacity unknown: no build log next to the "
                     "project \xC2\xB7 ROM 21020 bytes \xC2\xB7 Stack no bound (at least 7 levels)\n"),
        std::string::npos)
        << run.out;
    run = Run({"--summary", "--ram-size", "2048"});
    EXPECT_NE(run.out.find(
                  "P18F4550 \xC2\xB7 RAM 1467 of 2048 bytes (72%) \xC2\xB7 ROM 21020 bytes \xC2\xB7 Stack no "
                  "bound (at least 7 levels)\n"),
              std::string::npos)
        << run.out;
}

// A log that is there but not used, and figures of a log that no device has, are said in the
// same words by the warning, the capacity line, the summary and the budgets' messages, and
// every one of them counts with the same figures.
TEST_F(CapacityReportTest, AnUnusedLogAndFiguresNoDeviceHasAreToldAlikeEverywhere) {
    const std::string corpusLog = ReadFileBytes(CorpusListingFolder("pas-pic18-thermostat") + "/Project.log");
    for (const std::string& bytes : {std::string(), std::string("no compiler wrote this\n")}) {
        writeLog(bytes);
        const std::string reason = "the build log holds no compiler message";
        const std::string named = "the build log \"" + log + "\" holds no compiler message";
        ProgramRun run = Run({"--summary"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "kavrel-report: warning: The build log \"" + log +
                               "\" holds no compiler message: it is not used.\n");
        EXPECT_NE(run.out.find("RAM in use 1473 bytes; capacity unknown: " + reason +
                               " \xC2\xB7 ROM 21020 bytes \xC2\xB7 Stack no bound (at least 7 levels)\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Compiler's used RAM:               " + reason + "\n"), std::string::npos)
            << run.out;
        run = Run({"--max-ram-percent", "80"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("--max-ram-percent needs the device's RAM: " + named + "; give --ram-size"),
                  std::string::npos)
            << run.err;
    }

    // "Used ROM" of 2^64 - 1: the log's ROM used is left out everywhere, Kavrel's counts.
    std::string absurd = corpusLog;
    const std::size_t used = absurd.find("Used ROM (bytes): ");
    ASSERT_NE(used, std::string::npos);
    absurd.replace(used, absurd.find(' ', used + 18) - used, "Used ROM (bytes): 18446744073709551615");
    writeLog(absurd);
    ProgramRun run = Run({"--summary", "--max-rom-percent", "1"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find(
                  "kavrel-report: warning: The build log \"" + log +
                  "\" gives figures beyond any device: Used ROM 18446744073709551615; they are not used.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("18446744073709551615"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("ROM used is 18446744073709551615"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("ROM 21020 of 32768 bytes (64%)"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("kavrel-report: ROM used is 21020 bytes of 32768"), std::string::npos) << run.err;

    // More RAM used than available: neither figure is used, and the capacity is said to be unknown.
    std::string overfull = corpusLog;
    for (std::size_t at = overfull.find("Used RAM (bytes): 1467"); at != std::string::npos;
         at = overfull.find("Used RAM (bytes): 1467", at))
        overfull.replace(at + 18, 4, "5000");
    writeLog(overfull);
    run = Run({"--summary"});
    EXPECT_NE(run.out.find("capacity unknown: the build log's RAM figures are beyond any device \xC2\xB7 ROM "
                           "21020 bytes \xC2\xB7 Stack no bound (at least 7 levels)\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("5000"), std::string::npos) << run.out;
    run = Run({"--max-ram-percent", "80"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--max-ram-percent needs the device's RAM: the build log \"" + log +
                           "\" gives RAM figures beyond any device; give --ram-size"),
              std::string::npos)
        << run.err;
}

TEST_F(CapacityReportTest, UsageErrors) {
    const std::vector<std::pair<std::vector<std::string>, std::string> > cases = {
        {{"--summary", "--units"},
         "--summary makes its own report: leave out --units, --routines, --constants, --calls, --unit, "
         "--order and "
         "--compare"},
        {{"--summary", "--unit", "All__"},
         "--summary makes its own report: leave out --units, --routines, --constants, --calls, --unit, "
         "--order and "
         "--compare"},
        {{"--summary", "--format", "svg"}, "--summary writes text, csv or json, not svg"},
        {{"--max-ram-percent", "101"}, "--max-ram-percent needs a percentage from 0 to 100, not '101'"},
        {{"--ram-size", "0"}, "--ram-size needs a number of bytes above 0"},
        {{"--ram-size", "2k"}, "--ram-size needs a number of bytes, not '2k'"},
    };
    for (const auto& [options, message] : cases) {
        const ProgramRun run = Run(options);
        EXPECT_EQ(run.exitCode, 2) << message;
        EXPECT_EQ(run.err, "kavrel-report: " + message + " (see kavrel-report --help)\n");
    }
}

// The fill of both builds where both have a log: a JSON baseline keeps its log's figures.
TEST_F(CapacityReportTest, ComparisonShowsTheFillOfBothBuilds) {
    ProgramRun run = Run({"--unit", "All__", "--format", "json"});
    const std::string baseline = folder.write("baseline.json", run.out);
    std::string later = ReadFileBytes(CorpusListingFolder("pas-pic18-thermostat") + "/Project.log");
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = later.find(from); at != std::string::npos;
             at = later.find(from, at + to.size()))
            later.replace(at, from.size(), to);
    };
    replace("Used RAM (bytes): 1467 (72%)  Free RAM (bytes): 560",
            "Used RAM (bytes): 1500 (74%)  Free RAM (bytes): 527");
    replace("Used ROM (bytes): 21020 (64%)  Free ROM (bytes): 11748",
            "Used ROM (bytes): 22000 (67%)  Free ROM (bytes): 10768");
    writeLog(later);
    run = Run({"--compare", baseline});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // ROM used is Kavrel's count of the listing on both sides, which did not change.
    EXPECT_NE(
        run.out.find("\nFill of the chip\nRAM 72% -> 74% of 2027 bytes\nROM 64% -> 64% of 32768 bytes\n"),
        std::string::npos)
        << run.out;
    run = Run({"--compare", baseline, "--format", "csv"});
    EXPECT_NE(
        run.out.find("Fill,Used before,Available before,Percent before,Used after,Available after,Percent "
                     "after,Unit\r\nRAM,1467,2027,72,1500,2027,74,bytes\r\nROM,21020,32768,64,21020,32768,64,"
                     "bytes\r\n"),
        std::string::npos)
        << run.out;
    run = Run({"--compare", baseline, "--format", "json"});
    const nlohmann::json fill = nlohmann::json::parse(run.out)["fill"];
    EXPECT_EQ(fill["ram"]["before"]["percent"], 72);
    EXPECT_EQ(fill["ram"]["after"]["used"], 1500);
    EXPECT_EQ(fill["rom"]["unit"], "bytes");

    // The project file as the baseline: its own log beside it.
    run = Run({"--compare", project});
    EXPECT_NE(run.out.find("Nothing changed"), std::string::npos) << run.out;
    // Without the project's log no fill is shown.
    fs::remove(log);
    run = Run({"--compare", baseline, "--format", "json"});
    EXPECT_TRUE(nlohmann::json::parse(run.out)["fill"].is_null());
}

}  // namespace
#endif
