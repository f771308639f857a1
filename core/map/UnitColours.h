// The units' colours of a listing, the same in the memory map and in the treemap of program memory.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/map/MapPalette.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel {

// The order of unit names in a legend: as the unit list orders them, bytes deciding among equals.
bool LegendOrder(std::string_view a, std::string_view b);

// Which palette colour each unit/module of a listing takes. The units that have variables come
// first, in the legend's order, so that the memory map of any unit colours them alike; after them
// the units that have only routines or constants, in the same order. A routine whose unit/module
// was not found is "_Unknown__"'s, which is always grey. It depends on the listing's units only:
// the same in every run, in the window and in the SVG.
class UnitColours {
public:
    UnitColours() = default;
    explicit UnitColours(const AnalysisTables& tables);

    // The unit's colour; a name the listing does not have takes the palette's first.
    MapColour of(std::string_view unit) const;

private:
    std::vector<std::pair<std::string, MapColour>> colours_;  // by name
};

}  // namespace kavrel
