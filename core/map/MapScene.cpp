// What a painter draws for some rows of a memory map: row frames and bands, bars in lanes, shared bytes,
// bank lines and texts, placed so that no text covers another. The window, its PNG and the SVG draw this.
#include "core/map/MapScene.h"

#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

// DejaVu Sans advance widths of the characters ' ' to '~', in 1/2048 of the font size.
constexpr short SansAdvance[95] = {
    651,  823,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
constexpr double MonoAdvance = 1233;

// The height a text takes in a box of `room` height.
double TextHeight(const TextStyle& style, double room) { return std::min(style.size * 1.2, room); }

// Keeps the texts of one row apart: a text that would cover one placed before is left out.
class TextPlacer {
public:
    explicit TextPlacer(std::vector<SceneText>& texts) : texts_(texts) {}
    void nextRow() { rowStart_ = texts_.size(); }
    bool place(SceneText text) {
        for (std::size_t i = rowStart_; i < texts_.size(); ++i) {
            if (texts_[i].box.intersects(text.box)) return false;
        }
        texts_.push_back(std::move(text));
        return true;
    }

private:
    std::vector<SceneText>& texts_;
    std::size_t rowStart_ = 0;
};

// The name whole when it fits `room`, else its longest start of three or more characters with "~"
// (the cut shows); empty when not even that fits.
std::string FittingText(const std::string& name, const TextStyle& style, double room, const TextWidth& width,
                        double& textWidth) {
    textWidth = width(name, style);
    if (textWidth <= room) return name;
    std::size_t low = 3, high = name.size() - 1;  // candidates for the characters kept
    std::string best;
    while (low <= high && high < name.size()) {
        const std::size_t keep = (low + high) / 2;
        const std::string cut = name.substr(0, keep) + "~";
        const double w = width(cut, style);
        if (w <= room) {
            best = cut;
            textWidth = w;
            low = keep + 1;
        } else {
            high = keep - 1;
        }
    }
    return best;
}

}  // namespace

std::string CutToFit(const std::string& name, const TextStyle& style, double room, const TextWidth& width,
                     double& textWidth) {
    return FittingText(name, style, room, width, textWidth);
}

bool MapBox::intersects(const MapBox& other) const {
    return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
}

bool MapBox::contains(double px, double py) const {
    return px >= x && px < right() && py >= y && py < bottom();
}

bool MapBox::containsBox(const MapBox& inner) const {
    constexpr double slack = 1e-6;
    return inner.x >= x - slack && inner.right() <= right() + slack && inner.y >= y - slack &&
           inner.bottom() <= bottom() + slack;
}

double EstimatedTextWidth(std::string_view text, const TextStyle& style) {
    double units = 0;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (style.mono) {
            units += MonoAdvance;
        } else if (c >= 32 && c <= 126) {
            units += SansAdvance[c - 32];
        } else {
            units += 1400;  // letters above 127: about an upper-case letter
        }
    }
    // Bold runs about a tenth wider; Verdana, the next font named, a little wider than DejaVu.
    return units / 2048.0 * style.size * (style.bold && !style.mono ? 1.12 : 1.0) * 1.05;
}

MapSceneGeometry PictureGeometry(const MemoryMap& map, const TextWidth& width) {
    MapSceneGeometry g;
    g.left = PicturePage::Margin;
    g.rowHeight = 30;  // three lanes fit above a shared strip
    g.bankWidth = BankColumnWidth(map, g.rowHeight, width);
    g.addressWidth = AddressColumnWidth(map, g.rowHeight, width);
    g.cellWidth = 28;
    g.top = MemoryMapPage.drawingTop();
    g.maxNameSize = 12;
    return g;
}

TextStyle AddressStyle(double rowHeight) {
    return {std::clamp(rowHeight / 2, 7.0, 14.0), false, false, true};
}

TextStyle BankStyle(double rowHeight) {
    return {std::clamp(rowHeight * 0.42, 7.0, 12.0), true, false, false};
}

TextStyle BandStyle(double rowHeight, bool italic) {
    return {std::clamp(rowHeight * 0.45, 7.0, 13.0), false, italic, false};
}

double AddressColumnWidth(const MemoryMap& map, double rowHeight, const TextWidth& width) {
    const std::uint64_t highest = map.empty() ? 0 : map.lastAddress();
    return width(MapAddressText(highest), AddressStyle(rowHeight)) + 12;
}

double BankColumnWidth(const MemoryMap& map, double rowHeight, const TextWidth& width) {
    if (map.bankSize() == 0 || map.empty()) return 0;
    const std::uint64_t lastBank = map.lastAddress() / map.bankSize();
    // The widest a label of this map can be: a band's two bank numbers as long as the last one.
    const BankMark widest{0, lastBank, lastBank + 1, false};
    return width(BankText(widest), BankStyle(rowHeight)) + 10;
}

std::vector<std::string> WrappedLines(std::string_view text, const TextStyle& style, double width,
                                      const TextWidth& measure) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, blank - at);
        at = blank + 1;
        if (word.empty()) continue;
        const std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && measure(longer, style) > width) {
            lines.push_back(line);
            line = std::string(word);
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

MapColour AreaColour(RamKind kind) {
    switch (kind) {
        case RamKind::Free:
            return {255, 255, 255};
        case RamKind::WorkingRegisters:
            return {214, 228, 245};
        case RamKind::Reserved:
            return {247, 234, 176};
        case RamKind::Mirror:
            return {228, 216, 240};
        case RamKind::Registers:
            return {214, 214, 214};
        case RamKind::Missing:
            break;
    }
    return {160, 160, 160};
}

MapScene SceneOfRows(const MemoryMap& map, const MapSceneGeometry& g, std::size_t first, std::size_t end,
                     const TextWidth& width) {
    MapScene scene;
    end = std::min(end, map.rowCount());
    if (first >= end) return scene;
    const double bytesLeft = g.bytesLeft();
    const double bytesWidth = g.cellWidth * map.rowWidth();
    auto rowTop = [&](std::size_t row) { return g.top + double(row - first) * g.rowHeight; };
    const double areaHeight = std::max(g.rowHeight - 4, 1.0);  // room for the bars of a row
    const double stripHeight = std::clamp(areaHeight * 0.45, 7.0, 16.0);
    const TextStyle countStyle{std::max(stripHeight - 1.5, 6.0), true, false, false};

    const std::vector<MapPiece> pieces = map.piecesInRows(first, end);
    const std::vector<SharedRun> shared = map.sharedInRows(first, end);
    const std::vector<BankMark> marks = map.bankMarksInRows(first, end);
    for (const MapAreaRun& run : map.areasInRows(first, end)) {
        const MapRow row = map.row(run.row);
        scene.areas.push_back(
            {{bytesLeft + double(run.begin - row.address) * g.cellWidth, rowTop(run.row) + 1,
              double(run.end - run.begin) * g.cellWidth, g.rowHeight - 2},
             run.row,
             run.begin,
             run.end,
             run.kind});
    }
    std::size_t p = 0, s = 0, m = 0;
    TextPlacer placer(scene.texts);
    const TextStyle addressStyle = AddressStyle(g.rowHeight);
    const TextStyle bankStyle = BankStyle(g.rowHeight);

    for (std::size_t index = first; index < end; ++index) {
        placer.nextRow();
        const MapRow row = map.row(index);
        const double top = rowTop(index);
        const MapBox rowBox{bytesLeft, top + 1, bytesWidth, g.rowHeight - 2};
        SceneRow frame{index, row, rowBox, {}};
        if (row.kind == MapRowKind::VariableBand || row.kind == MapRowKind::Heading)
            frame.colour = map.colourOf(row.variable->unit);
        scene.rows.push_back(frame);

        // The row's address, right-aligned in its column.
        {
            const std::string text = MapAddressText(row.address);
            const double w = width(text, addressStyle);
            const double h = TextHeight(addressStyle, g.rowHeight);
            placer.place({{bytesLeft - 6 - w, top + (g.rowHeight - h) / 2, w, h},
                          text,
                          addressStyle,
                          SceneTextKind::Address});
        }
        // Bank starts: a line along the row's top, and the bank's number in its column.
        for (; m < marks.size() && marks[m].row == index; ++m) {
            if (marks[m].atRowStart)
                scene.bankLines.push_back({top, g.left, bytesLeft + bytesWidth, marks[m].firstBank});
            const std::string text = BankText(marks[m]);
            const double w = width(text, bankStyle);
            const double h = TextHeight(bankStyle, g.rowHeight);
            if (w <= g.bankWidth - 4)
                placer.place(
                    {{g.left + 2, top + (g.rowHeight - h) / 2, w, h}, text, bankStyle, SceneTextKind::Bank});
        }

        if (row.kind != MapRowKind::Bytes) {
            // A band or a heading: its words in its middle, shorter where the whole do not fit.
            const bool empty = row.kind == MapRowKind::Band;
            const TextStyle style = BandStyle(g.rowHeight, empty);
            std::vector<std::string> choices;
            if (empty) {
                choices = {BandText(row), GroupedNumber(row.bytes) + (row.bytes == 1 ? " byte" : " bytes")};
            } else {
                choices = {VariableBandText(*row.variable), row.variable->name};
            }
            for (const std::string& choice : choices) {
                double w = 0;
                const std::string text = FittingText(choice, style, rowBox.width - 8, width, w);
                if (text.empty()) continue;
                const double h = TextHeight(style, rowBox.height);
                placer.place({{rowBox.x + (rowBox.width - w) / 2, rowBox.y + (rowBox.height - h) / 2, w, h},
                              text,
                              style,
                              SceneTextKind::Band});
                break;
            }
            continue;
        }

        // The row's shared runs, and its pieces group by group (pieces that overlap, directly or
        // through others). A group with shared bytes keeps a strip at the bottom for them.
        const std::size_t sharedBegin = s;
        for (; s < shared.size() && shared[s].row == index; ++s) {
        }
        const std::size_t sharedEnd = s;
        const std::size_t barsBegin = scene.bars.size();
        while (p < pieces.size() && pieces[p].row == index) {
            std::size_t stop = p;
            std::uint64_t groupEnd = 0;
            for (; stop < pieces.size() && pieces[stop].row == index &&
                   (stop == p || pieces[stop].begin < groupEnd);
                 ++stop) {
                groupEnd = std::max(groupEnd, pieces[stop].end);
            }
            const std::uint64_t groupBegin = pieces[p].begin;
            bool groupShared = false;
            for (std::size_t k = sharedBegin; k < sharedEnd; ++k)
                groupShared |= shared[k].begin < groupEnd && shared[k].end > groupBegin;
            const std::uint32_t lanes = pieces[p].lanes;
            const double lanesHeight = groupShared ? areaHeight - stripHeight - 1 : areaHeight;
            // Lanes of at least a pixel where nothing is shared (registers listed at one address);
            // above a strip, lanes of MinLaneHeight: the strip's number counts the rest.
            std::uint32_t drawn =
                std::min<std::uint32_t>(lanes, std::max<std::uint32_t>(1, std::uint32_t(lanesHeight)));
            if (groupShared) {
                drawn = std::min<std::uint32_t>(
                    lanes, std::max<std::uint32_t>(1, std::uint32_t(lanesHeight / MinLaneHeight)));
            }
            const double laneHeight = lanesHeight / drawn;
            for (std::size_t k = p; k < stop; ++k) {
                const MapPiece& piece = pieces[k];
                if (piece.lane >= drawn) {
                    ++scene.hiddenBars;
                    continue;
                }
                const MapBox bar{bytesLeft + double(piece.begin - row.address) * g.cellWidth + 1,
                                 top + 2 + piece.lane * laneHeight,
                                 std::max(double(piece.end - piece.begin) * g.cellWidth - 2, 1.0),
                                 std::max(laneHeight - 1, 1.0)};
                scene.bars.push_back(
                    {bar, piece.variable, map.colourOf(piece.variable->unit), index, piece.begin, piece.end});
            }
            p = stop;
        }

        // The strips of shared bytes, with the number of sharers once per run: on its first piece,
        // or on the next row's when the first is too narrow for it.
        for (std::size_t k = sharedBegin; k < sharedEnd; ++k) {
            const SharedRun& run = shared[k];
            const MapBox strip{bytesLeft + double(run.begin - row.address) * g.cellWidth,
                               top + 2 + areaHeight - stripHeight, double(run.end - run.begin) * g.cellWidth,
                               stripHeight};
            scene.shared.push_back({strip, index, run.begin, run.end, run.sharers});
            const std::string count = GroupedNumber(run.sharers);
            // A long number takes a smaller font (down to MinCountSize) where its run is narrow;
            // whether it fits a piece of `bytes` depends on nothing else, so both pieces of a run
            // agree on which of them has it.
            auto fitted = [&](std::uint64_t bytes, TextStyle& style, double& w) {
                style = countStyle;
                w = width(count, style);
                const double room = double(bytes) * g.cellWidth - 4;
                while (w > room && style.size > MinCountSize) {
                    style.size = std::max(style.size - 1, MinCountSize);
                    w = width(count, style);
                }
                return w <= room;
            };
            TextStyle style;
            double w = 0;
            const std::uint64_t firstPieceEnd =
                std::min(run.runEnd, (run.runBegin / map.rowWidth() + 1) * map.rowWidth());
            bool here = false;
            if (run.begin == run.runBegin) {
                here = fitted(run.end - run.begin, style, w);
            } else if (run.begin == firstPieceEnd && !fitted(firstPieceEnd - run.runBegin, style, w)) {
                here = fitted(run.end - run.begin, style, w);
            }
            if (!here) continue;
            const double h = TextHeight(style, strip.height);
            placer.place({{strip.x + (strip.width - w) / 2, strip.y + (strip.height - h) / 2, w, h},
                          count,
                          style,
                          SceneTextKind::Count});
        }

        // Names last: on their bars where they fit, never over a text placed before. A name that
        // does not fit whole tries a smaller font (down to ReadableNameSize) before it is cut.
        for (std::size_t k = barsBegin; k < scene.bars.size(); ++k) {
            const MapBox& bar = scene.bars[k].box;
            const double largest = std::min(g.maxNameSize, bar.height - 3);
            if (largest < MinNameSize) continue;
            const std::string& name = scene.bars[k].variable->name;
            const double room = bar.width - 6;
            TextStyle style{largest, false, false, false};
            double w = width(name, style);
            std::string text = name;
            const double smallest = std::max(ReadableNameSize, MinNameSize);
            while (w > room && style.size > smallest) {
                style.size = std::max(style.size - 1, smallest);
                w = width(name, style);
            }
            if (w > room) {
                style.size = std::min(largest, std::max(ReadableNameSize + 1, MinNameSize));
                text = FittingText(name, style, room, width, w);
            }
            if (text.empty()) {
                // A bar too small even for a cut name at a readable size (a register of one byte)
                // takes a smaller font, down to MinNameSize, so that every painter labels the
                // same bars where its bytes have some room.
                style.size = std::min(largest, smallest);
                w = width(name, style);
                while (w > room && style.size > MinNameSize) {
                    style.size = std::max(style.size - 1, MinNameSize);
                    w = width(name, style);
                }
                text = w <= room ? name : FittingText(name, style, room, width, w);
            }
            if (text.empty()) continue;
            const double h = TextHeight(style, bar.height);
            placer.place({{bar.x + 3, bar.y + (bar.height - h) / 2, w, h}, text, style, SceneTextKind::Name});
        }
    }

    return scene;
}

MapScene PictureScene(const MemoryMap& map, std::size_t first, std::size_t end) {
    MapSceneGeometry g = PictureGeometry(map, EstimatedTextWidth);
    g.top += double(first) * g.rowHeight;
    return SceneOfRows(map, g, first, end, EstimatedTextWidth);
}

}  // namespace kavrel
