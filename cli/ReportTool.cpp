// kavrel-report: the window's analysis and reports from the command line, for scripts and CI.
#include "cli/ReportTool.h"

#include "core/compare/BuildComparison.h"
#include "core/listing/Engine.h"
#include "core/map/MemoryMapSvg.h"
#include "core/reports/ReportFormats.h"
#include "core/reports/TextReports.h"
#include "core/reports/UnitTotals.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

namespace kavrel {

namespace {

struct Options {
    bool units = false;
    std::optional<std::string> unit;
    std::optional<std::string> orderText;
    VariableOrder order = VariableOrder::Name;
    std::string format = "text";
    std::optional<std::string> compare;
    std::optional<std::uint64_t> maxRam;
    std::optional<std::uint64_t> maxGrowth;
    std::string project;
};

class UsageProblem : public std::exception {
public:
    explicit UsageProblem(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

const std::vector<std::string> OrderNames = {"name", "size", "address", "unit", "procedure", "overlaid"};

VariableOrder ParseOrder(const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '5') return OrderFromItemIndex(text[0] - '0');
    for (std::size_t i = 0; i < OrderNames.size(); ++i) {
        if (EqualsIgnoringCase(text, OrderNames[i])) return OrderFromItemIndex(static_cast<int>(i));
    }
    throw UsageProblem("unknown order '" + text +
                       "': give 0 to 5, or one of name, size, address, unit, "
                       "procedure, overlaid");
}

// A budget in bytes: decimal digits only.
std::uint64_t ParseBytes(const std::string& option, const std::string& text) {
    std::uint64_t value = 0;
    const bool digits = !text.empty() && text.size() <= 19 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) throw UsageProblem(option + " needs a number of bytes, not '" + text + "'");
    for (char c : text) value = value * 10 + std::uint64_t(c - '0');
    return value;
}

// The command line, read with CLI11; every problem becomes one UsageProblem line.
Options ParseArguments(const std::vector<std::string>& arguments, bool& help, bool& version) {
    Options options;
    std::string order, format, maxRam, maxGrowth, compare, unit;
    std::vector<std::string> projects;
    CLI::App app;
    app.set_help_flag();  // --help is ours: its text is ReportToolUsage()
    app.allow_extras();   // unknown options and extra files are told apart below
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--units", options.units);
    // A repeated option keeps its last value, as a shell script that appends options expects.
    auto option = [&](const char* name, std::string& value) {
        return app.add_option(name, value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };
    CLI::Option* unitOption = option("--unit", unit);
    CLI::Option* orderOption = option("--order", order);
    CLI::Option* formatOption = option("--format", format);
    CLI::Option* compareOption = option("--compare", compare);
    CLI::Option* maxRamOption = option("--max-ram", maxRam);
    CLI::Option* maxGrowthOption = option("--max-growth", maxGrowth);
    app.add_option("project", projects);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // "--unit: 1 required TEXT missing": the option given last without its value.
        const std::string message = mismatch.what();
        throw UsageProblem(message.substr(0, message.find(':')) + " needs a value");
    } catch (const CLI::ParseError& error) {
        throw UsageProblem(error.what());
    }
    // What CLI11 left: options it does not know, and, after "--", files beyond the first.
    bool optionsEnded = false;
    for (const std::string& rest : app.remaining()) {
        if (!optionsEnded && rest == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && rest.size() > 1 && rest[0] == '-') {
            throw UsageProblem("unknown option '" + rest + "'");
        } else {
            projects.push_back(rest);
        }
    }
    if (projects.size() > 1) {
        throw UsageProblem("only one project file, please: '" + projects[1] + "' is one too many");
    }

    if (unitOption->count()) options.unit = unit;
    if (orderOption->count()) {
        options.orderText = order;
        options.order = ParseOrder(order);
    }
    if (formatOption->count()) {
        options.format = format;
        if (format != "text" && format != "csv" && format != "json" && format != "svg") {
            throw UsageProblem("unknown format '" + format + "': give text, csv, json or svg");
        }
    }
    if (compareOption->count()) options.compare = compare;
    if (maxRamOption->count()) options.maxRam = ParseBytes("--max-ram", maxRam);
    if (maxGrowthOption->count()) options.maxGrowth = ParseBytes("--max-growth", maxGrowth);
    if (help || version) return options;

    if (projects.empty()) throw UsageProblem("no project file given");
    options.project = projects.front();
    if (options.compare && (options.units || options.unit || options.orderText)) {
        throw UsageProblem("--compare makes its own report: leave out --units, --unit and --order");
    }
    if (options.compare && options.format == "svg") {
        throw UsageProblem("--compare writes text, csv or json, not svg");
    }
    if (options.maxGrowth && !options.compare) throw UsageProblem("--max-growth needs --compare BASELINE");
    return options;
}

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

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : JsonText(text); }

void WriteJson(const Options& options, const ProjectAnalysis& analysis, const std::string& selected,
               const std::vector<VariableRow>& rows, const UnitTotalsTable& unitTotals, std::ostream& out) {
    const DiscoveryResult& discovered = analysis.discovery;
    Json document = Json::object();
    document["project"] = JsonText(options.project);
    document["device"] = JsonText(discovered.DeviceName);
    document["compilerFolder"] = TextOrNull(discovered.CompilerFolder);
    document["unit"] = JsonText(selected);
    document["order"] = JsonText(OrderItems[static_cast<std::size_t>(options.order)]);
    Json& units = document["units"] = Json::array();
    for (const std::string& unit : analysis.listing.unitList) units.push_back(JsonText(unit));
    Json& variables = document["variables"] = Json::array();
    std::uint64_t bytes = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(rows.size());
    for (const VariableRow& row : rows) {
        const VariableItem& variable = *row.variable;
        Json json = Json::object();
        json["name"] = JsonText(variable.Name);
        json["size"] = variable.Size;
        json["address"] = variable.Address;
        json["unit"] = JsonText(variable.Module);
        json["procedure"] = JsonText(ProcedureText(variable.Procedure));
        json["overlaid"] = row.overlaidPercent ? Json(*row.overlaidPercent) : Json(nullptr);
        variables.push_back(std::move(json));
        bytes += variable.Size;
        ranges.emplace_back(variable.Address, std::uint64_t(variable.Address) + variable.Size);
    }
    // Distinct addresses that the shown variables occupy, those of "_Unknown__" included.
    std::sort(ranges.begin(), ranges.end());
    DistinctAddressCounter distinct;
    for (const auto& [begin, end] : ranges) distinct.Add(begin, end);
    Json& totals = document["totals"] = Json::object();
    totals["variables"] = rows.size();
    totals["bytes"] = bytes;
    totals["addressesInUse"] = distinct.Count();
    // RAM in use and code of the shown unit, by the one definition the unit totals use.
    const UnitTotals* shown = unitTotals.Find(selected);
    totals["ramInUse"] = shown ? shown->RamInUse : 0;
    totals["codeSize"] = shown ? shown->CodeSize : 0;
    Json& unitRows = document["unitTotals"] = Json::array();
    for (const UnitTotals& unit : unitTotals.Rows()) unitRows.push_back(TotalsJson(unit, true));
    WriteJsonDocument(document, out);
}

void WriteLines(const std::vector<std::string>& lines, std::ostream& out) {
    for (const std::string& line : lines) out << line << '\n';
}

// The budgets, checked after the report is written: one line on err for each that fails.
int CheckBudgets(const Options& options, std::uint64_t ramInUse, const BuildComparison* comparison,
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

std::string ReportToolUsage() {
    return "Usage: kavrel-report [--units] [--unit NAME] [--order ORDER] [--format text|csv|json|svg]\n"
           "                     [--compare BASELINE] [--max-ram BYTES] [--max-growth BYTES] PROJECT_FILE\n"
           "\n"
           "Shows how the RAM of a microcontroller program is used, from the compiler's listing\n"
           "(PROJECT_FILE with the extension .lst), as the Kavrel window shows it.\n"
           "\n"
           "  --units             the units/modules report instead of the variables report (with csv:\n"
           "                      each unit's variables, bytes, RAM in use and code size)\n"
           "  --unit NAME         the variables of this unit/module (default: the first in the list)\n"
           "  --order ORDER       0 to 5, or name, size, address, unit, procedure, overlaid (default name)\n"
           "  --format FORMAT     text (the viewer's report, default), csv (the grid), json, or\n"
           "                      svg (the memory map of the unit/module, rows of 32 bytes)\n"
           "  --compare BASELINE  what changed since BASELINE: an earlier project file, its listing\n"
           "                      (.lst), or the JSON of kavrel-report --unit All__ --format json\n"
           "  --max-ram BYTES     fail (exit code 3) when the program's RAM in use exceeds BYTES\n"
           "  --max-growth BYTES  with --compare: fail (exit code 3) when RAM in use grew by more\n"
           "  --help              this text\n"
           "  --version           the version\n"
           "\n"
           "RAM in use: the distinct addresses of the variables that are not in _Unknown__ (overlaid\n"
           "bytes counted once). The report is written whether a budget fails or not.\n"
           "\n"
           "Exit codes: 0 report written, 1 listing or baseline missing, unreadable or not analysable,\n"
           "2 usage error, 3 a budget (--max-ram, --max-growth) exceeded.\n";
}

int RunReportTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    Options options;
    bool help = false, version = false;
    try {
        options = ParseArguments(arguments, help, version);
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
        WriteMemoryMapSvg(analysis.listing.tables, selected, options.project, analysis.discovery.Family, out);
    } else if (options.format == "json") {
        WriteJson(options, analysis, selected, rows, unitTotals(), out);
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
