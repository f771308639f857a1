// What the call graph target does with one input, shared by its libFuzzer entry point and the tests.
#pragma once

#include "core/calls/CallGraphBuilder.h"
#include "core/calls/CallTargets.h"
#include "core/listing/Engine.h"
#include "core/reports/CallReports.h"
#include "core/text/KavrelError.h"
#include "core/text/ListingText.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace kavrel_fuzz {

class CallsFinding : public std::logic_error {
public:
    explicit CallsFinding(const std::string& what) : std::logic_error(what) {}
};

inline void RequireOfCalls(bool holds, const std::string& what) {
    if (!holds) throw CallsFinding(what);
}

// The call graph on any lines: the first byte chooses the family, the rest are the code part's lines
// (and the routines section, when the bytes hold one, read as the parser reads it). The builder and
// its finish never throw; the figures hang together (an exact figure has nothing uncertain, the
// nested one is the deepest); the same lines handed over in a buffer that is overwritten after each
// give the same graph; the reports on it never throw and the JSON's figures read back. The bytes
// read as a .calls file give pairs or warnings, never an exception.
inline void FuzzCalls(const std::uint8_t* data, std::size_t size) {
    using namespace kavrel;
    if (size == 0) return;
    static constexpr DeviceFamily families[] = {DeviceFamily::Pic16, DeviceFamily::Pic18, DeviceFamily::Dspic,
                                                DeviceFamily::Pic32, DeviceFamily::Unknown};
    const DeviceFamily family = families[data[0] % 5];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<RoutineItem> procedures;
    try {
        procedures = AnalyseListingBytes(bytes, {}, ".c").tables.routines;
    } catch (const KavrelError&) {
        // No routines section that the parser takes: the graph has no routines of its own.
    }
    const CallTargetsReading named = ParseCallTargets(bytes, "Project.calls");

    const ListingText text(bytes);
    CallGraphBuilder direct, copied;
    std::string buffer;
    for (std::size_t i = 0; i < text.lineCount(); ++i) {
        direct.codeLine(text.line(i));
        buffer.assign(text.line(i));
        copied.codeLine(buffer);
        buffer.assign(buffer.size(), '\x7F');
    }
    CallGraphContext context{&procedures, family, data[0] & 8 ? "P16F1827" : "P33FJ12GP202",
                             data[0] & 16 ? std::optional<std::uint64_t>(4096) : std::nullopt, named.targets};
    const CallGraph graph = direct.finish(context);
    const CallGraph again = copied.finish(context);
    RequireOfCalls(again.nodes.size() == graph.nodes.size() && again.edges.size() == graph.edges.size() &&
                       again.stack.worst == graph.stack.worst,
                   "the lines' buffer changed the graph");

    const StackAnalysis& stack = graph.stack;
    for (const CallNode& node : graph.nodes)
        RequireOfCalls(node.worst >= node.frame, "a frame above its worst");
    for (const CallEdge& edge : graph.edges) {
        RequireOfCalls(edge.from < graph.nodes.size() && (!edge.to || *edge.to < graph.nodes.size()),
                       "an edge outside the graph");
    }
    RequireOfCalls(stack.worst.value >= stack.withOneInterrupt.value &&
                       stack.withOneInterrupt.value >= stack.mainWorst.value,
                   "the nested figure is not the deepest");
    if (stack.worst.certainty == StackCertainty::Exact) {
        RequireOfCalls(stack.pointerCalls.empty() && stack.unlinkedCalls.empty() &&
                           stack.unknownTargets.empty() && stack.unknownFrames.empty() &&
                           stack.recursion.empty() && stack.stackRewrites.empty(),
                       "an exact figure with something uncertain");
    }
    if (stack.worst.withAddressTaken)
        RequireOfCalls(*stack.worst.withAddressTaken >= stack.worst.value,
                       "the bound below the least figure");

    std::vector<CallRow> rows = CallRowsOf(graph);
    SortCallRows(rows, graph, CallOrder(data[0] % CallOrderCount));
    CallsReport("Project.vcxpi", graph, rows);
    std::ostringstream csv;
    WriteCallsCsv(graph, rows, csv);
    StackSummaryRows(graph);
    StackTooltipLines(graph, "P18F4550");
    StackCapacityPart(graph);
    CheckStackBudget(graph, 5000);
    Json report = Json::object();
    report["stack"] = StackJson(graph);
    std::ostringstream json;
    WriteJsonDocument(report, json);
    const std::optional<StackTotals> back = StackTotalsFromJson(nlohmann::json::parse(json.str()));
    RequireOfCalls(back && *back == StackTotalsOf(graph), "the JSON's figures do not read back");
}

}  // namespace kavrel_fuzz
