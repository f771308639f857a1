// The JSON report of a unit's variables: written by kavrel-report, read back as a comparison's baseline.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/listing/AnalysisTables.h"
#include "core/listing/BuildLog.h"
#include "core/listing/Discovery.h"
#include "core/listing/Engine.h"
#include "core/reports/CallReports.h"
#include "core/reports/ReportFormats.h"
#include "core/reports/UnitTotals.h"
#include "core/reports/VariableRows.h"
#include "core/text/KavrelError.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// What the report of one unit shows: the project analysed (its file, discovery, listing and build
// log), the unit, its rows in the order chosen, and the totals of every unit of the list.
struct ReportJsonSource {
    const std::string& projectFileName;
    const DiscoveryResult& discovery;
    const ListingAnalysis& listing;
    const std::optional<BuildLog>& buildLog;
    const std::string& unit;
    VariableOrder order;
    const std::vector<VariableRow>& rows;
    const UnitTotalsTable& unitTotals;
    // The program's call graph, for the "stack" object (null: "stack" is null).
    const CallGraph* callGraph = nullptr;
};

// The document: project, device, compiler folder, the build log's figures ("buildLog", null
// without a log), unit, order, the unit list, the variables, their totals (with the RAM in use in
// working registers and the program's ROM used) and every unit's totals, then the unit's routines
// and constants by name, and the whole program's "stack" (StackJson).
Json ReportJsonDocument(const ReportJsonSource& source);
void WriteReportJson(const ReportJsonSource& source, std::ostream& out);

// A routine or constant as a JSON report lists it.
struct ReportProgramItem {
    std::string name;
    std::string unit;
    std::optional<std::uint64_t> size;  // null in the report where the listing gave none
    std::optional<std::uint32_t> address;
};

// What a JSON report gives back when it is read.
struct ReportJsonContent {
    std::string unit;
    std::string order;                    // the order's caption; empty when the report has none
    std::vector<VariableItem> variables;  // each procedure with the leading "_" the table leaves out
    std::vector<UnitTotals> unitTotals;   // constantsSize 0 in a report written before constants
    // The program memory, in a report written since routines and constants were reported: both
    // lists (by name), and ROM used with its unit where the report knew them.
    bool hasProgramMemory = false;
    std::vector<ReportProgramItem> routines;
    std::vector<ReportProgramItem> constants;
    std::optional<std::uint64_t> romUsed;
    std::string romUnit;
    // The build log's figures and the shown unit's RAM in working registers, where the report
    // has them.
    std::optional<BuildLog> buildLog;
    std::uint64_t ramInWorkingRegisters = 0;
    // The stack's figures; none in a report written before the stack was counted.
    std::optional<StackTotals> stack;
};

// Why a text cannot be read as a report: it is not JSON at all, or JSON of another shape. what()
// is the reason alone ("it has no \"unitTotals\""); the reader of a file adds the file's name.
class ReportJsonError : public KavrelError {
public:
    enum class Kind { NotJson, WrongShape };
    ReportJsonError(Kind kind, const std::string& reason) : KavrelError(reason), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Reads a report's text (UTF-8). Every problem, whatever the JSON holds (numbers out of range,
// values of the wrong type, any nesting), is a ReportJsonError; nothing else is thrown but
// std::bad_alloc.
ReportJsonContent ReadReportJson(std::string_view text);

}  // namespace kavrel
