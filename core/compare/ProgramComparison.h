// What changed in program memory between two builds: routines and constants paired, added, removed, resized.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/ProgramMemory.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/ReportFormats.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kavrel {

// One routine or constant as the "All__" view shows it.
struct BuildProgramItem {
    std::string unit;
    std::string name;
    std::optional<std::uint64_t> size;  // unknown where its listing gives no number in range
    std::optional<std::uint32_t> address;

    bool operator==(const BuildProgramItem&) const = default;
};

// The program memory of one build as a comparison needs it.
struct BuildProgramMemory {
    std::vector<BuildProgramItem> routines;   // in the order of the "All__" view by name
    std::vector<BuildProgramItem> constants;  // likewise
    std::optional<std::uint64_t> romUsed;     // as the compiler counts it; none where not known
    std::string romUnit;                      // "program words" or "bytes"; empty where not known
};

// The program memory of an analysed listing; `projectFamily` as ProgramMemoryOf() takes it.
BuildProgramMemory ProgramMemoryOfBuild(const AnalysisTables& tables, DeviceFamily projectFamily);
// Items in any order put into the order of the "All__" view by name.
std::vector<BuildProgramItem> InViewOrder(std::vector<BuildProgramItem> items);

struct ProgramItemChange {
    BuildProgramItem before;
    BuildProgramItem after;
};

// The changes of one table (routines or constants).
struct ProgramItemChanges {
    std::vector<BuildProgramItem> added;     // in the project's order
    std::vector<BuildProgramItem> removed;   // in the baseline's order
    std::vector<ProgramItemChange> resized;  // paired, size changed

    bool empty() const { return added.empty() && removed.empty() && resized.empty(); }
};

// Pairs the items as the variables are paired: on (unit, name) in order, then the leftovers whose
// name occurs once among the leftovers of each side (a routine that moved to another unit). A pair
// whose size changed is resized; a new address alone is no change (every routine after a grown
// one moves). The rest are added or removed.
ProgramItemChanges CompareProgramItems(const std::vector<BuildProgramItem>& baseline,
                                       const std::vector<BuildProgramItem>& project);

// Both tables compared, with the ROM figures; `InBaseline` false when the baseline holds no
// program memory (a JSON report written before routines were reported): then nothing is paired.
struct ProgramComparison {
    bool inBaseline = true;
    ProgramItemChanges routines;
    ProgramItemChanges constants;
    std::optional<std::uint64_t> romBefore;
    std::optional<std::uint64_t> romAfter;
    std::string romUnit;  // the project's

    bool nothingChanged() const;
    // The change of ROM used, when both figures are known in one unit.
    std::optional<std::int64_t> romGrowth() const;
};

ProgramComparison CompareProgramMemory(const std::optional<BuildProgramMemory>& baseline,
                                       const BuildProgramMemory& project);

// The rows the totals table gains: "ROM used (<unit>)" before, after and change ("-" where a
// figure is not known).
std::vector<std::vector<std::string>> ProgramTotalsRows(const ProgramComparison& comparison);
// The sections of the text report: the note when the baseline had no routines, then one per
// non-empty list, each preceded by an empty line. `table` lays out a header and rows as the
// report's other tables.
using TableLayout = std::vector<std::string> (*)(const std::vector<std::string>& header,
                                                 const std::vector<std::vector<std::string>>& rows,
                                                 const std::vector<bool>& rightAligned);
std::vector<std::string> ProgramComparisonSections(const ProgramComparison& comparison, TableLayout table);
// The CSV sections, one per list, each after an empty line, every one there, empty or not; a
// baseline without routines writes them empty and says so in a "Note" section.
void WriteProgramComparisonCsv(const ProgramComparison& comparison, std::ostream& out);
// The JSON: "romUsed" in the totals' before, after and change objects (null where not known) and
// "romUnit" beside them; "routines" and "constants" ({"added", "removed", "resized"}, or null when
// the baseline had none).
void AddProgramTotalsJson(const ProgramComparison& comparison, Json& totals);
void AddProgramComparisonJson(const ProgramComparison& comparison, Json& document);

}  // namespace kavrel
