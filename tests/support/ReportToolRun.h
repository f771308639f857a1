// kavrel-report run in the test's own process: its exit status and both outputs.
#pragma once

#include "cli/ReportTool.h"

#include <sstream>
#include <string>
#include <vector>

struct ToolRun {
    int exit = -1;
    std::string out;
    std::string err;
};

inline ToolRun Tool(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    ToolRun run;
    run.exit = kavrel::RunReportTool(arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}
