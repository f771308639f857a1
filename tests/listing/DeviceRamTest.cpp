// Tests of the device's data memory: the PIC10/12/16 devices' banks, each family's RAM from the build
// log, and the RAM the dsPIC/PIC24 compiler reserves where the listing places no variable.
#include "core/listing/DeviceRam.h"
#include "core/project/ProjectLoad.h"

#include "core/listing/Capacity.h"
#include "core/listing/Engine.h"
#include "core/platform/RegistryWineFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kavrel;

namespace {

namespace fs = std::filesystem;

std::vector<AddressRange> FreeAreas(const std::vector<RamArea>& areas) {
    std::vector<AddressRange> free;
    for (const RamArea& area : areas) {
        if (area.kind == RamKind::Free) free.push_back({area.begin, area.end});
    }
    return free;
}

bool OneAfterAnother(const std::vector<RamArea>& areas) {
    for (std::size_t i = 1; i < areas.size(); ++i) {
        if (areas[i].begin != areas[i - 1].end || areas[i].begin >= areas[i].end) return false;
    }
    return true;
}

TEST(DeviceRamTest, ThePic16TableGivesEachDevicesBanks) {
    struct Case {
        std::string device;
        std::uint64_t bytes;  // general-purpose RAM, the data sheet's figure
        std::uint64_t end;    // the end of its banks
    } cases[] = {
        {"P16F877A", 368, 0x200}, {"PIC16F877A", 368, 0x200}, {"P16LF877A", 368, 0x200},
        {"p16f876a", 368, 0x200}, {"P16F887", 368, 0x200},    {"P16F88", 368, 0x200},
        {"P16F628A", 224, 0x200}, {"P16F690", 256, 0x200},    {"P12F683", 128, 0x100},
        {"P12F675", 64, 0x100},   {"P16F84A", 68, 0x100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const std::optional<std::vector<RamArea>> layout = Pic16RamLayout(c.device);
        ASSERT_TRUE(layout.has_value());
        EXPECT_TRUE(OneAfterAnother(*layout));
        EXPECT_EQ(layout->front().begin, 0u);
        EXPECT_EQ(layout->back().end, c.end);
        std::uint64_t bytes = 0;
        for (const AddressRange& range : FreeAreas(*layout)) bytes += range.end - range.begin;
        EXPECT_EQ(bytes, c.bytes);
    }
    EXPECT_EQ(FreeAreas(*Pic16RamLayout("P12F683")), (std::vector<AddressRange>{{0x20, 0x80}, {0xA0, 0xC0}}));
    EXPECT_EQ(FreeAreas(*Pic16RamLayout("P16F877A")),
              (std::vector<AddressRange>{{0x20, 0x80}, {0xA0, 0xF0}, {0x110, 0x170}, {0x190, 0x1F0}}));
    EXPECT_FALSE(Pic16RamLayout("P16F1827").has_value());
    EXPECT_FALSE(Pic16RamLayout("").has_value());
    EXPECT_FALSE(Pic16RamLayout("P18F4550").has_value());
}

TEST(DeviceRamTest, DspicRamStartsAfterTheRegisters) {
    EXPECT_EQ(DspicRamStart("P33FJ12GP202"), 0x0800u);
    EXPECT_EQ(DspicRamStart("P30F4013"), 0x0800u);
    EXPECT_EQ(DspicRamStart("P24FJ256GB106"), 0x0800u);
    EXPECT_EQ(DspicRamStart("P24EP512GU810"), 0x1000u);
    EXPECT_EQ(DspicRamStart("P33EP512MU810"), 0x1000u);
    EXPECT_EQ(DspicRamStart("dsPIC33CK256MP508"), 0x1000u);
}

// The bytes before the first variable and between them are the compiler's, but the odd byte that
// only aligns a variable of two or more bytes; not on the other families, not below the RAM.
TEST(DeviceRamTest, TheDspicCompilerReservesWhatTheVariablesLeaveButTheAligningBytes) {
    const AnalysisTables tables = TablesOf({
        {"arg (FARG)", 2, 0x14, "U", "_f"},  // in W10: below the RAM
        {"a", 1, 0x804, "U", ""},
        {"b", 2, 0x806, "U", ""},  // 0x805 aligns b
        {"c", 1, 0x808, "U", ""},
        {"d", 2, 0x80A, "U", ""},  // 0x809 aligns d
        {"e", 2, 0x810, "U", ""},  // 0x80C to 0x80E are the compiler's, 0x80F aligns e
        {"SPLIM", 2, 0x20, UnknownUnit, ""},
        {"u", 4, 0x900, UnknownUnit, ""},  // not counted
    });
    EXPECT_EQ(RamReservedByCompiler(tables, DeviceFamily::Dspic, "P33FJ12GP202"), 4u + 3u);
    EXPECT_EQ(RamReservedByCompiler(tables, DeviceFamily::Pic18, "P18F4550"), 0u);
    // On a dsPIC33E the RAM starts at 0x1000: no variable in it.
    EXPECT_EQ(RamReservedByCompiler(tables, DeviceFamily::Dspic, "P33EP512MU810"), 0u);
}

BuildLog LogOf(std::optional<std::uint64_t> available, std::optional<std::uint64_t> used) {
    BuildLog log;
    log.ramAvailable = available;
    log.ramUsed = used;
    return log;
}

TEST(DeviceRamTest, EachFamilysRamFromTheBuildLog) {
    AnalysisTables tables;
    // PIC18: R0 to R20 at the bottom of bank 0, a variable, a register above.
    tables = TablesOf({{"R0", 1, 0, UnknownUnit, ""},
                       {"_x", 2, 0x100, GlobalUnit, ""},
                       {"PORTA", 1, 0xF80, UnknownUnit, ""}});
    tables.workingRegisterLines = {{0, 0x15}};
    DeviceRam ram = DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(2027, 1467), true);
    EXPECT_EQ(ram.areas, (std::vector<RamArea>{{0, 0x15, RamKind::WorkingRegisters},
                                               {0x15, 0x800, RamKind::Free},
                                               {0x800, 0xF80, RamKind::Missing},
                                               {0xF80, 0x1000, RamKind::Registers}}));
    EXPECT_EQ(ram.compilerFree, 560u);
    EXPECT_EQ(ram.kindAt(0x7FF), RamKind::Free);
    EXPECT_EQ(ram.kindAt(0x800), RamKind::Missing);
    EXPECT_EQ(ram.kindAt(0x2000), RamKind::Missing);
    // The first register above the variables ends the RAM where the log's would run on.
    tables.variables[2].address = 0x700;
    ram = DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(2027, 1467), true);
    EXPECT_EQ(ram.end(), 0x1000u);
    EXPECT_EQ(ram.areasWithin(0x600, 0x800),
              (std::vector<RamArea>{{0x600, 0x700, RamKind::Free}, {0x700, 0x800, RamKind::Registers}}));
    // A log of another build gives the capacity, not the free RAM.
    EXPECT_FALSE(DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(2027, 1467), false).compilerFree);
    EXPECT_EQ(DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, std::nullopt, true).unknownWhy,
              "no build log next to the project");
    EXPECT_EQ(DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(std::nullopt, 4), true).unknownWhy,
              "the build log does not give the device's RAM");

    // dsPIC/PIC24: W0 to W15, the registers, RAM from 0x0800 for the static and dynamic RAM; what
    // the variables leave before and between them is the compiler's.
    tables = TablesOf({{"_a", 2, 0x862, GlobalUnit, ""}, {"_b", 1, 0x864, GlobalUnit, ""}});
    BuildLog dspic;
    dspic.staticRam = 101;
    dspic.dynamicRam = 1000;
    ram = DeviceRamOf(DeviceFamily::Dspic, "P24FJ256GB106", tables, dspic, true);
    EXPECT_EQ(ram.areas, (std::vector<RamArea>{{0, 0x20, RamKind::WorkingRegisters},
                                               {0x20, 0x800, RamKind::Registers},
                                               {0x800, 0x862, RamKind::Reserved},
                                               {0x862, 0x865, RamKind::Free},
                                               {0x865, 0x866, RamKind::Reserved},
                                               {0x866, 0x866 + 1000, RamKind::Free}}));
    EXPECT_EQ(ram.compilerFree, 1000u);
    // A log's nonsense gives no RAM, never an overflow.
    BuildLog absurd = dspic;
    absurd.dynamicRam = std::uint64_t(-1);
    EXPECT_EQ(DeviceRamOf(DeviceFamily::Dspic, "P24FJ256GB106", tables, absurd, true).unknownWhy,
              "the build log's RAM is larger than the device's addresses");
    EXPECT_FALSE(DeviceRamOf(DeviceFamily::Pic32, "P32MX795F512L", tables, absurd, true).known());
    EXPECT_FALSE(
        DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(std::uint64_t(-1), 4), true).known());
    // PIC32: from physical 0.
    BuildLog pic32 = dspic;
    pic32.staticRam = 3;
    ram = DeviceRamOf(DeviceFamily::Pic32, "P32MX795F512L", tables, pic32, true);
    EXPECT_EQ(ram.begin(), 0u);
    EXPECT_EQ(ram.end(), 1003u);

    // PIC10/12/16: the device's banks, the listing's working registers in them; a device not in
    // the table is not known, though its log's free RAM is.
    tables = TablesOf({{"_x", 1, 0x20, GlobalUnit, ""}});
    tables.workingRegisterLines = {{0x70, 0x71}, {0x71, 0x80}};
    ram = DeviceRamOf(DeviceFamily::Pic16, "P12F683", tables, std::nullopt, true);
    EXPECT_EQ(ram.areasWithin(0x60, 0xA0), (std::vector<RamArea>{{0x60, 0x70, RamKind::Free},
                                                                 {0x70, 0x80, RamKind::WorkingRegisters},
                                                                 {0x80, 0xA0, RamKind::Registers}}));
    EXPECT_FALSE(ram.compilerFree);
    ram = DeviceRamOf(DeviceFamily::Pic16, "P16F1827", tables, LogOf(368, 8), true);
    EXPECT_FALSE(ram.known());
    EXPECT_EQ(ram.unknownWhy, "the RAM layout of P16F1827 is not known");
    EXPECT_EQ(ram.compilerFree, 360u);
    EXPECT_EQ(DeviceRamOf(DeviceFamily::Unknown, "", tables, LogOf(368, 8), true).unknownWhy,
              "the device is not known");
}

const RegistryWineFile NoCompiler = RegistryWineFile::fromText("WINE REGISTRY Version 2\n");

std::string CorpusProject(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(CorpusListingFolder(folder))) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".lst" && extension != ".log") return entry.path().string();
    }
    return {};
}

// On every corpus log, the device's RAM agrees with the compiler's: its general-purpose RAM less the
// working registers is the log's available RAM (PIC10/12/16, PIC18), and its RAM from the start is
// the static RAM (taken up to an even address on dsPIC/PIC24) plus the dynamic RAM.
TEST(DeviceRamTest, TheDevicesRamAgreesWithEveryCorpusLog) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    std::size_t logs = 0;
    for (const std::string& name : CorpusListingNames()) {
        if (!fs::exists(CorpusListingFolder(name) + "/Project.log")) continue;
        SCOPED_TRACE(name);
        ++logs;
        const ProjectAnalysis project = LoadProject(CorpusProject(name), {.registry = &NoCompiler});
        const CapacitySummary& capacity = project.capacity;
        const DeviceRam ram = DeviceRamOf(capacity, project.listing->tables);
        ASSERT_TRUE(ram.known()) << ram.unknownWhy;
        const BuildLog& log = *project.buildLog;
        std::uint64_t workingRegisters = 0;
        for (const RamArea& area : ram.areas) {
            if (area.kind == RamKind::WorkingRegisters) workingRegisters += area.end - area.begin;
        }
        switch (project.discovery.family) {
            case DeviceFamily::Pic16:
            case DeviceFamily::Pic18:
                // The compiler's available RAM leaves out its working registers (16 on PIC10/12/16,
                // 21 on PIC18), which lie in the general-purpose RAM.
                EXPECT_EQ(ram.generalPurposeBytes(), *log.ramAvailable);
                EXPECT_EQ(workingRegisters, project.discovery.family == DeviceFamily::Pic16 ? 16u : 21u);
                break;
            case DeviceFamily::Dspic: {
                const std::uint64_t start = DspicRamStart(project.discovery.project.deviceName);
                EXPECT_EQ(ram.end() - start, *log.staticRam + *log.staticRam % 2 + *log.dynamicRam);
                break;
            }
            case DeviceFamily::Pic32:
                EXPECT_EQ(ram.end(), *log.staticRam + *log.dynamicRam);
                break;
            case DeviceFamily::Unknown:
                ADD_FAILURE() << "a corpus log of no family";
        }
    }
    EXPECT_EQ(logs, 16u);
}

}  // namespace
