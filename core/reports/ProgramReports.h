// The Routines and Constants views as CSV and JSON, and the program-memory figures of the JSON totals.
#pragma once

#include "core/listing/ProgramMemory.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/ReportFormats.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// An order as a command line gives it: 0 to 3, or name, size, address, unit (letter case aside).
std::optional<ProgramOrder> ProgramOrderFromText(std::string_view text);

// The table of a view: its header row, then one line per row.
void WriteProgramCsv(const std::vector<ProgramRow>& rows, std::ostream& out);

// The rows as a JSON list of {"name", "size", "address", "unit"}.
Json ProgramRowsJson(const std::vector<ProgramRow>& rows);

// The JSON report of a view: "project", "device", "unit", "order", the rows under "routines" or
// "constants", and "totals" with their count ("routines" or "constants") and their "size".
Json ProgramViewJson(const std::string& project, const std::string& device, ProgramTable table,
                     const std::string& unit, ProgramOrder order, const std::vector<ProgramRow>& rows);

// The program's figures of the totals: "romUsed" and "romUnit" (null where the family is not
// known) and "codeOutsideRoutines" (in the listing's units, as "codeSize").
void AddProgramMemoryTotals(const ProgramMemoryUse& use, Json& totals);

}  // namespace kavrel
