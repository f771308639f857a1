// The named targets of calls through pointers: the project's "<project>.calls" file and --call-target pairs.
#include "core/calls/CallTargets.h"

#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/KavrelError.h"
#include "core/text/TextFile.h"

namespace kavrel {

namespace {

// A routine's name as a label or as the tables show it: no blank, "=" or "#" inside.
bool IsRoutineName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        // The cast keeps bytes from 0x80 up out of the blank test: where char is signed they would
        // be negative and count as 32 or less, so a name with such a byte would be refused.
        if (static_cast<unsigned char>(c) <= 32 || c == '=' || c == '#') return false;
    }
    return true;
}

}  // namespace

// Splits at the first "=", so "A=B=C" gives "A" and "B=C", and the second half then fails
// IsRoutineName. `target` is written only once both names have passed; on failure it keeps what it
// held.
bool ParseCallTarget(std::string_view text, CallTarget& target, std::string& error) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        error = "\"" + std::string(TrimView(text)) + "\" is not ROUTINE=TARGET";
        return false;
    }
    const std::string_view routine = TrimView(text.substr(0, equals));
    const std::string_view called = TrimView(text.substr(equals + 1));
    // Tested before IsRoutineName, which also refuses an empty name, so that the message can tell
    // which side is missing. With both sides empty, the routine is the one named.
    if (routine.empty() || called.empty()) {
        error =
            "\"" + std::string(TrimView(text)) + "\" names no " + (routine.empty() ? "routine" : "target");
        return false;
    }
    if (!IsRoutineName(routine) || !IsRoutineName(called)) {
        error = "\"" + std::string(TrimView(text)) + "\" is not ROUTINE=TARGET (one name each side)";
        return false;
    }
    target.routine = std::string(routine);
    target.target = std::string(called);
    return true;
}

CallTargetsReading ParseCallTargets(std::string_view text, std::string_view fileName) {
    CallTargetsReading reading;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        // Blank and comment lines count too, so the number in a warning is the line's place in the
        // file.
        ++number;
        std::string_view line = text.substr(start, end - start);
        const std::size_t comment = line.find('#');
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        if (!TrimView(line).empty()) {
            CallTarget target;
            std::string error;
            if (ParseCallTarget(line, target, error)) {
                reading.targets.push_back(std::move(target));
            } else {
                reading.warnings.push_back(std::string(fileName) + ", line " + std::to_string(number) + ": " +
                                           error + "; the line is passed over.");
            }
        }
        if (end >= text.size()) break;
        // CR LF is one line end.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        // A line break at the very end opens no further line: for "A=B" with CR LF, `end` is 3,
        // `start` becomes 5, the text's size, and the loop ends after one line.
        if (start == text.size()) break;
    }
    return reading;
}

std::string CallTargetsFileNameFor(const std::string& projectFileName) {
    if (projectFileName.empty()) return {};
    return WithExtension(projectFileName, ".calls");
}

CallTargetsReading ReadCallTargets(const std::string& fileName, std::size_t limit) {
    CallTargetsReading reading;
    if (!FileExists(fileName)) return reading;
    FileExcerpt excerpt;
    try {
        excerpt = ReadFileExcerpt(fileName, limit);
    } catch (const KavrelError& error) {
        reading.warnings.push_back(std::string("The named call targets could not be read: ") + error.what());
        return reading;
    }
    // A cut-off text must not be parsed: "Main=Lcd_Out" cut after "Lcd" would still read as a
    // valid pair, with the wrong target.
    if (!excerpt.whole) {
        reading.warnings.push_back("The named call targets \"" + fileName + "\" are larger than " +
                                   std::to_string(limit / 1024) + " KiB: the file is not read.");
        return reading;
    }
    return ParseCallTargets(excerpt.head, FileNameOf(fileName));
}

}  // namespace kavrel
