// Where the program memory goes: routines, constants, the rest, and ROM used as the compiler counts it.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/DeviceFamily.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavrel {

// The compiler's units of program memory, as its build log writes them.
inline constexpr std::string_view RomUnitWords = "program words";
inline constexpr std::string_view RomUnitBytes = "bytes";

// The program memory of one listing. Sizes are in the listing's own units (those of its routines
// section: words on PIC10/12/16, bytes on PIC18 and PIC32, program address units on dsPIC/PIC24).
struct ProgramMemoryUse {
    DeviceFamily family = DeviceFamily::Unknown;  // the family the figures are counted for
    std::uint64_t routinesSize = 0;               // the routines section's sizes added up
    std::uint64_t routinesOfUnknownSize = 0;      // the routines left out of that: no size known
    std::uint64_t constantsSize = 0;              // the constants section's sizes added up
    // The code part's instructions that no routine holds: vectors, start-up code, the copying of
    // initial values. The listed instructions less the routines' sizes (0 when those claim more).
    std::uint64_t codeOutsideRoutines = 0;
    // The code part's listed instructions in the routines section's units (outside the boot flash).
    std::uint64_t listedInstructions = 0;
    // ROM used as the compiler counts it, in its unit; none when the family is not known.
    std::optional<std::uint64_t> romUsed;
    std::string_view romUnit;  // RomUnitWords or RomUnitBytes; empty when RomUsed is none
    // PIC32: the boot flash the code part lists, in bytes; the compiler counts it apart from ROM.
    std::uint64_t bootRomUsed = 0;

    bool operator==(const ProgramMemoryUse&) const = default;
};

// The family whose rules count a listing's program memory: the one the shape of its code lines
// shows, or else the project's (from its extension and device).
DeviceFamily ProgramMemoryFamily(const AnalysisTables& tables, DeviceFamily projectFamily);

// The program memory of the tables, counted by the rules of ProgramMemoryFamily():
// - PIC10/12/16: every listed word (instructions and constant data, one word a line) less one (the
//   reset vector's jump), plus the word that aligns the copying of initial values where their data
//   end at an odd address;
// - PIC18: the listed code bytes (instructions and constant data) plus 2;
// - dsPIC/PIC24: the listed instructions in program address units (two a 24-bit word) plus the
//   constants section;
// - PIC32: the listed code bytes outside the boot flash; the boot flash apart (BootRomUsed).
// These are the compiler's own figures ("Used ROM" in its build log) on the builds measured; the
// README's "How Kavrel counts ROM" names those where they differ, and why.
ProgramMemoryUse ProgramMemoryOf(const AnalysisTables& tables, DeviceFamily projectFamily);

}  // namespace kavrel
