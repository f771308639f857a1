// The compiler's build log beside the project: the device's capacity, what the build used, how it ended.
#include "core/listing/BuildLog.h"

#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/KavrelError.h"
#include "core/text/ListingText.h"
#include "core/text/TextFile.h"

#include <array>

namespace kavrel {

std::string_view RomUnitName(RomUnit unit) { return unit == RomUnit::Bytes ? "bytes" : "program words"; }

std::optional<std::uint64_t> BuildLog::CompilerRamUsed() const { return RamUsed ? RamUsed : StaticRam; }

std::optional<std::uint64_t> BuildLog::RamCapacity() const {
    if (RamAvailable) return RamAvailable;
    if (StaticRam && DynamicRam) return *StaticRam + *DynamicRam;
    return std::nullopt;
}

std::optional<std::uint64_t> BuildLog::RomCapacity() const {
    if (RomAvailable) return RomAvailable;
    if (RomUsed && RomFree) return *RomUsed + *RomFree;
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
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

struct Figure {
    std::uint64_t Value = 0;
    std::string_view Unit;  // the text between the label's parentheses, lower case; empty without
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
        figure.Unit = rest.substr(1, close - 1);
        rest = SkipBlanks(rest.substr(close + 1));
    }
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    const std::optional<std::uint64_t> value = LeadingNumber(SkipBlanks(rest.substr(1)));
    if (!value) return std::nullopt;
    figure.Value = *value;
    return figure;
}

void Take(std::optional<std::uint64_t>& into, const std::optional<Figure>& figure) {
    if (figure) into = figure->Value;
}

enum class Kind { Diagnostics, Hint, Warning, Error };

// "<kind>: <column><TAB><code><TAB><message><TAB><file or message again>": the kind and the
// message, or false for a line of another shape (the command line, a line cut short).
bool ReadMessageLine(std::string_view line, Kind& kind, std::string_view& message) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    static constexpr std::array<std::pair<std::string_view, Kind>, 4> kinds = {
        {{"diagnostics", Kind::Diagnostics},
         {"hint", Kind::Hint},
         {"warning", Kind::Warning},
         {"error", Kind::Error}}};
    const std::string_view kindText = line.substr(0, colon);
    bool known = false;
    for (const auto& [name, value] : kinds) {
        if (EqualsIgnoringCase(kindText, name)) {
            kind = value;
            known = true;
        }
    }
    if (!known) return false;
    // The message is the third field of the tab-separated line.
    const std::size_t firstTab = line.find('\t', colon);
    if (firstTab == std::string_view::npos) return false;
    const std::size_t secondTab = line.find('\t', firstTab + 1);
    if (secondTab == std::string_view::npos) return false;
    message = line.substr(secondTab + 1);
    message = message.substr(0, message.find('\t'));
    return true;
}

// The text after a "Finished ..." message's label: the date as written.
std::string DateAfter(std::string_view message, std::size_t labelLength) {
    return Trim(message.substr(labelLength));
}

void ReadLine(std::string_view line, BuildLog& log, std::string& lower) {
    Kind kind = Kind::Diagnostics;
    std::string_view message;
    if (!ReadMessageLine(line, kind, message)) return;
    ++log.MessageLines;
    message = TrimView(message);
    lower = LowerCase(message);
    const std::string_view text = lower;

    static constexpr std::string_view succeeded = "finished successfully:";
    static constexpr std::string_view failed = "finished (with errors):";
    if (StartsWith(text, succeeded)) {
        log.Succeeded = true;
        log.Finished = DateAfter(message, succeeded.size());
        return;
    }
    if (StartsWith(text, failed)) {
        log.Succeeded = false;
        log.Finished = DateAfter(message, failed.size());
        return;
    }
    switch (kind) {
        case Kind::Error:
            ++log.Errors;
            return;
        case Kind::Warning:
            ++log.Warnings;
            break;
        case Kind::Hint:
            ++log.Hints;
            break;
        case Kind::Diagnostics:
            break;
    }

    if (StartsWith(text, "available ram")) {
        Take(log.RamAvailable, FigureAfter(text, "available ram"));
        Take(log.RomAvailable, FigureAfter(text, "available rom"));
    } else if (StartsWith(text, "used ram")) {
        Take(log.RamUsed, FigureAfter(text, "used ram"));
        Take(log.RamFree, FigureAfter(text, "free ram"));
    } else if (StartsWith(text, "static ram")) {
        Take(log.StaticRam, FigureAfter(text, "static ram"));
        Take(log.DynamicRam, FigureAfter(text, "dynamic ram"));
    } else if (StartsWith(text, "used rom")) {
        const std::optional<Figure> used = FigureAfter(text, "used rom");
        if (!used) return;
        log.RomUsed = used->Value;
        log.RomFiguresUnit = Contains(used->Unit, "word") ? RomUnit::ProgramWords : RomUnit::Bytes;
        Take(log.RomFree, FigureAfter(text, "free rom"));
    } else if (StartsWith(text, "used rx")) {
        Take(log.WorkingRegistersUsed, FigureAfter(text, "used rx"));
        Take(log.WorkingRegistersFree, FigureAfter(text, "free rx"));
    } else if (StartsWith(text, "used bootrom")) {
        Take(log.BootRomUsed, FigureAfter(text, "used bootrom"));
        Take(log.BootRomFree, FigureAfter(text, "free bootrom"));
    }
}

// The lines of a piece of the log; a piece cut from a larger log loses its cut lines.
void ReadPiece(std::string_view bytes, bool cutAtStart, bool cutAtEnd, BuildLog& log) {
    const ListingText text{std::string(bytes)};
    std::size_t first = cutAtStart ? 1 : 0;
    std::size_t end = text.LineCount();
    if (cutAtEnd && end > 0 && bytes.back() != '\n' && bytes.back() != '\r') --end;
    std::string lower;
    for (std::size_t i = first; i < end; ++i) ReadLine(text.Line(i), log, lower);
}

}  // namespace

void LeaveOutFiguresBeyondAnyDevice(BuildLog& log) {
    auto beyond = [&](std::optional<std::uint64_t>& figure, const char* name, bool& memory) {
        if (!figure || *figure <= MostDeviceMemory) return;
        log.FiguresLeftOut.push_back(std::string(name) + " " + std::to_string(*figure));
        figure.reset();
        memory = true;
    };
    bool other = false;
    beyond(log.RamAvailable, "Available RAM", log.RamFiguresLeftOut);
    beyond(log.RamUsed, "Used RAM", log.RamFiguresLeftOut);
    beyond(log.RamFree, "Free RAM", log.RamFiguresLeftOut);
    beyond(log.StaticRam, "Static RAM", log.RamFiguresLeftOut);
    beyond(log.DynamicRam, "Dynamic RAM", log.RamFiguresLeftOut);
    beyond(log.RomAvailable, "Available ROM", log.RomFiguresLeftOut);
    beyond(log.RomUsed, "Used ROM", log.RomFiguresLeftOut);
    beyond(log.RomFree, "Free ROM", log.RomFiguresLeftOut);
    beyond(log.WorkingRegistersUsed, "Used RX", other);
    beyond(log.WorkingRegistersFree, "Free RX", other);
    beyond(log.BootRomUsed, "Used BOOTROM", other);
    beyond(log.BootRomFree, "Free BOOTROM", other);
    if (!log.RomUsed) log.RomFiguresUnit.reset();
    // More used than the device has: one of the two is wrong, and neither can be told from the other.
    const std::optional<std::uint64_t> ramUsed = log.CompilerRamUsed(), ramCapacity = log.RamCapacity();
    if (ramUsed && ramCapacity && *ramUsed > *ramCapacity) {
        log.FiguresLeftOut.push_back((log.RamUsed ? "Used RAM " : "Static RAM ") + std::to_string(*ramUsed) +
                                     " of Available RAM " + std::to_string(*ramCapacity));
        log.RamUsed.reset();
        log.RamFree.reset();
        log.StaticRam.reset();
        log.DynamicRam.reset();
        log.RamAvailable.reset();
        log.RamFiguresLeftOut = true;
    }
    if (log.RomUsed && log.RomAvailable && *log.RomUsed > *log.RomAvailable) {
        log.FiguresLeftOut.push_back("Used ROM " + std::to_string(*log.RomUsed) + " of Available ROM " +
                                     std::to_string(*log.RomAvailable));
        log.RomUsed.reset();
        log.RomFree.reset();
        log.RomAvailable.reset();
        log.RomFiguresUnit.reset();
        log.RomFiguresLeftOut = true;
    }
}

std::string UnusedLogText(UnusedLog why, const std::string& fileName) {
    const std::string log = fileName.empty() ? "the build log" : "the build log \"" + fileName + "\"";
    switch (why) {
        case UnusedLog::Unreadable:
            return log + " could not be read";
        case UnusedLog::NoCompilerMessage:
            return log + " holds no compiler message";
        case UnusedLog::None:
            break;
    }
    return {};
}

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
    if (!FileExists(logFileName)) return reading;
    const std::optional<std::filesystem::file_time_type> modified = FileModificationTime(logFileName);
    FileExcerpt excerpt;
    try {
        excerpt = ReadFileExcerpt(logFileName, limit);
    } catch (const KavrelError& error) {
        reading.NotUsed = UnusedLog::Unreadable;
        reading.Problems.push_back(std::string("The build log could not be read: ") + error.what());
        return reading;
    }
    BuildLog log;
    if (excerpt.Whole) {
        ReadPiece(excerpt.Head, false, false, log);
    } else {
        ReadPiece(excerpt.Head, false, true, log);
        ReadPiece(excerpt.Tail, true, false, log);
        log.Complete = false;
    }
    if (log.MessageLines == 0) {
        // The capacity line gives the same reason.
        reading.NotUsed = UnusedLog::NoCompilerMessage;
        reading.Problems.push_back("T" + UnusedLogText(reading.NotUsed, logFileName).substr(1) +
                                   ": it is not used.");
        return reading;
    }
    LeaveOutFiguresBeyondAnyDevice(log);
    if (!log.FiguresLeftOut.empty()) {
        std::string figures;
        for (const std::string& figure : log.FiguresLeftOut)
            figures += (figures.empty() ? "" : ", ") + figure;
        reading.Problems.push_back("The build log \"" + logFileName +
                                   "\" gives figures beyond any device: " + figures + "; they are not used.");
    }
    if (!log.Complete) {
        reading.Problems.push_back("The build log \"" + logFileName + "\" is larger than " +
                                   std::to_string(limit / 1024) +
                                   " KiB: only its start and its end were read.");
    }
    log.FileName = logFileName;
    log.Modified = modified;
    reading.Log = std::move(log);
    return reading;
}

}  // namespace kavrel
