// kavrel-report's command line: its options, read with CLI11, and its usage text.
#pragma once

#include "core/calls/CallTargets.h"
#include "core/reports/CallReports.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/VariableRows.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace kavrel {

// What the command line asks for.
struct ReportOptions {
    bool units = false;
    std::optional<std::string> unit;
    std::optional<std::string> orderText;
    VariableOrder order = VariableOrder::Name;
    std::string format = "text";
    std::optional<std::string> compare;
    std::optional<std::uint64_t> maxRam;
    std::optional<std::uint64_t> maxGrowth;
    std::string project;

    // --treemap rom: the treemap of the unit's program memory, as SVG.
    bool treemap = false;
    // Program memory: the Routines or Constants view instead of the variables, in its order.
    std::optional<ProgramTable> programTable;
    ProgramOrder programOrder = ProgramOrder::Name;
    // ROM budgets: the share of the device's program memory in hundredths of a percent, the
    // capacity where no build log gives it, the growth since a baseline (the compiler's units).
    std::optional<std::uint64_t> maxRomHundredths;
    std::optional<std::uint64_t> romSize;
    std::optional<std::uint64_t> maxRomGrowth;

    // The chip's fill: the summary report, a budget in percent of the device's RAM, and the RAM's
    // size where no build log gives it.
    bool summary = false;
    std::optional<std::uint64_t> maxRamHundredths;  // the RAM budget in hundredths of a percent
    std::optional<std::uint64_t> ramSize;
    // The call graph: the --calls report in its order, the stack budget in hundredths of a percent of
    // the stack's capacity, and the named targets of calls through pointers (after the .calls file's).
    bool calls = false;
    CallOrder callOrder = CallOrder::Name;
    std::optional<std::uint64_t> maxStackHundredths;
    std::vector<CallTarget> callTargets;

    // Whether the report shows or checks the stack, and so needs the call graph: --calls, the
    // summary, a comparison, the stack budget, the JSON report of a unit.
    bool showsStack() const {
        return calls || summary || compare || maxStackHundredths ||
               (format == "json" && !programTable && !treemap);
    }
    // Whether any budget is asked for: none is checked on a listing older than a failed build.
    bool anyBudget() const {
        return maxRam || maxGrowth || maxRamHundredths || maxRomHundredths || maxRomGrowth ||
               maxStackHundredths;
    }
};

// A command line that cannot be followed; what() is the one line the user sees.
class UsageProblem : public std::exception {
public:
    explicit UsageProblem(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Reads the arguments (without the program's path). help and version are set when asked for;
// otherwise every problem throws UsageProblem.
ReportOptions ParseReportArguments(const std::vector<std::string>& arguments, bool& help, bool& version);

// The usage text of --help.
std::string ReportToolUsage();

}  // namespace kavrel
