// The device family of a project (PIC10/12/16, PIC18, dsPIC/PIC24, PIC32), from its chip line and device
// name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrel {

enum class DeviceFamily {
    Unknown,  // no device name on a PIC project, or neither extension nor name tells
    Pic16,    // PIC10, PIC12 and PIC16: RAM in banks of 128 bytes, program memory in words
    Pic18,    // RAM in banks of 256 bytes, program memory in bytes
    Dspic,    // dsPIC30, dsPIC33 and PIC24: working registers W0 to W15 at 0x0000 to 0x001F
    Pic32,
};

enum class ChipLine;

// The chip line of the compiler that built the project (its project file's extension: PIC, dsPIC
// or PIC32); within the PIC line the device name tells PIC18 from PIC10/12/16 ("P18F4550",
// "P16F887"). A device name alone decides for a project of another extension (ChipLine::Unknown).
DeviceFamily DeviceFamilyOf(ChipLine line, std::string_view deviceName);

// "PIC10/12/16", "PIC18", "dsPIC/PIC24", "PIC32", or "unknown".
std::string_view DeviceFamilyName(DeviceFamily family);

// The size of a RAM bank in bytes: 128 (PIC10/12/16), 256 (PIC18), 0 where RAM is not banked
// or the family is not known.
std::uint32_t RamBankSize(DeviceFamily family);

}  // namespace kavrel
