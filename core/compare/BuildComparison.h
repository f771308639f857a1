// What changed between two builds: unit totals and variables paired across a baseline and the project now.
#pragma once

#include "core/compare/ProgramComparison.h"
#include "core/listing/Capacity.h"
#include "core/listing/Discovery.h"
#include "core/listing/Engine.h"
#include "core/reports/CallReports.h"
#include "core/reports/TextReports.h"
#include "core/reports/UnitTotals.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kavrel {

// One variable as the "All__" table shows it.
struct BuildVariable {
    std::string unit;
    std::string routine;  // as the table shows it (RoutineText)
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t address = 0;

    bool operator==(const BuildVariable&) const = default;
};

// One build as a comparison needs it.
struct BuildSnapshot {
    std::string fileName;                  // the file it was read from, as given
    std::vector<BuildVariable> variables;  // in the order of the "All__" table by name
    UnitTotalsTable units;                 // every entry of its unit list, "All__" included
    // Its routines, constants and ROM used; none for a JSON report written before they were reported.
    std::optional<BuildProgramMemory> program;
    // The chip's fill: with the build log's figures where the build has a log beside it (or in
    // its JSON report).
    CapacitySummary capacity;
    // The stack's figures; none for a JSON report written before the stack was counted.
    std::optional<StackTotals> stack;
};

// A build's listing analysed; `family` is the project's, for ROM used (see ProgramMemoryOf), and
// `units` its unit totals where they were made already. The fill of the chip is the listing's
// alone (no device, no build log).
BuildSnapshot SnapshotOf(const std::string& fileName, const ListingAnalysis& analysis,
                         DeviceFamily family = DeviceFamily::Unknown, const UnitTotalsTable* units = nullptr);

// "Baseline "<path>"", as the messages about a baseline begin; the message for a file that is no
// kind of baseline.
std::string BaselineName(const std::string& path);
std::string NoKindOfBaselineMessage(const std::string& path);
// Whether a baseline file is a JSON report: named ".json", or its first byte above a blank is "{"
// (a listing never starts so, and a project file starts with its "[DEVICE]" section).
bool IsJsonBaseline(const std::string& path);
// A JSON baseline file read (BaselineFromJson), within JsonBaselineBound. Throws KavrelError naming
// the file (FileTooLarge beyond the bound), also for a report whose "unitTotals" names a unit twice
// or that lists a variable twice with other figures.
BuildSnapshot ReadJsonBaseline(const std::string& path);
// The JSON report's text (UTF-8) as a baseline. Throws KavrelError naming fileName.
BuildSnapshot BaselineFromJson(const std::string& text, const std::string& fileName);

struct VariableChange {
    BuildVariable before;
    BuildVariable after;
};

struct UnitChange {
    std::string name;
    UnitTotals before;  // all 0 for a unit/module the baseline does not have
    UnitTotals after;   // all 0 for one the project no longer has
};

struct BuildComparison {
    std::string baselineFileName;
    std::string projectFileName;
    UnitTotals before;  // the whole program: "All__"
    UnitTotals after;
    // The units/modules (with "_Global__" and "_Unknown__") whose totals changed, the larger
    // absolute change of RAM in use first, then by name.
    std::vector<UnitChange> units;
    std::vector<BuildVariable> added;     // in the project's table order
    std::vector<BuildVariable> removed;   // in the baseline's table order
    std::vector<VariableChange> resized;  // same unit, procedure and name; size changed
    std::vector<VariableChange> moved;    // same unit, procedure and name; address changed
    std::vector<VariableChange> reowned;  // same name, unique on both sides; other unit or procedure
    ProgramComparison program;            // routines, constants and ROM used
    // The fill of the chip in each build; shown where both builds have a log's capacity.
    CapacitySummary capacityBefore;
    CapacitySummary capacityAfter;
    // The stack's figures of each build (none for a baseline written before the stack was counted).
    std::optional<StackTotals> stackBefore;
    std::optional<StackTotals> stackAfter;

    // Nothing in the listings changed, nor the fill of the chip where both logs give it, nor the
    // stack where both builds have one.
    bool nothingChanged() const;
    // The change of the whole program's RAM in use (negative when it shrank).
    std::int64_t ramGrowth() const { return std::int64_t(after.ramInUse) - std::int64_t(before.ramInUse); }
};

// Pairs the variables on (unit, procedure, name) in table order, then the leftovers whose name
// occurs once among the leftovers of each side as re-owned; the rest are added or removed. A
// variable that a side lists more than once as it was (the same unit, procedure, name, size and
// address) counts once there: repeats are never a change.
BuildComparison CompareBuilds(const BuildSnapshot& baseline, const BuildSnapshot& project);

// "Comparison of project "<name>" with baseline "<file>"": totals, the fill of the chip where
// both builds have a log ("RAM 72% -> 74% of 2027 bytes"), the stack's worst before and after
// ("Stack 7 -> 8 of 31 levels", or that the baseline has none), changed units/modules and
// variables; a single line when nothing changed.
TextReport ComparisonTextReport(const BuildComparison& comparison);
// One section per table, each with its own header row; an empty line between sections.
void WriteComparisonCsv(const BuildComparison& comparison, std::ostream& out);
void WriteComparisonJson(const BuildComparison& comparison, std::ostream& out);

}  // namespace kavrel
