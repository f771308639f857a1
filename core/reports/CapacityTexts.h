// The texts of the chip's fill, the same in the window and kavrel-report: the capacity line, its tooltip, the
// stale-listing warning, the summary report and the build log's JSON.
#pragma once

#include "core/listing/Capacity.h"
#include "core/reports/ReportFormats.h"
#include "core/reports/TextReports.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kavrel {

// The separator of the capacity line's parts: " · " (the middle dot as the program's texts hold
// it, Latin-1).
inline constexpr const char* CapacitySeparator = " \xB7 ";

// Why the device's RAM (`ram`) or program memory is not known, as every text of the fill says it:
// without a log "no build log next to the project" or why the one there is not used ("the build
// log holds no compiler message"); with one "the build log does not give it", or "the build log's
// RAM figures are beyond any device" where it gave some that no device has.
std::string CapacityUnknownReason(const CapacitySummary& summary, bool ram);

// The device and its fill at a glance: "P18F4550 · RAM 1467 of 2027 bytes (72%) · ROM 21020
// of 32768 bytes (64%)". Without the device's RAM, what is known: "P18F4550 · RAM in use 1473
// bytes; capacity unknown: no build log next to the project · ROM 21020 bytes" (or "...: the build
// log does not give it").
std::string CapacityLine(const CapacitySummary& summary);

// "72", "72.5" or "72.25": a budget in hundredths of a percent as it was given.
std::string HundredthsText(std::uint64_t hundredths);

// One part of the capacity line: the device, a memory's fill (with its percentage where the
// capacity is known, for the window's bar), or what is known without a capacity.
struct CapacityLinePart {
    std::string text;
    std::optional<unsigned> percent;
    // Where room is short the parts of least weight go first: the device 0, ROM 1, the stack 2
    // (StackCapacityPart), RAM 3.
    unsigned weight = 0;
};
// The capacity line in its parts, in its order: CapacityLine is their texts joined by
// CapacitySeparator.
std::vector<CapacityLinePart> CapacityLineParts(const CapacitySummary& summary);

// The tooltip of the capacity line: the build's end, the compiler's own figures and Kavrel's
// (RAM in use, its bytes in the working registers, and the difference), one per line.
std::vector<std::string> CapacityTooltipLines(const CapacitySummary& summary);

// The strip above the tables: "The last build failed (14 jun. 2026, 20:20:10): this listing is
// from an earlier build." or "This listing is older than the last build's log: it may not be
// from the last build."; empty for a current listing.
std::string StalenessText(ListingStaleness staleness, const std::optional<BuildLog>& log);

// What kavrel-report says on standard error, and how a budget fails, after a failed build:
// "the listing is from an earlier build than the last, failed one".
inline constexpr const char* EarlierBuildReason =
    "the listing is from an earlier build than the last, failed one";

// The "buildLog" object of the JSON reports: null without a log; each figure null where the
// log does not give it.
Json BuildLogJson(const std::optional<BuildLog>& log);

// The log's figures as BuildLogJson wrote them (a JSON baseline's): nothing for null or a report
// written before the log was read. "ramAvailable" and "ramUsed" come back as the log's available
// and used RAM. Throws std::runtime_error saying what is wrong for another shape.
std::optional<BuildLog> BuildLogFromJson(const nlohmann::json& json);

// The summary for CI logs: the device, the capacity line, and RAM in use, in the working
// registers and as the compiler counts it. Text: "Label: value" lines under a title.
// With the stack's texts (made where the call graph is, StackSummaryOf): its part at the end of the
// capacity line, as the window shows it, its rows after the others (all aligned alike), its CSV
// columns at the end, and its JSON object as "stack".
struct SummaryStack {
    CapacityLinePart part;
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> csvHeaders;
    std::vector<std::string> csvFields;
    Json object;
};
TextReport SummaryReport(const std::string& projectFileName, const CapacitySummary& summary,
                         ListingStaleness staleness, const SummaryStack* stack = nullptr);
// One header row and one row of figures.
void WriteSummaryCsv(const std::string& projectFileName, const CapacitySummary& summary,
                     ListingStaleness staleness, std::ostream& out, const SummaryStack* stack = nullptr);
Json SummaryJson(const std::string& projectFileName, const CapacitySummary& summary,
                 ListingStaleness staleness, const SummaryStack* stack = nullptr);

// The fill of two builds in a comparison (FillChanges): "RAM 72% -> 74% of 2027 bytes", the
// capacities named apart when they differ, and the same for ROM.
std::vector<std::string> FillChangeLines(const CapacitySummary& before, const CapacitySummary& after);

}  // namespace kavrel
