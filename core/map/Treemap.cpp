// The treemap of program memory: a rectangle per unit/module, its routines and constants inside, area = size.
#include "core/map/Treemap.h"

#include "core/listing/ProgramMemory.h"
#include "core/map/MemoryMap.h"
#include "core/map/UnitColours.h"
#include "core/reports/TextReports.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>
#include <unordered_map>

namespace kavrel {

namespace {

// The code outside routines: lighter than "_Unknown__"'s grey, which its routines have.
constexpr MapColour OutsideGrey = {226, 226, 226};

// The words bring their own leading space: with " byte" and " bytes", 1 gives "1 byte" and 0 gives
// "0 bytes".
std::string Plural(std::uint64_t number, const char* one, const char* many) {
    return GroupedNumber(number) + (number == 1 ? one : many);
}

// Largest first; among equals the order of the names, then the addresses, routines before constants.
bool LayoutOrder(const TreemapItem& a, const TreemapItem& b) {
    // SquarifiedLayout fills its rows in the order it is given, and starting with the largest
    // sizes gives the squarest boxes.
    if (a.size != b.size) return a.size > b.size;
    // At equal size the code outside routines comes after everything else. Two such items compare
    // as equal, false both ways, as std::sort requires.
    if (a.kind == TreemapItemKind::OutsideRoutines || b.kind == TreemapItemKind::OutsideRoutines)
        return b.kind == TreemapItemKind::OutsideRoutines && a.kind != b.kind;
    if (a.name != b.name) return LegendOrder(a.name, b.name);
    if (a.address != b.address) return a.address < b.address;
    // The kinds compare by their order in the enum, so the order of the enumerators matters here.
    return a.kind < b.kind;
}

// The share of an item: of ROM used where it is known, else of what is drawn.
std::string ShareLine(const TreemapTotals& totals, std::uint64_t size) {
    // A ROM use of 0 counts as not known, since no share of it can be taken.
    if (totals.romUsed && *totals.romUsed > 0) {
        return "Share of ROM used: " + ShareText(size, *totals.romUsed) + " of " +
               TreemapSizeText(*totals.romUsed, totals.romUnit);
    }
    // With nothing drawn the whole is raised to 1, so ShareText does not return its "-" for a
    // whole of 0.
    return "Share of what is drawn: " + ShareText(size, std::max<std::uint64_t>(totals.drawn, 1)) +
           " (ROM used is not known)";
}

// The whole is chosen by the same rule as in ShareLine. The two must stay alike, or a label and
// its hover text would show different percentages for one item.
std::string ShortShare(const TreemapTotals& totals, std::uint64_t size) {
    const std::uint64_t whole =
        totals.romUsed && *totals.romUsed > 0 ? *totals.romUsed : std::max<std::uint64_t>(totals.drawn, 1);
    return ShareText(size, whole);
}

// The height of one line of text. TreemapLabels divides by the same 1.2 to get from a height back
// to a font size.
double TextHeight(const TextStyle& style) { return style.size * 1.2; }

// The largest style from `largest` down to `smallest` in which one of the texts fits `room`
// whole (the first text first); else the last text cut to fit in the style `cutSize`. Empty when
// nothing fits.
std::string FittedText(const std::vector<std::string>& choices, TextStyle& style, double largest,
                       double smallest, double cutSize, double room, const TextWidth& width,
                       double& textWidth) {
    // A text is tried at all sizes before the next one has its turn, so a long text in small
    // letters wins over a short one in large letters. The size falls by 1 and stops exactly at the
    // smallest: from 12 to 9.5 it goes 12, 11, 10, 9.5. Both style and textWidth are left at the
    // values of the text returned.
    for (const std::string& choice : choices) {
        style.size = largest;
        textWidth = width(choice, style);
        while (textWidth > room && style.size > smallest) {
            style.size = std::max(style.size - 1, smallest);
            textWidth = width(choice, style);
        }
        if (textWidth <= room) return choice;
    }
    // The list must not be empty, as its last text is the one to cut. The size for cutting never
    // exceeds the largest size allowed.
    style.size = std::min(largest, cutSize);
    return CutToFit(choices.back(), style, room, width, textWidth);
}

}  // namespace

// Divides the box into rows along the shorter side of what is still free. A row takes further
// items as long as its worst aspect ratio does not get worse; then it is fixed, cut off the free
// space, and the next row starts. Sizes should be above 0 and sorted from the largest down. Boxes
// are written in the order of the sizes.
void SquarifiedLayout(std::span<const std::uint64_t> sizes, const MapBox& box, std::span<MapBox> boxes) {
    // With spans of different length only the common part is laid out.
    const std::size_t count = std::min(sizes.size(), boxes.size());
    double total = 0;
    // The sum is taken in double, so very large sizes cannot wrap around.
    for (std::size_t i = 0; i < count; ++i) total += double(sizes[i]);
    if (count == 0) return;
    // Without a size or an area to divide, each box becomes an empty one at the corner, so no box
    // keeps a value from an earlier layout.
    if (total <= 0 || box.width <= 0 || box.height <= 0) {
        for (std::size_t i = 0; i < count; ++i) boxes[i] = {box.x, box.y, 0, 0};
        return;
    }
    const double scale = box.width * box.height / total;  // area per unit of size
    MapBox rest = box;
    std::size_t first = 0;
    while (first < count) {
        // The row runs along the shorter side of what is left: down a column where the rest is
        // wide, across a row where it is tall.
        const bool column = rest.width >= rest.height;
        // For sizes 6, 6, 4, 3, 2, 2, 1 in a box 6 wide and 4 high the scale is 1 and the first
        // row is a column with side 4. The first 6 alone has the worst ratio 2.67, both together
        // 1.5, and with the 4 it would be 4, so the row closes with two boxes 3 wide and 2 high.
        // The rest is 3 wide and 4 high, so the next row runs across.
        const double side = column ? rest.height : rest.width;
        const double side2 = side * side;
        double sum = 0, smallest = 0, largest = 0;
        double worst = std::numeric_limits<double>::infinity();
        std::size_t end = first;
        for (; end < count; ++end) {
            const double area = double(sizes[end]) * scale;
            const double nextSum = sum + area;
            const double nextSmallest = end == first ? area : std::min(smallest, area);
            const double nextLargest = end == first ? area : std::max(largest, area);
            // The row's worst aspect ratio: max(w²·largest / sum², sum² / (w²·smallest)).
            const double nextWorst = std::max(side2 * nextLargest / (nextSum * nextSum),
                                              nextSum * nextSum / (side2 * nextSmallest));
            // An equal ratio still extends the row. The first item is taken whatever its ratio, so
            // each turn of the outer loop places at least one item and the loop ends.
            if (end > first && nextWorst > worst) break;
            sum = nextSum;
            smallest = nextSmallest;
            largest = nextLargest;
            worst = nextWorst;
        }
        // The last row takes all that is left, so rounding leaves no gap at the far edge.
        const double thickness = end == count ? (column ? rest.width : rest.height) : sum / side;
        double at = column ? rest.y : rest.x;
        // The far edge is fixed before the loop, and the last box is stretched or shrunk to reach
        // it exactly.
        const double stop = at + side;
        for (std::size_t i = first; i < end; ++i) {
            // Each box starts where the one before ends (the same sum), and the row's last ends at its edge.
            const double length = i + 1 == end ? stop - at : double(sizes[i]) * scale / thickness;
            // Boxes of a column share x and width and are stacked downwards; boxes of a row share
            // y and height and follow one another to the right.
            boxes[i] = column ? MapBox{rest.x, at, thickness, length} : MapBox{at, rest.y, length, thickness};
            at += length;
        }
        if (column) {
            rest.x += thickness;
            // Rounding could make the rest slightly negative, which would upset the choice of side
            // for the next row, so it stops at 0.
            rest.width = std::max(0.0, rest.width - thickness);
        } else {
            rest.y += thickness;
            rest.height = std::max(0.0, rest.height - thickness);
        }
        first = end;
    }
}

// Builds the list of items in steps: routines without repetitions, then constants, grouped under
// their units, and last the code outside routines. The result is one flat list, first the top
// level in layout order, then the children of each top item as one block. Boxes are not set here:
// layOut must run before itemAt or TreemapLabels give useful answers.
Treemap::Treemap(const AnalysisTables& tables, std::string_view selectedUnit, DeviceFamily projectFamily)
    : selectedUnit_(selectedUnit) {
    const UnitColours colours(tables);
    const ProgramMemoryUse use = ProgramMemoryOf(tables, projectFamily);
    totals_.romUsed = use.romUsed;
    totals_.romUnit = use.romUnit;

    // The items, as the views show them. A routine the section lists again (the same name, address
    // and size; the unit/module may be found for one entry only) is drawn once: the entry with a
    // unit/module, else the one listed first.
    std::vector<TreemapItem> leaves;
    const std::vector<ProgramRow> routines = ProgramRowsOf(tables, ProgramTable::Routines, selectedUnit);
    // Indices are sorted instead of the rows, so the result can be noted per row and the loop
    // below still sees the routines in the order of the listing.
    std::vector<std::size_t> order(routines.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    auto key = [&routines](std::size_t i) {
        const ProgramRow& row = routines[i];
        return std::tie(row.address, row.size, row.name);
    };
    auto unknown = [&routines](std::size_t i) { return routines[i].unit == UnknownUnit; };
    // Repetitions end up side by side. Within such a group the entries with a unit/module come
    // first, and among these the one listed first, so the head of the group is the entry to draw.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (key(a) != key(b)) return key(a) < key(b);
        return unknown(a) != unknown(b) ? unknown(b) : a < b;
    });
    std::vector<std::size_t> listings(routines.size(), 1);  // 0: a repetition
    // kept is the position of the current group's head. Three entries for one routine leave 3 at
    // the head and 0 at the other two; a routine listed once keeps its 1.
    for (std::size_t k = 1, kept = 0; k < order.size(); ++k) {
        if (key(order[k]) == key(order[kept])) {
            listings[order[k]] = 0;
            ++listings[order[kept]];
        } else {
            kept = k;
        }
    }
    std::uint64_t distinctRoutines = 0;
    for (std::size_t i = 0; i < routines.size(); ++i) {
        const ProgramRow& row = routines[i];
        // Repetitions are counted but skipped before any other test, so they do not also count as
        // empty or of unknown size.
        if (listings[i] == 0) {
            ++totals_.repeatedRoutines;
            totals_.repeatedSize += row.size.value_or(0);
            continue;
        }
        if (!row.size) {
            ++totals_.routinesOfUnknownSize;
            continue;
        }
        // Counts each routine once. The code outside routines is found by subtracting this sum,
        // and a repetition would make that too small.
        distinctRoutines += *row.size;
        if (*row.size == 0) {
            ++totals_.emptyRoutines;
            continue;
        }
        TreemapItem item;
        item.kind = TreemapItemKind::Routine;
        item.name = row.name;
        item.unit = row.unit;
        item.size = *row.size;
        item.address = row.address;
        item.listings = listings[i];
        leaves.push_back(item);
    }
    for (const ProgramRow& row : ProgramRowsOf(tables, ProgramTable::Constants, selectedUnit)) {
        // Constants of unknown size count as empty ones here, unlike routines, which have a total
        // of their own for that.
        if (row.size.value_or(0) == 0) {
            ++totals_.emptyConstants;
            continue;
        }
        TreemapItem item;
        item.kind = TreemapItemKind::Constant;
        item.name = row.name;
        item.unit = row.unit;
        item.size = *row.size;
        item.address = row.address;
        leaves.push_back(item);
    }

    // The units, with their items.
    std::vector<TreemapItem> top;
    std::vector<std::vector<TreemapItem>> children;
    std::unordered_map<std::string_view, std::size_t> unitIndex;
    for (TreemapItem& leaf : leaves) {
        // The next free index is offered for the unit: a unit seen before keeps its old index, a
        // new one gets top.size(), and the block below appends the entry that belongs to it. top
        // and children grow together, so one index serves both.
        auto [it, added] = unitIndex.try_emplace(leaf.unit, top.size());
        if (added) {
            TreemapItem unit;
            unit.kind = TreemapItemKind::Unit;
            unit.name = leaf.unit;
            unit.unit = leaf.unit;
            unit.colour = colours.of(leaf.unit);
            top.push_back(unit);
            children.emplace_back();
        }
        // The reference is taken only after a possible push_back, which may move the elements of
        // top.
        TreemapItem& unit = top[it->second];
        unit.size += leaf.size;
        if (leaf.kind == TreemapItemKind::Routine) {
            ++unit.routines;
            ++totals_.routines;
            totals_.routinesSize += leaf.size;
        } else {
            ++unit.constants;
            ++totals_.constants;
            totals_.constantsSize += leaf.size;
        }
        leaf.colour = unit.colour;
        children[it->second].push_back(leaf);
    }
    // Counted before the code outside routines is added, which is a top item but not a unit.
    totals_.units = top.size();
    // The code the routines do not hold belongs to no unit: "All__" alone shows it.
    if (selectedUnit == AllUnits && use.listedInstructions > distinctRoutines) {
        TreemapItem outside;
        outside.kind = TreemapItemKind::OutsideRoutines;
        // The condition above guarantees a positive result, so the unsigned subtraction cannot
        // wrap: 1000 instructions listed with 940 in routines leave 60.
        outside.size = use.listedInstructions - distinctRoutines;
        outside.colour = OutsideGrey;
        totals_.outsideRoutines = outside.size;
        top.push_back(outside);
        // An empty list keeps children in step with top.
        children.emplace_back();
    }
    // The units are left out of the sum, because their sizes are already those of their routines
    // and constants.
    totals_.drawn = totals_.routinesSize + totals_.constantsSize + totals_.outsideRoutines;

    // Again only indices are sorted: moving the items of top themselves would break their pairing
    // with children.
    std::vector<std::size_t> topOrder(top.size());
    std::iota(topOrder.begin(), topOrder.end(), std::size_t(0));
    std::sort(topOrder.begin(), topOrder.end(),
              [&top](std::size_t a, std::size_t b) { return LayoutOrder(top[a], top[b]); });
    topLevel_ = top.size();
    items_.reserve(leaves.size() + top.size());
    for (std::size_t index : topOrder) items_.push_back(top[index]);
    // t is the position in items_, topOrder[t] the index in top and children. With two units of 3
    // and 2 items the units are at 0 and 1, their children at 2 to 4 and 5 to 6, and firstChild is
    // 2 and 5.
    for (std::size_t t = 0; t < topOrder.size(); ++t) {
        std::vector<TreemapItem>& own = children[topOrder[t]];
        std::sort(own.begin(), own.end(), LayoutOrder);
        items_[t].firstChild = items_.size();
        items_[t].childCount = own.size();
        for (TreemapItem& child : own) {
            child.parent = t;
            items_.push_back(child);
        }
    }
}

// Lays out the top items in the frame, then the children of each inside the box it has just
// received, so the order of the two steps matters. It can be called again for a new frame and
// replaces all boxes.
void Treemap::layOut(const MapBox& frame) {
    frame_ = frame;
    std::vector<std::uint64_t> sizes;
    std::vector<MapBox> boxes;
    // The two buffers are shared by all calls, which saves allocations for each unit. The items
    // from first on must lie side by side, which the constructor's blocks guarantee.
    auto layOut = [&](std::size_t first, std::size_t count, const MapBox& box) {
        sizes.resize(count);
        boxes.resize(count);
        for (std::size_t i = 0; i < count; ++i) sizes[i] = items_[first + i].size;
        SquarifiedLayout(sizes, box, boxes);
        for (std::size_t i = 0; i < count; ++i) items_[first + i].box = boxes[i];
    };
    layOut(0, topLevel_, frame);
    for (std::size_t t = 0; t < topLevel_; ++t) {
        const TreemapItem& unit = items_[t];
        if (unit.childCount > 0) layOut(unit.firstChild, unit.childCount, unit.box);
    }
}

// Looks for the top item first and then only among its children, so the other units' items are not
// searched. A point in a unit that meets none of its children gives the unit itself, and a top
// item without children gives itself too. Nothing is returned outside the frame.
std::optional<std::size_t> Treemap::itemAt(double x, double y) const {
    if (!frame_.contains(x, y)) return std::nullopt;
    for (std::size_t t = 0; t < topLevel_; ++t) {
        const TreemapItem& top = items_[t];
        if (!top.box.contains(x, y)) continue;
        for (std::size_t c = top.firstChild; c < top.firstChild + top.childCount; ++c) {
            if (items_[c].box.contains(x, y)) return c;
        }
        return t;
    }
    return std::nullopt;
}

// Compares where the name is stored and its length, not its characters. An equal text stored
// elsewhere is not found, and so two items with the same name can be told apart. Units are skipped
// by starting after the top level.
std::optional<std::size_t> Treemap::itemNamed(std::string_view name) const {
    for (std::size_t i = topLevel_; i < items_.size(); ++i) {
        if (items_[i].name.data() == name.data() && items_[i].name.size() == name.size()) return i;
    }
    return std::nullopt;
}

std::optional<ProgramTable> TableOf(const TreemapItem& item) {
    switch (item.kind) {
        case TreemapItemKind::Routine:
            return ProgramTable::Routines;
        case TreemapItemKind::Constant:
            return ProgramTable::Constants;
        // Neither of these stands for a row in one of the two tables.
        case TreemapItemKind::Unit:
        case TreemapItemKind::OutsideRoutines:
            break;
    }
    return std::nullopt;
}

std::string TreemapTitle(const std::string& projectFileName, const std::string& unit) {
    return "Program memory of project \"" + ReportProjectName(projectFileName) + "\", unit \"" + unit + "\"";
}

std::string ItemName(const TreemapItem& item) {
    // This must come first: the constructor gives such an item no name, and it would otherwise
    // read "(none)".
    if (item.kind == TreemapItemKind::OutsideRoutines) return OutsideRoutinesName;
    return item.name.empty() ? std::string("(none)") : std::string(item.name);
}

std::string TreemapSizeText(std::uint64_t size, std::string_view romUnit) {
    // Without a known unit the bare number is shown rather than a guess.
    if (romUnit.empty()) return GroupedNumber(size);
    if (romUnit == RomUnitBytes) return Plural(size, " byte", " bytes");
    if (romUnit == RomUnitWords) return Plural(size, " program word", " program words");
    return GroupedNumber(size) + " " + std::string(romUnit);
}

std::string ShareText(std::uint64_t size, std::uint64_t whole) {
    // Guards the division below.
    if (whole == 0) return "-";
    // Tenths of a percent, rounded half up.
    const std::uint64_t tenths = (size * 2000 + whole) / (2 * whole);
    // Something that exists is not shown as 0.0%. 1 of 2000 gives (2000 + 2000) / 4000 = 1 tenth
    // and reads "0.1%", while 1 of 2001 gives 0 tenths and reads "<0.1%".
    if (tenths == 0 && size > 0) return "<0.1%";
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::string TreemapTotalsText(const TreemapTotals& totals) {
    std::string text;
    if (totals.drawn == 0) {
        text = "No routines or constants of a known size";
    } else {
        // The unit is named once for the sum, and the parts are bare numbers, as in "60 bytes
        // drawn: 50 in 2 routines, 10 in 1 constant". Parts that are 0 are left out.
        text = TreemapSizeText(totals.drawn, totals.romUnit) + " drawn: ";
        std::vector<std::string> parts;
        if (totals.routines > 0)
            parts.push_back(GroupedNumber(totals.routinesSize) + " in " +
                            Plural(totals.routines, " routine", " routines"));
        if (totals.constants > 0)
            parts.push_back(GroupedNumber(totals.constantsSize) + " in " +
                            Plural(totals.constants, " constant", " constants"));
        if (totals.outsideRoutines > 0)
            parts.push_back(GroupedNumber(totals.outsideRoutines) + " outside routines");
        for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
    }
    // The remarks from here on follow either beginning, so a map with nothing drawn still says
    // what was left out and why.
    if (totals.romUsed) text += "; ROM used " + TreemapSizeText(*totals.romUsed, totals.romUnit);
    if (totals.emptyRoutines > 0)
        text += "; " + Plural(totals.emptyRoutines, " routine", " routines") + " of size 0 not drawn";
    if (totals.emptyConstants > 0)
        text += "; " + Plural(totals.emptyConstants, " constant", " constants") + " of size 0 not drawn";
    if (totals.routinesOfUnknownSize > 0)
        text += "; " + Plural(totals.routinesOfUnknownSize, " routine", " routines") +
                " of unknown size not drawn";
    if (totals.repeatedRoutines > 0)
        text += "; " + Plural(totals.repeatedRoutines, " routine", " routines") + " listed again drawn once";
    return text;
}

std::vector<std::string> TreemapHoverLines(const Treemap& treemap, std::size_t index) {
    std::vector<std::string> lines;
    // An index past the end gives no lines instead of an error.
    if (index >= treemap.items().size()) return lines;
    const TreemapItem& item = treemap.items()[index];
    const TreemapTotals& totals = treemap.totals();
    const std::string size = "Size: " + TreemapSizeText(item.size, totals.romUnit);
    switch (item.kind) {
        case TreemapItemKind::Unit: {
            lines.push_back(ItemName(item) + " (unit/module)");
            // A unit exists only because of a routine or constant in it, so this line is never
            // blank.
            std::string holds;
            if (item.routines > 0) holds = Plural(item.routines, " routine", " routines");
            if (item.constants > 0)
                holds += (holds.empty() ? "" : ", ") + Plural(item.constants, " constant", " constants");
            lines.push_back(holds);
            lines.push_back(size);
            break;
        }
        case TreemapItemKind::Routine:
        case TreemapItemKind::Constant:
            lines.push_back(ItemName(item) +
                            (item.kind == TreemapItemKind::Routine ? " (routine)" : " (constant)"));
            lines.push_back("Unit/Module: " + std::string(item.unit));
            lines.push_back(size);
            lines.push_back("Address: " + ProgramAddressText(item.address));
            if (item.listings > 1)
                lines.push_back("Listed " + std::to_string(item.listings) +
                                " times in the routines section: drawn once");
            break;
        case TreemapItemKind::OutsideRoutines:
            lines.push_back(OutsideRoutinesName);
            lines.push_back("Vectors, start-up code, the copying of initial values");
            lines.push_back(size);
            break;
    }
    // The share closes the text for every kind of item.
    lines.push_back(ShareLine(totals, item.size));
    return lines;
}

std::string TreemapLegendText(const TreemapItem& item, const TreemapTotals& totals) {
    // The ending follows the same condition as ShortShare, so the words name the whole the
    // percentage was taken of.
    return TreemapSizeText(item.size, totals.romUnit) + ", " + ShortShare(totals, item.size) +
           (totals.romUsed && *totals.romUsed > 0 ? " of ROM used" : " of what is drawn");
}

// The label's box with a margin of 3 at the sides and 1 above and below. TreemapLabels uses it to
// keep the names below the badge.
MapBox BadgeOf(const TreemapLabel& label) {
    return {label.box.x - 3, label.box.y - 1, label.box.width + 6, label.box.height + 2};
}

MapColour FillColour(const TreemapItem& item) {
    if (item.kind != TreemapItemKind::Constant) return item.colour;
    // Halfway to white: the unit's colour still shows, and the constants stand apart from the code.
    auto lighter = [](std::uint8_t channel) { return std::uint8_t(channel + (255 - channel) / 2); };
    return {lighter(item.colour.red), lighter(item.colour.green), lighter(item.colour.blue)};
}

// Works in two passes over boxes that layOut has already set: the badges of the units, then the
// names and sizes of the items, which need to know where the badges lie. The width function
// measures the text, so it should match the font that draws it.
std::vector<TreemapLabel> TreemapLabels(const Treemap& treemap, const TextWidth& width) {
    std::vector<TreemapLabel> labels;
    const std::vector<TreemapItem>& items = treemap.items();
    const TreemapTotals& totals = treemap.totals();
    constexpr double pad = 3;

    // The units' badges first, where the treemap shows more than one unit: the leaves' names keep
    // clear of them.
    std::vector<std::optional<MapBox>> badges(treemap.topLevelCount());
    // With a single top item no badge is drawn, and the names can use the whole area.
    if (treemap.topLevelCount() > 1) {
        for (std::size_t t = 0; t < treemap.topLevelCount(); ++t) {
            const TreemapItem& unit = items[t];
            if (unit.kind != TreemapItemKind::Unit) continue;
            const MapBox& box = unit.box;
            const double room = box.width - 8;
            TextStyle style{12, true, false, false};
            // Boxes too low for even the smallest letters, or too narrow for the margins of 4 at
            // each side, are skipped before any text is measured.
            if (box.height < TextHeight({TreemapMinNameSize}) + 4 || room <= 0) continue;
            const std::string name = ItemName(unit);
            double w = 0;
            const std::string text = FittedText(
                {name + "  " + GroupedNumber(unit.size) + " (" + ShortShare(totals, unit.size) + ")", name},
                style, 12, TreemapMinNameSize, TreemapMinNameSize + 1, room, width, w);
            if (text.empty()) continue;
            // Measured only now, because FittedText may have reduced the size in style.
            const double h = TextHeight(style);
            if (h + 4 > box.height) continue;
            labels.push_back({{box.x + 4, box.y + 2, w, h}, text, style, TreemapLabelKind::Unit, t});
            // Entries of units without a badge stay empty, and their items then start at their own
            // top edge.
            badges[t] = BadgeOf(labels.back());
        }
    }

    // Places the name of one item, and under it the size where it fits. Each return leaves the
    // item without the labels still to come, which is normal for small boxes.
    auto label = [&](std::size_t index, const std::optional<MapBox>& badge) {
        const TreemapItem& item = items[index];
        const MapBox& box = item.box;
        const double room = box.width - 2 * pad;
        if (room <= 0) return;
        // The size of the letters grows with the side of a square of the same area: a box of 140
        // by 35 has the side 70 and gives 10, within the limits for names.
        const double largest =
            std::clamp(std::sqrt(box.width * box.height) / 7, TreemapMinNameSize, TreemapMaxNameSize);
        double top = box.y + 2;
        // Under the unit's badge where the badge covers the item's first line.
        if (badge && badge->intersects({box.x + pad, top, room, TextHeight({largest})}))
            top = badge->bottom() + 1;
        // The height is what remains below a badge, less 1 at the bottom. Divided by the line
        // height of 1.2 it gives the largest size that fits: 12 units allow size 10.
        const double height = box.bottom() - 1 - top;
        const double size = std::min(largest, height / 1.2);
        if (size < TreemapMinNameSize) return;
        TextStyle style{size, false, item.kind != TreemapItemKind::Routine, false};
        double w = 0;
        const std::string text = FittedText({ItemName(item)}, style, size, TreemapMinNameSize,
                                            TreemapMinNameSize + 1, room, width, w);
        if (text.empty()) return;
        const double h = TextHeight(style);
        labels.push_back({{box.x + pad, top, w, h}, text, style, TreemapLabelKind::Name, index});
        // Its size and share on the next line, where there is room.
        TextStyle sizeStyle{std::max(TreemapMinNameSize, style.size - 2), false, false, false};
        const double sizeHeight = TextHeight(sizeStyle);
        // The name stays alone if a second line would reach below the box.
        if (top + h + sizeHeight > box.bottom() - 1) return;
        // The longer form is tried first; if neither fits, no size is shown. Sizes are never cut,
        // since a shortened number would be misleading.
        for (const std::string& choice :
             {GroupedNumber(item.size) + " (" + ShortShare(totals, item.size) + ")",
              GroupedNumber(item.size)}) {
            const double sizeWidth = width(choice, sizeStyle);
            if (sizeWidth > room) continue;
            labels.push_back({{box.x + pad, top + h, sizeWidth, sizeHeight},
                              choice,
                              sizeStyle,
                              TreemapLabelKind::Size,
                              index});
            break;
        }
    };
    // The code outside routines has no children, so it is labelled itself. A unit is named by its
    // badge alone, and only its children are labelled here.
    for (std::size_t t = 0; t < treemap.topLevelCount(); ++t) {
        const TreemapItem& top = items[t];
        if (top.kind != TreemapItemKind::Unit) label(t, std::nullopt);
        for (std::size_t c = top.firstChild; c < top.firstChild + top.childCount; ++c) label(c, badges[t]);
    }
    return labels;
}

}  // namespace kavrel
