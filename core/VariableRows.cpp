// The rows of the unit list and the variable table, typed, with the six orders and their texts.
#include "core/VariableRows.h"

#include "core/QuickSortScheme.h"
#include "core/SortKeys.h"

#include <algorithm>
#include <cstdio>

namespace kavrel {

namespace {

inline unsigned char UpperByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

template <class T>
int CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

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

std::string AddressText(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "$%04X", static_cast<unsigned>(address));
    return text;
}

std::string OverlaidText(std::optional<std::uint32_t> percent) {
    if (!percent) return std::string();
    std::string text = std::to_string(*percent);
    while (text.size() < 3) text.insert(text.begin(), ' ');
    return text + "%";
}

std::string_view ProcedureText(std::string_view procedure) {
    if (!procedure.empty() && procedure[0] == '_') procedure.remove_prefix(1);
    return procedure;
}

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

bool IsShown(const VariableItem& variable, std::string_view selectedUnit) {
    if (variable.Module == selectedUnit) return true;
    if (selectedUnit == AllModules) return true;
    return selectedUnit == AllWithoutUnknown && variable.Module != UnknownModule;
}

std::vector<VariableRow> VariableRowsOf(const AnalysisTables& tables, std::string_view selectedUnit) {
    std::vector<VariableRow> rows;
    rows.reserve(selectedUnit == AllModules ? tables.Variables.size() : 0);
    for (const VariableItem& variable : tables.Variables) {
        if (!IsShown(variable, selectedUnit)) continue;
        rows.push_back(VariableRow{&variable, OverlaidPercent(variable, tables.AddressUse)});
    }
    return rows;
}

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
        std::uint64_t primary;
        std::uint64_t nameKey;
        std::uint64_t procedureKey;
        const VariableItem* variable;
        std::uint32_t index;
    };
    std::vector<Entry> entries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VariableItem& variable = *rows[i].variable;
        std::uint64_t primary = 0;
        switch (order) {
            case VariableOrder::Size: primary = variable.Size; break;
            case VariableOrder::Address: primary = variable.Address; break;
            // None (an empty cell) first, then the percentages upwards, as their texts sort.
            case VariableOrder::Overlaid: primary = rows[i].overlaidPercent ? *rows[i].overlaidPercent + 1u : 0u; break;
            default: primary = PrefixKey(primaryText(variable), true); break;
        }
        entries[i] = Entry{primary, PrefixKey(variable.Name, true), PrefixKey(ProcedureText(variable.Procedure), true),
                           &variable, std::uint32_t(i)};
    }
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        const Entry& x = entries[std::size_t(i)];
        const Entry& y = entries[std::size_t(j)];
        int result;
        if (order == VariableOrder::Size) {
            result = -CompareValues(x.primary, y.primary);  // larger first
        } else if (!textOrder) {
            result = CompareValues(x.primary, y.primary);
        } else {
            result = x.primary != y.primary ? CompareValues(x.primary, y.primary)
                                            : CompareOrderText(primaryText(*x.variable), primaryText(*y.variable));
        }
        if (result == 0) {
            result = x.nameKey != y.nameKey ? CompareValues(x.nameKey, y.nameKey)
                                            : CompareOrderText(x.variable->Name, y.variable->Name);
        }
        if (result == 0) {
            result = x.procedureKey != y.procedureKey
                         ? CompareValues(x.procedureKey, y.procedureKey)
                         : CompareOrderText(ProcedureText(x.variable->Procedure), ProcedureText(y.variable->Procedure));
        }
        return result;
    };
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) { std::swap(entries[std::size_t(i)], entries[std::size_t(j)]); };
    QuickSortScheme(0, std::ptrdiff_t(entries.size()) - 1, compare, swap);
    std::vector<VariableRow> sorted;
    sorted.reserve(rows.size());
    for (const Entry& entry : entries) sorted.push_back(rows[entry.index]);
    rows = std::move(sorted);
}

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
