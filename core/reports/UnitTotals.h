// Per-unit totals: variables, bytes, RAM in use, code and constants sizes of every entry of the unit list.
#pragma once

#include "core/listing/AnalysisTables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kavrel {

// The totals of one entry of the unit list.
struct UnitTotals {
    std::string name;
    std::uint64_t variables = 0;  // the variables the table shows for the entry
    std::uint64_t bytes = 0;      // the sum of their sizes
    // Distinct addresses of its variables, overlaid bytes counted once. "All__" and
    // "All__without_Unknown" give the whole program's RAM in use (AddressUse.AddressesInUse():
    // the variables of "_Unknown__" left out); "_Unknown__" gives its own distinct addresses.
    std::uint64_t ramInUse = 0;
    // The sum of the routines' sizes, in the listing's program-memory units: "All__" every
    // routine, "All__without_Unknown" those with a unit/module, "_Unknown__" those without.
    std::uint64_t codeSize = 0;
    // The sum of the constants' sizes, divided among the entries as CodeSize is.
    std::uint64_t constantsSize = 0;
    // The routines whose size the listing does not give (a text that is no number in range),
    // divided as CodeSize is: CodeSize leaves them out.
    std::uint64_t routinesOfUnknownSize = 0;

    bool operator==(const UnitTotals&) const = default;
};

// The totals of every entry of a unit list, in the list's order, found by name too.
class UnitTotalsTable {
public:
    UnitTotalsTable() = default;
    // One sweep over the variables sorted by unit and address: n log n in the variables, linear
    // in the routines and the units.
    UnitTotalsTable(const AnalysisTables& tables, const std::vector<std::string>& unitList);
    // Rows read from elsewhere (a JSON report), in the given order.
    explicit UnitTotalsTable(std::vector<UnitTotals> rows);

    // One row per entry of the unit list, at the same index.
    const std::vector<UnitTotals>& rows() const { return rows_; }
    // The row of a unit (letter case counts), or nullptr.
    const UnitTotals* find(std::string_view unit) const;

private:
    void index();

    std::vector<UnitTotals> rows_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace kavrel
