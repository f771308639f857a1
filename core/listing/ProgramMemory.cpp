// Where the program memory goes: routines, constants, the rest, and ROM used as the compiler counts it.
#include "core/listing/ProgramMemory.h"

#include <algorithm>
#include <string_view>

namespace kavrel {

namespace {

// PIC10/12/16: the code that copies the initial values into RAM follows their data (the constants
// " (ICS)") at an even address; when their data end at an odd address, the word between, which the
// listing does not show, is counted with the program.
std::uint64_t Pic16AlignmentWords(const AnalysisTables& tables) {
    constexpr std::string_view initialValue = " (ICS)";
    std::uint64_t end = 0;
    bool any = false;
    for (const ConstantItem& constant : tables.constants) {
        const std::string& name = constant.name;
        if (name.size() < initialValue.size() ||
            name.compare(name.size() - initialValue.size(), initialValue.size(), initialValue) != 0)
            continue;
        any = true;
        end = std::max(end, std::uint64_t(constant.address) + constant.size);
    }
    return any && end % 2 == 1 ? 1 : 0;
}

}  // namespace

DeviceFamily ProgramMemoryFamily(const AnalysisTables& tables, DeviceFamily projectFamily) {
    return tables.codePart.shapeFamily != DeviceFamily::Unknown ? tables.codePart.shapeFamily : projectFamily;
}

ProgramMemoryUse ProgramMemoryOf(const AnalysisTables& tables, DeviceFamily projectFamily) {
    ProgramMemoryUse use;
    use.family = ProgramMemoryFamily(tables, projectFamily);
    for (const RoutineItem& procedure : tables.routines) {
        if (procedure.codeSize)
            use.routinesSize += *procedure.codeSize;
        else
            ++use.routinesOfUnknownSize;
    }
    for (const ConstantItem& constant : tables.constants) use.constantsSize += constant.size;

    const CodePartCounts& code = tables.codePart;
    const bool anyCode = code.instructionLines + code.dataLines != 0;
    // The listed instructions in the routines section's units.
    std::uint64_t instructions = 0;
    switch (use.family) {
        case DeviceFamily::Pic16:
            instructions = code.instructionLines;
            use.romUsed =
                anyCode ? code.instructionLines + code.dataLines - 1 + Pic16AlignmentWords(tables) : 0;
            use.romUnit = RomUnitWords;
            break;
        case DeviceFamily::Pic18:
            instructions = code.instructionDigits / 2;
            use.romUsed = anyCode ? (code.instructionDigits + code.dataDigits) / 2 + 2 : 0;
            use.romUnit = RomUnitBytes;
            break;
        case DeviceFamily::Dspic:
            // A 24-bit word is six digits and takes two address units.
            instructions = code.instructionDigits / 3;
            use.romUsed = instructions + use.constantsSize;
            use.romUnit = RomUnitBytes;
            break;
        case DeviceFamily::Pic32:
            instructions = code.instructionDigits / 2;
            use.bootRomUsed = code.bootDigits / 2;
            use.romUsed = (code.instructionDigits + code.dataDigits - code.bootDigits) / 2;
            use.romUnit = RomUnitBytes;
            break;
        case DeviceFamily::Unknown:
            instructions = code.instructionDigits / 2;
            break;
    }
    use.listedInstructions = instructions;
    use.codeOutsideRoutines = instructions > use.routinesSize ? instructions - use.routinesSize : 0;
    return use;
}

}  // namespace kavrel
