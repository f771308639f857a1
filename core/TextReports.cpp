// The units report and the variables report: plain text lines made from the two grids.
#include "core/TextReports.h"

#include "core/FileNames.h"
#include "core/StringGrid.h"
#include "core/TextHelpers.h"

#include <algorithm>
#include <utility>

namespace kavrel {

namespace {

constexpr std::size_t VariableColumnCount = 6;
// Blanks after the longest text of a column, plus one: the next column starts this far on.
constexpr std::size_t ColumnGap = 3;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string ReportProjectName(const std::string& ProjectFileName) {
    return FileNameWithoutExtension(ProjectFileName);
}

TextReport UnitsReport(const std::string& ProjectFileName, const StringGrid& moduleGrid) {
    TextReport report;
    report.Title = "Units of project " + Quoted(ReportProjectName(ProjectFileName));
    const std::string rule(report.Title.size(), '-');
    report.Lines.reserve(moduleGrid.RowCount() + 4);
    report.Lines.push_back(report.Title);
    report.Lines.push_back(rule);
    for (std::size_t row = 0; row < moduleGrid.RowCount(); ++row) {
        report.Lines.push_back(moduleGrid.Cell(0, row));
        if (row == 0) report.Lines.push_back(rule);
    }
    report.Lines.push_back(rule);
    return report;
}

std::vector<std::size_t> VariablesReportColumnEnds(const StringGrid& variableGrid) {
    // Held in std::size_t rather than 8 bits: long names (library statics, string constants)
    // must not make the report impossible.
    std::vector<std::size_t> ColumnEnd(VariableColumnCount, 0);
    for (std::size_t row = 0; row < variableGrid.RowCount(); ++row) {
        for (std::size_t c = 0; c < VariableColumnCount; ++c) {
            ColumnEnd[c] = std::max(ColumnEnd[c], variableGrid.Cell(c, row).size());
        }
    }
    for (std::size_t c = 0; c < VariableColumnCount; ++c) {
        ColumnEnd[c] += ColumnGap;
        if (c >= 1) ColumnEnd[c] += ColumnEnd[c - 1];
    }
    return ColumnEnd;
}

TextReport VariablesReport(const std::string& ProjectFileName,
                           const std::string& SelectedModuleName, const StringGrid& variableGrid) {
    const std::vector<std::size_t> ColumnEnd = VariablesReportColumnEnds(variableGrid);
    // As long as a line whose last cell is a longest one: that cell starts at ColumnEnd[4] and
    // ColumnEnd[5] counts its gap of 3 after it.
    const std::string rule(ColumnEnd[VariableColumnCount - 1] - 4, '-');

    TextReport report;
    report.Title = "Variables of project " + Quoted(ReportProjectName(ProjectFileName)) +
                   ", unit " + Quoted(SelectedModuleName);
    report.Lines.reserve(variableGrid.RowCount() + 4);
    report.Lines.push_back(report.Title);
    report.Lines.push_back(rule);
    for (std::size_t row = 0; row < variableGrid.RowCount(); ++row) {
        std::string line;
        line.reserve(rule.size());
        for (std::size_t c = 0; c < VariableColumnCount; ++c) {
            PutAtColumn(variableGrid.Cell(c, row), line, c == 0 ? 0 : ColumnEnd[c - 1]);
        }
        report.Lines.push_back(std::move(line));
        if (row == 0) report.Lines.push_back(rule);
    }
    report.Lines.push_back(rule);
    return report;
}

}  // namespace kavrel
