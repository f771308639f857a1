// The memory map's layout: address rows and collapsed bands, variable pieces, shared bytes, banks, legend,
// totals.
#include "core/map/MemoryMap.h"

#include "core/reports/TextReports.h"
#include "core/text/ByteText.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>

namespace kavrel {

namespace {

// One past the variable's last byte, so ranges here are half-open and the last byte is EndOf - 1.
// A variable of 4 bytes at 0x20 ends at 0x24. The sum is made in 64 bits, since an address near
// the top of the 32-bit range plus its size would wrap to a small number.
std::uint64_t EndOf(const VariableItem& variable) {
    // A size of 0 would leave nothing to draw; the parser gives at least 1, this keeps it so.
    return std::uint64_t(variable.address) + std::max<std::uint32_t>(variable.size, 1);
}

// Variables of UnknownUnit are laid out, listed and kept out of the free space like others, but
// they do not add to the bytes in use and do not make a byte shared.
bool IsCounted(const VariableItem& variable) { return variable.unit != UnknownUnit; }

// Sorted, non-overlapping, non-adjacent intervals covering the given ones.
template <typename Pair>
std::vector<Pair> Merged(std::vector<Pair> intervals) {
    // With the intervals ordered by begin, it is enough to compare the next one with the last one
    // kept.
    std::sort(intervals.begin(), intervals.end(),
              [](const Pair& a, const Pair& b) { return a.begin < b.begin; });
    std::vector<Pair> merged;
    for (const Pair& interval : intervals) {
        // The <= joins intervals that touch as well: [0,4) and [4,8) become [0,8). The maximum
        // matters for a nested interval: [2,4) after [0,10) must leave the end at 10.
        if (!merged.empty() && interval.begin <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, interval.end);
        } else {
            merged.push_back(interval);
        }
    }
    return merged;
}

// Expects the result of Merged: in a list with overlaps, the common bytes would be counted once
// per interval.
template <typename Pair>
std::uint64_t CoveredBytes(const std::vector<Pair>& merged) {
    std::uint64_t bytes = 0;
    for (const Pair& interval : merged) bytes += interval.end - interval.begin;
    return bytes;
}

// Digits come out lowest first and are turned round at the end. `digits` is a minimum, so 0x1F
// with 4 gives "001F" while a longer value keeps its full length. The do loop runs once even for
// 0, which gives "0" before padding.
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

// The caller's words bring their own leading blank, as in " byte" and " bytes"; 0 takes the
// plural.
std::string Plural(std::uint64_t number, const char* one, const char* many) {
    return GroupedNumber(number) + (number == 1 ? one : many);
}

}  // namespace

MapOptions MapOptionsFor(DeviceFamily family, std::uint32_t rowWidth) {
    MapOptions options;
    options.rowWidth = rowWidth;
    options.bankSize = RamBankSize(family);
    return options;
}

// Takes the row width and bank size from the overload above and adds the device's RAM, which turns
// on the free areas, tints and typed bands of the map.
MapOptions MapOptionsFor(DeviceFamily family, const DeviceRam& ram, std::uint32_t rowWidth) {
    MapOptions options = MapOptionsFor(family, rowWidth);
    options.ram = ram;
    return options;
}

MapColour MemoryMap::colourOf(std::string_view unit) const { return colours_.of(unit); }

// A bank size of 0 switches the bank marks off, and the RAM description and the list of expanded
// variables stay at their defaults.
MemoryMap::MemoryMap(const AnalysisTables& tables, const std::vector<VariableRow>& rows,
                     std::uint32_t rowWidth)
    : MemoryMap(tables, rows, MapOptions{rowWidth, 0, {}, {}}) {}

// Builds the whole layout once; the other methods read it. The order of the steps matters:
// addEmptyLines needs free_, heldRuns needs variables_ and shared_, and both must have what they
// need before the blocks are made. The map keeps pointers to the address use and to the rows'
// variables, so these must outlive it. A row width other than 16, 32 or 64 becomes 32.
MemoryMap::MemoryMap(const AnalysisTables& tables, const std::vector<VariableRow>& rows,
                     const MapOptions& options)
    : rowWidth_(options.rowWidth == 16 || options.rowWidth == 32 || options.rowWidth == 64 ? options.rowWidth
                                                                                           : 32),
      addressUse_(&tables.addressUse),
      ram_(options.ram),
      colours_(tables) {
    // Banks are marked at row starts: a bank is a whole number of rows.
    if (options.bankSize >= rowWidth_ && options.bankSize % rowWidth_ == 0) bankSize_ = options.bankSize;

    variables_.reserve(rows.size());
    for (const VariableRow& row : rows) {
        if (row.variable) variables_.push_back(row.variable);
    }
    // Ties in address and size keep the table's order (by name), so lanes do not change from run to run.
    std::stable_sort(variables_.begin(), variables_.end(), [](const VariableItem* a, const VariableItem* b) {
        if (a->address != b->address) return a->address < b->address;
        // At one address the longer variable comes first, the same order piecesInRows uses when it
        // hands out lanes.
        return a->size > b->size;
    });
    // The highest end among the variables up to and including this one. Ends alone are not sorted
    // when a long variable covers short ones, but this running maximum does not fall, so
    // overlapping can search it by halves. Ends of 0x40, 0x14, 0x50 are stored as 0x40, 0x40,
    // 0x50.
    maxEnd_.reserve(variables_.size());
    std::uint64_t maxEnd = 0;
    for (const VariableItem* variable : variables_) {
        maxEnd = std::max(maxEnd, EndOf(*variable));
        maxEnd_.push_back(maxEnd);
    }
    totals_.variables = variables_.size();
    totals_.ramKnown = ram_.known();
    totals_.ramUnknownWhy = ram_.unknownWhy;
    // The steps below take the front and back of the merged lists, which need at least one
    // variable. A map without variables therefore has no blocks and no legend, even where the
    // device's RAM is known.
    if (variables_.empty()) return;

    // `shown` decides which lines become rows and the address range; `counted` leaves UnknownUnit
    // out and decides the bytes in use and where sharing is kept.
    std::vector<Interval> shown, counted;
    shown.reserve(variables_.size());
    for (const VariableItem* variable : variables_) {
        shown.push_back({variable->address, EndOf(*variable)});
        if (IsCounted(*variable)) counted.push_back(shown.back());
    }
    // Taken before the merge, which would shrink the list: this is a number of variables, compared
    // below with that of the listing.
    const std::size_t countedShown = counted.size();
    shown = Merged(std::move(shown));
    counted = Merged(std::move(counted));
    totals_.lowest = shown.front().begin;
    // `highest` is the last address used, not one past it, hence the + 1 in the span: 0x20 to 0x2F
    // is 16 bytes.
    totals_.highest = shown.back().end - 1;
    totals_.span = totals_.highest - totals_.lowest + 1;
    totals_.addressesInUse = CoveredBytes(counted);

    // Shared bytes: counts over every counted variable of the listing (as the Overlaid column
    // has them), kept where a counted variable shown sits. A run ends at every edge of a counted
    // variable, so its sharers are the same all through.
    std::vector<std::pair<std::uint64_t, int>> edges;
    edges.reserve(tables.variables.size() * 2);
    // Unlike the edges, this list takes in UnknownUnit as well: a byte such a variable occupies is
    // not free.
    std::vector<Interval> everything;  // every variable of the listing, for the free space
    everything.reserve(tables.variables.size());
    for (const VariableItem& variable : tables.variables) {
        everything.push_back({variable.address, EndOf(variable)});
        if (!IsCounted(variable)) continue;
        edges.emplace_back(variable.address, +1);
        edges.emplace_back(EndOf(variable), -1);
    }
    // A counted variable of the listing adds two edges, so half their number is the count of such
    // variables. When it equals the count shown, the map is not narrowed to a unit, and hoverLines
    // leaves out how many sharers belong to "this unit".
    wholeListing_ = edges.size() / 2 == countedShown;
    std::sort(edges.begin(), edges.end());
    std::vector<Run> runs;
    std::uint64_t count = 0;
    // Sweeps the edges in address order, keeping the number of variables open. For variables at
    // [0x20,0x28) and [0x24,0x2C) the count is 1 from 0x20, 2 from 0x24, 1 from 0x28 and 0 at the
    // end, which gives the single run [0x24,0x28) with 2 sharers.
    for (std::size_t i = 0; i < edges.size();) {
        const std::uint64_t at = edges[i].first;
        // Edges at one address are applied together before the count is read, so a variable ending
        // where another starts does not look shared. The -1 is added as an unsigned number, which
        // wraps round to a subtraction.
        for (; i < edges.size() && edges[i].first == at; ++i)
            count += std::uint64_t(std::int64_t(edges[i].second));
        if (i == edges.size()) break;
        if (count >= 2) runs.push_back({at, edges[i].first, count});
    }
    // Cuts the listing's runs down to the counted bytes shown. Both lists are sorted, so `c` just
    // moves forward, past intervals that end before the run. `k` is a separate index because a run
    // can reach over several intervals and an interval over several runs.
    std::size_t c = 0;
    for (const Run& run : runs) {
        while (c < counted.size() && counted[c].end <= run.begin) ++c;
        for (std::size_t k = c; k < counted.size() && counted[k].begin < run.end; ++k) {
            const std::uint64_t begin = std::max(run.begin, counted[k].begin);
            const std::uint64_t end = std::min(run.end, counted[k].end);
            if (begin < end) shared_.push_back({begin, end, run.sharers});
        }
    }
    // The runs do not overlap, so an address with five sharers still counts once here.
    for (const Run& run : shared_) totals_.sharedAddresses += run.end - run.begin;

    // Free space: where the device's RAM is known, its general-purpose RAM that no variable of the
    // listing occupies, whatever their unit; otherwise the longest gap between the variables.
    occupied_ = Merged(std::move(everything));
    // Subtracts the occupied intervals from the device's free areas. For an area [0x100,0x140)
    // with [0x110,0x120) occupied, the first pass keeps [0x100,0x110) and moves `at` to 0x120; the
    // second finds no more intervals and keeps [0x120,0x140).
    if (ram_.known()) {
        std::uint64_t freeBytes = 0;
        for (const RamArea& area : ram_.areas) {
            if (area.kind != RamKind::Free) continue;
            std::uint64_t at = area.begin;
            // The first occupied interval that ends after the area's start. It may begin before
            // the area; then `stop` is not above `at`, nothing is kept, and `at` jumps to its end.
            auto it = std::upper_bound(
                occupied_.begin(), occupied_.end(), at,
                [](std::uint64_t value, const Interval& interval) { return value < interval.end; });
            for (; at < area.end; ++it) {
                const std::uint64_t stop = it != occupied_.end() ? std::min(it->begin, area.end) : area.end;
                if (stop > at) free_.push_back({at, stop});
                // Must come before the next statement and the loop's increment, neither of which
                // may touch the end iterator.
                if (it == occupied_.end()) break;
                at = std::max(at, it->end);
            }
        }
        for (const Interval& run : free_) {
            freeBytes += run.end - run.begin;
            // The strict comparison keeps the first of several runs of equal length.
            if (run.end - run.begin > totals_.largestFreeBytes) {
                totals_.largestFreeBytes = run.end - run.begin;
                totals_.largestFreeBegin = run.begin;
            }
        }
        // The compiler's own number of free bytes wins over the sum computed here when the listing
        // gives one; freeIsCompilers tells the two apart. The largest block still comes from the
        // computed runs.
        totals_.freeBytes = ram_.compilerFree ? *ram_.compilerFree : freeBytes;
    } else {
        // Merged leaves no touching intervals, so a gap here is at least one byte. The gaps lie
        // between variables of the whole listing, not just the shown ones, and the space before
        // the first and after the last is not considered.
        for (std::size_t i = 1; i < occupied_.size(); ++i) {
            const std::uint64_t gap = occupied_[i].begin - occupied_[i - 1].end;
            if (gap > totals_.largestFreeBytes) {
                totals_.largestFreeBytes = gap;
                totals_.largestFreeBegin = occupied_[i - 1].end;
            }
        }
        totals_.freeBytes = ram_.compilerFree;
    }
    totals_.freeIsCompilers = ram_.compilerFree.has_value();

    // Rows: the lines (address / width) that hold a variable's byte, and, where the device's RAM is
    // known, the lines of its general-purpose RAM from its first byte to its last; empty lines kept
    // as rows where they are few, or where they hold bytes of more than one kind, and long runs of
    // them collapsed into a band; then long runs that one variable holds alone collapsed into its band.
    std::vector<Interval> lines;  // [first line, last line + 1)
    for (const Interval& interval : shown) {
        Interval line{interval.begin / rowWidth_, (interval.end - 1) / rowWidth_ + 1};
        if (!lines.empty() && line.begin <= lines.back().end) {
            lines.back().end = std::max(lines.back().end, line.end);
        } else {
            lines.push_back(line);
        }
    }
    // The map reaches past the variables for general-purpose RAM alone; registers or missing
    // addresses beyond both ends add no lines.
    std::uint64_t firstLine = lines.front().begin, endLine = lines.back().end;
    for (const RamArea& area : ram_.areas) {
        if (area.kind != RamKind::Free) continue;
        firstLine = std::min(firstLine, area.begin / rowWidth_);
        endLine = std::max(endLine, (area.end - 1) / rowWidth_ + 1);
    }
    std::vector<Block> plain;  // bytes blocks and empty bands
    // Lengthens the last block when the new lines follow it directly. A variable's lines and a
    // short empty stretch kept as rows thus end up in one block, and blocks of bytes do not sit
    // side by side in `plain`.
    auto addBytes = [&plain](std::uint64_t first, std::uint64_t lineCount) {
        if (!plain.empty() && plain.back().kind == BlockKind::Bytes &&
            plain.back().firstLine + plain.back().lines == first) {
            plain.back().lines += lineCount;
        } else {
            plain.push_back({first, lineCount, BlockKind::Bytes});
        }
    };
    // Walks the lines from first to last, passing what lies between two line intervals to
    // addEmptyLines, so that the blocks cover the range without a hole and in rising order. The
    // binary searches over blocks_ rely on that order.
    std::uint64_t at = firstLine;
    for (const Interval& line : lines) {
        if (line.begin > at) addEmptyLines(at, line.begin, plain);
        addBytes(line.begin, line.end - line.begin);
        at = line.end;
    }
    if (endLine > at) addEmptyLines(at, endLine, plain);
    const std::vector<Held> held = heldRuns(options.expanded);
    std::size_t h = 0;
    for (const Block& block : plain) {
        if (block.kind != BlockKind::Bytes) {
            addBlock(block);
            continue;
        }
        std::uint64_t line = block.firstLine;
        const std::uint64_t blockEnd = block.firstLine + block.lines;
        for (; h < held.size() && held[h].firstLine < blockEnd; ++h) {
            if (held[h].firstLine > line) addBlock({line, held[h].firstLine - line, BlockKind::Bytes});
            if (held[h].expanded) {
                // Its rows, under a heading that covers no line of its own.
                addBlock({held[h].firstLine, 0, BlockKind::Heading, 0, held[h].variable});
                // Must follow its heading directly: row() reads the heading's address and length
                // from the block after it. It stays a block of its own for that reason, though
                // other bytes may come right before or after.
                addBlock({held[h].firstLine, held[h].endLine - held[h].firstLine, BlockKind::Bytes});
            } else {
                addBlock({held[h].firstLine, held[h].endLine - held[h].firstLine, BlockKind::VariableBand, 0,
                          held[h].variable});
            }
            line = held[h].endLine;
        }
        if (line < blockEnd) addBlock({line, blockEnd - line, BlockKind::Bytes});
    }

    // Legend: per unit/module, its bytes and the distinct addresses its variables use. The
    // variables come by address, so each unit's counter sees its own in address order.
    std::unordered_map<std::string_view, std::size_t> entryOf;
    std::vector<DistinctAddressCounter> addresses;
    for (const VariableItem* variable : variables_) {
        // Maps a unit to its place in legend_ and, with the same index, in `addresses`. The keys
        // are views of the variables' own unit names, which outlast this map.
        auto [it, added] = entryOf.try_emplace(variable->unit, legend_.size());
        if (added) {
            legend_.push_back({variable->unit, colourOf(variable->unit)});
            addresses.emplace_back();
        }
        LegendEntry& entry = legend_[it->second];
        addresses[it->second].add(variable->address, EndOf(*variable));
        // Adds sizes, so a byte shared by two variables of the unit counts twice here and once in
        // the entry's addresses.
        entry.bytes += variable->size;
        ++entry.variables;
    }
    // Must happen before the sort below: that reorders legend_ but not the counters, and the
    // indices would no longer match.
    for (std::size_t i = 0; i < legend_.size(); ++i) legend_[i].addresses = addresses[i].count();
    std::sort(legend_.begin(), legend_.end(),
              [](const LegendEntry& a, const LegendEntry& b) { return LegendOrder(a.unit, b.unit); });
}

// Appends the lines [firstLine, endLine), which hold no shown variable, to `blocks` as rows, bands
// or a mix of both. The first rows may lengthen the block of bytes already at the end of the list.
void MemoryMap::addEmptyLines(std::uint64_t firstLine, std::uint64_t endLine,
                              std::vector<Block>& blocks) const {
    // Unlike the constructor's lambda of this name, it accepts a count of 0, which occurs below
    // when a band starts at the current line or reaches the end.
    auto addBytes = [&blocks](std::uint64_t first, std::uint64_t count) {
        if (count == 0) return;
        if (!blocks.empty() && blocks.back().kind == BlockKind::Bytes &&
            blocks.back().firstLine + blocks.back().lines == first) {
            blocks.back().lines += count;
        } else {
            blocks.push_back({first, count, BlockKind::Bytes});
        }
    };
    if (!ram_.known()) {
        if (endLine - firstLine > MaxEmptyRowsShown) {
            blocks.push_back({firstLine, endLine - firstLine, BlockKind::Band});
        } else {
            addBytes(firstLine, endLine - firstLine);
        }
        return;
    }
    // The addresses by what a band of them would be: the kinds of the device's RAM (general-purpose
    // RAM, free or not, working registers, reserved, registers, mirrored, missing).
    using Class = RamKind;
    struct Stretch {
        std::uint64_t begin, end;
        Class what;
    };
    // The stretches tile this byte range from end to end; what no area covers is entered as
    // Missing.
    const std::uint64_t begin = firstLine * rowWidth_, end = endLine * rowWidth_;
    std::vector<Stretch> stretches;
    // Joins neighbours of one kind, so that areas of the same kind lying side by side can share a
    // band instead of being judged one by one as too short. Empty ranges are dropped, which lets
    // the caller pass the gap before an area without testing it.
    auto add = [&stretches](std::uint64_t from, std::uint64_t to, Class what) {
        if (from >= to) return;
        if (!stretches.empty() && stretches.back().what == what && stretches.back().end == from) {
            stretches.back().end = to;
        } else {
            stretches.push_back({from, to, what});
        }
    };
    std::uint64_t at = begin;
    // Relies on the areas coming in address order and cut to this range: their bounds become the
    // stretches' bounds without another check.
    for (const RamArea& area : ram_.areasWithin(begin, end)) {
        add(at, area.begin, Class::Missing);  // outside the device's areas
        add(area.begin, area.end, area.kind);
        at = area.end;
    }
    add(at, end, Class::Missing);

    // Lines wholly inside one stretch may join a band of its kind; the others are rows.
    std::uint64_t line = firstLine;
    for (const Stretch& stretch : stretches) {
        const std::uint64_t from = std::max(line, (stretch.begin + rowWidth_ - 1) / rowWidth_);
        const std::uint64_t to = stretch.end / rowWidth_;
        // The first test must stand before the subtraction, which is unsigned: a stretch
        // [0x30,0x38) inside one line of 32 bytes gives from = 2 and to = 1. A skipped stretch
        // leaves `line` where it is, so its lines are added as rows later.
        if (to <= from || to - from <= MaxEmptyRowsShown) continue;
        // The rows between the last band and this one: lines mixed from several kinds and
        // stretches too short for a band.
        addBytes(line, from - line);
        Block band{from, to - from, BlockKind::Band};
        switch (stretch.what) {
            case RamKind::Free:
                // General-purpose RAM without a shown variable may still hold variables of other
                // units. The band is called free when its free bytes fill it completely; with 600
                // free bytes out of 640 it becomes a NoVariable band, and BandText tells both
                // numbers.
                band.freeBytes = freeBytesWithin(from * rowWidth_, to * rowWidth_);
                band.band = band.freeBytes == (to - from) * rowWidth_ ? MapBandKind::FreeRam
                                                                      : MapBandKind::NoVariable;
                break;
            case RamKind::Registers:
                band.band = MapBandKind::Registers;
                break;
            case RamKind::Missing:
                band.band = MapBandKind::Missing;
                break;
            case RamKind::Mirror:
                band.band = MapBandKind::Mirror;
                break;
            case RamKind::WorkingRegisters:
                band.band = MapBandKind::WorkingRegisters;
                break;
            case RamKind::Reserved:
                band.band = MapBandKind::Reserved;
                break;
        }
        blocks.push_back(band);
        line = to;
    }
    addBytes(line, endLine - line);
}

// Adds up the parts of the free runs inside [begin, end), cutting those that stick out at either
// side. It needs free_ sorted and without overlaps, and so can be used once the constructor has
// filled it.
std::uint64_t MemoryMap::freeBytesWithin(std::uint64_t begin, std::uint64_t end) const {
    std::uint64_t bytes = 0;
    auto it = std::upper_bound(free_.begin(), free_.end(), begin,
                               [](std::uint64_t value, const Interval& run) { return value < run.end; });
    for (; it != free_.end() && it->begin < end; ++it)
        bytes += std::min(it->end, end) - std::max(it->begin, begin);
    return bytes;
}

// The tinted stretches of the byte rows, cut at row ends. Free RAM gives no run, as it stays
// untinted, and addresses outside the device's areas are reported as Missing. Bands and headings
// are skipped, and without a known RAM the result is empty.
std::vector<MapAreaRun> MemoryMap::areasInRows(std::size_t firstRow, std::size_t endRow) const {
    endRow = std::min(endRow, rowCount_);
    std::vector<MapAreaRun> runs;
    if (!ram_.known() || firstRow >= endRow) return runs;
    for (std::size_t b = blockOfRow(firstRow); b < blocks_.size() && blocks_[b].firstRow < endRow; ++b) {
        const Block& block = blocks_[b];
        if (block.kind != BlockKind::Bytes) continue;
        const std::size_t from = std::max(firstRow, block.firstRow);
        const std::size_t to = std::min(endRow, block.firstRow + block.rows());
        for (std::size_t row = from; row < to; ++row) {
            // Inside a block of bytes, rows and lines advance together, so the row's distance from
            // the block's first row is also its distance from the first line.
            const std::uint64_t low = (block.firstLine + (row - block.firstRow)) * rowWidth_;
            const std::uint64_t high = low + rowWidth_;
            std::uint64_t at = low;
            for (const RamArea& area : ram_.areasWithin(low, high)) {
                if (area.begin > at) runs.push_back({row, at, area.begin, RamKind::Missing});
                if (area.kind != RamKind::Free) runs.push_back({row, area.begin, area.end, area.kind});
                at = area.end;
            }
            if (at < high) runs.push_back({row, at, high, RamKind::Missing});
        }
    }
    return runs;
}

// Which kinds the picture needs to explain, gathered from the bands' own kind and from the areas
// under the byte rows. A variable's band hides the tints beneath it and a heading covers no lines,
// so neither adds a kind.
std::vector<RamKind> MemoryMap::areaKindsShown() const {
    // One flag per kind, indexed by the enum's value. The size comes from Missing, which must
    // therefore stay the last kind.
    std::vector<bool> shown(std::size_t(RamKind::Missing) + 1, false);
    if (ram_.known()) {
        for (const Block& block : blocks_) {
            const std::uint64_t begin = block.firstLine * rowWidth_,
                                end = (block.firstLine + block.lines) * rowWidth_;
            if (block.kind == BlockKind::Band) {
                switch (block.band) {
                    case MapBandKind::Registers:
                        shown[std::size_t(RamKind::Registers)] = true;
                        break;
                    case MapBandKind::Missing:
                        shown[std::size_t(RamKind::Missing)] = true;
                        break;
                    case MapBandKind::Mirror:
                        shown[std::size_t(RamKind::Mirror)] = true;
                        break;
                    case MapBandKind::WorkingRegisters:
                        shown[std::size_t(RamKind::WorkingRegisters)] = true;
                        break;
                    case MapBandKind::Reserved:
                        shown[std::size_t(RamKind::Reserved)] = true;
                        break;
                    // With the RAM known, both of these bands lie in general-purpose RAM, which
                    // the result leaves out anyway.
                    case MapBandKind::FreeRam:
                    case MapBandKind::NoVariable:
                        break;
                }
                continue;
            }
            if (block.kind != BlockKind::Bytes) continue;
            std::uint64_t at = begin;
            for (const RamArea& area : ram_.areasWithin(begin, end)) {
                if (area.begin > at) shown[std::size_t(RamKind::Missing)] = true;
                shown[std::size_t(area.kind)] = true;
                at = area.end;
            }
            if (at < end) shown[std::size_t(RamKind::Missing)] = true;
        }
    }
    std::vector<RamKind> kinds;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        if (shown[k] && RamKind(k) != RamKind::Free) kinds.push_back(RamKind(k));
    }
    return kinds;
}

std::uint64_t MemoryMap::lastAddress() const {
    if (blocks_.empty()) return 0;
    const Block& last = blocks_.back();
    return (last.firstLine + last.lines) * rowWidth_ - 1;
}

// The one place that numbers rows. A block starts at the row where the block before it stopped, so
// calls must come in address order; blockOfRow depends on the rising first rows.
void MemoryMap::addBlock(Block block) {
    block.firstRow = rowCount_;
    rowCount_ += block.rows();
    if (block.kind == BlockKind::VariableBand) ++variableBands_;
    blocks_.push_back(block);
}

// Finds the long runs of whole lines that one shown variable occupies alone. Long variables are
// swept for stretches with one owner, then shared bytes and small variables are cut out of those
// stretches. A variable in `expanded` keeps its runs, marked so that the constructor shows their
// rows under a heading.
std::vector<MemoryMap::Held> MemoryMap::heldRuns(const std::vector<const VariableItem*>& expanded) const {
    // One sweep over the shown variables' edges finds the stretches that exactly one of them
    // occupies; with one variable left, the sum of the indices present is its index.
    std::vector<std::pair<std::uint64_t, std::int64_t>> edges;  // address, +(index + 1) or -(index + 1)
    for (std::size_t i = 0; i < variables_.size(); ++i) {
        // Only a variable longer than the rows shown can hold more of them than that.
        if (EndOf(*variables_[i]) - variables_[i]->address <= MaxHeldRowsShown * rowWidth_) continue;
        // The index is stored plus one, because index 0 could not carry a sign. If the variables
        // with indices 3 and 7 are open, the sum is 4 + 8 = 12; once the second closes it is 4,
        // which leads back to index 3.
        edges.emplace_back(variables_[i]->address, std::int64_t(i) + 1);
        edges.emplace_back(EndOf(*variables_[i]), -(std::int64_t(i) + 1));
    }
    // The small variables cut the stretches too: they are edges without an owner of their own.
    std::vector<Interval> small;
    for (const VariableItem* variable : variables_) {
        if (EndOf(*variable) - variable->address <= MaxHeldRowsShown * rowWidth_)
            small.push_back({variable->address, EndOf(*variable)});
    }
    if (edges.empty()) return {};
    small = Merged(std::move(small));
    std::sort(edges.begin(), edges.end());

    std::vector<Held> held;
    // Cuts one stretch into runs of free-standing lines. The sweep sees shown variables alone,
    // while shared_ also knows bytes shared with variables of other units, so both sources of cuts
    // are needed.
    auto addStretch = [&](std::uint64_t begin, std::uint64_t end, const VariableItem* owner) {
        const bool shownAsRows = std::find(expanded.begin(), expanded.end(), owner) != expanded.end();
        // Whole lines only, and none with a shared byte or a small variable's byte in it.
        std::vector<Interval> cuts;
        // Widens a cut to the full lines it touches: a single foreign byte keeps its whole line
        // from being collapsed.
        auto cut = [&](std::uint64_t from, std::uint64_t to) {
            cuts.push_back({from / rowWidth_, (to - 1) / rowWidth_ + 1});
        };
        auto s = std::upper_bound(shared_.begin(), shared_.end(), begin,
                                  [](std::uint64_t value, const Run& run) { return value < run.end; });
        for (; s != shared_.end() && s->begin < end; ++s) cut(s->begin, s->end);
        auto m = std::upper_bound(
            small.begin(), small.end(), begin,
            [](std::uint64_t value, const Interval& interval) { return value < interval.end; });
        for (; m != small.end() && m->begin < end; ++m) cut(m->begin, m->end);
        std::sort(cuts.begin(), cuts.end(),
                  [](const Interval& a, const Interval& b) { return a.begin < b.begin; });
        // Lines the owner fills just in part, at the stretch's start or end, stay ordinary rows.
        std::uint64_t line = (begin + rowWidth_ - 1) / rowWidth_;
        const std::uint64_t endLine = end / rowWidth_;
        // Cuts may overlap or start before `line`, so the order is tested before the unsigned
        // subtraction. A run no longer than MaxHeldRowsShown is left as rows.
        auto take = [&](std::uint64_t upTo) {
            if (upTo > line && upTo - line > MaxHeldRowsShown)
                held.push_back({line, upTo, owner, shownAsRows});
        };
        for (const Interval& blocked : cuts) {
            if (blocked.begin >= endLine) break;
            take(blocked.begin);
            // A later cut can end before an earlier one; the maximum keeps `line` from moving back
            // into blocked lines.
            line = std::max(line, blocked.end);
        }
        take(endLine);
    };
    std::int64_t count = 0, sum = 0;
    for (std::size_t i = 0; i < edges.size();) {
        const std::uint64_t at = edges[i].first;
        for (; i < edges.size() && edges[i].first == at; ++i) {
            count += edges[i].second > 0 ? 1 : -1;
            sum += edges[i].second;
        }
        if (i == edges.size()) break;
        // With two or more long variables open the bytes are not held alone, and with none there
        // is no owner; the sum names a variable just when the count is 1.
        if (count == 1) addStretch(at, edges[i].first, variables_[std::size_t(sum - 1)]);
    }
    // The constructor goes through the runs once, side by side with the blocks, and needs them in
    // line order.
    std::sort(held.begin(), held.end(),
              [](const Held& a, const Held& b) { return a.firstLine < b.firstLine; });
    return held;
}

// The last block that starts at or before the row. With first rows 0, 5 and 6, row 5 finds the
// block at 6 and steps back to the second one. The row must be below rowCount_; on an empty map
// the step back would wrap round.
std::size_t MemoryMap::blockOfRow(std::size_t row) const {
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), row,
                               [](std::size_t value, const Block& block) { return value < block.firstRow; });
    return std::size_t(it - blocks_.begin()) - 1;
}

// A heading has the same first line as the rows under it but no lines of its own. The search goes
// past both and steps back one, so it lands on the rows and not on the heading. Lines before the
// first block or after the last give no result.
std::optional<std::size_t> MemoryMap::blockOfLine(std::uint64_t line) const {
    auto it =
        std::upper_bound(blocks_.begin(), blocks_.end(), line,
                         [](std::uint64_t value, const Block& block) { return value < block.firstLine; });
    if (it == blocks_.begin()) return std::nullopt;
    const std::size_t index = std::size_t(it - blocks_.begin()) - 1;
    if (line >= blocks_[index].firstLine + blocks_[index].lines) return std::nullopt;
    return index;
}

// Turns a row number into what is shown there. An index past the end gives a default MapRow
// instead of an error.
MapRow MemoryMap::row(std::size_t index) const {
    if (index >= rowCount_) return {};
    const Block& block = blocks_[blockOfRow(index)];
    switch (block.kind) {
        case BlockKind::Band:
            return {
                MapRowKind::Band, block.firstLine * rowWidth_, block.lines * rowWidth_, nullptr, block.band,
                block.freeBytes};
        case BlockKind::VariableBand:
            return {MapRowKind::VariableBand, block.firstLine * rowWidth_, block.lines * rowWidth_,
                    block.variable};
        case BlockKind::Heading: {
            // The bytes of the rows below it that the variable holds alone.
            const Block& rows = blocks_[blockOfRow(index) + 1];
            return {MapRowKind::Heading, rows.firstLine * rowWidth_, rows.lines * rowWidth_, block.variable};
        }
        case BlockKind::Bytes:
            break;
    }
    return {MapRowKind::Bytes, (block.firstLine + (index - block.firstRow)) * rowWidth_, rowWidth_};
}

// The inverse of row() for an address. Addresses inside a band lead to the band's single row; an
// address outside the map leads to nothing.
std::optional<std::size_t> MemoryMap::rowOf(std::uint64_t address) const {
    const std::uint64_t line = address / rowWidth_;
    const std::optional<std::size_t> index = blockOfLine(line);
    if (!index) return std::nullopt;
    const Block& block = blocks_[*index];
    return block.kind != BlockKind::Bytes ? block.firstRow
                                          : block.firstRow + std::size_t(line - block.firstLine);
}

// Places in variables_, in rising order, of those with a byte in [begin, end). For variables
// [0x00,0x40), [0x10,0x14) and [0x50,0x54) and the range [0x20,0x30), the searches leave the first
// two, and the test on the end then drops the second.
std::vector<std::size_t> MemoryMap::overlapping(std::uint64_t begin, std::uint64_t end) const {
    // Every variable before `first` ends at or before `begin`; every one from `last` on starts
    // at or after `end`. Between them, only those that end after `begin` overlap.
    const std::size_t first =
        std::size_t(std::upper_bound(maxEnd_.begin(), maxEnd_.end(), begin) - maxEnd_.begin());
    const std::size_t last =
        std::size_t(std::lower_bound(variables_.begin(), variables_.end(), end,
                                     [](const VariableItem* variable, std::uint64_t value) {
                                         return variable->address < value;
                                     }) -
                    variables_.begin());
    std::vector<std::size_t> indices;
    for (std::size_t i = first; i < last; ++i) {
        if (EndOf(*variables_[i]) > begin) indices.push_back(i);
    }
    return indices;
}

// Cuts the variables into one piece per row they touch, sorts the pieces by place, and gives them
// lanes so that overlapping ones lie under each other. Bands and headings give no pieces. Rows
// past the end are ignored.
std::vector<MapPiece> MemoryMap::piecesInRows(std::size_t firstRow, std::size_t endRow) const {
    endRow = std::min(endRow, rowCount_);
    std::vector<MapPiece> pieces;
    if (firstRow >= endRow) return pieces;
    std::vector<std::size_t> order;  // the variable's place in variables_, for ties
    for (std::size_t b = blockOfRow(firstRow); b < blocks_.size() && blocks_[b].firstRow < endRow; ++b) {
        const Block& block = blocks_[b];
        if (block.kind != BlockKind::Bytes) continue;
        const std::size_t from = std::max(firstRow, block.firstRow);
        const std::size_t to = std::min(endRow, block.firstRow + block.rows());
        const std::uint64_t low = (block.firstLine + (from - block.firstRow)) * rowWidth_;
        const std::uint64_t high = (block.firstLine + (to - block.firstRow)) * rowWidth_;
        for (std::size_t index : overlapping(low, high)) {
            const VariableItem* variable = variables_[index];
            const std::uint64_t begin = variable->address, end = EndOf(*variable);
            const std::uint64_t a = std::max(begin, low), z = std::min(end, high);
            // `z` is one past the last byte, so the last line is that of z - 1; otherwise a
            // variable ending exactly at a row's end would get an empty piece in the next row.
            for (std::uint64_t line = a / rowWidth_; line <= (z - 1) / rowWidth_; ++line) {
                MapPiece piece;
                piece.variable = variable;
                piece.row = block.firstRow + std::size_t(line - block.firstLine);
                piece.begin = std::max(a, line * rowWidth_);
                piece.end = std::min(z, (line + 1) * rowWidth_);
                // The flags tell whether the piece holds the variable's real start and end; where
                // the variable was cut at a row's edge they are false.
                piece.first = piece.begin == begin;
                piece.last = piece.end == end;
                pieces.push_back(piece);
                order.push_back(index);
            }
        }
    }
    // Sorts indices instead of the pieces themselves, because the tie-break lies in the parallel
    // list `order`, which must keep matching.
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
    // Heaps of the lanes in use (by end) and of the free ones keep this n log n when thousands of
    // variables share a byte.
    using LaneEnd = std::pair<std::uint64_t, std::uint32_t>;  // end, lane
    std::priority_queue<LaneEnd, std::vector<LaneEnd>, std::greater<>> busy;
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> free;
    // One pass handles one group. In a row with [0,8), [4,12) and [8,16), the first takes lane 0
    // and the second lane 1; the third starts where the first ends and takes lane 0 again. The
    // three form one group of 2 lanes, as 8 is still below the group's end of 12.
    for (std::size_t start = 0; start < result.size();) {
        std::size_t stop = start;
        std::uint64_t groupEnd = 0;
        std::uint32_t lanes = 0;
        busy = {};
        free = {};
        // The first piece is let in without a test, since groupEnd is still 0. A later piece that
        // starts exactly at groupEnd opens a new group and can have the full height again.
        for (; stop < result.size() && result[stop].row == result[start].row &&
               (stop == start || result[stop].begin < groupEnd);
             ++stop) {
            MapPiece& piece = result[stop];
            // Frees the lanes whose piece ends at or before this one's start: pieces that only
            // touch may follow each other in one lane.
            while (!busy.empty() && busy.top().first <= piece.begin) {
                free.push(busy.top().second);
                busy.pop();
            }
            if (free.empty()) {
                piece.lane = lanes++;
            } else {
                piece.lane = free.top();
                free.pop();
            }
            busy.push({piece.end, piece.lane});
            groupEnd = std::max(groupEnd, piece.end);
        }
        // The number of lanes is known when the group is complete, so it is written to its pieces
        // afterwards.
        for (std::size_t i = start; i < stop; ++i) result[i].lanes = lanes;
        start = stop;
    }
    return result;
}

// The shared runs cut at row ends, found as in piecesInRows. A piece also carries the bounds of
// its uncut run, so the pieces of a run spread over several rows can be told to belong together.
std::vector<SharedRun> MemoryMap::sharedInRows(std::size_t firstRow, std::size_t endRow) const {
    endRow = std::min(endRow, rowCount_);
    std::vector<SharedRun> result;
    if (firstRow >= endRow) return result;
    for (std::size_t b = blockOfRow(firstRow); b < blocks_.size() && blocks_[b].firstRow < endRow; ++b) {
        const Block& block = blocks_[b];
        if (block.kind != BlockKind::Bytes) continue;
        const std::size_t from = std::max(firstRow, block.firstRow);
        const std::size_t to = std::min(endRow, block.firstRow + block.rows());
        const std::uint64_t low = (block.firstLine + (from - block.firstRow)) * rowWidth_;
        const std::uint64_t high = (block.firstLine + (to - block.firstRow)) * rowWidth_;
        auto it = std::upper_bound(shared_.begin(), shared_.end(), low,
                                   [](std::uint64_t value, const Run& run) { return value < run.end; });
        for (; it != shared_.end() && it->begin < high; ++it) {
            const std::uint64_t a = std::max(it->begin, low), z = std::min(it->end, high);
            for (std::uint64_t line = a / rowWidth_; line <= (z - 1) / rowWidth_; ++line) {
                result.push_back({block.firstRow + std::size_t(line - block.firstLine),
                                  std::max(a, line * rowWidth_), std::min(z, (line + 1) * rowWidth_),
                                  it->sharers, it->begin, it->end});
            }
        }
    }
    return result;
}

// Finds the banks that start within a row or band. Without a bank size there are no marks.
std::vector<BankMark> MemoryMap::bankMarksInRows(std::size_t firstRow, std::size_t endRow) const {
    endRow = std::min(endRow, rowCount_);
    std::vector<BankMark> marks;
    if (bankSize_ == 0) return marks;
    for (std::size_t index = firstRow; index < endRow; ++index) {
        const MapRow shown = row(index);
        // A heading's bank starts are marked on its rows.
        if (shown.kind == MapRowKind::Heading) continue;
        // The start is rounded up, the end down. With banks of 256 bytes, a row of 32 bytes at
        // 0x100 gives 1 and 1, so bank 1 starts there; a row at 0x120 gives 2 and 1, so none does.
        // A band of 768 bytes from 0x80 gives 1 and 3 and is marked with three banks, none at its
        // top edge.
        const std::uint64_t firstStart = (shown.address + bankSize_ - 1) / bankSize_;  // bank numbers
        const std::uint64_t lastStart = (shown.address + shown.bytes - 1) / bankSize_;
        if (firstStart <= lastStart) {
            marks.push_back({index, firstStart, lastStart, shown.address % bankSize_ == 0});
        } else if (index == 0) {
            // The map starts inside a bank: say which.
            marks.push_back({index, shown.address / bankSize_, shown.address / bankSize_, false});
        }
    }
    return marks;
}

// The shown variables that occupy one address, asked for as a range of one byte; those of
// UnknownUnit are among them.
std::vector<const VariableItem*> MemoryMap::variablesAt(std::uint64_t address) const {
    std::vector<const VariableItem*> found;
    for (std::size_t index : overlapping(address, address + 1)) found.push_back(variables_[index]);
    return found;
}

// The number of sharers in the whole listing, not just among the variables shown.
std::uint64_t MemoryMap::sharersAt(std::uint64_t address) const {
    return addressUse_ ? addressUse_->countAt(address) : 0;
}

// The first run ending after the address is the one candidate; the address is shared if that run
// has already begun.
bool MemoryMap::sharedAt(std::uint64_t address) const {
    auto it = std::upper_bound(shared_.begin(), shared_.end(), address,
                               [](std::uint64_t value, const Run& run) { return value < run.end; });
    return it != shared_.end() && it->begin <= address;
}

// The static empty table stands in when the map has no address use, so that a reference can be
// passed either way.
std::vector<std::string> MemoryMap::detailsOf(const VariableItem& variable) const {
    static const AddressUseMap none;
    return VariableDetails(variable, addressUse_ ? *addressUse_ : none);
}

// A headline for the address, then the variables there. The limit is raised to 3, the least that
// holds the headline, one variable and the line with the number left out.
std::vector<std::string> MemoryMap::hoverLines(std::uint64_t address, std::size_t maxLines) const {
    maxLines = std::max<std::size_t>(maxLines, 3);
    const std::vector<const VariableItem*> variables = variablesAt(address);
    std::vector<std::string> lines;
    std::string head = MapAddressText(address) + ": ";
    if (sharedAt(address)) {
        head += "shared by " + GroupedNumber(sharersAt(address)) + " variables";
        const std::size_t counted = std::size_t(std::count_if(
            variables.begin(), variables.end(), [](const VariableItem* v) { return IsCounted(*v); }));
        if (!wholeListing_) head += ", " + GroupedNumber(counted) + " of this unit";
        // The lines below name every variable shown here: those of "_Unknown__" are not sharers.
        if (counted < variables.size())
            head += " (and " + GroupedNumber(variables.size() - counted) + " of " + UnknownUnit +
                    ", not counted)";
    } else if (variables.empty()) {
        const RamKind kind = ram_.kindAt(address);
        // The comparison calls two intervals equal when they overlap, so this search asks whether
        // the byte lies in an occupied interval. It tells free RAM from RAM that a variable
        // outside this view occupies.
        const bool occupied =
            std::binary_search(occupied_.begin(), occupied_.end(), Interval{address, address + 1},
                               [](const Interval& a, const Interval& b) { return a.end <= b.begin; });
        if (!ram_.known()) {
            head += "no variable shown";
        } else if (kind == RamKind::Free) {
            head += occupied ? "no variable shown" : "free RAM";
        } else if (kind == RamKind::Missing) {
            head += std::string(RamKindName(kind));
        } else {
            head += std::string(RamKindName(kind)) + ", no variable shown";
        }
    } else {
        head += Plural(variables.size(), " variable", " variables");
    }
    lines.push_back(head);
    // A lone variable gets its full details after a blank line if the limit leaves room; below 8
    // lines it falls through to the one-line form.
    if (variables.size() == 1 && maxLines >= 2 + 6) {
        lines.push_back("");
        for (std::string& line : detailsOf(*variables.front())) lines.push_back(std::move(line));
        return lines;
    }
    // One line goes to the headline and, if not everything fits, one to the remainder. Ten
    // variables with a limit of 6 list 4 and end with "and 6 more", which makes 6 lines.
    const std::size_t listed = 1 + variables.size() <= maxLines ? variables.size() : maxLines - 2;
    for (std::size_t i = 0; i < listed; ++i) lines.push_back(VariableLine(*variables[i]));
    if (listed < variables.size())
        lines.push_back("and " + GroupedNumber(variables.size() - listed) + " more");
    return lines;
}

MemoryMap MemoryMapOf(const AnalysisTables& tables, std::string_view unit, const MapOptions& options) {
    return MemoryMap(tables, VariableRowsOf(tables, unit), options);
}

MemoryMap MemoryMapOf(const AnalysisTables& tables, std::string_view unit, std::uint32_t rowWidth) {
    return MemoryMap(tables, VariableRowsOf(tables, unit), rowWidth);
}

// AddressText takes 32 bits, and casting a larger address would drop its upper digits, so those
// are written here.
std::string MapAddressText(std::uint64_t address) {
    if (address <= 0xFFFFFFFFu) return AddressText(std::uint32_t(address));
    std::string text = "$";
    text += Hex(address, 4);
    return text;
}

// A comma goes before a digit when the digits left, itself included, are a multiple of three:
// 1234567 gets them at places 1 and 4, giving 1,234,567. The test on i keeps 123 from starting
// with a comma.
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
    return Plural(bytes, " byte", " bytes") + " without a variable shown";
}

// Tells the size and range of the whole variable, which can be larger than the lines its band
// collapses.
std::string VariableBandText(const VariableItem& variable) {
    return variable.name + ": " + Plural(variable.size, " byte", " bytes") + ", " +
           MapAddressText(variable.address) + " to " + MapAddressText(EndOf(variable) - 1);
}

std::string BandText(const MapRow& band) {
    switch (band.band) {
        case MapBandKind::FreeRam:
            return Plural(band.bytes, " byte", " bytes") + " of free RAM";
        case MapBandKind::Registers:
            return Plural(band.bytes, " byte", " bytes") + " of registers";
        case MapBandKind::Missing:
            return Plural(band.bytes, " byte", " bytes") + " without RAM";
        case MapBandKind::Mirror:
            return Plural(band.bytes, " byte", " bytes") + " of mirrored RAM";
        case MapBandKind::WorkingRegisters:
            return Plural(band.bytes, " byte", " bytes") + " of working registers";
        case MapBandKind::Reserved:
            return Plural(band.bytes, " byte", " bytes") + " reserved by the compiler";
        case MapBandKind::NoVariable:
            break;
    }
    // Reached for a NoVariable band. With 640 bytes, 600 of them free, the text reads "640 bytes
    // without a variable shown, 600 of them free"; without free bytes the second part is dropped.
    if (band.freeBytes == 0) return BandText(band.bytes);
    return BandText(band.bytes) + ", " + GroupedNumber(band.freeBytes) + " of them free";
}

// The colour words here must agree with the tints AreaColour gives, which the pictures paint with.
std::string AreaCaption(RamKind kind) {
    switch (kind) {
        case RamKind::Free:
            return "White: the device's free RAM.";
        case RamKind::WorkingRegisters:
            return "Light blue: the compiler's working registers.";
        case RamKind::Reserved:
            return "Yellow: RAM the compiler counts as used where the listing places no variable.";
        case RamKind::Mirror:
            return "Lilac: RAM of another address, seen again from this bank.";
        case RamKind::Registers:
            return "Grey: the device's registers.";
        case RamKind::Missing:
            break;
    }
    return "Dark grey: addresses the device does not have.";
}

std::string BankText(const BankMark& mark) {
    if (mark.firstBank == mark.lastBank) return "Bank " + std::to_string(mark.firstBank);
    return "Banks " + std::to_string(mark.firstBank) + "-" + std::to_string(mark.lastBank);
}

std::string BankCaption(std::uint32_t bankSize) {
    return "Blue lines: where each RAM bank of " + GroupedNumber(bankSize) + " bytes starts";
}

std::string MemoryMapTitle(const std::string& projectFileName, const std::string& unit) {
    return "Memory map of project \"" + ReportProjectName(projectFileName) + "\", unit \"" + unit + "\"";
}

// One sentence for the bytes in use, then the free bytes if a number exists, then the largest
// block. With the device's RAM known this is a free block; otherwise it is called a gap, and the
// reason follows in brackets.
std::string TotalsText(const MapTotals& totals) {
    if (totals.variables == 0) return "No variables shown";
    std::string text = Plural(totals.addressesInUse, " byte", " bytes") + " in use, " +
                       GroupedNumber(totals.sharedAddresses) + " of them shared; ";
    // The start address and, for more than one byte, the last address, then the length. It is
    // called after the checks for a length of 0.
    auto block = [&totals] {
        std::string range = MapAddressText(totals.largestFreeBegin);
        if (totals.largestFreeBytes > 1)
            range += " to " + MapAddressText(totals.largestFreeBegin + totals.largestFreeBytes - 1);
        return range + ", " + Plural(totals.largestFreeBytes, " byte", " bytes");
    };
    if (totals.freeBytes) text += Plural(*totals.freeBytes, " byte", " bytes") + " of RAM free, ";
    if (totals.ramKnown) {
        if (totals.largestFreeBytes == 0) return text + "no free block in the device's RAM";
        return text + "largest free block " + block();
    }
    // The device's RAM is not known: a gap between the variables may be registers or no RAM at all.
    const std::string why =
        totals.ramUnknownWhy.empty() ? "the device's RAM is not known" : totals.ramUnknownWhy;
    if (totals.largestFreeBytes == 0) return text + "no gap between the variables (" + why + ")";
    return text + "largest gap between the variables " + block() + " (" + why + ")";
}

// Bytes and addresses differ where the unit's variables share memory: two variables of 4 bytes
// overlapping by 2 read as 8 bytes and 6 addresses.
std::string LegendText(const LegendEntry& entry) {
    return Plural(entry.variables, " variable, ", " variables, ") +
           Plural(entry.bytes, " byte, ", " bytes, ") + Plural(entry.addresses, " address", " addresses");
}

// Builds a table row for the variable and takes the texts from its columns, so the details say the
// same as the variable table. The name stands without its header, and columns with a blank value
// are left out.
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

std::string VariableLine(const VariableItem& variable) {
    std::string line = variable.name + ": " + Plural(variable.size, " byte", " bytes") + " at " +
                       MapAddressText(variable.address) + ", ";
    const std::string_view procedure = RoutineText(variable.routine);
    // The routine is put before the unit, as "routine in unit"; a variable without one names the
    // unit alone, and an empty unit is written as "(none)".
    if (!procedure.empty()) line += std::string(procedure) + " in ";
    return line + (variable.unit.empty() ? std::string("(none)") : variable.unit);
}

}  // namespace kavrel
