// The call graph and the stack as the reports show them: the --calls rows and their orders (text, CSV, JSON),
// the stack's lines of the summary, the JSON report's "stack" object, the stack budget, the comparison of two
// builds' stacks, and the capacity line's stack part with its tooltip.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/reports/CapacityTexts.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/ReportFormats.h"
#include "core/reports/TextReports.h"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel {

// ---------------------------------------------------------------------------------------------
// Texts of one node and one figure

// The node as the reports name it: its name, or "code at $0050" for code outside routines.
std::string CallNodeText(const CallGraph& graph, std::uint32_t node);

// "level"/"levels" or "bytes", after a number.
std::string StackUnitText(StackUnit unit, std::uint64_t value);

// A figure with its unit: "4 levels", "at least 56 bytes", "no bound (at least 4 levels)".
std::string StackFigureText(const StackFigure& figure, StackUnit unit);

// "exact", "bound" or "unbounded": the JSON and CSV key of a certainty.
std::string_view StackCertaintyKey(StackCertainty certainty);

// The routines of a path joined by " -> ": "main -> Lcd_Out -> Lcd_Cmd".
std::string StackPathText(const CallGraph& graph, const std::vector<std::uint32_t>& path);

// A cycle as a sentence: "Draw_Arrow calls itself", "A calls B, which calls A", or
// "A -> B -> C -> A".
std::string CycleText(const CallGraph& graph, const std::vector<std::uint32_t>& cycle);

// Why the stack's figures are not exact, one sentence a line, in the order: rewrites of the return
// stack ("no bound: OS_Run rewrites the return stack"), recursions, calls through pointers (with
// each call's routine and address), what they would reach, unlinked calls, targets the listing does
// not hold, frames not known. Empty for an exact figure.
std::vector<std::string> StackUncertaintyLines(const CallGraph& graph);

// ---------------------------------------------------------------------------------------------
// --calls: every node with its unit, own frame, worst below it, callers and callees

enum class CallOrder { Name = 0, Stack, Unit };
inline constexpr int CallOrderCount = 3;
inline const std::array<std::string, CallOrderCount> CallOrderNames = {"Name", "Stack", "Unit/Module"};
// An order as a command line gives it: 0 to 2, or name, stack, unit (letter case aside).
std::optional<CallOrder> CallOrderFromText(std::string_view text);

// One row: a node of the graph, and the graph's nodes that call it and that it calls (each once,
// in the order of the calls).
struct CallRow {
    std::uint32_t node = 0;
    std::vector<std::uint32_t> callers;
    std::vector<std::uint32_t> callees;
    // The calls that go to no known routine: through pointers, never linked, not in the listing.
    std::vector<const CallEdge*> unknown;
    // Every call and jump out of the node, in the listing's order.
    std::vector<const CallEdge*> out;
};

// The rows of every node, in the graph's order. The rows point into the graph, which must outlive them.
std::vector<CallRow> CallRowsOf(const CallGraph& graph);
// The rows of the nodes the selected entry of the unit list shows: its own routines and their labels
// for a unit/module (a routine whose unit/module was not found is "_Unknown__"'s), every node for
// "All__", all but "_Unknown__"'s for "All__without_Unknown"; code outside routines belongs to no unit.
std::vector<CallRow> CallRowsOf(const CallGraph& graph, std::string_view selectedUnit);

// Orders the rows: by name (a to z taken as upper case, bytes unsigned), by stack (no bound first,
// then the deepest first), by unit; ties by name, then unit, then address. Rows equal in all of these
// end where the program's quicksort scheme leaves them.
void SortCallRows(std::vector<CallRow>& rows, const CallGraph& graph, CallOrder order);

enum CallColumn {
    CallNameColumn = 0,
    CallUnitColumn,
    CallAddressColumn,
    CallFrameColumn,
    CallStackColumn,
    CallCallersColumn,
    CallCalleesColumn,
    CallColumnCount
};
inline const std::array<std::string, CallColumnCount> CallTableHeaders = {
    "Name", "Unit/Module", "Address", "Frame", "Stack", "Callers", "Callees"};

// The text of one cell: callers with "(reset)" or "(interrupt vector $0008)" first for a root; the stack as
// StackFigureText without its unit ("12", "at least 12", "no bound (at least 12)"); callees with what is not
// a plain call ("Tail (jump)", "through a pointer at $02AC", "_Missing (never linked)", "X (not in the
// listing)").
std::string CallCellText(const CallGraph& graph, const CallRow& row, CallColumn column);

// "Calls of project "<name>", unit "<selected>" (stack in levels)" with the seven columns laid out as
// the other reports lay out theirs.
TextReport CallsReport(const std::string& projectFileName, const CallGraph& graph,
                       const std::vector<CallRow>& rows, const std::string& selectedUnit = AllUnits);

// The header row, then one line per row; "Stack" as a number with "Certainty" beside it.
void WriteCallsCsv(const CallGraph& graph, const std::vector<CallRow>& rows, std::ostream& out);

// {"project", "device", "unit" (the selected one), "stackUnit" ("levels" or "bytes"), "order",
// "routines": [{"name", "kind", "unit", "address", "frame", "worst", "certainty", "callers", "callees":
// [{"name", "kind", "address"}]}], "stack"}.
Json CallsJson(const std::string& projectFileName, const std::string& device, const CallGraph& graph,
               CallOrder order, const std::vector<CallRow>& rows, const std::string& selectedUnit = AllUnits);

// ---------------------------------------------------------------------------------------------
// The stack in the summary and the JSON report

// The summary's rows ("Stack", "Stack from main", one per interrupt, "Stack with one interrupt",
// "Stack not exact" once per reason), label and value, for SummaryReport's "Label: value" lines.
std::vector<std::pair<std::string, std::string>> StackSummaryRows(const CallGraph& graph);

// The summary's CSV columns and the fields of its one row.
std::vector<std::string> StackSummaryCsvHeaders();
std::vector<std::string> StackSummaryCsvFields(const CallGraph& graph);

// The summary's stack: its part of the capacity line, its rows, CSV columns and JSON object.
SummaryStack StackSummaryOf(const CallGraph& graph);

// The JSON report's "stack" object: "unit" ("levels" or "bytes"), "capacity" and "capacitySource",
// "main", "interrupts" ({"name", "priority", "entry", "worst", "certainty"}), "withOneInterrupt",
// "worst", "percent", "certainty", "exact" (true only when complete), "boundWithAddressTaken",
// "worstPath" (names from the root), "indirectCalls" ({"routine", "address"}), "recursion" (each
// cycle's names), "stackRewrites" ({"routine", "address"}), "unlinkedCalls" and "unknownTargets"
// ({"routine", "address", "target"}), "addressTaken", "candidateCycles".
Json StackJson(const CallGraph& graph);

// ---------------------------------------------------------------------------------------------
// The budget: --max-stack-percent P

// What a check gives: whether it fails (kavrel-report's exit 3), and the lines it writes on standard
// error (without "kavrel-report: " in front), a failure's reason or a note.
struct StackBudgetCheck {
    bool fails = false;
    std::vector<std::string> lines;
};
// The worst (every interrupt nested) against `hundredths` of the capacity, in hundredths of a
// percent. An exact figure is checked; a bound through its figure with the routines whose address
// the code takes, with a note that it is a bound; a bound without that figure, no bound, or a
// capacity not known fail with a line saying why (a figure that cannot be checked must not pass).
StackBudgetCheck CheckStackBudget(const CallGraph& graph, std::uint64_t hundredths);

// ---------------------------------------------------------------------------------------------
// Two builds compared

// The stack's figures of one build, from its graph or from a JSON report that holds a "stack" object.
struct StackTotals {
    StackUnit unit = StackUnit::Levels;
    std::optional<std::uint64_t> capacity;
    StackFigure main;
    StackFigure worst;
    bool operator==(const StackTotals&) const = default;
};
StackTotals StackTotalsOf(const CallGraph& graph);
// Nothing for a report without "stack" (written before the stack was counted); throws
// std::runtime_error saying what is wrong for another shape.
std::optional<StackTotals> StackTotalsFromJson(const nlohmann::json& report);

// "Stack 7 -> 8 of 31 levels", "Stack at least 56 -> 60 bytes", "Stack 7 levels -> no bound
// (at least 9 levels)", or, for a baseline without one, "Stack 8 of 31 levels; the baseline has no
// stack".
std::vector<std::string> StackChangeLines(const std::optional<StackTotals>& before, const StackTotals& after);

// ---------------------------------------------------------------------------------------------
// The Routines view's stack

// The node of a routine's row (ProgramRowsOf's, of the same analysis as the graph); none for a row of
// another section or analysis.
std::optional<std::uint32_t> CallNodeOfRoutine(const CallGraph& graph, const ProgramRow& row);

// The routine's figure in the view: the deepest its calls go (in levels, the return addresses its deepest
// chain of calls pushes: 0 for a routine that calls nothing; in bytes, its own frame and the worst of its
// calls, each with its return address), exact, a bound or without one. None where its code is not in the
// listing.
std::optional<StackFigure> RoutineStackFigure(const CallGraph& graph, const ProgramRow& row);
// Its own frame: bytes on dsPIC/PIC24 and PIC32; on PIC18 the levels its PUSH instructions take, where it
// has any; none on the other families, and where its code is not in the listing.
std::optional<std::uint64_t> RoutineFrame(const CallGraph& graph, const ProgramRow& row);

// The two orders the stack adds to the Routines view: by frame, by stack; each the largest first (no bound
// before any figure, routines without code last), ties by name, then unit, as the view's other orders.
enum class RoutineStackOrder { Frame, Stack };
// Their names, which are their columns' headers too.
inline const std::array<std::string, 2> RoutineStackOrderNames = {"Frame", "Stack"};
void SortRoutineRows(std::vector<ProgramRow>& rows, const CallGraph& graph, RoutineStackOrder order);

// ---------------------------------------------------------------------------------------------
// The capacity line

// The stack's part of the capacity line: "Stack 7 of 31 levels (23%)" with its percentage for the
// bar, "Stack 44 bytes" without a capacity, "Stack at least 16 levels" for a bound, "Stack no bound
// (at least 7 levels)" without one.
CapacityLinePart StackCapacityPart(const CallGraph& graph);
// Its tooltip: the worst path, each interrupt's share, what is uncertain, and what an overflow does.
std::vector<std::string> StackTooltipLines(const CallGraph& graph, const std::string& deviceName);

}  // namespace kavrel
