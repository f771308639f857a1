// What is known about the one listing loaded: routines, variables, units/modules and address use.
#pragma once

#include "core/listing/DeviceFamily.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kavrel {

struct RoutineItem {
    std::string name;  // the routine's name, less its unit/module prefix once that is found
    std::string unit;  // the unit/module whose source holds the routine's code; may stay empty
    // The size between its brackets, in program-memory units, and its first address in program
    // memory, as listed; unknown where the listing's text there is no number, or one out of range.
    std::optional<std::uint64_t> codeSize;
    std::optional<std::uint32_t> address;
};

// One entry of the listing's constants section (string literals, tables): program memory, not RAM.
struct ConstantItem {
    std::string name;           // shown name: rewritten, unit/module prefix removed
    std::uint32_t size = 0;     // the size between its brackets, in the listing's units; 0 when no number
    std::uint32_t address = 0;  // as listed; 0 when no number
    std::string unit;           // a name of units, "_Global__" or "_Unknown__"
};

// What the code part lists, counted in one pass over its code lines ("0x<address><TAB>0x<opcode>"):
// instructions and constant data lines (" ;<name>+<offset>" in place of an instruction). Opcodes
// are counted in hexadecimal digits, the one measure that all families share: a PIC10/12/16 word
// is 4 digits, PIC18 instructions are 4 or 8, dsPIC/PIC24 ones 6 or 12 (24-bit words), PIC32 ones 8.
struct CodePartCounts {
    std::uint64_t instructionLines = 0;
    std::uint64_t dataLines = 0;
    std::uint64_t instructionDigits = 0;  // outside the boot flash
    std::uint64_t dataDigits = 0;         // outside the boot flash
    std::uint64_t bootDigits = 0;         // instructions and data in PIC32 boot flash (0x1FC00000 and up)
    // The family the shape of the code lines gives (address width, opcode widths, odd addresses);
    // Unknown when nothing tells.
    DeviceFamily shapeFamily = DeviceFamily::Unknown;

    bool operator==(const CodePartCounts&) const = default;
};

struct VariableItem {
    std::string name;           // shown name: rewritten, unit/module and routine prefixes removed
    std::uint32_t size = 0;     // at least 1
    std::uint32_t address = 0;  // the listing's value AND 0x1FFFFFFF
    std::string unit;           // a name of units, "_Global__", "_Unknown__", or empty
    std::string routine;        // owning routine (its name less the first character), or empty
};

struct UnitItem {
    std::string name;
};

inline const std::string UnknownUnit = "_Unknown__";
inline const std::string GlobalUnit = "_Global__";
inline const std::string AllUnits = "All__";
inline const std::string AllWithoutUnknown = "All__without_Unknown";

// The addresses from Begin up to, not including, End.
struct AddressRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool operator==(const AddressRange&) const = default;
};

// The number of distinct addresses of address ranges added in the order of their starts:
// addresses that several ranges cover count once.
class DistinctAddressCounter {
public:
    void add(std::uint64_t begin, std::uint64_t end) {
        const std::uint64_t from = begin > coveredTo_ ? begin : coveredTo_;
        if (end > from) count_ += end - from;
        if (end > coveredTo_) coveredTo_ = end;
    }
    std::uint64_t count() const { return count_; }

private:
    std::uint64_t count_ = 0;
    std::uint64_t coveredTo_ = 0;
};

// How many counted variables (those not in "_Unknown__") occupy each address. Built in one sweep
// over the sorted range ends, so memory and time grow with the number of variables, not with
// the highest address: any address up to 0x1FFFFFFF works.
class AddressUseMap {
public:
    void clear();
    // Counts every variable whose Module is not "_Unknown__".
    void build(const std::vector<VariableItem>& variables);
    // Number of counted variables that occupy the address.
    std::uint64_t countAt(std::uint64_t address) const;
    // Number of addresses from address to address + size - 1 occupied by two or more.
    std::uint64_t sharedAddresses(std::uint64_t address, std::uint64_t size) const;
    // The same for the variable at `index` of the variables it was built from, found while it was
    // built: for a table of `count` variables, or nothing when it was built from another.
    std::optional<std::uint64_t> sharedAddressesOfVariable(std::size_t index, std::size_t count) const {
        if (sharedByVariable_.size() != count || index >= count) return std::nullopt;
        return sharedByVariable_[index];
    }
    // Number of distinct addresses occupied by at least one counted variable.
    std::uint64_t addressesInUse() const;
    // The same, of the addresses from begin up to, not including, end.
    std::uint64_t addressesInUseWithin(std::uint64_t begin, std::uint64_t end) const;

private:
    // Segment i covers [starts_[i], starts_[i+1]) with counts_[i] variables;
    // sharedBefore_[i] is the number of addresses shared (count >= 2) before starts_[i].
    std::vector<std::uint64_t> starts_;
    std::vector<std::uint64_t> counts_;
    std::vector<std::uint64_t> sharedBefore_;
    // For each variable built from, in their order: its addresses occupied by two or more (0 for
    // those not counted).
    std::vector<std::uint64_t> sharedByVariable_;
};

// The procedure as the variable table shows it: less one leading "_".
std::string_view RoutineText(std::string_view procedure);

// The analysis tables of the main window.
struct AnalysisTables {
    static constexpr std::size_t MaxEntries = 65536;  // routines, variables: indices fit 16 bits

    std::vector<RoutineItem> routines;
    std::vector<VariableItem> variables;
    std::vector<ConstantItem> constants;  // in the constants section's order; empty without one
    CodePartCounts codePart;
    std::vector<UnitItem> units;
    std::uint32_t realUnitCount = 0;  // the units/modules of units, the four pseudo-units not counted
    AddressUseMap addressUse;
    // Whether the listing holds the routines title and the variables title: a file with neither
    // is no listing.
    bool routinesTitleFound = false;
    bool variablesTitleFound = false;
    // Whether the listing holds a constants section (older compilers write none).
    bool constantsTitleFound = false;
    // The addresses of the variables section's lines that name a working register (R0, R1, ...
    // or the definition file's names), in the section's order, whether or not the register is
    // left out of the variables.
    std::vector<AddressRange> workingRegisterLines;
    // For each variable, the ranks of its Name and of its RoutineText in the orders' text
    // comparison (equal texts share a rank): the variable table's sorts compare these.
    std::vector<std::uint32_t> variableNameRanks;
    std::vector<std::uint32_t> variableProcedureRanks;
    // What the listing holds that could not be read but did not stop the analysis (a routine's
    // size or address that is no number in range), each naming its listing line.
    std::vector<std::string> warnings;

    // Makes the ranks above, once the variables are complete.
    void rankVariableTexts();
    // Whether `variable` is one of these tables' variables (not only an equal one).
    bool holdsVariable(const VariableItem* variable) const;

    // Appends name unless an entry with an equal Name (letter case counts) is there; counts it.
    // Throws KavrelError when a 65,536th real unit/module would be counted.
    void addUnit(const std::string& name);
    // Empties everything.
    void clear();

private:
    std::unordered_map<std::string, std::size_t> unitIndex_;
};

// The unit list: every unit/module of the tables (pseudo-units included), ordered by name as
// the variable table orders names.
std::vector<std::string> UnitListOf(const AnalysisTables& tables);

}  // namespace kavrel
