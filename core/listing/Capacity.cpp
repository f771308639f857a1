// How full the chip is: the working registers, RAM and ROM against the device's capacity, and whether the
// listing is the last build's.
#include "core/listing/Capacity.h"

#include "core/listing/ProgramMemory.h"

#include <algorithm>
#include <limits>

namespace kavrel {

namespace {

// W0 to W15: sixteen registers of two bytes at the bottom of the data memory.
constexpr AddressRange DspicWorkingRegisters{0x0000, 0x0020};

// Ranges are half-open, so the end address is not part of them. After sorting by begin, one sweep
// is enough: each range can only touch or overlap the last merged one. For example, {0,4}, {4,8}
// and {10,12} become {0,8} and {10,12}. Callers rely on the disjoint result to add up lengths
// without counting an address twice.
std::vector<AddressRange> Merged(std::vector<AddressRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const AddressRange& a, const AddressRange& b) {
        return a.begin < b.begin || (a.begin == b.begin && a.end < b.end);
    });
    std::vector<AddressRange> merged;
    for (const AddressRange& range : ranges) {
        // An empty or reversed range holds no address; kept, a reversed one would make the
        // unsigned end minus begin wrap to a huge count.
        if (range.end <= range.begin) continue;
        if (!merged.empty() && range.begin <= merged.back().end) {
            // The larger end is taken because a range may lie wholly inside the one before: {0,10}
            // then {2,5} must stay {0,10}.
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

}  // namespace

std::optional<unsigned> Percent(std::uint64_t part, std::optional<std::uint64_t> whole) {
    if (!whole || *whole == 0) return std::nullopt;
    // Floating point keeps the multiplication by 100 from wrapping, as it could in 64-bit
    // integers.
    const long double share = (static_cast<long double>(part) * 100.0L) / static_cast<long double>(*whole);
    // A figure far beyond its capacity (a log's nonsense) still gives a number, never an overflow.
    constexpr unsigned most = std::numeric_limits<unsigned>::max();
    // This test must come before the cast, since converting a floating value that does not fit in
    // unsigned is undefined.
    if (share + 0.5L >= static_cast<long double>(most)) return most;
    // The cast truncates, so adding one half first rounds to nearest: 144 of 3841 is 3.75, becomes
    // 4.25 and gives 4.
    return static_cast<unsigned>(share + 0.5L);
}

std::vector<AddressRange> WorkingRegisterRanges(DeviceFamily family, const AnalysisTables& tables) {
    switch (family) {
        case DeviceFamily::Dspic:
            return {DspicWorkingRegisters};
        case DeviceFamily::Pic32:
            return {};
        case DeviceFamily::Pic16:
        case DeviceFamily::Pic18:
        case DeviceFamily::Unknown:
            break;
    }
    return Merged(tables.workingRegisterLines);
}

std::uint64_t RamInWorkingRegisters(const AnalysisTables& tables, DeviceFamily family,
                                    std::string_view unit) {
    const std::vector<AddressRange> registers = WorkingRegisterRanges(family, tables);
    // No registers in RAM, as on PIC32 or where the listing has no register lines, means nothing
    // to subtract.
    if (registers.empty()) return 0;
    if (unit == AllUnits || unit == AllWithoutUnknown) {
        std::uint64_t count = 0;
        // The ranges are disjoint, so the counts of the separate ranges can simply be added.
        for (const AddressRange& range : registers)
            count += tables.addressUse.addressesInUseWithin(range.begin, range.end);
        return count;
    }
    // One entry's own variables: the parts of their ranges that fall on a register, each address once.
    std::vector<AddressRange> parts;
    for (const VariableItem& variable : tables.variables) {
        if (variable.unit != unit) continue;
        const std::uint64_t begin = variable.address;
        const std::uint64_t end = begin + variable.size;
        for (const AddressRange& range : registers) {
            // The overlap of two half-open ranges runs from the larger begin to the smaller end,
            // and is empty unless to exceeds from. A variable at 0x1E of 4 bytes against registers
            // 0x00 to 0x20 gives 0x1E to 0x20, two addresses.
            const std::uint64_t from = std::max(begin, range.begin);
            const std::uint64_t to = std::min(end, range.end);
            if (to > from) parts.push_back(AddressRange{from, to});
        }
    }
    std::uint64_t count = 0;
    // Variables may share addresses, so the parts are merged before summing: 0x00 to 0x02 and 0x01
    // to 0x03 count as three addresses, not four.
    for (const AddressRange& range : Merged(std::move(parts))) count += range.end - range.begin;
    return count;
}

std::optional<RomFigure> RomUsedOf(const ListingAnalysis& listing, DeviceFamily family,
                                   const std::optional<BuildLog>& log) {
    const ProgramMemoryUse use = ProgramMemoryOf(listing.tables, family);
    if (use.romUsed) {
        return RomFigure{*use.romUsed, use.romUnit == RomUnitWords ? RomUnit::ProgramWords : RomUnit::Bytes};
    }
    if (!log || !log->romUsed) return std::nullopt;
    // A log that gives used ROM without a unit is taken to count bytes, as in CapacityOfBuild.
    return RomFigure{*log->romUsed, log->romFiguresUnit.value_or(RomUnit::Bytes)};
}

std::optional<unsigned> CapacitySummary::ramPercent() const { return Percent(ramUsed, ramAvailable); }

std::optional<unsigned> CapacitySummary::romPercent() const {
    if (!rom) return std::nullopt;
    return Percent(rom->used, romAvailable);
}

// Cross-multiplying avoids the rounding of ramPercent. With 7250 and 4000 bytes available, 2900
// used is exactly 72.5% and not above, while 2901 is. An unknown capacity is never exceeded.
bool CapacitySummary::ramAboveShare(std::uint64_t hundredths) const {
    if (!ramAvailable) return false;
    // used / available > hundredths / 10000.
    return static_cast<long double>(ramUsed) * 10000.0L >
           static_cast<long double>(hundredths) * *ramAvailable;
}

// The percentage comes in already rounded, so a fill of 94.5% arrives as 95 and is Critical.
FillLevel FillLevelOf(unsigned percent) {
    if (percent >= 95) return FillLevel::Critical;
    if (percent >= 80) return FillLevel::High;
    return FillLevel::Normal;
}

CapacitySummary CapacityOfBuild(const std::optional<BuildLog>& log, std::uint64_t ramInUse,
                                std::uint64_t ramInWorkingRegisters,
                                std::optional<std::uint64_t> statedRamSize, std::uint64_t ramReserved) {
    CapacitySummary summary;
    summary.ramInUse = ramInUse;
    // The cap keeps the unsigned subtraction in kavrelRamUsed from wrapping when a caller passes
    // more register addresses than RAM in use.
    summary.ramInWorkingRegisters = std::min(ramInWorkingRegisters, ramInUse);
    summary.ramReserved = ramReserved;
    summary.log = log;

    const std::optional<std::uint64_t> compilers = log ? log->compilerRamUsed() : std::nullopt;
    summary.ramUsedIsCompilers = compilers.has_value();
    // kavrelRamUsed reads the three RAM counts set above, so they must be filled in first.
    summary.ramUsed = compilers.value_or(summary.kavrelRamUsed());
    if (log) summary.ramAvailable = log->ramCapacity();
    // The stated size only fills a gap; a capacity from the log wins.
    if (!summary.ramAvailable && statedRamSize) {
        summary.ramAvailable = statedRamSize;
        summary.ramAvailableStated = true;
    }
    if (log && log->romUsed)
        summary.rom = RomFigure{*log->romUsed, log->romFiguresUnit.value_or(RomUnit::Bytes)};
    if (log) summary.romAvailable = log->romCapacity();
    return summary;
}

// An empty figure leaves the summary as it was, with any ROM figure taken from the log. Once the
// capacity is dropped for a differing unit, romPercent gives nothing.
void SetRomUsed(CapacitySummary& summary, std::optional<RomFigure> rom) {
    if (!rom) return;
    summary.rom = rom;
    // The log's capacity is in the unit of its used and free ROM: a count in another unit has no
    // share of it. ("Available ROM" says "[bytes]" on every family, words on PIC10/12/16 too.)
    if (summary.log && summary.log->romFiguresUnit && *summary.log->romFiguresUnit != rom->unit)
        summary.romAvailable.reset();
}

CapacitySummary SummariseCapacity(const DiscoveryResult& discovery, const ListingAnalysis& listing,
                                  const std::optional<BuildLog>& log,
                                  std::optional<std::uint64_t> statedRamSize) {
    CapacitySummary summary = CapacityOfBuild(
        log, listing.tables.addressUse.addressesInUse(),
        RamInWorkingRegisters(listing.tables, discovery.family), statedRamSize,
        RamReservedByCompiler(listing.tables, discovery.family, discovery.project.deviceName));
    // Staleness has to be set before logOfEarlierBuild is asked, because that reads it.
    summary.staleness = StalenessOf(log, listing.listingModified);
    if (summary.logOfEarlierBuild()) {
        // The log's used RAM is another build's: this listing's own count stands against the
        // device's capacity.
        summary.ramUsed = summary.kavrelRamUsed();
        summary.ramUsedIsCompilers = false;
    }
    summary.device = discovery.project.deviceName;
    summary.family = discovery.family;
    SetRomUsed(summary, RomUsedOf(listing, discovery.family, log));
    const ProgramMemoryUse program = ProgramMemoryOf(listing.tables, discovery.family);
    summary.routinesAndConstants = program.routinesSize + program.constantsSize;
    return summary;
}

std::vector<FillChange> FillChanges(const CapacitySummary& before, const CapacitySummary& after) {
    std::vector<FillChange> changes;
    if (!before.log || !after.log) return changes;
    // A percentage exists only with a nonzero capacity, so the capacities dereferenced below have
    // values.
    if (before.ramPercent() && after.ramPercent()) {
        changes.push_back(FillChange{"RAM", "bytes", before.ramUsed, *before.ramAvailable,
                                     *before.ramPercent(), after.ramUsed, *after.ramAvailable,
                                     *after.ramPercent()});
    }
    // A ROM percentage also implies that rom is set, which is why its unit can be compared after
    // the two tests.
    if (before.romPercent() && after.romPercent() && before.rom->unit == after.rom->unit) {
        changes.push_back(FillChange{"ROM", std::string(RomUnitName(after.rom->unit)), before.rom->used,
                                     *before.romAvailable, *before.romPercent(), after.rom->used,
                                     *after.romAvailable, *after.romPercent()});
    }
    return changes;
}

// A failed build is reported first, whatever the file times say. The time tests need both times
// and a gap of more than StaleAfter: 60 seconds apart is still Current, 61 is not.
ListingStaleness StalenessOf(const std::optional<BuildLog>& log,
                             std::optional<std::filesystem::file_time_type> listingModified) {
    if (!log) return ListingStaleness::Current;
    if (log->failed()) return ListingStaleness::LastBuildFailed;
    if (log->modified && listingModified && *log->modified - *listingModified > StaleAfter) {
        return ListingStaleness::OlderThanLog;
    }
    if (log->modified && listingModified && *listingModified - *log->modified > StaleAfter) {
        return ListingStaleness::LogOlderThanListing;
    }
    return ListingStaleness::Current;
}

// The last argument tells the other overload whether the log matches this listing; any staleness
// but Current, a failed build included, makes it false.
DeviceRam DeviceRamOf(const CapacitySummary& summary, const AnalysisTables& tables) {
    return DeviceRamOf(summary.family, summary.device, tables, summary.log,
                       summary.staleness == ListingStaleness::Current);
}

}  // namespace kavrel
