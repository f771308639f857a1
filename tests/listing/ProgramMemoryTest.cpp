// Program memory: code lines counted, the constants section read and attributed, ROM used as the compiler
// counts it.
#include "core/listing/BuildLog.h"
#include "core/listing/Engine.h"
#include "core/listing/ListingParser.h"
#include "core/listing/ProgramMemory.h"
#include "core/listing/ProjectFile.h"
#include "core/text/ByteText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

CodePartCounts Counted(const std::vector<std::string>& lines) {
    CodePartCounts counts;
    for (const std::string& line : lines) CountCodeLine(line, counts);
    return counts;
}

}  // namespace

TEST(CodeLines, CountsInstructionsAndConstantDataOfEveryFamily) {
    struct Case {
        std::string line;
        bool code;
        bool data;
        std::uint64_t digits;
    };
    const std::vector<Case> cases = {
        {"0x0004\t0x00FF      \tMOVWF      R15", true, false, 4},
        {"0x0000\t0xF008EF07  \tGOTO        4110", true, false, 8},
        {"0x0000\t0x000000040A2C  \tGOTO\t_main", true, false, 12},
        {"0x0004\t0x000000  \t0", true, false, 6},
        {"0x9FC01180\t0x0B40042D  J\t___GenExcept", true, false, 8},
        {"0x111C\t0x5053 ;?ICS?lstr4_Voltmeter_board_PIC+0", true, true, 4},
        {"0x9D001204\t0x00 ;?ICS?lstr1_Voltmeter_board_PIC32+24", true, true, 2},
        {"0x0606\t0x3440 ;?ICS_vref_mask+0\r", true, true, 4},
        // Not code lines: a section's data line, labels, source lines, an opcode without digits.
        {"0x0004      [17]    _interrupt", false, false, 0},
        {"_main:", false, false, 0},
        {";Blink.vpas,17 :: \t\tbegin", false, false, 0},
        {"0x0004\t0xZZ\tNOP", false, false, 0},
        {"0x\t0x0000\tNOP", false, false, 0},
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        CodePartCounts counts;
        EXPECT_EQ(CountCodeLine(c.line, counts), c.code) << c.line;
        EXPECT_EQ(counts.dataLines, c.code && c.data ? 1u : 0u) << c.line;
        EXPECT_EQ(counts.instructionLines, c.code && !c.data ? 1u : 0u) << c.line;
        EXPECT_EQ(counts.instructionDigits + counts.dataDigits, c.digits) << c.line;
    }
}

TEST(CodeLines, TheShapeOfTheCodeLinesTellsTheFamily) {
    EXPECT_EQ(
        Counted({"0x0000\t0x2858\tGOTO 88", "0x0004\t0x00FF\tMOVWF R15", "0x0005\t0x0E03\tSWAPF STATUS, 0"})
            .shapeFamily,
        DeviceFamily::Pic16);
    EXPECT_EQ(
        Counted({"0x0000\t0xF008EF07\tGOTO 4110", "0x0004\t0x0000\tNOP", "0x0006\t0x0000\tNOP"}).shapeFamily,
        DeviceFamily::Pic18);
    EXPECT_EQ(Counted({"0x0004\t0x000000\t0", "0x0B9B\t0x4E49 ;?ICS?lstr3+0"}).shapeFamily,
              DeviceFamily::Dspic);
    EXPECT_EQ(
        Counted({"0x0001\t0x2858\tGOTO 88", "0x9D000000\t0x27BDFFFC  ADDIU\tSP, SP, 65532"}).shapeFamily,
        DeviceFamily::Pic32);
    // Even addresses and one-word instructions only: PIC10/12/16 or PIC18 alike.
    EXPECT_EQ(Counted({"0x0004\t0x0000\tNOP", "0x0006\t0x0000\tNOP"}).shapeFamily, DeviceFamily::Unknown);
    // Boot flash, however the listing writes it (kseg0 or kseg1).
    EXPECT_EQ(Counted({"0xBFC00380\t0x3C1E9D00  LUI\tR30, 40192", "0x9FC01180\t0x0B40042D  J\t___GenExcept",
                       "0x9D0010E4\t0x0F400482  JAL\t2634027528"})
                  .bootDigits,
              16u);
}

TEST(CodeLines, TheCodePartsPassCountsEachLineAsCountCodeLineDoes) {
    // Lines near the code line's shape, with runs of digits and blanks that end anywhere around
    // the 32 bytes the pass looks at once, each counted on its own by the pass (with bytes after it,
    // and as the last line of its text) and by CountCodeLine.
    std::uint32_t state = 5;
    auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    const std::string hexDigits = "0123456789abcdefABCDEF";
    const std::string others =
        "gxGX:;/_\x80\xFF"
        "0";
    auto piece = [&](std::string& line, const std::string& from, std::uint32_t most) {
        for (std::uint32_t n = next(most); n > 0; --n) line += from[next(std::uint32_t(from.size()))];
    };
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        if (next(8) != 0) line += "0x";
        piece(line, hexDigits, 36);
        piece(line, next(2) ? " \t" : "\t", next(4) ? 3 : 40);
        if (next(8) != 0) line += "0x";
        piece(line, hexDigits, next(4) ? 14 : 40);
        piece(line, " \t", next(3) ? 4 : 36);
        if (next(3) == 0) line += ';';
        piece(line, others + hexDigits, 20);
        if (next(16) == 0) line = line.substr(0, next(std::uint32_t(line.size()) + 1));
        SCOPED_TRACE(line);
        CodePartCounts expected;
        const bool code = CountCodeLine(line, expected);
        for (const bool last : {false, true}) {
            if (last && line.empty()) continue;  // no line at all
            LabelLines pass(".vpas");
            pass.add(ListingText(line + (last ? "" : "\n" + std::string(100, 'y'))), 0, 1);
            EXPECT_EQ(pass.codePart(), expected) << (code ? "code line" : "no code line");
        }
    }
}

TEST(ConstantNames, AreRewrittenLikeVariablesWithTheirInitialValuesMarked) {
    EXPECT_EQ(RewriteConstantName("?ICS?lstr1_Main"), "Main_?lstr1 (ICS)");
    EXPECT_EQ(RewriteConstantName("?ICS_vref_mask"), "_vref_mask (ICS)");
    EXPECT_EQ(RewriteConstantName("?lstr2_Main"), "Main_?lstr2");
    EXPECT_EQ(RewriteConstantName("_TFT_defaultFont"), "_TFT_defaultFont");
    EXPECT_EQ(RewriteConstantName("?ICS"), "?ICS");
}

namespace {

// A small PIC18 listing: two modules' routines, a start-up copy outside any routine, constant
// data in the code part and a constants section with one line of every kind.
const char* const ConstantsListing =
    ";  LST file generated by vantoListExporter - v.2.0 \n"
    "; Date/Time: 1/1/2026 1:00:00 PM\n"
    ";----------------------------------------------\n"
    "\n"
    ";Address Opcode \tASM\n"
    "0x0000\t0xF000EF04  \tGOTO        8\n"
    "_Show:\n"
    ";Lcd.c,10 :: \t\tvoid Show() {\n"
    "0x0004\t0x0012      \tRETURN      0\n"
    "; end of _Show\n"
    "_main:\n"
    ";Main.c,3 :: \t\tvoid main() {\n"
    "0x0008\t0x0E40      \tMOVLW       ?lstr1_Main\n"
    "0x000A\t0xEC02F000  \tCALL        _Show, 0\n"
    "0x000E\t0xD7FF      \tBRA         $+0\n"
    "; end of _main\n"
    "0x0010\t0x0012      \tRETURN      0\n"
    ";Main.c,0 :: ?ICS?lstr1_Main [3]\n"
    "0x0012\t0x6948 ;?ICS?lstr1_Main+0\n"
    "0x0014\t0x00 ;?ICS?lstr1_Main+2\n"
    "; end of ?ICS?lstr1_Main\n"
    "Symbol List:\n"
    "//** Routines locations **\n"
    "//ADDRESS    SIZE    PROCEDURE\n"
    "//----------------------------------------------\n"
    "0x0004       [2]    _Show\n"
    "0x0008      [10]    _main\n"
    "//** Variables locations ** \n"
    "//ADDRESS    SIZE    VARIABLE\n"
    "//----------------------------------------------\n"
    "0x0000       [1]    R0\n"
    "//** Constants locations ** \n"
    "//ADDRESS    SIZE    CONSTANT\n"
    "//----------------------------------------------\n"
    "0x0012       [3]    ?ICS?lstr1_Main\n"
    "0x0015       [2]    Lcd_Digits\n"
    "0x0017       [4]    Show_Table\n"
    "0x001B       [1]    ?ICS_flags\n"
    "0x001C       [7]    Table\n"
    "0x0023     [abc]    _Broken_Size\n"
    "zz           [2]    _Broken_Address\n"
    "a line without brackets\n";

std::map<std::string, ConstantItem> ConstantsByName(const AnalysisTables& tables) {
    std::map<std::string, ConstantItem> byName;
    for (const ConstantItem& constant : tables.constants) byName[constant.name] = constant;
    return byName;
}

}  // namespace

TEST(ConstantsSection, IsReadAndAttributedLikeTheVariables) {
    const ListingAnalysis analysis = AnalyseListingBytes(ConstantsListing, {}, ".c");
    const AnalysisTables& tables = analysis.tables;
    ASSERT_EQ(tables.constants.size(), 7u) << "one per data line, in the section's order";
    const auto byName = ConstantsByName(tables);
    struct Expected {
        std::string name, module;
        std::uint32_t size, address;
    };
    const std::vector<Expected> expected = {
        {"?lstr1 (ICS)", "Main", 3, 0x12},     // the unit's prefix, as a ?lstr variable's
        {"Digits", "Lcd", 2, 0x15},            // a unit/module prefix
        {"Show_Table", "Lcd", 4, 0x17},        // a routine's: its unit, the name kept
        {"flags (ICS)", GlobalUnit, 1, 0x1B},  // a global's initial value: no unit in the name
        {"Table", UnknownUnit, 7, 0x1C},       // nothing claims it
        {"Broken_Size", GlobalUnit, 0, 0x23},  // a size that is no number gives 0
        {"Broken_Address", GlobalUnit, 2, 0},  // so does an address
    };
    for (const Expected& e : expected) {
        auto found = byName.find(e.name);
        ASSERT_NE(found, byName.end()) << e.name;
        EXPECT_EQ(found->second.unit, e.module) << e.name;
        EXPECT_EQ(found->second.size, e.size) << e.name;
        EXPECT_EQ(found->second.address, e.address) << e.name;
    }
    // The routines keep their addresses.
    ASSERT_EQ(tables.routines.size(), 2u);
    EXPECT_EQ(tables.routines[0].address, 0x4u);
    EXPECT_EQ(tables.routines[1].address, 0x8u);
}

TEST(ConstantsSection, ProgramMemoryOfTheListing) {
    const ListingAnalysis analysis = AnalyseListingBytes(ConstantsListing, {}, ".c");
    const ProgramMemoryUse use = ProgramMemoryOf(analysis.tables, DeviceFamily::Unknown);
    EXPECT_EQ(use.family, DeviceFamily::Pic18);
    EXPECT_EQ(use.routinesSize, 12u);
    EXPECT_EQ(use.constantsSize, 19u);
    // Instructions listed: 4 + 2 + 2 + 4 + 2 + 2 bytes; 12 of them in routines.
    EXPECT_EQ(use.codeOutsideRoutines, 4u);
    // The code bytes, constant data included (3), plus 2.
    EXPECT_EQ(use.romUsed, std::optional<std::uint64_t>(16u + 3u + 2u));
    EXPECT_EQ(use.romUnit, RomUnitBytes);
}

TEST(ConstantsSection, AListingWithoutOneHasNoConstants) {
    const std::string bytes = ReadFileBytes(FixturePath("two-units.lst"));
    const ListingAnalysis analysis = AnalyseListingBytes(bytes, {}, ".vpas");
    EXPECT_TRUE(analysis.tables.constants.empty());
    EXPECT_EQ(ProgramMemoryOf(analysis.tables, DeviceFamily::Unknown).constantsSize, 0u);
}

TEST(ConstantsSection, ABracketBeyondPosition255StopsTheAnalysisAsInTheOtherSections) {
    std::string bytes = ConstantsListing;
    bytes += std::string(300, ' ') + "[2]    _Far\n";
    try {
        AnalyseListingBytes(bytes, {}, ".c");
        FAIL() << "no error";
    } catch (const KavrelError& error) {
        EXPECT_NE(std::string(error.what()).find("beyond position 255"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("listing line 43"), std::string::npos) << error.what();
    }
}

TEST(ProgramMemory, TheProjectFamilyCountsWhereTheCodeLinesDoNotTell) {
    // Two one-word instructions at even addresses: PIC10/12/16 or PIC18, the project says which.
    const std::string bytes = std::string(";Address Opcode \tASM\n") +
                              "0x0000\t0x2804\tGOTO 4\n_main:\n0x0004\t0x2804\tGOTO 4\n; end of _main\n" +
                              "//** Routines locations **\n//\n//\n0x0004       [1]    _main\n";
    const ListingAnalysis analysis = AnalyseListingBytes(bytes, {}, ".vpas");
    EXPECT_EQ(ProgramMemoryOf(analysis.tables, DeviceFamily::Pic16).romUsed,
              std::optional<std::uint64_t>(1u));
    EXPECT_EQ(ProgramMemoryOf(analysis.tables, DeviceFamily::Pic18).romUsed,
              std::optional<std::uint64_t>(6u));
    const ProgramMemoryUse unknown = ProgramMemoryOf(analysis.tables, DeviceFamily::Unknown);
    EXPECT_FALSE(unknown.romUsed.has_value());
    EXPECT_TRUE(unknown.romUnit.empty());
    EXPECT_EQ(unknown.routinesSize, 1u);
}

namespace {

// The compiler's "Used ROM" of every corpus log that gives one, as the logs write it.
struct LogFigure {
    std::string folder;
    std::uint64_t romUsed;
    std::string_view unit;
    std::uint64_t bootRomUsed;
    // Why Kavrel's figure cannot equal the compiler's on this build, and Kavrel's figure there;
    // empty and 0 where they are equal.
    std::string unmatched;
    std::uint64_t kavrel = 0;
};

const std::vector<LogFigure> LogFigures = {
    {"bas-pic12-battery-guard", 1703, RomUnitWords, 0, ""},
    {"bas-pic16-distance", 571, RomUnitWords, 0, ""},
    {"c-dspic33-adc-uart", 3000, RomUnitBytes, 0, ""},
    {"c-pic12-battery-guard", 1548, RomUnitWords, 0,
     "the listing leaves out the words 0x0601 to 0x0605 and 0x0607 around the initial value "
     "?ICS_vref_mask; the compiler counts two of them, Kavrel the one (0x0607) that aligns the "
     "copying of initial values",
     1547},
    {"c-pic16-dac-spi", 202, RomUnitWords, 0, ""},
    {"c-pic16-lcd-voltmeter", 1618, RomUnitWords, 0, ""},
    {"c-pic16-ultrasonic", 288, RomUnitWords, 0, ""},
    {"c-pic18-usb-cdc", 7723, RomUnitBytes, 0, ""},
    {"c-pic18-voltmeter", 4485, RomUnitBytes, 0, ""},
    {"c-pic24-uart-modules", 1442, RomUnitBytes, 0, ""},
    {"c-pic24ep-voltmeter", 5956, RomUnitBytes, 0, ""},
    {"c-pic32-voltmeter", 4741, RomUnitBytes, 320,
     "the compiler counts 80 bytes of program flash more than the listing shows (4661: the "
     "routines, the constants and the start-up copy at 0x9D001208); its boot flash (320) matches",
     4661},
    {"pas-dspic30-bootloader", 1865, RomUnitBytes, 0, ""},
    {"pas-pic18-thermostat", 21020, RomUnitBytes, 0, ""},
    {"pas-pic24-ignition", 10828, RomUnitBytes, 0, ""},
};

std::string ProjectFileIn(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".lst" && extension != ".log") return entry.path().string();
    }
    return "";
}

}  // namespace

TEST(ProgramMemory, RomUsedEqualsTheCompilersOnEveryCorpusLog) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    for (const LogFigure& log : LogFigures) {
        SCOPED_TRACE(log.folder);
        const std::string folder = CorpusListingFolder(log.folder);
        const std::string project = ProjectFileIn(folder);
        ASSERT_FALSE(project.empty());
        const DiscoveryResult discovery = DiscoverProject(ReadProjectFile(project));
        const ListingAnalysis analysis = LoadListing(discovery);
        const ProgramMemoryUse use = ProgramMemoryOf(analysis.tables, discovery.family);
        // Read from its file, the code lines are counted as they are read; analysed whole, after.
        EXPECT_EQ(analysis.tables.codePart,
                  AnalyseListingBytes(ReadFileBytes(discovery.listingFileName), discovery.registerNames,
                                      discovery.project.sourceExtension)
                      .tables.codePart);
        ASSERT_TRUE(use.romUsed.has_value());
        EXPECT_EQ(use.romUnit, log.unit);
        if (log.unmatched.empty()) {
            EXPECT_EQ(*use.romUsed, log.romUsed);
        } else {
            EXPECT_EQ(*use.romUsed, log.kavrel) << log.unmatched;
        }
        EXPECT_EQ(use.bootRomUsed, log.bootRomUsed);
        // The table holds the log's own figure.
        const BuildLogReading reading = ReadBuildLog(BuildLogFileNameFor(project));
        ASSERT_TRUE(reading.log.has_value());
        EXPECT_EQ(reading.log->romUsed, log.romUsed);
    }
    // Every corpus log that gives a used ROM is in the table.
    std::size_t logs = 0;
    for (const std::string& name : CorpusListingNames()) {
        const BuildLogReading reading = ReadBuildLog(CorpusListingFolder(name) + "/Project.log");
        if (!reading.log || !reading.log->romUsed) continue;
        ++logs;
        EXPECT_TRUE(std::any_of(LogFigures.begin(), LogFigures.end(), [&](const LogFigure& figure) {
            return figure.folder == name;
        })) << name;
    }
    EXPECT_EQ(logs, LogFigures.size());
}

TEST(ProgramMemory, RoutinesAndConstantsAddUpOnEveryCorpusListing) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    for (const std::string& name : CorpusListingNames()) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadFileBytes(CorpusListingFolder(name) + "/Project.lst");
        const ListingAnalysis analysis = AnalyseListingBytes(bytes, {}, ".c");
        // The constants section read plainly: every line with brackets after its title.
        std::uint64_t constantsLines = 0, constantsSize = 0;
        const std::vector<std::string> lines = ListingText(bytes).lines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (Trim(lines[i]) != ConstantsTitle) continue;
            for (std::size_t j = i + 3; j < lines.size() && !Contains(lines[j], "//**"); ++j) {
                const std::size_t open = lines[j].find('['), close = lines[j].find(']');
                if (open == std::string::npos || close == std::string::npos) continue;
                ++constantsLines;
                constantsSize +=
                    std::uint64_t(ParseInteger(Trim(lines[j].substr(open + 1, close - open - 1))));
            }
        }
        const ProgramMemoryUse use = ProgramMemoryOf(analysis.tables, DeviceFamily::Unknown);
        EXPECT_EQ(analysis.tables.constants.size(), constantsLines);
        EXPECT_EQ(use.constantsSize, constantsSize);
        // Every listing of the corpus shows its family in its code lines.
        EXPECT_NE(use.family, DeviceFamily::Unknown);
        // Routines lie inside the code part: the instructions outside them are the vectors and
        // start-up code, a small part of the whole.
        EXPECT_LT(use.codeOutsideRoutines, use.routinesSize + 1024);
    }
}
