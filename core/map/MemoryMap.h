// The memory map's layout: address rows and collapsed bands, variable pieces, shared bytes, legend, totals.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/reports/VariableRows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// A unit/module's colour: the same from run to run and in every painter.
struct MapColour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const MapColour&) const = default;
};
// The palette's colour of a unit alone: grey for "_Unknown__", otherwise the palette's entry that
// a hash of the name's bytes picks. A map gives each unit of its listing its own (MemoryMap::ColourOf).
MapColour UnitColour(std::string_view unit);
// "#rrggbb".
std::string ColourHex(MapColour colour);

enum class MapRowKind { Bytes, Band };

// One row of the map as painted: a row of addresses, or a band standing for a run of empty rows.
struct MapRow {
    MapRowKind kind = MapRowKind::Bytes;
    std::uint64_t address = 0;  // the first address of the row or band
    std::uint64_t bytes = 0;    // the row width, or the bytes the band stands for
};

// The part of one variable's bar in one row: a variable wraps from row to row.
struct MapPiece {
    const VariableItem* variable = nullptr;
    std::size_t row = 0;               // the map row
    std::uint64_t begin = 0, end = 0;  // addresses [begin, end) within the row
    std::uint32_t lane = 0;            // overlapping pieces of a row are drawn in separate lanes
    std::uint32_t lanes = 1;           // lanes of its group of overlapping pieces; they share the height
    bool first = false, last = false;  // whether the piece holds the variable's first / last byte
};

// Bytes within one row that two or more counted variables (not of "_Unknown__") occupy.
struct SharedRun {
    std::size_t row = 0;
    std::uint64_t begin = 0, end = 0;
    std::uint64_t sharers = 0;
};

struct LegendEntry {
    std::string unit;
    MapColour colour;
    std::size_t variables = 0;
    std::uint64_t bytes = 0;      // the sum of its variables' sizes
    std::uint64_t addresses = 0;  // the distinct addresses they occupy
};

struct MapTotals {
    std::size_t variables = 0;
    std::uint64_t addressesInUse = 0;       // distinct addresses of the counted variables shown
    std::uint64_t sharedAddresses = 0;      // of those, the ones two or more counted variables occupy
    std::uint64_t lowest = 0, highest = 0;  // of every variable shown; both 0 on an empty map
    std::uint64_t span = 0;                 // highest - lowest + 1, 0 on an empty map
};

// The layout of the variables shown for one unit/module, in rows of 16, 32 or 64 bytes. It keeps
// per-variable data only (the listing's variables may lie anywhere up to 0x1FFFFFFF, and a
// variable may be large): rows, pieces and shared bytes are worked out for the rows asked for.
// The tables must outlive the map.
class MemoryMap {
public:
    // Runs of more empty rows than this collapse into one band.
    static constexpr std::uint64_t MaxEmptyRowsShown = 4;

    MemoryMap() = default;
    // rowWidth is 16, 32 or 64 (anything else is taken as 32). Sharers are counted over every
    // counted variable of the tables, as the Overlaid column counts them.
    MemoryMap(const AnalysisTables& tables, const std::vector<VariableRow>& rows, std::uint32_t rowWidth);

    std::uint32_t RowWidth() const { return rowWidth_; }
    bool Empty() const { return variables_.empty(); }
    std::size_t RowCount() const { return rowCount_; }
    MapRow Row(std::size_t index) const;

    // The pieces of the rows [firstRow, endRow), by row, then by address, lanes assigned.
    std::vector<MapPiece> PiecesInRows(std::size_t firstRow, std::size_t endRow) const;
    // The shared bytes of those rows, by row and address, split at row ends.
    std::vector<SharedRun> SharedInRows(std::size_t firstRow, std::size_t endRow) const;
    // The variables shown that occupy the address, by address, then by size (largest first).
    std::vector<const VariableItem*> VariablesAt(std::uint64_t address) const;
    // The counted variables of the whole listing at the address (0 or 1: not shared).
    std::uint64_t SharersAt(std::uint64_t address) const;
    // The map row that holds the address: a bytes row, a band, or none outside the map.
    std::optional<std::size_t> RowOf(std::uint64_t address) const;
    // VariableDetails of a variable, with the overlay counted as the table counts it.
    std::vector<std::string> DetailsOf(const VariableItem& variable) const;

    // The unit's colour in this listing: the units of the listing, in name order, take their
    // palette entry (UnitColour) or, when an earlier one has it, the next one free, so no two
    // share a colour while the palette lasts. It depends on the listing's units only: the same in
    // every run, in every unit's map, in the window and in the SVG.
    MapColour ColourOf(std::string_view unit) const;

    const std::vector<LegendEntry>& Legend() const { return legend_; }
    const MapTotals& Totals() const { return totals_; }

private:
    struct Block {
        std::uint64_t firstLine = 0;  // address / row width of its first row
        std::uint64_t lines = 0;      // rows of addresses it covers
        bool band = false;
        std::size_t firstRow = 0;  // its first map row
    };
    struct Interval {
        std::uint64_t begin = 0, end = 0;
    };
    struct Run {
        std::uint64_t begin = 0, end = 0, sharers = 0;
    };

    std::size_t BlockOfRow(std::size_t row) const;
    std::optional<std::size_t> BlockOfLine(std::uint64_t line) const;
    // Indices into variables_ of those that overlap [begin, end).
    std::vector<std::size_t> Overlapping(std::uint64_t begin, std::uint64_t end) const;
    std::uint64_t RowEnd(std::size_t row) const;

    std::uint32_t rowWidth_ = 32;
    const AddressUseMap* addressUse_ = nullptr;
    std::vector<const VariableItem*> variables_;  // by address, then size descending, then table order
    std::vector<std::uint64_t> maxEnd_;           // maxEnd_[i]: the highest end of variables_[0..i]
    std::vector<Block> blocks_;
    std::size_t rowCount_ = 0;
    std::vector<Run> shared_;  // by address, within the counted variables shown
    std::vector<LegendEntry> legend_;
    MapTotals totals_;
    std::vector<std::pair<std::string, MapColour>> colours_;  // by name
};

// The row label: the address in the tables' form ("$0020").
std::string MapAddressText(std::uint64_t address);
// "3,584 bytes without a variable shown".
std::string BandText(std::uint64_t bytes);
// A number with commas between groups of three digits.
std::string GroupedNumber(std::uint64_t number);
// "Memory map of project "Blink", unit "All__"".
std::string MemoryMapTitle(const std::string& projectFileName, const std::string& unit);
// The totals line: "Addresses in use: 11; shared addresses: 3; span: $0020 to $002B, 12 bytes".
std::string TotalsText(const MapTotals& totals);
// A legend entry's text after the unit's name: "4 variables, 6 bytes, 5 addresses".
std::string LegendText(const LegendEntry& entry);
// The details of one variable, one per line as the table names them: name, size, address,
// unit/module, procedure/function, overlaid.
std::vector<std::string> VariableDetails(const VariableItem& variable, const AddressUseMap& addressUse);
// The rows of the unit's variables, as the variable table shows them, laid out.
MemoryMap MemoryMapOf(const AnalysisTables& tables, std::string_view unit, std::uint32_t rowWidth);

}  // namespace kavrel
