// Filling the variable table for one unit/module: the six cell texts and the overlay percentage.
#pragma once

#include "core/AnalysisTables.h"

#include <cstdint>
#include <string>

namespace kavrel {

class StringGrid;

inline const std::vector<std::string> VariableGridHeaders = {
    "Name", "Size", "Address", "local to Unit/Module", "local to Procedure/Function", "Overlaid"};

// "$" and the address in upper-case hexadecimal, at least 4 digits.
std::string AddressCell(std::uint32_t address);
// "  0%", " 33%", "100%"; empty for a variable of "_Unknown__".
std::string OverlaidCell(const VariableItem& variable, const AddressUseMap& addressUse);
// The procedure cell: Procedure less one leading "_".
std::string ProcedureCell(const std::string& procedure);

// Whether the variable is shown when selectedModuleName is the selection.
bool IsShown(const VariableItem& variable, const std::string& selectedModuleName);

// Writes rows 1.. of grid (six columns; row 0 kept) with every shown variable in table order,
// sets the row count to the shown count + 1 and one fixed row when any is shown. Returns the
// shown count. Does not sort.
std::uint32_t FillVariableGrid(const AnalysisTables& tables, const std::string& selectedModuleName,
                               StringGrid& grid);

}  // namespace kavrel
