// The units report and the variables report: plain text lines made from the typed rows.
#pragma once

#include "core/reports/VariableRows.h"

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace kavrel {

struct TextReport {
    std::string title;               // also the viewer's caption
    std::vector<std::string> lines;  // title, rule, header, rule, rows, rule
};

// The project name of both titles: the file name without folder and extension.
std::string ReportProjectName(const std::string& projectFileName);

// "Units of project "<name>"" and one line per entry of the unit list.
TextReport UnitsReport(const std::string& projectFileName, const std::vector<std::string>& unitList);

// "Variables of project "<name>", unit "<selected>"" with the six columns laid out at their
// cumulative ends (longest text + 3), whatever the widths.
TextReport VariablesReport(const std::string& projectFileName, const std::string& selectedModuleName,
                           const std::vector<VariableRow>& rows);
// The same for a table that shows only the names containing `nameFilter`: the title ends with
// ", names containing "<filter>"" (an empty filter gives the report above).
TextReport VariablesReport(const std::string& projectFileName, const std::string& selectedModuleName,
                           const std::vector<VariableRow>& rows, const std::string& nameFilter);
// The lines of the first VariablesReport, each ended by LF, written to `out` in large pieces (kavrel-report's
// text).
void WriteVariablesReport(const std::string& projectFileName, const std::string& selectedModuleName,
                          const std::vector<VariableRow>& rows, std::ostream& out);

// ColumnEnd of the six columns: ColumnEnd[c] is the sum over the columns 0 to c of their
// longest text (header included) plus 3. Column c >= 1 starts at ColumnEnd[c - 1] (1-based),
// column 0 at 1; the rule is ColumnEnd[5] - 4 hyphens long. Not limited to 8 bits.
std::array<std::size_t, VariableColumnCount> VariablesReportColumnEnds(const std::vector<VariableRow>& rows);

}  // namespace kavrel
