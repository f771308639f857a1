// The rows of the unit list and the variable table, typed, with the six orders and their texts.
#include "core/VariableRows.h"

#include "core/QuickSortScheme.h"
#include "core/SortKeys.h"

#include <algorithm>

namespace kavrel {

namespace {

// Selects the variables of a unit as typed rows, sorts them and turns single cells into text on
// demand. VariableRowsOf stores pointers into the tables with a ready percentage, SortVariableRows
// rearranges those rows by keys computed beforehand, and CellText formats a value when it is asked
// for. The tables must therefore stay alive and their variable list unchanged while rows are in
// use. Texts are compared through UpperByte, which changes only ASCII letters and leaves other
// bytes as they are.
inline unsigned char UpperByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

template <class T>
int CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Compares without making upper-case copies. The first differing byte decides; otherwise the
// shorter text comes first, so "ab" stands before "ABC", while "ab" and "AB" are equal.
int CompareOrderText(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = UpperByte(a[i]);
        const unsigned char y = UpperByte(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return CompareValues(a.size(), b.size());
}

VariableOrder OrderFromItemIndex(int itemIndex) {
    return itemIndex >= 0 && itemIndex < VariableOrderCount ? static_cast<VariableOrder>(itemIndex)
                                                            : VariableOrder::Name;
}

// Fills the buffer from its end, lowest digit first. 0x2F gives $002F and 0x12345 gives $12345;
// eight digits and the "$" fit in the 12 characters.
std::string AddressText(std::uint32_t address) {
    // "$" and at least four upper-case hexadecimal digits, without a format string.
    static constexpr char Digits[] = "0123456789ABCDEF";
    char text[12];
    char* end = text + sizeof text;
    char* at = end;
    do {
        *--at = Digits[address & 15];
        address >>= 4;
    } while (address != 0 || end - at < 4);
    *--at = '$';
    return std::string(at, end);
}

// Padding to three places makes the texts sort as the numbers do: "  7%", " 50%", "100%". Without
// a percentage the cell is empty.
std::string OverlaidText(std::optional<std::uint32_t> percent) {
    if (!percent) return std::string();
    std::string text = std::to_string(*percent);
    while (text.size() < 3) text.insert(text.begin(), ' ');
    return text + "%";
}

// Drops one leading underscore and no more. The result is a view into the argument, whose
// characters must outlive it.
std::string_view ProcedureText(std::string_view procedure) {
    if (!procedure.empty() && procedure[0] == '_') procedure.remove_prefix(1);
    return procedure;
}

// The share of the variable's own addresses that are shared, rounded down: 1 of 3 gives 33. A size
// of 0 has no percentage, which also keeps the division below from failing.
std::optional<std::uint32_t> OverlaidPercent(const VariableItem& variable, const AddressUseMap& addressUse) {
    if (variable.Module == UnknownModule || variable.Size == 0) return std::nullopt;
    const std::uint64_t shared = addressUse.SharedAddresses(variable.Address, variable.Size);
    return std::uint32_t(shared * 100 / variable.Size);
}

std::string CellText(const VariableRow& row, VariableColumn column) {
    const VariableItem& variable = *row.variable;
    switch (column) {
        case NameColumn: return variable.Name;
        case SizeColumn: return std::to_string(variable.Size);
        case AddressColumn: return AddressText(variable.Address);
        case UnitColumn: return variable.Module;
        case ProcedureColumn: return std::string(ProcedureText(variable.Procedure));
        case OverlaidColumn: return OverlaidText(row.overlaidPercent);
        case VariableColumnCount: break;
    }
    return std::string();
}

// An exact match is tested first, so the unknown module's variables still show when that module
// itself is selected.
bool IsShown(const VariableItem& variable, std::string_view selectedUnit) {
    if (variable.Module == selectedUnit) return true;
    if (selectedUnit == AllModules) return true;
    return selectedUnit == AllWithoutUnknown && variable.Module != UnknownModule;
}

std::vector<VariableRow> VariableRowsOf(const AnalysisTables& tables, std::string_view selectedUnit) {
    std::vector<VariableRow> rows;
    // Only with all modules selected is the number of rows known beforehand; for other selections
    // the vector grows as needed.
    rows.reserve(selectedUnit == AllModules ? tables.Variables.size() : 0);
    for (const VariableItem& variable : tables.Variables) {
        if (!IsShown(variable, selectedUnit)) continue;
        rows.push_back(VariableRow{&variable, OverlaidPercent(variable, tables.AddressUse)});
    }
    return rows;
}

// Sorts small entries instead of rows and rebuilds the rows at the end. Rows equal in the order,
// the name and the procedure stay where the quicksort scheme leaves them, so their sequence is not
// promised to be the original one.
void SortVariableRows(std::vector<VariableRow>& rows, VariableOrder order) {
    if (rows.size() < 2) return;
    const bool textOrder = order == VariableOrder::Name || order == VariableOrder::Unit ||
                           order == VariableOrder::Procedure;
    auto primaryText = [order](const VariableItem& variable) -> std::string_view {
        switch (order) {
            case VariableOrder::Unit: return variable.Module;
            case VariableOrder::Procedure: return ProcedureText(variable.Procedure);
            default: return variable.Name;
        }
    };
    // Keys computed once per row: numbers as they are, texts by their first eight bytes, so that
    // most comparisons look at no text at all.
    struct Entry {
        std::uint64_t number;  // the orders by a number
        PrefixKey16 text;      // the orders by a text
        PrefixKey16 name;
        std::uint64_t procedure;
        const VariableItem* variable;
        std::uint32_t index;
    };
    std::vector<Entry> entries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VariableItem& variable = *rows[i].variable;
        Entry& entry = entries[i];
        switch (order) {
            case VariableOrder::Size: entry.number = variable.Size; break;
            case VariableOrder::Address: entry.number = variable.Address; break;
            // None (an empty cell) first, then the percentages upwards, as their texts sort.
            case VariableOrder::Overlaid: entry.number = rows[i].overlaidPercent ? *rows[i].overlaidPercent + 1u : 0u; break;
            default: entry.number = 0; break;
        }
        // The order by name leaves this key unset, since the name key below does the same work.
        if (textOrder && order != VariableOrder::Name) entry.text = PrefixKey16(primaryText(variable), true);
        entry.name = PrefixKey16(variable.Name, true);
        entry.procedure = PrefixKey(ProcedureText(variable.Procedure), true);
        entry.variable = &variable;
        // Remembers the original row, because the entry itself moves during the sort.
        entry.index = std::uint32_t(i);
    }
    auto compareKeys = [](const PrefixKey16& a, const PrefixKey16& b) { return a == b ? 0 : (a < b ? -1 : 1); };
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        const Entry& x = entries[std::size_t(i)];
        const Entry& y = entries[std::size_t(j)];
        int result = 0;
        if (order == VariableOrder::Size) {
            // Turning the sign round is enough for the descending order, as CompareValues gives
            // only -1, 0 or 1.
            result = -CompareValues(x.number, y.number);  // larger first
        } else if (!textOrder) {
            result = CompareValues(x.number, y.number);
        } else if (order != VariableOrder::Name) {
            result = compareKeys(x.text, y.text);
            // Equal keys prove only that the beginnings agree, so the full texts must decide.
            if (result == 0) result = CompareOrderText(primaryText(*x.variable), primaryText(*y.variable));
        }
        // The order by name is its own first tie-break.
        if (result == 0) {
            result = compareKeys(x.name, y.name);
            if (result == 0) result = CompareOrderText(x.variable->Name, y.variable->Name);
        }
        if (result == 0) {
            // "Timer0_Init" and "Timer0_Isr" share their first eight bytes and so their key; only
            // the full comparison separates them. Both ways ignore ASCII case, as they must to
            // agree on one order.
            result = x.procedure != y.procedure
                         ? CompareValues(x.procedure, y.procedure)
                         : CompareOrderText(ProcedureText(x.variable->Procedure), ProcedureText(y.variable->Procedure));
        }
        return result;
    };
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) { std::swap(entries[std::size_t(i)], entries[std::size_t(j)]); };
    QuickSortScheme(0, std::ptrdiff_t(entries.size()) - 1, compare, swap);
    std::vector<VariableRow> sorted;
    sorted.reserve(rows.size());
    // `rows` is still in its old sequence here, so the saved index finds the right row. It is
    // replaced only after the copy is complete.
    for (const Entry& entry : entries) sorted.push_back(rows[entry.index]);
    rows = std::move(sorted);
}

// Sorts the names without regard to ASCII case. Names that are equal this way are all kept, and
// their sequence is left to the quicksort scheme.
std::vector<std::string> UnitListOf(const AnalysisTables& tables) {
    std::vector<std::string> units;
    units.reserve(tables.Modules.size());
    for (const ModuleItem& module : tables.Modules) units.push_back(module.Name);
    if (units.size() < 2) return units;
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        return CompareOrderText(units[std::size_t(i)], units[std::size_t(j)]);
    };
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) { std::swap(units[std::size_t(i)], units[std::size_t(j)]); };
    QuickSortScheme(0, std::ptrdiff_t(units.size()) - 1, compare, swap);
    return units;
}

}  // namespace kavrel
