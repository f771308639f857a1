// The units report and the variables report: plain text lines made from the typed rows.
#include "core/reports/TextReports.h"

#include "core/text/FileNames.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string_view>
#include <utility>

namespace kavrel {

namespace {

// Blanks after the longest text of a column, plus one: the next column starts this far on.
constexpr std::size_t ColumnGap = 3;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The number of decimal digits of a size.
std::size_t DecimalLength(std::uint32_t value) {
    std::size_t length = 1;
    while (value >= 10) {
        value /= 10;
        ++length;
    }
    return length;
}

// The width of a cell's text, without making the text.
std::size_t CellWidth(const VariableRow& row, VariableColumn column) {
    const VariableItem& variable = *row.variable;
    switch (column) {
        case NameColumn:
            return variable.Name.size();
        case SizeColumn:
            return DecimalLength(variable.Size);
        case AddressColumn: {
            std::size_t digits = 4;  // "$" and at least four hexadecimal digits
            for (std::uint32_t rest = variable.Address >> 16; rest != 0; rest >>= 4) ++digits;
            return 1 + digits;
        }
        case UnitColumn:
            return variable.Module.size();
        case ProcedureColumn:
            return ProcedureText(variable.Procedure).size();
        case OverlaidColumn:
            return row.overlaidPercent ? 4 : 0;
        case VariableColumnCount:
            break;
    }
    return 0;
}

}  // namespace

std::string ReportProjectName(const std::string& ProjectFileName) {
    return FileNameWithoutExtension(ProjectFileName);
}

TextReport UnitsReport(const std::string& ProjectFileName, const std::vector<std::string>& unitList) {
    TextReport report;
    report.Title = "Units of project " + Quoted(ReportProjectName(ProjectFileName));
    const std::string rule(report.Title.size(), '-');
    report.Lines.reserve(unitList.size() + 5);
    report.Lines.push_back(report.Title);
    report.Lines.push_back(rule);
    report.Lines.push_back(UnitListHeader);
    report.Lines.push_back(rule);
    for (const std::string& unit : unitList) report.Lines.push_back(unit);
    report.Lines.push_back(rule);
    return report;
}

std::array<std::size_t, VariableColumnCount> VariablesReportColumnEnds(const std::vector<VariableRow>& rows) {
    // Held in std::size_t rather than 8 bits: long names (library statics, string constants)
    // must not make the report impossible.
    std::array<std::size_t, VariableColumnCount> ColumnEnd{};
    for (std::size_t c = 0; c < VariableColumnCount; ++c) ColumnEnd[c] = VariableTableHeaders[c].size();
    for (const VariableRow& row : rows) {
        for (std::size_t c = 0; c < VariableColumnCount; ++c) {
            ColumnEnd[c] = std::max(ColumnEnd[c], CellWidth(row, VariableColumn(c)));
        }
    }
    for (std::size_t c = 0; c < VariableColumnCount; ++c) {
        ColumnEnd[c] += ColumnGap;
        if (c >= 1) ColumnEnd[c] += ColumnEnd[c - 1];
    }
    return ColumnEnd;
}

namespace {

std::string VariablesReportTitle(const std::string& ProjectFileName, const std::string& SelectedModuleName) {
    return "Variables of project " + Quoted(ReportProjectName(ProjectFileName)) + ", unit " +
           Quoted(SelectedModuleName);
}

// The lines of the variables report after its title, each handed to `sink` as a view of a buffer
// that the next line reuses: the rule, the header, the rule, one line per row, the rule.
template <class LineSink>
void VariablesReportBody(const std::vector<VariableRow>& rows, LineSink&& sink) {
    const auto ColumnEnd = VariablesReportColumnEnds(rows);
    // As long as a line whose last cell is a longest one: that cell starts at ColumnEnd[4] and
    // ColumnEnd[5] counts its gap of 3 after it.
    const std::string rule(ColumnEnd[VariableColumnCount - 1] - 4, '-');
    sink(std::string_view(rule));
    // Every column starts at the end of the one before (the texts are never wider than their
    // column, whose end counts the gap after the longest), padded with blanks up to there even
    // when its text is empty. Cells are appended where they stand, with no text made per cell.
    auto padTo = [&ColumnEnd](std::string& line, std::size_t column) {
        const std::size_t start = column == 0 ? 0 : ColumnEnd[column - 1] - 1;
        if (line.size() < start) line.append(start - line.size(), ' ');
    };
    std::string line;
    for (std::size_t c = 0; c < VariableColumnCount; ++c) {
        padTo(line, c);
        line += VariableTableHeaders[c];
    }
    sink(std::string_view(line));
    sink(std::string_view(rule));
    char number[32];
    for (const VariableRow& row : rows) {
        const VariableItem& variable = *row.variable;
        line.clear();
        line += variable.Name;
        padTo(line, SizeColumn);
        line.append(number,
                    std::size_t(std::to_chars(number, number + sizeof number, variable.Size).ptr - number));
        padTo(line, AddressColumn);
        line += AddressText(variable.Address);
        padTo(line, UnitColumn);
        line += variable.Module;
        padTo(line, ProcedureColumn);
        line += ProcedureText(variable.Procedure);
        padTo(line, OverlaidColumn);
        if (row.overlaidPercent) line += OverlaidText(row.overlaidPercent);
        sink(std::string_view(line));
    }
    sink(std::string_view(rule));
}

}  // namespace

TextReport VariablesReport(const std::string& ProjectFileName, const std::string& SelectedModuleName,
                           const std::vector<VariableRow>& rows) {
    TextReport report;
    report.Title = VariablesReportTitle(ProjectFileName, SelectedModuleName);
    report.Lines.reserve(rows.size() + 5);
    report.Lines.push_back(report.Title);
    VariablesReportBody(rows, [&report](std::string_view line) { report.Lines.emplace_back(line); });
    return report;
}

void WriteVariablesReport(const std::string& ProjectFileName, const std::string& SelectedModuleName,
                          const std::vector<VariableRow>& rows, std::ostream& out) {
    // The lines gather in one buffer that is written whenever it holds a good piece: few writes,
    // and never the whole report in memory at once.
    constexpr std::size_t Piece = std::size_t(1) << 16;
    std::string text;
    text.reserve(2 * Piece);
    auto append = [&text, &out](std::string_view line) {
        text.append(line);
        text.push_back('\n');
        if (text.size() >= Piece) {
            out.write(text.data(), std::streamsize(text.size()));
            text.clear();
        }
    };
    append(VariablesReportTitle(ProjectFileName, SelectedModuleName));
    VariablesReportBody(rows, append);
    out.write(text.data(), std::streamsize(text.size()));
}

TextReport VariablesReport(const std::string& ProjectFileName, const std::string& SelectedModuleName,
                           const std::vector<VariableRow>& rows, const std::string& nameFilter) {
    TextReport report = VariablesReport(ProjectFileName, SelectedModuleName, rows);
    if (nameFilter.empty()) return report;
    // Only the title grows; the rules keep the width of the columns.
    report.Title += ", names containing " + Quoted(nameFilter);
    report.Lines.front() = report.Title;
    return report;
}

}  // namespace kavrel
