// The memory map's unit colours: a palette whose colours stay far apart to the eye, and its distance measure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrel {

// A unit/module's colour: the same from run to run and in every painter.
struct MapColour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const MapColour&) const = default;
};

// "#rrggbb".
std::string ColourHex(MapColour colour);

// The grey of "_Unknown__": what no unit, routine or global claims. No palette colour is near it.
inline constexpr MapColour UnknownGrey = {176, 176, 176};

// The colours in which a listing's units take their turn. The first twelve were chosen by hand and
// are at least 30 apart (CIE76 delta E) from each other and 24 from UnknownGrey; after them come
// light colours picked one at a time as far as possible from all before them (each at least 24 from
// UnknownGrey), so any number of units gets colours as far apart as the palette allows. All are light
// enough for black names on them. The sequence is the same in every run and on every platform.
const std::vector<MapColour>& MapPalette();

// The colour of the unit that takes the turn `index` (0-based); past the end of the palette the
// colours repeat.
MapColour PaletteColour(std::size_t index);

// The perceptual distance of two colours: CIE76 delta E, the distance in CIELAB (sRGB, D65).
double DeltaE76(MapColour a, MapColour b);

}  // namespace kavrel
