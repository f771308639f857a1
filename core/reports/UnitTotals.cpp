// Per-unit totals: variables, bytes, RAM in use, code and constants sizes of every entry of the unit list.
#include "core/reports/UnitTotals.h"

#include <algorithm>
#include <tuple>

namespace kavrel {

UnitTotalsTable::UnitTotalsTable(const AnalysisTables& tables, const std::vector<std::string>& unitList) {
    rows_.reserve(unitList.size());
    for (const std::string& unit : unitList) rows_.push_back(UnitTotals{unit});
    Index();

    // The pseudo-units are made from the whole tables; the others from their own variables.
    UnitTotals all, withoutUnknown;
    // Index of the row of each variable's own unit, and its address range.
    struct Range {
        std::size_t row;
        std::uint64_t begin, end;
        bool operator<(const Range& other) const {
            return std::tie(row, begin, end) < std::tie(other.row, other.begin, other.end);
        }
    };
    std::vector<Range> ranges;
    ranges.reserve(tables.Variables.size());
    for (const VariableItem& variable : tables.Variables) {
        ++all.Variables;
        all.Bytes += variable.Size;
        if (variable.Unit != UnknownUnit) {
            ++withoutUnknown.Variables;
            withoutUnknown.Bytes += variable.Size;
        }
        auto found = index_.find(variable.Unit);
        if (found == index_.end() || variable.Unit == AllUnits || variable.Unit == AllWithoutUnknown)
            continue;
        UnitTotals& own = rows_[found->second];
        ++own.Variables;
        own.Bytes += variable.Size;
        ranges.push_back(
            Range{found->second, variable.Address, std::uint64_t(variable.Address) + variable.Size});
    }
    std::sort(ranges.begin(), ranges.end());
    // Per unit: the union of its ranges, counted in one pass over them in address order.
    for (std::size_t i = 0; i < ranges.size();) {
        const std::size_t row = ranges[i].row;
        DistinctAddressCounter distinct;
        for (; i < ranges.size() && ranges[i].row == row; ++i) distinct.Add(ranges[i].begin, ranges[i].end);
        rows_[row].RamInUse = distinct.Count();
    }

    const auto unknown = index_.find(UnknownUnit);
    // A routine of unknown size adds nothing to the code sizes and is counted apart.
    auto addCode = [](UnitTotals& totals, const RoutineItem& procedure) {
        if (procedure.CodeSize)
            totals.CodeSize += *procedure.CodeSize;
        else
            ++totals.RoutinesOfUnknownSize;
    };
    for (const RoutineItem& procedure : tables.Routines) {
        addCode(all, procedure);
        // A routine whose unit/module was not found has an empty Module: it is "_Unknown__"'s.
        if (procedure.Unit.empty() || procedure.Unit == UnknownUnit) {
            if (unknown != index_.end()) addCode(rows_[unknown->second], procedure);
            continue;
        }
        addCode(withoutUnknown, procedure);
        auto found = index_.find(procedure.Unit);
        if (found != index_.end()) addCode(rows_[found->second], procedure);
    }

    for (const ConstantItem& constant : tables.Constants) {
        all.ConstantsSize += constant.Size;
        if (constant.Unit.empty() || constant.Unit == UnknownUnit) {
            if (unknown != index_.end()) rows_[unknown->second].ConstantsSize += constant.Size;
            continue;
        }
        withoutUnknown.ConstantsSize += constant.Size;
        auto found = index_.find(constant.Unit);
        if (found != index_.end()) rows_[found->second].ConstantsSize += constant.Size;
    }

    all.RamInUse = withoutUnknown.RamInUse = tables.AddressUse.AddressesInUse();
    for (auto [name, totals] : {std::pair{&AllUnits, &all}, std::pair{&AllWithoutUnknown, &withoutUnknown}}) {
        auto found = index_.find(*name);
        if (found == index_.end()) continue;
        totals->Name = *name;
        rows_[found->second] = *totals;
    }
}

UnitTotalsTable::UnitTotalsTable(std::vector<UnitTotals> rows) : rows_(std::move(rows)) { Index(); }

void UnitTotalsTable::Index() {
    index_.clear();
    index_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) index_.emplace(rows_[i].Name, i);  // keeps the first
}

const UnitTotals* UnitTotalsTable::Find(std::string_view unit) const {
    auto found = index_.find(std::string(unit));
    return found == index_.end() ? nullptr : &rows_[found->second];
}

}  // namespace kavrel
