// What is known about the one listing loaded: routines, variables, units/modules and address use.
#include "core/listing/AnalysisTables.h"

#include "core/text/ByteText.h"
#include "core/text/KavrelError.h"
#include "core/text/QuickSortScheme.h"
#include "core/text/SortKeys.h"
#include "core/text/TwoThreads.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace kavrel {

std::string_view RoutineText(std::string_view procedure) {
    if (!procedure.empty() && procedure[0] == '_') procedure.remove_prefix(1);
    return procedure;
}

void AnalysisTables::rankVariableTexts() {
    auto names = [this] {
        variableNameRanks = OrderTextRanks(
            variables.size(), [this](std::size_t i) -> std::string_view { return variables[i].name; });
    };
    auto procedures = [this] {
        variableProcedureRanks = OrderTextRanks(
            variables.size(), [this](std::size_t i) { return RoutineText(variables[i].routine); });
    };
    BothAtOnceFor(variables.size(), procedures, names);
}

void AddressUseMap::clear() {
    starts_.clear();
    counts_.clear();
    sharedBefore_.clear();
    sharedByVariable_.clear();
}

void AddressUseMap::build(const std::vector<VariableItem>& variables) {
    clear();
    // Every counted range [Address, Address + Size) becomes +1 at its start and -1 at its end;
    // one sweep over the sorted ends gives the segments of equal count. 64-bit ends: an address
    // near 0x1FFFFFFF with a size near 2^32 still has its end in range. Each end is one 64-bit
    // word: the address (at most 33 bits) above the variable's index (17 bits) and whether the
    // range starts there (the lowest bit); a table of more variables takes ends of two words.
    struct End {
        std::uint64_t at;
        std::uint32_t variable;
        std::int32_t change;
    };
    std::vector<End> ends;
    constexpr std::size_t packedVariables = std::size_t(1) << 17;
    if (variables.size() <= packedVariables) {
        std::vector<std::uint64_t> packed;
        packed.reserve(variables.size() * 2);
        for (std::size_t v = 0; v < variables.size(); ++v) {
            const VariableItem& variable = variables[v];
            if (variable.unit == UnknownUnit || variable.size == 0) continue;
            packed.push_back((std::uint64_t(variable.address) << 18) | (std::uint64_t(v) << 1) | 1u);
            packed.push_back(((std::uint64_t(variable.address) + variable.size) << 18) |
                             (std::uint64_t(v) << 1));
        }
        // Only the sums of the changes at each address count: their order there does not matter.
        RadixSortKeys(packed);
        ends.resize(packed.size());
        for (std::size_t i = 0; i < packed.size(); ++i) {
            const std::uint64_t end = packed[i];
            ends[i] =
                End{end >> 18, std::uint32_t((end >> 1) & (packedVariables - 1)), (end & 1u) != 0 ? 1 : -1};
        }
    } else {
        ends.reserve(variables.size() * 2);
        for (std::size_t v = 0; v < variables.size(); ++v) {
            const VariableItem& variable = variables[v];
            if (variable.unit == UnknownUnit || variable.size == 0) continue;
            ends.push_back(End{variable.address, std::uint32_t(v), 1});
            ends.push_back(End{std::uint64_t(variable.address) + variable.size, std::uint32_t(v), -1});
        }
        SortInTwoHalves(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.at < b.at; });
    }
    starts_.reserve(ends.size());
    counts_.reserve(ends.size());
    sharedBefore_.reserve(ends.size());

    // A variable's shared addresses are those shared below its end less those below its start:
    // both are known when the sweep reaches them.
    sharedByVariable_.assign(variables.size(), 0);
    std::uint64_t count = 0;
    std::uint64_t shared = 0;
    for (std::size_t i = 0; i < ends.size();) {
        const std::uint64_t at = ends[i].at;
        // Shared addresses below `at`: those of the closed segments and of the open one up to here.
        const std::uint64_t sharedBelow =
            shared + (!starts_.empty() && counts_.back() >= 2 ? at - starts_.back() : 0);
        std::int64_t change = 0;
        for (; i < ends.size() && ends[i].at == at; ++i) {
            change += ends[i].change;
            std::uint64_t& variableShared = sharedByVariable_[ends[i].variable];
            variableShared = ends[i].change > 0 ? variableShared - sharedBelow : variableShared + sharedBelow;
        }
        count = std::uint64_t(std::int64_t(count) + change);
        if (!counts_.empty() && counts_.back() == count) continue;  // the segment goes on
        // Close the segment that ran up to here.
        shared = sharedBelow;
        starts_.push_back(at);
        counts_.push_back(count);
        sharedBefore_.push_back(shared);
    }
}

namespace {
// Index of the segment that holds address, or -1 when it lies before every segment.
std::ptrdiff_t SegmentOf(const std::vector<std::uint64_t>& starts, std::uint64_t address) {
    auto after = std::upper_bound(starts.begin(), starts.end(), address);
    return (after - starts.begin()) - 1;
}
}  // namespace

std::uint64_t AddressUseMap::countAt(std::uint64_t address) const {
    std::ptrdiff_t segment = SegmentOf(starts_, address);
    return segment < 0 ? 0 : counts_[std::size_t(segment)];
}

std::uint64_t AddressUseMap::sharedAddresses(std::uint64_t address, std::uint64_t size) const {
    // Shared addresses below a bound, from the segment that holds the bound.
    auto sharedBelow = [this](std::uint64_t bound) -> std::uint64_t {
        std::ptrdiff_t segment = SegmentOf(starts_, bound);
        if (segment < 0) return 0;
        std::size_t s = std::size_t(segment);
        return sharedBefore_[s] + (counts_[s] >= 2 ? bound - starts_[s] : 0);
    };
    return sharedBelow(address + size) - sharedBelow(address);
}

std::uint64_t AddressUseMap::addressesInUse() const {
    std::uint64_t used = 0;
    for (std::size_t i = 0; i + 1 < starts_.size(); ++i) {
        if (counts_[i] >= 1) used += starts_[i + 1] - starts_[i];
    }
    return used;
}

std::uint64_t AddressUseMap::addressesInUseWithin(std::uint64_t begin, std::uint64_t end) const {
    std::uint64_t used = 0;
    if (end <= begin) return used;
    const std::ptrdiff_t first = SegmentOf(starts_, begin);
    for (std::size_t i = first < 0 ? 0 : std::size_t(first); i + 1 < starts_.size() && starts_[i] < end;
         ++i) {
        if (counts_[i] == 0) continue;
        const std::uint64_t from = std::max(starts_[i], begin);
        const std::uint64_t to = std::min(starts_[i + 1], end);
        if (to > from) used += to - from;
    }
    return used;
}

void AnalysisTables::addUnit(const std::string& name) {
    if (unitIndex_.find(name) != unitIndex_.end()) return;
    if (realUnitCount >= 65535) {
        throw KavrelError("The listing names more than 65535 units/modules.");
    }
    unitIndex_.emplace(name, units.size());
    units.push_back(UnitItem{name});
    ++realUnitCount;
}

void AnalysisTables::clear() {
    routines.clear();
    variables.clear();
    constants.clear();
    codePart = CodePartCounts{};
    units.clear();
    unitIndex_.clear();
    realUnitCount = 0;
    addressUse.clear();
    routinesTitleFound = false;
    variablesTitleFound = false;
    constantsTitleFound = false;
    workingRegisterLines.clear();
    variableNameRanks.clear();
    variableProcedureRanks.clear();
    warnings.clear();
}

bool AnalysisTables::holdsVariable(const VariableItem* variable) const {
    return std::any_of(variables.begin(), variables.end(),
                       [variable](const VariableItem& item) { return &item == variable; });
}

std::vector<std::string> UnitListOf(const AnalysisTables& tables) {
    std::vector<std::string> units;
    units.reserve(tables.units.size());
    for (const UnitItem& module : tables.units) units.push_back(module.name);
    if (units.size() < 2) return units;
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        return CompareOrderText(units[std::size_t(i)], units[std::size_t(j)]);
    };
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        std::swap(units[std::size_t(i)], units[std::size_t(j)]);
    };
    QuickSortScheme(0, std::ptrdiff_t(units.size()) - 1, compare, swap);
    return units;
}

}  // namespace kavrel
