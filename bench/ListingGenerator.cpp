// Realistic listings of any size for the benchmarks: code part, routines and variables sections.
#include "ListingGenerator.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace kavrel {

namespace {

class Random {
public:
    explicit Random(unsigned seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(state_ >> 33);
    }
    std::uint32_t below(std::uint32_t limit) { return next() % limit; }

private:
    std::uint64_t state_;
};

const char* const UnitStems[] = {"Motor", "Adc", "Uart",       "Lcd",          "Timer",   "Keypad",
                                 "Flash", "Spi", "__Lib_Math", "__Lib_Delays", "Display", "Sensor"};
const char* const RoutineStems[] = {"Init",   "Read",   "Write",   "Start",     "Stop",
                                    "Update", "Handle", "Convert", "Get_Value", "Set_Mode"};
const char* const LocalStems[] = {"i", "count", "tmp", "buffer", "result", "index", "value", "flags"};
const char* const Pic32Mnemonics[] = {"ORI", "ANDI", "ADDIU", "SLTIU", "XORI", "LW", "SW", "SH", "LBU"};
const char* const Registers[] = {"STATUS", "PORTA",  "PORTB", "TRISA",      "TRISB",  "INTCON", "ADCON0",
                                 "ADRESH", "ADRESL", "TMR0",  "OPTION_REG", "PCLATH", "FSR",    "INDF"};

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Texts are joined by appending: GCC 12 warns falsely about "literal" + std::string at -O3.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text.append(part);
    return text;
}

std::string DataLine(std::uint32_t address, std::uint32_t size, const std::string& name) {
    char text[48];
    char bracket[16];
    std::snprintf(bracket, sizeof bracket, "[%u]", static_cast<unsigned>(size));
    std::snprintf(text, sizeof text, "0x%08X    %6s    ", static_cast<unsigned>(address), bracket);
    return Join({text, name});
}

struct Routine {
    std::string name;
    std::size_t unit;
};

// The instruction of line `at` replaced by `instruction`; its address and opcode stay.
void Rewrite(std::vector<std::string>& out, std::size_t at, bool pic32, std::string_view instruction) {
    std::string& line = out[at];
    const std::size_t start = pic32 ? line.find("  ") + 2 : line.rfind('\t') + 1;
    line.replace(start, std::string::npos, instruction);
}

// Calls, frames and the interrupt routine, written over some of a routine's instructions: the lines,
// their addresses and the random choices stay those of a listing without them. A routine calls two
// others of lower number (at about half and a third of its own), so that the deepest chain grows with
// the logarithm of the routines. PIC18-like: routine 0 holds the vectors (a GOTO to the last routine,
// main, at 0x0000; a GOTO to routine 1 at 0x0008), routine 1 is the interrupt routine (RETFIE 1).
// PIC32-like: every routine has an ADDIU SP frame, freed in its return's delay slot; routine 0 is the
// interrupt routine (ERET).
void WriteCalls(std::vector<std::string>& out, const std::vector<std::size_t>& instructions,
                const std::vector<Routine>& routines, std::size_t r, bool pic32) {
    const std::size_t count = instructions.size();
    auto name = [&routines](std::size_t routine) -> const std::string& { return routines[routine].name; };
    if (pic32) {
        if (count < 6) return;
        const std::string frame = std::to_string(8 + 8 * (r % 4));
        Rewrite(out, instructions[0], true, "ADDIU\tSP, SP, -" + frame);
        if (r == 0 && routines.size() > 1)
            Rewrite(out, instructions[1], true, Join({"JAL\t", name(1), "+0"}));
        if (r >= 2) Rewrite(out, instructions[1], true, Join({"JAL\t", name(r / 2), "+0"}));
        if (r >= 3) Rewrite(out, instructions[4], true, Join({"JAL\t", name(r / 3), "+0"}));
        if (r == 0) {
            Rewrite(out, instructions[count - 2], true, "ADDIU\tSP, SP, " + frame);
            Rewrite(out, instructions[count - 1], true, "ERET\t");
        } else {
            Rewrite(out, instructions[count - 2], true, "JR\tRA");
            Rewrite(out, instructions[count - 1], true, "ADDIU\tSP, SP, " + frame);
        }
        return;
    }
    if (count < 10) return;
    if (r == 0) {
        // The reset's and the high-priority vector's jumps, at the instructions of address 0 and 8.
        Rewrite(out, instructions[0], false, "GOTO        " + name(routines.size() - 1));
        if (routines.size() > 1) Rewrite(out, instructions[8], false, "GOTO        " + name(1));
        return;
    }
    if (r == 1 && routines.size() > 2)
        Rewrite(out, instructions[0], false, Join({"CALL        ", name(2), ", 0"}));
    if (r >= 4) Rewrite(out, instructions[0], false, Join({"CALL        ", name(r / 2), ", 0"}));
    if (r >= 6) Rewrite(out, instructions[3], false, "RCALL       " + name(r / 3));
    if (r == 1) Rewrite(out, instructions[count - 1], false, "RETFIE      1");
}

}  // namespace

ListingShape ShapeForLines(std::size_t lines, ListingStyle style) {
    ListingShape shape;
    shape.lines = lines;
    shape.style = style;
    shape.variables = lines * 65 / 1000;
    shape.routines = lines / 50;
    shape.units = lines / 500 + 1;
    return shape;
}

GeneratedListing GenerateListing(const ListingShape& shape, unsigned seed) {
    Random random(seed);
    GeneratedListing listing;
    const bool pic32 = shape.style == ListingStyle::Pic32;
    if (pic32) listing.lineEnd = "\n";
    std::vector<std::string>& out = listing.lines;
    out.reserve(shape.lines + shape.routines + 64);

    std::vector<std::string> units;
    for (std::size_t u = 0; u < shape.units; ++u) {
        units.push_back(std::string(UnitStems[u % std::size(UnitStems)]) + std::to_string(u));
    }
    // Routines: every other one carries its unit's name in front, as library routines do.
    std::vector<Routine> routines;
    for (std::size_t r = 0; r < shape.routines; ++r) {
        const std::size_t unit = random.below(std::uint32_t(units.size()));
        const std::string stem = std::string(RoutineStems[r % std::size(RoutineStems)]) + std::to_string(r);
        routines.push_back({r % 2 ? units[unit] + "_" + stem : "_" + stem, unit});
    }

    out.push_back(";  LST file generated by vantoListExporter - v.2.0 ");
    out.push_back("; Date/Time: 16-06-2026 15:56:50");
    out.push_back(";----------------------------------------------");
    out.push_back("");
    out.push_back(";Address Opcode \tASM");

    // Code part: each routine's label, its source lines and instructions, with local labels.
    const std::size_t sectionLines = shape.routines + shape.variables + 8;
    const std::size_t codeLines = shape.lines > sectionLines + 5 ? shape.lines - sectionLines - 5 : 0;
    const std::size_t perRoutine = shape.routines ? codeLines / shape.routines : 0;
    std::uint32_t address = 0;
    std::vector<std::size_t> instructions;  // the lines of the routine's instructions
    for (std::size_t r = 0; r < routines.size(); ++r) {
        const Routine& routine = routines[r];
        const std::string& unit = units[routine.unit];
        std::size_t written = 0;
        instructions.clear();
        out.push_back(routine.name + ":");
        ++written;
        std::uint32_t sourceLine = 10 + random.below(500);
        while (written + 1 < perRoutine) {
            const std::uint32_t pick = random.below(10);
            if (pick == 0) {
                out.push_back(";" + unit + ".vpas," + std::to_string(sourceLine++) +
                              " :: \t\tvalue := value + 1;");
            } else if (pick == 1) {
                out.push_back("L_" + routine.name + std::to_string(written) + ":");
            } else if (pic32) {
                const char* const mnemonic =
                    Pic32Mnemonics[random.below(std::uint32_t(std::size(Pic32Mnemonics)))];
                instructions.push_back(out.size());
                out.push_back(Join({Hex(0x9D000000u + address * 4, 8), "\t", Hex(random.next(), 8), "  ",
                                    mnemonic, "\tR", std::to_string(2 + random.below(24)), ", ",
                                    std::to_string(random.below(256))}));
                ++address;
            } else {
                instructions.push_back(out.size());
                out.push_back(Hex(address, 4) + "\t" + Hex(random.below(0x4000), 4) +
                              "      \tMOVF       FARG_" + routine.name + "_p, 0");
                ++address;
            }
            ++written;
            if (written == 2) {
                out.push_back(";" + unit + ".vpas," + std::to_string(sourceLine++) + " :: \t\tbegin");
                ++written;
            }
        }
        WriteCalls(out, instructions, routines, r, pic32);
        out.push_back("; end of " + routine.name);
    }

    out.push_back("Symbol List:");
    out.push_back("//** Routines locations **");
    out.push_back("//ADDRESS    SIZE    PROCEDURE");
    out.push_back("//----------------------------------------------");
    for (std::size_t r = 0; r < routines.size(); ++r) {
        out.push_back(DataLine(std::uint32_t(r * 64), 20 + random.below(200), routines[r].name));
    }

    out.push_back("//** Variables locations ** ");
    out.push_back("//ADDRESS    SIZE    VARIABLE");
    out.push_back("//----------------------------------------------");
    for (const char* name : Registers) listing.registerNames.push_back(name);
    for (int k = 0; k < 16; ++k) listing.registerNames.push_back(Join({"R", std::to_string(k)}));

    // Unit-level and global variables each have their own addresses; locals, parameters and
    // frames of routines overlay each other in a shared area, as the compiler's frames do.
    std::uint32_t nextOwn = 0xA0000000u;
    std::size_t written = 0;
    for (std::size_t v = 0; v < shape.variables; ++v, ++written) {
        const std::uint32_t pick = random.below(100);
        const Routine& routine =
            routines.empty() ? Routine{"_main", 0} : routines[random.below(std::uint32_t(routines.size()))];
        const std::string bare = routine.name[0] == '_' ? routine.name.substr(1) : routine.name;
        const std::uint32_t frame = 0xA0400000u + random.below(4096) * 4;
        if (pick < 3) {
            const char* reg = Registers[random.below(std::uint32_t(std::size(Registers)))];
            out.push_back(
                DataLine(0xBF880000u + random.below(256), random.below(2),
                         pick == 0 ? Join({"R", std::to_string(random.below(16))}) : std::string(reg)));
        } else if (pick < 20) {
            out.push_back(DataLine(frame, 1 + random.below(4),
                                   "FARG_" + bare + "_p" + std::to_string(random.below(4))));
        } else if (pick < 28) {
            out.push_back(DataLine(frame, 2 + random.below(8), "FLOC_" + routine.name));
        } else if (pick < 70) {
            out.push_back(
                DataLine(frame + random.below(16), 1 + random.below(8),
                         bare + "_" + LocalStems[random.below(8)] + std::to_string(random.below(10))));
        } else if (pick < 88) {
            const std::uint32_t size = 1 + random.below(32);
            out.push_back(DataLine(nextOwn, size,
                                   units[random.below(std::uint32_t(units.size()))] + "_" +
                                       LocalStems[random.below(8)] + std::to_string(v)));
            nextOwn += size;
        } else if (pick < 95) {
            const std::uint32_t size = 1 + random.below(16);
            out.push_back(
                DataLine(nextOwn, size, "_g" + std::string(LocalStems[random.below(8)]) + std::to_string(v)));
            nextOwn += size;
        } else if (pick < 97) {
            out.push_back(DataLine(
                nextOwn, 4,
                "?lstr" + std::to_string(v) + "_" + units[random.below(std::uint32_t(units.size()))]));
            nextOwn += 4;
        } else {
            out.push_back(DataLine(nextOwn, 2, "tmp" + std::to_string(v)));  // matches nothing
            nextOwn += 2;
        }
    }
    return listing;
}

}  // namespace kavrel
