// The report tool kavrel-report: the window's analysis and reports on standard output.
#include "core/ReportTool.h"

#include <iostream>

using namespace kavrel;

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunReportTool(arguments, std::cout, std::cerr);
}
