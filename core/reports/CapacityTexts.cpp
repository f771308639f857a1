// The texts of the chip's fill, the same in the window and kavrel-report: the capacity line, its tooltip, the
// stale-listing warning, the summary report and the build log's JSON.
#include "core/reports/CapacityTexts.h"

#include "core/text/FileNames.h"

#include <stdexcept>
#include <utility>

namespace kavrel {

namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

std::string Bytes(std::uint64_t value) { return Number(value) + " bytes"; }

// The unit is part of the text because ROM is counted in bytes or in program words depending on
// the family, so a bare number would be ambiguous.
std::string InUnit(std::uint64_t value, RomUnit unit) {
    return Number(value) + " " + std::string(RomUnitName(unit));
}

// "RAM 1467 of 2027 bytes (72%)"
std::string RamPart(const CapacitySummary& summary) {
    // ramAvailable and ramPercent() are dereferenced unchecked: the caller must know that both
    // hold a value, as CapacityLineParts tests before it calls here.
    return "RAM " + Number(summary.ramUsed) + " of " + Bytes(*summary.ramAvailable) + " (" +
           Number(*summary.ramPercent()) + "%)";
}

// "ROM 21020 of 32768 bytes (64%)", or "ROM 21020 bytes" without the device's ROM.
std::string RomPart(const CapacitySummary& summary) {
    // summary.rom must hold a figure; both calls in CapacityLineParts stand behind that test.
    const RomFigure& rom = *summary.rom;
    // The capacity and the percentage come together or not at all: if either is absent, only the
    // used amount with its unit is given.
    if (!summary.romAvailable || !summary.romPercent()) return "ROM " + InUnit(rom.used, rom.unit);
    return "ROM " + Number(rom.used) + " of " + InUnit(*summary.romAvailable, rom.unit) + " (" +
           Number(*summary.romPercent()) + "%)";
}

// A reason as the start of a sentence.
std::string Capitalised(std::string text) {
    // Only an ASCII a to z is changed, by its distance from 'a', so an empty text, a digit or an
    // accented letter comes back as it was. "no build log next to the project" becomes "No build
    // log next to the project".
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// Empty parts are skipped and the separator goes in only once some text stands before it, so {"a",
// "", "b"} with ", " gives "a, b" without a doubled or leading separator.
std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// "finished successfully: 15 Aug 2015, 19:48:02", "finished with errors: ...", or "not finished".
std::string BuildEnd(const BuildLog& log) {
    // succeeded has three states: empty when the log shows no end of the build, else true or
    // false. The empty state has to be tested before the value is read.
    if (!log.succeeded) return "no end of the build in the log";
    std::string text = *log.succeeded ? "finished successfully" : "finished with errors";
    if (!log.finished.empty()) text += ": " + log.finished;
    return text;
}

// Only exactly 1 takes the singular: "1 error", but "0 errors" and "2 errors".
std::string Count(std::uint64_t count, const char* one, const char* many) {
    return Number(count) + " " + (count == 1 ? one : many);
}

// These keys go into the CSV's "Listing" field and the JSON's "listing", where other programs may
// compare them, so changing one changes the output format. The sentence for people comes from
// StalenessText instead.
std::string StalenessKey(ListingStaleness staleness) {
    switch (staleness) {
        case ListingStaleness::LastBuildFailed:
            return "lastBuildFailed";
        case ListingStaleness::OlderThanLog:
            return "olderThanLog";
        case ListingStaleness::LogOlderThanListing:
            return "logOlderThanListing";
        case ListingStaleness::Current:
            break;
    }
    return "current";
}

// An absent figure becomes null, not 0, so a reader can tell "not known" from "none used", and the
// key is still present.
Json OptionalNumber(const std::optional<std::uint64_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The capacity line, with the stack's part where it is given.
std::string SummaryCapacityLine(const CapacitySummary& summary, const SummaryStack* stack) {
    // The text rows, the CSV's "Capacity" field and the JSON's "capacity" all take the line from
    // here, so the three outputs show the same one.
    std::string line = CapacityLine(summary);
    if (stack) line += CapacitySeparator + stack->part.text;
    return line;
}

// The summary's rows: label and value, in the report's order.
std::vector<std::pair<std::string, std::string>> SummaryRows(const CapacitySummary& summary,
                                                             ListingStaleness staleness,
                                                             const SummaryStack* stack) {
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string family(DeviceFamilyName(summary.family));
    // The family is given even when the device's name is empty, as "unknown (" and the family's
    // name.
    rows.emplace_back(
        "Device", summary.device.empty() ? "unknown (" + family + ")" : summary.device + " (" + family + ")");
    rows.emplace_back("Capacity", SummaryCapacityLine(summary, stack));
    rows.emplace_back("RAM in use", Bytes(summary.ramInUse));
    rows.emplace_back("In working registers", Bytes(summary.ramInWorkingRegisters));
    // The subtraction is unsigned and relies on the working registers' bytes being part of
    // ramInUse: 1467 in use with 20 in working registers gives 1447, but a larger second figure
    // would wrap to a huge number.
    rows.emplace_back("RAM in use less working registers",
                      Bytes(summary.ramInUse - summary.ramInWorkingRegisters));
    if (summary.ramReserved != 0) rows.emplace_back("RAM the compiler reserves", Bytes(summary.ramReserved));
    const std::optional<BuildLog>& log = summary.log;
    if (!log) {
        // Without a log this one row gives the reason, and there is no "Build" row.
        rows.emplace_back("Compiler's used RAM", CapacityUnknownReason(summary, true));
    } else {
        const std::optional<std::uint64_t> compilers = log->compilerRamUsed();
        // The label says "static" only when the log has a static figure and no used one; with
        // neither it stays "used". The value then falls through three cases: the figure itself, a
        // figure that was left out as too large, and a log that has none.
        rows.emplace_back(log->ramUsed || !log->staticRam ? "Compiler's used RAM" : "Compiler's static RAM",
                          compilers                ? Bytes(*compilers)
                          : log->ramFiguresLeftOut ? "beyond any device in the build log"
                                                   : "not in the build log");
        rows.emplace_back("Build", BuildEnd(*log) + "; " + Count(log->errors, "error", "errors") + ", " +
                                       Count(log->warnings, "warning", "warnings"));
    }
    // StalenessText gives an empty text for a current listing, and the row is then left out.
    const std::string stale = StalenessText(staleness, log);
    if (!stale.empty()) rows.emplace_back("Listing", stale);
    return rows;
}

}  // namespace

// The reason starts in lower case because CapacityLineParts puts it after "capacity unknown: ";
// the tooltip capitalises it to open a sentence. `ram` picks between the RAM and ROM reasons only
// when there is a log, since without one the reason is the same for both.
std::string CapacityUnknownReason(const CapacitySummary& summary, bool ram) {
    if (!summary.log) {
        return summary.logNotUsed == UnusedLog::None ? "no build log next to the project"
                                                     : UnusedLogText(summary.logNotUsed);
    }
    // Figures that were left out are tested before the general answer, because the log did give
    // something in that case and "does not give it" would mislead.
    if (ram ? summary.log->ramFiguresLeftOut : summary.log->romFiguresLeftOut)
        return std::string("the build log's ") + (ram ? "RAM" : "ROM") + " figures are beyond any device";
    return "the build log does not give it";
}

std::vector<CapacityLinePart> CapacityLineParts(const CapacitySummary& summary) {
    // The order in which parts are added is the order in which CapacityLine shows them: device,
    // RAM, ROM. A part with std::nullopt has no percentage.
    std::vector<CapacityLinePart> parts;
    if (!summary.device.empty()) parts.push_back({summary.device, std::nullopt, 0});
    // Both values are tested because RamPart dereferences both. This branch returns early, so
    // RamPart is never reached without them.
    if (!summary.ramAvailable || !summary.ramPercent()) {
        // What is known without the device's RAM: the device, RAM in use and ROM used.
        parts.push_back({"RAM in use " + Bytes(summary.ramInUse) +
                             "; capacity unknown: " + CapacityUnknownReason(summary, true),
                         std::nullopt, 3});
        // Here the ROM part shows only what is used, even if the ROM's capacity is known.
        if (summary.rom)
            parts.push_back({"ROM " + InUnit(summary.rom->used, summary.rom->unit), std::nullopt, 1});
        return parts;
    }
    parts.push_back({RamPart(summary), summary.ramPercent(), 3});
    // The percentage is passed on only with a known capacity, matching RomPart, so a part whose
    // text shows no percentage does not carry one either.
    if (summary.rom)
        parts.push_back({RomPart(summary), summary.romAvailable ? summary.romPercent() : std::nullopt, 1});
    return parts;
}

std::string CapacityLine(const CapacitySummary& summary) {
    std::vector<std::string> texts;
    // The texts can be moved out because the loop owns the vector that CapacityLineParts returned,
    // and nothing else reads it.
    for (CapacityLinePart& part : CapacityLineParts(summary)) texts.push_back(std::move(part.text));
    return Joined(texts, CapacitySeparator);
}

// The lines run from the log's state (or why there is none) through the compiler's own figures to
// Kavrel's counts, each marked with its source because the two can differ for the same program.
std::vector<std::string> CapacityTooltipLines(const CapacitySummary& summary) {
    std::vector<std::string> lines;
    const std::optional<BuildLog>& log = summary.log;
    if (!log) {
        const std::string reason = CapacityUnknownReason(summary, true);
        lines.push_back(Capitalised(reason) + ": the device's capacity is unknown.");
        // ramAvailableStated is taken as a promise that ramAvailable holds a value, which is
        // dereferenced without a further test.
        if (summary.ramAvailableStated)
            lines.push_back("RAM size as stated: " + Bytes(*summary.ramAvailable));
    } else {
        lines.push_back("Build log " + FileNameOf(log->fileName) + ": " + BuildEnd(*log) + " (" +
                        Count(log->errors, "error", "errors") + ", " +
                        Count(log->warnings, "warning", "warnings") + ")");
        // Each figure is added only if the log has it, and the line is written only if at least
        // one was added, so a log without RAM figures leaves no bare "Compiler: ". The ROM figures
        // below work the same way.
        std::vector<std::string> ram;
        if (log->ramUsed) ram.push_back("used RAM " + Bytes(*log->ramUsed));
        if (log->ramFree) ram.push_back("free " + Bytes(*log->ramFree));
        if (log->staticRam) ram.push_back("static RAM " + Bytes(*log->staticRam));
        if (log->dynamicRam) ram.push_back("dynamic RAM " + Bytes(*log->dynamicRam));
        if (log->ramAvailable) ram.push_back("available RAM " + Bytes(*log->ramAvailable));
        // A log of an earlier build says so on its figures.
        const std::string compiler = summary.logOfEarlierBuild() ? "Compiler, earlier build: " : "Compiler: ";
        if (!ram.empty()) lines.push_back(compiler + Joined(ram, ", "));
        std::vector<std::string> rom;
        // A log that gives no used ROM gives no unit either: PIC10/12/16 count in words.
        const RomUnit unit = log->romFiguresUnit.value_or(
            summary.family == DeviceFamily::Pic16 ? RomUnit::ProgramWords : RomUnit::Bytes);
        if (log->romUsed) rom.push_back("used ROM " + InUnit(*log->romUsed, unit));
        if (log->romFree) rom.push_back("free " + InUnit(*log->romFree, unit));
        if (log->romAvailable) rom.push_back("available ROM " + InUnit(*log->romAvailable, unit));
        // The boot ROM is written in bytes whatever unit the other ROM figures use.
        if (log->bootRomUsed) rom.push_back("boot ROM " + Bytes(*log->bootRomUsed));
        if (!rom.empty()) lines.push_back(compiler + Joined(rom, ", "));
        if (log->workingRegistersUsed) {
            lines.push_back(compiler + "working registers " + Bytes(*log->workingRegistersUsed) + " used");
        }
        if (!log->figuresLeftOut.empty())
            lines.push_back("Compiler: beyond any device, not used: " + Joined(log->figuresLeftOut, ", "));
    }
    // One line gives the total, the share in working registers and the rest, for instance 1467, 20
    // and 1447 bytes, so it can be matched with a compiler figure that counts them or does not.
    // The unsigned subtraction needs the share to be no larger than the total.
    std::string kavrel =
        "Kavrel: RAM in use " + Bytes(summary.ramInUse) + ", " + Bytes(summary.ramInWorkingRegisters) +
        " of them in working registers: " + Bytes(summary.ramInUse - summary.ramInWorkingRegisters) +
        " without them";
    if (summary.ramReserved != 0) {
        kavrel += "; with the " + Bytes(summary.ramReserved) +
                  " the compiler reserves where no variable lies: " + Bytes(summary.kavrelRamUsed());
    }
    lines.push_back(kavrel);
    // ROM used and the unit list's ROM of All__ are two figures: say which is which.
    if (summary.rom && summary.routinesAndConstants) {
        lines.push_back("Kavrel: ROM used " + InUnit(summary.rom->used, summary.rom->unit) +
                        ", the whole program as the compiler counts it; the unit list's ROM of " + AllUnits +
                        ", its routines and constants only: " + Number(*summary.routinesAndConstants));
    }
    return lines;
}

// An empty result means that there is nothing to warn about. SummaryRows then drops its row and
// SummaryJson writes null, so a new state needs a text here to become visible in either.
std::string StalenessText(ListingStaleness staleness, const std::optional<BuildLog>& log) {
    switch (staleness) {
        case ListingStaleness::LastBuildFailed: {
            // The date is added only when there is a log and it holds one; otherwise the sentence
            // reads on without empty brackets.
            const std::string date =
                log && !log->finished.empty() ? " (" + log->finished + ")" : std::string();
            return "The last build failed" + date + ": this listing is from an earlier build.";
        }
        case ListingStaleness::OlderThanLog:
            return "This listing is older than the last build's log: it may not be from the last build.";
        case ListingStaleness::LogOlderThanListing:
            return "The build log is older than this listing: its figures are from an earlier build.";
        case ListingStaleness::Current:
            break;
    }
    return {};
}

// BuildLogFromJson reads this object back, so keys and value types must be changed in both. Absent
// figures are written as null, which the reader takes as absent again.
Json BuildLogJson(const std::optional<BuildLog>& log) {
    if (!log) return Json(nullptr);
    Json json = Json::object();
    json["file"] = JsonText(log->fileName);
    // An empty `succeeded` means the log has no end of the build, so there is no finishing time to
    // give and both keys are null.
    json["finished"] = log->succeeded ? JsonText(log->finished) : Json(nullptr);
    json["succeeded"] = log->succeeded ? Json(*log->succeeded) : Json(nullptr);
    json["errors"] = log->errors;
    json["warnings"] = log->warnings;
    // The keys for RAM and for available ROM hold the results of the log's methods, not its raw
    // fields. staticRam and ramFree have no key of their own, so a log read back carries these
    // results as plain ramAvailable and ramUsed, and SummaryRows would label the latter
    // "Compiler's used RAM".
    json["ramAvailable"] = OptionalNumber(log->ramCapacity());
    json["ramUsed"] = OptionalNumber(log->compilerRamUsed());
    json["romAvailable"] = OptionalNumber(log->romCapacity());
    json["romUsed"] = OptionalNumber(log->romUsed);
    json["romUnit"] =
        log->romFiguresUnit ? Json(std::string(RomUnitName(*log->romFiguresUnit))) : Json(nullptr);
    json["dynamicRam"] = OptionalNumber(log->dynamicRam);
    json["workingRegistersUsed"] = OptionalNumber(log->workingRegistersUsed);
    json["bootRomUsed"] = OptionalNumber(log->bootRomUsed);
    return json;
}

// A missing key and a null both count as "not given", so a report with fewer keys can still be
// read. A value of the wrong type throws std::runtime_error naming the key, rather than passing as
// absent.
std::optional<BuildLog> BuildLogFromJson(const nlohmann::json& json) {
    if (json.is_null()) return std::nullopt;
    if (!json.is_object()) throw std::runtime_error("\"buildLog\" is no object");
    auto number = [&](const char* key) -> std::optional<std::uint64_t> {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) return std::nullopt;
        // Only an unsigned integer is accepted: 12 passes, while -1, 1.5 and "12" throw. This
        // keeps get() from converting a negative or fractional value into a wrong count.
        if (!found->is_number_unsigned())
            throw std::runtime_error(std::string("\"buildLog\".\"") + key + "\" is no number");
        return found->get<std::uint64_t>();
    };
    auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) return std::nullopt;
        // JSON text is UTF-8 while the log's texts are kept as Latin-1. A value that is not a
        // string leaves latin1 empty, and an empty latin1 throws.
        std::optional<std::string> latin1;
        if (found->is_string()) latin1 = Utf8ToLatin1(found->get_ref<const std::string&>());
        if (!latin1) throw std::runtime_error(std::string("\"buildLog\".\"") + key + "\" is no text");
        return latin1;
    };
    // The fields are filled first and LeaveOutFiguresBeyondAnyDevice runs last, since it can judge
    // only figures that are already set. A new figure has to be read before that call.
    BuildLog log;
    log.fileName = text("file").value_or("");
    log.finished = text("finished").value_or("");
    // A missing or null key leaves `succeeded` empty, which BuildEnd reports as a build without an
    // end; it must not turn into false, which means a build with errors.
    if (const auto found = json.find("succeeded"); found != json.end() && !found->is_null()) {
        if (!found->is_boolean()) throw std::runtime_error("\"buildLog\".\"succeeded\" is no true or false");
        log.succeeded = found->get<bool>();
    }
    // A count that is not given becomes 0, so after reading, "no errors" and "errors not stated"
    // look the same.
    log.errors = number("errors").value_or(0);
    log.warnings = number("warnings").value_or(0);
    log.ramAvailable = number("ramAvailable");
    log.ramUsed = number("ramUsed");
    log.romAvailable = number("romAvailable");
    log.romUsed = number("romUsed");
    if (const std::optional<std::string> unit = text("romUnit")) {
        // The unit is recognised by the very text that RomUnitName gives and BuildLogJson writes,
        // so renaming a unit there would make reports already saved unreadable here.
        if (*unit == RomUnitName(RomUnit::Bytes)) {
            log.romFiguresUnit = RomUnit::Bytes;
        } else if (*unit == RomUnitName(RomUnit::ProgramWords)) {
            log.romFiguresUnit = RomUnit::ProgramWords;
        } else {
            // An unknown unit throws instead of falling back to one of the two, because the ROM
            // figures would then be shown in the wrong measure.
            throw std::runtime_error("\"buildLog\".\"romUnit\" is neither \"bytes\" nor \"program words\"");
        }
    }
    log.dynamicRam = number("dynamicRam");
    log.workingRegistersUsed = number("workingRegistersUsed");
    log.bootRomUsed = number("bootRomUsed");
    // As a log read from its file: a report written by hand may hold figures no device has.
    LeaveOutFiguresBeyondAnyDevice(log);
    return log;
}

TextReport SummaryReport(const std::string& projectFileName, const CapacitySummary& summary,
                         ListingStaleness staleness, const SummaryStack* stack) {
    TextReport report;
    report.title = "Summary of project \"" + ReportProjectName(projectFileName) + "\"";
    report.lines.push_back(report.title);
    auto rows = SummaryRows(summary, staleness, stack);
    // The stack's rows join before the width is measured, so their labels are aligned with the
    // others.
    if (stack) rows.insert(rows.end(), stack->rows.begin(), stack->rows.end());
    // The first pass finds the longest label and the second pads to it. Without stack rows that is
    // "RAM in use less working registers" with 33 characters, so "Device" gets its colon and 33 -
    // 6 + 1 = 28 spaces, and every value starts after 35 characters.
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    for (const auto& [label, value] : rows) {
        report.lines.push_back(label + ":" + std::string(width - label.size() + 1, ' ') + value);
    }
    return report;
}

// Writes a header line and one line of values. The two lists are matched by position alone, so a
// column added to one needs its field at the same place in the other, and the stack's csvHeaders
// and csvFields must likewise be equally long.
void WriteSummaryCsv(const std::string& projectFileName, const CapacitySummary& summary,
                     ListingStaleness staleness, std::ostream& out, const SummaryStack* stack) {
    // A named empty vector lets the choice between it and the stack's columns bind to a reference
    // without building a temporary list.
    static const std::vector<std::string> none;
    // `fields` is taken by value because it is extended and returned; `more` is only read, so the
    // stack's lists stay unchanged.
    auto with = [](std::vector<std::string> fields, const std::vector<std::string>& more) {
        fields.insert(fields.end(), more.begin(), more.end());
        return fields;
    };
    // An absent figure gives an empty field, which keeps the later columns in place and differs
    // from a real "0".
    auto optional = [](const std::optional<std::uint64_t>& value) {
        return value ? Number(*value) : std::string();
    };
    auto optionalPercent = [](const std::optional<unsigned>& value) {
        return value ? Number(*value) : std::string();
    };
    const std::optional<BuildLog>& log = summary.log;
    WriteCsvLine(
        with({"Project", "Device", "Family", "RAM used", "RAM available", "RAM %", "ROM used",
              "ROM available", "ROM unit", "ROM %", "RAM in use", "RAM in working registers",
              "Compiler's RAM used", "Build", "Finished", "Errors", "Warnings", "Listing", "Capacity"},
             stack ? stack->csvHeaders : none),
        out);
    // Four states share the column: "no log" without a log, "not finished" when its `succeeded` is
    // empty, then "succeeded" or "failed". The outer test must come first, as the inner one
    // dereferences the optional.
    std::string build = "no log";
    if (log) build = !log->succeeded ? "not finished" : (*log->succeeded ? "succeeded" : "failed");
    WriteCsvLine(
        with({ReportProjectName(projectFileName), summary.device,
              std::string(DeviceFamilyName(summary.family)), Number(summary.ramUsed),
              optional(summary.ramAvailable), optionalPercent(summary.ramPercent()),
              summary.rom ? Number(summary.rom->used) : std::string(), optional(summary.romAvailable),
              summary.rom ? std::string(RomUnitName(summary.rom->unit)) : std::string(),
              optionalPercent(summary.romPercent()), Number(summary.ramInUse),
              Number(summary.ramInWorkingRegisters), optional(log ? log->compilerRamUsed() : std::nullopt),
              build, log ? log->finished : std::string(), log ? Number(log->errors) : std::string(),
              log ? Number(log->warnings) : std::string(), StalenessKey(staleness),
              SummaryCapacityLine(summary, stack)},
             stack ? stack->csvFields : none),
        out);
}

Json SummaryJson(const std::string& projectFileName, const CapacitySummary& summary,
                 ListingStaleness staleness, const SummaryStack* stack) {
    auto percent = [](const std::optional<unsigned>& value) { return value ? Json(*value) : Json(nullptr); };
    Json document = Json::object();
    document["project"] = JsonText(projectFileName);
    document["device"] = JsonText(summary.device);
    document["family"] = std::string(DeviceFamilyName(summary.family));
    document["capacity"] = JsonText(SummaryCapacityLine(summary, stack));
    // `ram` refers into the document, so it is filled completely before "rom" is added. If Json
    // stores its keys in a vector, as nlohmann's ordered_json does, a new key can move the earlier
    // values and leave the reference dangling.
    Json& ram = document["ram"] = Json::object();
    ram["used"] = summary.ramUsed;
    // Tells a reader whose count "used" is, since the same key holds the compiler's figure or
    // Kavrel's own.
    ram["usedBy"] = summary.ramUsedIsCompilers ? "compiler" : "kavrel";
    ram["available"] = OptionalNumber(summary.ramAvailable);
    ram["percent"] = percent(summary.ramPercent());
    Json& rom = document["rom"] = Json::object();
    rom["used"] = summary.rom ? Json(summary.rom->used) : Json(nullptr);
    rom["available"] = OptionalNumber(summary.romAvailable);
    rom["unit"] = summary.rom ? Json(std::string(RomUnitName(summary.rom->unit))) : Json(nullptr);
    rom["percent"] = percent(summary.romPercent());
    document["ramInUse"] = summary.ramInUse;
    document["ramInWorkingRegisters"] = summary.ramInWorkingRegisters;
    document["listing"] = StalenessKey(staleness);
    const std::string stale = StalenessText(staleness, summary.log);
    // "listing" holds the fixed key and is always there; this is the sentence for people, null
    // when the listing is current.
    document["listingWarning"] = stale.empty() ? Json(nullptr) : JsonText(stale);
    document["buildLog"] = BuildLogJson(summary.log);
    // Without a stack the key is left out rather than set to null, and StackTotalsFromJson takes a
    // report without "stack" as one that has no figures to compare.
    if (stack) document["stack"] = stack->object;
    return document;
}

std::vector<std::string> FillChangeLines(const CapacitySummary& before, const CapacitySummary& after) {
    std::vector<std::string> lines;
    for (const FillChange& fill : FillChanges(before, after)) {
        const std::string percentBefore = Number(fill.percentBefore) + "%";
        const std::string percentAfter = Number(fill.percentAfter) + "%";
        const std::string of = " of " + Number(fill.availableAfter) + " " + fill.unit;
        // An equal capacity is written once, at the end: "72% -> 75% of 2027 bytes". When it
        // changed, as with another device, each percentage needs its own: "72% of 2027 bytes ->
        // 40% of 3648 bytes". One unit serves both sides.
        if (fill.availableBefore == fill.availableAfter) {
            lines.push_back(fill.what + " " + percentBefore + " -> " + percentAfter + of);
        } else {
            lines.push_back(fill.what + " " + percentBefore + " of " + Number(fill.availableBefore) + " " +
                            fill.unit + " -> " + percentAfter + of);
        }
    }
    return lines;
}

// Integer arithmetic only, so no rounding creeps in, and trailing zeros are dropped: 2500 gives
// "25" and 7250 gives "72.5". For 7205 the remainder 5 gives the tenths digit 5 / 10 = 0, which
// must be written before the last digit to get "72.05" and not "72.5".
std::string HundredthsText(std::uint64_t hundredths) {
    std::string text = std::to_string(hundredths / 100);
    if (hundredths % 100 == 0) return text;
    text += "." + std::to_string(hundredths % 100 / 10);
    if (hundredths % 10 != 0) text += std::to_string(hundredths % 10);
    return text;
}

}  // namespace kavrel
