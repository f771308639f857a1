// The Routines and Constants views as CSV and JSON, and the program-memory figures of the JSON totals.
#pragma once

#include "core/listing/ProgramMemory.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/ReportFormats.h"

#include <ostream>
#include <vector>

namespace kavrel {

// The grid of a view: its header row, then one line per row.
void WriteProgramCsv(const std::vector<ProgramRow>& rows, std::ostream& out);

// The rows as a JSON list of {"name", "size", "address", "unit"}.
Json ProgramRowsJson(const std::vector<ProgramRow>& rows);

// The totals' program-memory figures: "romUsed" and "romUnit" (null where the family is not
// known), "constantsSize" and "codeOutsideRoutines" (in the listing's units, as "codeSize").
void AddProgramMemoryTotals(const ProgramMemoryUse& use, Json& totals);

}  // namespace kavrel
