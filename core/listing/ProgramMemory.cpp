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
    constexpr std::string_view InitialValue = " (ICS)";
    std::uint64_t end = 0;
    bool any = false;
    for (const ConstantItem& constant : tables.Constants) {
        const std::string& name = constant.Name;
        if (name.size() < InitialValue.size() ||
            name.compare(name.size() - InitialValue.size(), InitialValue.size(), InitialValue) != 0)
            continue;
        any = true;
        end = std::max(end, std::uint64_t(constant.Address) + constant.Size);
    }
    return any && end % 2 == 1 ? 1 : 0;
}

}  // namespace

DeviceFamily ProgramMemoryFamily(const AnalysisTables& tables, DeviceFamily projectFamily) {
    return tables.CodePart.ShapeFamily != DeviceFamily::Unknown ? tables.CodePart.ShapeFamily : projectFamily;
}

ProgramMemoryUse ProgramMemoryOf(const AnalysisTables& tables, DeviceFamily projectFamily) {
    ProgramMemoryUse use;
    use.Family = ProgramMemoryFamily(tables, projectFamily);
    for (const RoutineItem& procedure : tables.Routines) {
        if (procedure.CodeSize)
            use.RoutinesSize += *procedure.CodeSize;
        else
            ++use.RoutinesOfUnknownSize;
    }
    for (const ConstantItem& constant : tables.Constants) use.ConstantsSize += constant.Size;

    const CodePartCounts& code = tables.CodePart;
    const bool anyCode = code.InstructionLines + code.DataLines != 0;
    // The listed instructions in the routines section's units.
    std::uint64_t instructions = 0;
    switch (use.Family) {
        case DeviceFamily::Pic16:
            instructions = code.InstructionLines;
            use.RomUsed =
                anyCode ? code.InstructionLines + code.DataLines - 1 + Pic16AlignmentWords(tables) : 0;
            use.RomUnit = RomUnitWords;
            break;
        case DeviceFamily::Pic18:
            instructions = code.InstructionDigits / 2;
            use.RomUsed = anyCode ? (code.InstructionDigits + code.DataDigits) / 2 + 2 : 0;
            use.RomUnit = RomUnitBytes;
            break;
        case DeviceFamily::Dspic:
            // A 24-bit word is six digits and takes two address units.
            instructions = code.InstructionDigits / 3;
            use.RomUsed = instructions + use.ConstantsSize;
            use.RomUnit = RomUnitBytes;
            break;
        case DeviceFamily::Pic32:
            instructions = code.InstructionDigits / 2;
            use.BootRomUsed = code.BootDigits / 2;
            use.RomUsed = (code.InstructionDigits + code.DataDigits - code.BootDigits) / 2;
            use.RomUnit = RomUnitBytes;
            break;
        case DeviceFamily::Unknown:
            instructions = code.InstructionDigits / 2;
            break;
    }
    use.ListedInstructions = instructions;
    use.CodeOutsideRoutines = instructions > use.RoutinesSize ? instructions - use.RoutinesSize : 0;
    return use;
}

}  // namespace kavrel
