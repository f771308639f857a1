// Tests of the fill's texts: the capacity line and its tooltip, the stale-listing strip, the summary and the
// build log's JSON.
#include "core/reports/CapacityTexts.h"

#include "core/listing/Engine.h"
#include "core/platform/RegistryWineFile.h"
#include "core/project/ProjectLoad.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

using namespace kavrel;

namespace {

namespace fs = std::filesystem;

// A registry text with its header and no keys, so that a compiler installed on the test machine
// cannot change the results. LoadProject gets its address, and at namespace scope it outlives each
// of those calls.
const RegistryWineFile NoCompiler = RegistryWineFile::fromText("WINE REGISTRY Version 2\n");

// The analysis of a corpus project as kavrel-report and the window make it (no compiler).
ProjectAnalysis Corpus(const std::string& folder) {
    // The project is the first file that is neither listing nor log. Directory order is
    // unspecified, so a corpus folder may hold just one such file for the choice to be certain.
    for (const auto& entry : fs::directory_iterator(CorpusListingFolder(folder))) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".lst" && extension != ".log")
            return LoadProject(entry.path().string(), {.registry = &NoCompiler});
    }
    // A folder without a project ends the test with its name, where an empty analysis would only
    // show up as puzzling differences in the texts.
    throw std::runtime_error("no project file in " + folder);
}

// The capacity line of real builds: each family, each ROM unit, a failed build, no log.
TEST(CapacityTextsTest, CapacityLineOfTheCorpus) {
    // CorpusMissing() returns the reason as text, and empty means that the corpus is there.
    // Without it the test is skipped, not failed.
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    // \xB7 is the middle dot as a single byte; these texts are not UTF-8, and the JSON tests below
    // expect the two-byte form. The percentages are rounded to the nearest: 1547 of 2048 is 75.5%
    // and shown as 76, 133 of 131066 is 0.1% and shown as 0.
    const std::pair<const char*, const char*> cases[] = {
        {"pas-pic18-thermostat",
         "P18F4550 \xB7 RAM 1467 of 2027 bytes (72%) \xB7 ROM 21020 of 32768 bytes (64%)"},
        // ROM is Kavrel's count of the listing; on these two it differs from the log's "Used ROM"
        // (1548 and 4741), as the README's ROM section says.
        {"c-pic12-battery-guard",
         "P12F683 \xB7 RAM 45 of 112 bytes (40%) \xB7 ROM 1547 of 2048 program words (76%)"},
        {"pas-dspic30-bootloader",
         "P30F4013 \xB7 RAM 107 of 2047 bytes (5%) \xB7 ROM 1865 of 32768 bytes (6%)"},
        {"c-pic32-voltmeter",
         "P32MX795F512L \xB7 RAM 133 of 131066 bytes (0%) \xB7 ROM 4661 of 524288 bytes (1%)"},
        // The failed build's log gives the capacity only: RAM and ROM are Kavrel's counts.
        {"pas-pic12-voltmeter",
         "P12F675 \xB7 RAM 23 of 48 bytes (48%) \xB7 ROM 467 of 1024 program words (46%)"},
        {"pas-pic32-gui",
         "P32MX795F512L \xB7 RAM in use 1837 bytes; capacity unknown: no build log next to the project \xB7 "
         "ROM "
         "124466 bytes"},
    };
    for (const auto& [folder, line] : cases) {
        // The cases share one EXPECT, so the trace is what tells which folder's line was wrong.
        SCOPED_TRACE(folder);
        EXPECT_EQ(CapacityLine(Corpus(folder).capacity), line);
    }
}

TEST(CapacityTextsTest, CapacityLineWithoutTheDevicesRam) {
    CapacitySummary summary;
    summary.device = "P18F4550";
    summary.ramInUse = 1473;
    // The line gives all 1473 bytes in use: the 6 in working registers are not taken off while the
    // capacity is unknown.
    summary.ramInWorkingRegisters = 6;
    EXPECT_EQ(CapacityLine(summary),
              "P18F4550 \xB7 RAM in use 1473 bytes; capacity unknown: no build log next to the project");
    // An empty log is still a log: the reason changes from no log at all to one that does not give
    // the capacity.
    summary.log = BuildLog{};
    EXPECT_EQ(CapacityLine(summary),
              "P18F4550 \xB7 RAM in use 1473 bytes; capacity unknown: the build log does not give it");
    // ROM used is known without a capacity too.
    summary.rom = RomFigure{21020, RomUnit::Bytes};
    EXPECT_EQ(
        CapacityLine(summary),
        "P18F4550 \xB7 RAM in use 1473 bytes; capacity unknown: the build log does not give it \xB7 ROM "
        "21020 bytes");
    // The ROM and the log are taken away again, so that the next line depends on the RAM figures
    // alone.
    summary.rom.reset();
    // A stated size stands in for the log's.
    summary.log.reset();
    summary.ramUsed = 1467;
    summary.ramAvailable = 2048;
    // With a stated size the line reads like one from a log: 1467 of 2048 is 71.6%, shown as 72.
    summary.ramAvailableStated = true;
    EXPECT_EQ(CapacityLine(summary), "P18F4550 \xB7 RAM 1467 of 2048 bytes (72%)");
    // Without a device its part goes together with the separator, so the line does not begin with
    // a dot.
    summary.device.clear();
    EXPECT_EQ(CapacityLine(summary), "RAM 1467 of 2048 bytes (72%)");
}

// Why the capacity is not known, the same in the line, the tooltip and the summary: a log there
// that is not used, or a log's figures that no device has.
TEST(CapacityTextsTest, TheReasonForAnUnknownCapacityIsTheSameInEveryText) {
    CapacitySummary summary;
    summary.ramInUse = 1473;
    // The log itself stays empty and only the reason for not using it is set. That reason takes
    // the place of "no build log next to the project".
    summary.logNotUsed = UnusedLog::NoCompilerMessage;
    EXPECT_EQ(CapacityLine(summary),
              "RAM in use 1473 bytes; capacity unknown: the build log holds no compiler message");
    EXPECT_EQ(CapacityTooltipLines(summary).front(),
              "The build log holds no compiler message: the device's capacity is unknown.");
    // The search text includes the label's padding, so it also fixes the column in which the
    // summary's values begin.
    EXPECT_NE(JoinLines(SummaryReport("P.vpxpi", summary, ListingStaleness::Current).lines)
                  .find("Compiler's used RAM:               the build log holds no compiler message"),
              std::string::npos);
    summary.logNotUsed = UnusedLog::Unreadable;
    EXPECT_EQ(CapacityLine(summary),
              "RAM in use 1473 bytes; capacity unknown: the build log could not be read");

    // Both memories get figures that cannot be right: 5000 bytes used of 2027, and a ROM count of
    // 2^64 - 1, the largest value 64 bits hold.
    BuildLog log;
    log.fileName = "P.log";
    log.messageLines = 3;
    log.ramAvailable = 2027;
    log.ramUsed = 5000;
    log.romUsed = 18446744073709551615u;
    // This has to run before CapacityOfBuild, which takes the log as it then stands. The rejected
    // numbers are not lost, as the tooltip below still quotes them.
    LeaveOutFiguresBeyondAnyDevice(log);
    // The last two arguments are the listing's own counts, the RAM in use and the part of it in
    // working registers; the line falls back on the 1473.
    summary = CapacityOfBuild(log, 1473, 6);
    EXPECT_EQ(CapacityLine(summary),
              "RAM in use 1473 bytes; capacity unknown: the build log's RAM figures are beyond any device");
    // The second argument chooses the memory: false asks about ROM, whose reason is worded
    // separately from that for RAM.
    EXPECT_EQ(CapacityUnknownReason(summary, false), "the build log's ROM figures are beyond any device");
    const std::vector<std::string> tooltip = CapacityTooltipLines(summary);
    EXPECT_NE(
        std::find(tooltip.begin(), tooltip.end(),
                  "Compiler: beyond any device, not used: Used ROM 18446744073709551615, Used RAM 5000 of "
                  "Available RAM 2027"),
        tooltip.end())
        << JoinLines(tooltip);
    // The search is case-sensitive: "Used RAM" stands in the line of rejected figures, while "used
    // RAM" would be the compiler's normal line, which must not appear beside it.
    EXPECT_EQ(JoinLines(tooltip).find("used RAM"), std::string::npos) << JoinLines(tooltip);
    EXPECT_NE(JoinLines(SummaryReport("P.vpxpi", summary, ListingStaleness::Current).lines)
                  .find("Compiler's used RAM:               beyond any device in the build log"),
              std::string::npos);
}

// The window puts a bar after each memory whose capacity is known: the parts say which.
TEST(CapacityTextsTest, CapacityLinePartsCarryEachMemorysPercentage) {
    CapacitySummary summary;
    summary.device = "P18F4550";
    summary.ramInUse = 1473;
    summary.ramUsed = 1467;
    summary.ramAvailable = 2027;
    summary.rom = RomFigure{21020, RomUnit::Bytes};
    summary.romAvailable = 32768;
    // The lambda holds the summary by reference, so each call shows the changes made to it since
    // the last one. Text and percentage are compared as pairs, so a bar on the wrong part fails
    // too.
    auto parts = [&summary] {
        std::vector<std::pair<std::string, std::optional<unsigned>>> texts;
        for (const CapacityLinePart& part : CapacityLineParts(summary))
            texts.emplace_back(part.text, part.percent);
        return texts;
    };
    using Parts = std::vector<std::pair<std::string, std::optional<unsigned>>>;
    EXPECT_EQ(parts(), (Parts{{"P18F4550", std::nullopt},
                              {"RAM 1467 of 2027 bytes (72%)", 72u},
                              {"ROM 21020 of 32768 bytes (64%)", 64u}}));
    // Taking away the ROM's capacity removes its "of" part and its percentage and leaves the RAM
    // as it was: the two memories are independent.
    summary.romAvailable.reset();
    EXPECT_EQ(parts(), (Parts{{"P18F4550", std::nullopt},
                              {"RAM 1467 of 2027 bytes (72%)", 72u},
                              {"ROM 21020 bytes", std::nullopt}}));
    // ramUsed is still 1467, but without a capacity the line turns to the RAM in use, 1473, and
    // gives the reason in the same part.
    summary.ramAvailable.reset();
    EXPECT_EQ(
        parts(),
        (Parts{{"P18F4550", std::nullopt},
               {"RAM in use 1473 bytes; capacity unknown: no build log next to the project", std::nullopt},
               {"ROM 21020 bytes", std::nullopt}}));
    // Where room is short, the device goes first, then ROM.
    std::vector<unsigned> weights;
    // The lowest weight gives way first: 0 for the device, 1 for ROM, 3 for RAM. The order of the
    // parts on the line is a different one.
    for (const CapacityLinePart& part : CapacityLineParts(summary)) weights.push_back(part.weight);
    EXPECT_EQ(weights, (std::vector<unsigned>{0, 3, 1}));
}

TEST(CapacityTextsTest, TooltipHasTheCompilersFiguresAndKavrels) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    // The two counts can be checked against each other: 1473 bytes less the 6 in working registers
    // are the compiler's 1467, and 1467 used with 560 free make the 2027 available. The unit
    // list's ROM is a narrower count, hence 21014 and not 21020.
    EXPECT_EQ(
        JoinLines(CapacityTooltipLines((Corpus("pas-pic18-thermostat").capacity))),
        "Build log Project.log: finished successfully: 15 Aug 2015, 19:48:02 (0 errors, 0 warnings)\n"
        "Compiler: used RAM 1467 bytes, free 560 bytes, available RAM 2027 bytes\n"
        "Compiler: used ROM 21020 bytes, free 11748 bytes, available ROM 32768 bytes\n"
        "Kavrel: RAM in use 1473 bytes, 6 bytes of them in working registers: 1467 bytes without them\n"
        "Kavrel: ROM used 21020 bytes, the whole program as the compiler counts it; the unit list's ROM of "
        "All__, its routines and constants only: 21014");
    // This log splits the RAM into static and dynamic and names no total: 133 + 130933 are the
    // 131066 that the capacity line divides by. Kavrel's ROM count and the compiler's differ here,
    // and the tooltip shows both.
    EXPECT_EQ(
        JoinLines(CapacityTooltipLines((Corpus("c-pic32-voltmeter").capacity))),
        "Build log Project.log: finished successfully: 27 Sep 2016, 16:13:45 (0 errors, 1 warning)\n"
        "Compiler: static RAM 133 bytes, dynamic RAM 130933 bytes\n"
        "Compiler: used ROM 4741 bytes, free 519547 bytes, boot ROM 320 bytes\n"
        "Compiler: working registers 25 bytes used\n"
        "Kavrel: RAM in use 133 bytes, 0 bytes of them in working registers: 133 bytes without them\n"
        "Kavrel: ROM used 4661 bytes, the whole program as the compiler counts it; the unit list's ROM of "
        "All__, its routines and constants only: 4909");
    // The RAM the dsPIC/PIC24 compiler reserves where no variable lies is named.
    const std::vector<std::string> reserved = CapacityTooltipLines((Corpus("c-pic24-uart-modules").capacity));
    // The sum runs in steps: 224 in use less 8 in working registers are 216, and the 99 reserved
    // bytes bring it to 315. On failure the whole tooltip is printed, since find() alone would not
    // show which words differ.
    EXPECT_NE(
        std::find(
            reserved.begin(), reserved.end(),
            "Kavrel: RAM in use 224 bytes, 8 bytes of them in working registers: 216 bytes without them; "
            "with the 99 bytes the compiler reserves where no variable lies: 315 bytes"),
        reserved.end())
        << JoinLines(reserved);
    // The log of a failed build has only the available sizes, so the compiler's lines leave out
    // used and free and do not show them as 0.
    EXPECT_EQ(JoinLines(CapacityTooltipLines((Corpus("pas-pic12-voltmeter").capacity))),
              "Build log Project.log: finished with errors: 14 jun. 2026, 20:20:10 (2 errors, 0 warnings)\n"
              "Compiler: available RAM 48 bytes\n"
              "Compiler: available ROM 1024 program words\n"
              "Kavrel: RAM in use 23 bytes, 0 bytes of them in working registers: 23 bytes without them\n"
              "Kavrel: ROM used 467 program words, the whole program as the compiler counts it; the unit "
              "list's ROM "
              "of All__, its routines and constants only: 467");
}

// A listing written more than a minute after its log is a later build's: the strip says so, the
// line counts the listing's own RAM against the device's, and the tooltip marks the log's figures.
TEST(CapacityTextsTest, ALogOlderThanItsListingIsAnEarlierBuilds) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    // The build is copied, so that changing a file time does not touch the corpus. The three files
    // keep one base name, by which listing and log are found beside the project.
    TemporaryFolder folder;
    const std::string from = CorpusListingFolder("c-pic24-uart-modules");
    const std::string project = folder.write("Project.vcxds", ReadFileBytes(from + "/Project.vcxds"));
    const std::string listing = folder.write("Project.lst", ReadFileBytes(from + "/Project.lst"));
    const std::string log = folder.write("Project.log", ReadFileBytes(from + "/Project.log"));
    // The log's time is set from the listing's own time and not from the clock, so the gap is five
    // minutes however long the copying took. It has to be set before LoadProject, which compares
    // the two times.
    fs::last_write_time(log, fs::last_write_time(listing) - std::chrono::minutes(5));
    const ProjectAnalysis analysis = LoadProject(project, {.registry = &NoCompiler});
    const CapacitySummary& summary = analysis.capacity;
    EXPECT_EQ(summary.staleness, ListingStaleness::LogOlderThanListing);
    EXPECT_TRUE(summary.logOfEarlierBuild());
    // This flag is what tells the two sources apart: the log's static RAM is 315 bytes as well, so
    // the value below would be the same with either.
    EXPECT_FALSE(summary.ramUsedIsCompilers);
    EXPECT_EQ(summary.ramUsed, 315u);  // this listing's count, not the log's
    EXPECT_EQ(StalenessText(summary.staleness, summary.log),
              "The build log is older than this listing: its figures are from an earlier build.");
    // The earlier build's figures are still shown, but under a label that marks them, so they are
    // not read as this listing's.
    const std::vector<std::string> lines = CapacityTooltipLines(summary);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Compiler, earlier build: static RAM 315 bytes, dynamic RAM 16068 bytes"),
              lines.end())
        << JoinLines(lines);
    // Its free RAM is not this listing's: the map's totals count the device's layout instead.
    EXPECT_FALSE(DeviceRamOf(summary, analysis.listing->tables).compilerFree.has_value());
}

TEST(CapacityTextsTest, StalenessTexts) {
    // A log line has tab-separated fields: kind and line, code, message, file. The text in the
    // strip takes its date from the message of the "Finished" line.
    BuildLog failed = ParseBuildLog("error: 0\t102\tFinished (with errors): 14 jun. 2026, 20:20:10\tx\n");
    EXPECT_EQ(StalenessText(ListingStaleness::LastBuildFailed, failed),
              "The last build failed (14 jun. 2026, 20:20:10): this listing is from an earlier build.");
    // Without a date the brackets go too, and the sentence stays whole.
    failed.finished.clear();
    EXPECT_EQ(StalenessText(ListingStaleness::LastBuildFailed, failed),
              "The last build failed: this listing is from an earlier build.");
    EXPECT_EQ(StalenessText(ListingStaleness::OlderThanLog, BuildLog{}),
              "This listing is older than the last build's log: it may not be from the last build.");
    // The log still says that the build failed, yet the text is empty: the staleness passed in
    // decides, not the log.
    EXPECT_EQ(StalenessText(ListingStaleness::Current, failed), "");
}

TEST(CapacityTextsTest, BuildLogJsonNullWhereTheLogIsSilent) {
    // No log is a JSON null, which is different from an object whose fields are null: that is a
    // log that lacks those figures.
    EXPECT_TRUE(BuildLogJson(std::nullopt).is_null());
    // The string is split after \xE9 because the "c" that follows is a hex digit and would
    // otherwise be read as part of the escape.
    BuildLog log = ParseBuildLog(
        "diagnostics: 0\t155\tAvailable RAM: 48 [bytes], Available ROM: 1024 [bytes]\t \n"
        "error: 3\t304\tSyntax error: Expected \"end\" but \"interface\" found\tadc_hal.vpas\n"
        "error: 0\t102\tFinished (with errors): 14 d\xE9"
        "c. 2026, 20:20:10\tProject.vpxpi\n");
    // The parser gets only the text, so the file name has to be set by hand.
    log.fileName = "/p/Project.log";
    // One error is counted, not two: the "Finished (with errors)" line is the result of the build
    // and no error of its own. The single byte \xE9 becomes \xC3\xA9, since JSON is UTF-8. The ROM
    // unit stays null although the first line says bytes: no "Used ROM" line gave one.
    EXPECT_EQ(BuildLogJson(log).dump(),
              "{\"file\":\"/p/Project.log\",\"finished\":\"14 d\xC3\xA9"
              "c. 2026, 20:20:10\",\"succeeded\":false,"
              "\"errors\":1,\"warnings\":0,\"ramAvailable\":48,\"ramUsed\":null,\"romAvailable\":1024,"
              "\"romUsed\":null,\"romUnit\":null,\"dynamicRam\":null,\"workingRegistersUsed\":null,"
              "\"bootRomUsed\":null}");
    // A log that breaks off before its "Finished" line and has no line with the available sizes,
    // so the capacities have to be worked out from other lines.
    const BuildLog cut = ParseBuildLog(
        "hint: 0\t1144\tStatic RAM (bytes): 52   Dynamic RAM (bytes): 972\tx\n"
        "hint: 0\t1144\tUsed ROM (program words): 3 (1%)  Free ROM (program words): 5 (9%)\tx\n"
        "hint: 0\t1144\tUsed RX (bytes): 32 (100%)   Free RX (bytes): 0 (0%)\tx\n"
        "hint: 0\t1144\tUsed BOOTROM (bytes): 320 (3%)  Free BOOTROM (bytes): 1 (97%)\tx\n");
    const Json json = BuildLogJson(cut);
    EXPECT_TRUE(json["finished"].is_null());
    // Null and not false: without the closing line the result of the build is unknown, which is
    // not the same as failed.
    EXPECT_TRUE(json["succeeded"].is_null());
    // Static and dynamic RAM together: 52 + 972 = 1024. The static part alone is the used RAM
    // below.
    EXPECT_EQ(json["ramAvailable"], 1024);
    EXPECT_EQ(json["ramUsed"], 52);
    // Used and free ROM together: 3 + 5 = 8, in the unit those lines give.
    EXPECT_EQ(json["romAvailable"], 8);
    EXPECT_EQ(json["romUnit"], "program words");
    EXPECT_EQ(json["dynamicRam"], 972);
    EXPECT_EQ(json["workingRegistersUsed"], 32);
    EXPECT_EQ(json["bootRomUsed"], 320);
}

// What BuildLogJson writes reads back into the same figures; null and an older report's
// missing object are no log; another shape is refused.
TEST(CapacityTextsTest, BuildLogJsonReadsBack) {
    // This log disagrees with itself on the ROM's unit, bytes in the first line and program words
    // in the fourth, and its RX line has no unit at all. The checks below say which reading is
    // expected to survive.
    BuildLog log = ParseBuildLog(
        "diagnostics: 0\t155\tAvailable RAM: 2027 [bytes], Available ROM: 32768 [bytes]\t \n"
        "warning: 3\t1\tWarning: x\tx\n"
        "hint: 0\t1144\tUsed RAM (bytes): 1467 (72%)  Free RAM (bytes): 560 (28%)\tx\n"
        "hint: 0\t1144\tUsed ROM (program words): 21020 (64%)  Free ROM (program words): 11748 (36%)\tx\n"
        "hint: 0\t1144\tUsed RX: 25 (78%)   Free RX: 7 (22%)\tx\n"
        "error: 0\t102\tFinished (with errors): 14 d\xE9"
        "c. 2026, 20:20:10\tx\n");
    log.fileName = "/p/Proj\xE9t.log";
    // Going through the dumped text, not the object in memory, checks what a reader of a saved
    // report would get.
    const std::optional<BuildLog> back = BuildLogFromJson(nlohmann::json::parse(BuildLogJson(log).dump()));
    ASSERT_TRUE(back.has_value());
    // The accented letter in the name was written as UTF-8 and has to come back as the single byte
    // it was, or the path would no longer be the same.
    EXPECT_EQ(back->fileName, log.fileName);
    EXPECT_EQ(back->finished, log.finished);
    EXPECT_EQ(back->succeeded, false);
    // The build failed with no errors counted: the two are stored separately, so one cannot be
    // worked out from the other.
    EXPECT_EQ(back->errors, 0u);
    EXPECT_EQ(back->warnings, 1u);
    EXPECT_EQ(back->ramCapacity(), 2027u);
    EXPECT_EQ(back->compilerRamUsed(), 1467u);
    EXPECT_EQ(back->romCapacity(), 32768u);
    EXPECT_EQ(back->romUsed, 21020u);
    // The unit comes from the "Used ROM (program words)" line, not from the "[bytes]" in the line
    // of available sizes.
    EXPECT_EQ(back->romFiguresUnit, RomUnit::ProgramWords);
    EXPECT_EQ(back->workingRegistersUsed, 25u);
    // Writing the copy out again also covers the fields that are not compared one by one above,
    // such as the dynamic RAM and the boot ROM.
    EXPECT_EQ(BuildLogJson(back).dump(), BuildLogJson(log).dump());

    EXPECT_FALSE(BuildLogFromJson(nlohmann::json(nullptr)).has_value());
    // One wrong shape in each: no object, a negative count, text for a count, a number for a yes
    // or no, an unknown unit, a number for a date. They have to throw and not be dropped, or a
    // damaged report would pass for a log that is silent.
    for (const char* bad : {"[]", "{\"ramUsed\": -1}", "{\"ramUsed\": \"many\"}", "{\"succeeded\": 1}",
                            "{\"romUnit\": \"pages\"}", "{\"finished\": 7}"}) {
        EXPECT_THROW(BuildLogFromJson(nlohmann::json::parse(bad)), std::runtime_error) << bad;
    }
}

TEST(CapacityTextsTest, SummaryInThreeFormats) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    const ProjectAnalysis thermostat = Corpus("pas-pic18-thermostat");
    const CapacitySummary summary = thermostat.capacity;
    // The staleness is passed beside the summary, and for a current listing the report has no
    // "Listing" row. The project's name comes from the path given here, not from the corpus file.
    EXPECT_EQ(JoinLines(SummaryReport("/w/Thermostat.vpxpi", summary, ListingStaleness::Current).lines),
              "Summary of project \"Thermostat\"\n"
              "Device:                            P18F4550 (PIC18)\n"
              "Capacity:                          P18F4550 \xB7 RAM 1467 of 2027 bytes (72%) \xB7 ROM 21020 "
              "of 32768 bytes (64%)\n"
              "RAM in use:                        1473 bytes\n"
              "In working registers:              6 bytes\n"
              "RAM in use less working registers: 1467 bytes\n"
              "Compiler's used RAM:               1467 bytes\n"
              "Build:                             finished successfully: 15 Aug 2015, 19:48:02; 0 errors, 0 "
              "warnings");

    std::ostringstream csv;
    WriteSummaryCsv("/w/Thermostat.vpxpi", summary, ListingStaleness::Current, csv);
    // Only the date is quoted, because it holds a comma. The percentages are bare numbers and the
    // capacity line closes the row with its single-byte dots.
    EXPECT_EQ(
        csv.str(),
        "Project,Device,Family,RAM used,RAM available,RAM %,ROM used,ROM available,ROM unit,ROM %,RAM in use,"
        "RAM in working registers,Compiler's RAM used,Build,Finished,Errors,Warnings,Listing,Capacity\r\n"
        "Thermostat,P18F4550,PIC18,1467,2027,72,21020,32768,bytes,64,1473,6,1467,succeeded,"
        "\"15 Aug 2015, 19:48:02\",0,0,current,"
        "P18F4550 \xB7 RAM 1467 of 2027 bytes (72%) \xB7 ROM 21020 of 32768 bytes (64%)\r\n");

    const Json json = SummaryJson("/w/Thermostat.vpxpi", summary, ListingStaleness::Current);
    EXPECT_EQ(json["device"], "P18F4550");
    // The same line as in the CSV, but each middle dot is now the two bytes \xC2\xB7 of UTF-8.
    EXPECT_EQ(json["capacity"],
              "P18F4550 \xC2\xB7 RAM 1467 of 2027 bytes (72%) \xC2\xB7 ROM 21020 of 32768 bytes (64%)");
    EXPECT_EQ(json["ram"]["used"], 1467);
    EXPECT_EQ(json["ram"]["usedBy"], "compiler");
    EXPECT_EQ(json["ram"]["percent"], 72);
    EXPECT_EQ(json["rom"]["unit"], "bytes");
    EXPECT_EQ(json["ramInWorkingRegisters"], 6);
    EXPECT_EQ(json["listing"], "current");
    EXPECT_TRUE(json["listingWarning"].is_null());
    EXPECT_EQ(json["buildLog"]["ramUsed"], 1467);

    // The failed build: its warning in each.
    const ProjectAnalysis voltmeter = Corpus("pas-pic12-voltmeter");
    const CapacitySummary failed = voltmeter.capacity;
    const std::vector<std::string> lines =
        SummaryReport("/w/Voltmeter.vpxpi", failed, ListingStaleness::LastBuildFailed).lines;
    // Rows are picked by position: the rows up to the build are the same as for a good build, so
    // only the warning is added, as row 8. A figure that the log lacks gets words in place of a 0.
    EXPECT_EQ(lines[6], "Compiler's used RAM:               not in the build log");
    EXPECT_EQ(lines[7],
              "Build:                             finished with errors: 14 jun. 2026, 20:20:10; 2 errors, 0 "
              "warnings");
    EXPECT_EQ(lines[8],
              "Listing:                           The last build failed (14 jun. 2026, 20:20:10): this "
              "listing is from an earlier build.");
    const Json failedJson = SummaryJson("/w/Voltmeter.vpxpi", failed, ListingStaleness::LastBuildFailed);
    EXPECT_EQ(failedJson["listing"], "lastBuildFailed");
    // This log gives no used RAM, so the figure is Kavrel's own count, and "usedBy" tells a reader
    // that it is not the compiler's.
    EXPECT_EQ(failedJson["ram"]["usedBy"], "kavrel");
    EXPECT_EQ(failedJson["listingWarning"],
              "The last build failed (14 jun. 2026, 20:20:10): this listing is from an earlier build.");
}

TEST(CapacityTextsTest, FillOfTwoBuilds) {
    CapacitySummary before, after;
    // Both summaries need a log, even an empty one, since the change is given only where both
    // builds have one; the last check takes one away.
    before.log = after.log = BuildLog{};
    before.ramUsed = 1467;
    after.ramUsed = 1500;
    before.ramAvailable = after.ramAvailable = 2027;
    before.rom = RomFigure{21020, RomUnit::Bytes};
    after.rom = RomFigure{22000, RomUnit::Bytes};
    before.romAvailable = after.romAvailable = 32768;
    // With the same capacity on both sides it is written once: 1467 and 1500 of 2027 are 72% and
    // 74%, 21020 and 22000 of 32768 are 64% and 67%.
    EXPECT_EQ(FillChangeLines(before, after),
              (std::vector<std::string>{"RAM 72% -> 74% of 2027 bytes", "ROM 64% -> 67% of 32768 bytes"}));
    // A different capacity, as after a change of device, makes each side carry its own, since 72%
    // and 39% of unlike sizes cannot be compared directly: 1500 of 3841 is 39%.
    after.ramAvailable = 3841;
    // ROM known on one side only gives no line, and the RAM's line is not affected.
    after.rom.reset();
    EXPECT_EQ(FillChangeLines(before, after),
              (std::vector<std::string>{"RAM 72% of 2027 bytes -> 39% of 3841 bytes"}));
    // The RAM figures are still there on both sides; the missing log alone is enough to leave the
    // result empty.
    after.log.reset();
    EXPECT_TRUE(FillChangeLines(before, after).empty()) << "only where both logs exist";
}

}  // namespace
