// kavrel-report's command line: its options, read with CLI11, and its usage text.
#include "cli/ReportOptions.h"

#include "core/reports/OrderNames.h"
#include "core/reports/ProgramReports.h"
#include "core/text/ByteText.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace kavrel {

namespace {

// Finds the order in the table VariableOrderNames, and when there is none builds the message from
// that same table, so the choices offered are the ones looked up. ParseReportArguments calls it
// when neither --calls nor a program table is asked for; those two have their own orders.
VariableOrder ParseOrder(const std::string& text) {
    const std::optional<int> index = OrderIndexFromText(text, VariableOrderNames);
    if (!index)
        throw UsageProblem("unknown order '" + text + "': give " + OrderChoicesText(VariableOrderNames));
    return VariableOrderAt(*index);
}

// A budget in bytes: decimal digits only.
std::uint64_t ParseBytes(const std::string& option, const std::string& text) {
    // Unsigned so that the whole range the length check lets through fits, see the next line.
    std::uint64_t value = 0;
    // The limit of 19 characters rules out overflow: the largest such number, 9999999999999999999,
    // is below 2^64, while 20 digits could pass it. Leading zeros count towards the 19. A sign, a
    // space or a suffix such as "k" fails the digit test, and the empty text needs its own check
    // because all_of is true of an empty range.
    const bool digits = !text.empty() && text.size() <= 19 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) throw UsageProblem(option + " needs a number of bytes, not '" + text + "'");
    // Each digit shifts the value one decimal place: "512" goes 5, 51, 512.
    for (char c : text) value = value * 10 + std::uint64_t(c - '0');
    return value;
}

// A share of RAM or program memory: a number from 0 to 100 with at most two decimals, in hundredths.
std::uint64_t ParsePercent(const std::string& option, const std::string& text) {
    // Without a point this is npos, so the next line takes the whole text and the fraction stays
    // empty.
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // True of an empty part as well, which is why the condition below checks separately for an
    // empty whole and for a point with nothing after it.
    auto digits = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Refuses ".5" (no whole part), "5." (a point without decimals), "1.234" (three decimals) and
    // "1.2.3" (its fraction is "2.3", three characters). With at most three digits before the
    // point and two after it, the stoull calls below can neither throw nor overflow.
    if (whole.empty() || whole.size() > 3 || fraction.size() > 2 || !digits(whole) || !digits(fraction) ||
        (point != std::string::npos && fraction.empty())) {
        throw UsageProblem(option + " needs a percentage from 0 to 100, not '" + text + "'");
    }
    // Hundredths keep the share a whole number, so a limit is held exactly and without floating
    // point.
    std::uint64_t hundredths = std::stoull(whole) * 100;
    // A single decimal stands for tenths and needs the factor 10: "75.5" gives 7500 + 50 = 7550,
    // but "75.05" gives 7500 + 5 = 7505.
    if (!fraction.empty()) hundredths += std::stoull(fraction) * (fraction.size() == 1 ? 10 : 1);
    // Three digits let through numbers up to 999, so the upper limit is checked on the sum: "100"
    // gives 10000 and passes, "100.01" gives 10001 and does not.
    if (hundredths > 10000)
        throw UsageProblem(option + " needs a percentage from 0 to 100, not '" + text + "'");
    return hundredths;
}

// A size of program memory in the compiler's units: decimal digits only.
std::uint64_t ParseRomSize(const std::string& option, const std::string& text) {
    // The same limits as in ParseBytes, and they are what lets stoull run below without throwing:
    // there is at least one digit, nothing but digits, and a value that fits 64 bits. Only the
    // message differs, since the number may count program words.
    const bool digits = !text.empty() && text.size() <= 19 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits)
        throw UsageProblem(option + " needs a whole number (bytes, or program words), not '" + text + "'");
    return std::stoull(text);
}

}  // namespace

// Works in three steps: CLI11 sorts the arguments into local strings and flags, each value given
// is then checked and stored in options, and last the combinations of options are checked against
// each other. A refusal at any step is thrown as UsageProblem, and the first one found ends the
// reading. The flags help and version are written only when given, so the caller must pass both in
// as false.
ReportOptions ParseReportArguments(const std::vector<std::string>& arguments, bool& help, bool& version) {
    ReportOptions options;
    // Values are taken as plain text, numbers included, so that the functions above decide what is
    // valid and word the message, not CLI11's own conversions.
    std::string order, format, maxRam, maxGrowth, compare, unit, maxRamPercent, ramSize;
    std::string maxRomPercent, romSize, maxRomGrowth, treemap, maxStackPercent;
    std::vector<std::string> callTargets;
    bool routines = false, constants = false;
    // A list although one file is allowed: a second file has to be collected before it can be
    // named in the message.
    std::vector<std::string> projects;
    CLI::App app;
    // Must come before the flag below is added, because CLI11 refuses a name that is already
    // taken.
    app.set_help_flag();  // --help is ours: its text is ReportToolUsage()
    app.allow_extras();   // unknown options and extra files are told apart below
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--units", options.units);
    app.add_flag("--routines", routines);
    app.add_flag("--constants", constants);
    // A repeated option keeps its last value, as a shell script that appends options expects.
    auto option = [&](const char* name, std::string& value) {
        // The option is handed back so that its count() can be asked after the parse. That tells
        // an option left out from one given with an empty value, which the string alone cannot.
        return app.add_option(name, value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };
    CLI::Option* unitOption = option("--unit", unit);
    CLI::Option* orderOption = option("--order", order);
    CLI::Option* formatOption = option("--format", format);
    CLI::Option* compareOption = option("--compare", compare);
    CLI::Option* maxRamOption = option("--max-ram", maxRam);
    CLI::Option* maxGrowthOption = option("--max-growth", maxGrowth);
    CLI::Option* maxRomPercentOption = option("--max-rom-percent", maxRomPercent);
    CLI::Option* romSizeOption = option("--rom-size", romSize);
    CLI::Option* maxRomGrowthOption = option("--max-rom-growth", maxRomGrowth);
    app.add_flag("--summary", options.summary);
    CLI::Option* maxRamPercentOption = option("--max-ram-percent", maxRamPercent);
    CLI::Option* ramSizeOption = option("--ram-size", ramSize);
    CLI::Option* treemapOption = option("--treemap", treemap);
    app.add_flag("--calls", options.calls);
    CLI::Option* maxStackPercentOption = option("--max-stack-percent", maxStackPercent);
    // Every --call-target counts, in the order given.
    app.add_option("--call-target", callTargets)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("project", projects);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // ArgumentMismatch derives from ParseError, so its handler has to stand first or it would
    // never be reached.
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // "--unit: 1 required TEXT missing": the option given last without its value.
        const std::string message = mismatch.what();
        // Keeps what stands before the first colon, the option's name, giving "--unit needs a
        // value".
        throw UsageProblem(message.substr(0, message.find(':')) + " needs a value");
    } catch (const CLI::ParseError& error) {
        throw UsageProblem(error.what());
    }
    // What CLI11 left: options it does not know, and, after "--", files beyond the first.
    bool optionsEnded = false;
    // The marker "--" is itself among what is left, and the order matters: an argument starting
    // with a dash is an unknown option before it and a file name after it.
    for (const std::string& rest : app.remaining()) {
        // Only the first "--" is the marker and is dropped; another one after it counts as a file.
        if (!optionsEnded && rest == "--") {
            // From here on a name such as "-old.vpas" is taken as a file.
            optionsEnded = true;
        } else if (!optionsEnded && rest.size() > 1 && rest[0] == '-') {
            // A lone "-" is too short for this branch and falls through to the files.
            throw UsageProblem("unknown option '" + rest + "'");
        } else {
            // Joins the files CLI11 already placed, so the check below counts both kinds together.
            projects.push_back(rest);
        }
    }
    if (projects.size() > 1) {
        throw UsageProblem("only one project file, please: '" + projects[1] + "' is one too many");
    }

    // Left unset when the option is missing, which the combination checks below rely on to see
    // whether --unit was given.
    if (unitOption->count()) options.unit = unit;
    if (routines && constants) throw UsageProblem("--routines and --constants are two reports: give one");
    // The table is set before --order is read, because it decides which orders are valid.
    if (routines) options.programTable = ProgramTable::Routines;
    if (constants) options.programTable = ProgramTable::Constants;
    // With --routines and --constants together already refused, the message can name the one
    // clashing option; --units is named first when both it and a table are given.
    if (options.calls && (options.units || options.programTable)) {
        throw UsageProblem(std::string("--calls and ") +
                           (options.units ? "--units"
                            : routines    ? "--routines"
                                          : "--constants") +
                           " are two reports: give one");
    }
    if (orderOption->count()) {
        // The text is kept beside the parsed order because the checks below need to know that
        // --order was given at all, and the order's own value does not show that.
        options.orderText = order;
        // The same text can mean different things here: going by the usage text, 2 is the address
        // for variables but the unit for --calls, and "stack" is an order for --calls only.
        if (options.calls) {
            const std::optional<CallOrder> callOrder = CallOrderFromText(order);
            if (!callOrder)
                throw UsageProblem("unknown order '" + order + "' for --calls: give " +
                                   OrderChoicesText(CallOrderNames));
            options.callOrder = *callOrder;
        } else if (options.programTable) {
            const std::optional<ProgramOrder> programOrder = ProgramOrderFromText(order);
            if (!programOrder) {
                throw UsageProblem("unknown order '" + order + "' for " +
                                   (routines ? "--routines" : "--constants") + ": give " +
                                   OrderChoicesText(ProgramOrderNames));
            }
            options.programOrder = *programOrder;
        } else {
            options.order = ParseOrder(order);
        }
    }
    if (formatOption->count()) {
        options.format = format;
        // The match is exact, so "CSV" is refused. Here svg passes for every report; those that
        // cannot write it refuse it further down, once the report is known.
        if (format != "text" && format != "csv" && format != "json" && format != "svg") {
            throw UsageProblem("unknown format '" + format + "': give text, csv, json or svg");
        }
    }
    if (compareOption->count()) options.compare = compare;
    if (maxRamOption->count()) options.maxRam = ParseBytes("--max-ram", maxRam);
    if (maxGrowthOption->count()) options.maxGrowth = ParseBytes("--max-growth", maxGrowth);
    if (maxRomPercentOption->count())
        options.maxRomHundredths = ParsePercent("--max-rom-percent", maxRomPercent);
    if (romSizeOption->count()) options.romSize = ParseRomSize("--rom-size", romSize);
    if (maxRomGrowthOption->count()) options.maxRomGrowth = ParseRomSize("--max-rom-growth", maxRomGrowth);
    if (maxRamPercentOption->count())
        options.maxRamHundredths = ParsePercent("--max-ram-percent", maxRamPercent);
    if (ramSizeOption->count()) {
        options.ramSize = ParseBytes("--ram-size", ramSize);
        // ParseBytes accepts "0", but a percentage of zero bytes has no answer, so it is refused
        // here.
        if (*options.ramSize == 0) throw UsageProblem("--ram-size needs a number of bytes above 0");
    }
    if (maxStackPercentOption->count())
        options.maxStackHundredths = ParsePercent("--max-stack-percent", maxStackPercent);
    // Read last first, as every argument is.
    std::reverse(callTargets.begin(), callTargets.end());
    for (const std::string& text : callTargets) {
        CallTarget target;
        std::string error;
        // The reason comes back in error and is appended to the message, so a bad pair is refused
        // with its own explanation.
        if (!ParseCallTarget(text, target, error))
            throw UsageProblem("--call-target needs ROUTINE=TARGET: " + error);
        options.callTargets.push_back(std::move(target));
    }
    if (treemapOption->count()) {
        if (treemap != "rom") throw UsageProblem("unknown treemap '" + treemap + "': give rom");
        options.treemap = true;
    }
    // Stands before the project is required, so --help works alone and options then holds no
    // project. The checks above still apply: --help with --format xml is refused, while --help
    // with --units and --compare is not.
    if (help || version) return options;

    // More than one file was refused above, so past this line there is exactly one.
    if (projects.empty()) throw UsageProblem("no project file given");
    options.project = projects.front();
    if (options.treemap) {
        // Picks the first clashing option in this order for the message; nullptr means there is
        // none. --unit is not in the list, as a treemap may be of one unit.
        const char* other = options.units          ? "--units"
                            : options.programTable ? (routines ? "--routines" : "--constants")
                            : options.calls        ? "--calls"
                            : options.compare      ? "--compare"
                            : options.summary      ? "--summary"
                                                   : nullptr;
        if (other) throw UsageProblem(std::string("--treemap and ") + other + " are two reports: give one");
        // Asks whether --format was given, because an untouched format is not svg and would be
        // refused wrongly.
        if (formatOption->count() && options.format != "svg")
            throw UsageProblem("--treemap writes svg, not " + options.format);
        if (options.orderText)
            throw UsageProblem("--treemap lays its items out largest first: leave out --order");
        // Set only after the check above, which would otherwise not see what was asked for. The
        // svg refusals below cannot hit a treemap, since the reports they concern were excluded
        // just before.
        options.format = "svg";
    }
    // --summary with --compare is not caught here but by the summary's own check below.
    if (options.compare &&
        (options.units || options.unit || options.orderText || options.programTable || options.calls)) {
        throw UsageProblem(
            "--compare makes its own report: leave out --units, --routines, --constants, --calls, --unit and "
            "--order");
    }
    if (options.units && options.programTable) {
        throw UsageProblem(std::string("--units and ") + (routines ? "--routines" : "--constants") +
                           " are two reports: give one");
    }
    // From here on the format is final, whether given, left at its default or set by --treemap.
    if (options.programTable && options.format == "svg") {
        throw UsageProblem(std::string(routines ? "--routines" : "--constants") +
                           " writes text, csv or json, not svg");
    }
    if (options.compare && options.format == "svg") {
        throw UsageProblem("--compare writes text, csv or json, not svg");
    }
    // Growth is measured against a baseline, so without one the budget would have nothing to
    // compare with.
    if (options.maxGrowth && !options.compare) throw UsageProblem("--max-growth needs --compare BASELINE");
    if (options.maxRomGrowth && !options.compare)
        throw UsageProblem("--max-rom-growth needs --compare BASELINE");
    if (options.summary && (options.units || options.unit || options.orderText || options.compare ||
                            options.programTable || options.calls)) {
        throw UsageProblem(
            "--summary makes its own report: leave out --units, --routines, --constants, --calls, --unit, "
            "--order and --compare");
    }
    if (options.summary && options.format == "svg")
        throw UsageProblem("--summary writes text, csv or json, not svg");
    if (options.calls && options.format == "svg")
        throw UsageProblem("--calls writes text, csv or json, not svg");
    // Named targets change the stack's figures only: a report that shows none and no stack budget
    // would pass them over without a word.
    if (!options.callTargets.empty() && !options.showsStack()) {
        throw UsageProblem(
            "--call-target names where calls through pointers go, for the stack: give it with --calls, "
            "--summary, --compare, --max-stack-percent or --format json");
    }
    return options;
}

std::string ReportToolUsage() {
    // Adjacent literals join into one string, so a line of output ends only where "\n" is written,
    // not where the source line does. Option names, orders and formats are repeated here by hand:
    // a change in ParseReportArguments has to be made here too.
    return "Usage: kavrel-report [--units | --routines | --constants | --calls | --summary | --treemap rom]\n"
           "                     [--unit NAME] [--order ORDER] [--format text|csv|json|svg]\n"
           "                     [--compare BASELINE] [--max-ram BYTES] [--max-growth BYTES]\n"
           "                     [--max-ram-percent P] [--ram-size BYTES] [--max-rom-percent P]\n"
           "                     [--rom-size N] [--max-rom-growth N] [--max-stack-percent P]\n"
           "                     [--call-target ROUTINE=TARGET]... PROJECT_FILE\n"
           "\n"
           "Shows how the RAM and program memory of a microcontroller program are used, from the compiler's "
           "listing\n"
           "(PROJECT_FILE with the extension .lst), as the Kavrel window shows it.\n"
           "\n"
           "  --units             the units/modules report instead of the variables report (with csv:\n"
           "                      each unit's variables, bytes, RAM in use and code size)\n"
           "  --routines          the routines of the unit/module instead of its variables\n"
           "  --constants         the constants of the unit/module instead of its variables\n"
           "  --calls             every routine of the program (or of --unit) with its unit/module, own\n"
           "                      frame, the stack it needs at its deepest, its callers and callees\n"
           "  --treemap rom       the program memory of the unit/module as an SVG treemap: a rectangle\n"
           "                      per unit/module, routine and constant, area = size\n"
           "  --unit NAME         the variables of this unit/module (default: the first in the list)\n"
           "  --order ORDER       0 to 5, or name, size, address, unit, procedure, overlaid (default name);\n"
           "                      with --routines or --constants 0 to 3, or name, size, address, unit;\n"
           "                      with --calls 0 to 2, or name, stack (the deepest first), unit\n"
           "  --format FORMAT     text (the viewer's report, default), csv (the grid), json, or\n"
           "                      svg (the memory map of the unit/module, rows of 32 bytes)\n"
           "  --compare BASELINE  what changed since BASELINE: an earlier project file, its listing\n"
           "                      (.lst), or the JSON of kavrel-report --unit All__ --format json\n"
           "  --max-ram BYTES     fail (exit code 3) when the program's RAM in use exceeds BYTES\n"
           "  --max-growth BYTES  with --compare: fail (exit code 3) when RAM in use grew by more\n"
           "  --summary           the device, its fill (from the build log, PROJECT_FILE with .log), the\n"
           "                      RAM figures: in use, in working registers, the compiler's, and the\n"
           "                      stack: from main, in each interrupt, all nested, against its capacity\n"
           "                      (UTF-8)\n"
           "  --max-ram-percent P fail (exit code 3) when the RAM used is more than P% of the device's\n"
           "                      RAM: the compiler's used RAM from the build log, or RAM in use less\n"
           "                      the working registers; the RAM's size is the log's or --ram-size's\n"
           "  --ram-size BYTES    the device's RAM where there is no build log (the log's wins)\n"
           "  --max-rom-percent P fail (exit code 3) when ROM used is more than P% of the device's\n"
           "                      program memory (from the build log, or --rom-size)\n"
           "  --rom-size N        the device's program memory where there is no build log, in the\n"
           "                      compiler's units (program words on PIC10/12/16, bytes otherwise)\n"
           "  --max-rom-growth N  with --compare: fail (exit code 3) when ROM used grew by more than N\n"
           "  --max-stack-percent P\n"
           "                      fail (exit code 3) when the stack's worst (every interrupt nested) is\n"
           "                      more than P% of its capacity (the hardware stack's levels, or the build\n"
           "                      log's dynamic RAM), or cannot be checked: no bound, or no capacity; a\n"
           "                      bound is checked as if the calls through pointers reached any routine\n"
           "                      whose address the code takes, with a note\n"
           "  --call-target ROUTINE=TARGET\n"
           "                      the calls through pointers in ROUTINE may go to TARGET (repeatable;\n"
           "                      after those of PROJECT_FILE with .calls, one ROUTINE=TARGET a line)\n"
           "  --help              this text\n"
           "  --version           the version\n"
           "\n"
           "RAM in use: the distinct addresses of the variables that are not in _Unknown__ (overlaid\n"
           "bytes counted once). ROM used: the program memory as the compiler counts it, from the\n"
           "listing. The report is written whether a budget fails or not. When the build log says the\n"
           "last build failed, the listing is an earlier build's: any budget then ends in exit code 1\n"
           "without a report, and without a budget it is a warning.\n"
           "\n"
           "Exit codes: 0 report written, 1 listing or baseline missing, unreadable, not a listing or\n"
           "not analysable, or a budget asked of a listing older than the last, failed build, 2 usage\n"
           "error, 3 a budget (--max-ram, --max-growth, --max-ram-percent, --max-rom-percent,\n"
           "--max-rom-growth, --max-stack-percent) exceeded or not checkable.\n";
}

}  // namespace kavrel
