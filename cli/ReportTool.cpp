// kavrel-report: the window's analysis and reports from the command line, for scripts and CI.
#include "cli/ReportTool.h"

#include "cli/ReportOptions.h"

#include "core/compare/BuildComparison.h"
#include "core/listing/Engine.h"
#include "core/map/MemoryMapSvg.h"
#include "core/reports/ReportFormats.h"
#include "core/reports/ReportJson.h"
#include "core/reports/TextReports.h"
#include "core/reports/UnitTotals.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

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
    // The per-unit totals, made only for the reports that show them.
    auto unitTotals = [&analysis] {
        return UnitTotalsTable(analysis.listing.tables, analysis.listing.unitList);
    };
    const std::uint64_t ramInUse = analysis.listing.tables.AddressUse.AddressesInUse();

    if (options.compare) {
        // The baseline is read in full before anything is written: a bad one leaves no output.
        BuildComparison comparison;
        try {
            comparison = CompareBuilds(ReadBaseline(*options.compare, analysis.discovery),
                                       SnapshotOf(options.project, analysis.listing));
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
        return CheckBudgets(options, ramInUse, &comparison, err);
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
        WriteLines(VariablesReport(options.project, selected, rows).Lines, out);
    }
    out.flush();
    return CheckBudgets(options, ramInUse, nullptr, err);
}

}  // namespace kavrel
