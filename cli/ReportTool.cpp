// kavrel-report: the window's analysis and reports from the command line, for scripts and CI.
#include "cli/ReportTool.h"

#include "cli/ReportOptions.h"

#include "core/compare/BuildComparison.h"
#include "core/listing/Capacity.h"
#include "core/listing/ProgramMemory.h"
#include "core/map/MemoryMapSvg.h"
#include "core/map/TreemapSvg.h"
#include "core/project/Baseline.h"
#include "core/project/ProjectLoad.h"
#include "core/reports/CallReports.h"
#include "core/reports/CapacityTexts.h"
#include "core/reports/ProgramReports.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/ReportFormats.h"
#include "core/reports/ReportJson.h"
#include "core/reports/TextReports.h"
#include "core/reports/UnitTotals.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "core/text/FileNames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <sstream>

namespace kavrel {

namespace {

void WriteUnitsCsv(const UnitTotalsTable& totals, std::ostream& out) {
    WriteCsvLine({UnitListHeader, "Variables", "Bytes", "RAM in use", "Code", "Constants"}, out);
    for (const UnitTotals& unit : totals.rows()) {
        WriteCsvLine({unit.name, std::to_string(unit.variables), std::to_string(unit.bytes),
                      std::to_string(unit.ramInUse), std::to_string(unit.codeSize),
                      std::to_string(unit.constantsSize)},
                     out);
    }
}

// Writes the header line, then one line per row in the order the caller sorted them.
void WriteVariablesCsv(const std::vector<VariableRow>& rows, std::ostream& out) {
    WriteCsvLine(std::vector<std::string>(VariableTableHeaders.begin(), VariableTableHeaders.end()), out);
    // One buffer serves all rows: each pass overwrites every cell, so nothing of the previous row
    // remains.
    std::vector<std::string> fields(VariableColumnCount);
    for (const VariableRow& row : rows) {
        // The index is converted straight to a VariableColumn, so the enumerators must run from 0
        // to VariableColumnCount - 1 in the order of VariableTableHeaders.
        for (std::size_t c = 0; c < VariableColumnCount; ++c) fields[c] = CellText(row, VariableColumn(c));
        WriteCsvLine(fields, out);
    }
}

// Ends every line with a line feed, the last one too, and passes the bytes on as they are;
// WriteSummary converts its lines to UTF-8 itself instead of coming through here.
void WriteLines(const std::vector<std::string>& lines, std::ostream& out) {
    for (const std::string& line : lines) out << line << '\n';
}

// The summary for CI logs, in UTF-8 as CI logs are read (the middle dot of the capacity line), with
// the stack's figures after the chip's fill.
void WriteSummary(const ReportOptions& options, const CapacitySummary& summary, ListingStaleness staleness,
                  const CallGraph& calls, std::ostream& out) {
    const SummaryStack stack = StackSummaryOf(calls);
    if (options.format == "json") {
        WriteJsonDocument(SummaryJson(options.project, summary, staleness, &stack), out);
    } else if (options.format == "csv") {
        std::ostringstream csv;
        WriteSummaryCsv(options.project, summary, staleness, csv, &stack);
        out << Latin1ToUtf8(csv.str());
    } else {
        for (const std::string& line : SummaryReport(options.project, summary, staleness, &stack).lines)
            out << Latin1ToUtf8(line) << '\n';
    }
}

// The --calls report of the selected unit: every routine with its frame, the worst below it, its
// callers and callees, in the order asked for.
void WriteCalls(const ReportOptions& options, const ProjectAnalysis& analysis, const std::string& selected,
                std::ostream& out) {
    const CallGraph& graph = *analysis.calls();
    std::vector<CallRow> rows = CallRowsOf(graph, selected);
    SortCallRows(rows, graph, options.callOrder);
    if (options.format == "json") {
        WriteJsonDocument(CallsJson(options.project, analysis.discovery.project.deviceName, graph,
                                    options.callOrder, rows, selected),
                          out);
    } else if (options.format == "csv") {
        WriteCallsCsv(graph, rows, out);
    } else {
        WriteLines(CallsReport(options.project, graph, rows, selected).lines, out);
    }
}

// The stack budget: exit 3 above it, or where it cannot be checked (no bound, no capacity).
int CheckStackPercent(const ReportOptions& options, const CallGraph& calls, std::ostream& err) {
    if (!options.maxStackHundredths) return ReportWritten;
    const StackBudgetCheck check = CheckStackBudget(calls, *options.maxStackHundredths);
    for (const std::string& line : check.lines) err << "kavrel-report: " << line << '\n';
    return check.fails ? BudgetExceeded : ReportWritten;
}

// "72.37": the share of `used` in `capacity`, in percent to the hundredth, for a budget's message:
// precise enough that a share just above the budget does not read as the budget itself (72% of
// 2027 bytes, more than 72).
std::string ShareText(std::uint64_t used, std::uint64_t capacity, std::uint64_t limitHundredths) {
    if (capacity == 0) return "?";
    const double exact = double(used) * 10000.0 / double(capacity);
    auto hundredths = std::uint64_t(std::llround(exact));
    // Rounded down to the budget itself: the share is above it, by less than a hundredth.
    if (hundredths <= limitHundredths && exact > double(limitHundredths)) hundredths = limitHundredths + 1;
    return HundredthsText(hundredths);
}

// The RAM budget in percent of the device's RAM: exit 3 when it is exceeded.
int CheckRamPercent(const ReportOptions& options, const CapacitySummary& summary, std::ostream& err) {
    if (!options.maxRamHundredths || !summary.ramAboveShare(*options.maxRamHundredths)) return ReportWritten;
    err << "kavrel-report: RAM used is " << summary.ramUsed << " bytes ("
        << (summary.ramUsedIsCompilers ? "the compiler's count" : "RAM in use less the working registers")
        << "), " << ShareText(summary.ramUsed, *summary.ramAvailable, *options.maxRamHundredths) << "% of "
        << *summary.ramAvailable << " bytes, more than --max-ram-percent "
        << HundredthsText(*options.maxRamHundredths) << '\n';
    return BudgetExceeded;
}

// The budgets, checked after the report is written: one line on err for each that fails.
int CheckBudgets(const ReportOptions& options, std::uint64_t ramInUse, const BuildComparison* comparison,
                 std::ostream& err) {
    int exit = ReportWritten;
    if (options.maxRam && ramInUse > *options.maxRam) {
        err << "kavrel-report: RAM in use is " << ramInUse << " bytes, more than --max-ram "
            << *options.maxRam << '\n';
        exit = BudgetExceeded;
    }
    if (options.maxGrowth && comparison && comparison->ramGrowth() > 0 &&
        std::uint64_t(comparison->ramGrowth()) > *options.maxGrowth) {
        err << "kavrel-report: RAM in use grew by " << comparison->ramGrowth() << " bytes (from "
            << comparison->before.ramInUse << " to " << comparison->after.ramInUse
            << "), more than --max-growth " << *options.maxGrowth << '\n';
        exit = BudgetExceeded;
    }
    return exit;
}

// ROM used and the device's program memory for --max-rom-percent, in the compiler's units: the
// build log's "Used ROM" and capacity where it gives both; else Kavrel's ROM used and the log's
// capacity (where it counts in the same unit) or --rom-size.
struct RomBudgetFigures {
    ProgramMemoryUse use;  // RomUsed and RomUnit as checked
    // Empty when neither the log nor --rom-size supplies a usable figure; with --max-rom-percent
    // set, RunReportTool then stops before writing a report.
    std::optional<std::uint64_t> capacity;
};

RomBudgetFigures RomBudget(const ReportOptions& options, const std::optional<BuildLog>& log,
                           const ProgramMemoryUse& listing) {
    RomBudgetFigures figures{listing, options.romSize};
    if (!log || !log->romCapacity()) return figures;
    const std::string_view logUnit = RomUnitName(log->romFiguresUnit.value_or(RomUnit::Bytes));
    if (log->romUsed) {
        figures.use.romUsed = log->romUsed;
        figures.use.romUnit = logUnit;
        figures.capacity = log->romCapacity();
    } else if (!listing.romUsed || logUnit == listing.romUnit) {
        figures.capacity = log->romCapacity();
    }
    return figures;
}

// The ROM budgets, checked after the report is written: one line on err for each that fails or
// cannot be checked (a budget that cannot be checked must not pass).
int CheckRomBudgets(const ReportOptions& options, const ProgramMemoryUse& use,
                    std::optional<std::uint64_t> capacity, const BuildComparison* comparison,
                    std::ostream& err) {
    int exit = ReportWritten;
    const std::string unit = use.romUnit.empty() ? std::string() : " " + std::string(use.romUnit);
    if (options.maxRomHundredths) {
        const std::uint64_t limit = *options.maxRomHundredths;
        const std::string percent = HundredthsText(limit);
        if (!use.romUsed) {
            err << "kavrel-report: --max-rom-percent cannot be checked: ROM used is not known (the device "
                   "family of the project is not known)\n";
            exit = BudgetExceeded;
        } else if (capacity && *use.romUsed * 10000 > limit * *capacity) {
            err << "kavrel-report: ROM used is " << *use.romUsed << unit << " of " << *capacity << " ("
                << ShareText(*use.romUsed, *capacity, limit) << "%), more than "
                << "--max-rom-percent " << percent << '\n';
            exit = BudgetExceeded;
        }
    }
    if (options.maxRomGrowth && comparison) {
        const std::optional<std::int64_t> growth = comparison->program.romGrowth();
        if (!growth) {
            err << "kavrel-report: --max-rom-growth cannot be checked: "
                << (comparison->program.inBaseline ? "ROM used is not known on both sides in one unit"
                                                   : "the baseline has no ROM used")
                << '\n';
            exit = BudgetExceeded;
        } else if (*growth > 0 && std::uint64_t(*growth) > *options.maxRomGrowth) {
            err << "kavrel-report: ROM used grew by " << *growth << unit << " (from "
                << *comparison->program.romBefore << " to " << *comparison->program.romAfter
                << "), more than --max-rom-growth " << *options.maxRomGrowth << '\n';
            exit = BudgetExceeded;
        }
    }
    return exit;
}

// The Routines or Constants view of the selected unit, in text, CSV or JSON.
void WriteProgramView(const ReportOptions& options, const ProjectAnalysis& analysis,
                      const std::string& selected, std::ostream& out) {
    const ProgramTable table = *options.programTable;
    std::vector<ProgramRow> rows = ProgramRowsOf(analysis.listing->tables, table, selected);
    SortProgramRows(rows, options.programOrder);
    if (options.format == "json") {
        WriteJsonDocument(ProgramViewJson(options.project, analysis.discovery.project.deviceName, table,
                                          selected, options.programOrder, rows),
                          out);
    } else if (options.format == "csv") {
        WriteProgramCsv(rows, out);
    } else {
        WriteLines(ProgramReport(options.project, table, selected, rows).lines, out);
    }
}

}  // namespace

// For callers that don't need the analysis afterwards: it lives in this call and is freed on
// return.
int RunReportTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    ProjectAnalysis analysis;
    return RunReportTool(arguments, out, err, analysis);
}

namespace {

int RunUnguarded(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                 ProjectAnalysis& analysis) {
    ReportOptions options;
    bool help = false, version = false;
    try {
        options = ParseReportArguments(arguments, help, version);
    } catch (const UsageProblem& problem) {
        err << "kavrel-report: " << problem.what() << " (see kavrel-report --help)\n";
        return UsageError;
    }
    if (help) {
        out << ReportToolUsage();
        return ReportWritten;
    }
    if (version) {
        out << "kavrel-report " << KAVREL_VERSION << '\n';
        return ReportWritten;
    }

    // The one load, as the window makes it: the project file, its device, compiler and register
    // names, the listing's analysis, the build log beside it. Its problems come first, in the order
    // they were met, then what kept the listing from being analysed.
    ProjectLoadOptions load;
    // The per-unit totals only for the reports that show them: the JSON report of a unit, the CSV
    // of the units, a comparison.
    load.unitTotals =
        !options.summary && !options.programTable &&
        (options.compare || options.format == "json" || (options.units && options.format == "csv"));
    analysis.projectFileName = options.project;  // for the message of memory that runs out
    load.callTargets = options.callTargets;
    // The call graph only for what shows or checks the stack: the variables report (text, CSV, SVG),
    // the units, the routines, the constants and the treemap leave it out.
    load.callGraph = options.showsStack();
    analysis = LoadProject(options.project, load);
    for (const std::string& warning : analysis.warnings())
        err << "kavrel-report: warning: " << warning << '\n';
    if (analysis.failure) {
        err << analysis.failure->message << '\n';
        return ListingFailed;
    }
    const ListingAnalysis& listing = *analysis.listing;

    // Whether the listing is the last build's: a budget checked on the listing of a build before
    // the last, failed one would pass falsely, and none is checked then.
    const ListingStaleness staleness = analysis.staleness;
    if (staleness == ListingStaleness::LastBuildFailed && options.anyBudget()) {
        err << "kavrel-report: " << EarlierBuildReason << " (" << FileNameOf(analysis.buildLog->fileName)
            << ": finished with errors";
        if (!analysis.buildLog->finished.empty()) err << ", " << analysis.buildLog->finished;
        err << "): no budget is checked\n";
        return ListingFailed;
    }
    if (staleness != ListingStaleness::Current) {
        err << "kavrel-report: warning: " << StalenessText(staleness, analysis.buildLog) << '\n';
    }
    // The device's RAM, where the log gives none, as --ram-size states it.
    CapacitySummary capacity =
        options.ramSize ? SummariseCapacity(analysis.discovery, listing, analysis.buildLog, options.ramSize)
                        : analysis.capacity;
    capacity.logNotUsed = analysis.capacity.logNotUsed;
    const ProgramMemoryUse programMemory = ProgramMemoryOf(listing.tables, analysis.discovery.family);
    const RomBudgetFigures romBudget = RomBudget(options, analysis.buildLog, programMemory);
    // A budget in percent needs the device's memory: from the log, or stated.
    auto missingLog = [&](bool ram) -> std::string {
        if (!analysis.buildLog) {
            return capacity.logNotUsed == UnusedLog::None
                       ? "there is no build log \"" + analysis.discovery.buildLogFileName + "\""
                       : UnusedLogText(capacity.logNotUsed, analysis.discovery.buildLogFileName);
        }
        const std::string file = "the build log \"" + analysis.buildLog->fileName + "\"";
        // The figures the capacity line leaves out, for the same reason.
        if (ram ? analysis.buildLog->ramFiguresLeftOut : analysis.buildLog->romFiguresLeftOut)
            return file + " gives " + (ram ? "RAM" : "ROM") + " figures beyond any device";
        return file + " does not give it";
    };
    if (options.maxRamHundredths && !capacity.ramAvailable) {
        err << "kavrel-report: --max-ram-percent needs the device's RAM: " << missingLog(true)
            << "; give --ram-size BYTES (see kavrel-report --help)\n";
        return UsageError;
    }
    if (options.maxRomHundredths && !romBudget.capacity) {
        err << "kavrel-report: --max-rom-percent needs the device's program memory: " << missingLog(false)
            << "; give --rom-size N (see kavrel-report --help)\n";
        return UsageError;
    }
    auto budgets = [&](const BuildComparison* comparison) {
        const int bytes = CheckBudgets(options, listing.tables.addressUse.addressesInUse(), comparison, err);
        const int percent = CheckRamPercent(options, capacity, err);
        const int rom = CheckRomBudgets(options, romBudget.use, romBudget.capacity, comparison, err);
        const int stack = options.maxStackHundredths ? CheckStackPercent(options, *analysis.calls(), err)
                                                     : int(ReportWritten);
        for (const int exit : {bytes, percent, rom})
            if (exit != ReportWritten) return exit;
        return stack;
    };

    if (options.summary) {
        WriteSummary(options, capacity, staleness, *analysis.calls(), out);
        out.flush();
        return budgets(nullptr);
    }

    if (options.compare) {
        // The baseline is read in full before anything is written: a bad one leaves no output.
        BuildComparison comparison;
        try {
            comparison =
                CompareBuilds(ReadBaseline(*options.compare, analysis.discovery), SnapshotOf(analysis));
        } catch (const KavrelError& error) {
            err << "kavrel-report: " << error.what() << '\n';
            return ListingFailed;
        }
        if (options.format == "json") {
            WriteComparisonJson(comparison, out);
        } else if (options.format == "csv") {
            WriteComparisonCsv(comparison, out);
        } else {
            WriteLines(ComparisonTextReport(comparison).lines, out);
        }
        out.flush();
        return budgets(&comparison);
    }

    const std::vector<std::string>& unitList = listing.unitList;
    std::string selected;
    if (options.unit) {
        if (std::find(unitList.begin(), unitList.end(), *options.unit) == unitList.end()) {
            err << "kavrel-report: unknown unit/module '" << *options.unit << "'; the listing has:";
            for (const std::string& unit : unitList) err << ' ' << unit;
            err << " (see kavrel-report --help)\n";
            return UsageError;
        }
        selected = *options.unit;
    } else if (!unitList.empty()) {
        selected = unitList.front();
    }
    if (options.treemap) {
        WriteTreemapSvg(listing.tables, selected, options.project, analysis.discovery.family, out);
        out.flush();
        return budgets(nullptr);
    }
    if (options.programTable) {
        WriteProgramView(options, analysis, selected, out);
        out.flush();
        return budgets(nullptr);
    }
    if (options.calls) {
        // The whole program unless a unit is named.
        WriteCalls(options, analysis, options.unit ? selected : AllUnits, out);
        out.flush();
        return budgets(nullptr);
    }
    std::vector<VariableRow> rows;
    if (!options.units || options.format == "json") {
        rows = VariableRowsOf(listing.tables, selected);
        SortVariableRows(rows, options.order, listing.tables);
    }

    if (options.format == "svg") {
        WriteMemoryMapSvg(listing.tables, selected, options.project, analysis.discovery.family, out,
                          DeviceRamOf(analysis.capacity, listing.tables));
    } else if (options.format == "json") {
        WriteReportJson(
            ReportJsonSource{analysis.projectFileName, analysis.discovery, listing, analysis.buildLog,
                             selected, options.order, rows, *analysis.unitTotals, analysis.calls().get()},
            out);
    } else if (options.format == "csv") {
        if (options.units) {
            WriteUnitsCsv(*analysis.unitTotals, out);
        } else {
            WriteVariablesCsv(rows, out);
        }
    } else if (options.units) {
        WriteLines(UnitsReport(options.project, unitList).lines, out);
    } else {
        WriteVariablesReport(options.project, selected, rows, out);
    }
    out.flush();
    return budgets(nullptr);
}

}  // namespace

int RunReportTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  ProjectAnalysis& analysis) {
    // Memory that runs out anywhere, on either thread of the analysis, ends the run with a message.
    try {
        return RunUnguarded(arguments, out, err, analysis);
    } catch (const std::bad_alloc&) {
        const std::string& project = analysis.projectFileName;
        err << "kavrel-report: "
            << OutOfMemoryMessage(project.empty() ? std::string("the report")
                                                  : "the report on project \"" + project + "\"")
            << '\n';
        return ListingFailed;
    }
}

}  // namespace kavrel
