// What the build log target does with one input, shared by its libFuzzer entry point and the tests.
#pragma once

#include "core/listing/BuildLog.h"
#include "core/listing/Capacity.h"
#include "core/reports/CapacityTexts.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kavrel_fuzz {

class BuildLogFinding : public std::logic_error {
public:
    explicit BuildLogFinding(const std::string& what) : std::logic_error(what) {}
};

inline void RequireOfLog(bool holds, const std::string& what) {
    if (!holds) throw BuildLogFinding(what);
}

// The figures of two readings, compared as a whole.
inline bool SameFigures(const kavrel::BuildLog& a, const kavrel::BuildLog& b) {
    return a.RamAvailable == b.RamAvailable && a.RomAvailable == b.RomAvailable && a.RamUsed == b.RamUsed &&
           a.RamFree == b.RamFree && a.StaticRam == b.StaticRam && a.DynamicRam == b.DynamicRam &&
           a.RomUsed == b.RomUsed && a.RomFree == b.RomFree && a.RomFiguresUnit == b.RomFiguresUnit &&
           a.WorkingRegistersUsed == b.WorkingRegistersUsed &&
           a.WorkingRegistersFree == b.WorkingRegistersFree && a.BootRomUsed == b.BootRomUsed &&
           a.BootRomFree == b.BootRomFree && a.Succeeded == b.Succeeded && a.Finished == b.Finished &&
           a.Errors == b.Errors && a.Warnings == b.Warnings && a.Hints == b.Hints &&
           a.MessageLines == b.MessageLines;
}

// A private file for the target's reads from disk, removed when the process ends.
class LogScratchFile {
public:
    LogScratchFile() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = std::filesystem::temp_directory_path() / ("kavrel-fuzz-log-" + std::to_string(stamp));
        std::filesystem::create_directories(folder_);
    }
    ~LogScratchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Path() const { return (folder_ / "Project.log").string(); }

private:
    std::filesystem::path folder_;
};

// The build log reader on any bytes: it never throws, its counts and figures hang together,
// line ends do not change what it reads, and a read from disk past a small bound (start and
// end only) still gives a log or a message. The texts made of it never throw either.
inline void FuzzBuildLog(const std::uint8_t* data, std::size_t size) {
    using namespace kavrel;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const BuildLog log = ParseBuildLog(bytes);
    RequireOfLog(log.Errors + log.Warnings + log.Hints <= log.MessageLines,
                 "more messages counted than lines read");
    RequireOfLog(log.Succeeded.has_value() || log.Finished.empty(), "a date without the end of the build");
    RequireOfLog(log.RomUsed.has_value() == log.RomFiguresUnit.has_value(), "a ROM figure without its unit");
    if (log.RamAvailable)
        RequireOfLog(log.RamCapacity() == log.RamAvailable, "the RAM capacity is not the log's");
    if (log.RamUsed)
        RequireOfLog(log.CompilerRamUsed() == log.RamUsed, "the compiler's RAM is not its used RAM");
    // No figure that no device has is kept, and the left-out ones are named.
    for (const std::optional<std::uint64_t>* figure :
         {&log.RamAvailable, &log.RomAvailable, &log.RamUsed, &log.RamFree, &log.StaticRam, &log.DynamicRam,
          &log.RomUsed, &log.RomFree, &log.WorkingRegistersUsed, &log.WorkingRegistersFree, &log.BootRomUsed,
          &log.BootRomFree})
        RequireOfLog(!*figure || **figure <= MostDeviceMemory, "a figure beyond any device is kept");
    if (log.CompilerRamUsed() && log.RamCapacity())
        RequireOfLog(*log.CompilerRamUsed() <= *log.RamCapacity(), "more RAM used than there is");
    if (log.RomUsed && log.RomAvailable)
        RequireOfLog(*log.RomUsed <= *log.RomAvailable, "more ROM used than there is");
    RequireOfLog(!(log.RamFiguresLeftOut || log.RomFiguresLeftOut) || !log.FiguresLeftOut.empty(),
                 "figures left out without their names");

    // Every LF as CR LF: a CR LF already there becomes CR and CR LF, an empty line more.
    std::string crlf;
    crlf.reserve(bytes.size() * 2);
    for (char c : bytes) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    RequireOfLog(SameFigures(ParseBuildLog(crlf), log), "line ends changed the figures");

    static const LogScratchFile scratch;
    {
        std::ofstream out(scratch.Path(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const BuildLogReading whole = ReadBuildLog(scratch.Path());
    RequireOfLog(whole.Log.has_value() == (log.MessageLines > 0),
                 "a log read from disk differs from its bytes");
    // No log and its one problem, or the log and one problem only for figures that it left out.
    RequireOfLog(whole.Problems.size() == (whole.Log ? (whole.Log->FiguresLeftOut.empty() ? 0u : 1u) : 1u),
                 "a log and a problem, or neither");
    if (whole.Log) RequireOfLog(SameFigures(*whole.Log, log), "the figures read from disk differ");
    const BuildLogReading cut = ReadBuildLog(scratch.Path(), 256);
    if (cut.Log && size > 256) RequireOfLog(!cut.Log->Complete, "a log past the bound read whole");

    CapacitySummary summary;
    summary.Device = "P18F4550";
    summary.Log = log;
    summary.RamInUse = size;
    summary.RamUsed = log.CompilerRamUsed().value_or(size);
    summary.RamAvailable = log.RamCapacity();
    if (log.RomUsed) summary.Rom = RomFigure{*log.RomUsed, *log.RomFiguresUnit};
    summary.RomAvailable = log.RomCapacity();
    RequireOfLog(!CapacityLine(summary).empty(), "no capacity line");
    CapacityTooltipLines(summary);
    const ListingStaleness staleness = StalenessOf(log, std::nullopt);
    RequireOfLog((staleness == ListingStaleness::LastBuildFailed) == log.Failed(),
                 "a failed build not flagged");
    SummaryJson("Project.vpxpi", summary, staleness).dump();
}

}  // namespace kavrel_fuzz
