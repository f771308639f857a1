// kavrel-report: the window's analysis and reports from the command line, for scripts and CI.
#include "core/ReportTool.h"

#include "core/AnalysisTables.h"
#include "core/Discovery.h"
#include "core/ListingParser.h"
#include "core/TextReports.h"
#include "core/VariableOrdering.h"
#include "core/VariableView.h"
#include "core/StringGrid.h"
#include "core/TextFile.h"
#include "core/ByteText.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

namespace kavrel {

namespace {

struct Options {
    bool units = false;
    std::optional<std::string> unit;
    int order = 0;
    std::string format = "text";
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

int ParseOrder(const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '5') return text[0] - '0';
    for (std::size_t i = 0; i < OrderNames.size(); ++i) {
        if (SameText(text, OrderNames[i])) return static_cast<int>(i);
    }
    throw UsageProblem("unknown order '" + text + "': give 0 to 5, or one of name, size, address, unit, "
                       "procedure, overlaid");
}

Options ParseArguments(const std::vector<std::string>& arguments, bool& help, bool& version) {
    Options options;
    bool projectSeen = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](const std::string& name) -> std::string {
            std::string prefix = name + "=";
            if (StartsWith(argument, prefix)) return argument.substr(prefix.size());
            if (i + 1 >= arguments.size()) throw UsageProblem(name + " needs a value");
            return arguments[++i];
        };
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
            if (options.format != "text" && options.format != "csv" && options.format != "json") {
                throw UsageProblem("unknown format '" + options.format + "': give text, csv or json");
            }
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            throw UsageProblem("unknown option '" + argument + "'");
        } else {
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
    bool quote = field.find_first_of(",\"\r\n") != std::string::npos ||
                 (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void WriteCsv(const StringGrid& grid, std::ostream& out) {
    for (std::size_t row = 0; row < grid.RowCount(); ++row) {
        for (std::size_t column = 0; column < grid.ColCount(); ++column) {
            if (column) out << ',';
            out << CsvField(grid.Cell(column, row));
        }
        out << "\r\n";
    }
}

// A JSON string from the listing's bytes, bytes above 127 taken as Latin-1.
std::string JsonString(const std::string& text) {
    std::string json = "\"";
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


void WriteJson(const Options& options, const DiscoveryResult& discovered, const std::string& selected,
               const StringGrid& moduleGrid, const StringGrid& variableGrid, std::ostream& out) {
    out << "{\n";
    out << "  \"project\": " << JsonString(options.project) << ",\n";
    out << "  \"device\": " << JsonString(discovered.DeviceName) << ",\n";
    out << "  \"compilerFolder\": " << JsonStringOrNull(discovered.CompilerFolder) << ",\n";
    out << "  \"unit\": " << JsonString(selected) << ",\n";
    out << "  \"order\": " << JsonString(OrderItems[static_cast<std::size_t>(options.order)]) << ",\n";
    out << "  \"units\": [";
    for (std::size_t row = 1; row < moduleGrid.RowCount(); ++row) {
        out << (row > 1 ? ", " : "") << JsonString(moduleGrid.Cell(0, row));
    }
    out << "],\n";
    out << "  \"variables\": [";
    std::uint64_t bytes = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (std::size_t row = 1; row < variableGrid.RowCount(); ++row) {
        std::int64_t size = StrToInt64(variableGrid.Cell(1, row));
        std::int64_t address = StrToInt64(variableGrid.Cell(2, row));
        std::string overlaid = Trim(variableGrid.Cell(5, row));
        if (!overlaid.empty() && overlaid.back() == '%') overlaid.pop_back();
        out << (row > 1 ? "," : "") << "\n    {\"name\": " << JsonString(variableGrid.Cell(0, row))
            << ", \"size\": " << size << ", \"address\": " << address
            << ", \"unit\": " << JsonString(variableGrid.Cell(3, row))
            << ", \"procedure\": " << JsonString(variableGrid.Cell(4, row))
            << ", \"overlaid\": " << (overlaid.empty() ? "null" : overlaid) << "}";
        bytes += static_cast<std::uint64_t>(size);
        ranges.emplace_back(static_cast<std::uint64_t>(address),
                            static_cast<std::uint64_t>(address) + static_cast<std::uint64_t>(size));
    }
    out << (variableGrid.RowCount() > 1 ? "\n  " : "") << "],\n";
    // Distinct addresses that the shown variables occupy.
    std::sort(ranges.begin(), ranges.end());
    std::uint64_t distinct = 0, coveredTo = 0;
    for (const auto& [begin, end] : ranges) {
        std::uint64_t from = std::max(begin, coveredTo);
        if (end > from) distinct += end - from;
        coveredTo = std::max(coveredTo, end);
    }
    out << "  \"totals\": {\"variables\": " << (variableGrid.RowCount() - 1) << ", \"bytes\": " << bytes
        << ", \"addressesInUse\": " << distinct << "}\n";
    out << "}\n";
}

void WriteLines(const std::vector<std::string>& lines, std::ostream& out) {
    for (const std::string& line : lines) out << line << '\n';
}

}  // namespace

std::string ReportToolUsage() {
    return "Usage: kavrel-report [--units] [--unit NAME] [--order ORDER] [--format text|csv|json] PROJECT_FILE\n"
           "\n"
           "Shows how the RAM of a microcontroller program is used, from the compiler's listing\n"
           "(PROJECT_FILE with the extension .lst), as the Kavrel window shows it.\n"
           "\n"
           "  --units          the units/modules report instead of the variables report\n"
           "  --unit NAME      the variables of this unit/module (default: the first in the list)\n"
           "  --order ORDER    0 to 5, or name, size, address, unit, procedure, overlaid (default name)\n"
           "  --format FORMAT  text (the viewer's report, default), csv (the grid), json\n"
           "  --help           this text\n"
           "  --version        the version\n"
           "\n"
           "Exit codes: 0 report written, 1 listing missing, unreadable or not analysable, 2 usage error.\n";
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

    // The window's start-up: device, compiler, listing path, register names.
    DiscoveryResult discovered = DiscoverProject(options.project);
    if (!discovered.DefinitionError.empty()) err << "kavrel-report: warning: " << discovered.DefinitionError << '\n';
    if (!discovered.ListingExists) {
        err << "Listfile \"" << discovered.ListingFileName << "\" does not exist.\n";
        return ListingFailed;
    }

    // The listing load.
    std::vector<std::string> listingLines;
    try {
        listingLines = LoadTextFile(discovered.ListingFileName);
    } catch (const std::exception&) {
        err << "Listfile \"" << discovered.ListingFileName << "\" could not be opened.\n";
        return ListingFailed;
    }

    // The analysis, the unit list and the variable table, as the window makes them.
    AnalysisTables tables;
    StringGrid moduleGrid(1, 1);
    StringGrid variableGrid(6, 1);
    std::string selected;
    try {
        AnalyseListing(listingLines, discovered.RegisterNames, discovered.SourceExtension, tables);
        listingLines.clear();
        listingLines.shrink_to_fit();
        moduleGrid.SetCell(0, 0, "Name");
        for (std::size_t c = 0; c < VariableGridHeaders.size(); ++c) variableGrid.SetCell(c, 0, VariableGridHeaders[c]);
        FillModuleGrid(tables, moduleGrid);

        if (options.unit) {
            bool found = false;
            for (std::size_t row = 1; row < moduleGrid.RowCount() && !found; ++row) {
                found = moduleGrid.Cell(0, row) == *options.unit;
            }
            if (!found) {
                err << "kavrel-report: unknown unit/module '" << *options.unit << "'; the listing has:";
                for (std::size_t row = 1; row < moduleGrid.RowCount(); ++row) err << ' ' << moduleGrid.Cell(0, row);
                err << " (see kavrel-report --help)\n";
                return UsageError;
            }
            selected = *options.unit;
        } else {
            selected = moduleGrid.RowCount() > 1 ? moduleGrid.Cell(0, 1) : std::string();
        }
        FillVariableGrid(tables, selected, variableGrid);
        SortGridRows(variableGrid, options.order);
    } catch (const std::exception& error) {
        err << error.what() << '\n';
        return ListingFailed;
    }

    if (options.format == "json") {
        WriteJson(options, discovered, selected, moduleGrid, variableGrid, out);
    } else if (options.format == "csv") {
        WriteCsv(options.units ? moduleGrid : variableGrid, out);
    } else if (options.units) {
        WriteLines(UnitsReport(options.project, moduleGrid).Lines, out);
    } else {
        WriteLines(VariablesReport(options.project, selected, variableGrid).Lines, out);
    }
    out.flush();
    return ReportWritten;
}

}  // namespace kavrel
