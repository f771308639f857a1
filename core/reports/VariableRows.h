// The rows of the unit list and the variable table, typed, with the six orders and their texts.
#pragma once

#include "core/listing/AnalysisTables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// The six orders of the variable table, in the order group's order.
enum class VariableOrder { Name = 0, Size, Address, Unit, Routine, Overlaid };
inline constexpr int VariableOrderCount = 6;

// The orders' names (the order group's items, the reports' "order"; core/reports/OrderNames.h).
inline const std::array<std::string, VariableOrderCount> VariableOrderNames = {
    "Name", "Size", "Address", "Unit/Module", "Procedure/Function", "Overlaid"};

// The order at an index of the names: anything outside 0..5 (no item of the group chosen) is Name.
VariableOrder VariableOrderAt(int index);

// The columns of the variable table and their header texts.
enum VariableColumn {
    NameColumn = 0,
    SizeColumn,
    AddressColumn,
    UnitColumn,
    RoutineColumn,
    OverlaidColumn,
    VariableColumnCount
};
inline const std::array<std::string, VariableColumnCount> VariableTableHeaders = {
    "Name", "Size", "Address", "local to Unit/Module", "local to Procedure/Function", "Overlaid"};
// The unit list's one header.
inline const std::string UnitListHeader = "Name";

// One row of the variable table: the variable (owned by the tables it came from, which must
// outlive the row) and the share of its bytes that other counted variables overlay.
struct VariableRow {
    const VariableItem* variable = nullptr;
    std::optional<std::uint32_t> overlaidPercent;  // none for a variable of "_Unknown__"
};

// "$" and the address in upper-case hexadecimal, at least 4 digits.
std::string AddressText(std::uint32_t address);
// "  0%", " 33%", "100%"; empty for none.
std::string OverlaidText(std::optional<std::uint32_t> percent);
// The whole percent of the variable's addresses that two or more counted variables occupy;
// none for a variable of "_Unknown__" (or of size 0).
std::optional<std::uint32_t> OverlaidPercent(const VariableItem& variable, const AddressUseMap& addressUse);
// The text of one cell of the table.
std::string CellText(const VariableRow& row, VariableColumn column);

// Whether the variable is shown when `selectedUnit` is the selection.
bool IsShown(const VariableItem& variable, std::string_view selectedUnit);

// The rows of every shown variable, in table order (by name), not yet ordered.
std::vector<VariableRow> VariableRowsOf(const AnalysisTables& tables, std::string_view selectedUnit);

// Orders the rows: by the order's column (names and other texts ascending with the letters a to
// z taken as upper case and bytes unsigned, sizes descending, addresses ascending by value,
// overlaid ascending with none first), ties by name, then by procedure. Rows equal in all of
// these end where the listing's quicksort scheme leaves them, so the result is exactly that of
// the window's table.
void SortVariableRows(std::vector<VariableRow>& rows, VariableOrder order);
// The same for rows of the variables of `tables`, with the ranks of their names and routines
// that the analysis made (rows of other variables are ranked here, as above).
void SortVariableRows(std::vector<VariableRow>& rows, VariableOrder order, const AnalysisTables& tables);

}  // namespace kavrel
