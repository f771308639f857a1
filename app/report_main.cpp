// The report tool kavrel-report: the window's analysis and reports on standard output.
#include "cli/ReportTool.h"

#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#endif

using namespace kavrel;

int main(int argc, char** argv) {
#ifdef _WIN32
    // The report's bytes as they are: in text mode every LF would become CR LF, and a CSV line's
    // CR LF would end as CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunReportTool(arguments, std::cout, std::cerr);
}
