// Tests of the build log reader: every figure of the corpus's logs, and logs that are malformed, empty,
// Latin-1, CR LF, huge or binary.
#include "core/listing/BuildLog.h"

#include "core/text/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace kavrel;

namespace {

namespace fs = std::filesystem;
using Figure = std::optional<std::uint64_t>;
constexpr std::nullopt_t None = std::nullopt;

// One line of the compiler's shape: "<kind>: <column><TAB><code><TAB><message><TAB><file>".
std::string LogLine(const std::string& kind, const std::string& message, const std::string& code = "1144") {
    return kind + ": 0\t" + code + "\t" + message + "\tProject.vpas\n";
}

const std::string CommandLine = "0\t1\tvantoPPic.exe -MSF -DBG -pP18F4550 \"Project.vpas\"\t \n";

// What the thermostat's log says, written anew: a PIC18 build that finished.
std::string ThermostatLog(const std::string& lineEnd = "\n") {
    std::string text =
        CommandLine +
        LogLine("diagnostics", "Available RAM: 2027 [bytes], Available ROM: 32768 [bytes]", "155") +
        LogLine("hint", "Hint: Unit \"Project.vpas\" has been recompiled", "1010") +
        LogLine("hint", "Used RAM (bytes): 1467 (72%)  Free RAM (bytes): 560 (28%)") +
        LogLine("hint", "Used ROM (bytes): 21020 (64%)  Free ROM (bytes): 11748 (36%)") +
        LogLine("diagnostics", "Finished successfully: 15 Aug 2015, 19:48:02", "103");
    std::string converted;
    for (char c : text) {
        if (c == '\n')
            converted += lineEnd;
        else
            converted += c;
    }
    return converted;
}

struct CorpusLog {
    const char* folder;
    Figure ramAvailable, romAvailable, ramUsed, ramFree, staticRam, dynamicRam, romUsed, romFree;
    std::optional<RomUnit> romUnit;
    Figure rxUsed, rxFree, bootUsed, bootFree;
    std::optional<bool> succeeded;
    const char* finished;
    std::uint64_t errors, warnings, hints;
};

constexpr RomUnit Words = RomUnit::ProgramWords;
constexpr RomUnit Bytes = RomUnit::Bytes;

// Every figure of the sixteen logs, the dates as the builders' locales wrote them. Warnings and
// hints are counted by the line's kind: the thermostat's "hint: ... Warning: Aggregate padded"
// lines are hints, as the compiler files them.
const CorpusLog CorpusLogs[] = {
    // folder, RAM avail, ROM avail, RAM used, RAM free, static, dynamic, ROM used, ROM free, unit,
    // RX used, RX free, boot used, boot free, succeeded, finished, errors, warnings, hints
    {"bas-pic12-battery-guard", 112, 2048, 44, 68, None, None, 1703, 345, Words, None, None, None, None, true,
     "10 apr 2026, 20:26:03", 0, 0, 5},
    {"bas-pic16-distance", 352, 4096, 39, 313, None, None, 571, 3525, Words, None, None, None, None, true,
     "07 Oct 2022, 12:14:32", 0, 0, 5},
    {"c-dspic33-adc-uart", None, None, None, None, 52, 972, 3000, 5192, Bytes, 32, 0, None, None, true,
     "16 ago 2016, 10:45:06", 0, 2, 5},
    {"c-pic12-battery-guard", 112, 2048, 45, 67, None, None, 1548, 500, Words, None, None, None, None, true,
     "08 apr 2026, 17:02:48", 0, 0, 5},
    {"c-pic16-dac-spi", 352, 8192, 11, 341, None, None, 202, 7990, Words, None, None, None, None, true,
     "06 Jun. 2016, 08:53:22", 0, 0, 5},
    {"c-pic16-lcd-voltmeter", 352, 8192, 90, 262, None, None, 1618, 6574, Words, None, None, None, None, true,
     "05 abr 2016, 10:05:54", 0, 0, 4},
    {"c-pic16-ultrasonic", 352, 8192, 8, 344, None, None, 288, 7904, Words, None, None, None, None, true,
     "04 jun 2016, 13:01:32", 0, 0, 4},
    {"c-pic18-usb-cdc", 2027, 32768, 823, 1204, None, None, 7723, 25045, Bytes, None, None, None, None, true,
     "15 ago 2016, 15:32:03", 0, 0, 4},
    {"c-pic18-voltmeter", 3841, 131072, 144, 3697, None, None, 4485, 126587, Bytes, None, None, None, None,
     true, "27 Sep 2016, 16:08:53", 0, 1, 3},
    {"c-pic24-uart-modules", None, None, None, None, 315, 16068, 1442, 173654, Bytes, 32, 0, None, None, true,
     "08 Feb 2023, 17:29:06", 0, 0, 5},
    {"c-pic24ep-voltmeter", None, None, None, None, 133, 28538, 5956, 344252, Bytes, 32, 0, None, None, true,
     "27 Sep 2016, 17:11:45", 0, 0, 4},
    {"c-pic32-voltmeter", None, None, None, None, 133, 130933, 4741, 519547, Bytes, 25, 7, 320, 11953, true,
     "27 Sep 2016, 16:13:45", 0, 1, 4},
    {"pas-dspic30-bootloader", None, None, None, None, 107, 1940, 1865, 30903, Bytes, 32, 0, None, None, true,
     "03 Nov 2015, 20:24:01", 0, 10, 24},
    {"pas-pic12-voltmeter", 48, 1024, None, None, None, None, None, None, std::nullopt, None, None, None,
     None, false, "14 jun. 2026, 20:20:10", 2, 0, 0},
    {"pas-pic18-thermostat", 2027, 32768, 1467, 560, None, None, 21020, 11748, Bytes, None, None, None, None,
     true, "15 Aug 2015, 19:48:02", 0, 0, 30},
    {"pas-pic24-ignition", None, None, None, None, 219, 1828, 10828, 11700, Bytes, 32, 0, None, None, true,
     "04 Jan 2018, 16:56:32", 0, 36, 8},
};

TEST(BuildLogTest, EveryFigureOfTheCorpusLogs) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    std::size_t logs = 0;
    for (const std::string& folder : CorpusListingNames()) {
        if (fs::exists(fs::path(CorpusListingFolder(folder)) / "Project.log")) ++logs;
    }
    EXPECT_EQ(logs, std::size(CorpusLogs)) << "a corpus log without its row here";
    for (const CorpusLog& expected : CorpusLogs) {
        SCOPED_TRACE(expected.folder);
        const std::string path = (fs::path(CorpusListingFolder(expected.folder)) / "Project.log").string();
        const BuildLogReading reading = ReadBuildLog(path);
        EXPECT_TRUE(reading.problems.empty());
        ASSERT_TRUE(reading.log.has_value());
        const BuildLog& log = *reading.log;
        EXPECT_EQ(log.fileName, path);
        EXPECT_EQ(log.ramAvailable, expected.ramAvailable);
        EXPECT_EQ(log.romAvailable, expected.romAvailable);
        EXPECT_EQ(log.ramUsed, expected.ramUsed);
        EXPECT_EQ(log.ramFree, expected.ramFree);
        EXPECT_EQ(log.staticRam, expected.staticRam);
        EXPECT_EQ(log.dynamicRam, expected.dynamicRam);
        EXPECT_EQ(log.romUsed, expected.romUsed);
        EXPECT_EQ(log.romFree, expected.romFree);
        EXPECT_EQ(log.romFiguresUnit, expected.romUnit);
        EXPECT_EQ(log.workingRegistersUsed, expected.rxUsed);
        EXPECT_EQ(log.workingRegistersFree, expected.rxFree);
        EXPECT_EQ(log.bootRomUsed, expected.bootUsed);
        EXPECT_EQ(log.bootRomFree, expected.bootFree);
        EXPECT_EQ(log.succeeded, expected.succeeded);
        EXPECT_EQ(log.finished, expected.finished);
        EXPECT_EQ(log.errors, expected.errors);
        EXPECT_EQ(log.warnings, expected.warnings);
        EXPECT_EQ(log.hints, expected.hints);
        EXPECT_TRUE(log.complete);
        EXPECT_TRUE(log.modified.has_value());
        // Capacity as point 2 defines it: the log's "Available" figure, or the sum of its parts.
        if (expected.ramAvailable) {
            EXPECT_EQ(log.ramCapacity(), expected.ramAvailable);
        } else {
            EXPECT_EQ(log.ramCapacity(), *expected.staticRam + *expected.dynamicRam);
        }
        if (expected.romAvailable) {
            EXPECT_EQ(log.romCapacity(), expected.romAvailable);
        } else {
            EXPECT_EQ(log.romCapacity(), *expected.romUsed + *expected.romFree);
        }
        EXPECT_EQ(log.compilerRamUsed(), expected.ramUsed ? expected.ramUsed : expected.staticRam);
    }
}

// A log's figures do not depend on its line ends.
TEST(BuildLogTest, LineEndsDoNotMatter) {
    const BuildLog lf = ParseBuildLog(ThermostatLog("\n"));
    for (const std::string& lineEnd : {std::string("\r\n"), std::string("\r")}) {
        const BuildLog other = ParseBuildLog(ThermostatLog(lineEnd));
        EXPECT_EQ(other.ramUsed, lf.ramUsed);
        EXPECT_EQ(other.romFree, lf.romFree);
        EXPECT_EQ(other.finished, lf.finished);
        EXPECT_EQ(other.hints, lf.hints);
    }
    EXPECT_EQ(lf.ramUsed, 1467u);
    EXPECT_EQ(lf.finished, "15 Aug 2015, 19:48:02");
    EXPECT_EQ(lf.hints, 3u);
}

// The date as the builder's locale wrote it, Latin-1 bytes and all.
TEST(BuildLogTest, Latin1DateKeptAsWritten) {
    const BuildLog log = ParseBuildLog(CommandLine + LogLine("error",
                                                             "Finished (with errors): 14 d\xE9"
                                                             "c. 2026, 20:20:10",
                                                             "102"));
    EXPECT_EQ(log.succeeded, false);
    EXPECT_EQ(log.finished,
              "14 d\xE9"
              "c. 2026, 20:20:10");
    EXPECT_EQ(log.errors, 0u) << "the end of the build is not an error of its own";
    EXPECT_TRUE(log.failed());
}

// The messages' text decides, not their codes: the same message under another code, and
// another message under a figure's code.
TEST(BuildLogTest, MessagesReadByTheirTextNotTheirCodes) {
    const BuildLog log =
        ParseBuildLog(LogLine("hint", "Used RAM (bytes): 44 (39%)  Free RAM (bytes): 68 (61%)", "9999") +
                      LogLine("hint", "Hint: Variable \"x\" has been eliminated", "1144"));
    EXPECT_EQ(log.ramUsed, 44u);
    EXPECT_EQ(log.ramFree, 68u);
    EXPECT_EQ(log.hints, 2u);
}

// A line that cannot be read is passed over; the rest of the log still counts.
TEST(BuildLogTest, LinesThatCannotBeReadArePassedOver) {
    struct Case {
        const char* what;
        std::string line;
    };
    const Case cases[] = {
        {"no tab at all", "hint: 0 Used RAM (bytes): 1 (1%)\n"},
        {"one tab only", "hint: 0\tUsed RAM (bytes): 2 (1%)\n"},
        {"an unknown kind", "note: 0\t1144\tUsed RAM (bytes): 3 (1%)\tx\n"},
        {"no number", "hint: 0\t1144\tUsed RAM (bytes): many (1%)\tx\n"},
        {"no colon after the label", "hint: 0\t1144\tUsed RAM (bytes) 5 (1%)\tx\n"},
        {"an unclosed unit", "hint: 0\t1144\tUsed RAM (bytes: 6 (1%)\tx\n"},
        {"a number beyond 64 bits", "hint: 0\t1144\tUsed RAM (bytes): 99999999999999999999999 (1%)\tx\n"},
        {"a zero byte inside", std::string("hint: 0\t1144\tUsed RAM") + '\0' + " (bytes): 7\tx\n"},
        {"the label elsewhere in the text", "hint: 0\t1144\tHint: not Used RAM (bytes): 8\tx\n"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.what);
        const BuildLog log =
            ParseBuildLog(ThermostatLog() + bad.line + LogLine("warning", "Warning: something"));
        EXPECT_EQ(log.ramUsed, 1467u);
        EXPECT_EQ(log.warnings, 1u);
        EXPECT_EQ(log.succeeded, true);
    }
}

// A figure no device has (beyond 2^32, or more used than available) is read as not given, named
// in FiguresLeftOut for the texts of the fill, and told once by the reading.
TEST(BuildLogTest, FiguresNoDeviceHasAreLeftOut) {
    struct Case {
        const char* what;
        std::string line;  // replaces a line of the thermostat's log
        std::string replaced;
        std::vector<std::string> leftOut;
        bool ram, rom;
        Figure ramUsed, ramCapacity;  // what is left of RAM
    };
    const std::string usedRom = "Used ROM (bytes): 21020 (64%)  Free ROM (bytes): 11748 (36%)";
    const std::string usedRam = "Used RAM (bytes): 1467 (72%)  Free RAM (bytes): 560 (28%)";
    const Case cases[] = {
        {"a used ROM of 2^64 - 1",
         "Used ROM (bytes): 18446744073709551615 (4294967295%)",
         usedRom,
         {"Used ROM 18446744073709551615"},
         false,
         true,
         1467,
         2027},
        {"2^32 is a device's",
         "Used ROM (bytes): 4294967296 (0%)",
         usedRom,
         {"Used ROM 4294967296 of Available ROM 32768"},
         false,
         true,
         1467,
         2027},
        {"2^32 + 1 is none's",
         "Used RAM (bytes): 4294967297 (1%)",
         usedRam,
         {"Used RAM 4294967297"},
         true,
         false,
         None,
         2027},
        {"more RAM used than available",
         "Used RAM (bytes): 5000 (247%)  Free RAM (bytes): 0 (0%)",
         usedRam,
         {"Used RAM 5000 of Available RAM 2027"},
         true,
         false,
         None,
         None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = ThermostatLog();
        ReplaceOnce(text, c.replaced, c.line);
        const BuildLog log = ParseBuildLog(text);
        EXPECT_EQ(log.figuresLeftOut, c.leftOut);
        EXPECT_EQ(log.ramFiguresLeftOut, c.ram);
        EXPECT_EQ(log.romFiguresLeftOut, c.rom);
        if (c.rom) {
            EXPECT_EQ(log.romUsed, None);
            EXPECT_EQ(log.romFree, None);
            EXPECT_EQ(log.romFiguresUnit, std::nullopt);
        } else {
            EXPECT_EQ(log.romUsed, 21020u);
        }
        EXPECT_EQ(log.compilerRamUsed(), c.ramUsed);
        EXPECT_EQ(log.ramCapacity(), c.ramCapacity);
        TemporaryFolder folder;
        const std::string path = folder.write("P.log", text);
        const BuildLogReading reading = ReadBuildLog(path);
        ASSERT_TRUE(reading.log);
        EXPECT_EQ(reading.log->figuresLeftOut, c.leftOut);
        ASSERT_EQ(reading.problems.size(), 1u);
        EXPECT_EQ(reading.problems[0], "The build log \"" + path + "\" gives figures beyond any device: " +
                                           c.leftOut[0] + "; they are not used.");
    }
    EXPECT_TRUE(ParseBuildLog(ThermostatLog()).figuresLeftOut.empty());
}

// Nothing read from a log of no compiler message: it is left aside with a message, never an
// error of the analysis; a missing log is no problem at all.
TEST(BuildLogTest, NoLogEmptyLogAndBinaryLog) {
    TemporaryFolder folder;
    const BuildLogReading missing = ReadBuildLog((folder.path() / "Missing.log").string());
    EXPECT_FALSE(missing.log.has_value());
    EXPECT_TRUE(missing.problems.empty());

    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"Empty.log", ""},
                                      {"Binary.log", BinaryBytes(100000)},
                                      {"Text.log", "Dear diary,\nthe build went well.\n"},
                                      {"Command.log", CommandLine}}) {
        SCOPED_TRACE(name);
        const std::string path = folder.write(name, bytes);
        const BuildLogReading reading = ReadBuildLog(path);
        EXPECT_FALSE(reading.log.has_value());
        ASSERT_EQ(reading.problems.size(), 1u);
        EXPECT_EQ(reading.problems[0],
                  "The build log \"" + path + "\" holds no compiler message: it is not used.");
        // The reason the capacity line gives, in the same words.
        EXPECT_EQ(reading.notUsed, UnusedLog::NoCompilerMessage);
        EXPECT_EQ(UnusedLogText(reading.notUsed, path),
                  "the build log \"" + path + "\" holds no compiler message");
    }
    EXPECT_EQ(missing.notUsed, UnusedLog::None);
}

// The compiler's command line names the project file and the device. A log that names another
// compiler's project or another device (a log copied beside the project) is not used, and says
// whose it is; what either side does not name is not compared.
TEST(BuildLogTest, ALogOfAnotherProjectIsNotUsed) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    const std::string path = (fs::path(CorpusListingFolder("pas-pic18-thermostat")) / "Project.log").string();
    ASSERT_TRUE(ReadBuildLog(path).log.has_value());
    EXPECT_EQ(ReadBuildLog(path).log->projectFile, "C:\\Work\\Project.vpxpi");
    EXPECT_EQ(ReadBuildLog(path).log->device, "P18F4550");
    struct Case {
        const char* extension;
        const char* device;
        const char* whose;  // empty where the log is used
    };
    for (const Case& c :
         {Case{".vpxpi", "P18F4550", ""}, Case{".VPXPI", "p18f4550", ""}, Case{".vpxpi", "", ""},
          Case{"", "P18F4550", ""}, Case{".vcxpi", "P18F4550", "Project.vpxpi"},
          Case{".vpxpi", "P16F887", "P18F4550"}}) {
        SCOPED_TRACE(std::string(c.extension) + " " + c.device);
        BuildLogReading reading = ReadBuildLog(path);
        KeepOnlyTheProjectsLog(reading, c.extension, c.device);
        if (std::string(c.whose).empty()) {
            EXPECT_TRUE(reading.log.has_value());
            EXPECT_EQ(reading.notUsed, UnusedLog::None);
            continue;
        }
        EXPECT_FALSE(reading.log.has_value());
        EXPECT_EQ(reading.notUsed, UnusedLog::OtherProject);
        EXPECT_EQ(reading.problems,
                  std::vector<std::string>{"The build log \"" + path + "\" is of another project (\"" +
                                           c.whose + "\"): it is not used."});
    }
    // A log whose command line names neither is kept whatever the project.
    TemporaryFolder folder;
    BuildLogReading unnamed = ReadBuildLog(
        folder.write("P.log", "hint: 0\t1144\tUsed RAM (bytes): 11 (3%)  Free RAM (bytes): 341 (97%)\n"));
    KeepOnlyTheProjectsLog(unnamed, ".vcxpi", "P16F887");
    EXPECT_TRUE(unnamed.log.has_value());
}

// A log beyond the reading bound is read at its start and its end: the figures, at the end, are
// there; the counts are of the lines read, and the message says so.
TEST(BuildLogTest, HugeLogReadAtItsStartAndEnd) {
    TemporaryFolder folder;
    std::string text =
        CommandLine + LogLine("diagnostics", "Available RAM: 2027 [bytes], Available ROM: 32768 [bytes]");
    const std::string warning =
        LogLine("warning", "Warning: Source size (6) does not match destination size (128)");
    std::uint64_t warnings = 0;
    for (; text.size() < 300000; ++warnings) text += warning;
    text += LogLine("hint", "Used RAM (bytes): 1467 (72%)  Free RAM (bytes): 560 (28%)") +
            LogLine("diagnostics", "Finished successfully: 15 Aug 2015, 19:48:02");
    const std::string path = folder.write("Huge.log", text);

    const BuildLogReading reading = ReadBuildLog(path, 65536);
    ASSERT_TRUE(reading.log.has_value());
    const BuildLog& log = *reading.log;
    EXPECT_FALSE(log.complete);
    EXPECT_EQ(log.ramAvailable, 2027u);
    EXPECT_EQ(log.ramUsed, 1467u);
    EXPECT_EQ(log.succeeded, true);
    EXPECT_GT(log.warnings, 0u);
    EXPECT_LT(log.warnings, 65536 / warning.size() + 1) << "only the lines read are counted";
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_EQ(reading.problems[0],
              "The build log \"" + path + "\" is larger than 64 KiB: only its start and its end were read.");

    // Within the bound, the same log is read whole.
    const BuildLogReading whole = ReadBuildLog(path, 1 << 20);
    ASSERT_TRUE(whole.log.has_value());
    EXPECT_TRUE(whole.log->complete);
    EXPECT_TRUE(whole.problems.empty());
    EXPECT_EQ(whole.log->warnings, warnings);
}

// Binary bytes around readable lines, as a log cut by a crash might hold: the lines still count.
TEST(BuildLogTest, ReadableLinesAmidBinaryBytes) {
    const std::string bytes = BinaryBytes(5000, 7) + "\n" + ThermostatLog() + BinaryBytes(5000, 8);
    const BuildLog log = ParseBuildLog(bytes);
    EXPECT_EQ(log.ramUsed, 1467u);
    EXPECT_EQ(log.romUsed, 21020u);
    EXPECT_EQ(log.succeeded, true);
}

#ifndef _WIN32
// A pipe named like the log never holds the program: it is refused as no regular file.
TEST(BuildLogTest, PipeIsRefusedWithoutWaiting) {
    TemporaryFolder folder;
    const std::string path = (folder.path() / "Project.log").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const BuildLogReading reading = ReadBuildLog(path);
    EXPECT_FALSE(reading.log.has_value());
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_NE(reading.problems[0].find("Not a regular file."), std::string::npos) << reading.problems[0];
}
#endif

TEST(BuildLogTest, LogPathBesideTheProject) {
    EXPECT_EQ(BuildLogFileNameFor("/work/Thermostat.vpxpi"), "/work/Thermostat.log");
    EXPECT_EQ(BuildLogFileNameFor("C:\\Work\\v1.2\\Project"), "C:\\Work\\v1.2\\Project.log");
    EXPECT_EQ(BuildLogFileNameFor(""), "");
}

}  // namespace
