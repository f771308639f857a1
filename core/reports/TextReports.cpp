// The units report and the variables report: plain text lines made from the typed rows.
#include "core/reports/TextReports.h"

#include "core/text/FileNames.h"
#include "core/text/Prefetch.h"
#include "core/text/TwoThreads.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <ostream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace kavrel {

namespace {

// Blanks after the longest text of a column, plus one: the next column starts this far on.
constexpr std::size_t ColumnGap = 3;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Every column of the variables report starts at the end of the one before (the texts are never
// wider than their column, whose end counts the gap after the longest), padded with blanks up to
// there even when its text is empty. Cells are appended where they stand, with no text made per
// cell.
template <class ColumnEnds>
void PadToColumn(const ColumnEnds& columnEnd, std::string& line, std::size_t column) {
    const std::size_t start = column == 0 ? 0 : columnEnd[column - 1] - 1;
    if (line.size() < start) line.append(start - line.size(), ' ');
}

// The number of decimal digits of a size.
std::size_t DecimalLength(std::uint32_t value) {
    std::size_t length = 1;
    while (value >= 10) {
        value /= 10;
        ++length;
    }
    return length;
}

// Rows in an order of their own visit their variables all over the table: the variable some
// rows ahead (both cache lines of its record) is asked for before it is needed.
inline void AskAhead(const std::vector<VariableRow>& rows, std::size_t r) {
    constexpr std::size_t ahead = 8;
    if (r + ahead < rows.size()) {
        const char* const record = reinterpret_cast<const char*>(rows[r + ahead].variable);
        AskForMemory(record);
        AskForMemory(record + 64);
    }
}

// The width of a cell's text, without making the text.
std::size_t CellWidth(const VariableRow& row, VariableColumn column) {
    const VariableItem& variable = *row.variable;
    switch (column) {
        case NameColumn:
            return variable.name.size();
        case SizeColumn:
            return DecimalLength(variable.size);
        case AddressColumn: {
            std::size_t digits = 4;  // "$" and at least four hexadecimal digits
            for (std::uint32_t rest = variable.address >> 16; rest != 0; rest >>= 4) ++digits;
            return 1 + digits;
        }
        case UnitColumn:
            return variable.unit.size();
        case RoutineColumn:
            return RoutineText(variable.routine).size();
        case OverlaidColumn:
            return row.overlaidPercent ? 4 : 0;
        case VariableColumnCount:
            break;
    }
    return 0;
}

}  // namespace

std::string ReportProjectName(const std::string& projectFileName) {
    return FileNameWithoutExtension(projectFileName);
}

TextReport UnitsReport(const std::string& projectFileName, const std::vector<std::string>& unitList) {
    TextReport report;
    report.title = "Units of project " + Quoted(ReportProjectName(projectFileName));
    const std::string rule(report.title.size(), '-');
    report.lines.reserve(unitList.size() + 5);
    report.lines.push_back(report.title);
    report.lines.push_back(rule);
    report.lines.push_back(UnitListHeader);
    report.lines.push_back(rule);
    for (const std::string& unit : unitList) report.lines.push_back(unit);
    report.lines.push_back(rule);
    return report;
}

std::array<std::size_t, VariableColumnCount> VariablesReportColumnEnds(const std::vector<VariableRow>& rows) {
    // Held in std::size_t rather than 8 bits: long names (library statics, string constants)
    // must not make the report impossible.
    std::array<std::size_t, VariableColumnCount> columnEnd{};
    for (std::size_t c = 0; c < VariableColumnCount; ++c) columnEnd[c] = VariableTableHeaders[c].size();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        AskAhead(rows, r);
        for (std::size_t c = 0; c < VariableColumnCount; ++c) {
            columnEnd[c] = std::max(columnEnd[c], CellWidth(rows[r], VariableColumn(c)));
        }
    }
    for (std::size_t c = 0; c < VariableColumnCount; ++c) {
        columnEnd[c] += ColumnGap;
        if (c >= 1) columnEnd[c] += columnEnd[c - 1];
    }
    return columnEnd;
}

namespace {

std::string VariablesReportTitle(const std::string& projectFileName, const std::string& selectedModuleName) {
    return "Variables of project " + Quoted(ReportProjectName(projectFileName)) + ", unit " +
           Quoted(selectedModuleName);
}

// The lines of the variables report after its title, each handed to `sink` as a view of a buffer
// that the next line reuses: the rule, the header, the rule, one line per row, the rule. The rows'
// lines may be made elsewhere: rowLines(columnEnds, sink) then hands them to the sink.
template <class LineSink, class RowLines>
void VariablesReportBody(const std::vector<VariableRow>& rows, LineSink&& sink, RowLines&& rowLines) {
    const auto columnEnd = VariablesReportColumnEnds(rows);
    // As long as a line whose last cell is a longest one: that cell starts at ColumnEnd[4] and
    // ColumnEnd[5] counts its gap of 3 after it.
    const std::string rule(columnEnd[VariableColumnCount - 1] - 4, '-');
    sink(std::string_view(rule));
    std::string line;
    for (std::size_t c = 0; c < VariableColumnCount; ++c) {
        PadToColumn(columnEnd, line, c);
        line += VariableTableHeaders[c];
    }
    sink(std::string_view(line));
    sink(std::string_view(rule));
    rowLines(columnEnd, sink);
    sink(std::string_view(rule));
}

// Appends the line of a row to `text`, with a line break when `lineBreak`. Every cell fits its
// column (the columns are as wide as their longest text and a gap), so each starts where its
// column starts: the line is blanks up to the last column, the cells copied over them, and the
// Overlaid text, if any.
template <class ColumnEnds>
void AppendRowLine(const VariableRow& row, const ColumnEnds& columnEnd, std::string& text, bool lineBreak) {
    const VariableItem& variable = *row.variable;
    auto columnStart = [&](std::size_t column) { return column == 0 ? 0 : columnEnd[column - 1] - 1; };
    const std::size_t lastStart = columnStart(OverlaidColumn);
    // The Overlaid text: the share right-aligned in three places, and "%".
    char overlaid[16];
    std::size_t overlaidLength = 0;
    if (row.overlaidPercent) {
        char digits[12];
        const std::size_t count =
            std::size_t(std::to_chars(digits, digits + sizeof digits, *row.overlaidPercent).ptr - digits);
        while (overlaidLength + count < 3) overlaid[overlaidLength++] = ' ';
        std::memcpy(overlaid + overlaidLength, digits, count);
        overlaidLength += count;
        overlaid[overlaidLength++] = '%';
    }
    const std::size_t begin = text.size();
    const std::size_t length = lastStart + overlaidLength + (lineBreak ? 1 : 0);
    text.resize(begin + length, ' ');
    char* const line = text.data() + begin;
    auto put = [&](std::size_t column, std::string_view cell) {
        std::memcpy(line + columnStart(column), cell.data(), cell.size());
    };
    put(NameColumn, variable.name);
    char number[16];
    put(SizeColumn,
        std::string_view(
            number, std::size_t(std::to_chars(number, number + sizeof number, variable.size).ptr - number)));
    // "$" and at least four upper-case hexadecimal digits.
    static constexpr char digits[] = "0123456789ABCDEF";
    char address[12];
    char* at = address + sizeof address;
    std::uint32_t rest = variable.address;
    do {
        *--at = digits[rest & 15];
        rest >>= 4;
    } while (rest != 0 || address + sizeof address - at < 4);
    *--at = '$';
    put(AddressColumn, std::string_view(at, std::size_t(address + sizeof address - at)));
    put(UnitColumn, variable.unit);
    put(RoutineColumn, RoutineText(variable.routine));
    std::memcpy(line + lastStart, overlaid, overlaidLength);
    if (lineBreak) line[length - 1] = '\n';
}

// The lines of the rows [begin, end), each handed to `sink` as a view of a buffer that the next
// line reuses.
template <class ColumnEnds, class LineSink>
void VariablesReportRowLines(const std::vector<VariableRow>& rows, std::size_t begin, std::size_t end,
                             const ColumnEnds& columnEnd, LineSink&& sink) {
    std::string line;
    for (std::size_t r = begin; r < end; ++r) {
        line.clear();
        AppendRowLine(rows[r], columnEnd, line, false);
        sink(std::string_view(line));
    }
}

// The lines of the rows [begin, end), each with its line break, appended to `text`; `flush` is
// called whenever text has grown by a good piece.
template <class ColumnEnds, class Flush>
void AppendRowLines(const std::vector<VariableRow>& rows, std::size_t begin, std::size_t end,
                    const ColumnEnds& columnEnd, std::string& text, Flush&& flush) {
    for (std::size_t r = begin; r < end; ++r) {
        AskAhead(rows, r);
        AppendRowLine(rows[r], columnEnd, text, true);
        flush();
    }
}

template <class LineSink>
void VariablesReportBody(const std::vector<VariableRow>& rows, LineSink&& sink) {
    VariablesReportBody(rows, sink, [&rows](const auto& columnEnds, auto& lineSink) {
        VariablesReportRowLines(rows, 0, rows.size(), columnEnds, lineSink);
    });
}

}  // namespace

TextReport VariablesReport(const std::string& projectFileName, const std::string& selectedModuleName,
                           const std::vector<VariableRow>& rows) {
    TextReport report;
    report.title = VariablesReportTitle(projectFileName, selectedModuleName);
    report.lines.reserve(rows.size() + 5);
    report.lines.push_back(report.title);
    VariablesReportBody(rows, [&report](std::string_view line) { report.lines.emplace_back(line); });
    return report;
}

void WriteVariablesReport(const std::string& projectFileName, const std::string& selectedModuleName,
                          const std::vector<VariableRow>& rows, std::ostream& out) {
    // The lines gather in one buffer that is written whenever it holds a good piece: few writes,
    // and never the whole report in memory at once.
    constexpr std::size_t piece = std::size_t(1) << 16;
    std::string text;
    text.reserve(2 * piece);
    auto flushPiece = [&text, &out] {
        if (text.size() >= piece) {
            out.write(text.data(), std::streamsize(text.size()));
            text.clear();
        }
    };
    auto append = [&text, &flushPiece](std::string_view line) {
        text.append(line);
        text.push_back('\n');
        flushPiece();
    };
    append(VariablesReportTitle(projectFileName, selectedModuleName));
    VariablesReportBody(rows, append, [&](const auto& columnEnds, auto& /*sink*/) {
        // The rows' lines go straight into text, not through the sink. Many rows: the lines of
        // the second half are made on a thread of their own, into one buffer, while those of the
        // first are made and written here.
        const std::size_t half =
            rows.size() >= TwoThreadsFromItems && SecondProcessor() ? rows.size() / 2 : rows.size();
        std::string secondHalf;
        std::exception_ptr secondError;
        std::thread second;
        if (half < rows.size()) {
            try {
                second = std::thread([&] {
                    try {
                        secondHalf.reserve((rows.size() - half) * (columnEnds[VariableColumnCount - 1] + 1));
                        AppendRowLines(rows, half, rows.size(), columnEnds, secondHalf, [] {});
                    } catch (...) {
                        secondError = std::current_exception();
                    }
                });
            } catch (const std::system_error&) {
            }
        }
        const std::size_t firstEnd = second.joinable() ? half : rows.size();
        try {
            AppendRowLines(rows, 0, firstEnd, columnEnds, text, flushPiece);
        } catch (...) {
            if (second.joinable()) second.join();
            throw;
        }
        if (!second.joinable()) return;
        second.join();
        if (secondError) std::rethrow_exception(secondError);
        out.write(text.data(), std::streamsize(text.size()));
        text.clear();
        out.write(secondHalf.data(), std::streamsize(secondHalf.size()));
    });
    out.write(text.data(), std::streamsize(text.size()));
}

TextReport VariablesReport(const std::string& projectFileName, const std::string& selectedModuleName,
                           const std::vector<VariableRow>& rows, const std::string& nameFilter) {
    TextReport report = VariablesReport(projectFileName, selectedModuleName, rows);
    if (nameFilter.empty()) return report;
    // Only the title grows; the rules keep the width of the columns.
    report.title += ", names containing " + Quoted(nameFilter);
    report.lines.front() = report.title;
    return report;
}

}  // namespace kavrel
