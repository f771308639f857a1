// Filling the variable table for one unit/module: the six cell texts and the overlay percentage.
#include "core/VariableView.h"

#include "core/StringGrid.h"

#include <cstdio>

namespace kavrel {

// Fills a text grid with the variables of one selected unit. FillVariableGrid filters the table in
// its stored sequence, has the helpers format each cell and returns the number of rows shown; it
// does no sorting. The address is padded to at least four digits, so 0x2F becomes $002F and larger
// ones simply grow.
std::string AddressCell(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "$%04X", static_cast<unsigned>(address));
    return text;
}

// Rounds down and pads to three places: 2 shared addresses of 3 give " 66%".
std::string OverlaidCell(const VariableItem& variable, const AddressUseMap& addressUse) {
    if (variable.Module == UnknownModule || variable.Size == 0) return std::string();
    const std::uint64_t shared = addressUse.SharedAddresses(variable.Address, variable.Size);
    const std::uint64_t percent = shared * 100 / variable.Size;
    std::string text = std::to_string(percent);
    while (text.size() < 3) text.insert(text.begin(), ' ');
    return text + "%";
}

std::string ProcedureCell(const std::string& procedure) {
    if (!procedure.empty() && procedure[0] == '_') return procedure.substr(1);
    return procedure;
}

bool IsShown(const VariableItem& variable, const std::string& selectedModuleName) {
    if (variable.Module == selectedModuleName) return true;
    if (selectedModuleName == AllModules) return true;
    return selectedModuleName == AllWithoutUnknown && variable.Module != UnknownModule;
}

std::uint32_t FillVariableGrid(const AnalysisTables& tables, const std::string& selectedModuleName,
                               StringGrid& grid) {
    // Makes room for the case that every variable is shown, then cuts the grid to the rows used.
    // With 3 of 10 shown it goes from 11 rows to 4 and returns 3.
    grid.SetRowCount(tables.Variables.size() + 1);
    std::uint32_t shownCount = 0;
    std::size_t row = 1;
    for (const VariableItem& variable : tables.Variables) {
        if (!IsShown(variable, selectedModuleName)) continue;
        ++shownCount;
        grid.SetCell(0, row, variable.Name);
        grid.SetCell(1, row, std::to_string(variable.Size));
        grid.SetCell(2, row, AddressCell(variable.Address));
        grid.SetCell(3, row, variable.Module);
        grid.SetCell(4, row, ProcedureCell(variable.Procedure));
        grid.SetCell(5, row, OverlaidCell(variable, tables.AddressUse));
        ++row;
    }
    // With nothing shown only the header row stays, and it is not fixed then.
    grid.SetRowCount(row);
    // Fixing the header needs at least one data row below it.
    if (row >= 2) grid.SetFixedRows(1);
    return shownCount;
}

}  // namespace kavrel
