// How full the chip is: the working registers, RAM and ROM against the device's capacity, and whether the
// listing is the last build's.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/BuildLog.h"
#include "core/listing/DeviceFamily.h"
#include "core/listing/DeviceRam.h"
#include "core/listing/Discovery.h"
#include "core/listing/Engine.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// Where the device's working registers lie in RAM, sorted and merged:
// - dsPIC/PIC24: W0 to W15 at 0x0000 to 0x001F, whatever the listing holds (it lists none);
// - PIC32: none in RAM (its registers are the processor's own);
// - PIC10/12/16, PIC18 and an unknown family: the addresses of the listing's working-register
//   lines (R0, R1, ... at the bottom of bank 0 on PIC18, in the common RAM on PIC16).
std::vector<AddressRange> WorkingRegisterRanges(DeviceFamily family, const AnalysisTables& tables);

// Of the RAM in use of a unit-list entry (AddressUse for "All__" and "All__without_Unknown", the
// entry's own variables otherwise), the addresses that are working registers. The compiler
// counts those apart ("Used RX"): RAM in use less this is the RAM it counts as used.
std::uint64_t RamInWorkingRegisters(const AnalysisTables& tables, DeviceFamily family,
                                    std::string_view unit = AllUnits);

// Program memory used, in its unit.
struct RomFigure {
    std::uint64_t used = 0;
    RomUnit unit = RomUnit::Bytes;
};

// ROM used as Kavrel shows it, the one place that decides it: the listing's own count, as the
// compiler counts it (ProgramMemoryOf), or the build log's where the listing's family gives none.
std::optional<RomFigure> RomUsedOf(const ListingAnalysis& listing, DeviceFamily family,
                                   const std::optional<BuildLog>& log);

// Whether the listing shown is the last build's.
enum class ListingStaleness {
    Current,          // as far as the log tells (also without a log, or without times)
    LastBuildFailed,  // the log says the last build ended with errors: the listing is an earlier one
    OlderThanLog,     // the log was written more than StaleAfter after the listing
    // The listing was written more than StaleAfter after the log: the log is an earlier build's,
    // and its figures are not this listing's.
    LogOlderThanListing,
};

inline constexpr std::chrono::seconds StaleAfter{60};

ListingStaleness StalenessOf(const std::optional<BuildLog>& log,
                             std::optional<std::filesystem::file_time_type> listingModified);

// The figures of the capacity line and its tooltip, typed. A percentage is of the capacity,
// rounded to the nearest whole number as the compiler rounds its own.
struct CapacitySummary {
    std::string device;
    DeviceFamily family = DeviceFamily::Unknown;

    // Kavrel's own count: the distinct addresses of the counted variables, and those of them
    // in the working registers.
    std::uint64_t ramInUse = 0;
    std::uint64_t ramInWorkingRegisters = 0;
    // The RAM the compiler counts as used where the listing places no counted variable
    // (RamReservedByCompiler: on dsPIC/PIC24 the RAM before the first variable and between them).
    std::uint64_t ramReserved = 0;
    // RAM as Kavrel counts what the compiler counts: RAM in use less the working registers, plus
    // the RAM the compiler reserves.
    std::uint64_t kavrelRamUsed() const { return ramInUse - ramInWorkingRegisters + ramReserved; }

    // The build log, where there is one (its figures as the compiler wrote them).
    std::optional<BuildLog> log;
    // Why a log beside the project is not used (BuildLogReading::NotUsed), for the texts that
    // would otherwise say there is none; None without a file, or with Log.
    UnusedLog logNotUsed = UnusedLog::None;
    // Whether the listing is the log's build. A log of an earlier build (LogOlderThanListing) gives
    // the device's capacity only: the RAM used is then Kavrel's own count.
    ListingStaleness staleness = ListingStaleness::Current;
    bool logOfEarlierBuild() const { return log && staleness == ListingStaleness::LogOlderThanListing; }

    // The RAM used that the line shows and budgets check: the compiler's used (or static) RAM
    // where the log gives it, otherwise RAM in use less the working registers.
    std::uint64_t ramUsed = 0;
    bool ramUsedIsCompilers = false;
    // The device's RAM: the log's, or the size the caller stated (--ram-size) without a log's.
    std::optional<std::uint64_t> ramAvailable;
    bool ramAvailableStated = false;

    std::optional<RomFigure> rom;
    std::optional<std::uint64_t> romAvailable;  // in Rom->Unit
    // The program memory of the listing's routines and constants (the unit list's ROM of All__), in
    // the listing's units: ROM used counts the whole program (vectors, start-up code) as the
    // compiler does, so the two differ.
    std::optional<std::uint64_t> routinesAndConstants;

    std::optional<unsigned> ramPercent() const;
    std::optional<unsigned> romPercent() const;
    // True when the RAM used is more than a share of the RAM available, given in hundredths of a
    // percent (7250 for 72.5%); exact, not rounded.
    bool ramAboveShare(std::uint64_t hundredths) const;
};

// The rounded share of part in whole, in percent, as the compiler rounds its own; nothing for a
// whole of 0.
std::optional<unsigned> Percent(std::uint64_t part, std::optional<std::uint64_t> whole);

// How alarming a fill is, for its bar: amber from 80%, red from 95%.
enum class FillLevel { Normal, High, Critical };
FillLevel FillLevelOf(unsigned percent);

// Capacity of a build known by its figures alone (a baseline read from a JSON report): its log,
// RAM in use and the part of it in working registers.
CapacitySummary CapacityOfBuild(const std::optional<BuildLog>& log, std::uint64_t ramInUse,
                                std::uint64_t ramInWorkingRegisters,
                                std::optional<std::uint64_t> statedRamSize = std::nullopt,
                                std::uint64_t ramReserved = 0);

// Puts Kavrel's ROM used in the place of the log's, where there is one; the log's capacity
// stays only where it is in the same unit.
void SetRomUsed(CapacitySummary& summary, std::optional<RomFigure> rom);

// Capacity of an analysed project: its device, listing and build log, and a RAM size to take
// where the log gives none.
CapacitySummary SummariseCapacity(const DiscoveryResult& discovery, const ListingAnalysis& listing,
                                  const std::optional<BuildLog>& log,
                                  std::optional<std::uint64_t> statedRamSize = std::nullopt);

// The device's data memory (DeviceRamOf) for the capacity's device, family and log: the log's
// free RAM only where the listing is the log's build.
DeviceRam DeviceRamOf(const CapacitySummary& summary, const AnalysisTables& tables);

// The fill of one memory in two builds.
struct FillChange {
    std::string what;  // "RAM" or "ROM"
    std::string unit;  // "bytes" or "program words"
    std::uint64_t usedBefore = 0;
    std::uint64_t availableBefore = 0;
    unsigned percentBefore = 0;
    std::uint64_t usedAfter = 0;
    std::uint64_t availableAfter = 0;
    unsigned percentAfter = 0;
};

// RAM, then ROM, each where both builds have a log and it gives the memory's capacity (ROM
// only in the same unit on both sides).
std::vector<FillChange> FillChanges(const CapacitySummary& before, const CapacitySummary& after);

}  // namespace kavrel
