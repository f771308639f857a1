// The rows of the Routines and Constants views of a unit, typed, with their four orders, texts and reports.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/reports/TextReports.h"
#include "core/reports/UnitTotals.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// What a program-memory view shows: the routines section or the constants section.
enum class ProgramTable { Routines, Constants };

// The four orders of both views, in their order group's order.
enum class ProgramOrder { Name = 0, Size, Address, Unit };
inline constexpr int ProgramOrderCount = 4;
// The orders' names, which are the columns' headers too (below).
inline const std::array<std::string, ProgramOrderCount> ProgramOrderNames = {"Name", "Size", "Address",
                                                                             "Unit/Module"};
// The order at an index of the names: anything outside 0..3 is Name.
ProgramOrder ProgramOrderAt(int index);

// The columns of both views and their header texts.
enum ProgramColumn {
    ProgramNameColumn = 0,
    ProgramSizeColumn,
    ProgramAddressColumn,
    ProgramUnitColumn,
    ProgramColumnCount
};
inline const std::array<std::string, ProgramColumnCount>& ProgramTableHeaders = ProgramOrderNames;

// One row of a Routines or Constants view. The texts point into the tables it came from, which
// must outlive the row (as a VariableRow's variable does).
struct ProgramRow {
    std::string_view name;  // a routine less one leading "_", as the variables' procedures show it
    std::string_view unit;  // "_Unknown__" for a routine whose unit/module was not found
    std::optional<std::uint64_t> size;     // in the listing's program-memory units; unknown for a routine
    std::optional<std::uint32_t> address;  // whose listing line gives no number in range
    std::uint32_t entry = 0;               // its entry in its section (the tables' routines or constants)
};

// A size or address as the views show it: the number, or "unknown".
inline constexpr const char* UnknownFigureText = "unknown";
std::string ProgramSizeText(const std::optional<std::uint64_t>& size);
std::string ProgramAddressText(const std::optional<std::uint32_t>& address);

// The rows of the routines (or constants) the selected entry of the unit list shows, in the
// section's order: its own for a unit/module, all for "All__", all but those of "_Unknown__" for
// "All__without_Unknown".
std::vector<ProgramRow> ProgramRowsOf(const AnalysisTables& tables, ProgramTable table,
                                      std::string_view selectedUnit);

// Orders the rows: names and units ascending with a to z taken as upper case and bytes unsigned,
// sizes descending, addresses ascending (an unknown one below every number); ties by name, then by
// unit. Rows equal in all of these
// end where the listing's quicksort scheme leaves them.
void SortProgramRows(std::vector<ProgramRow>& rows, ProgramOrder order);

// The text of one cell.
std::string ProgramCellText(const ProgramRow& row, ProgramColumn column);

// "Routines of project "<name>", unit "<selected>"" (or "Constants of ...") with the four columns
// laid out as the variables report lays out its six; a filter's text ends the title as there.
TextReport ProgramReport(const std::string& projectFileName, ProgramTable table,
                         const std::string& selectedUnit, const std::vector<ProgramRow>& rows,
                         const std::string& nameFilter = {});

// The unit list's "ROM" of a unit: its routines and its constants, in the listing's units.
std::uint64_t UnitRom(const UnitTotals& totals);
// The unit list's "ROM" cell ("139") and its tooltip ("120 in routines, 19 in constants"; "120 in
// routines (2 of unknown size left out), ..." where the listing does not give every size).
std::string UnitRomText(const UnitTotals& totals);
std::string UnitRomToolTip(const UnitTotals& totals);

}  // namespace kavrel
