// The depth of a device's hardware return stack, by its name, and what an overflow of it does.
#include "core/calls/HardwareStack.h"

#include "core/text/ByteText.h"

#include <initializer_list>

namespace kavrel {

namespace {

// Tells how many return addresses a device's hardware stack holds and what happens when it
// overflows, working from the device family and name. The name matters for the Pic16 family alone:
// it is trimmed and matched by prefix to one of four cores, and the core picks the answer. The
// depth and the overflow effect share that matching, so moving a prefix to another core can change
// both. No state is kept between calls.
enum class MidRangeCore { Baseline, EnhancedBaseline, MidRange, EnhancedMidRange };

bool StartsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes) {
        // The length is checked first, so a name shorter than the prefix is a mismatch and substr
        // compares exactly the prefix's length.
        if (name.size() >= prefix.size() && EqualsIgnoringCase(name.substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

// The core of a PIC10/12/16 device, by its name. The enhanced baseline parts are named before the
// baseline ones, whose prefixes they share.
MidRangeCore CoreOf(std::string_view name) {
    if (StartsWithAny(name, {"P12F1", "P12LF1", "P16F1", "P16LF1"})) return MidRangeCore::EnhancedMidRange;
    // Must stay ahead of the next test: "P16F527" also begins with "P16F5" and would otherwise get
    // 2 levels instead of 4.
    if (StartsWithAny(name, {"P12F529", "P16F527", "P16F570"})) return MidRangeCore::EnhancedBaseline;
    if (StartsWithAny(name, {"P10F2", "P12F5", "P16F5", "P16HV5"})) return MidRangeCore::Baseline;
    // A name that no prefix matches lands here, a misspelt one included, so "P16F887" gives 8
    // levels.
    return MidRangeCore::MidRange;
}

}  // namespace

std::optional<unsigned> HardwareStackLevels(DeviceFamily family, std::string_view deviceName) {
    if (family == DeviceFamily::Pic18) return 31;
    // A blank name must not reach CoreOf, which would take it for a mid-range part and report 8
    // levels.
    if (family != DeviceFamily::Pic16 || TrimView(deviceName).empty()) return std::nullopt;
    switch (CoreOf(TrimView(deviceName))) {
        case MidRangeCore::EnhancedMidRange:
            return 16;
        case MidRangeCore::EnhancedBaseline:
            return 4;
        case MidRangeCore::Baseline:
            return 2;
        case MidRangeCore::MidRange:
            break;
    }
    return 8;
}

StackOverflowEffect StackOverflowEffectOf(DeviceFamily family, std::string_view deviceName) {
    switch (family) {
        case DeviceFamily::Pic18:
            return StackOverflowEffect::ResetsOrSaturates;
        case DeviceFamily::Dspic:
            return StackOverflowEffect::TrapOrCorruption;
        case DeviceFamily::Pic32:
            return StackOverflowEffect::Corruption;
        case DeviceFamily::Pic16:
            // Without a name the core is open, and the cores differ in their effect, so no guess
            // is made.
            if (TrimView(deviceName).empty()) return StackOverflowEffect::Unknown;
            return CoreOf(TrimView(deviceName)) == MidRangeCore::EnhancedMidRange
                       ? StackOverflowEffect::ResetsOrWraps
                       : StackOverflowEffect::WrapsSilently;
        case DeviceFamily::Unknown:
            break;
    }
    // Reached for the Unknown family and for a value outside the enumeration.
    return StackOverflowEffect::Unknown;
}

std::string_view StackOverflowText(StackOverflowEffect effect) {
    switch (effect) {
        case StackOverflowEffect::WrapsSilently:
            return "An overflow wraps silently: the oldest return address is overwritten and a return goes "
                   "to the "
                   "wrong place.";
        case StackOverflowEffect::ResetsOrWraps:
            return "An overflow resets the device where the stack-overflow reset (STVREN) is enabled; "
                   "otherwise the "
                   "stack wraps and a return goes to the wrong place.";
        case StackOverflowEffect::ResetsOrSaturates:
            return "An overflow resets the device where the stack-overflow reset (STVREN) is enabled; "
                   "otherwise the "
                   "return addresses beyond the 31st are lost and a return goes to the wrong place.";
        case StackOverflowEffect::TrapOrCorruption:
            return "An overflow past SPLIM raises the stack error trap; below SPLIM the stack overwrites the "
                   "RAM "
                   "that it runs into.";
        case StackOverflowEffect::Corruption:
            return "An overflow runs into the variables and the heap: nothing stops it.";
        case StackOverflowEffect::Unknown:
            break;
    }
    // The empty text stands for Unknown: there is no sentence to show.
    return "";
}

}  // namespace kavrel
