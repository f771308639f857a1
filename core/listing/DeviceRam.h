// The device's data memory as far as Kavrel can know it: where its general-purpose RAM lies, its registers,
// the addresses it does not have, and the RAM the compiler keeps for itself.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/BuildLog.h"
#include "core/listing/DeviceFamily.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

enum class RamKind : std::uint8_t {
    Free,              // general-purpose RAM: free where no variable lies
    WorkingRegisters,  // the compiler's working registers (R0, R1, ... or W0 to W15)
    Reserved,          // RAM the compiler counts as used although the listing places no variable there
    Mirror,            // the same RAM as other addresses (PIC10/12/16 RAM seen from another bank)
    Registers,         // the device's special function registers
    Missing,           // addresses the device does not have
};

// "free RAM", "working registers", "reserved by the compiler", "mirrored RAM", "registers", "no RAM".
std::string_view RamKindName(RamKind kind);

struct RamArea {
    std::uint64_t begin = 0, end = 0;  // [Begin, End)
    RamKind kind = RamKind::Free;
    bool operator==(const RamArea&) const = default;
};

// The data memory of one project's device.
struct DeviceRam {
    // In address order, one after the other without a gap; empty when the layout is not known.
    std::vector<RamArea> areas;
    // Why the layout is not known ("no build log next to the project"); empty when it is known.
    std::string unknownWhy;
    // The free RAM as the compiler counts it: the log's available RAM less its used RAM (on
    // dsPIC/PIC24 and PIC32 its dynamic RAM); none without a log of this listing's build that
    // gives both.
    std::optional<std::uint64_t> compilerFree;

    bool known() const { return !areas.empty(); }
    std::uint64_t begin() const { return areas.empty() ? 0 : areas.front().begin; }
    std::uint64_t end() const { return areas.empty() ? 0 : areas.back().end; }
    // The kind of an address; Missing outside the areas of a known layout, Free when the layout is
    // not known.
    RamKind kindAt(std::uint64_t address) const;
    // The areas that overlap [begin, end), cut to it.
    std::vector<RamArea> areasWithin(std::uint64_t begin, std::uint64_t end) const;
    // The bytes of the general-purpose RAM (Free areas).
    std::uint64_t generalPurposeBytes() const;
};

// Where the data RAM of a dsPIC/PIC24 starts, after the registers: 0x1000 on dsPIC33E, dsPIC33C and
// PIC24E devices ("P33EP...", "P24EP..."), 0x0800 on the others.
std::uint64_t DspicRamStart(std::string_view deviceName);

// The general-purpose RAM of a PIC10/12/16 device that Kavrel knows, bank by bank, with its
// registers, mirrors and missing addresses; nothing for a device it does not know.
std::optional<std::vector<RamArea>> Pic16RamLayout(std::string_view deviceName);

// The bytes that the compiler of a dsPIC/PIC24 counts as static RAM where the listing places no
// counted variable: from the RAM's start up to the first variable, and, between the variables,
// every byte but those that align a variable to an even address (an odd address no variable holds,
// just before one). 0 on the other families.
std::uint64_t RamReservedByCompiler(const AnalysisTables& tables, DeviceFamily family,
                                    std::string_view deviceName);

// The device's data memory, from what the family, the device, the listing and the build log say:
// - PIC10/12/16: the table of devices (Pic16RamLayout), the listing's working registers in it;
// - PIC18: general-purpose RAM from 0x000 up to the lower of the log's available RAM plus the
//   working registers (which the compiler leaves out of it) and the first register the listing
//   places above the variables; no RAM from there to the registers;
// - dsPIC/PIC24: W0 to W15, the registers, then RAM from DspicRamStart for the log's static plus
//   dynamic RAM (the static RAM taken up to an even address);
// - PIC32: RAM from physical 0 for the log's static plus dynamic RAM.
// `logOfThisBuild`: the log describes the listing's build (its used RAM is this listing's).
DeviceRam DeviceRamOf(DeviceFamily family, std::string_view deviceName, const AnalysisTables& tables,
                      const std::optional<BuildLog>& log, bool logOfThisBuild);

}  // namespace kavrel
