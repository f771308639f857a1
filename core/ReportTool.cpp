// kavrel-report: the window's analysis and reports from the command line, for scripts and CI.
#include "core/ReportTool.h"

#include "core/ByteText.h"
#include "core/Engine.h"
#include "core/MemoryMapSvg.h"
#include "core/TextReports.h"
#include "core/VariableRows.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

namespace kavrel {

namespace {

// Turns a command line into one report on an output stream plus an exit code. RunReportTool lets
// ParseArguments fill an Options, answers help and version at once, then discovers the project,
// loads its listing, settles on a unit and builds sorted rows unless only the unit list is wanted.
// A writer for the chosen format prints the result. Argument problems travel up as UsageProblem,
// and diagnostics go to `err`, so a redirected report holds no messages. The rows point into the
// loaded tables, so the ProjectAnalysis must outlive them.
struct Options {
    bool units = false;
    // Unset means the first unit of the list. An empty name given as "--unit=" counts as set and
    // is looked up like any other name.
    std::optional<std::string> unit;
    VariableOrder order = VariableOrder::Name;
    std::string format = "text";
    std::string project;
};

// Kept apart from other exceptions so that RunReportTool can answer it with UsageError and a hint
// at --help. The object owns its message, so the pointer from what() holds while the exception is
// handled.
class UsageProblem : public std::exception {
public:
    explicit UsageProblem(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The position of a word is its order number: "address" at index 2 selects the same order as the
// digit 2. Moving an entry changes what the words mean.
const std::vector<std::string> OrderNames = {"name", "size", "address", "unit", "procedure", "overlaid"};

VariableOrder ParseOrder(const std::string& text) {
    // Digits outside 0 to 5 must not reach OrderFromItemIndex, which would quietly turn them into
    // the order by name. So "7" and "10" fall through to the words and end in the exception.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '5') return OrderFromItemIndex(text[0] - '0');
    for (std::size_t i = 0; i < OrderNames.size(); ++i) {
        if (SameText(text, OrderNames[i])) return OrderFromItemIndex(static_cast<int>(i));
    }
    throw UsageProblem("unknown order '" + text + "': give 0 to 5, or one of name, size, address, unit, "
                       "procedure, overlaid");
}

// Sets `help` and `version` to true but never to false, so the caller must clear them first. A bad
// argument throws even after --help, and of a repeated option the last value wins.
Options ParseArguments(const std::vector<std::string>& arguments, bool& help, bool& version) {
    Options options;
    bool projectSeen = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the value from "--unit=NAME" or from the next argument. The second form advances
        // `i`, so the loop does not see the value again as an argument; it is taken even when it
        // begins with a dash.
        auto value = [&](const std::string& name) -> std::string {
            std::string prefix = name + "=";
            if (StartsWith(argument, prefix)) return argument.substr(prefix.size());
            if (i + 1 >= arguments.size()) throw UsageProblem(name + " needs a value");
            return arguments[++i];
        };
        // The "=" is part of the test, so "--units" is not mistaken for "--unit" with something
        // attached.
        auto is = [&](const std::string& name) {
            return argument == name || StartsWith(argument, name + "=");
        };
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            help = true;
        } else if (!optionsEnded && argument == "--version") {
            version = true;
        } else if (!optionsEnded && argument == "--units") {
            options.units = true;
        } else if (!optionsEnded && is("--unit")) {
            options.unit = value("--unit");
        } else if (!optionsEnded && is("--order")) {
            options.order = ParseOrder(value("--order"));
        } else if (!optionsEnded && is("--format")) {
            options.format = value("--format");
            if (options.format != "text" && options.format != "csv" && options.format != "json" &&
                options.format != "svg") {
                throw UsageProblem("unknown format '" + options.format + "': give text, csv, json or svg");
            }
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            throw UsageProblem("unknown option '" + argument + "'");
        } else {
            // A flag rather than a test for an empty name, so that an empty argument also counts
            // as the one project file.
            if (projectSeen) throw UsageProblem("only one project file, please: '" + argument + "' is one too many");
            options.project = argument;
            projectSeen = true;
        }
    }
    if (!projectSeen && !help && !version) throw UsageProblem("no project file given");
    return options;
}

// CSV field quoting (RFC 4180), bytes kept as they are.
std::string CsvField(const std::string& field) {
    // Outer blanks are quoted too, because some readers trim unquoted fields.
    bool quote = field.find_first_of(",\"\r\n") != std::string::npos ||
                 (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) return field;
    std::string quoted = "\"";
    for (char c : field) {
        // A quote inside the field is doubled: the field 5" wide is written as "5"" wide".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void WriteCsvLine(const std::vector<std::string>& fields, std::ostream& out) {
    for (std::size_t column = 0; column < fields.size(); ++column) {
        if (column) out << ',';
        out << CsvField(fields[column]);
    }
    out << "\r\n";
}

void WriteUnitsCsv(const std::vector<std::string>& unitList, std::ostream& out) {
    WriteCsvLine({UnitListHeader}, out);
    for (const std::string& unit : unitList) WriteCsvLine({unit}, out);
}

void WriteVariablesCsv(const std::vector<VariableRow>& rows, std::ostream& out) {
    WriteCsvLine(std::vector<std::string>(VariableTableHeaders.begin(), VariableTableHeaders.end()), out);
    // One buffer serves all rows; each pass overwrites every column, so nothing of the previous
    // row remains.
    std::vector<std::string> fields(VariableColumnCount);
    for (const VariableRow& row : rows) {
        for (std::size_t c = 0; c < VariableColumnCount; ++c) fields[c] = CellText(row, VariableColumn(c));
        WriteCsvLine(fields, out);
    }
}

// A JSON string from the listing's bytes, bytes above 127 taken as Latin-1.
std::string JsonString(const std::string& text) {
    std::string json = "\"";
    // The bytes are read as unsigned so that those above 127 reach the last branch; as negative
    // chars they would pass for control characters.
    for (unsigned char c : text) {
        switch (c) {
            case '"': json += "\\\""; break;
            case '\\': json += "\\\\"; break;
            case '\n': json += "\\n"; break;
            case '\r': json += "\\r"; break;
            case '\t': json += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static const char* hex = "0123456789abcdef";
                    json += "\\u00";
                    json += hex[c >> 4];
                    json += hex[c & 15];
                } else if (c < 0x80) {
                    json += static_cast<char>(c);
                } else {
                    // Latin-1 codes equal the Unicode code points, so two UTF-8 bytes are enough.
                    // For 0xE9 the top two bits give 0xC3 and the low six give 0xA9.
                    json += static_cast<char>(0xC0 | (c >> 6));
                    json += static_cast<char>(0x80 | (c & 0x3F));
                }
        }
    }
    return json + "\"";
}

std::string JsonStringOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}


// Writes the unit list and the variables of the selected unit in one object, whether or not
// --units was given. Numbers stay plain decimals, unlike the formatted cells of the CSV. The
// totals cover only the rows passed in, not the whole program.
void WriteJson(const Options& options, const ProjectAnalysis& analysis, const std::string& selected,
               const std::vector<VariableRow>& rows, std::ostream& out) {
    const DiscoveryResult& discovered = analysis.discovery;
    out << "{\n";
    out << "  \"project\": " << JsonString(options.project) << ",\n";
    out << "  \"device\": " << JsonString(discovered.DeviceName) << ",\n";
    out << "  \"compilerFolder\": " << JsonStringOrNull(discovered.CompilerFolder) << ",\n";
    out << "  \"unit\": " << JsonString(selected) << ",\n";
    out << "  \"order\": " << JsonString(OrderItems[static_cast<std::size_t>(options.order)]) << ",\n";
    out << "  \"units\": [";
    const std::vector<std::string>& unitList = analysis.listing.unitList;
    for (std::size_t i = 0; i < unitList.size(); ++i) out << (i > 0 ? ", " : "") << JsonString(unitList[i]);
    out << "],\n";
    out << "  \"variables\": [";
    std::uint64_t bytes = 0;
    // Half-open address ranges, one for each row, gathered for the count of distinct addresses
    // below.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VariableRow& row = rows[i];
        const VariableItem& variable = *row.variable;
        // The comma goes before each element but the first, so the last one leaves no trailing
        // comma, which JSON forbids.
        out << (i > 0 ? "," : "") << "\n    {\"name\": " << JsonString(variable.Name)
            << ", \"size\": " << variable.Size << ", \"address\": " << variable.Address
            << ", \"unit\": " << JsonString(variable.Module)
            << ", \"procedure\": " << JsonString(std::string(ProcedureText(variable.Procedure)))
            << ", \"overlaid\": ";
        // No percentage is written as null, which keeps it apart from a true 0.
        if (row.overlaidPercent) {
            out << *row.overlaidPercent;
        } else {
            out << "null";
        }
        out << "}";
        bytes += variable.Size;
        // The end is added in 64 bits, so a variable at the top of a 32-bit address space does not
        // wrap round to a small end.
        ranges.emplace_back(variable.Address, std::uint64_t(variable.Address) + variable.Size);
    }
    out << (rows.empty() ? "" : "\n  ") << "],\n";
    // Distinct addresses that the shown variables occupy.
    std::sort(ranges.begin(), ranges.end());
    // `coveredTo` is the highest end met so far, which is enough because the ranges come sorted by
    // their start. For 10 to 14 and 12 to 16 the first adds 4 and the second only 2, from 14 on,
    // giving 6 where `bytes` counts 8. A range inside an earlier one adds nothing.
    std::uint64_t distinct = 0, coveredTo = 0;
    for (const auto& [begin, end] : ranges) {
        std::uint64_t from = std::max(begin, coveredTo);
        if (end > from) distinct += end - from;
        coveredTo = std::max(coveredTo, end);
    }
    out << "  \"totals\": {\"variables\": " << rows.size() << ", \"bytes\": " << bytes
        << ", \"addressesInUse\": " << distinct << "}\n";
    out << "}\n";
}

void WriteLines(const std::vector<std::string>& lines, std::ostream& out) {
    for (const std::string& line : lines) out << line << '\n';
}

}  // namespace

std::string ReportToolUsage() {
    return "Usage: kavrel-report [--units] [--unit NAME] [--order ORDER] [--format text|csv|json|svg]\n"
           "                    PROJECT_FILE\n"
           "\n"
           "Shows how the RAM of a microcontroller program is used, from the compiler's listing\n"
           "(PROJECT_FILE with the extension .lst), as the Kavrel window shows it.\n"
           "\n"
           "  --units          the units/modules report instead of the variables report\n"
           "  --unit NAME      the variables of this unit/module (default: the first in the list)\n"
           "  --order ORDER    0 to 5, or name, size, address, unit, procedure, overlaid (default name)\n"
           "  --format FORMAT  text (the viewer's report, default), csv (the grid), json,\n"
           "                   svg (the memory map of the unit/module, rows of 32 bytes)\n"
           "  --help           this text\n"
           "  --version        the version\n"
           "\n"
           "Exit codes: 0 report written, 1 listing missing, unreadable or not analysable, 2 usage error.\n";
}

// The steps run from cheap to costly: usage, help and version are settled before any project file
// is touched. Help wins over version when both are given.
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
    // Only a warning: the listing is still loaded with whatever the discovery found, and the exit
    // code is not affected.
    if (!analysis.discovery.DefinitionError.empty()) {
        err << "kavrel-report: warning: " << analysis.discovery.DefinitionError << '\n';
    }
    try {
        // Needs the finished discovery as its input. The exception's text is printed without the
        // tool's name in front.
        analysis.listing = LoadListing(analysis.discovery);
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return ListingFailed;
    }

    const std::vector<std::string>& unitList = analysis.listing.unitList;
    std::string selected;
    if (options.unit) {
        // The name must match exactly, including case. The check comes before any output, so a
        // mistyped unit gives an error and not an empty report.
        if (std::find(unitList.begin(), unitList.end(), *options.unit) == unitList.end()) {
            err << "kavrel-report: unknown unit/module '" << *options.unit << "'; the listing has:";
            for (const std::string& unit : unitList) err << ' ' << unit;
            err << " (see kavrel-report --help)\n";
            return UsageError;
        }
        selected = *options.unit;
    } else if (!unitList.empty()) {
        // With an empty unit list `selected` stays empty and the report is still written.
        selected = unitList.front();
    }
    std::vector<VariableRow> rows;
    // JSON carries the variables beside the units, so it needs the rows even with --units.
    if (!options.units || options.format == "json") {
        rows = VariableRowsOf(analysis.listing.tables, selected);
        SortVariableRows(rows, options.order);
    }

    // The format is tested before --units, so svg draws the map of the selected unit even when
    // both are given.
    if (options.format == "svg") {
        WriteMemoryMapSvg(analysis.listing.tables, selected, options.project, out);
    } else if (options.format == "json") {
        WriteJson(options, analysis, selected, rows, out);
    } else if (options.format == "csv") {
        if (options.units) {
            WriteUnitsCsv(unitList, out);
        } else {
            WriteVariablesCsv(rows, out);
        }
    } else if (options.units) {
        WriteLines(UnitsReport(options.project, unitList).Lines, out);
    } else {
        WriteLines(VariablesReport(options.project, selected, rows).Lines, out);
    }
    out.flush();
    return ReportWritten;
}

}  // namespace kavrel
