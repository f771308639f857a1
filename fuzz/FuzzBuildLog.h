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
    return a.ramAvailable == b.ramAvailable && a.romAvailable == b.romAvailable && a.ramUsed == b.ramUsed &&
           a.ramFree == b.ramFree && a.staticRam == b.staticRam && a.dynamicRam == b.dynamicRam &&
           a.romUsed == b.romUsed && a.romFree == b.romFree && a.romFiguresUnit == b.romFiguresUnit &&
           a.workingRegistersUsed == b.workingRegistersUsed &&
           a.workingRegistersFree == b.workingRegistersFree && a.bootRomUsed == b.bootRomUsed &&
           a.bootRomFree == b.bootRomFree && a.succeeded == b.succeeded && a.finished == b.finished &&
           a.errors == b.errors && a.warnings == b.warnings && a.hints == b.hints &&
           a.messageLines == b.messageLines;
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
    std::string path() const { return (folder_ / "Project.log").string(); }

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
    RequireOfLog(log.errors + log.warnings + log.hints <= log.messageLines,
                 "more messages counted than lines read");
    RequireOfLog(log.succeeded.has_value() || log.finished.empty(), "a date without the end of the build");
    RequireOfLog(log.romUsed.has_value() == log.romFiguresUnit.has_value(), "a ROM figure without its unit");
    if (log.ramAvailable)
        RequireOfLog(log.ramCapacity() == log.ramAvailable, "the RAM capacity is not the log's");
    if (log.ramUsed)
        RequireOfLog(log.compilerRamUsed() == log.ramUsed, "the compiler's RAM is not its used RAM");
    // No figure that no device has is kept, and the left-out ones are named.
    for (const std::optional<std::uint64_t>* figure :
         {&log.ramAvailable, &log.romAvailable, &log.ramUsed, &log.ramFree, &log.staticRam, &log.dynamicRam,
          &log.romUsed, &log.romFree, &log.workingRegistersUsed, &log.workingRegistersFree, &log.bootRomUsed,
          &log.bootRomFree})
        RequireOfLog(!*figure || **figure <= MostDeviceMemory, "a figure beyond any device is kept");
    if (log.compilerRamUsed() && log.ramCapacity())
        RequireOfLog(*log.compilerRamUsed() <= *log.ramCapacity(), "more RAM used than there is");
    if (log.romUsed && log.romAvailable)
        RequireOfLog(*log.romUsed <= *log.romAvailable, "more ROM used than there is");
    RequireOfLog(!(log.ramFiguresLeftOut || log.romFiguresLeftOut) || !log.figuresLeftOut.empty(),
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
        std::ofstream out(scratch.path(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const BuildLogReading whole = ReadBuildLog(scratch.path());
    RequireOfLog(whole.log.has_value() == (log.messageLines > 0),
                 "a log read from disk differs from its bytes");
    // No log and its one problem, or the log and one problem only for figures that it left out.
    RequireOfLog(whole.problems.size() == (whole.log ? (whole.log->figuresLeftOut.empty() ? 0u : 1u) : 1u),
                 "a log and a problem, or neither");
    if (whole.log) RequireOfLog(SameFigures(*whole.log, log), "the figures read from disk differ");
    const BuildLogReading cut = ReadBuildLog(scratch.path(), 256);
    if (cut.log && size > 256) RequireOfLog(!cut.log->complete, "a log past the bound read whole");

    CapacitySummary summary;
    summary.device = "P18F4550";
    summary.log = log;
    summary.ramInUse = size;
    summary.ramUsed = log.compilerRamUsed().value_or(size);
    summary.ramAvailable = log.ramCapacity();
    if (log.romUsed) summary.rom = RomFigure{*log.romUsed, *log.romFiguresUnit};
    summary.romAvailable = log.romCapacity();
    RequireOfLog(!CapacityLine(summary).empty(), "no capacity line");
    CapacityTooltipLines(summary);
    const ListingStaleness staleness = StalenessOf(log, std::nullopt);
    RequireOfLog((staleness == ListingStaleness::LastBuildFailed) == log.failed(),
                 "a failed build not flagged");
    SummaryJson("Project.vpxpi", summary, staleness).dump();
}

}  // namespace kavrel_fuzz
