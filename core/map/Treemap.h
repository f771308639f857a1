// The treemap of program memory: a rectangle per unit/module, its routines and constants inside, area = size.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/DeviceFamily.h"
#include "core/map/MapPalette.h"
#include "core/map/MapScene.h"
#include "core/reports/ProgramRows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

enum class TreemapItemKind {
    Unit,             // a unit/module: the frame of its routines and constants
    Routine,          // a routine of the routines section
    Constant,         // a constant of the constants section
    OutsideRoutines,  // the code part's instructions that no routine holds
};

inline constexpr std::size_t NoTreemapParent = std::size_t(-1);

// One rectangle of the treemap.
struct TreemapItem {
    TreemapItemKind kind = TreemapItemKind::Unit;
    // A routine as the Routines view shows it, a constant, a unit/module: views into the tables (a
    // routine's or a constant's is the very view its row in the table holds); empty for the code
    // outside routines.
    std::string_view name;
    std::string_view unit;   // its unit/module ("_Unknown__" for a routine whose unit was not found)
    std::uint64_t size = 0;  // in the listing's program-memory units; the sum of its items for a unit
    std::optional<std::uint32_t>
        address;  // a routine's or a constant's; unknown where the listing gives none
    std::size_t parent = NoTreemapParent;  // the unit of a routine or a constant
    // A unit's routines and constants: the items [firstChild, firstChild + childCount).
    std::size_t firstChild = 0, childCount = 0;
    std::size_t routines = 0, constants = 0;  // a unit's
    std::size_t listings = 1;                 // how often the routines section lists a routine
    MapColour colour;
    MapBox box;  // where layOut put it
};

// What the treemap holds, and what it leaves out.
struct TreemapTotals {
    std::uint64_t drawn = 0;  // the sizes of everything drawn: the frame's area
    std::uint64_t routinesSize = 0, constantsSize = 0, outsideRoutines = 0;  // drawn
    std::size_t routines = 0, constants = 0, units = 0;                      // drawn
    // Items of size 0 (or of no size listed): not drawn.
    std::size_t emptyRoutines = 0, emptyConstants = 0;
    // Routines whose size the listing does not give (no number in range): not drawn either.
    std::size_t routinesOfUnknownSize = 0;
    // Routines listed more than once (the same name, address and size): drawn once, as their code
    // is in program memory once. How many entries were left out, and their sizes.
    std::size_t repeatedRoutines = 0;
    std::uint64_t repeatedSize = 0;
    // ROM used as the compiler counts it and its unit; none when the family is not known.
    std::optional<std::uint64_t> romUsed;
    std::string_view romUnit;
};

// The treemap of the routines and constants that a unit list entry shows, as its Routines and
// Constants views show them: "All__" has every unit/module (and the code outside routines), a
// unit/module only its own. Units and their items are laid out largest first, in the units'
// colours of the memory map; constants in a lighter shade of their unit's. The tables must
// outlive the treemap.
class Treemap {
public:
    Treemap() = default;
    // `projectFamily` as ProgramMemoryOf takes it: ROM used, its unit, the code outside routines.
    Treemap(const AnalysisTables& tables, std::string_view selectedUnit, DeviceFamily projectFamily);

    bool empty() const { return items_.empty(); }
    // The top-level items (units, the code outside routines) come first, largest first; then each
    // unit's items, largest first, in the units' order.
    const std::vector<TreemapItem>& items() const { return items_; }
    std::size_t topLevelCount() const { return topLevel_; }
    const TreemapTotals& totals() const { return totals_; }
    const std::string& selectedUnit() const { return selectedUnit_; }

    // Lays the items out in the frame: every item's area in proportion to its size, the units
    // tiling the frame and each unit's items tiling the unit.
    void layOut(const MapBox& frame);
    const MapBox& frame() const { return frame_; }
    // The item drawn at the point: a routine or a constant (or the code outside routines); none
    // outside the frame.
    std::optional<std::size_t> itemAt(double x, double y) const;
    // The index of the routine or the constant whose name is this very view (of the tables); none
    // when the treemap does not draw it.
    std::optional<std::size_t> itemNamed(std::string_view name) const;

private:
    std::vector<TreemapItem> items_;
    std::size_t topLevel_ = 0;
    TreemapTotals totals_;
    std::string selectedUnit_;
    MapBox frame_;
};

// Lays out sizes (largest first, none 0) in the box, each area in proportion to its size: the
// squarified layout of Bruls, Huizing and van Wijk ("Squarified Treemaps", 2000). Rows are laid
// along the box's shorter side; a row takes the next size as long as that leaves its worst aspect
// ratio no worse. The boxes tile the box without gaps or overlaps.
void SquarifiedLayout(std::span<const std::uint64_t> sizes, const MapBox& box, std::span<MapBox> boxes);

// The ROM table (a routine or a constant) that shows an item; none for units and the code outside routines.
std::optional<ProgramTable> TableOf(const TreemapItem& item);

// "Program memory of project "Blink", unit "All__"".
std::string TreemapTitle(const std::string& projectFileName, const std::string& unit);
// "Code outside routines".
inline const std::string OutsideRoutinesName = "Code outside routines";
// The name an item is shown with.
std::string ItemName(const TreemapItem& item);
// A size with its unit: "1,012 bytes", "12 program words", or the number alone when the unit is not known.
std::string TreemapSizeText(std::uint64_t size, std::string_view romUnit);
// "4.8%", "<0.1%"; the share of `size` in `whole` (not 0).
std::string ShareText(std::uint64_t size, std::uint64_t whole);
// The totals in words: "21,020 bytes drawn: 21,014 in 77 routines, 6 outside routines; ROM used
// 21,020 bytes", then what is left out ("3 routines of size 0 not drawn", "1 routine listed twice
// drawn once").
std::string TreemapTotalsText(const TreemapTotals& totals);
// The hover text of an item, a line each: its name, what it is (and its unit/module), its size,
// its address, its share of ROM used (of what is drawn where ROM used is not known).
std::vector<std::string> TreemapHoverLines(const Treemap& treemap, std::size_t item);

// A legend's text of an item after its name: "4,000 bytes, 19.0% of ROM used" (of what is drawn
// where ROM used is not known).
std::string TreemapLegendText(const TreemapItem& item, const TreemapTotals& totals);

// The colour an item is filled with: its unit's, lighter for a constant; a light grey for the
// code outside routines.
MapColour FillColour(const TreemapItem& item);

enum class TreemapLabelKind {
    Unit,  // a unit's name and size, on a badge in its top left corner
    Name,  // a routine's or a constant's name (or the code outside routines')
    Size,  // under the name: its size and share
};

struct TreemapLabel {
    MapBox box;  // drawn left-aligned from box.x, centred on the box's middle line
    std::string text;
    TextStyle style;
    TreemapLabelKind kind = TreemapLabelKind::Name;
    std::size_t item = 0;
};

// The badge under a unit's label: its text's box and a little room around it.
MapBox BadgeOf(const TreemapLabel& label);

// Names on items smaller than this are not drawn: the hover tells them.
inline constexpr double TreemapMinNameSize = 10;
// The largest font of the names on the largest items.
inline constexpr double TreemapMaxNameSize = 15;

// The labels of a laid-out treemap, with text widths from the painter: each routine's and
// constant's name where it fits (a smaller font first, down to TreemapMinNameSize, then cut as
// the memory map cuts names), its size under it where there is room; the units' names on badges
// where the treemap shows more than one unit. No label covers another.
std::vector<TreemapLabel> TreemapLabels(const Treemap& treemap, const TextWidth& width);

}  // namespace kavrel
