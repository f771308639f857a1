// The compiler's build log beside the project: the device's capacity, what the build used, how it ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// The unit of the log's program-memory figures: bytes (PIC18, dsPIC/PIC24, PIC32) or
// instruction words (PIC10/12/16).
enum class RomUnit { Bytes, ProgramWords };

// "bytes" or "program words", as the log writes it.
std::string_view RomUnitName(RomUnit unit);

// What one build log says. Every figure is empty where the log does not give it: a failed
// build stops before most of them, and each family of compilers writes its own set.
struct BuildLog {
    std::string fileName;
    // The project file the compiler's command line names (-N"C:\Work\Project.vcxpi"), as written;
    // empty where no line names one.
    std::string projectFile;
    // The device it names (-pP18F4550: "P18F4550"); empty where it names none.
    std::string device;

    // "Available RAM: 3841 [bytes], Available ROM: 131072 [bytes]" (PIC, PIC18).
    std::optional<std::uint64_t> ramAvailable;
    std::optional<std::uint64_t> romAvailable;
    // "Used RAM (bytes): 144 (4%)  Free RAM (bytes): 3697 (96%)" (PIC, PIC18).
    std::optional<std::uint64_t> ramUsed;
    std::optional<std::uint64_t> ramFree;
    // "Static RAM (bytes): 133   Dynamic RAM (bytes): 28538" (dsPIC/PIC24, PIC32): the RAM of the
    // variables, and what is left for stack and heap.
    std::optional<std::uint64_t> staticRam;
    std::optional<std::uint64_t> dynamicRam;
    // "Used ROM (bytes): 4485 (3%)  Free ROM (bytes): 126587 (97%)", or "(program words)".
    std::optional<std::uint64_t> romUsed;
    std::optional<std::uint64_t> romFree;
    std::optional<RomUnit> romFiguresUnit;
    // "Used RX (bytes): 32 (100%)   Free RX (bytes): 0 (0%)": the working registers.
    std::optional<std::uint64_t> workingRegistersUsed;
    std::optional<std::uint64_t> workingRegistersFree;
    // "Used BOOTROM (bytes): 320 (3%)  Free BOOTROM (bytes): 11953 (97%)" (PIC32).
    std::optional<std::uint64_t> bootRomUsed;
    std::optional<std::uint64_t> bootRomFree;

    // "Finished successfully: <date>" or "Finished (with errors): <date>": whether the build
    // ended well, and the date as the builder's locale wrote it. Empty while the log has no such
    // line (a build cut short).
    std::optional<bool> succeeded;
    std::string finished;

    // The messages of each kind; the "Finished (with errors)" line itself is not an error.
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
    std::uint64_t hints = 0;

    // Lines of the "<kind>: ..." form (every line but the command line in a real log); none
    // means the file is no build log.
    std::uint64_t messageLines = 0;
    // False when only the log's start and end were read (a log beyond the reading bound): the
    // counts above are then of the lines read.
    bool complete = true;
    // When the log was last written, where that could be had.
    std::optional<std::filesystem::file_time_type> modified;
    // The figures the log gave that no device has, as the log names them ("Used ROM
    // 18446744073709551615"): read as not given (see LeaveOutFiguresBeyondAnyDevice).
    std::vector<std::string> figuresLeftOut;
    bool ramFiguresLeftOut = false;  // some of them are of RAM
    bool romFiguresLeftOut = false;  // some of them are of ROM

    // The compiler's used RAM: "Used RAM", or the static RAM where the log gives that instead.
    std::optional<std::uint64_t> compilerRamUsed() const;
    // The device's RAM: "Available RAM", or static plus dynamic RAM.
    std::optional<std::uint64_t> ramCapacity() const;
    // The device's program memory: "Available ROM", or used plus free ROM (in RomFiguresUnit).
    std::optional<std::uint64_t> romCapacity() const;
    bool failed() const { return succeeded.has_value() && !*succeeded; }
};

// Reads the log's lines: by the messages' text, never their numeric codes, which differ from
// one compiler to the next. A line that cannot be read is passed over; a figure given twice
// keeps its last value; figures beyond any device are left out. Never throws for any bytes.
BuildLog ParseBuildLog(std::string_view bytes);

// The most memory of any kind a device has: a 32-bit address space.
inline constexpr std::uint64_t MostDeviceMemory = std::uint64_t(1) << 32;

// Leaves out, as if the log did not give them, the figures that no device has: each one beyond
// MostDeviceMemory, and the used and available RAM (or ROM) where more is used than there is.
// They are kept as text in FiguresLeftOut, so that every text of the fill can say why.
void LeaveOutFiguresBeyondAnyDevice(BuildLog& log);

// The most of a log that is read: a larger one is read at its start and its end.
inline constexpr std::size_t BuildLogReadLimit = std::size_t(2) << 20;

// The log of a project: "<project file without its extension>.log"; empty for an empty name.
std::string BuildLogFileNameFor(const std::string& projectFileName);

// A build log read from its file, and what went wrong on the way. No log at all (no file) is
// no problem; a log that cannot be read, or that holds no compiler message, gives no log and
// the message to show; a log beyond the bound is read at its start and end, with a message.
// Why a log file beside the project gives no log.
// OtherProject: the compiler's command line in it names another compiler's project file or another
// device (a log copied beside the project, say).
enum class UnusedLog { None, Unreadable, NoCompilerMessage, OtherProject };
// The reason as every text of the fill gives it: "the build log could not be read", "the build
// log holds no compiler message", "the build log is of another project"; with the file's name "the build log
// "P.log" holds ...". Empty for None.
std::string UnusedLogText(UnusedLog why, const std::string& fileName = {});

struct BuildLogReading {
    std::optional<BuildLog> log;
    std::vector<std::string> problems;
    // Why there is a file but no log, for the capacity line (CapacitySummary::LogNotUsed).
    UnusedLog notUsed = UnusedLog::None;
};
BuildLogReading ReadBuildLog(const std::string& logFileName, std::size_t limit = BuildLogReadLimit);
// A log whose command line names a project of another compiler (its project file's extension,
// letter case ignored) or another device than the project's is not used: its reading says why.
// What the log or the project does not name is not compared.
void KeepOnlyTheProjectsLog(BuildLogReading& reading, const std::string& projectExtension,
                            const std::string& projectDevice);

}  // namespace kavrel
