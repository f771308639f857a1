// The compiler's build log beside the project: the device's capacity, what the build used, how it ended.
#include "core/listing/BuildLog.h"

#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/KavrelError.h"
#include "core/text/ListingText.h"
#include "core/text/TextFile.h"

#include <array>

namespace kavrel {

// Reads a compiler's build log into one `BuildLog`: memory figures, message counts, the outcome,
// and the project file and device named on the command line. `ReadPiece` splits the text into
// lines and `ReadLine` takes what each compiler message tells, a later figure replacing an earlier
// one. `LeaveOutFiguresBeyondAnyDevice` then drops figures that cannot be right, so it has to run
// after the last piece is read. `ReadBuildLog` does this for a file and gives a reason when its
// log is not used; `KeepOnlyTheProjectsLog` can still reject the result afterwards.
std::string_view RomUnitName(RomUnit unit) { return unit == RomUnit::Bytes ? "bytes" : "program words"; }

// The static RAM figure stands in only where the log gave no "used RAM" figure.
std::optional<std::uint64_t> BuildLog::compilerRamUsed() const { return ramUsed ? ramUsed : staticRam; }

// A stated capacity wins over the sum of static and dynamic RAM. With only one of those two known
// there is no capacity, since a partial sum would pass for a smaller device.
std::optional<std::uint64_t> BuildLog::ramCapacity() const {
    if (ramAvailable) return ramAvailable;
    if (staticRam && dynamicRam) return *staticRam + *dynamicRam;
    return std::nullopt;
}

// Without a stated capacity, used and free ROM make it up: 288 used and 7904 free give 8192. Both
// come from the same message, so they are in the same unit.
std::optional<std::uint64_t> BuildLog::romCapacity() const {
    if (romAvailable) return romAvailable;
    if (romUsed && romFree) return *romUsed + *romFree;
    return std::nullopt;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

// The decimal number at the start of text, or nothing: no digit there, or more than 64 bits.
std::optional<std::uint64_t> LeadingNumber(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const std::uint64_t digit = std::uint64_t(c - '0');
        // Tests before multiplying, as the unsigned product would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 still fits (it gives UINT64_MAX) and a 6
        // is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

// `unit` points into the message it was read from, so a Figure must not outlive that text.
struct Figure {
    std::uint64_t value = 0;
    std::string_view unit;  // the text between the label's parentheses, lower case; empty without
};

// The figure that follows a label in a lower-case message: the label, an optional "(unit)", a
// ":" and the number ("used rom (program words): 288 (4%)", "available ram: 3841 [bytes]").
std::optional<Figure> FigureAfter(std::string_view message, std::string_view label) {
    const std::size_t at = message.find(label);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = SkipBlanks(message.substr(at + label.size()));
    Figure figure;
    if (!rest.empty() && rest.front() == '(') {
        const std::size_t close = rest.find(')');
        if (close == std::string_view::npos) return std::nullopt;
        figure.unit = rest.substr(1, close - 1);
        rest = SkipBlanks(rest.substr(close + 1));
    }
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    const std::optional<std::uint64_t> value = LeadingNumber(SkipBlanks(rest.substr(1)));
    if (!value) return std::nullopt;
    figure.value = *value;
    return figure;
}

// A figure that could not be read leaves the earlier value in place rather than clearing it.
void Take(std::optional<std::uint64_t>& into, const std::optional<Figure>& figure) {
    if (figure) into = figure->value;
}

enum class Kind { Diagnostics, Hint, Warning, Error };

// A message line of the log: its kind and its text.
struct MessageLine {
    // The message is a view into the log's line and is valid only as long as that text is.
    Kind kind = Kind::Diagnostics;
    std::string_view message;
};

// "<kind>: <column><TAB><code><TAB><message><TAB><file or message again>": the kind and the
// message, or none for a line of another shape (the command line, a line cut short).
std::optional<MessageLine> ReadMessageLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, Kind>, 4> kinds = {
        {{"diagnostics", Kind::Diagnostics},
         {"hint", Kind::Hint},
         {"warning", Kind::Warning},
         {"error", Kind::Error}}};
    // The whole text before the first colon has to be a known kind, letter case aside. A line that
    // starts with a path such as "C:\Work" gives "C" and is no message.
    const std::string_view kindText = line.substr(0, colon);
    MessageLine read;
    bool known = false;
    for (const auto& [name, value] : kinds) {
        if (EqualsIgnoringCase(kindText, name)) {
            read.kind = value;
            known = true;
        }
    }
    if (!known) return std::nullopt;
    // The message is the third field of the tab-separated line.
    const std::size_t firstTab = line.find('\t', colon);
    if (firstTab == std::string_view::npos) return std::nullopt;
    const std::size_t secondTab = line.find('\t', firstTab + 1);
    if (secondTab == std::string_view::npos) return std::nullopt;
    read.message = line.substr(secondTab + 1);
    // Where no third tab follows, find() gives npos and substr() keeps the message to the line's
    // end.
    read.message = read.message.substr(0, read.message.find('\t'));
    return read;
}

// The text after a "Finished ..." message's label: the date as written.
std::string DateAfter(std::string_view message, std::size_t labelLength) {
    return Trim(message.substr(labelLength));
}

// Takes one line into the log; a line that is no message changes nothing. `lower` belongs to the
// caller and holds the text that the views below point into, so it must not be changed while they
// are in use.
void ReadLine(std::string_view line, BuildLog& log, std::string& lower) {
    const std::optional<MessageLine> read = ReadMessageLine(line);
    if (!read) return;
    // Counted before the text is looked at, so a message with no figure counts too. `ReadBuildLog`
    // rejects a log where this stays 0.
    ++log.messageLines;
    const Kind kind = read->kind;
    const std::string_view message = TrimView(read->message);
    lower = LowerCase(message);
    const std::string_view text = lower;

    static constexpr std::string_view succeeded = "finished successfully:";
    static constexpr std::string_view failed = "finished (with errors):";
    // The outcome is settled before the kinds are counted, so a "Finished (with errors)" line adds
    // nothing to the error count, whatever its kind. With several such lines the last one stands.
    if (StartsWith(text, succeeded)) {
        log.succeeded = true;
        log.finished = DateAfter(message, succeeded.size());
        return;
    }
    if (StartsWith(text, failed)) {
        log.succeeded = false;
        log.finished = DateAfter(message, failed.size());
        return;
    }
    switch (kind) {
        case Kind::Error:
            ++log.errors;
            // An error's text is not searched for figures, while those of warnings and hints are.
            return;
        case Kind::Warning:
            ++log.warnings;
            break;
        case Kind::Hint:
            ++log.hints;
            break;
        case Kind::Diagnostics:
            break;
    }

    if (StartsWith(text, "available ram")) {
        Take(log.ramAvailable, FigureAfter(text, "available ram"));
        // One message carries both figures, so the ROM is looked up in the text that starts with
        // the RAM.
        Take(log.romAvailable, FigureAfter(text, "available rom"));
    } else if (StartsWith(text, "used ram")) {
        Take(log.ramUsed, FigureAfter(text, "used ram"));
        Take(log.ramFree, FigureAfter(text, "free ram"));
    } else if (StartsWith(text, "static ram")) {
        Take(log.staticRam, FigureAfter(text, "static ram"));
        Take(log.dynamicRam, FigureAfter(text, "dynamic ram"));
    } else if (StartsWith(text, "used rom")) {
        const std::optional<Figure> used = FigureAfter(text, "used rom");
        // Without a used figure the unit and the free figure stay as they were, so a unit is not
        // set without the figure it belongs to.
        if (!used) return;
        log.romUsed = used->value;
        // Anything but a unit that contains "word" counts as bytes, also a figure without
        // parentheses.
        log.romFiguresUnit = Contains(used->unit, "word") ? RomUnit::ProgramWords : RomUnit::Bytes;
        Take(log.romFree, FigureAfter(text, "free rom"));
    } else if (StartsWith(text, "used rx")) {
        Take(log.workingRegistersUsed, FigureAfter(text, "used rx"));
        Take(log.workingRegistersFree, FigureAfter(text, "free rx"));
    } else if (StartsWith(text, "used bootrom")) {
        Take(log.bootRomUsed, FigureAfter(text, "used bootrom"));
        Take(log.bootRomFree, FigureAfter(text, "free bootrom"));
    }
}

// The lines of a piece of the log; a piece cut from a larger log loses its cut lines.
void ReadPiece(std::string_view bytes, bool cutAtStart, bool cutAtEnd, BuildLog& log) {
    const ListingText text{std::string(bytes)};
    // Where the piece was cut at its start, its first line may be only the end of a longer one,
    // and nothing in the piece tells which.
    std::size_t first = cutAtStart ? 1 : 0;
    std::size_t end = text.lineCount();
    // A last line followed by a line break is complete and kept, even where the piece was cut.
    if (cutAtEnd && end > 0 && bytes.back() != '\n' && bytes.back() != '\r') --end;
    std::string lower;
    for (std::size_t i = first; i < end; ++i) {
        const std::string_view line = text.line(i);
        // The compiler's command line names the project: -N"C:\Work\Project.vcxpi".
        if (log.projectFile.empty()) {
            // The first line with a closed -N"..." gives the name, and later ones are not looked
            // at. The 3 is the length of the option with its quote.
            const std::size_t option = line.find("-N\"");
            if (option != std::string_view::npos) {
                const std::size_t close = line.find('"', option + 3);
                if (close != std::string_view::npos)
                    log.projectFile = std::string(line.substr(option + 3, close - option - 3));
            }
        }
        if (log.device.empty()) {
            const std::size_t option = line.find(" -p");
            if (option != std::string_view::npos) {
                // The device name runs to the next blank or the line's end: " -pP18F4520 -Y" gives
                // "P18F4520".
                std::size_t close = option + 3;
                while (close < line.size() && line[close] != ' ' && line[close] != '\t') ++close;
                log.device = std::string(line.substr(option + 3, close - option - 3));
            }
        }
        ReadLine(line, log, lower);
    }
}

}  // namespace

// Works in two steps: each figure alone against `MostDeviceMemory`, then used against capacity
// with what is left. What is dropped is listed in `figuresLeftOut` for the message to the user.
void LeaveOutFiguresBeyondAnyDevice(BuildLog& log) {
    auto beyond = [&](std::optional<std::uint64_t>& figure, const char* name, bool& memory) {
        // A figure equal to the bound is still kept.
        if (!figure || *figure <= MostDeviceMemory) return;
        log.figuresLeftOut.push_back(std::string(name) + " " + std::to_string(*figure));
        figure.reset();
        memory = true;
    };
    // Registers and boot ROM have no flag in the log, so theirs is set here and not used further.
    bool other = false;
    beyond(log.ramAvailable, "Available RAM", log.ramFiguresLeftOut);
    beyond(log.ramUsed, "Used RAM", log.ramFiguresLeftOut);
    beyond(log.ramFree, "Free RAM", log.ramFiguresLeftOut);
    beyond(log.staticRam, "Static RAM", log.ramFiguresLeftOut);
    beyond(log.dynamicRam, "Dynamic RAM", log.ramFiguresLeftOut);
    beyond(log.romAvailable, "Available ROM", log.romFiguresLeftOut);
    beyond(log.romUsed, "Used ROM", log.romFiguresLeftOut);
    beyond(log.romFree, "Free ROM", log.romFiguresLeftOut);
    beyond(log.workingRegistersUsed, "Used RX", other);
    beyond(log.workingRegistersFree, "Free RX", other);
    beyond(log.bootRomUsed, "Used BOOTROM", other);
    beyond(log.bootRomFree, "Free BOOTROM", other);
    // The unit describes the used figure and goes with it.
    if (!log.romUsed) log.romFiguresUnit.reset();
    // More used than the device has: one of the two is wrong, and neither can be told from the other.
    const std::optional<std::uint64_t> ramUsed = log.compilerRamUsed(), ramCapacity = log.ramCapacity();
    if (ramUsed && ramCapacity && *ramUsed > *ramCapacity) {
        // The text is made before the resets, as the label depends on whether `ramUsed` is still
        // there. Used 5000 with 3841 available gives "Used RAM 5000 of Available RAM 3841".
        log.figuresLeftOut.push_back((log.ramUsed ? "Used RAM " : "Static RAM ") + std::to_string(*ramUsed) +
                                     " of Available RAM " + std::to_string(*ramCapacity));
        log.ramUsed.reset();
        log.ramFree.reset();
        log.staticRam.reset();
        log.dynamicRam.reset();
        log.ramAvailable.reset();
        log.ramFiguresLeftOut = true;
    }
    // Compared with the stated capacity only: one summed from used and free ROM cannot be below
    // the used part.
    if (log.romUsed && log.romAvailable && *log.romUsed > *log.romAvailable) {
        log.figuresLeftOut.push_back("Used ROM " + std::to_string(*log.romUsed) + " of Available ROM " +
                                     std::to_string(*log.romAvailable));
        log.romUsed.reset();
        log.romFree.reset();
        log.romAvailable.reset();
        log.romFiguresUnit.reset();
        log.romFiguresLeftOut = true;
    }
}

// Each text for a real reason starts with a lower-case "the", so that it can stand inside a
// sentence. Callers that begin a sentence with it replace that first letter by "T", so a new
// reason must start the same way. `None` gives an empty text.
std::string UnusedLogText(UnusedLog why, const std::string& fileName) {
    const std::string log = fileName.empty() ? "the build log" : "the build log \"" + fileName + "\"";
    switch (why) {
        case UnusedLog::Unreadable:
            return log + " could not be read";
        case UnusedLog::NoCompilerMessage:
            return log + " holds no compiler message";
        case UnusedLog::OtherProject:
            return log + " is of another project";
        case UnusedLog::None:
            break;
    }
    return {};
}

// Parses text already in memory and does not judge it: a text without a compiler message still
// gives a log, with `messageLines` 0.
BuildLog ParseBuildLog(std::string_view bytes) {
    BuildLog log;
    // A log of 4 GiB or more cannot be indexed; the reading bound keeps every real read far below.
    if (bytes.size() >= 0xFFFFFFFFu) bytes = bytes.substr(0, 0xFFFFFFFEu);
    ReadPiece(bytes, false, false, log);
    LeaveOutFiguresBeyondAnyDevice(log);
    return log;
}

std::string BuildLogFileNameFor(const std::string& projectFileName) {
    if (projectFileName.empty()) return {};
    return WithExtension(projectFileName, ".log");
}

BuildLogReading ReadBuildLog(const std::string& logFileName, std::size_t limit) {
    BuildLogReading reading;
    // A missing log is no problem to report: the reading comes back without log or message.
    if (!FileExists(logFileName)) return reading;
    // Taken before the contents are read, so a log rewritten in between keeps the older time.
    const std::optional<std::filesystem::file_time_type> modified = FileModificationTime(logFileName);
    FileExcerpt excerpt;
    try {
        excerpt = ReadFileExcerpt(logFileName, limit);
    } catch (const KavrelError& error) {
        reading.notUsed = UnusedLog::Unreadable;
        reading.problems.push_back(std::string("The build log could not be read: ") + error.what());
        return reading;
    }
    BuildLog log;
    if (excerpt.whole) {
        ReadPiece(excerpt.head, false, false, log);
    } else {
        ReadPiece(excerpt.head, false, true, log);
        // The tail is read second, so its figures and outcome replace those of the head, while a
        // project file or device found in the head stays.
        ReadPiece(excerpt.tail, true, false, log);
        log.complete = false;
    }
    if (log.messageLines == 0) {
        // The capacity line gives the same reason.
        reading.notUsed = UnusedLog::NoCompilerMessage;
        reading.problems.push_back("T" + UnusedLogText(reading.notUsed, logFileName).substr(1) +
                                   ": it is not used.");
        return reading;
    }
    LeaveOutFiguresBeyondAnyDevice(log);
    if (!log.figuresLeftOut.empty()) {
        std::string figures;
        for (const std::string& figure : log.figuresLeftOut)
            figures += (figures.empty() ? "" : ", ") + figure;
        reading.problems.push_back("The build log \"" + logFileName +
                                   "\" gives figures beyond any device: " + figures + "; they are not used.");
    }
    // A log read in part is still used; the message only says so.
    if (!log.complete) {
        reading.problems.push_back("The build log \"" + logFileName + "\" is larger than " +
                                   std::to_string(limit / 1024) +
                                   " KiB: only its start and its end were read.");
    }
    // The name and time are set before the log is moved into the reading.
    log.fileName = logFileName;
    log.modified = modified;
    reading.log = std::move(log);
    return reading;
}

// Rejects a log only on a clear contradiction. The project files are compared by extension, not by
// name, and the devices by name, both without regard to letter case. A detail that either side
// lacks proves nothing, so the log is kept. `projectExtension` has to be in the form that
// `FileExtension` gives.
void KeepOnlyTheProjectsLog(BuildLogReading& reading, const std::string& projectExtension,
                            const std::string& projectDevice) {
    if (!reading.log) return;
    const BuildLog& log = *reading.log;
    std::string other;  // what the log names that the project is not
    if (!log.projectFile.empty() && !projectExtension.empty() &&
        !EqualsIgnoringCase(FileExtension(log.projectFile), projectExtension))
        other = FileNameOf(log.projectFile);
    else if (!log.device.empty() && !projectDevice.empty() && !EqualsIgnoringCase(log.device, projectDevice))
        other = log.device;
    if (other.empty()) return;
    reading.notUsed = UnusedLog::OtherProject;
    // What its figures would have told is no matter: the one message says why none is used.
    reading.problems.clear();
    reading.problems.push_back("T" + UnusedLogText(reading.notUsed, reading.log->fileName).substr(1) +
                               " (\"" + other + "\"): it is not used.");
    // Comes last, as the message above still needs the log's file name and `log` refers into it.
    reading.log.reset();
}

}  // namespace kavrel
