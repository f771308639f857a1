// The memory map's layout: address rows and collapsed bands, variable pieces, shared bytes, legend, totals.
#include "core/map/MemoryMap.h"

#include "core/reports/TextReports.h"
#include "core/text/ByteText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kavrel {

namespace {

std::uint64_t EndOf(const VariableItem& variable) {
    // A size of 0 would leave nothing to draw; the parser gives at least 1, this keeps it so.
    return std::uint64_t(variable.Address) + std::max<std::uint32_t>(variable.Size, 1);
}

bool IsCounted(const VariableItem& variable) { return variable.Module != UnknownModule; }

// Sorted, non-overlapping, non-adjacent intervals covering the given ones.
template <typename Pair>
std::vector<Pair> Merged(std::vector<Pair> intervals) {
    std::sort(intervals.begin(), intervals.end(),
              [](const Pair& a, const Pair& b) { return a.begin < b.begin; });
    std::vector<Pair> merged;
    for (const Pair& interval : intervals) {
        if (!merged.empty() && interval.begin <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, interval.end);
        } else {
            merged.push_back(interval);
        }
    }
    return merged;
}

template <typename Pair>
std::uint64_t CoveredBytes(const std::vector<Pair>& merged) {
    std::uint64_t bytes = 0;
    for (const Pair& interval : merged) bytes += interval.end - interval.begin;
    return bytes;
}

std::string Hex(std::uint64_t value, int digits) {
    static const char* hex = "0123456789ABCDEF";
    std::string reversed;
    do {
        reversed += hex[value & 15];
        value >>= 4;
    } while (value != 0);
    while (int(reversed.size()) < digits) reversed += '0';
    return std::string(reversed.rbegin(), reversed.rend());
}

// Light colours that dark text stays readable on, far from the grey of "_Unknown__", and told apart easily.
constexpr MapColour Palette[] = {
    {141, 211, 199}, {255, 237, 111}, {190, 186, 218}, {251, 128, 114}, {128, 177, 211}, {253, 180, 98},
    {179, 222, 105}, {252, 205, 229}, {188, 128, 189}, {204, 235, 197}, {166, 206, 227}, {251, 154, 153},
    {202, 178, 214}, {102, 194, 165}, {252, 141, 98},  {141, 160, 203}, {231, 138, 195}, {166, 216, 84},
    {229, 196, 148}, {127, 201, 127}, {255, 255, 153}, {240, 200, 120}, {120, 200, 230}, {210, 160, 110}};
constexpr std::size_t PaletteSize = sizeof Palette / sizeof Palette[0];
constexpr MapColour UnknownGrey = {176, 176, 176};

// FNV-1a over the name's bytes: the same in every run, on every platform.
std::size_t PaletteIndex(std::string_view unit) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : unit) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash % PaletteSize;
}

}  // namespace

MapColour UnitColour(std::string_view unit) {
    if (unit == UnknownModule) return UnknownGrey;
    return Palette[PaletteIndex(unit)];
}

MapColour MemoryMap::ColourOf(std::string_view unit) const {
    if (unit == UnknownModule) return UnknownGrey;
    auto it = std::lower_bound(colours_.begin(), colours_.end(), unit,
                               [](const auto& entry, std::string_view value) { return entry.first < value; });
    return it != colours_.end() && it->first == unit ? it->second : UnitColour(unit);
}

std::string ColourHex(MapColour colour) {
    std::string text = "#";
    text += Hex(colour.red, 2);
    text += Hex(colour.green, 2);
    text += Hex(colour.blue, 2);
    return LowerCase(text);
}

MemoryMap::MemoryMap(const AnalysisTables& tables, const std::vector<VariableRow>& rows,
                     std::uint32_t rowWidth)
    : rowWidth_(rowWidth == 16 || rowWidth == 32 || rowWidth == 64 ? rowWidth : 32),
      addressUse_(&tables.AddressUse) {
    variables_.reserve(rows.size());
    for (const VariableRow& row : rows) {
        if (row.variable) variables_.push_back(row.variable);
    }
    // Ties in address and size keep the table's order (by name), so lanes do not change from run to run.
    std::stable_sort(variables_.begin(), variables_.end(), [](const VariableItem* a, const VariableItem* b) {
        if (a->Address != b->Address) return a->Address < b->Address;
        return a->Size > b->Size;
    });
    maxEnd_.reserve(variables_.size());
    std::uint64_t maxEnd = 0;
    for (const VariableItem* variable : variables_) {
        maxEnd = std::max(maxEnd, EndOf(*variable));
        maxEnd_.push_back(maxEnd);
    }
    totals_.variables = variables_.size();
    if (variables_.empty()) return;

    // Rows: the lines (address / width) that hold a variable's byte, with short gaps kept as empty
    // rows and long ones collapsed into a band.
    std::vector<Interval> shown, counted;
    shown.reserve(variables_.size());
    for (const VariableItem* variable : variables_) {
        shown.push_back({variable->Address, EndOf(*variable)});
        if (IsCounted(*variable)) counted.push_back(shown.back());
    }
    shown = Merged(std::move(shown));
    counted = Merged(std::move(counted));
    totals_.lowest = shown.front().begin;
    totals_.highest = shown.back().end - 1;
    totals_.span = totals_.highest - totals_.lowest + 1;
    totals_.addressesInUse = CoveredBytes(counted);

    std::vector<Interval> lines;  // [first line, last line + 1)
    for (const Interval& interval : shown) {
        Interval line{interval.begin / rowWidth_, (interval.end - 1) / rowWidth_ + 1};
        if (!lines.empty() && line.begin <= lines.back().end) {
            lines.back().end = std::max(lines.back().end, line.end);
        } else {
            lines.push_back(line);
        }
    }
    for (const Interval& line : lines) {
        if (!blocks_.empty()) {
            Block& previous = blocks_.back();
            const std::uint64_t gap = line.begin - (previous.firstLine + previous.lines);
            if (gap > MaxEmptyRowsShown) {
                blocks_.push_back({previous.firstLine + previous.lines, gap, true, rowCount_});
                rowCount_ += 1;
            } else {
                previous.lines += gap + (line.end - line.begin);
                rowCount_ += gap + (line.end - line.begin);
                continue;
            }
        }
        blocks_.push_back({line.begin, line.end - line.begin, false, rowCount_});
        rowCount_ += line.end - line.begin;
    }

    // Shared bytes: counts over every counted variable of the listing (as the Overlaid column
    // has them), kept where a counted variable shown sits.
    std::vector<std::pair<std::uint64_t, int>> edges;
    edges.reserve(tables.Variables.size() * 2);
    for (const VariableItem& variable : tables.Variables) {
        if (!IsCounted(variable)) continue;
        edges.emplace_back(variable.Address, +1);
        edges.emplace_back(EndOf(variable), -1);
    }
    std::sort(edges.begin(), edges.end());
    std::vector<Run> runs;
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < edges.size();) {
        const std::uint64_t at = edges[i].first;
        for (; i < edges.size() && edges[i].first == at; ++i)
            count += std::uint64_t(std::int64_t(edges[i].second));
        if (i == edges.size()) break;
        const std::uint64_t next = edges[i].first;
        if (count < 2) continue;
        if (!runs.empty() && runs.back().end == at && runs.back().sharers == count) {
            runs.back().end = next;
        } else {
            runs.push_back({at, next, count});
        }
    }
    std::size_t c = 0;
    for (const Run& run : runs) {
        while (c < counted.size() && counted[c].end <= run.begin) ++c;
        for (std::size_t k = c; k < counted.size() && counted[k].begin < run.end; ++k) {
            const std::uint64_t begin = std::max(run.begin, counted[k].begin);
            const std::uint64_t end = std::min(run.end, counted[k].end);
            if (begin < end) shared_.push_back({begin, end, run.sharers});
        }
    }
    for (const Run& run : shared_) totals_.sharedAddresses += run.end - run.begin;

    // Colours: every unit of the listing, shown or not, so each unit's map colours it alike.
    for (const VariableItem& variable : tables.Variables) {
        if (variable.Module != UnknownModule) colours_.emplace_back(variable.Module, MapColour{});
    }
    std::sort(colours_.begin(), colours_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    colours_.erase(std::unique(colours_.begin(), colours_.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   colours_.end());
    std::vector<bool> taken(PaletteSize, false);
    std::size_t free = PaletteSize;
    for (auto& [unit, colour] : colours_) {
        std::size_t index = PaletteIndex(unit);
        if (free > 0) {
            while (taken[index]) index = (index + 1) % PaletteSize;
            taken[index] = true;
            --free;
        }
        colour = Palette[index];
    }

    // Legend: per unit/module, its bytes and the distinct addresses its variables use.
    std::vector<const VariableItem*> byUnit = variables_;
    std::stable_sort(byUnit.begin(), byUnit.end(),
                     [](const VariableItem* a, const VariableItem* b) { return a->Module < b->Module; });
    for (std::size_t i = 0; i < byUnit.size();) {
        LegendEntry entry;
        entry.unit = byUnit[i]->Module;
        entry.colour = ColourOf(entry.unit);
        DistinctAddressCounter addresses;
        for (; i < byUnit.size() && byUnit[i]->Module == entry.unit; ++i) {
            // Within a unit the variables stay ordered by address.
            addresses.Add(byUnit[i]->Address, EndOf(*byUnit[i]));
            entry.bytes += byUnit[i]->Size;
            ++entry.variables;
        }
        entry.addresses = addresses.Count();
        legend_.push_back(std::move(entry));
    }
    std::sort(legend_.begin(), legend_.end(), [](const LegendEntry& a, const LegendEntry& b) {
        int order = CompareOrderText(a.unit, b.unit);
        return order != 0 ? order < 0 : a.unit < b.unit;
    });
}

std::size_t MemoryMap::BlockOfRow(std::size_t row) const {
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), row,
                               [](std::size_t value, const Block& block) { return value < block.firstRow; });
    return std::size_t(it - blocks_.begin()) - 1;
}

std::optional<std::size_t> MemoryMap::BlockOfLine(std::uint64_t line) const {
    auto it =
        std::upper_bound(blocks_.begin(), blocks_.end(), line,
                         [](std::uint64_t value, const Block& block) { return value < block.firstLine; });
    if (it == blocks_.begin()) return std::nullopt;
    const std::size_t index = std::size_t(it - blocks_.begin()) - 1;
    if (line >= blocks_[index].firstLine + blocks_[index].lines) return std::nullopt;
    return index;
}

MapRow MemoryMap::Row(std::size_t index) const {
    if (index >= rowCount_) return {};
    const Block& block = blocks_[BlockOfRow(index)];
    if (block.band) return {MapRowKind::Band, block.firstLine * rowWidth_, block.lines * rowWidth_};
    return {MapRowKind::Bytes, (block.firstLine + (index - block.firstRow)) * rowWidth_, rowWidth_};
}

std::uint64_t MemoryMap::RowEnd(std::size_t row) const {
    const MapRow mapRow = Row(row);
    return mapRow.address + mapRow.bytes;
}

std::optional<std::size_t> MemoryMap::RowOf(std::uint64_t address) const {
    const std::uint64_t line = address / rowWidth_;
    const std::optional<std::size_t> index = BlockOfLine(line);
    if (!index) return std::nullopt;
    const Block& block = blocks_[*index];
    return block.band ? block.firstRow : block.firstRow + std::size_t(line - block.firstLine);
}

std::vector<std::size_t> MemoryMap::Overlapping(std::uint64_t begin, std::uint64_t end) const {
    // Every variable before `first` ends at or before `begin`; every one from `last` on starts
    // at or after `end`. Between them, only those that end after `begin` overlap.
    const std::size_t first =
        std::size_t(std::upper_bound(maxEnd_.begin(), maxEnd_.end(), begin) - maxEnd_.begin());
    const std::size_t last =
        std::size_t(std::lower_bound(variables_.begin(), variables_.end(), end,
                                     [](const VariableItem* variable, std::uint64_t value) {
                                         return variable->Address < value;
                                     }) -
                    variables_.begin());
    std::vector<std::size_t> indices;
    for (std::size_t i = first; i < last; ++i) {
        if (EndOf(*variables_[i]) > begin) indices.push_back(i);
    }
    return indices;
}

std::vector<MapPiece> MemoryMap::PiecesInRows(std::size_t firstRow, std::size_t endRow) const {
    endRow = std::min(endRow, rowCount_);
    std::vector<MapPiece> pieces;
    if (firstRow >= endRow) return pieces;
    const std::uint64_t low = Row(firstRow).address;
    const std::uint64_t high = RowEnd(endRow - 1);
    std::vector<std::size_t> order;  // the variable's place in variables_, for ties
    for (std::size_t index : Overlapping(low, high)) {
        const VariableItem* variable = variables_[index];
        const std::uint64_t begin = variable->Address, end = EndOf(*variable);
        const std::uint64_t from = std::max(begin, low), to = std::min(end, high);
        // A variable's bytes are never inside a band, so all its rows are in one block of rows.
        const Block& block = blocks_[*BlockOfLine(from / rowWidth_)];
        for (std::uint64_t line = from / rowWidth_; line <= (to - 1) / rowWidth_; ++line) {
            MapPiece piece;
            piece.variable = variable;
            piece.row = block.firstRow + std::size_t(line - block.firstLine);
            piece.begin = std::max(from, line * rowWidth_);
            piece.end = std::min(to, (line + 1) * rowWidth_);
            piece.first = piece.begin == begin;
            piece.last = piece.end == end;
            pieces.push_back(piece);
            order.push_back(index);
        }
    }
    std::vector<std::size_t> sorted(pieces.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
        const MapPiece& x = pieces[a];
        const MapPiece& y = pieces[b];
        if (x.row != y.row) return x.row < y.row;
        if (x.begin != y.begin) return x.begin < y.begin;
        if (x.end != y.end) return x.end > y.end;
        return order[a] < order[b];
    });
    std::vector<MapPiece> result;
    result.reserve(pieces.size());
    for (std::size_t i : sorted) result.push_back(pieces[i]);

    // Lanes: pieces that overlap, directly or through others, form a group of the row; each takes
    // the lowest lane of its group free at its first byte, and the group's lanes share the height.
    std::vector<std::uint64_t> laneEnds;
    for (std::size_t start = 0; start < result.size();) {
        std::size_t stop = start;
        std::uint64_t groupEnd = 0;
        laneEnds.clear();
        for (; stop < result.size() && result[stop].row == result[start].row &&
               (stop == start || result[stop].begin < groupEnd);
             ++stop) {
            MapPiece& piece = result[stop];
            std::size_t lane = 0;
            while (lane < laneEnds.size() && laneEnds[lane] > piece.begin) ++lane;
            if (lane == laneEnds.size()) laneEnds.push_back(0);
            laneEnds[lane] = piece.end;
            piece.lane = std::uint32_t(lane);
            groupEnd = std::max(groupEnd, piece.end);
        }
        for (std::size_t i = start; i < stop; ++i) result[i].lanes = std::uint32_t(laneEnds.size());
        start = stop;
    }
    return result;
}

std::vector<SharedRun> MemoryMap::SharedInRows(std::size_t firstRow, std::size_t endRow) const {
    endRow = std::min(endRow, rowCount_);
    std::vector<SharedRun> result;
    if (firstRow >= endRow) return result;
    const std::uint64_t low = Row(firstRow).address;
    const std::uint64_t high = RowEnd(endRow - 1);
    auto it = std::upper_bound(shared_.begin(), shared_.end(), low,
                               [](std::uint64_t value, const Run& run) { return value < run.end; });
    for (; it != shared_.end() && it->begin < high; ++it) {
        const std::uint64_t from = std::max(it->begin, low), to = std::min(it->end, high);
        const Block& block = blocks_[*BlockOfLine(from / rowWidth_)];
        for (std::uint64_t line = from / rowWidth_; line <= (to - 1) / rowWidth_; ++line) {
            result.push_back({block.firstRow + std::size_t(line - block.firstLine),
                              std::max(from, line * rowWidth_), std::min(to, (line + 1) * rowWidth_),
                              it->sharers});
        }
    }
    return result;
}

std::vector<const VariableItem*> MemoryMap::VariablesAt(std::uint64_t address) const {
    std::vector<const VariableItem*> found;
    for (std::size_t index : Overlapping(address, address + 1)) found.push_back(variables_[index]);
    return found;
}

std::uint64_t MemoryMap::SharersAt(std::uint64_t address) const {
    return addressUse_ ? addressUse_->CountAt(address) : 0;
}

std::vector<std::string> MemoryMap::DetailsOf(const VariableItem& variable) const {
    static const AddressUseMap none;
    return VariableDetails(variable, addressUse_ ? *addressUse_ : none);
}

MemoryMap MemoryMapOf(const AnalysisTables& tables, std::string_view unit, std::uint32_t rowWidth) {
    return MemoryMap(tables, VariableRowsOf(tables, unit), rowWidth);
}

std::string MapAddressText(std::uint64_t address) {
    if (address <= 0xFFFFFFFFu) return AddressText(std::uint32_t(address));
    std::string text = "$";
    text += Hex(address, 4);
    return text;
}

std::string GroupedNumber(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string BandText(std::uint64_t bytes) {
    return GroupedNumber(bytes) + (bytes == 1 ? " byte" : " bytes") + " without a variable shown";
}

std::string MemoryMapTitle(const std::string& projectFileName, const std::string& unit) {
    return "Memory map of project \"" + ReportProjectName(projectFileName) + "\", unit \"" + unit + "\"";
}

std::string TotalsText(const MapTotals& totals) {
    if (totals.variables == 0) return "No variables shown";
    return "Addresses in use: " + GroupedNumber(totals.addressesInUse) +
           "; shared addresses: " + GroupedNumber(totals.sharedAddresses) +
           "; span: " + MapAddressText(totals.lowest) + " to " + MapAddressText(totals.highest) + ", " +
           GroupedNumber(totals.span) + (totals.span == 1 ? " byte" : " bytes");
}

std::string LegendText(const LegendEntry& entry) {
    return GroupedNumber(entry.variables) + (entry.variables == 1 ? " variable, " : " variables, ") +
           GroupedNumber(entry.bytes) + (entry.bytes == 1 ? " byte, " : " bytes, ") +
           GroupedNumber(entry.addresses) + (entry.addresses == 1 ? " address" : " addresses");
}

std::vector<std::string> VariableDetails(const VariableItem& variable, const AddressUseMap& addressUse) {
    const VariableRow row{&variable, OverlaidPercent(variable, addressUse)};
    std::vector<std::string> lines;
    for (int column = 0; column < VariableColumnCount; ++column) {
        const std::string value = Trim(CellText(row, VariableColumn(column)));
        if (column == NameColumn) {
            lines.push_back(value);
        } else if (!value.empty()) {
            lines.push_back(VariableTableHeaders[std::size_t(column)] + ": " + value);
        }
    }
    return lines;
}

}  // namespace kavrel
