// kavrel-report: the window's analysis and reports from the command line, for scripts and CI.
#include "cli/ReportTool.h"

#include "cli/ReportOptions.h"

#include "core/compare/BuildComparison.h"
#include "core/listing/Engine.h"
#include "core/listing/ProgramMemory.h"
#include "core/map/MemoryMapSvg.h"
#include "core/reports/ProgramReports.h"
#include "core/reports/ProgramRows.h"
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
    WriteCsvLine({UnitListHeader, "Variables", "Bytes", "RAM in use", "Code", "Constants"}, out);
    for (const UnitTotals& unit : totals.Rows()) {
        WriteCsvLine({unit.Name, std::to_string(unit.Variables), std::to_string(unit.Bytes),
                      std::to_string(unit.RamInUse), std::to_string(unit.CodeSize),
                      std::to_string(unit.ConstantsSize)},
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

// The device's program memory for --max-rom-percent, in the compiler's units: --rom-size.
std::optional<std::uint64_t> RomCapacity(const ReportOptions& options) { return options.romSize; }

// The ROM budgets, checked after the report is written: one line on err for each that fails or
// cannot be checked (a budget that cannot be checked must not pass).
int CheckRomBudgets(const ReportOptions& options, const ProgramMemoryUse& use,
                    const BuildComparison* comparison, std::ostream& err) {
    int exit = ReportWritten;
    const std::string unit = use.RomUnit.empty() ? std::string() : " " + std::string(use.RomUnit);
    if (options.maxRomHundredths) {
        const std::optional<std::uint64_t> capacity = RomCapacity(options);
        const std::uint64_t limit = *options.maxRomHundredths;
        const std::string percent =
            std::to_string(limit / 100) + (limit % 100 ? "." + std::to_string(limit % 100 / 10) +
                                                             (limit % 10 ? std::to_string(limit % 10) : "")
                                                       : "");
        if (!use.RomUsed) {
            err << "kavrel-report: --max-rom-percent cannot be checked: ROM used is not known (the device "
                   "family of the project is not known)\n";
            exit = BudgetExceeded;
        } else if (capacity && *use.RomUsed * 10000 > limit * *capacity) {
            err << "kavrel-report: ROM used is " << *use.RomUsed << unit << " of " << *capacity
                << ", more than "
                << "--max-rom-percent " << percent << '\n';
            exit = BudgetExceeded;
        }
    }
    if (options.maxRomGrowth && comparison) {
        const std::optional<std::int64_t> growth = comparison->Program.RomGrowth();
        if (!growth) {
            err << "kavrel-report: --max-rom-growth cannot be checked: "
                << (comparison->Program.InBaseline ? "ROM used is not known on both sides in one unit"
                                                   : "the baseline has no ROM used")
                << '\n';
            exit = BudgetExceeded;
        } else if (*growth > 0 && std::uint64_t(*growth) > *options.maxRomGrowth) {
            err << "kavrel-report: ROM used grew by " << *growth << unit << " (from "
                << *comparison->Program.RomBefore << " to " << *comparison->Program.RomAfter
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
    std::vector<ProgramRow> rows = ProgramRowsOf(analysis.listing.tables, table, selected);
    SortProgramRows(rows, options.programOrder);
    if (options.format == "json") {
        WriteJsonDocument(ProgramViewJson(options.project, analysis.discovery.DeviceName, table, selected,
                                          options.programOrder, rows),
                          out);
    } else if (options.format == "csv") {
        WriteProgramCsv(rows, out);
    } else {
        WriteLines(ProgramReport(options.project, table, selected, rows).Lines, out);
    }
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

    if (options.maxRomHundredths && !RomCapacity(options)) {
        err << "kavrel-report: --max-rom-percent needs the device's program memory: give --rom-size N "
               "(see kavrel-report --help)\n";
        return UsageError;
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
    const ProgramMemoryUse programMemory =
        ProgramMemoryOf(analysis.listing.tables, analysis.discovery.Family);
    auto checkBudgets = [&](const BuildComparison* comparison) {
        const int ram = CheckBudgets(options, ramInUse, comparison, err);
        const int rom = CheckRomBudgets(options, programMemory, comparison, err);
        return ram != ReportWritten ? ram : rom;
    };

    if (options.compare) {
        // The baseline is read in full before anything is written: a bad one leaves no output.
        BuildComparison comparison;
        try {
            comparison =
                CompareBuilds(ReadBaseline(*options.compare, analysis.discovery),
                              SnapshotOf(options.project, analysis.listing, analysis.discovery.Family));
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
        return checkBudgets(&comparison);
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
    if (options.programTable) {
        WriteProgramView(options, analysis, selected, out);
        out.flush();
        return checkBudgets(nullptr);
    }
    std::vector<VariableRow> rows;
    if (!options.units || options.format == "json") {
        rows = VariableRowsOf(analysis.listing.tables, selected);
        SortVariableRows(rows, options.order);
    }

    if (options.format == "svg") {
        WriteMemoryMapSvg(analysis.listing.tables, selected, options.project, analysis.discovery.Family, out);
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
    return checkBudgets(nullptr);
}

}  // namespace kavrel
