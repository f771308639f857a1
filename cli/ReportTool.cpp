// kavrel-report: the window's analysis and reports from the command line, for scripts and CI.
#include "cli/ReportTool.h"

#include "cli/ReportOptions.h"

#include "core/compare/BuildComparison.h"
#include "core/listing/Capacity.h"
#include "core/listing/Engine.h"
#include "core/map/MemoryMapSvg.h"
#include "core/reports/CapacityTexts.h"
#include "core/reports/ReportFormats.h"
#include "core/reports/ReportJson.h"
#include "core/reports/TextReports.h"
#include "core/reports/UnitTotals.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "core/text/FileNames.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>

namespace kavrel {

namespace {

void WriteUnitsCsv(const UnitTotalsTable& totals, std::ostream& out) {
    WriteCsvLine({UnitListHeader, "Variables", "Bytes", "RAM in use", "Code"}, out);
    for (const UnitTotals& unit : totals.Rows()) {
        WriteCsvLine({unit.Name, std::to_string(unit.Variables), std::to_string(unit.Bytes),
                      std::to_string(unit.RamInUse), std::to_string(unit.CodeSize)},
                     out);
    }
}

void WriteVariablesCsv(const std::vector<VariableRow>& rows, std::ostream& out) {
    WriteCsvLine(std::vector<std::string>(VariableTableHeaders.begin(), VariableTableHeaders.end()), out);
    std::vector<std::string> fields(VariableColumnCount);
    for (const VariableRow& row : rows) {
        for (std::size_t c = 0; c < VariableColumnCount; ++c) fields[c] = CellText(row, VariableColumn(c));
        WriteCsvLine(fields, out);
    }
}

void WriteLines(const std::vector<std::string>& lines, std::ostream& out) {
    for (const std::string& line : lines) out << line << '\n';
}

// The summary for CI logs, in UTF-8 as CI logs are read (the middle dot of the capacity line).
void WriteSummary(const ReportOptions& options, const CapacitySummary& summary, ListingStaleness staleness,
                  std::ostream& out) {
    if (options.format == "json") {
        WriteJsonDocument(SummaryJson(options.project, summary, staleness), out);
    } else if (options.format == "csv") {
        std::ostringstream csv;
        WriteSummaryCsv(options.project, summary, staleness, csv);
        out << Latin1ToUtf8(csv.str());
    } else {
        for (const std::string& line : SummaryReport(options.project, summary, staleness).Lines)
            out << Latin1ToUtf8(line) << '\n';
    }
}

// The RAM budget in percent of the device's RAM: exit 3 when it is exceeded.
int CheckRamPercent(const ReportOptions& options, const CapacitySummary& summary, std::ostream& err) {
    if (!options.maxRamPercent || !summary.RamAbovePercent(*options.maxRamPercent)) return ReportWritten;
    err << "kavrel-report: RAM used is " << summary.RamUsed << " bytes ("
        << (summary.RamUsedIsCompilers ? "the compiler's count" : "RAM in use less the working registers")
        << "), " << *summary.RamPercent() << "% of " << *summary.RamAvailable
        << " bytes, more than --max-ram-percent " << *options.maxRamPercent << '\n';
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
    if (options.maxGrowth && comparison && comparison->RamGrowth() > 0 &&
        std::uint64_t(comparison->RamGrowth()) > *options.maxGrowth) {
        err << "kavrel-report: RAM in use grew by " << comparison->RamGrowth() << " bytes (from "
            << comparison->Before.RamInUse << " to " << comparison->After.RamInUse
            << "), more than --max-growth " << *options.maxGrowth << '\n';
        exit = BudgetExceeded;
    }
    return exit;
}

}  // namespace

int RunReportTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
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

    // The window's start-up (device, compiler, register names), then the listing's load.
    ProjectAnalysis analysis;
    analysis.projectFileName = options.project;
    analysis.discovery = DiscoverProject(options.project);
    if (!analysis.discovery.DefinitionError.empty()) {
        err << "kavrel-report: warning: " << analysis.discovery.DefinitionError << '\n';
    }
    try {
        analysis.listing = LoadListing(analysis.discovery);
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return ListingFailed;
    }

    // The build log beside the project: the device's capacity, and whether the listing is the last
    // build's. A budget checked on the listing of a build before the last, failed one would pass
    // falsely: none is checked then.
    BuildLogReading log = ReadProjectBuildLog(analysis.discovery);
    for (const std::string& problem : log.Problems) err << "kavrel-report: warning: " << problem << '\n';
    analysis.buildLog = std::move(log.Log);
    const ListingStaleness staleness = StalenessOf(analysis.buildLog, analysis.listing.listingModified);
    if (staleness == ListingStaleness::LastBuildFailed && options.AnyBudget()) {
        err << "kavrel-report: " << EarlierBuildReason << " (" << FileNameOf(analysis.buildLog->FileName)
            << ": finished with errors";
        if (!analysis.buildLog->Finished.empty()) err << ", " << analysis.buildLog->Finished;
        err << "): no budget is checked\n";
        return ListingFailed;
    }
    if (staleness != ListingStaleness::Current) {
        err << "kavrel-report: warning: " << StalenessText(staleness, analysis.buildLog) << '\n';
    }
    const CapacitySummary capacity = SummariseCapacity(analysis, options.ramSize);
    if (options.maxRamPercent && !capacity.RamAvailable) {
        err << "kavrel-report: --max-ram-percent needs the device's RAM: "
            << (analysis.buildLog ? "the build log \"" + analysis.buildLog->FileName + "\" does not give it"
                                  : "there is no build log \"" + analysis.discovery.BuildLogFileName + "\"")
            << "; give --ram-size BYTES (see kavrel-report --help)\n";
        return UsageError;
    }
    auto budgets = [&](const BuildComparison* comparison) {
        const int bytes =
            CheckBudgets(options, analysis.listing.tables.AddressUse.AddressesInUse(), comparison, err);
        const int percent = CheckRamPercent(options, capacity, err);
        return bytes != ReportWritten ? bytes : percent;
    };

    if (options.summary) {
        WriteSummary(options, capacity, staleness, out);
        out.flush();
        return budgets(nullptr);
    }
    // The per-unit totals, made only for the reports that show them.
    auto unitTotals = [&analysis] {
        return UnitTotalsTable(analysis.listing.tables, analysis.listing.unitList);
    };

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
            WriteLines(ComparisonTextReport(comparison).Lines, out);
        }
        out.flush();
        return budgets(&comparison);
    }

    const std::vector<std::string>& unitList = analysis.listing.unitList;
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
    std::vector<VariableRow> rows;
    if (!options.units || options.format == "json") {
        rows = VariableRowsOf(analysis.listing.tables, selected);
        SortVariableRows(rows, options.order);
    }

    if (options.format == "svg") {
        WriteMemoryMapSvg(analysis.listing.tables, selected, options.project, out);
    } else if (options.format == "json") {
        WriteReportJson(ReportJsonSource{analysis, selected, options.order, rows, unitTotals()}, out);
    } else if (options.format == "csv") {
        if (options.units) {
            WriteUnitsCsv(unitTotals(), out);
        } else {
            WriteVariablesCsv(rows, out);
        }
    } else if (options.units) {
        WriteLines(UnitsReport(options.project, unitList).Lines, out);
    } else {
        WriteVariablesReport(options.project, selected, rows, out);
    }
    out.flush();
    return budgets(nullptr);
}

}  // namespace kavrel
