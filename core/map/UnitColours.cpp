// The units' colours of a listing, the same in the memory map and in the treemap of program memory.
#include "core/map/UnitColours.h"

#include "core/text/ByteText.h"

#include <algorithm>
#include <unordered_set>

namespace kavrel {

namespace {

// The names of `units`, sorted in the legend's order.
std::vector<std::string_view> InLegendOrder(const std::unordered_set<std::string_view>& units) {
    std::vector<std::string_view> names(units.begin(), units.end());
    std::sort(names.begin(), names.end(), LegendOrder);
    return names;
}

}  // namespace

// The byte comparison breaks ties, so two different names never count as equal and the sorted
// order does not depend on how a hash set happens to iterate.
bool LegendOrder(std::string_view a, std::string_view b) {
    const int order = CompareOrderText(a, b);
    return order != 0 ? order < 0 : a < b;
}

UnitColours::UnitColours(const AnalysisTables& tables) {
    std::unordered_set<std::string_view> withVariables, programOnly;
    for (const VariableItem& variable : tables.variables) {
        if (variable.unit != UnknownUnit) withVariables.insert(variable.unit);
    }
    auto program = [&](std::string_view unit) {
        // withVariables must be complete before this runs: a unit with both variables and routines
        // stays out of programOnly and so takes one colour, not two.
        if (unit != UnknownUnit && !withVariables.count(unit)) programOnly.insert(unit);
    };
    for (const RoutineItem& procedure : tables.routines) {
        if (!procedure.unit.empty()) program(procedure.unit);
    }
    for (const ConstantItem& constant : tables.constants) program(constant.unit);

    // The turn runs on across both sets: with three units in the first and two in the second, they
    // take turns 0 to 2 and 3 to 4.
    std::size_t turn = 0;
    for (const auto* units : {&withVariables, &programOnly}) {
        for (std::string_view unit : InLegendOrder(*units))
            colours_.emplace_back(std::string(unit), PaletteColour(turn++));
    }
    // Sorted again by plain bytes, because of() searches with that order and not the legend's. The
    // colours are already given out, so this moves entries without recolouring them.
    std::sort(colours_.begin(), colours_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

MapColour UnitColours::of(std::string_view unit) const {
    if (unit == UnknownUnit) return UnknownGrey;
    auto it = std::lower_bound(colours_.begin(), colours_.end(), unit,
                               [](const auto& entry, std::string_view value) { return entry.first < value; });
    return it != colours_.end() && it->first == unit ? it->second : PaletteColour(0);
}

}  // namespace kavrel
