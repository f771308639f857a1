// Per-unit totals: variables, bytes, RAM in use, code and constants sizes of every entry of the unit list.
#include "core/reports/UnitTotals.h"

#include <algorithm>
#include <tuple>

namespace kavrel {

UnitTotalsTable::UnitTotalsTable(const AnalysisTables& tables, const std::vector<std::string>& unitList) {
    rows_.reserve(unitList.size());
    for (const std::string& unit : unitList) rows_.push_back(UnitTotals{unit});
    index();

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
    ranges.reserve(tables.variables.size());
    for (const VariableItem& variable : tables.variables) {
        ++all.variables;
        all.bytes += variable.size;
        if (variable.unit != UnknownUnit) {
            ++withoutUnknown.variables;
            withoutUnknown.bytes += variable.size;
        }
        auto found = index_.find(variable.unit);
        if (found == index_.end() || variable.unit == AllUnits || variable.unit == AllWithoutUnknown)
            continue;
        UnitTotals& own = rows_[found->second];
        ++own.variables;
        own.bytes += variable.size;
        ranges.push_back(
            Range{found->second, variable.address, std::uint64_t(variable.address) + variable.size});
    }
    std::sort(ranges.begin(), ranges.end());
    // Per unit: the union of its ranges, counted in one pass over them in address order.
    for (std::size_t i = 0; i < ranges.size();) {
        const std::size_t row = ranges[i].row;
        DistinctAddressCounter distinct;
        for (; i < ranges.size() && ranges[i].row == row; ++i) distinct.add(ranges[i].begin, ranges[i].end);
        rows_[row].ramInUse = distinct.count();
    }

    const auto unknown = index_.find(UnknownUnit);
    // A routine of unknown size adds nothing to the code sizes and is counted apart.
    auto addCode = [](UnitTotals& totals, const RoutineItem& procedure) {
        if (procedure.codeSize)
            totals.codeSize += *procedure.codeSize;
        else
            ++totals.routinesOfUnknownSize;
    };
    for (const RoutineItem& procedure : tables.routines) {
        addCode(all, procedure);
        // A routine whose unit/module was not found has an empty Module: it is "_Unknown__"'s.
        if (procedure.unit.empty() || procedure.unit == UnknownUnit) {
            if (unknown != index_.end()) addCode(rows_[unknown->second], procedure);
            continue;
        }
        addCode(withoutUnknown, procedure);
        auto found = index_.find(procedure.unit);
        if (found != index_.end()) addCode(rows_[found->second], procedure);
    }

    for (const ConstantItem& constant : tables.constants) {
        all.constantsSize += constant.size;
        if (constant.unit.empty() || constant.unit == UnknownUnit) {
            if (unknown != index_.end()) rows_[unknown->second].constantsSize += constant.size;
            continue;
        }
        withoutUnknown.constantsSize += constant.size;
        auto found = index_.find(constant.unit);
        if (found != index_.end()) rows_[found->second].constantsSize += constant.size;
    }

    all.ramInUse = withoutUnknown.ramInUse = tables.addressUse.addressesInUse();
    for (auto [name, totals] : {std::pair{&AllUnits, &all}, std::pair{&AllWithoutUnknown, &withoutUnknown}}) {
        auto found = index_.find(*name);
        if (found == index_.end()) continue;
        totals->name = *name;
        rows_[found->second] = *totals;
    }
}

UnitTotalsTable::UnitTotalsTable(std::vector<UnitTotals> rows) : rows_(std::move(rows)) { index(); }

void UnitTotalsTable::index() {
    index_.clear();
    index_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) index_.emplace(rows_[i].name, i);  // keeps the first
}

const UnitTotals* UnitTotalsTable::find(std::string_view unit) const {
    auto found = index_.find(std::string(unit));
    return found == index_.end() ? nullptr : &rows_[found->second];
}

}  // namespace kavrel
