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

std::string InUnit(std::uint64_t value, RomUnit unit) {
    return Number(value) + " " + std::string(RomUnitName(unit));
}

// "RAM 1467 of 2027 bytes (72%)"
std::string RamPart(const CapacitySummary& summary) {
    return "RAM " + Number(summary.RamUsed) + " of " + Bytes(*summary.RamAvailable) + " (" +
           Number(*summary.RamPercent()) + "%)";
}

// "ROM 21020 of 32768 bytes (64%)", or "ROM 21020 bytes" without the device's ROM.
std::string RomPart(const CapacitySummary& summary) {
    const RomFigure& rom = *summary.Rom;
    if (!summary.RomAvailable || !summary.RomPercent()) return "ROM " + InUnit(rom.Used, rom.Unit);
    return "ROM " + Number(rom.Used) + " of " + InUnit(*summary.RomAvailable, rom.Unit) + " (" +
           Number(*summary.RomPercent()) + "%)";
}

// A reason as the start of a sentence.
std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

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
    if (!log.Succeeded) return "no end of the build in the log";
    std::string text = *log.Succeeded ? "finished successfully" : "finished with errors";
    if (!log.Finished.empty()) text += ": " + log.Finished;
    return text;
}

std::string Count(std::uint64_t count, const char* one, const char* many) {
    return Number(count) + " " + (count == 1 ? one : many);
}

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

Json OptionalNumber(const std::optional<std::uint64_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The capacity line, with the stack's part where it is given.
std::string SummaryCapacityLine(const CapacitySummary& summary, const SummaryStack* stack) {
    std::string line = CapacityLine(summary);
    if (stack) line += CapacitySeparator + stack->Part.Text;
    return line;
}

// The summary's rows: label and value, in the report's order.
std::vector<std::pair<std::string, std::string>> SummaryRows(const CapacitySummary& summary,
                                                             ListingStaleness staleness,
                                                             const SummaryStack* stack) {
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string family(DeviceFamilyName(summary.Family));
    rows.emplace_back(
        "Device", summary.Device.empty() ? "unknown (" + family + ")" : summary.Device + " (" + family + ")");
    rows.emplace_back("Capacity", SummaryCapacityLine(summary, stack));
    rows.emplace_back("RAM in use", Bytes(summary.RamInUse));
    rows.emplace_back("In working registers", Bytes(summary.RamInWorkingRegisters));
    rows.emplace_back("RAM in use less working registers",
                      Bytes(summary.RamInUse - summary.RamInWorkingRegisters));
    if (summary.RamReserved != 0) rows.emplace_back("RAM the compiler reserves", Bytes(summary.RamReserved));
    const std::optional<BuildLog>& log = summary.Log;
    if (!log) {
        rows.emplace_back("Compiler's used RAM", CapacityUnknownReason(summary, true));
    } else {
        const std::optional<std::uint64_t> compilers = log->CompilerRamUsed();
        rows.emplace_back(log->RamUsed || !log->StaticRam ? "Compiler's used RAM" : "Compiler's static RAM",
                          compilers                ? Bytes(*compilers)
                          : log->RamFiguresLeftOut ? "beyond any device in the build log"
                                                   : "not in the build log");
        rows.emplace_back("Build", BuildEnd(*log) + "; " + Count(log->Errors, "error", "errors") + ", " +
                                       Count(log->Warnings, "warning", "warnings"));
    }
    const std::string stale = StalenessText(staleness, log);
    if (!stale.empty()) rows.emplace_back("Listing", stale);
    return rows;
}

}  // namespace

std::string CapacityUnknownReason(const CapacitySummary& summary, bool ram) {
    if (!summary.Log) {
        return summary.LogNotUsed == UnusedLog::None ? "no build log next to the project"
                                                     : UnusedLogText(summary.LogNotUsed);
    }
    if (ram ? summary.Log->RamFiguresLeftOut : summary.Log->RomFiguresLeftOut)
        return std::string("the build log's ") + (ram ? "RAM" : "ROM") + " figures are beyond any device";
    return "the build log does not give it";
}

std::vector<CapacityLinePart> CapacityLineParts(const CapacitySummary& summary) {
    std::vector<CapacityLinePart> parts;
    if (!summary.Device.empty()) parts.push_back({summary.Device, std::nullopt, 0});
    if (!summary.RamAvailable || !summary.RamPercent()) {
        // What is known without the device's RAM: the device, RAM in use and ROM used.
        parts.push_back({"RAM in use " + Bytes(summary.RamInUse) +
                             "; capacity unknown: " + CapacityUnknownReason(summary, true),
                         std::nullopt, 3});
        if (summary.Rom)
            parts.push_back({"ROM " + InUnit(summary.Rom->Used, summary.Rom->Unit), std::nullopt, 1});
        return parts;
    }
    parts.push_back({RamPart(summary), summary.RamPercent(), 3});
    if (summary.Rom)
        parts.push_back({RomPart(summary), summary.RomAvailable ? summary.RomPercent() : std::nullopt, 1});
    return parts;
}

std::string CapacityLine(const CapacitySummary& summary) {
    std::vector<std::string> texts;
    for (CapacityLinePart& part : CapacityLineParts(summary)) texts.push_back(std::move(part.Text));
    return Joined(texts, CapacitySeparator);
}

std::vector<std::string> CapacityTooltipLines(const CapacitySummary& summary) {
    std::vector<std::string> lines;
    const std::optional<BuildLog>& log = summary.Log;
    if (!log) {
        const std::string reason = CapacityUnknownReason(summary, true);
        lines.push_back(Capitalised(reason) + ": the device's capacity is unknown.");
        if (summary.RamAvailableStated)
            lines.push_back("RAM size as stated: " + Bytes(*summary.RamAvailable));
    } else {
        lines.push_back("Build log " + FileNameOf(log->FileName) + ": " + BuildEnd(*log) + " (" +
                        Count(log->Errors, "error", "errors") + ", " +
                        Count(log->Warnings, "warning", "warnings") + ")");
        std::vector<std::string> ram;
        if (log->RamUsed) ram.push_back("used RAM " + Bytes(*log->RamUsed));
        if (log->RamFree) ram.push_back("free " + Bytes(*log->RamFree));
        if (log->StaticRam) ram.push_back("static RAM " + Bytes(*log->StaticRam));
        if (log->DynamicRam) ram.push_back("dynamic RAM " + Bytes(*log->DynamicRam));
        if (log->RamAvailable) ram.push_back("available RAM " + Bytes(*log->RamAvailable));
        // A log of an earlier build says so on its figures.
        const std::string compiler = summary.LogOfEarlierBuild() ? "Compiler, earlier build: " : "Compiler: ";
        if (!ram.empty()) lines.push_back(compiler + Joined(ram, ", "));
        std::vector<std::string> rom;
        // A log that gives no used ROM gives no unit either: PIC10/12/16 count in words.
        const RomUnit unit = log->RomFiguresUnit.value_or(
            summary.Family == DeviceFamily::Pic16 ? RomUnit::ProgramWords : RomUnit::Bytes);
        if (log->RomUsed) rom.push_back("used ROM " + InUnit(*log->RomUsed, unit));
        if (log->RomFree) rom.push_back("free " + InUnit(*log->RomFree, unit));
        if (log->RomAvailable) rom.push_back("available ROM " + InUnit(*log->RomAvailable, unit));
        if (log->BootRomUsed) rom.push_back("boot ROM " + Bytes(*log->BootRomUsed));
        if (!rom.empty()) lines.push_back(compiler + Joined(rom, ", "));
        if (log->WorkingRegistersUsed) {
            lines.push_back(compiler + "working registers " + Bytes(*log->WorkingRegistersUsed) + " used");
        }
        if (!log->FiguresLeftOut.empty())
            lines.push_back("Compiler: beyond any device, not used: " + Joined(log->FiguresLeftOut, ", "));
    }
    std::string kavrel =
        "Kavrel: RAM in use " + Bytes(summary.RamInUse) + ", " + Bytes(summary.RamInWorkingRegisters) +
        " of them in working registers: " + Bytes(summary.RamInUse - summary.RamInWorkingRegisters) +
        " without them";
    if (summary.RamReserved != 0) {
        kavrel += "; with the " + Bytes(summary.RamReserved) +
                  " the compiler reserves where no variable lies: " + Bytes(summary.KavrelRamUsed());
    }
    lines.push_back(kavrel);
    // ROM used and the unit list's ROM of All__ are two figures: say which is which.
    if (summary.Rom && summary.RoutinesAndConstants) {
        lines.push_back("Kavrel: ROM used " + InUnit(summary.Rom->Used, summary.Rom->Unit) +
                        ", the whole program as the compiler counts it; the unit list's ROM of " + AllUnits +
                        ", its routines and constants only: " + Number(*summary.RoutinesAndConstants));
    }
    return lines;
}

std::string StalenessText(ListingStaleness staleness, const std::optional<BuildLog>& log) {
    switch (staleness) {
        case ListingStaleness::LastBuildFailed: {
            const std::string date =
                log && !log->Finished.empty() ? " (" + log->Finished + ")" : std::string();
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

Json BuildLogJson(const std::optional<BuildLog>& log) {
    if (!log) return Json(nullptr);
    Json json = Json::object();
    json["file"] = JsonText(log->FileName);
    json["finished"] = log->Succeeded ? JsonText(log->Finished) : Json(nullptr);
    json["succeeded"] = log->Succeeded ? Json(*log->Succeeded) : Json(nullptr);
    json["errors"] = log->Errors;
    json["warnings"] = log->Warnings;
    json["ramAvailable"] = OptionalNumber(log->RamCapacity());
    json["ramUsed"] = OptionalNumber(log->CompilerRamUsed());
    json["romAvailable"] = OptionalNumber(log->RomCapacity());
    json["romUsed"] = OptionalNumber(log->RomUsed);
    json["romUnit"] =
        log->RomFiguresUnit ? Json(std::string(RomUnitName(*log->RomFiguresUnit))) : Json(nullptr);
    json["dynamicRam"] = OptionalNumber(log->DynamicRam);
    json["workingRegistersUsed"] = OptionalNumber(log->WorkingRegistersUsed);
    json["bootRomUsed"] = OptionalNumber(log->BootRomUsed);
    return json;
}

std::optional<BuildLog> BuildLogFromJson(const nlohmann::json& json) {
    if (json.is_null()) return std::nullopt;
    if (!json.is_object()) throw std::runtime_error("\"buildLog\" is no object");
    auto number = [&](const char* key) -> std::optional<std::uint64_t> {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) return std::nullopt;
        if (!found->is_number_unsigned())
            throw std::runtime_error(std::string("\"buildLog\".\"") + key + "\" is no number");
        return found->get<std::uint64_t>();
    };
    auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) return std::nullopt;
        std::optional<std::string> latin1;
        if (found->is_string()) latin1 = Utf8ToLatin1(found->get_ref<const std::string&>());
        if (!latin1) throw std::runtime_error(std::string("\"buildLog\".\"") + key + "\" is no text");
        return latin1;
    };
    BuildLog log;
    log.FileName = text("file").value_or("");
    log.Finished = text("finished").value_or("");
    if (const auto found = json.find("succeeded"); found != json.end() && !found->is_null()) {
        if (!found->is_boolean()) throw std::runtime_error("\"buildLog\".\"succeeded\" is no true or false");
        log.Succeeded = found->get<bool>();
    }
    log.Errors = number("errors").value_or(0);
    log.Warnings = number("warnings").value_or(0);
    log.RamAvailable = number("ramAvailable");
    log.RamUsed = number("ramUsed");
    log.RomAvailable = number("romAvailable");
    log.RomUsed = number("romUsed");
    if (const std::optional<std::string> unit = text("romUnit")) {
        if (*unit == RomUnitName(RomUnit::Bytes)) {
            log.RomFiguresUnit = RomUnit::Bytes;
        } else if (*unit == RomUnitName(RomUnit::ProgramWords)) {
            log.RomFiguresUnit = RomUnit::ProgramWords;
        } else {
            throw std::runtime_error("\"buildLog\".\"romUnit\" is neither \"bytes\" nor \"program words\"");
        }
    }
    log.DynamicRam = number("dynamicRam");
    log.WorkingRegistersUsed = number("workingRegistersUsed");
    log.BootRomUsed = number("bootRomUsed");
    // As a log read from its file: a report written by hand may hold figures no device has.
    LeaveOutFiguresBeyondAnyDevice(log);
    return log;
}

TextReport SummaryReport(const std::string& projectFileName, const CapacitySummary& summary,
                         ListingStaleness staleness, const SummaryStack* stack) {
    TextReport report;
    report.Title = "Summary of project \"" + ReportProjectName(projectFileName) + "\"";
    report.Lines.push_back(report.Title);
    auto rows = SummaryRows(summary, staleness, stack);
    if (stack) rows.insert(rows.end(), stack->Rows.begin(), stack->Rows.end());
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    for (const auto& [label, value] : rows) {
        report.Lines.push_back(label + ":" + std::string(width - label.size() + 1, ' ') + value);
    }
    return report;
}

void WriteSummaryCsv(const std::string& projectFileName, const CapacitySummary& summary,
                     ListingStaleness staleness, std::ostream& out, const SummaryStack* stack) {
    static const std::vector<std::string> none;
    auto with = [](std::vector<std::string> fields, const std::vector<std::string>& more) {
        fields.insert(fields.end(), more.begin(), more.end());
        return fields;
    };
    auto optional = [](const std::optional<std::uint64_t>& value) {
        return value ? Number(*value) : std::string();
    };
    auto optionalPercent = [](const std::optional<unsigned>& value) {
        return value ? Number(*value) : std::string();
    };
    const std::optional<BuildLog>& log = summary.Log;
    WriteCsvLine(
        with({"Project", "Device", "Family", "RAM used", "RAM available", "RAM %", "ROM used",
              "ROM available", "ROM unit", "ROM %", "RAM in use", "RAM in working registers",
              "Compiler's RAM used", "Build", "Finished", "Errors", "Warnings", "Listing", "Capacity"},
             stack ? stack->CsvHeaders : none),
        out);
    std::string build = "no log";
    if (log) build = !log->Succeeded ? "not finished" : (*log->Succeeded ? "succeeded" : "failed");
    WriteCsvLine(
        with({ReportProjectName(projectFileName), summary.Device,
              std::string(DeviceFamilyName(summary.Family)), Number(summary.RamUsed),
              optional(summary.RamAvailable), optionalPercent(summary.RamPercent()),
              summary.Rom ? Number(summary.Rom->Used) : std::string(), optional(summary.RomAvailable),
              summary.Rom ? std::string(RomUnitName(summary.Rom->Unit)) : std::string(),
              optionalPercent(summary.RomPercent()), Number(summary.RamInUse),
              Number(summary.RamInWorkingRegisters), optional(log ? log->CompilerRamUsed() : std::nullopt),
              build, log ? log->Finished : std::string(), log ? Number(log->Errors) : std::string(),
              log ? Number(log->Warnings) : std::string(), StalenessKey(staleness),
              SummaryCapacityLine(summary, stack)},
             stack ? stack->CsvFields : none),
        out);
}

Json SummaryJson(const std::string& projectFileName, const CapacitySummary& summary,
                 ListingStaleness staleness, const SummaryStack* stack) {
    auto percent = [](const std::optional<unsigned>& value) { return value ? Json(*value) : Json(nullptr); };
    Json document = Json::object();
    document["project"] = JsonText(projectFileName);
    document["device"] = JsonText(summary.Device);
    document["family"] = std::string(DeviceFamilyName(summary.Family));
    document["capacity"] = JsonText(SummaryCapacityLine(summary, stack));
    Json& ram = document["ram"] = Json::object();
    ram["used"] = summary.RamUsed;
    ram["usedBy"] = summary.RamUsedIsCompilers ? "compiler" : "kavrel";
    ram["available"] = OptionalNumber(summary.RamAvailable);
    ram["percent"] = percent(summary.RamPercent());
    Json& rom = document["rom"] = Json::object();
    rom["used"] = summary.Rom ? Json(summary.Rom->Used) : Json(nullptr);
    rom["available"] = OptionalNumber(summary.RomAvailable);
    rom["unit"] = summary.Rom ? Json(std::string(RomUnitName(summary.Rom->Unit))) : Json(nullptr);
    rom["percent"] = percent(summary.RomPercent());
    document["ramInUse"] = summary.RamInUse;
    document["ramInWorkingRegisters"] = summary.RamInWorkingRegisters;
    document["listing"] = StalenessKey(staleness);
    const std::string stale = StalenessText(staleness, summary.Log);
    document["listingWarning"] = stale.empty() ? Json(nullptr) : JsonText(stale);
    document["buildLog"] = BuildLogJson(summary.Log);
    if (stack) document["stack"] = stack->Object;
    return document;
}

std::vector<std::string> FillChangeLines(const CapacitySummary& before, const CapacitySummary& after) {
    std::vector<std::string> lines;
    for (const FillChange& fill : FillChanges(before, after)) {
        const std::string percentBefore = Number(fill.PercentBefore) + "%";
        const std::string percentAfter = Number(fill.PercentAfter) + "%";
        const std::string of = " of " + Number(fill.AvailableAfter) + " " + fill.Unit;
        if (fill.AvailableBefore == fill.AvailableAfter) {
            lines.push_back(fill.What + " " + percentBefore + " -> " + percentAfter + of);
        } else {
            lines.push_back(fill.What + " " + percentBefore + " of " + Number(fill.AvailableBefore) + " " +
                            fill.Unit + " -> " + percentAfter + of);
        }
    }
    return lines;
}

}  // namespace kavrel
