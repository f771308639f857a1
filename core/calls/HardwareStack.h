// The depth of a device's hardware return stack, by its name, and what an overflow of it does.
#pragma once

#include "core/listing/DeviceFamily.h"

#include <optional>
#include <string_view>

namespace kavrel {

// The levels of the return stack of a PIC10/12/16 or PIC18 device ("P16F887", "P18F4550"): 31 on
// PIC18; 16 on the enhanced mid-range (P12F1..., P12LF1..., P16F1..., P16LF1...); 4 on the enhanced
// baseline (P12F529..., P16F527, P16F570); 2 on the baseline (P10F2..., P12F5..., P16F5...,
// P16HV5...); 8 on every other mid-range part. Letter case does not count. None for the families
// whose stack is RAM, and for a PIC10/12/16 project whose device is not known (its stack may be 2 to
// 16 levels); a PIC18 of unknown name still has 31.
std::optional<unsigned> HardwareStackLevels(DeviceFamily family, std::string_view deviceName);

// What happens when the return stack overflows.
enum class StackOverflowEffect {
    Unknown,
    WrapsSilently,      // baseline and mid-range: the oldest entry is overwritten, a return goes astray
    ResetsOrWraps,      // enhanced mid-range: a reset where STVREN is set, otherwise it wraps
    ResetsOrSaturates,  // PIC18: a reset where STVREN is set, otherwise the pushes beyond 31 are lost
    TrapOrCorruption,   // dsPIC/PIC24: the stack error trap at SPLIM; beyond that, RAM is overwritten
    Corruption,         // PIC32: the stack runs into the variables and the heap, nothing stops it
};
StackOverflowEffect StackOverflowEffectOf(DeviceFamily family, std::string_view deviceName);

// One sentence for the warning: "An overflow wraps silently: the oldest return address is
// overwritten and a return goes to the wrong place."
std::string_view StackOverflowText(StackOverflowEffect effect);

}  // namespace kavrel
