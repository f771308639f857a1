// The rows of the unit list and the variable table, typed, with the six orders and their texts.
#include "core/VariableRows.h"

#include "core/QuickSortScheme.h"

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
    auto primary = [order](const VariableRow& x, const VariableRow& y) {
        const VariableItem& a = *x.variable;
        const VariableItem& b = *y.variable;
        switch (order) {
            case VariableOrder::Name: return CompareOrderText(a.Name, b.Name);
            case VariableOrder::Size: return -CompareValues(a.Size, b.Size);  // larger first
            case VariableOrder::Address: return CompareValues(a.Address, b.Address);
            case VariableOrder::Unit: return CompareOrderText(a.Module, b.Module);
            case VariableOrder::Procedure:
                return CompareOrderText(ProcedureText(a.Procedure), ProcedureText(b.Procedure));
            case VariableOrder::Overlaid:
                // None (an empty cell) first, then the percentages upwards, as their texts sort.
                if (x.overlaidPercent.has_value() != y.overlaidPercent.has_value()) {
                    return x.overlaidPercent.has_value() ? 1 : -1;
                }
                return x.overlaidPercent ? CompareValues(*x.overlaidPercent, *y.overlaidPercent) : 0;
        }
        return 0;
    };
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        const VariableRow& x = rows[std::size_t(i)];
        const VariableRow& y = rows[std::size_t(j)];
        int result = primary(x, y);
        if (result == 0) result = CompareOrderText(x.variable->Name, y.variable->Name);
        if (result == 0) {
            result = CompareOrderText(ProcedureText(x.variable->Procedure), ProcedureText(y.variable->Procedure));
        }
        return result;
    };
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) { std::swap(rows[std::size_t(i)], rows[std::size_t(j)]); };
    QuickSortScheme(0, std::ptrdiff_t(rows.size()) - 1, compare, swap);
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
