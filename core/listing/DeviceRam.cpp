// The device's data memory as far as Kavrel can know it: where its general-purpose RAM lies, its registers,
// the addresses it does not have, and the RAM the compiler keeps for itself.
#include "core/listing/DeviceRam.h"

#include "core/text/ByteText.h"

#include <algorithm>
#include <initializer_list>

namespace kavrel {

namespace {

constexpr RamKind F = RamKind::Free;
constexpr RamKind R = RamKind::Registers;
constexpr RamKind M = RamKind::Mirror;
constexpr RamKind X = RamKind::Missing;

struct Span {
    std::uint32_t begin, end;
    RamKind kind;
};

// PIC10/12/16 data memory bank by bank, as the data sheets draw it: the registers at the bottom of
// each bank, the general-purpose RAM, the common RAM (0x70 to 0x7F) seen again from the other banks,
// and the addresses a bank does not have. The unimplemented registers are counted with the registers.
struct Pic16Layout {
    std::initializer_list<const char*> devices;  // without "P"/"PIC", letters in upper case
    std::initializer_list<Span> spans;
};

const Pic16Layout Pic16Layouts[] = {
    // 368 bytes in four banks: 0x20-0x7F, 0xA0-0xEF, 0x110-0x16F, 0x190-0x1EF.
    {{"16F876", "16F877", "16F876A", "16F877A", "16F886", "16F887", "16F87", "16F88"},
     {{0x000, 0x020, R},
      {0x020, 0x080, F},
      {0x080, 0x0A0, R},
      {0x0A0, 0x0F0, F},
      {0x0F0, 0x100, M},
      {0x100, 0x110, R},
      {0x110, 0x170, F},
      {0x170, 0x180, M},
      {0x180, 0x190, R},
      {0x190, 0x1F0, F},
      {0x1F0, 0x200, M}}},
    // 256 bytes: 0x20-0x7F, 0xA0-0xEF, 0x120-0x16F.
    {{"16F690", "16F648A"},
     {{0x000, 0x020, R},
      {0x020, 0x080, F},
      {0x080, 0x0A0, R},
      {0x0A0, 0x0F0, F},
      {0x0F0, 0x100, M},
      {0x100, 0x120, R},
      {0x120, 0x170, F},
      {0x170, 0x180, M},
      {0x180, 0x1A0, R},
      {0x1A0, 0x1F0, X},
      {0x1F0, 0x200, M}}},
    // 224 bytes: 0x20-0x7F, 0xA0-0xEF, 0x120-0x14F.
    {{"16F627A", "16F628A"},
     {{0x000, 0x020, R},
      {0x020, 0x080, F},
      {0x080, 0x0A0, R},
      {0x0A0, 0x0F0, F},
      {0x0F0, 0x100, M},
      {0x100, 0x120, R},
      {0x120, 0x150, F},
      {0x150, 0x170, X},
      {0x170, 0x180, M},
      {0x180, 0x1A0, R},
      {0x1A0, 0x1F0, X},
      {0x1F0, 0x200, M}}},
    // 128 bytes: 0x20-0x7F and 0xA0-0xBF.
    {{"12F683"},
     {{0x000, 0x020, R},
      {0x020, 0x080, F},
      {0x080, 0x0A0, R},
      {0x0A0, 0x0C0, F},
      {0x0C0, 0x0F0, X},
      {0x0F0, 0x100, M}}},
    // 64 bytes at 0x20-0x5F, seen again at 0xA0-0xDF.
    {{"12F629", "12F675", "16F630", "16F676"},
     {{0x000, 0x020, R},
      {0x020, 0x060, F},
      {0x060, 0x080, X},
      {0x080, 0x0A0, R},
      {0x0A0, 0x0E0, M},
      {0x0E0, 0x100, X}}},
    // 68 bytes at 0x0C-0x4F, seen again at 0x8C-0xCF.
    {{"16F84A", "16F84"},
     {{0x000, 0x00C, R},
      {0x00C, 0x050, F},
      {0x050, 0x080, X},
      {0x080, 0x08C, R},
      {0x08C, 0x0D0, M},
      {0x0D0, 0x100, X}}},
};

// The device name as the tables hold it: upper case, without "PIC" or "P", "LF" parts as "F" parts.
std::string DeviceKey(std::string_view deviceName) {
    std::string name = UpperCase(TrimView(deviceName));
    if (StartsWith(name, "PIC")) {
        name.erase(0, 3);
    } else if (StartsWith(name, "DSPIC")) {
        name.erase(0, 5);
    } else if (StartsWith(name, "P")) {
        name.erase(0, 1);
    }
    if (name.size() > 3 && name.compare(2, 2, "LF") == 0) name.erase(2, 1);
    return name;
}

std::vector<AddressRange> Merged(std::vector<AddressRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const AddressRange& a, const AddressRange& b) { return a.begin < b.begin; });
    std::vector<AddressRange> merged;
    for (const AddressRange& range : ranges) {
        if (range.end <= range.begin) continue;
        if (!merged.empty() && range.begin <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

// The addresses of the counted variables (those not of "_Unknown__"), merged.
std::vector<AddressRange> CountedRanges(const AnalysisTables& tables) {
    std::vector<AddressRange> ranges;
    for (const VariableItem& variable : tables.variables) {
        if (variable.unit == UnknownUnit) continue;
        ranges.push_back({variable.address, std::uint64_t(variable.address) + variable.size});
    }
    return Merged(std::move(ranges));
}

// Gives the kind to the parts of the Free areas that the ranges cover.
void Mark(std::vector<RamArea>& areas, const std::vector<AddressRange>& ranges, RamKind kind) {
    for (const AddressRange& range : ranges) {
        std::vector<RamArea> result;
        for (const RamArea& area : areas) {
            const std::uint64_t from = std::max(area.begin, range.begin);
            const std::uint64_t to = std::min(area.end, range.end);
            if (area.kind != RamKind::Free || from >= to) {
                result.push_back(area);
                continue;
            }
            if (area.begin < from) result.push_back({area.begin, from, area.kind});
            result.push_back({from, to, kind});
            if (to < area.end) result.push_back({to, area.end, area.kind});
        }
        areas = std::move(result);
    }
}

// The holes between the variables of [begin, end): the addresses no counted variable holds.
std::vector<AddressRange> Holes(const std::vector<AddressRange>& counted, std::uint64_t begin,
                                std::uint64_t end) {
    std::vector<AddressRange> holes;
    std::uint64_t at = begin;
    for (const AddressRange& range : counted) {
        if (range.end <= at) continue;
        if (range.begin >= end) break;
        if (range.begin > at) holes.push_back({at, range.begin});
        at = std::max(at, range.end);
    }
    if (at < end) holes.push_back({at, end});
    return holes;
}

std::uint64_t EvenAbove(std::uint64_t address) { return address + (address & 1); }

// The counted variables at or above an address: the first's start and the last's end, or none.
std::optional<AddressRange> CountedExtent(const std::vector<AddressRange>& counted, std::uint64_t from) {
    std::optional<AddressRange> extent;
    for (const AddressRange& range : counted) {
        if (range.end <= from) continue;
        const std::uint64_t begin = std::max(range.begin, from);
        if (!extent) extent = AddressRange{begin, range.end};
        extent->end = std::max(extent->end, range.end);
    }
    return extent;
}

std::optional<std::uint64_t> Difference(std::optional<std::uint64_t> whole,
                                        std::optional<std::uint64_t> part) {
    if (!whole || !part || *part > *whole) return std::nullopt;
    return *whole - *part;
}

DeviceRam Unknown(std::string why) {
    DeviceRam ram;
    ram.unknownWhy = std::move(why);
    return ram;
}

std::string NoLogWhy(const std::optional<BuildLog>& log) {
    return log ? "the build log does not give the device's RAM" : "no build log next to the project";
}

DeviceRam Pic16Ram(std::string_view deviceName, const AnalysisTables& tables,
                   const std::optional<BuildLog>& log, bool logOfThisBuild) {
    std::optional<std::vector<RamArea>> layout = Pic16RamLayout(deviceName);
    if (!layout) {
        DeviceRam ram =
            Unknown(TrimView(deviceName).empty()
                        ? "the device is not known"
                        : "the RAM layout of " + std::string(TrimView(deviceName)) + " is not known");
        if (log && logOfThisBuild) ram.compilerFree = Difference(log->ramAvailable, log->ramUsed);
        return ram;
    }
    DeviceRam ram;
    ram.areas = std::move(*layout);
    Mark(ram.areas, Merged(tables.workingRegisterLines), RamKind::WorkingRegisters);
    if (log && logOfThisBuild) ram.compilerFree = Difference(log->ramAvailable, log->ramUsed);
    return ram;
}

// PIC18 data memory: 4096 addresses, the registers at the top.
constexpr std::uint64_t Pic18DataEnd = 0x1000;
// The addresses a listing's variables can have (the listing's values AND 0x1FFFFFFF).
constexpr std::uint64_t AddressSpaceEnd = 0x20000000;
const std::string BeyondWhy = "the build log's RAM is larger than the device's addresses";

DeviceRam Pic18Ram(const AnalysisTables& tables, const std::optional<BuildLog>& log, bool logOfThisBuild) {
    if (!log || !log->ramAvailable) return Unknown(NoLogWhy(log));
    if (*log->ramAvailable >= Pic18DataEnd) return Unknown(BeyondWhy);
    const std::vector<AddressRange> registers = Merged(tables.workingRegisterLines);
    std::uint64_t workingRegisters = 0;
    for (const AddressRange& range : registers) workingRegisters += range.end - range.begin;
    // The compiler's available RAM leaves out its working registers, which lie in the RAM.
    std::uint64_t end = *log->ramAvailable + workingRegisters;
    // The first register above the variables: the listing's registers are "_Unknown__"'s.
    const std::vector<AddressRange> counted = CountedRanges(tables);
    const std::uint64_t variablesEnd = counted.empty() ? 0 : counted.back().end;
    std::optional<std::uint64_t> firstRegister;
    for (const VariableItem& variable : tables.variables) {
        if (variable.unit != UnknownUnit || variable.address < variablesEnd) continue;
        if (!firstRegister || variable.address < *firstRegister) firstRegister = variable.address;
    }
    if (firstRegister) end = std::min(end, std::max(*firstRegister, variablesEnd));
    if (end == 0) return Unknown(NoLogWhy(log));
    if (end > Pic18DataEnd) return Unknown(BeyondWhy);
    DeviceRam ram;
    ram.areas.push_back({0, end, RamKind::Free});
    if (firstRegister && *firstRegister < Pic18DataEnd) {
        if (*firstRegister > end) ram.areas.push_back({end, *firstRegister, RamKind::Missing});
        ram.areas.push_back({std::max(end, *firstRegister), Pic18DataEnd, RamKind::Registers});
    }
    Mark(ram.areas, registers, RamKind::WorkingRegisters);
    if (logOfThisBuild) ram.compilerFree = Difference(log->ramAvailable, log->ramUsed);
    return ram;
}

// RAM from `start` for the log's static plus dynamic RAM: what the variables leave between them up
// to the end of the static RAM (on dsPIC/PIC24 taken up to an even address, where main starts the
// stack) is the compiler's, the rest is free.
DeviceRam StaticAndDynamicRam(std::vector<RamArea> below, std::uint64_t start, bool evenStack,
                              const AnalysisTables& tables, const BuildLog& log, bool logOfThisBuild) {
    // A log's figures beyond the addresses there are (a log's nonsense) give no RAM, never an overflow.
    if (*log.staticRam >= AddressSpaceEnd || *log.dynamicRam >= AddressSpaceEnd) return Unknown(BeyondWhy);
    const std::uint64_t staticEnd = start + *log.staticRam;
    const std::uint64_t end = (evenStack ? EvenAbove(staticEnd) : staticEnd) + *log.dynamicRam;
    if (end > AddressSpaceEnd) return Unknown(BeyondWhy);
    DeviceRam ram;
    ram.areas = std::move(below);
    ram.areas.push_back({start, end, RamKind::Free});
    const std::vector<AddressRange> counted = CountedRanges(tables);
    if (const std::optional<AddressRange> extent = CountedExtent(counted, start))
        Mark(ram.areas,
             Holes(counted, start, std::min(evenStack ? EvenAbove(extent->end) : extent->end, end)),
             RamKind::Reserved);
    if (logOfThisBuild) ram.compilerFree = log.dynamicRam;
    return ram;
}

}  // namespace

std::string_view RamKindName(RamKind kind) {
    switch (kind) {
        case RamKind::Free:
            return "free RAM";
        case RamKind::WorkingRegisters:
            return "working registers";
        case RamKind::Reserved:
            return "reserved by the compiler";
        case RamKind::Mirror:
            return "mirrored RAM";
        case RamKind::Registers:
            return "registers";
        case RamKind::Missing:
            break;
    }
    return "no RAM";
}

RamKind DeviceRam::kindAt(std::uint64_t address) const {
    if (areas.empty()) return RamKind::Free;
    auto it = std::upper_bound(areas.begin(), areas.end(), address,
                               [](std::uint64_t value, const RamArea& area) { return value < area.end; });
    return it != areas.end() && it->begin <= address ? it->kind : RamKind::Missing;
}

std::vector<RamArea> DeviceRam::areasWithin(std::uint64_t begin, std::uint64_t end) const {
    std::vector<RamArea> within;
    auto it = std::upper_bound(areas.begin(), areas.end(), begin,
                               [](std::uint64_t value, const RamArea& area) { return value < area.end; });
    for (; it != areas.end() && it->begin < end; ++it)
        within.push_back({std::max(it->begin, begin), std::min(it->end, end), it->kind});
    return within;
}

std::uint64_t DeviceRam::generalPurposeBytes() const {
    std::uint64_t bytes = 0;
    for (const RamArea& area : areas) {
        if (area.kind == RamKind::Free) bytes += area.end - area.begin;
    }
    return bytes;
}

std::uint64_t DspicRamStart(std::string_view deviceName) {
    const std::string key = DeviceKey(deviceName);
    for (const char* series : {"33E", "33C", "24E"}) {
        if (StartsWith(key, series)) return 0x1000;
    }
    return 0x0800;
}

std::optional<std::vector<RamArea>> Pic16RamLayout(std::string_view deviceName) {
    const std::string key = DeviceKey(deviceName);
    for (const Pic16Layout& layout : Pic16Layouts) {
        for (const char* device : layout.devices) {
            if (key != device) continue;
            std::vector<RamArea> areas;
            for (const Span& span : layout.spans) areas.push_back({span.begin, span.end, span.kind});
            return areas;
        }
    }
    return std::nullopt;
}

std::uint64_t RamReservedByCompiler(const AnalysisTables& tables, DeviceFamily family,
                                    std::string_view deviceName) {
    if (family != DeviceFamily::Dspic) return 0;
    const std::uint64_t start = DspicRamStart(deviceName);
    const std::vector<AddressRange> counted = CountedRanges(tables);
    const std::optional<AddressRange> extent = CountedExtent(counted, start);
    if (!extent) return 0;
    std::uint64_t reserved = extent->begin - start;
    for (const AddressRange& hole : Holes(counted, extent->begin, extent->end)) {
        // A variable of two bytes or more starts at an even address: the odd byte before it that no
        // variable holds only aligns it.
        std::uint64_t bytes = hole.end - hole.begin;
        if ((hole.end - 1) % 2 == 1) --bytes;
        reserved += bytes;
    }
    return reserved;
}

DeviceRam DeviceRamOf(DeviceFamily family, std::string_view deviceName, const AnalysisTables& tables,
                      const std::optional<BuildLog>& log, bool logOfThisBuild) {
    switch (family) {
        case DeviceFamily::Pic16:
            return Pic16Ram(deviceName, tables, log, logOfThisBuild);
        case DeviceFamily::Pic18:
            return Pic18Ram(tables, log, logOfThisBuild);
        case DeviceFamily::Dspic: {
            if (!log || !log->staticRam || !log->dynamicRam) return Unknown(NoLogWhy(log));
            const std::uint64_t start = DspicRamStart(deviceName);
            return StaticAndDynamicRam(
                {{0, 0x20, RamKind::WorkingRegisters}, {0x20, start, RamKind::Registers}}, start, true,
                tables, *log, logOfThisBuild);
        }
        case DeviceFamily::Pic32:
            if (!log || !log->staticRam || !log->dynamicRam) return Unknown(NoLogWhy(log));
            return StaticAndDynamicRam({}, 0, false, tables, *log, logOfThisBuild);
        case DeviceFamily::Unknown:
            break;
    }
    return Unknown("the device is not known");
}

}  // namespace kavrel
