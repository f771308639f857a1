// kavrel-report's command line: its options, read with CLI11, and its usage text.
#include "cli/ReportOptions.h"

#include "core/text/ByteText.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace kavrel {

namespace {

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
}  // namespace

ReportOptions ParseReportArguments(const std::vector<std::string>& arguments, bool& help, bool& version) {
    ReportOptions options;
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

}  // namespace kavrel
