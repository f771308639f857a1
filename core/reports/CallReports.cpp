// The call graph and the stack as the reports show them: --calls, the summary's stack, the JSON "stack"
// object, the stack budget, two builds' stacks compared, and the capacity line's stack part.
#include "core/reports/CallReports.h"

#include "core/calls/HardwareStack.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "core/text/QuickSortScheme.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kavrel {

namespace {

constexpr std::size_t ColumnGap = 3;
// The places a sentence names at most; the rest are counted.
constexpr std::size_t PlacesNamed = 8;
// The callers a row of the text report names at most.
constexpr std::size_t CallersNamed = 4;

std::string Number(std::uint64_t value) { return std::to_string(value); }

// The rounded share of part in whole, in percent; nothing for a whole of 0.
std::optional<unsigned> Percent(std::uint64_t part, std::optional<std::uint64_t> whole) {
    if (!whole || *whole == 0) return std::nullopt;
    const long double share = (static_cast<long double>(part) * 100.0L) / static_cast<long double>(*whole);
    constexpr unsigned Most = std::numeric_limits<unsigned>::max();
    if (share + 0.5L >= static_cast<long double>(Most)) return Most;
    return static_cast<unsigned>(share + 0.5L);
}

// "72", "72.5" or "72.25": a budget in hundredths of a percent as it was given.
std::string HundredthsText(std::uint64_t hundredths) {
    std::string text = Number(hundredths / 100);
    if (hundredths % 100 == 0) return text;
    text += "." + Number(hundredths % 100 / 10);
    if (hundredths % 10 != 0) text += Number(hundredths % 10);
    return text;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// "A at $02AC, B at $0300 and 3 more".
std::string PlacesText(const CallGraph& graph, const std::vector<StackPlace>& places) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < places.size() && i < PlacesNamed; ++i)
        texts.push_back(CallNodeText(graph, places[i].Node) + " at " + AddressText(places[i].Address));
    std::string text = Joined(texts, ", ");
    if (places.size() > PlacesNamed) text += " and " + Number(places.size() - PlacesNamed) + " more";
    return text;
}

std::string NodesText(const CallGraph& graph, const std::vector<std::uint32_t>& nodes) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < nodes.size() && i < PlacesNamed; ++i)
        texts.push_back(CallNodeText(graph, nodes[i]));
    std::string text = Joined(texts, ", ");
    if (nodes.size() > PlacesNamed) text += " and " + Number(nodes.size() - PlacesNamed) + " more";
    return text;
}

// A figure's number as a cell shows it: "12", "at least 12", "no bound (at least 12)".
std::string FigureValueText(const StackFigure& figure) {
    switch (figure.Certainty) {
        case StackCertainty::Exact:
            return Number(figure.Value);
        case StackCertainty::Bound:
            return "at least " + Number(figure.Value);
        case StackCertainty::Unbounded:
            break;
    }
    return "no bound (at least " + Number(figure.Value) + ")";
}

std::string_view UnitKey(StackUnit unit) { return unit == StackUnit::Levels ? "levels" : "bytes"; }

std::string_view CapacitySourceKey(StackCapacitySource source) {
    switch (source) {
        case StackCapacitySource::HardwareStack:
            return "hardwareStack";
        case StackCapacitySource::DynamicRam:
            return "dynamicRam";
        case StackCapacitySource::StackLimit:
            return "stackLimit";
        case StackCapacitySource::Unknown:
            break;
    }
    return "unknown";
}

// Where the capacity comes from, or why it is not known.
std::string CapacitySourceText(const StackAnalysis& stack) {
    switch (stack.CapacitySource) {
        case StackCapacitySource::HardwareStack:
            return "the device's hardware stack";
        case StackCapacitySource::DynamicRam:
            return "the build log's dynamic RAM";
        case StackCapacitySource::StackLimit:
            return "SPLIM less the initial W15, as main sets them";
        case StackCapacitySource::Unknown:
            break;
    }
    if (stack.Family == DeviceFamily::Unknown) return "not known: the device family is not known";
    if (stack.Unit == StackUnit::Levels) return "not known: the device is not known";
    return "not known: no build log gives the dynamic RAM";
}

// "13 of 31 levels (42%)", "44 bytes" without a capacity.
std::string AgainstCapacity(std::uint64_t value, const StackAnalysis& stack) {
    if (!stack.Capacity) return StackUnitText(stack.Unit, value);
    std::string text = Number(value) + " of " + StackUnitText(stack.Unit, *stack.Capacity);
    if (const std::optional<unsigned> percent = Percent(value, stack.Capacity))
        text += " (" + Number(*percent) + "%)";
    return text;
}

std::string InterruptText(const CallGraph& graph, const InterruptRoot& root) {
    std::string text = "interrupt " + CallNodeText(graph, root.Node);
    if (!root.Priority.empty()) text += " (" + root.Priority + " priority)";
    return text;
}

// main and the interrupt routines are entered by the hardware: that is said first. At most `most`
// names, and how many more.
std::string CallersText(const CallGraph& graph, const CallRow& row, std::size_t most) {
    std::vector<std::string> names;
    if (graph.Stack.Main == row.Node) names.push_back("(reset)");
    for (const InterruptRoot& root : graph.Stack.Interrupts) {
        if (root.Node == row.Node) names.push_back("(interrupt vector " + AddressText(root.Vector) + ")");
    }
    for (const std::uint32_t caller : row.Callers) names.push_back(CallNodeText(graph, caller));
    if (names.size() <= most) return Joined(names, ", ");
    const std::size_t more = names.size() - most;
    names.resize(most);
    return Joined(names, ", ") + " and " + Number(more) + " more";
}

// The node's unit/module as the views show it: a routine or label whose unit/module was not found is
// "_Unknown__"'s, as in the Routines view; code outside routines belongs to none.
std::string_view NodeUnit(const CallNode& node) {
    if (node.Kind == CallNodeKind::Code) return {};
    return node.Module.empty() ? std::string_view(UnknownModule) : std::string_view(node.Module);
}

// What a row's callee is when it is not a plain call.
std::string CalleeText(const CallGraph& graph, const CallRow& row, std::uint32_t callee) {
    bool call = false, named = false;
    for (const CallEdge* out : row.Out) {
        const CallEdge& edge = *out;
        if (edge.To != callee) continue;
        call = call || edge.Kind == CallEdgeKind::Call || edge.Kind == CallEdgeKind::Unresolved;
        named = named || edge.Kind == CallEdgeKind::NamedCall || edge.Kind == CallEdgeKind::NamedJump;
    }
    std::string text = CallNodeText(graph, callee);
    if (!graph.Nodes[callee].HasCode) return text + " (not in the listing)";
    if (call) return text;
    return text + (named ? " (named)" : " (jump)");
}

std::string UnknownCalleeText(const CallEdge& edge) {
    switch (edge.Kind) {
        case CallEdgeKind::PointerCall:
            return "through a pointer at " + AddressText(edge.Address);
        case CallEdgeKind::PointerJump:
            return "jump through a register at " + AddressText(edge.Address);
        case CallEdgeKind::Unlinked:
            return edge.Target + " (never linked)";
        default:
            break;
    }
    return edge.Target + " (not in the listing)";
}

Json PlacesJson(const CallGraph& graph, const std::vector<StackPlace>& places, bool withTarget) {
    Json list = Json::array();
    for (const StackPlace& place : places) {
        Json json = Json::object();
        json["routine"] = JsonText(CallNodeText(graph, place.Node));
        json["address"] = place.Address;
        if (withTarget) json["target"] = JsonText(place.Target);
        list.push_back(std::move(json));
    }
    return list;
}

Json NamesJson(const CallGraph& graph, const std::vector<std::uint32_t>& nodes) {
    Json list = Json::array();
    for (const std::uint32_t node : nodes) list.push_back(JsonText(CallNodeText(graph, node)));
    return list;
}

Json OptionalJson(const std::optional<std::uint64_t>& value) { return value ? Json(*value) : Json(nullptr); }

// The figure a budget can check: an exact one, or a bound's figure with the routines whose address
// the code takes.
std::optional<std::uint64_t> CheckedFigure(const StackFigure& figure) {
    if (figure.Certainty == StackCertainty::Exact) return figure.Value;
    if (figure.Certainty == StackCertainty::Bound) return figure.WithAddressTaken;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string CallNodeText(const CallGraph& graph, std::uint32_t node) {
    const CallNode& item = graph.Nodes[node];
    if (!item.Name.empty()) return item.Name;
    return "code at " + AddressText(item.Address);
}

std::string StackUnitText(StackUnit unit, std::uint64_t value) {
    if (unit == StackUnit::Bytes) return Number(value) + " bytes";
    return Number(value) + (value == 1 ? " level" : " levels");
}

std::string StackFigureText(const StackFigure& figure, StackUnit unit) {
    switch (figure.Certainty) {
        case StackCertainty::Exact:
            return StackUnitText(unit, figure.Value);
        case StackCertainty::Bound:
            return "at least " + StackUnitText(unit, figure.Value);
        case StackCertainty::Unbounded:
            break;
    }
    return "no bound (at least " + StackUnitText(unit, figure.Value) + ")";
}

std::string_view StackCertaintyKey(StackCertainty certainty) {
    switch (certainty) {
        case StackCertainty::Exact:
            return "exact";
        case StackCertainty::Bound:
            return "bound";
        case StackCertainty::Unbounded:
            break;
    }
    return "unbounded";
}

std::string StackPathText(const CallGraph& graph, const std::vector<std::uint32_t>& path) {
    std::vector<std::string> names;
    for (const std::uint32_t node : path) names.push_back(CallNodeText(graph, node));
    return Joined(names, " -> ");
}

namespace {

// The path to the deepest point as main's path, then each interrupt's on top of it: "main -> A -> B
// + Timer1Interrupt + UART1RXInterrupt -> UART1_Data_Ready", so that no interrupt reads as called.
std::string WorstPathText(const CallGraph& graph, const StackAnalysis& stack) {
    const std::vector<std::uint32_t>& path = stack.WorstPath;
    std::size_t end = std::min(stack.MainPath.size(), path.size());
    std::string text =
        StackPathText(graph, std::vector<std::uint32_t>(path.begin(), path.begin() + std::ptrdiff_t(end)));
    while (end < path.size()) {
        // The interrupt whose path begins here; what no interrupt's path begins goes on to the end.
        std::size_t length = path.size() - end;
        for (const InterruptRoot& root : stack.Interrupts) {
            if (!root.Path.empty() && root.Path.size() <= length && root.Path.front() == path[end] &&
                std::equal(root.Path.begin(), root.Path.end(), path.begin() + std::ptrdiff_t(end))) {
                length = root.Path.size();
                break;
            }
        }
        if (!text.empty()) text += " + ";
        text += StackPathText(graph, std::vector<std::uint32_t>(path.begin() + std::ptrdiff_t(end),
                                                                path.begin() + std::ptrdiff_t(end + length)));
        end += length;
    }
    return text;
}

}  // namespace

std::string CycleText(const CallGraph& graph, const std::vector<std::uint32_t>& cycle) {
    if (cycle.size() <= 2) return CallNodeText(graph, cycle.front()) + " calls itself";
    if (cycle.size() == 3)
        return CallNodeText(graph, cycle[0]) + " calls " + CallNodeText(graph, cycle[1]) + ", which calls " +
               CallNodeText(graph, cycle[0]);
    return StackPathText(graph, cycle);
}

std::vector<std::string> StackUncertaintyLines(const CallGraph& graph) {
    const StackAnalysis& stack = graph.Stack;
    std::vector<std::string> lines;
    std::vector<std::uint32_t> rewriters;
    for (const StackPlace& place : stack.StackRewrites) {
        if (std::find(rewriters.begin(), rewriters.end(), place.Node) == rewriters.end())
            rewriters.push_back(place.Node);
    }
    for (const std::uint32_t node : rewriters)
        lines.push_back("no bound: " + CallNodeText(graph, node) + " rewrites the return stack");
    for (const std::vector<std::uint32_t>& cycle : stack.Recursion)
        lines.push_back("no bound: " + CycleText(graph, cycle));
    if (!stack.PointerCalls.empty()) {
        const std::size_t count = stack.PointerCalls.size();
        lines.push_back(Number(count) + (count == 1 ? " call" : " calls") +
                        " through a pointer: " + PlacesText(graph, stack.PointerCalls));
        if (stack.AddressTaken.empty()) {
            lines.push_back("the code takes no routine's address: where the pointers go is not known");
        } else if (!stack.CandidateCycles.empty()) {
            std::vector<std::string> cycles;
            for (const std::vector<std::uint32_t>& cycle : stack.CandidateCycles)
                cycles.push_back(CycleText(graph, cycle));
            lines.push_back("no bound if the pointers reach any routine whose address the code takes: " +
                            Joined(cycles, "; ") + " (" + NodesText(graph, stack.AddressTaken) + ")");
        } else if (stack.Worst.WithAddressTaken) {
            lines.push_back(StackUnitText(stack.Unit, *stack.Worst.WithAddressTaken) +
                            " if the pointers reach any routine whose address the code takes (" +
                            NodesText(graph, stack.AddressTaken) + ")");
        }
    }
    for (const StackPlace& place : stack.UnlinkedCalls)
        lines.push_back(CallNodeText(graph, place.Node) + " calls " + place.Target + " at " +
                        AddressText(place.Address) + ", which was never linked");
    for (const StackPlace& place : stack.UnknownTargets)
        lines.push_back(CallNodeText(graph, place.Node) + " goes to " + place.Target + " at " +
                        AddressText(place.Address) + ", which the listing does not hold");
    for (const StackPlace& place : stack.UnknownFrames)
        lines.push_back(CallNodeText(graph, place.Node) +
                        " pushes a number of times that a register holds, at " + AddressText(place.Address));
    return lines;
}

// ---------------------------------------------------------------------------------------------

std::optional<CallOrder> CallOrderFromText(std::string_view text) {
    static constexpr std::string_view Names[CallOrderCount] = {"name", "stack", "unit"};
    if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + CallOrderCount) return CallOrder(text[0] - '0');
    for (int i = 0; i < CallOrderCount; ++i) {
        if (EqualsIgnoringCase(text, Names[i])) return CallOrder(i);
    }
    return std::nullopt;
}

std::vector<CallRow> CallRowsOf(const CallGraph& graph) {
    std::vector<CallRow> rows(graph.Nodes.size());
    for (std::uint32_t n = 0; n < rows.size(); ++n) rows[n].Node = n;
    auto addOnce = [](std::vector<std::uint32_t>& list, std::uint32_t node) {
        if (std::find(list.begin(), list.end(), node) == list.end()) list.push_back(node);
    };
    for (const CallEdge& edge : graph.Edges) {
        rows[edge.From].Out.push_back(&edge);
        if (edge.To) {
            addOnce(rows[edge.From].Callees, *edge.To);
            addOnce(rows[*edge.To].Callers, edge.From);
        } else {
            rows[edge.From].Unknown.push_back(&edge);
        }
    }
    return rows;
}

std::vector<CallRow> CallRowsOf(const CallGraph& graph, std::string_view selectedUnit) {
    std::vector<CallRow> rows = CallRowsOf(graph);
    if (selectedUnit == AllModules) return rows;
    std::erase_if(rows, [&](const CallRow& row) {
        const CallNode& node = graph.Nodes[row.Node];
        if (node.Kind == CallNodeKind::Code) return selectedUnit != AllWithoutUnknown;
        const std::string_view module = NodeUnit(node);
        if (module == selectedUnit) return false;
        return !(selectedUnit == AllWithoutUnknown && module != UnknownModule);
    });
    return rows;
}

void SortCallRows(std::vector<CallRow>& rows, const CallGraph& graph, CallOrder order) {
    if (rows.size() < 2) return;
    std::vector<std::string> names(graph.Nodes.size());
    for (const CallRow& row : rows) names[row.Node] = CallNodeText(graph, row.Node);
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        const CallNode& x = graph.Nodes[rows[std::size_t(i)].Node];
        const CallNode& y = graph.Nodes[rows[std::size_t(j)].Node];
        const std::string& xName = names[rows[std::size_t(i)].Node];
        const std::string& yName = names[rows[std::size_t(j)].Node];
        int result = 0;
        switch (order) {
            case CallOrder::Name:
                break;
            case CallOrder::Stack: {
                const bool xUnbounded = x.Certainty == StackCertainty::Unbounded;
                const bool yUnbounded = y.Certainty == StackCertainty::Unbounded;
                if (xUnbounded != yUnbounded)
                    result = xUnbounded ? -1 : 1;
                else if (x.Worst != y.Worst)
                    result = x.Worst > y.Worst ? -1 : 1;
                break;
            }
            case CallOrder::Unit:
                result = CompareOrderText(NodeUnit(x), NodeUnit(y));
                break;
        }
        if (result == 0) result = CompareOrderText(xName, yName);
        if (result == 0) result = CompareOrderText(NodeUnit(x), NodeUnit(y));
        if (result == 0 && x.Address != y.Address) result = x.Address < y.Address ? -1 : 1;
        return result;
    };
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        std::swap(rows[std::size_t(i)], rows[std::size_t(j)]);
    };
    QuickSortScheme(0, std::ptrdiff_t(rows.size()) - 1, compare, swap);
}

std::string CallCellText(const CallGraph& graph, const CallRow& row, CallColumn column) {
    const CallNode& node = graph.Nodes[row.Node];
    switch (column) {
        case CallNameColumn:
            return CallNodeText(graph, row.Node);
        case CallUnitColumn:
            return std::string(NodeUnit(node));
        case CallAddressColumn:
            return AddressText(node.Address);
        case CallFrameColumn:
            return Number(node.Frame);
        case CallStackColumn:
            return FigureValueText(StackFigure{node.Certainty, node.Worst, std::nullopt});
        case CallCallersColumn:
            return CallersText(graph, row, row.Callers.size() + 2);
        case CallCalleesColumn: {
            std::vector<std::string> names;
            for (const std::uint32_t callee : row.Callees) names.push_back(CalleeText(graph, row, callee));
            for (const CallEdge* edge : row.Unknown) names.push_back(UnknownCalleeText(*edge));
            return Joined(names, ", ");
        }
        case CallColumnCount:
            break;
    }
    return std::string();
}

TextReport CallsReport(const std::string& projectFileName, const CallGraph& graph,
                       const std::vector<CallRow>& rows, const std::string& selectedUnit) {
    // Every column ends at the sum of the longest texts (header included) up to it, plus a gap of 3
    // after each, as in the other reports.
    std::array<std::size_t, CallColumnCount> columnEnd{};
    for (std::size_t c = 0; c < CallColumnCount; ++c) columnEnd[c] = CallTableHeaders[c].size();
    std::vector<std::array<std::string, CallColumnCount>> cells;
    cells.reserve(rows.size());
    for (const CallRow& row : rows) {
        std::array<std::string, CallColumnCount> line;
        for (std::size_t c = 0; c < CallColumnCount; ++c) {
            // The callers of a much-called routine would widen their column for every row: the
            // first few are named (CSV and JSON name them all). The callees come last.
            line[c] = c == CallCallersColumn ? CallersText(graph, row, CallersNamed)
                                             : CallCellText(graph, row, CallColumn(c));
            columnEnd[c] = std::max(columnEnd[c], line[c].size());
        }
        cells.push_back(std::move(line));
    }
    for (std::size_t c = 0; c < CallColumnCount; ++c) {
        columnEnd[c] += ColumnGap;
        if (c >= 1) columnEnd[c] += columnEnd[c - 1];
    }
    const std::string rule(columnEnd[CallColumnCount - 1] - 4, '-');
    auto lineOf = [&columnEnd](const auto& texts) {
        std::string line;
        for (std::size_t c = 0; c < CallColumnCount; ++c) {
            const std::size_t start = c == 0 ? 0 : columnEnd[c - 1] - 1;
            if (line.size() < start) line.append(start - line.size(), ' ');
            line += texts[c];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    };
    TextReport report;
    report.Title = "Calls of project \"" + ReportProjectName(projectFileName) + "\", unit \"" + selectedUnit +
                   "\" (stack in " + std::string(UnitKey(graph.Stack.Unit)) + ")";
    report.Lines.reserve(rows.size() + 5);
    report.Lines.push_back(report.Title);
    report.Lines.push_back(rule);
    report.Lines.push_back(lineOf(CallTableHeaders));
    report.Lines.push_back(rule);
    for (const auto& line : cells) report.Lines.push_back(lineOf(line));
    report.Lines.push_back(rule);
    return report;
}

void WriteCallsCsv(const CallGraph& graph, const std::vector<CallRow>& rows, std::ostream& out) {
    WriteCsvLine({"Name", "Unit/Module", "Address", "Frame", "Stack", "Certainty", "Callers", "Callees"},
                 out);
    for (const CallRow& row : rows) {
        const CallNode& node = graph.Nodes[row.Node];
        WriteCsvLine(
            {CallCellText(graph, row, CallNameColumn), std::string(NodeUnit(node)), AddressText(node.Address),
             Number(node.Frame), Number(node.Worst), std::string(StackCertaintyKey(node.Certainty)),
             CallCellText(graph, row, CallCallersColumn), CallCellText(graph, row, CallCalleesColumn)},
            out);
    }
}

Json CallsJson(const std::string& projectFileName, const std::string& device, const CallGraph& graph,
               CallOrder order, const std::vector<CallRow>& rows, const std::string& selectedUnit) {
    Json document = Json::object();
    document["project"] = JsonText(projectFileName);
    document["device"] = JsonText(device);
    document["unit"] = JsonText(selectedUnit);
    document["stackUnit"] = std::string(UnitKey(graph.Stack.Unit));
    document["order"] = CallOrderItems[std::size_t(order)];
    Json& list = document["routines"] = Json::array();
    static constexpr const char* Kinds[] = {"routine", "label", "code"};
    for (const CallRow& row : rows) {
        const CallNode& node = graph.Nodes[row.Node];
        Json json = Json::object();
        json["name"] = JsonText(CallNodeText(graph, row.Node));
        json["kind"] = Kinds[int(node.Kind)];
        json["unit"] = JsonText(std::string(NodeUnit(node)));
        json["address"] = node.Address;
        json["frame"] = node.Frame;
        json["worst"] = node.Worst;
        json["certainty"] = std::string(StackCertaintyKey(node.Certainty));
        json["callers"] = NamesJson(graph, row.Callers);
        Json& callees = json["callees"] = Json::array();
        for (const CallEdge* out : row.Out) {
            const CallEdge& edge = *out;
            static constexpr const char* EdgeKinds[] = {"call",        "jump",      "pointerCall",
                                                        "pointerJump", "namedCall", "namedJump",
                                                        "unlinked",    "unresolved"};
            Json callee = Json::object();
            callee["name"] = edge.To ? JsonText(CallNodeText(graph, *edge.To))
                                     : (edge.Target.empty() ? Json(nullptr) : JsonText(edge.Target));
            callee["kind"] = EdgeKinds[int(edge.Kind)];
            callee["address"] = edge.Address;
            callees.push_back(std::move(callee));
        }
        list.push_back(std::move(json));
    }
    document["stack"] = StackJson(graph);
    return document;
}

// ---------------------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> StackSummaryRows(const CallGraph& graph) {
    const StackAnalysis& stack = graph.Stack;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string worst = stack.Worst.Certainty == StackCertainty::Exact
                            ? AgainstCapacity(stack.Worst.Value, stack)
                            : StackFigureText(stack.Worst, stack.Unit);
    rows.emplace_back("Stack", worst);
    rows.emplace_back("Stack capacity", stack.Capacity ? StackUnitText(stack.Unit, *stack.Capacity) + ", " +
                                                             CapacitySourceText(stack)
                                                       : CapacitySourceText(stack));
    if (stack.Main) {
        rows.emplace_back("Stack from main", StackFigureText(stack.MainWorst, stack.Unit) + ": " +
                                                 StackPathText(graph, stack.MainPath));
    } else {
        rows.emplace_back("Stack from main", "no main routine found");
    }
    for (const InterruptRoot& root : stack.Interrupts) {
        // The path names the routine; a long name in the label would push every value aside.
        std::string label = "Stack in interrupt";
        if (!root.Priority.empty()) label += " (" + root.Priority + ")";
        std::string value = StackFigureText(root.Worst, stack.Unit);
        if (root.Entry != 0) value += " and " + StackUnitText(stack.Unit, root.Entry) + " to enter it";
        rows.emplace_back(std::move(label), value + ": " + StackPathText(graph, root.Path));
    }
    if (stack.Interrupts.size() > 1)
        rows.emplace_back("Stack with one interrupt", StackFigureText(stack.WithOneInterrupt, stack.Unit));
    const std::vector<std::string> doubts = StackUncertaintyLines(graph);
    if (doubts.empty())
        rows.emplace_back("Stack exact", "yes: nothing that main or an interrupt reaches is uncertain");
    for (const std::string& doubt : doubts) rows.emplace_back("Stack not exact", doubt);
    return rows;
}

std::vector<std::string> StackSummaryCsvHeaders() {
    return {"Stack unit",      "Stack capacity",           "Stack main",      "Stack worst", "Stack %",
            "Stack certainty", "Stack with address taken", "Stack worst path"};
}

std::vector<std::string> StackSummaryCsvFields(const CallGraph& graph) {
    const StackAnalysis& stack = graph.Stack;
    const std::optional<unsigned> percent = stack.Worst.Certainty == StackCertainty::Exact
                                                ? Percent(stack.Worst.Value, stack.Capacity)
                                                : std::nullopt;
    return {std::string(UnitKey(stack.Unit)),
            stack.Capacity ? Number(*stack.Capacity) : std::string(),
            stack.Main ? Number(stack.MainWorst.Value) : std::string(),
            Number(stack.Worst.Value),
            percent ? Number(*percent) : std::string(),
            std::string(StackCertaintyKey(stack.Worst.Certainty)),
            stack.Worst.WithAddressTaken ? Number(*stack.Worst.WithAddressTaken) : std::string(),
            WorstPathText(graph, stack)};
}

SummaryStack StackSummaryOf(const CallGraph& graph) {
    return SummaryStack{StackCapacityPart(graph), StackSummaryRows(graph), StackSummaryCsvHeaders(),
                        StackSummaryCsvFields(graph), StackJson(graph)};
}

Json StackJson(const CallGraph& graph) {
    const StackAnalysis& stack = graph.Stack;
    Json json = Json::object();
    json["unit"] = std::string(UnitKey(stack.Unit));
    json["capacity"] = OptionalJson(stack.Capacity);
    json["capacitySource"] = std::string(CapacitySourceKey(stack.CapacitySource));
    json["main"] = stack.Main ? Json(stack.MainWorst.Value) : Json(nullptr);
    json["mainCertainty"] =
        stack.Main ? Json(std::string(StackCertaintyKey(stack.MainWorst.Certainty))) : Json(nullptr);
    json["mainWithAddressTaken"] = OptionalJson(stack.MainWorst.WithAddressTaken);
    Json& interrupts = json["interrupts"] = Json::array();
    for (const InterruptRoot& root : stack.Interrupts) {
        Json item = Json::object();
        item["name"] = JsonText(CallNodeText(graph, root.Node));
        item["priority"] = root.Priority.empty() ? Json(nullptr) : Json(root.Priority);
        item["vector"] = root.Vector;
        item["entry"] = root.Entry;
        item["worst"] = root.Worst.Value;
        item["certainty"] = std::string(StackCertaintyKey(root.Worst.Certainty));
        item["withAddressTaken"] = OptionalJson(root.Worst.WithAddressTaken);
        interrupts.push_back(std::move(item));
    }
    json["withOneInterrupt"] = stack.WithOneInterrupt.Value;
    json["worst"] = stack.Worst.Value;
    const std::optional<unsigned> percent = stack.Worst.Certainty == StackCertainty::Exact
                                                ? Percent(stack.Worst.Value, stack.Capacity)
                                                : std::nullopt;
    json["percent"] = percent ? Json(*percent) : Json(nullptr);
    json["certainty"] = std::string(StackCertaintyKey(stack.Worst.Certainty));
    json["exact"] = stack.Worst.Certainty == StackCertainty::Exact;
    json["boundWithAddressTaken"] = OptionalJson(stack.Worst.WithAddressTaken);
    json["worstPath"] = NamesJson(graph, stack.WorstPath);
    json["indirectCalls"] = PlacesJson(graph, stack.PointerCalls, false);
    Json& recursion = json["recursion"] = Json::array();
    for (const std::vector<std::uint32_t>& cycle : stack.Recursion)
        recursion.push_back(NamesJson(graph, cycle));
    json["stackRewrites"] = PlacesJson(graph, stack.StackRewrites, false);
    json["unlinkedCalls"] = PlacesJson(graph, stack.UnlinkedCalls, true);
    json["unknownTargets"] = PlacesJson(graph, stack.UnknownTargets, true);
    json["addressTaken"] = NamesJson(graph, stack.AddressTaken);
    Json& candidateCycles = json["candidateCycles"] = Json::array();
    for (const std::vector<std::uint32_t>& cycle : stack.CandidateCycles)
        candidateCycles.push_back(NamesJson(graph, cycle));
    return json;
}

// ---------------------------------------------------------------------------------------------

StackBudgetCheck CheckStackBudget(const CallGraph& graph, std::uint64_t hundredths) {
    const StackAnalysis& stack = graph.Stack;
    const std::string limit = "--max-stack-percent " + HundredthsText(hundredths);
    StackBudgetCheck check;
    if (!stack.Capacity || *stack.Capacity == 0) {
        check.Fails = true;
        check.Lines.push_back(limit + " cannot be checked: the stack's capacity is " +
                              CapacitySourceText(stack));
        return check;
    }
    const std::uint64_t capacity = *stack.Capacity;
    auto above = [&](std::uint64_t value) { return value * 10000 > hundredths * capacity; };
    const std::optional<std::uint64_t> checked = CheckedFigure(stack.Worst);
    if (!checked) {
        check.Fails = true;
        const std::vector<std::string> doubts = StackUncertaintyLines(graph);
        const std::string why = doubts.empty() ? std::string() : doubts.front();
        if (above(stack.Worst.Value)) {
            check.Lines.push_back("the stack is at least " + AgainstCapacity(stack.Worst.Value, stack) +
                                  ", more than " + limit);
        } else if (stack.Worst.Certainty == StackCertainty::Unbounded) {
            check.Lines.push_back(limit + " cannot be checked: the stack has " + why + " (at least " +
                                  StackUnitText(stack.Unit, stack.Worst.Value) + ")");
        } else {
            check.Lines.push_back(limit + " cannot be checked: the stack is at least " +
                                  StackUnitText(stack.Unit, stack.Worst.Value) + "; " + why);
        }
        return check;
    }
    if (stack.Worst.Certainty == StackCertainty::Bound) {
        check.Lines.push_back(
            "note: the stack checked is " + StackUnitText(stack.Unit, *checked) +
            ", a bound: the calls through pointers are taken to reach any routine whose address "
            "the code takes");
    }
    if (above(*checked)) {
        check.Fails = true;
        check.Lines.push_back("the stack's worst is " + AgainstCapacity(*checked, stack) + ", more than " +
                              limit);
    }
    return check;
}

// ---------------------------------------------------------------------------------------------

StackTotals StackTotalsOf(const CallGraph& graph) {
    return StackTotals{graph.Stack.Unit, graph.Stack.Capacity, graph.Stack.MainWorst, graph.Stack.Worst};
}

std::optional<StackTotals> StackTotalsFromJson(const nlohmann::json& report) {
    if (!report.is_object()) throw std::runtime_error("the report is no JSON object");
    const auto found = report.find("stack");
    if (found == report.end() || found->is_null()) return std::nullopt;
    const nlohmann::json& stack = *found;
    if (!stack.is_object()) throw std::runtime_error("\"stack\" is no object");
    auto number = [&stack](const char* key, bool optional) -> std::optional<std::uint64_t> {
        const auto value = stack.find(key);
        if (value == stack.end() || value->is_null()) {
            if (optional) return std::nullopt;
            throw std::runtime_error(std::string("\"stack\".\"") + key + "\" is missing");
        }
        if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<std::int64_t>() >= 0))
            throw std::runtime_error(std::string("\"stack\".\"") + key + "\" is no number of 0 or more");
        return value->get<std::uint64_t>();
    };
    auto certainty = [&stack](const char* key) {
        const auto value = stack.find(key);
        if (value == stack.end() || !value->is_string())
            throw std::runtime_error(std::string("\"stack\".\"") + key + "\" is missing");
        const std::string text = value->get<std::string>();
        for (const StackCertainty c :
             {StackCertainty::Exact, StackCertainty::Bound, StackCertainty::Unbounded}) {
            if (text == StackCertaintyKey(c)) return c;
        }
        throw std::runtime_error(std::string("\"stack\".\"") + key +
                                 "\" is neither \"exact\", \"bound\" nor \"unbounded\"");
    };
    StackTotals totals;
    const auto unit = stack.find("unit");
    if (unit == stack.end() || !unit->is_string() ||
        (unit->get<std::string>() != "levels" && unit->get<std::string>() != "bytes"))
        throw std::runtime_error("\"stack\".\"unit\" is neither \"levels\" nor \"bytes\"");
    totals.Unit = unit->get<std::string>() == "levels" ? StackUnit::Levels : StackUnit::Bytes;
    totals.Capacity = number("capacity", true);
    totals.Worst =
        StackFigure{certainty("certainty"), *number("worst", false), number("boundWithAddressTaken", true)};
    if (const std::optional<std::uint64_t> main = number("main", true))
        totals.Main = StackFigure{certainty("mainCertainty"), *main, number("mainWithAddressTaken", true)};
    return totals;
}

std::vector<std::string> StackChangeLines(const std::optional<StackTotals>& before,
                                          const StackTotals& after) {
    auto against = [](const StackFigure& figure, StackUnit unit,
                      const std::optional<std::uint64_t>& capacity) {
        if (figure.Certainty == StackCertainty::Exact && capacity)
            return Number(figure.Value) + " of " + StackUnitText(unit, *capacity);
        return StackFigureText(figure, unit);
    };
    if (!before)
        return {"Stack " + against(after.Worst, after.Unit, after.Capacity) + "; the baseline has no stack"};
    if (before->Unit != after.Unit || before->Capacity != after.Capacity ||
        before->Worst.Certainty != StackCertainty::Exact || after.Worst.Certainty != StackCertainty::Exact) {
        return {"Stack " + against(before->Worst, before->Unit, before->Capacity) + " -> " +
                against(after.Worst, after.Unit, after.Capacity)};
    }
    std::string line = "Stack " + Number(before->Worst.Value) + " -> " + Number(after.Worst.Value);
    line += after.Capacity ? " of " + StackUnitText(after.Unit, *after.Capacity)
                           : " " + std::string(UnitKey(after.Unit));
    return {line};
}

// ---------------------------------------------------------------------------------------------

std::optional<std::uint32_t> CallNodeOfRoutine(const CallGraph& graph, const ProgramRow& row) {
    if (row.Entry >= graph.NodeOfProcedure.size()) return std::nullopt;
    const std::optional<std::uint32_t> node = graph.NodeOfProcedure[row.Entry];
    if (!node || *node >= graph.Nodes.size()) return std::nullopt;
    return node;
}

std::optional<StackFigure> RoutineStackFigure(const CallGraph& graph, const ProgramRow& row) {
    const std::optional<std::uint32_t> node = CallNodeOfRoutine(graph, row);
    if (!node || !graph.Nodes[*node].HasCode) return std::nullopt;
    const CallNode& item = graph.Nodes[*node];
    return StackFigure{item.Certainty, item.Worst, std::nullopt};
}

std::optional<std::uint64_t> RoutineFrame(const CallGraph& graph, const ProgramRow& row) {
    const std::optional<std::uint32_t> node = CallNodeOfRoutine(graph, row);
    if (!node || !graph.Nodes[*node].HasCode) return std::nullopt;
    const std::uint64_t frame = graph.Nodes[*node].Frame;
    if (graph.Stack.Unit == StackUnit::Levels && frame == 0) return std::nullopt;
    return frame;
}

void SortRoutineRows(std::vector<ProgramRow>& rows, const CallGraph& graph, RoutineStackOrder order) {
    if (rows.size() < 2) return;
    // Each row's key once: its rank (0 no bound, 1 a figure, 2 no code) and its value.
    struct Key {
        int rank = 2;
        std::uint64_t value = 0;
    };
    std::vector<Key> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<std::uint32_t> node = CallNodeOfRoutine(graph, rows[i]);
        if (!node || !graph.Nodes[*node].HasCode) continue;
        const CallNode& item = graph.Nodes[*node];
        if (order == RoutineStackOrder::Frame) {
            keys[i] = Key{1, item.Frame};
        } else {
            keys[i] = Key{item.Certainty == StackCertainty::Unbounded ? 0 : 1, item.Worst};
        }
    }
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        const Key& x = keys[std::size_t(i)];
        const Key& y = keys[std::size_t(j)];
        if (x.rank != y.rank) return x.rank < y.rank ? -1 : 1;
        if (x.value != y.value) return x.value > y.value ? -1 : 1;
        const ProgramRow& a = rows[std::size_t(i)];
        const ProgramRow& b = rows[std::size_t(j)];
        int result = CompareOrderText(a.Name, b.Name);
        if (result == 0) result = CompareOrderText(a.Module, b.Module);
        return result;
    };
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        std::swap(rows[std::size_t(i)], rows[std::size_t(j)]);
        std::swap(keys[std::size_t(i)], keys[std::size_t(j)]);
    };
    QuickSortScheme(0, std::ptrdiff_t(rows.size()) - 1, compare, swap);
}

// ---------------------------------------------------------------------------------------------

CapacityLinePart StackCapacityPart(const CallGraph& graph) {
    const StackAnalysis& stack = graph.Stack;
    // Where room is short, the stack goes after ROM and before RAM.
    constexpr unsigned Weight = 2;
    if (stack.Worst.Certainty != StackCertainty::Exact)
        return {"Stack " + StackFigureText(stack.Worst, stack.Unit), std::nullopt, Weight};
    return {"Stack " + AgainstCapacity(stack.Worst.Value, stack), Percent(stack.Worst.Value, stack.Capacity),
            Weight};
}

std::vector<std::string> StackTooltipLines(const CallGraph& graph, const std::string& deviceName) {
    const StackAnalysis& stack = graph.Stack;
    std::vector<std::string> lines;
    if (stack.Main)
        lines.push_back("From main: " + StackFigureText(stack.MainWorst, stack.Unit) + ": " +
                        StackPathText(graph, stack.MainPath));
    for (const InterruptRoot& root : stack.Interrupts) {
        std::string line =
            "In the " + InterruptText(graph, root) + ": " + StackFigureText(root.Worst, stack.Unit);
        if (root.Entry != 0) line += " and " + StackUnitText(stack.Unit, root.Entry) + " to enter it";
        lines.push_back(line + ": " + StackPathText(graph, root.Path));
    }
    if (!stack.Interrupts.empty())
        lines.push_back("With every interrupt nested: " + StackFigureText(stack.Worst, stack.Unit));
    lines.push_back("Capacity: " + (stack.Capacity ? StackUnitText(stack.Unit, *stack.Capacity) + ", " +
                                                         CapacitySourceText(stack)
                                                   : CapacitySourceText(stack)));
    const std::vector<std::string> doubts = StackUncertaintyLines(graph);
    if (doubts.empty()) lines.push_back("Exact: nothing that main or an interrupt reaches is uncertain.");
    for (const std::string& doubt : doubts) lines.push_back("Not exact: " + doubt + ".");
    const std::string_view overflow = StackOverflowText(StackOverflowEffectOf(stack.Family, deviceName));
    if (!overflow.empty()) lines.emplace_back(overflow);
    return lines;
}

}  // namespace kavrel
