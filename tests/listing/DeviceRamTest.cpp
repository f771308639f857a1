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
        if (area.Kind == RamKind::Free) free.push_back({area.Begin, area.End});
    }
    return free;
}

bool OneAfterAnother(const std::vector<RamArea>& areas) {
    for (std::size_t i = 1; i < areas.size(); ++i) {
        if (areas[i].Begin != areas[i - 1].End || areas[i].Begin >= areas[i].End) return false;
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
        EXPECT_EQ(layout->front().Begin, 0u);
        EXPECT_EQ(layout->back().End, c.end);
        std::uint64_t bytes = 0;
        for (const AddressRange& range : FreeAreas(*layout)) bytes += range.End - range.Begin;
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
    log.RamAvailable = available;
    log.RamUsed = used;
    return log;
}

TEST(DeviceRamTest, EachFamilysRamFromTheBuildLog) {
    AnalysisTables tables;
    // PIC18: R0 to R20 at the bottom of bank 0, a variable, a register above.
    tables = TablesOf({{"R0", 1, 0, UnknownUnit, ""},
                       {"_x", 2, 0x100, GlobalUnit, ""},
                       {"PORTA", 1, 0xF80, UnknownUnit, ""}});
    tables.WorkingRegisterLines = {{0, 0x15}};
    DeviceRam ram = DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(2027, 1467), true);
    EXPECT_EQ(ram.Areas, (std::vector<RamArea>{{0, 0x15, RamKind::WorkingRegisters},
                                               {0x15, 0x800, RamKind::Free},
                                               {0x800, 0xF80, RamKind::Missing},
                                               {0xF80, 0x1000, RamKind::Registers}}));
    EXPECT_EQ(ram.CompilerFree, 560u);
    EXPECT_EQ(ram.KindAt(0x7FF), RamKind::Free);
    EXPECT_EQ(ram.KindAt(0x800), RamKind::Missing);
    EXPECT_EQ(ram.KindAt(0x2000), RamKind::Missing);
    // The first register above the variables ends the RAM where the log's would run on.
    tables.Variables[2].Address = 0x700;
    ram = DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(2027, 1467), true);
    EXPECT_EQ(ram.End(), 0x1000u);
    EXPECT_EQ(ram.AreasWithin(0x600, 0x800),
              (std::vector<RamArea>{{0x600, 0x700, RamKind::Free}, {0x700, 0x800, RamKind::Registers}}));
    // A log of another build gives the capacity, not the free RAM.
    EXPECT_FALSE(DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(2027, 1467), false).CompilerFree);
    EXPECT_EQ(DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, std::nullopt, true).UnknownWhy,
              "no build log next to the project");
    EXPECT_EQ(DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(std::nullopt, 4), true).UnknownWhy,
              "the build log does not give the device's RAM");

    // dsPIC/PIC24: W0 to W15, the registers, RAM from 0x0800 for the static and dynamic RAM; what
    // the variables leave before and between them is the compiler's.
    tables = TablesOf({{"_a", 2, 0x862, GlobalUnit, ""}, {"_b", 1, 0x864, GlobalUnit, ""}});
    BuildLog dspic;
    dspic.StaticRam = 101;
    dspic.DynamicRam = 1000;
    ram = DeviceRamOf(DeviceFamily::Dspic, "P24FJ256GB106", tables, dspic, true);
    EXPECT_EQ(ram.Areas, (std::vector<RamArea>{{0, 0x20, RamKind::WorkingRegisters},
                                               {0x20, 0x800, RamKind::Registers},
                                               {0x800, 0x862, RamKind::Reserved},
                                               {0x862, 0x865, RamKind::Free},
                                               {0x865, 0x866, RamKind::Reserved},
                                               {0x866, 0x866 + 1000, RamKind::Free}}));
    EXPECT_EQ(ram.CompilerFree, 1000u);
    // A log's nonsense gives no RAM, never an overflow.
    BuildLog absurd = dspic;
    absurd.DynamicRam = std::uint64_t(-1);
    EXPECT_EQ(DeviceRamOf(DeviceFamily::Dspic, "P24FJ256GB106", tables, absurd, true).UnknownWhy,
              "the build log's RAM is larger than the device's addresses");
    EXPECT_FALSE(DeviceRamOf(DeviceFamily::Pic32, "P32MX795F512L", tables, absurd, true).Known());
    EXPECT_FALSE(
        DeviceRamOf(DeviceFamily::Pic18, "P18F4550", tables, LogOf(std::uint64_t(-1), 4), true).Known());
    // PIC32: from physical 0.
    BuildLog pic32 = dspic;
    pic32.StaticRam = 3;
    ram = DeviceRamOf(DeviceFamily::Pic32, "P32MX795F512L", tables, pic32, true);
    EXPECT_EQ(ram.Begin(), 0u);
    EXPECT_EQ(ram.End(), 1003u);

    // PIC10/12/16: the device's banks, the listing's working registers in them; a device not in
    // the table is not known, though its log's free RAM is.
    tables = TablesOf({{"_x", 1, 0x20, GlobalUnit, ""}});
    tables.WorkingRegisterLines = {{0x70, 0x71}, {0x71, 0x80}};
    ram = DeviceRamOf(DeviceFamily::Pic16, "P12F683", tables, std::nullopt, true);
    EXPECT_EQ(ram.AreasWithin(0x60, 0xA0), (std::vector<RamArea>{{0x60, 0x70, RamKind::Free},
                                                                 {0x70, 0x80, RamKind::WorkingRegisters},
                                                                 {0x80, 0xA0, RamKind::Registers}}));
    EXPECT_FALSE(ram.CompilerFree);
    ram = DeviceRamOf(DeviceFamily::Pic16, "P16F1827", tables, LogOf(368, 8), true);
    EXPECT_FALSE(ram.Known());
    EXPECT_EQ(ram.UnknownWhy, "the RAM layout of P16F1827 is not known");
    EXPECT_EQ(ram.CompilerFree, 360u);
    EXPECT_EQ(DeviceRamOf(DeviceFamily::Unknown, "", tables, LogOf(368, 8), true).UnknownWhy,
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
        ASSERT_TRUE(ram.Known()) << ram.UnknownWhy;
        const BuildLog& log = *project.buildLog;
        std::uint64_t workingRegisters = 0;
        for (const RamArea& area : ram.Areas) {
            if (area.Kind == RamKind::WorkingRegisters) workingRegisters += area.End - area.Begin;
        }
        switch (project.discovery.Family) {
            case DeviceFamily::Pic16:
            case DeviceFamily::Pic18:
                // The compiler's available RAM leaves out its working registers (16 on PIC10/12/16,
                // 21 on PIC18), which lie in the general-purpose RAM.
                EXPECT_EQ(ram.GeneralPurposeBytes(), *log.RamAvailable);
                EXPECT_EQ(workingRegisters, project.discovery.Family == DeviceFamily::Pic16 ? 16u : 21u);
                break;
            case DeviceFamily::Dspic: {
                const std::uint64_t start = DspicRamStart(project.discovery.Project.DeviceName);
                EXPECT_EQ(ram.End() - start, *log.StaticRam + *log.StaticRam % 2 + *log.DynamicRam);
                break;
            }
            case DeviceFamily::Pic32:
                EXPECT_EQ(ram.End(), *log.StaticRam + *log.DynamicRam);
                break;
            case DeviceFamily::Unknown:
                ADD_FAILURE() << "a corpus log of no family";
        }
    }
    EXPECT_EQ(logs, 16u);
}

}  // namespace
