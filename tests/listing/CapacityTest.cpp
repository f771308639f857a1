// Tests of the chip's fill: the working registers of each family, RAM as the compiler counts it on the
// corpus, capacity and the stale listing.
#include "core/listing/Capacity.h"
#include "core/listing/ProgramMemory.h"

#include "core/listing/Engine.h"
#include "core/platform/RegistryWineFile.h"
#include "core/project/ProjectLoad.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>

using namespace kavrel;

namespace {

namespace fs = std::filesystem;

// The project file of a corpus folder (the one file named Project.* that is no listing or log).
std::string CorpusProject(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(CorpusListingFolder(folder))) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".lst" && extension != ".log") return entry.path().string();
    }
    return {};
}

const RegistryWineFile NoCompiler = RegistryWineFile::fromText("WINE REGISTRY Version 2\n");

// For every corpus folder with a log: the bytes in working registers that the compiler counts
// apart, by the rule of each family (PIC18 the R0.. lines' addresses, dsPIC/PIC24 W0 to W15,
// PIC10/12/16 the R0.. lines, where no counted variable lies, PIC32 none), and the bytes the
// compiler reserves where the listing places no variable.
struct RamFigure {
    std::uint64_t inRegisters = 0;
    std::uint64_t reserved = 0;
    // Why Kavrel's count cannot equal the compiler's on this build, and Kavrel's count there.
    std::string unmatched;
    std::uint64_t kavrel = 0;
};
RamFigure Matched(std::uint64_t inRegisters = 0, std::uint64_t reserved = 0) {
    return RamFigure{inRegisters, reserved, "", 0};
}
const std::map<std::string, RamFigure> RamFigures = {
    {"bas-pic12-battery-guard", Matched()},
    {"bas-pic16-distance", Matched()},
    {"c-dspic33-adc-uart", Matched(6)},
    {"c-pic12-battery-guard", Matched()},
    {"c-pic16-dac-spi",
     {0, 0,
      "the compiler counts 11 bytes; the listing's variables hold 10 (0x20 to 0x29, none of size 0); "
      "its log says the local ESTADO was eliminated by the optimizer",
      10}},
    {"c-pic16-lcd-voltmeter", Matched()},
    {"c-pic16-ultrasonic", Matched()},
    {"c-pic18-usb-cdc", Matched(9)},
    {"c-pic18-voltmeter", Matched(4)},
    // 0x0800 to 0x0861 before the first variable (_uartCount), and the byte 0x08D2 of the bit
    // variable _has_updated; 0x08D3 only aligns _UART_Wr_Ptr.
    {"c-pic24-uart-modules", Matched(8, 99)},
    {"c-pic24ep-voltmeter", Matched(8)},
    {"c-pic32-voltmeter", Matched()},
    {"pas-dspic30-bootloader", Matched(8)},
    {"pas-pic12-voltmeter", Matched()},
    {"pas-pic18-thermostat", Matched(6)},
    {"pas-pic24-ignition", Matched(6)},
};

// RAM in use less the working registers, plus what the compiler reserves, is the compiler's used
// (or static) RAM on every corpus log that gives one: found from the listings alone, with no
// compiler installed.
TEST(CapacityTest, RamAsTheCompilerCountsItOnTheCorpus) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    std::size_t reconciled = 0;
    for (const auto& [folder, figure] : RamFigures) {
        SCOPED_TRACE(folder);
        const ProjectAnalysis analysis = LoadProject(CorpusProject(folder), {.registry = &NoCompiler});
        ASSERT_TRUE(analysis.buildLog.has_value());
        EXPECT_TRUE(analysis.warnings().empty());
        const CapacitySummary& summary = analysis.capacity;
        EXPECT_EQ(summary.ramInWorkingRegisters, figure.inRegisters);
        EXPECT_EQ(summary.ramReserved, figure.reserved);
        EXPECT_EQ(summary.ramInUse, analysis.listing->tables.addressUse.addressesInUse());
        const std::optional<std::uint64_t> compilers = analysis.buildLog->compilerRamUsed();
        if (!compilers) {
            EXPECT_EQ(folder, "pas-pic12-voltmeter") << "only the failed build's log has no used RAM";
            continue;
        }
        EXPECT_TRUE(summary.ramUsedIsCompilers);
        if (!figure.unmatched.empty()) {
            EXPECT_EQ(summary.kavrelRamUsed(), figure.kavrel) << figure.unmatched;
            continue;
        }
        EXPECT_EQ(summary.kavrelRamUsed(), *compilers);
        ++reconciled;
    }
    EXPECT_EQ(reconciled, 14u);
    // Every corpus log is in the table.
    std::size_t logs = 0;
    for (const std::string& name : CorpusListingNames()) {
        if (!fs::exists(CorpusListingFolder(name) + "/Project.log")) continue;
        ++logs;
        EXPECT_EQ(RamFigures.count(name), 1u) << name;
    }
    EXPECT_EQ(logs, RamFigures.size());
}

// Where main starts the stack on dsPIC/PIC24 (MOV #n, W15): the RAM's start plus the compiler's
// static RAM, taken up to an even address, on every such corpus log. So the RAM starts where
// DspicRamStart says, and the static RAM ends where the last variable ends.
TEST(CapacityTest, TheStackStartsAfterTheStaticRamFromTheRamsStart) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    std::size_t seen = 0;
    for (const auto& [folder, figure] : RamFigures) {
        const ProjectAnalysis analysis = LoadProject(CorpusProject(folder), {.registry = &NoCompiler});
        if (analysis.discovery.family != DeviceFamily::Dspic) continue;
        SCOPED_TRACE(folder);
        ++seen;
        const std::string bytes = ReadFileBytes(analysis.discovery.listingFileName);
        const std::size_t move = bytes.find(", W15");
        ASSERT_NE(move, std::string::npos);
        const std::size_t hash = bytes.rfind('#', move);
        const std::uint64_t stack = std::stoull(bytes.substr(hash + 1, move - hash - 1));
        const std::uint64_t start = DspicRamStart(analysis.discovery.project.deviceName);
        const std::uint64_t staticRam = *analysis.buildLog->staticRam;
        EXPECT_EQ(stack, start + staticRam + (staticRam % 2));
        std::uint64_t end = 0;
        for (const VariableItem& variable : analysis.listing->tables.variables)
            end = std::max<std::uint64_t>(end, variable.address + variable.size);
        EXPECT_EQ(stack, end + end % 2);
    }
    EXPECT_EQ(seen, 5u);
}

#ifndef _WIN32
// A Wine prefix whose C compiler for PIC holds the corpus's definition files: the working
// registers are then the definition's names, left out of the tables with the other registers,
// and the reconciliation holds the same.
TEST(CapacityTest, WorkingRegistersFromTheDefinitionFile) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    TemporaryFolder prefix;
    fs::create_directories(prefix.path() / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix.path() / "dosdevices" / "c:");
    prefix.write("system.reg",
                 "WINE REGISTRY Version 2\n\n[Software\\\\Vantorix\\\\VantoC PRO for PIC] 1773484800\n"
                 "@=\"c:\\\\vantorix\\\\vantoc pro for pic\"\n\n");
    for (const char* device : {"P12F683", "P18F4550", "P18F87K22"}) {
        prefix.write(std::string("drive_c/vantorix/vantoc pro for pic/Defs/") + device + ".c",
                     ReadFileBytes(std::string(KAVREL_CORPUS_DIR) + "/defs/" + device + ".c"));
    }
    ScopedWinePrefix scoped(prefix.path().string());
    const RegistryWineFile registry((prefix.path() / "system.reg").string());
    for (const auto& [folder, registers] : {std::pair<std::string, std::size_t>{"c-pic12-battery-guard", 16},
                                            {"c-pic18-usb-cdc", 21},
                                            {"c-pic18-voltmeter", 21}}) {
        SCOPED_TRACE(folder);
        const ProjectAnalysis analysis = LoadProject(CorpusProject(folder), {.registry = &registry});
        ASSERT_EQ(analysis.discovery.workingRegisterNames.size(), registers);
        EXPECT_EQ(analysis.discovery.workingRegisterNames.front(), "R0");
        for (const VariableItem& variable : analysis.listing->tables.variables) {
            EXPECT_NE(variable.name, "R0") << "a register left in the tables";
        }
        EXPECT_EQ(analysis.listing->tables.workingRegisterLines.size(), registers);
        const CapacitySummary& summary = analysis.capacity;
        EXPECT_EQ(summary.ramInWorkingRegisters, RamFigures.at(folder).inRegisters);
        EXPECT_EQ(summary.kavrelRamUsed(), *analysis.buildLog->compilerRamUsed());
    }
}
#endif

// A listing with four working registers and variables on and beside them.
const char* RegisterListing =
    ";  LST file generated by vantoListExporter - v.2.0 \n;Address Opcode \tASM\n_main:\n"
    ";Main.vpas,1 :: \t\tbegin\n0x0020\t0x1283      \tBCF        STATUS, 5\n; end of _main\n"
    "Symbol List:\n//** Routines locations **\n//ADDRESS    SIZE    PROCEDURE\n//----\n"
    "0x0020      [12]    _main\n"
    "//** Variables locations ** \n//ADDRESS    SIZE    VARIABLE\n//----\n"
    "0x0000       [1]    R0\n0x0001       [1]    R1\n0x0002       [1]    R2\n0x0003       [1]    R3\n"
    "0x0001       [2]    FARG_main_x\n0x0003       [4]    main_big\n0x0010       [2]    _counter\n"
    "0x0030       [2]    Main_speed\n0x0FE8       [1]    WREG\n";

// Where each family's working registers lie, and how many counted addresses fall on them.
TEST(CapacityTest, WorkingRegistersOfEachFamily) {
    const ListingAnalysis analysis = AnalyseListingBytes(RegisterListing, {}, ".vpas");
    EXPECT_EQ(analysis.tables.workingRegisterLines,
              (std::vector<AddressRange>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
    struct Case {
        DeviceFamily family;
        std::vector<AddressRange> ranges;
        std::uint64_t inRegisters;
    };
    const Case cases[] = {
        // 0x0001-0x0003 of the argument and the local: three addresses on R1 to R3.
        {DeviceFamily::Pic18, {{0, 4}}, 3},
        {DeviceFamily::Pic16, {{0, 4}}, 3},
        {DeviceFamily::Unknown, {{0, 4}}, 3},
        // W0 to W15: the local up to 0x0006 and the global at 0x0010.
        {DeviceFamily::Dspic, {{0, 0x20}}, 8},
        {DeviceFamily::Pic32, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(DeviceFamilyName(c.family)));
        EXPECT_EQ(WorkingRegisterRanges(c.family, analysis.tables), c.ranges);
        EXPECT_EQ(RamInWorkingRegisters(analysis.tables, c.family), c.inRegisters);
        EXPECT_EQ(RamInWorkingRegisters(analysis.tables, c.family, AllWithoutUnknown), c.inRegisters);
    }
    // One unit's own: the registers themselves in "_Unknown__", the global in "_Global__".
    EXPECT_EQ(RamInWorkingRegisters(analysis.tables, DeviceFamily::Pic18, UnknownUnit), 4u);
    EXPECT_EQ(RamInWorkingRegisters(analysis.tables, DeviceFamily::Pic18, GlobalUnit), 0u);
    EXPECT_EQ(RamInWorkingRegisters(analysis.tables, DeviceFamily::Dspic, GlobalUnit), 2u);
    // The routine's argument and local are its unit's: 0x0001 to 0x0003 on registers.
    EXPECT_EQ(RamInWorkingRegisters(analysis.tables, DeviceFamily::Pic18, "Main"), 3u);
    EXPECT_EQ(RamInWorkingRegisters(analysis.tables, DeviceFamily::Pic32, "Main"), 0u);

    // The registers left out as register names still give their addresses; names of the
    // definition file take the place of the R<n> rule.
    const ListingAnalysis leftOut = AnalyseListingBytes(RegisterListing, {"R0", "R1", "R2", "R3"}, ".vpas");
    EXPECT_EQ(leftOut.tables.workingRegisterLines.size(), 4u);
    const ListingAnalysis named = AnalyseListingBytes(RegisterListing, {}, ".vpas", {}, {"R0", "WREG"});
    EXPECT_EQ(named.tables.workingRegisterLines, (std::vector<AddressRange>{{0, 1}, {0xFE8, 0xFE9}}));
}

BuildLog LogOf(std::string text) {
    BuildLog log = ParseBuildLog(text);
    log.fileName = "/p/Project.log";
    return log;
}

// Capacity from the log (Available, or its parts), the compiler's used RAM where given, Kavrel's
// otherwise; a stated RAM size only where the log gives none.
TEST(CapacityTest, CapacityFromTheLogOrAsStated) {
    ListingAnalysis listing = AnalyseListingBytes(RegisterListing, {}, ".vpas");
    DiscoveryResult discovery;
    discovery.project.deviceName = "P18F4550";
    discovery.family = DeviceFamily::Pic18;
    // RAM in use: 0x0001-0x0006, 0x0010-0x0011, 0x0030-0x0031: 10 addresses, 3 on registers.
    const CapacitySummary noLog = SummariseCapacity(discovery, listing, std::nullopt);
    EXPECT_EQ(noLog.ramInUse, 10u);
    EXPECT_EQ(noLog.ramUsed, 7u);
    EXPECT_FALSE(noLog.ramUsedIsCompilers);
    EXPECT_FALSE(noLog.ramAvailable.has_value());
    EXPECT_FALSE(noLog.ramPercent().has_value());
    EXPECT_FALSE(noLog.ramAboveShare(0));

    const CapacitySummary stated = SummariseCapacity(discovery, listing, std::nullopt, 20);
    EXPECT_EQ(stated.ramAvailable, 20u);
    EXPECT_TRUE(stated.ramAvailableStated);
    EXPECT_EQ(stated.ramPercent(), 35u);
    EXPECT_TRUE(stated.ramAboveShare(3499));
    EXPECT_FALSE(stated.ramAboveShare(3500));

    const std::string available =
        "hint: 0\t1\tAvailable RAM: 2027 [bytes], Available ROM: 32768 [bytes]\tx\n";
    const std::string used =
        "hint: 0\t1\tUsed RAM (bytes): 1467 (72%)  Free RAM (bytes): 560 (28%)\tx\n"
        "hint: 0\t1\tUsed ROM (bytes): 21020 (64%)  Free ROM (bytes): 11748 (36%)\tx\n";
    // Of an unknown family Kavrel cannot count ROM: the log's figure is shown.
    discovery.family = DeviceFamily::Unknown;
    const CapacitySummary full = SummariseCapacity(discovery, listing, LogOf(available + used), 20);
    EXPECT_EQ(full.ramUsed, 1467u);
    EXPECT_TRUE(full.ramUsedIsCompilers);
    EXPECT_EQ(full.ramAvailable, 2027u);
    EXPECT_FALSE(full.ramAvailableStated) << "the log's capacity wins over a stated one";
    EXPECT_EQ(full.ramPercent(), 72u);
    ASSERT_TRUE(full.rom.has_value());
    EXPECT_EQ(full.rom->used, 21020u);
    EXPECT_EQ(full.romAvailable, 32768u);
    EXPECT_EQ(full.romPercent(), 64u);
    // 1467 of 2027 is 72.37%: more than 72.36, not more than 72.38.
    EXPECT_TRUE(full.ramAboveShare(7236));
    EXPECT_FALSE(full.ramAboveShare(7238));

    // A failed build's log: its capacity with Kavrel's count.
    const CapacitySummary failed = SummariseCapacity(
        discovery, listing,
        LogOf(available + "error: 0\t102\tFinished (with errors): 14 jun. 2026, 20:20:10\tx\n"));
    EXPECT_EQ(failed.ramUsed, 7u);
    EXPECT_FALSE(failed.ramUsedIsCompilers);
    EXPECT_EQ(failed.ramAvailable, 2027u);
    EXPECT_FALSE(failed.rom.has_value());

    // Where Kavrel counts ROM, its count is shown, against the log's capacity in the same unit.
    discovery.family = DeviceFamily::Pic18;
    const CapacitySummary counted = SummariseCapacity(discovery, listing, LogOf(available + used));
    const ProgramMemoryUse use = ProgramMemoryOf(listing.tables, DeviceFamily::Pic18);
    ASSERT_TRUE(counted.rom.has_value() && use.romUsed.has_value());
    EXPECT_EQ(counted.rom->used, *use.romUsed);
    EXPECT_NE(counted.rom->used, 21020u);
    EXPECT_EQ(counted.romAvailable, 32768u);

    // dsPIC/PIC24: static plus dynamic RAM; ROM in its unit, used plus free.
    discovery.family = DeviceFamily::Dspic;
    const CapacitySummary dspic = SummariseCapacity(
        discovery, listing,
        LogOf("hint: 0\t1\tStatic RAM (bytes): 52   Dynamic RAM (bytes): 972\tx\n"
              "hint: 0\t1\tUsed ROM (program words): 300 (4%)  Free ROM (program words): 700 (96%)\tx\n"));
    EXPECT_EQ(dspic.ramUsed, 52u);
    EXPECT_EQ(dspic.ramAvailable, 1024u);
    // Kavrel counts dsPIC ROM in bytes: a log in program words gives no share of it.
    EXPECT_EQ(dspic.rom->unit, RomUnit::Bytes);
    EXPECT_FALSE(dspic.romAvailable.has_value());
    EXPECT_FALSE(dspic.romPercent().has_value());
}

// Figures far beyond the capacity, as a broken log or report may hold, give a capped percentage.
TEST(CapacityTest, PercentagesOfNonsenseFiguresAreCapped) {
    BuildLog log;
    log.ramUsed = UINT64_MAX;
    log.ramAvailable = 1;
    const CapacitySummary summary = CapacityOfBuild(log, 10, 20);
    EXPECT_EQ(summary.ramInWorkingRegisters, 10u) << "never more than the RAM in use";
    EXPECT_EQ(summary.ramPercent(), std::numeric_limits<unsigned>::max());
    EXPECT_TRUE(summary.ramAboveShare(10000));
}

TEST(CapacityTest, FillLevelsOfTheBars) {
    EXPECT_EQ(FillLevelOf(0), FillLevel::Normal);
    EXPECT_EQ(FillLevelOf(79), FillLevel::Normal);
    EXPECT_EQ(FillLevelOf(80), FillLevel::High);
    EXPECT_EQ(FillLevelOf(94), FillLevel::High);
    EXPECT_EQ(FillLevelOf(95), FillLevel::Critical);
    EXPECT_EQ(FillLevelOf(140), FillLevel::Critical);
}

TEST(CapacityTest, StalenessOfTheListing) {
    using namespace std::chrono_literals;
    const std::filesystem::file_time_type listing = std::filesystem::file_time_type::clock::now();
    BuildLog succeeded = LogOf("diagnostics: 0\t103\tFinished successfully: 15 Aug 2015, 19:48:02\tx\n");
    BuildLog failed = LogOf("error: 0\t102\tFinished (with errors): 14 jun. 2026, 20:20:10\tx\n");
    struct Case {
        const char* what;
        std::optional<BuildLog> log;
        std::optional<std::filesystem::file_time_type> logTime, listingTime;
        ListingStaleness expected;
    };
    const Case cases[] = {
        {"no log", std::nullopt, std::nullopt, listing, ListingStaleness::Current},
        {"log with the listing", succeeded, listing + 5s, listing, ListingStaleness::Current},
        {"log a minute after", succeeded, listing + 60s, listing, ListingStaleness::Current},
        {"log over a minute after", succeeded, listing + 61s, listing, ListingStaleness::OlderThanLog},
        {"log a minute before", succeeded, listing - 60s, listing, ListingStaleness::Current},
        {"log over a minute before: an earlier build's", succeeded, listing - 61s, listing,
         ListingStaleness::LogOlderThanListing},
        {"log long before the listing", succeeded, listing - 3600s, listing,
         ListingStaleness::LogOlderThanListing},
        {"no listing time", succeeded, listing + 3600s, std::nullopt, ListingStaleness::Current},
        {"failed build", failed, listing - 3600s, listing, ListingStaleness::LastBuildFailed},
        {"failed build, no times", failed, std::nullopt, std::nullopt, ListingStaleness::LastBuildFailed},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        if (c.log) c.log->modified = c.logTime;
        EXPECT_EQ(StalenessOf(c.log, c.listingTime), c.expected);
    }
}

}  // namespace
