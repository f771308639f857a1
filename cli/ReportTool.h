// kavrel-report: the window's analysis and reports from the command line, for scripts and CI.
#pragma once

#include "cli/ReportOptions.h"

#include <ostream>
#include <string>
#include <vector>

namespace kavrel {

// Exit codes of the report tool.
// ListingFailed also stands for a baseline that cannot be used; BudgetExceeded comes after the
// report has been written.
enum ReportToolExit { ReportWritten = 0, ListingFailed = 1, UsageError = 2, BudgetExceeded = 3 };

// Runs the report tool on its arguments (without the program's path). Writes the report to out
// and messages to err; returns the exit code.
int RunReportTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

struct ProjectAnalysis;
// The same, with the project's analysis left in `analysis` when it returns: a program that ends
// right after need not free its tables one string at a time.
int RunReportTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  ProjectAnalysis& analysis);

}  // namespace kavrel
