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

std::vector<AddressRange> Merged(std::vector<AddressRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const AddressRange& a, const AddressRange& b) {
        return a.Begin < b.Begin || (a.Begin == b.Begin && a.End < b.End);
    });
    std::vector<AddressRange> merged;
    for (const AddressRange& range : ranges) {
        if (range.End <= range.Begin) continue;
        if (!merged.empty() && range.Begin <= merged.back().End) {
            merged.back().End = std::max(merged.back().End, range.End);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

// The rounded share of part in whole, in percent; nothing for a whole of 0.
std::optional<unsigned> Percent(std::uint64_t part, std::optional<std::uint64_t> whole) {
    if (!whole || *whole == 0) return std::nullopt;
    const long double share = (static_cast<long double>(part) * 100.0L) / static_cast<long double>(*whole);
    // A figure far beyond its capacity (a log's nonsense) still gives a number, never an overflow.
    constexpr unsigned Most = std::numeric_limits<unsigned>::max();
    if (share + 0.5L >= static_cast<long double>(Most)) return Most;
    return static_cast<unsigned>(share + 0.5L);
}

}  // namespace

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
    return Merged(tables.WorkingRegisterLines);
}

std::uint64_t RamInWorkingRegisters(const AnalysisTables& tables, DeviceFamily family,
                                    std::string_view unit) {
    const std::vector<AddressRange> registers = WorkingRegisterRanges(family, tables);
    if (registers.empty()) return 0;
    if (unit == AllUnits || unit == AllWithoutUnknown) {
        std::uint64_t count = 0;
        for (const AddressRange& range : registers)
            count += tables.AddressUse.AddressesInUseWithin(range.Begin, range.End);
        return count;
    }
    // One entry's own variables: the parts of their ranges that fall on a register, each address once.
    std::vector<AddressRange> parts;
    for (const VariableItem& variable : tables.Variables) {
        if (variable.Unit != unit) continue;
        const std::uint64_t begin = variable.Address;
        const std::uint64_t end = begin + variable.Size;
        for (const AddressRange& range : registers) {
            const std::uint64_t from = std::max(begin, range.Begin);
            const std::uint64_t to = std::min(end, range.End);
            if (to > from) parts.push_back(AddressRange{from, to});
        }
    }
    std::uint64_t count = 0;
    for (const AddressRange& range : Merged(std::move(parts))) count += range.End - range.Begin;
    return count;
}

std::optional<RomFigure> RomUsedOf(const ListingAnalysis& listing, DeviceFamily family,
                                   const std::optional<BuildLog>& log) {
    const ProgramMemoryUse use = ProgramMemoryOf(listing.tables, family);
    if (use.RomUsed) {
        return RomFigure{*use.RomUsed, use.RomUnit == RomUnitWords ? RomUnit::ProgramWords : RomUnit::Bytes};
    }
    if (!log || !log->RomUsed) return std::nullopt;
    return RomFigure{*log->RomUsed, log->RomFiguresUnit.value_or(RomUnit::Bytes)};
}

std::optional<unsigned> CapacitySummary::RamPercent() const { return Percent(RamUsed, RamAvailable); }

std::optional<unsigned> CapacitySummary::RomPercent() const {
    if (!Rom) return std::nullopt;
    return Percent(Rom->Used, RomAvailable);
}

bool CapacitySummary::RamAboveShare(std::uint64_t hundredths) const {
    if (!RamAvailable) return false;
    // used / available > hundredths / 10000.
    return static_cast<long double>(RamUsed) * 10000.0L >
           static_cast<long double>(hundredths) * *RamAvailable;
}

FillLevel FillLevelOf(unsigned percent) {
    if (percent >= 95) return FillLevel::Critical;
    if (percent >= 80) return FillLevel::High;
    return FillLevel::Normal;
}

CapacitySummary CapacityOfBuild(const std::optional<BuildLog>& log, std::uint64_t ramInUse,
                                std::uint64_t ramInWorkingRegisters,
                                std::optional<std::uint64_t> statedRamSize, std::uint64_t ramReserved) {
    CapacitySummary summary;
    summary.RamInUse = ramInUse;
    summary.RamInWorkingRegisters = std::min(ramInWorkingRegisters, ramInUse);
    summary.RamReserved = ramReserved;
    summary.Log = log;

    const std::optional<std::uint64_t> compilers = log ? log->CompilerRamUsed() : std::nullopt;
    summary.RamUsedIsCompilers = compilers.has_value();
    summary.RamUsed = compilers.value_or(summary.KavrelRamUsed());
    if (log) summary.RamAvailable = log->RamCapacity();
    if (!summary.RamAvailable && statedRamSize) {
        summary.RamAvailable = statedRamSize;
        summary.RamAvailableStated = true;
    }
    if (log && log->RomUsed)
        summary.Rom = RomFigure{*log->RomUsed, log->RomFiguresUnit.value_or(RomUnit::Bytes)};
    if (log) summary.RomAvailable = log->RomCapacity();
    return summary;
}

void SetRomUsed(CapacitySummary& summary, std::optional<RomFigure> rom) {
    if (!rom) return;
    summary.Rom = rom;
    // The log's capacity is in the unit of its used and free ROM: a count in another unit has no
    // share of it. ("Available ROM" says "[bytes]" on every family, words on PIC10/12/16 too.)
    if (summary.Log && summary.Log->RomFiguresUnit && *summary.Log->RomFiguresUnit != rom->Unit)
        summary.RomAvailable.reset();
}

CapacitySummary SummariseCapacity(const DiscoveryResult& discovery, const ListingAnalysis& listing,
                                  const std::optional<BuildLog>& log,
                                  std::optional<std::uint64_t> statedRamSize) {
    CapacitySummary summary = CapacityOfBuild(
        log, listing.tables.AddressUse.AddressesInUse(),
        RamInWorkingRegisters(listing.tables, discovery.Family), statedRamSize,
        RamReservedByCompiler(listing.tables, discovery.Family, discovery.Project.DeviceName));
    summary.Staleness = StalenessOf(log, listing.listingModified);
    if (summary.LogOfEarlierBuild()) {
        // The log's used RAM is another build's: this listing's own count stands against the
        // device's capacity.
        summary.RamUsed = summary.KavrelRamUsed();
        summary.RamUsedIsCompilers = false;
    }
    summary.Device = discovery.Project.DeviceName;
    summary.Family = discovery.Family;
    SetRomUsed(summary, RomUsedOf(listing, discovery.Family, log));
    const ProgramMemoryUse program = ProgramMemoryOf(listing.tables, discovery.Family);
    summary.RoutinesAndConstants = program.RoutinesSize + program.ConstantsSize;
    return summary;
}

std::vector<FillChange> FillChanges(const CapacitySummary& before, const CapacitySummary& after) {
    std::vector<FillChange> changes;
    if (!before.Log || !after.Log) return changes;
    if (before.RamPercent() && after.RamPercent()) {
        changes.push_back(FillChange{"RAM", "bytes", before.RamUsed, *before.RamAvailable,
                                     *before.RamPercent(), after.RamUsed, *after.RamAvailable,
                                     *after.RamPercent()});
    }
    if (before.RomPercent() && after.RomPercent() && before.Rom->Unit == after.Rom->Unit) {
        changes.push_back(FillChange{"ROM", std::string(RomUnitName(after.Rom->Unit)), before.Rom->Used,
                                     *before.RomAvailable, *before.RomPercent(), after.Rom->Used,
                                     *after.RomAvailable, *after.RomPercent()});
    }
    return changes;
}

ListingStaleness StalenessOf(const std::optional<BuildLog>& log,
                             std::optional<std::filesystem::file_time_type> listingModified) {
    if (!log) return ListingStaleness::Current;
    if (log->Failed()) return ListingStaleness::LastBuildFailed;
    if (log->Modified && listingModified && *log->Modified - *listingModified > StaleAfter) {
        return ListingStaleness::OlderThanLog;
    }
    if (log->Modified && listingModified && *listingModified - *log->Modified > StaleAfter) {
        return ListingStaleness::LogOlderThanListing;
    }
    return ListingStaleness::Current;
}

DeviceRam DeviceRamOf(const CapacitySummary& summary, const AnalysisTables& tables) {
    return DeviceRamOf(summary.Family, summary.Device, tables, summary.Log,
                       summary.Staleness == ListingStaleness::Current);
}

}  // namespace kavrel
