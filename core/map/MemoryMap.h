// The memory map's layout: address rows and collapsed bands, variable pieces, shared bytes, banks, legend,
// totals.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/DeviceFamily.h"
#include "core/listing/DeviceRam.h"
#include "core/map/MapPalette.h"
#include "core/map/UnitColours.h"
#include "core/reports/VariableRows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

enum class MapRowKind {
    Bytes,         // a row of addresses
    Band,          // a run of empty rows
    VariableBand,  // a run of rows that one variable holds alone
    Heading,       // over the rows of a variable's band that the window expanded: a click folds them
};

// What the rows of a band (a run of rows without a variable shown) are, where the device's RAM is
// known.
enum class MapBandKind {
    NoVariable,        // rows without a variable shown (other units' variables, or a RAM not known)
    FreeRam,           // the device's general-purpose RAM, no variable at all
    Registers,         // the device's registers
    Missing,           // addresses the device does not have
    Mirror,            // RAM seen again from another bank
    WorkingRegisters,  // the compiler's working registers
    Reserved,          // RAM the compiler counts as used where the listing places no variable
};

// One row of the map as painted: a row of addresses, or a band standing for a run of rows.
struct MapRow {
    MapRowKind kind = MapRowKind::Bytes;
    std::uint64_t address = 0;               // the first address of the row or band
    std::uint64_t bytes = 0;                 // the row width, or the bytes the band stands for
    const VariableItem* variable = nullptr;  // the variable of a VariableBand or a Heading
    MapBandKind band = MapBandKind::NoVariable;
    std::uint64_t freeBytes = 0;  // of a Band's bytes, those of free RAM (where the RAM is known)
};

// Bytes of a row that are not general-purpose RAM (or the compiler's in it): drawn as what they are.
struct MapAreaRun {
    std::size_t row = 0;
    std::uint64_t begin = 0, end = 0;  // within the row
    RamKind kind = RamKind::Registers;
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

// Bytes within one row that two or more counted variables (not of "_Unknown__") occupy, the same
// ones all through: a run ends wherever one of them begins or ends.
struct SharedRun {
    std::size_t row = 0;
    std::uint64_t begin = 0, end = 0;        // within the row
    std::uint64_t sharers = 0;               // counted variables of the whole listing
    std::uint64_t runBegin = 0, runEnd = 0;  // the whole run, which may go on in other rows
};

// Where a RAM bank starts (or, on the first row, which bank the map starts in).
struct BankMark {
    std::size_t row = 0;
    std::uint64_t firstBank = 0, lastBank = 0;  // a band may hold several bank starts
    bool atRowStart = false;                    // a bank starts at the row's (band's) first address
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
    // Where the device's RAM is known: the longest run of its general-purpose RAM that no variable
    // of the listing (any unit) occupies; the lowest such run among equals. Where it is not: the
    // longest run of addresses between the listing's variables (registers too) that none of them
    // occupies, which may well not be RAM. 0 bytes when there is none. The same in every unit's map.
    std::uint64_t largestFreeBegin = 0, largestFreeBytes = 0;
    bool ramKnown = false;
    std::string ramUnknownWhy;  // why the device's RAM is not known; empty where no RAM was given
    // The free RAM: the compiler's (the log's available less used RAM, or its dynamic RAM), or else
    // the free bytes of the known RAM; none when neither is known.
    std::optional<std::uint64_t> freeBytes;
    bool freeIsCompilers = false;
};

struct MapOptions {
    std::uint32_t rowWidth = 32;  // 16, 32 or 64 (anything else is taken as 32)
    std::uint32_t bankSize = 0;   // RamBankSize of the project's family; 0 draws no banks
    // Variables whose long run of rows stays rows (the window expands a band on a click).
    std::vector<const VariableItem*> expanded;
    // The device's data memory: where it is known, the map runs to the end of its RAM, draws its
    // registers and the addresses it lacks as what they are, and finds the free RAM in it.
    DeviceRam ram;
};

// The most lines a hover text has.
inline constexpr std::size_t MaxHoverLines = 12;

// The layout of the variables shown for one unit/module, in rows of 16, 32 or 64 bytes. It keeps
// per-variable data only (the listing's variables may lie anywhere up to 0x1FFFFFFF, and a
// variable may be large): rows, pieces and shared bytes are worked out for the rows asked for.
// The tables must outlive the map.
class MemoryMap {
public:
    // Runs of more empty rows than this collapse into one band; so do runs of more rows than this
    // that one variable holds alone.
    static constexpr std::uint64_t MaxEmptyRowsShown = 4;
    static constexpr std::uint64_t MaxHeldRowsShown = 4;

    MemoryMap() = default;
    // Sharers are counted over every counted variable of the tables, as the Overlaid column counts them.
    MemoryMap(const AnalysisTables& tables, const std::vector<VariableRow>& rows, const MapOptions& options);
    MemoryMap(const AnalysisTables& tables, const std::vector<VariableRow>& rows, std::uint32_t rowWidth);

    std::uint32_t rowWidth() const { return rowWidth_; }
    std::uint32_t bankSize() const { return bankSize_; }
    bool empty() const { return variables_.empty(); }
    std::size_t rowCount() const { return rowCount_; }
    // Whether a run of rows is collapsed into a variable's band somewhere in the map.
    bool hasVariableBands() const { return variableBands_ > 0; }
    MapRow row(std::size_t index) const;

    // The pieces of the rows [firstRow, endRow), by row, then by address, lanes assigned.
    std::vector<MapPiece> piecesInRows(std::size_t firstRow, std::size_t endRow) const;
    // The shared bytes of those rows, by row and address, split at row ends.
    std::vector<SharedRun> sharedInRows(std::size_t firstRow, std::size_t endRow) const;
    // The bank starts of those rows, by row; none without a bank size.
    std::vector<BankMark> bankMarksInRows(std::size_t firstRow, std::size_t endRow) const;
    // The bytes of the bytes rows among those that are not general-purpose RAM, or that the compiler
    // keeps in it (working registers, reserved), by row and address; none where the RAM is not known.
    std::vector<MapAreaRun> areasInRows(std::size_t firstRow, std::size_t endRow) const;
    // The kinds of bytes the map draws apart from free RAM (in rows or as bands), in RamKind's order.
    std::vector<RamKind> areaKindsShown() const;
    // The device's RAM the map was made with.
    const DeviceRam& ram() const { return ram_; }
    // The last address of the last row (of a band: its last address); 0 on an empty map.
    std::uint64_t lastAddress() const;
    // The variables shown that occupy the address, by address, then by size (largest first).
    std::vector<const VariableItem*> variablesAt(std::uint64_t address) const;
    // The counted variables of the whole listing at the address (0 or 1: not shared).
    std::uint64_t sharersAt(std::uint64_t address) const;
    // Whether the byte is drawn shared: two or more counted variables there, one of them shown.
    bool sharedAt(std::uint64_t address) const;
    // Whether the map shows every counted variable of the listing (All__, or a unit that has them all).
    bool showsWholeListing() const { return wholeListing_; }
    // The map row that holds the address: a bytes row, a band, or none outside the map.
    std::optional<std::size_t> rowOf(std::uint64_t address) const;
    // VariableDetails of a variable, with the overlay counted as the table counts it.
    std::vector<std::string> detailsOf(const VariableItem& variable) const;
    // The hover text of a byte, at most maxLines lines: the byte and how many variables share it
    // ("$05C6: shared by 15 variables, 3 of this unit" in a unit's map), then one line per variable
    // shown there (name, size, owner) and "and 9 more" when they do not all fit; one variable alone
    // with all its details.
    std::vector<std::string> hoverLines(std::uint64_t address, std::size_t maxLines = MaxHoverLines) const;

    // The unit's colour in this listing: the units that have variables, in the legend's order,
    // take the palette's colours in turn. It depends on the listing's units only: the same in
    // every run, in every unit's map, in the window and in the SVG. "_Unknown__" is grey.
    MapColour colourOf(std::string_view unit) const;

    const std::vector<LegendEntry>& legend() const { return legend_; }
    const MapTotals& totals() const { return totals_; }

private:
    enum class BlockKind { Bytes, Band, VariableBand, Heading };
    struct Block {
        std::uint64_t firstLine = 0;  // address / row width of its first row
        std::uint64_t lines = 0;      // rows of addresses it covers
        BlockKind kind = BlockKind::Bytes;
        std::size_t firstRow = 0;  // its first map row
        const VariableItem* variable = nullptr;
        MapBandKind band = MapBandKind::NoVariable;
        std::uint64_t freeBytes = 0;
        std::size_t rows() const { return kind == BlockKind::Bytes ? std::size_t(lines) : 1; }
    };
    struct Interval {
        std::uint64_t begin = 0, end = 0;
    };
    struct Run {
        std::uint64_t begin = 0, end = 0, sharers = 0;
    };
    struct Held {
        std::uint64_t firstLine = 0, endLine = 0;
        const VariableItem* variable = nullptr;
        bool expanded = false;  // shown as rows, under a heading
    };

    void addBlock(Block block);
    // The empty lines [firstLine, endLine) (no variable shown) as rows and bands, by what they hold.
    void addEmptyLines(std::uint64_t firstLine, std::uint64_t endLine, std::vector<Block>& blocks) const;
    // The free RAM of [begin, end): the device's general-purpose RAM no variable occupies.
    std::uint64_t freeBytesWithin(std::uint64_t begin, std::uint64_t end) const;
    std::vector<Held> heldRuns(const std::vector<const VariableItem*>& expanded) const;
    std::size_t blockOfRow(std::size_t row) const;
    std::optional<std::size_t> blockOfLine(std::uint64_t line) const;
    // Indices into variables_ of those that overlap [begin, end).
    std::vector<std::size_t> overlapping(std::uint64_t begin, std::uint64_t end) const;

    std::uint32_t rowWidth_ = 32;
    std::uint32_t bankSize_ = 0;
    bool wholeListing_ = true;
    const AddressUseMap* addressUse_ = nullptr;
    std::vector<const VariableItem*> variables_;  // by address, then size descending, then table order
    std::vector<std::uint64_t> maxEnd_;           // maxEnd_[i]: the highest end of variables_[0..i]
    std::vector<Block> blocks_;
    std::size_t rowCount_ = 0;
    std::size_t variableBands_ = 0;
    std::vector<Run> shared_;  // by address, within the counted variables shown
    DeviceRam ram_;
    std::vector<Interval> occupied_;  // every variable of the listing, merged
    std::vector<Interval> free_;      // the free RAM: general-purpose RAM no variable occupies
    std::vector<LegendEntry> legend_;
    MapTotals totals_;
    UnitColours colours_;
};

// The row label: the address in the tables' form ("$0020").
std::string MapAddressText(std::uint64_t address);
// "3,584 bytes without a variable shown".
std::string BandText(std::uint64_t bytes);
// A band's words, by what it holds: "512 bytes of free RAM", "1,888 bytes without RAM",
// "160 bytes of registers", "64 bytes of mirrored RAM", "96 bytes of working registers", "98 bytes
// reserved by the compiler", or BandText ("..., 96 of them free" where some of its RAM is free).
std::string BandText(const MapRow& band);
// What the map's marks for the bytes of a kind mean, for the legend.
std::string AreaCaption(RamKind kind);
// A variable's band: "Taskdata: 400 bytes, $03E9 to $0578".
std::string VariableBandText(const VariableItem& variable);
// "Bank 4", or "Banks 6-15" for a band that holds several bank starts.
std::string BankText(const BankMark& mark);
// A number with commas between groups of three digits.
std::string GroupedNumber(std::uint64_t number);
// "Memory map of project "Blink", unit "All__"".
std::string MemoryMapTitle(const std::string& projectFileName, const std::string& unit);
// The totals in words: "1,473 bytes in use, 44 of them shared; largest free block $0600 to $0F5F,
// 2,400 bytes".
std::string TotalsText(const MapTotals& totals);
// A legend entry's text after the unit's name: "4 variables, 6 bytes, 5 addresses".
std::string LegendText(const LegendEntry& entry);
// What the hatching means, for the legend.
inline const std::string SharedCaption =
    "Hatched: bytes that two or more variables share. The compiler overlays the locals of routines "
    "that never run at the same time.";
// What the bank lines mean, for the legend of a map with banks: "Blue lines: where each RAM bank of
// 256 bytes starts".
std::string BankCaption(std::uint32_t bankSize);
// What a variable's band means, for the legend.
inline const std::string VariableBandCaption =
    "A variable that fills more than four rows alone is one band with its name.";
// The details of one variable, one per line as the table names them: name, size, address,
// unit/module, procedure/function, overlaid.
std::vector<std::string> VariableDetails(const VariableItem& variable, const AddressUseMap& addressUse);
// One line of a hover list: "Ticks (FARG): 2 bytes at $05C6, OS_Delay in CRTOS".
std::string VariableLine(const VariableItem& variable);
// The rows of the unit's variables, as the variable table shows them, laid out.
MemoryMap MemoryMapOf(const AnalysisTables& tables, std::string_view unit, const MapOptions& options);
MemoryMap MemoryMapOf(const AnalysisTables& tables, std::string_view unit, std::uint32_t rowWidth);
// The options of a map in rows of rowWidth for a project of the family (its bank size), and the
// device's RAM where it is known.
MapOptions MapOptionsFor(DeviceFamily family, std::uint32_t rowWidth);
MapOptions MapOptionsFor(DeviceFamily family, const DeviceRam& ram, std::uint32_t rowWidth);

}  // namespace kavrel
