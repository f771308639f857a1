// The rows of the unit list and the variable table, typed, with the six orders and their texts.
#include "core/reports/VariableRows.h"

#include "core/text/ByteText.h"
#include "core/text/QuickSortScheme.h"
#include "core/text/SortKeys.h"
#include "core/text/TwoThreads.h"

#include <algorithm>
#include <functional>

namespace kavrel {

namespace {

// Three-way comparison built from < alone: -1, 0 or 1. SortRows negates the result to sort sizes
// downwards, which is always possible because it stays within these three values.
template <class T>
int CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// The range check comes before the cast, so -1 or 6 gives Name and no value without an enumerator
// reaches the switch in SortRows.
VariableOrder VariableOrderAt(int index) {
    return index >= 0 && index < VariableOrderCount ? static_cast<VariableOrder>(index) : VariableOrder::Name;
}

std::string AddressText(std::uint32_t address) {
    // "$" and at least four upper-case hexadecimal digits, without a format string.
    static constexpr char digits[] = "0123456789ABCDEF";
    // Eight digits are the most a 32-bit value needs, so with the "$" at most nine of the twelve
    // characters are used.
    char text[12];
    // The text is built backwards from the end, since the lowest digit comes out first. 0x1F
    // writes F, then 1, then two zeros for the minimum width, then the sign: "$001F". The body
    // runs before the test, so address 0 needs no special case and gives "$0000".
    char* end = text + sizeof text;
    char* at = end;
    do {
        *--at = digits[address & 15];
        address >>= 4;
    } while (address != 0 || end - at < 4);
    *--at = '$';
    return std::string(at, end);
}

std::string OverlaidText(std::optional<std::uint32_t> percent) {
    // None gives an empty cell, which stays distinct from a computed zero, "  0%".
    if (!percent) return std::string();
    // Padding to three characters makes the texts sort as the numbers do: " 33%" comes before
    // "100%", where "33%" would come after it.
    std::string text = std::to_string(*percent);
    while (text.size() < 3) text.insert(text.begin(), ' ');
    return text + "%";
}

std::optional<std::uint32_t> OverlaidPercent(const VariableItem& variable, const AddressUseMap& addressUse) {
    // The size test also guards the division below against zero.
    if (variable.unit == UnknownUnit || variable.size == 0) return std::nullopt;
    const std::uint64_t shared = addressUse.sharedAddresses(variable.address, variable.size);
    // The product is formed in 64 bits and the division rounds down: 1 shared address of 3 gives
    // 33, and 199 of 200 give 99, so 100 appears only when the whole variable is shared.
    return std::uint32_t(shared * 100 / variable.size);
}

namespace {

// The same for a variable of the tables, by its place there.
std::optional<std::uint32_t> OverlaidPercentAt(const AnalysisTables& tables, std::size_t index) {
    const VariableItem& variable = tables.variables[index];
    if (variable.unit == UnknownUnit || variable.size == 0) return std::nullopt;
    // The count is looked up by the variable's place in the table. The table's length goes along
    // with it, and when no count comes back the address range is queried instead.
    const std::optional<std::uint64_t> shared =
        tables.addressUse.sharedAddressesOfVariable(index, tables.variables.size());
    if (!shared) return OverlaidPercent(variable, tables.addressUse);
    return std::uint32_t(*shared * 100 / variable.size);
}

}  // namespace

std::string CellText(const VariableRow& row, VariableColumn column) {
    const VariableItem& variable = *row.variable;
    switch (column) {
        case NameColumn:
            return variable.name;
        case SizeColumn:
            return std::to_string(variable.size);
        case AddressColumn:
            return AddressText(variable.address);
        case UnitColumn:
            return variable.unit;
        case RoutineColumn:
            return std::string(RoutineText(variable.routine));
        case OverlaidColumn:
            return OverlaidText(row.overlaidPercent);
        // Not a real column: it is listed so that the switch names every enumerator, and it ends
        // in the empty text below.
        case VariableColumnCount:
            break;
    }
    return std::string();
}

bool IsShown(const VariableItem& variable, std::string_view selectedUnit) {
    // An exact match comes first, so selecting "_Unknown__" shows its own variables, which the
    // last test would refuse.
    if (variable.unit == selectedUnit) return true;
    if (selectedUnit == AllUnits) return true;
    return selectedUnit == AllWithoutUnknown && variable.unit != UnknownUnit;
}

std::vector<VariableRow> VariableRowsOf(const AnalysisTables& tables, std::string_view selectedUnit) {
    std::vector<VariableRow> rows;
    // Each row points into tables.variables, so anything that reallocates that vector leaves the
    // rows dangling. With everything selected, the row count is known beforehand and no filter is
    // needed.
    if (selectedUnit != AllUnits) {
        for (std::size_t i = 0; i < tables.variables.size(); ++i) {
            if (!IsShown(tables.variables[i], selectedUnit)) continue;
            rows.push_back(VariableRow{&tables.variables[i], OverlaidPercentAt(tables, i)});
        }
        return rows;
    }
    rows.resize(tables.variables.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = VariableRow{&tables.variables[i], OverlaidPercentAt(tables, i)};
    return rows;
}

namespace {

// Sorts the rows by order; `tables`, when given, holds every row's variable and their texts' ranks.
void SortRows(std::vector<VariableRow>& rows, VariableOrder order, const AnalysisTables* tables) {
    if (rows.size() < 2) return;
    // Reads through the unsorted rows, which must therefore keep their order until the sorted copy
    // replaces them at the end.
    auto variableAt = [&rows](std::size_t i) -> const VariableItem& { return *rows[i].variable; };
    std::vector<std::uint32_t> names;
    std::vector<std::uint32_t> procedures;
    if (tables != nullptr) {
        names.resize(rows.size());
        procedures.resize(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The pointer's distance from the start of the table is the variable's index there.
            // This holds only if every row points into this table, which RanksRows checks before
            // the table is passed in.
            const std::size_t index = std::size_t(rows[i].variable - tables->variables.data());
            names[i] = tables->variableNameRanks[index];
            procedures[i] = tables->variableProcedureRanks[index];
        }
    }
    // The two ranks at once: each only reads the rows.
    auto nameRanks = [&] {
        names = OrderTextRanks(rows.size(),
                               [&](std::size_t i) -> std::string_view { return variableAt(i).name; });
    };
    auto procedureRanks = [&] {
        procedures =
            OrderTextRanks(rows.size(), [&](std::size_t i) { return RoutineText(variableAt(i).routine); });
    };
    // Each of the two tasks writes its own vector, so they can run side by side. Both must be
    // finished before the entries below read the ranks.
    if (tables == nullptr && rows.size() >= TwoThreadsFromItems) {
        BothAtOnce(procedureRanks, nameRanks);
    } else if (tables == nullptr) {
        nameRanks();
        procedureRanks();
    }
    std::vector<std::uint32_t> units;
    // Unit ranks are needed for this order only, so the other orders skip the cost.
    if (order == VariableOrder::Unit) {
        units = OrderTextRanks(rows.size(),
                               [&](std::size_t i) -> std::string_view { return variableAt(i).unit; });
    }

    // One key per row and order: every comparison of the sort is one of integers. The primary key,
    // the name's rank and the procedure's rank, in that order of weight, make one 64-bit key where
    // the ranks fit 16 bits (there are never more variables): the sort's comparisons are then
    // without branches.
    struct Entry {
        std::uint64_t primary;  // larger first for the sizes, smaller first for everything else
        std::uint32_t name;
        std::uint32_t procedure;
        std::uint32_t index;
    };
    std::vector<Entry> entries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VariableItem& variable = variableAt(i);
        std::uint64_t primary = 0;
        switch (order) {
            case VariableOrder::Name:
                // The primary key repeats the name's rank here, so among equal names the procedure
                // decides.
                primary = names[i];
                break;
            case VariableOrder::Size:
                primary = variable.size;
                break;
            case VariableOrder::Address:
                primary = variable.address;
                break;
            case VariableOrder::Unit:
                primary = units[i];
                break;
            case VariableOrder::Routine:
                primary = procedures[i];
                break;
            // None (an empty cell) first, then the percentages upwards, as their texts sort.
            case VariableOrder::Overlaid:
                // Shifted by one to leave 0 for none: none gives 0, 0% gives 1 and 100% gives 101.
                primary = rows[i].overlaidPercent ? *rows[i].overlaidPercent + 1u : 0u;
                break;
        }
        entries[i] = Entry{primary, names[i], procedures[i], std::uint32_t(i)};
    }
    const bool largerFirst = order == VariableOrder::Size;
    // One entry outside these limits sends the whole sort to the field-by-field branch, since an
    // oversized field would spill into its neighbour in the packed key.
    const bool packed = std::all_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return entry.primary <= 0xFFFFFFFFu && entry.name <= 0xFFFFu && entry.procedure <= 0xFFFFu;
    });
    std::vector<std::uint32_t> sortedIndexes(rows.size());
    if (packed) {
        struct Packed {
            std::uint64_t key;
            std::uint32_t index;
        };
        std::vector<Packed> keys(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& entry = entries[i];
            // Sizes are mirrored so that an ascending sort puts the larger first: 10 becomes
            // 0xFFFFFFF5 and 2 becomes 0xFFFFFFFD. The name and procedure bits stay ascending.
            const std::uint64_t primary = largerFirst ? 0xFFFFFFFFu - entry.primary : entry.primary;
            // Address 0x20 with name rank 3 and procedure rank 1 gives 0x0000002000030001.
            keys[i] =
                Packed{(primary << 32) | (std::uint64_t(entry.name) << 16) | entry.procedure, entry.index};
        }
        // Releases the entries before sorting; from here on this branch may use only the keys.
        entries = std::vector<Entry>();
        // The sort passes positions, not values, so this reads whatever record currently stands
        // there. The swap moves the index together with its key.
        auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
            const std::uint64_t x = keys[std::size_t(i)].key;
            const std::uint64_t y = keys[std::size_t(j)].key;
            // The 64-bit difference could not be returned as an int without losing its sign, hence
            // the two tests.
            return int(x > y) - int(x < y);
        };
        auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
            std::swap(keys[std::size_t(i)], keys[std::size_t(j)]);
        };
        // The upper bound is inclusive. Two entries compare with the same sign in both branches,
        // so the choice of branch does not change where equal rows end.
        QuickSortSchemeOnTwoThreads(0, std::ptrdiff_t(keys.size()) - 1, compare, swap);
        for (std::size_t i = 0; i < keys.size(); ++i) sortedIndexes[i] = keys[i].index;
    } else {
        auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
            const Entry& x = entries[std::size_t(i)];
            const Entry& y = entries[std::size_t(j)];
            int result =
                largerFirst ? -CompareValues(x.primary, y.primary) : CompareValues(x.primary, y.primary);
            if (result == 0) result = CompareValues(x.name, y.name);
            if (result == 0) result = CompareValues(x.procedure, y.procedure);
            return result;
        };
        auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
            std::swap(entries[std::size_t(i)], entries[std::size_t(j)]);
        };
        QuickSortSchemeOnTwoThreads(0, std::ptrdiff_t(entries.size()) - 1, compare, swap);
        for (std::size_t i = 0; i < entries.size(); ++i) sortedIndexes[i] = entries[i].index;
    }
    // The indexes refer to the old order, so the rows are gathered in a second vector; writing in
    // place would overwrite rows still to be read.
    std::vector<VariableRow> sorted;
    sorted.reserve(rows.size());
    for (const std::uint32_t index : sortedIndexes) sorted.push_back(rows[index]);
    rows = std::move(sorted);
}

// Whether the tables rank every row's variable: rows made from them since their last analysis.
bool RanksRows(const AnalysisTables& tables, const std::vector<VariableRow>& rows) {
    const std::size_t count = tables.variables.size();
    // Rank vectors of another length than the variables cannot be indexed by a variable's place.
    if (tables.variableNameRanks.size() != count || tables.variableProcedureRanks.size() != count)
        return false;
    const VariableItem* const first = tables.variables.data();
    return std::all_of(rows.begin(), rows.end(), [&](const VariableRow& row) {
        // A row may point into some other table, and the built-in < gives no dependable order for
        // unrelated pointers, while std::less does. The accepted range is half-open: the address
        // just past the last variable is refused.
        return std::less_equal<const VariableItem*>()(first, row.variable) &&
               std::less<const VariableItem*>()(row.variable, first + count);
    });
}

}  // namespace

// Without tables, the name and procedure ranks are worked out from the rows' own texts.
void SortVariableRows(std::vector<VariableRow>& rows, VariableOrder order) { SortRows(rows, order, nullptr); }

void SortVariableRows(std::vector<VariableRow>& rows, VariableOrder order, const AnalysisTables& tables) {
    // A single row from elsewhere makes SortRows rank all rows anew, because stored and fresh
    // ranks could not be compared with each other.
    SortRows(rows, order, RanksRows(tables, rows) ? &tables : nullptr);
}

}  // namespace kavrel
