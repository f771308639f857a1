// The rows of the Routines and Constants views of a unit, typed, with their four orders, texts and reports.
#include "core/reports/ProgramRows.h"

#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "core/text/QuickSortScheme.h"

#include <algorithm>

namespace kavrel {

namespace {

template <class T>
int CompareValues(const T& a, const T& b) {
    // Needs only operator<. For optionals an empty one is less than any value, which decides where
    // unknown sizes and addresses land in SortProgramRows.
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsShownIn(std::string_view module, std::string_view selectedUnit) {
    if (module == selectedUnit || selectedUnit == AllUnits) return true;
    // The selection without unknowns still takes every other module; UnknownUnit's rows are shown
    // when it is selected itself or with AllUnits.
    return selectedUnit == AllWithoutUnknown && module != UnknownUnit;
}

constexpr std::size_t ColumnGap = 3;

}  // namespace

ProgramOrder ProgramOrderAt(int index) {
    // An index out of range, negative ones included, falls back to the order by name instead of
    // making an invalid enum value.
    return index >= 0 && index < ProgramOrderCount ? static_cast<ProgramOrder>(index) : ProgramOrder::Name;
}

std::vector<ProgramRow> ProgramRowsOf(const AnalysisTables& tables, ProgramTable table,
                                      std::string_view selectedUnit) {
    std::vector<ProgramRow> rows;
    if (table == ProgramTable::Routines) {
        rows.reserve(tables.routines.size());
        for (std::size_t entry = 0; entry < tables.routines.size(); ++entry) {
            // The row is given a view of the unit's text, not a copy made here, so the tables must
            // stay alive and unchanged while the rows are in use.
            const RoutineItem& procedure = tables.routines[entry];
            // A routine whose unit/module was not found is "_Unknown__"'s, as in the unit totals.
            const std::string_view module =
                procedure.unit.empty() ? std::string_view(UnknownUnit) : std::string_view(procedure.unit);
            if (!IsShownIn(module, selectedUnit)) continue;
            // `entry` is the position in the table, not among the rows, so it still leads back to
            // the routine after filtering and sorting: with routine 1 hidden, the rows carry 0 and
            // 2.
            rows.push_back(ProgramRow{RoutineText(procedure.name), module, procedure.codeSize,
                                      procedure.address, std::uint32_t(entry)});
        }
    } else {
        rows.reserve(tables.constants.size());
        for (std::size_t entry = 0; entry < tables.constants.size(); ++entry) {
            const ConstantItem& constant = tables.constants[entry];
            // A constant is matched by its unit as it stands; an empty one is not turned into
            // UnknownUnit as for routines.
            if (!IsShownIn(constant.unit, selectedUnit)) continue;
            rows.push_back(ProgramRow{constant.name, constant.unit, std::uint64_t(constant.size),
                                      constant.address, std::uint32_t(entry)});
        }
    }
    return rows;
}

void SortProgramRows(std::vector<ProgramRow>& rows, ProgramOrder order) {
    if (rows.size() < 2) return;
    // A few hundred rows at most in a real listing (65,536 at the most): the texts are compared
    // where they lie.
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        // The scheme hands over positions, not rows, and they are looked up at each call because
        // swaps change what lies there.
        const ProgramRow& x = rows[std::size_t(i)];
        const ProgramRow& y = rows[std::size_t(j)];
        int result = 0;
        switch (order) {
            case ProgramOrder::Name:
                // The result stays 0, so the name comparison below decides.
                break;
            case ProgramOrder::Size:
                // Negated for the largest first, which also puts unknown sizes last: 40, 10,
                // unknown.
                result = -CompareValues(x.size, y.size);
                break;
            case ProgramOrder::Address:
                // Lowest address first, with unknown addresses before all known ones.
                result = CompareValues(x.address, y.address);
                break;
            case ProgramOrder::Unit:
                result = CompareOrderText(x.unit, y.unit);
                break;
        }
        // Ties in the chosen order are settled by name, then by unit. Rows equal in both compare
        // as 0, and their order is left to the sort scheme.
        if (result == 0) result = CompareOrderText(x.name, y.name);
        if (result == 0) result = CompareOrderText(x.unit, y.unit);
        return result;
    };
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        std::swap(rows[std::size_t(i)], rows[std::size_t(j)]);
    };
    // Both bounds are inclusive, hence the last index rather than the size.
    QuickSortScheme(0, std::ptrdiff_t(rows.size()) - 1, compare, swap);
}

std::string ProgramSizeText(const std::optional<std::uint64_t>& size) {
    return size ? std::to_string(*size) : std::string(UnknownFigureText);
}

std::string ProgramAddressText(const std::optional<std::uint32_t>& address) {
    return address ? AddressText(*address) : std::string(UnknownFigureText);
}

// WriteProgramCsv and ProgramReport both take their cells from here, so a change of text shows in
// both.
std::string ProgramCellText(const ProgramRow& row, ProgramColumn column) {
    switch (column) {
        case ProgramNameColumn:
            return std::string(row.name);
        case ProgramSizeColumn:
            return ProgramSizeText(row.size);
        case ProgramAddressColumn:
            return ProgramAddressText(row.address);
        case ProgramUnitColumn:
            return std::string(row.unit);
        // This is the number of columns, not a column; it yields the empty text below.
        case ProgramColumnCount:
            break;
    }
    return std::string();
}

TextReport ProgramReport(const std::string& projectFileName, ProgramTable table,
                         const std::string& selectedUnit, const std::vector<ProgramRow>& rows,
                         const std::string& nameFilter) {
    // Every column ends at the sum of the longest texts (header included) up to it, plus a gap of 3
    // after each, as in the variables report.
    std::array<std::size_t, ProgramColumnCount> columnEnd{};
    // Starting from the headers keeps the columns wide enough for them even when there are no
    // rows.
    for (std::size_t c = 0; c < ProgramColumnCount; ++c) columnEnd[c] = ProgramTableHeaders[c].size();
    std::vector<std::array<std::string, ProgramColumnCount>> cells;
    cells.reserve(rows.size());
    for (const ProgramRow& row : rows) {
        std::array<std::string, ProgramColumnCount> line;
        for (std::size_t c = 0; c < ProgramColumnCount; ++c) {
            line[c] = ProgramCellText(row, ProgramColumn(c));
            columnEnd[c] = std::max(columnEnd[c], line[c].size());
        }
        cells.push_back(std::move(line));
    }
    for (std::size_t c = 0; c < ProgramColumnCount; ++c) {
        columnEnd[c] += ColumnGap;
        // Turns widths into running ends. Longest texts of 8, 4, 7 and 11 become 11, 7, 10 and 14
        // with the gap, then ends of 11, 18, 28 and 42.
        if (c >= 1) columnEnd[c] += columnEnd[c - 1];
    }
    // The last column starts one before the previous end and its gap of 3 is not drawn, so 4 less
    // is where its longest text stops: 42 gives a rule of 38, which is 27 + 11. The gaps alone sum
    // to 12, so the subtraction can't wrap.
    const std::string rule(columnEnd[ProgramColumnCount - 1] - 4, '-');
    auto lineOf = [&columnEnd](const auto& texts) {
        std::string line;
        for (std::size_t c = 0; c < ProgramColumnCount; ++c) {
            // Ends of 11, 18 and 28 give starts of 10, 17 and 27. The first column therefore has
            // two blanks after its longest text and the others three.
            const std::size_t start = c == 0 ? 0 : columnEnd[c - 1] - 1;
            // Pads up to the column's start. The ends were measured over these same texts, so a
            // line is never already past it.
            if (line.size() < start) line.append(start - line.size(), ' ');
            line += texts[c];
        }
        return line;
    };

    TextReport report;
    report.title = std::string(table == ProgramTable::Routines ? "Routines" : "Constants") +
                   " of project \"" + ReportProjectName(projectFileName) + "\", unit \"" + selectedUnit +
                   "\"";
    if (!nameFilter.empty()) report.title += ", names containing \"" + nameFilter + "\"";
    // The 5 are the title, the header line and three rules.
    report.lines.reserve(rows.size() + 5);
    report.lines.push_back(report.title);
    report.lines.push_back(rule);
    report.lines.push_back(lineOf(ProgramTableHeaders));
    report.lines.push_back(rule);
    for (const auto& line : cells) report.lines.push_back(lineOf(line));
    report.lines.push_back(rule);
    return report;
}

std::uint64_t UnitRom(const UnitTotals& totals) { return totals.codeSize + totals.constantsSize; }

std::string UnitRomText(const UnitTotals& totals) { return std::to_string(UnitRom(totals)); }

std::string UnitRomToolTip(const UnitTotals& totals) {
    const std::uint64_t unknown = totals.routinesOfUnknownSize;
    // Says how many routines the code figure lacks, and nothing when there are none. Code of 120,
    // constants of 30 and 2 unknown routines read "120 in routines (2 of unknown size left out),
    // 30 in constants", while UnitRomText shows 150.
    const std::string leftOut =
        unknown == 0 ? std::string() : " (" + std::to_string(unknown) + " of unknown size left out)";
    return std::to_string(totals.codeSize) + " in routines" + leftOut + ", " +
           std::to_string(totals.constantsSize) + " in constants";
}

}  // namespace kavrel
