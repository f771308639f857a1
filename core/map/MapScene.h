// What a painter draws for some rows of a memory map: row frames and bands, bars in lanes, shared bytes,
// bank lines and texts, placed so that no text covers another. The window, its PNG and the SVG draw this.
#pragma once

#include "core/map/MemoryMap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

struct MapBox {
    double x = 0, y = 0, width = 0, height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // Boxes that only touch do not intersect.
    bool intersects(const MapBox& other) const;
    bool contains(double px, double py) const;
    bool containsBox(const MapBox& inner) const;
};

struct TextStyle {
    double size = 11;  // pixels (SVG user units)
    bool bold = false;
    bool italic = false;
    bool mono = false;
};

// The width of a text (the listing's Latin-1 bytes) in a style, as the painter will draw it.
using TextWidth = std::function<double(std::string_view text, const TextStyle& style)>;
// The width in the SVG's fonts (DejaVu Sans and DejaVu Sans Mono, or Verdana), a little on the wide side.
double EstimatedTextWidth(std::string_view text, const TextStyle& style);

struct MapSceneGeometry {
    double left = 0;           // the bank labels' column starts here
    double bankWidth = 0;      // the "Bank n" column; 0 on a map without banks
    double addressWidth = 80;  // the row addresses' column
    double cellWidth = 20;     // one byte
    double rowHeight = 26;
    double top = 0;           // the top of the first row asked for
    double maxNameSize = 11;  // the largest font of the names on bars
    double bytesLeft() const { return left + bankWidth + addressWidth; }
};

// The page of a picture, the memory map's or the treemap's, the PNG and the SVG alike: a margin all
// round, the title and the totals at the top, a header from there down to the drawing, and the
// legend at the right of the drawing, one line of it under the other.
struct PicturePage {
    double headerHeight;  // from the margin to the drawing's top
    double legendWidth;
    static constexpr double Margin = 16;
    static constexpr double TitleBaseline = Margin + 16;
    static constexpr double TotalsBaseline = Margin + 38;
    static constexpr double LegendGap = 28;  // between the drawing and the legend
    static constexpr double LegendLine = 18;
    // The notes under the legend are wrapped to this width, after their 18-pixel mark.
    constexpr double noteWidth() const { return legendWidth - 20; }
    constexpr double drawingTop() const { return Margin + headerHeight; }
    // The legend's left edge, and the page's width, for a drawing whose right edge is `drawingRight`.
    constexpr double legendLeft(double drawingRight) const { return drawingRight + LegendGap; }
    constexpr double width(double drawingRight) const {
        return legendLeft(drawingRight) + legendWidth + Margin;
    }
};
// The memory map's header holds the byte offsets above the rows too.
inline constexpr PicturePage MemoryMapPage{78, 420};
inline constexpr PicturePage TreemapPage{52, 380};
// The geometry of the rows in both pictures; the label columns as wide as this map needs.
MapSceneGeometry PictureGeometry(const MemoryMap& map, const TextWidth& width = EstimatedTextWidth);

// The fonts of the row addresses, the bank labels, the bands' texts.
TextStyle AddressStyle(double rowHeight);
TextStyle BankStyle(double rowHeight);
TextStyle BandStyle(double rowHeight, bool italic);
// Columns wide enough for every row address and every bank label of the map.
double AddressColumnWidth(const MemoryMap& map, double rowHeight, const TextWidth& width);
double BankColumnWidth(const MemoryMap& map, double rowHeight, const TextWidth& width);

enum class SceneTextKind { Address, Bank, Band, Count, Name };

struct SceneText {
    MapBox box;  // drawn left-aligned from box.x, centred on the box's middle line
    std::string text;
    TextStyle style;
    SceneTextKind kind = SceneTextKind::Name;
};

// A row's frame: the bytes of a row, an empty band, or a variable's band.
struct SceneRow {
    std::size_t row = 0;
    MapRow mapRow;
    MapBox box;
    MapColour colour;  // the variable's unit colour on a variable's band
};

// Bytes of a row that are not general-purpose RAM (registers, no RAM, mirrored RAM) or that the
// compiler keeps in it (working registers, reserved): a tinted box under the bars.
struct SceneArea {
    MapBox box;
    std::size_t row = 0;
    std::uint64_t begin = 0, end = 0;
    RamKind kind = RamKind::Registers;
};

struct SceneBar {
    MapBox box;
    const VariableItem* variable = nullptr;
    MapColour colour;
    std::size_t row = 0;
    std::uint64_t begin = 0, end = 0;
};

// Shared bytes: a hatched strip under the lanes of their bars, with the number of sharers once per run.
struct SceneShared {
    MapBox box;
    std::size_t row = 0;
    std::uint64_t begin = 0, end = 0, sharers = 0;
};

// A line where a RAM bank starts, along the top of the row.
struct SceneBankLine {
    double y = 0, x1 = 0, x2 = 0;
    std::uint64_t bank = 0;
};

struct MapScene {
    std::vector<SceneRow> rows;
    std::vector<SceneArea> areas;
    std::vector<SceneBar> bars;
    std::vector<SceneShared> shared;
    std::vector<SceneBankLine> bankLines;
    std::vector<SceneText> texts;
    // Pieces past the lanes that fit: above a shared strip (its number counts them), or more than a
    // row has pixels for. The hover lists them.
    std::size_t hiddenBars = 0;
};

// Lanes thinner than this are not drawn: the shared strip's number counts their variables.
inline constexpr double MinLaneHeight = 4;
// Names on bars smaller than this are not drawn: the hover tells them.
inline constexpr double MinNameSize = 7;
// A shared strip's number too long for its run takes a smaller font down to this size.
inline constexpr double MinCountSize = 7;
// A name too long for its bar takes a smaller font down to this size before it is cut.
inline constexpr double ReadableNameSize = 10;

// The name whole when it fits `room`, else its longest start of three or more characters with "~"
// (the cut shows); empty when not even that fits. `textWidth` is the width of what is returned.
std::string CutToFit(const std::string& name, const TextStyle& style, double room, const TextWidth& width,
                     double& textWidth);

// The text cut into lines no wider than `width`, at blanks (a word wider than that stays whole).
std::vector<std::string> WrappedLines(std::string_view text, const TextStyle& style, double width,
                                      const TextWidth& measure);

// The tint of the bytes of a kind, and of a band of that kind (free RAM is white); the window,
// its PNG and the SVG use the same.
MapColour AreaColour(RamKind kind);

// The scene of the rows [first, end) of the map, row `first` at geometry.top.
MapScene SceneOfRows(const MemoryMap& map, const MapSceneGeometry& geometry, std::size_t first,
                     std::size_t end, const TextWidth& width);

// What both pictures draw for the rows [first, end), each row at its place in the picture. One
// layout with one measure of the texts (EstimatedTextWidth), so that the PNG and the SVG label
// the same bars whatever fonts either is shown with.
MapScene PictureScene(const MemoryMap& map, std::size_t first, std::size_t end);

}  // namespace kavrel
