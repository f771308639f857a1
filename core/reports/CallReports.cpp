// The call graph and the stack as the reports show them: --calls, the summary's stack, the JSON "stack"
// object, the stack budget, two builds' stacks compared, and the capacity line's stack part.
#include "core/reports/CallReports.h"

#include "core/calls/HardwareStack.h"
#include "core/reports/CapacityTexts.h"
#include "core/reports/OrderNames.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "core/text/QuickSortScheme.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kavrel {

namespace {

// Turns a finished CallGraph, and the StackAnalysis it carries, into what users read: table rows,
// a text report, CSV, JSON, summary and tooltip lines, and a budget verdict. CallRowsOf gathers
// the edges into one row per node, SortCallRows orders the rows, and the text and CSV writers
// render them through CallCellText. The stack functions read graph.stack directly, and
// StackUncertaintyLines gives the summary, the tooltip and the budget check the same doubts. Rows
// hold pointers into graph.edges, so the graph must outlive them unchanged. StackTotalsFromJson
// reads back keys that StackJson writes, so the two must change together.
constexpr std::size_t ColumnGap = 3;
// The places a sentence names at most; the rest are counted.
constexpr std::size_t PlacesNamed = 8;
// The callers a row of the text report names at most.
constexpr std::size_t CallersNamed = 4;

std::string Number(std::uint64_t value) { return std::to_string(value); }

// The separator goes in once there is text before it, so an empty list gives an empty string and
// one part stands alone. An empty part at the front therefore leaves no separator behind it.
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
    // With 11 places the loop stops after 8, and the rest below becomes " and 3 more"; with
    // exactly 8 nothing is added.
    for (std::size_t i = 0; i < places.size() && i < PlacesNamed; ++i)
        texts.push_back(CallNodeText(graph, places[i].node) + " at " + AddressText(places[i].address));
    std::string text = Joined(texts, ", ");
    if (places.size() > PlacesNamed) text += " and " + Number(places.size() - PlacesNamed) + " more";
    return text;
}

// The same cut as PlacesText, for lists that are nodes without an address of their own, such as
// the routines whose address the code takes.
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
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a certainty is added. Unbounded breaks out to the return below, which also gives the
    // function a result on every path.
    switch (figure.certainty) {
        case StackCertainty::Exact:
            return Number(figure.value);
        case StackCertainty::Bound:
            return "at least " + Number(figure.value);
        case StackCertainty::Unbounded:
            break;
    }
    return "no bound (at least " + Number(figure.value) + ")";
}

// These two words go into the report's title, the CSV and the JSON, and StackTotalsFromJson
// accepts exactly these two when it reads a baseline. A changed word here would make it refuse
// reports written before.
std::string_view UnitKey(StackUnit unit) { return unit == StackUnit::Levels ? "levels" : "bytes"; }

// A fixed key for programs that read the JSON; CapacitySourceText is its counterpart for people,
// so its sentences can be reworded without touching the JSON.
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
    switch (stack.capacitySource) {
        case StackCapacitySource::HardwareStack:
            return "the device's hardware stack";
        case StackCapacitySource::DynamicRam:
            return "the build log's dynamic RAM";
        case StackCapacitySource::StackLimit:
            return "SPLIM less the initial W15, as main sets them";
        case StackCapacitySource::Unknown:
            break;
    }
    // The order of the reasons matters. Without a family nothing more specific can be said, so
    // that is tested first; then a stack counted in levels lacks its device, and what remains is a
    // stack in bytes, whose capacity would have come from the build log.
    if (stack.family == DeviceFamily::Unknown) return "not known: the device family is not known";
    if (stack.unit == StackUnit::Levels) return "not known: the device is not known";
    return "not known: no build log gives the dynamic RAM";
}

// "13 of 31 levels (42%)", "44 bytes" without a capacity.
std::string AgainstCapacity(std::uint64_t value, const StackAnalysis& stack) {
    // Without a capacity there is nothing to compare with, so the bare figure is the whole text.
    // The unit is written once, after the capacity, and so its singular or plural follows the
    // capacity and not the value.
    if (!stack.capacity) return StackUnitText(stack.unit, value);
    std::string text = Number(value) + " of " + StackUnitText(stack.unit, *stack.capacity);
    if (const std::optional<unsigned> percent = Percent(value, stack.capacity))
        text += " (" + Number(*percent) + "%)";
    return text;
}

// The priority is left out when it is empty, since "( priority)" would say nothing.
std::string InterruptText(const CallGraph& graph, const InterruptRoot& root) {
    std::string text = "interrupt " + CallNodeText(graph, root.node);
    if (!root.priority.empty()) text += " (" + root.priority + " priority)";
    return text;
}

// main and the interrupt routines are entered by the hardware: that is said first. At most `most`
// names, and how many more.
std::string CallersText(const CallGraph& graph, const CallRow& row, std::size_t most) {
    std::vector<std::string> names;
    if (graph.stack.main == row.node) names.push_back("(reset)");
    // Every root is looked at without stopping at the first match, because one routine may serve
    // several vectors, and each vector is then named.
    for (const InterruptRoot& root : graph.stack.interrupts) {
        if (root.node == row.node) names.push_back("(interrupt vector " + AddressText(root.vector) + ")");
    }
    for (const std::uint32_t caller : row.callers) names.push_back(CallNodeText(graph, caller));
    // The hardware's entries were put in first, so they survive the cut. With most = 4 and 7
    // names, 4 are written and " and 3 more" follows; the count is taken before resize, which
    // would lose it.
    if (names.size() <= most) return Joined(names, ", ");
    const std::size_t more = names.size() - most;
    names.resize(most);
    return Joined(names, ", ") + " and " + Number(more) + " more";
}

// The node's unit/module as the views show it: a routine or label whose unit/module was not found is
// "_Unknown__"'s, as in the Routines view; code outside routines belongs to none.
std::string_view NodeUnit(const CallNode& node) {
    // The result is a view into the node or into a constant, so it must not outlive the graph.
    // Code outside routines gives an empty view, which keeps it apart from a routine whose unit
    // was not found.
    if (node.kind == CallNodeKind::Code) return {};
    return node.unit.empty() ? std::string_view(UnknownUnit) : std::string_view(node.unit);
}

// What a row's callee is when it is not a plain call.
std::string CalleeText(const CallGraph& graph, const CallRow& row, std::uint32_t callee) {
    // One caller can reach the same callee by several edges, for example a call and a jump, while
    // the row lists that callee once. Both flags are therefore gathered over all the edges before
    // a suffix is chosen.
    bool call = false, named = false;
    for (const CallEdge* out : row.out) {
        const CallEdge& edge = *out;
        if (edge.to != callee) continue;
        call = call || edge.kind == CallEdgeKind::Call || edge.kind == CallEdgeKind::Unresolved;
        named = named || edge.kind == CallEdgeKind::NamedCall || edge.kind == CallEdgeKind::NamedJump;
    }
    std::string text = CallNodeText(graph, callee);
    // A callee without code in the listing is told first, whatever the edges are. After that a
    // plain call wins over the rest and needs no suffix, then a named target wins over a jump: a
    // routine both called and jumped to reads as called.
    if (!graph.nodes[callee].hasCode) return text + " (not in the listing)";
    if (call) return text;
    return text + (named ? " (named)" : " (jump)");
}

// Serves the edges that lead to no node, which CallRowsOf puts into row.unknown. For the two
// pointer kinds the address of the instruction is shown, as there is no target name to give; the
// others show edge.target.
std::string UnknownCalleeText(const CallEdge& edge) {
    switch (edge.kind) {
        case CallEdgeKind::PointerCall:
            return "through a pointer at " + AddressText(edge.address);
        case CallEdgeKind::PointerJump:
            return "jump through a register at " + AddressText(edge.address);
        case CallEdgeKind::Unlinked:
            return edge.target + " (never linked)";
        default:
            break;
    }
    return edge.target + " (not in the listing)";
}

// The address is written as a number, not as the "$02AC" of the texts, so that a reader need not
// parse it. withTarget is false for the lists where a target would tell nothing, pointer calls and
// stack rewrites, and the key is then absent.
Json PlacesJson(const CallGraph& graph, const std::vector<StackPlace>& places, bool withTarget) {
    Json list = Json::array();
    for (const StackPlace& place : places) {
        Json json = Json::object();
        json["routine"] = JsonText(CallNodeText(graph, place.node));
        json["address"] = place.address;
        if (withTarget) json["target"] = JsonText(place.target);
        list.push_back(std::move(json));
    }
    return list;
}

// Keeps the order of the nodes, which matters where the list is a path or a cycle.
Json NamesJson(const CallGraph& graph, const std::vector<std::uint32_t>& nodes) {
    Json list = Json::array();
    for (const std::uint32_t node : nodes) list.push_back(JsonText(CallNodeText(graph, node)));
    return list;
}

// An absent value becomes null and not 0, since 0 is a figure that a program could have.
Json OptionalJson(const std::optional<std::uint64_t>& value) { return value ? Json(*value) : Json(nullptr); }

// The figure a budget can check: an exact one, or a bound's figure with the routines whose address
// the code takes.
std::optional<std::uint64_t> CheckedFigure(const StackFigure& figure) {
    // A bound without withAddressTaken gives nothing, just as an unbounded figure does: its value
    // is a least figure, and a budget met by a least figure proves nothing. CheckStackBudget
    // treats the empty result as "cannot be checked".
    if (figure.certainty == StackCertainty::Exact) return figure.value;
    if (figure.certainty == StackCertainty::Bound) return figure.withAddressTaken;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string CallNodeText(const CallGraph& graph, std::uint32_t node) {
    // node must be an index into graph.nodes; it is not checked here. A node without a name is
    // told by its address, as in "code at $02AC", so the text is never empty and can stand in sort
    // keys, paths and JSON names.
    const CallNode& item = graph.nodes[node];
    if (!item.name.empty()) return item.name;
    return "code at " + AddressText(item.address);
}

// Levels have a singular, so 1 gives "1 level" while 0 and 2 give "0 levels" and "2 levels".
std::string StackUnitText(StackUnit unit, std::uint64_t value) {
    if (unit == StackUnit::Bytes) return Number(value) + " bytes";
    return Number(value) + (value == 1 ? " level" : " levels");
}

// The same three wordings as FigureValueText, but with the unit: the table names its unit in the
// title, while these texts stand alone in a summary row or a tooltip.
std::string StackFigureText(const StackFigure& figure, StackUnit unit) {
    switch (figure.certainty) {
        case StackCertainty::Exact:
            return StackUnitText(unit, figure.value);
        case StackCertainty::Bound:
            return "at least " + StackUnitText(unit, figure.value);
        case StackCertainty::Unbounded:
            break;
    }
    return "no bound (at least " + StackUnitText(unit, figure.value) + ")";
}

// The key is written to CSV and JSON, and StackTotalsFromJson finds the certainty again by
// comparing with this function's result, so writer and reader stay in step. Reports saved earlier
// still hold the old words if one is changed.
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

// Gives the nodes in the order of the path, the outermost first, and an empty text for an empty
// path; WorstPathText relies on the latter when there is no main path.
std::string StackPathText(const CallGraph& graph, const std::vector<std::uint32_t>& path) {
    std::vector<std::string> names;
    for (const std::uint32_t node : path) names.push_back(CallNodeText(graph, node));
    return Joined(names, " -> ");
}

namespace {

// The path to the deepest point as main's path, then each interrupt's on top of it: "main -> A -> B
// + Timer1Interrupt + UART1RXInterrupt -> UART1_Data_Ready", so that no interrupt reads as called.
std::string WorstPathText(const CallGraph& graph, const StackAnalysis& stack) {
    const std::vector<std::uint32_t>& path = stack.worstPath;
    // The first mainPath.size() nodes are taken as main's part by count, without comparing them,
    // so worstPath has to begin with mainPath. The minimum keeps the copy below inside worstPath
    // when it is the shorter one.
    std::size_t end = std::min(stack.mainPath.size(), path.size());
    std::string text =
        StackPathText(graph, std::vector<std::uint32_t>(path.begin(), path.begin() + std::ptrdiff_t(end)));
    // Take a main path of 3 nodes and a worst path of 6. The first round matches an interrupt's
    // path of 1 node at index 3, the second one of 2 nodes at index 4, and end reaches 6. Each
    // round moves on by at least one node, because length is either the whole rest or the size of
    // a path that is not empty, so the loop ends.
    while (end < path.size()) {
        // The interrupt whose path begins here; what no interrupt's path begins goes on to the end.
        std::size_t length = path.size() - end;
        // An interrupt counts only when its whole path stands here, not just its first node. The
        // size is tested before std::equal, which would otherwise read past the end of the worst
        // path.
        for (const InterruptRoot& root : stack.interrupts) {
            if (!root.path.empty() && root.path.size() <= length && root.path.front() == path[end] &&
                std::equal(root.path.begin(), root.path.end(), path.begin() + std::ptrdiff_t(end))) {
                length = root.path.size();
                break;
            }
        }
        // Without a main path the text is still empty at the first interrupt, and so it does not
        // begin with " + ".
        if (!text.empty()) text += " + ";
        text += StackPathText(graph, std::vector<std::uint32_t>(path.begin() + std::ptrdiff_t(end),
                                                                path.begin() + std::ptrdiff_t(end + length)));
        end += length;
    }
    return text;
}

}  // namespace

std::string CycleText(const CallGraph& graph, const std::vector<std::uint32_t>& cycle) {
    // A cycle comes closed, its first node repeated at the end: A, A is a routine that calls
    // itself, and A, B, A is two routines calling each other. Longer ones are written as a path,
    // "A -> B -> C -> A". The cycle must hold at least one node, since front() is read unchecked.
    if (cycle.size() <= 2) return CallNodeText(graph, cycle.front()) + " calls itself";
    if (cycle.size() == 3)
        return CallNodeText(graph, cycle[0]) + " calls " + CallNodeText(graph, cycle[1]) + ", which calls " +
               CallNodeText(graph, cycle[0]);
    return StackPathText(graph, cycle);
}

// Each line is one reason why the worst figure is not exact, and an empty result is what the
// summary and the tooltip report as exact. The order is part of the contract: rewrites and
// recursion, the lines that begin with "no bound: ", come first, and CheckStackBudget quotes the
// first line inside a sentence.
std::vector<std::string> StackUncertaintyLines(const CallGraph& graph) {
    const StackAnalysis& stack = graph.stack;
    std::vector<std::string> lines;
    std::vector<std::uint32_t> rewriters;
    // A routine that rewrites the return stack at several places gets one line. The linear search
    // keeps the order in which the routines were first met, which a set would not.
    for (const StackPlace& place : stack.stackRewrites) {
        if (std::find(rewriters.begin(), rewriters.end(), place.node) == rewriters.end())
            rewriters.push_back(place.node);
    }
    for (const std::uint32_t node : rewriters)
        lines.push_back("no bound: " + CallNodeText(graph, node) + " rewrites the return stack");
    for (const std::vector<std::uint32_t>& cycle : stack.recursion)
        lines.push_back("no bound: " + CycleText(graph, cycle));
    // The count of pointer calls is followed by at most one line on what they might reach: that
    // nothing is known, that a cycle would arise, or the figure if every routine whose address is
    // taken could be the target. Cycles are tested before the figure, because with a possible
    // cycle no figure is a limit.
    if (!stack.pointerCalls.empty()) {
        const std::size_t count = stack.pointerCalls.size();
        lines.push_back(Number(count) + (count == 1 ? " call" : " calls") +
                        " through a pointer: " + PlacesText(graph, stack.pointerCalls));
        if (stack.addressTaken.empty()) {
            lines.push_back("the code takes no routine's address: where the pointers go is not known");
        } else if (!stack.candidateCycles.empty()) {
            std::vector<std::string> cycles;
            for (const std::vector<std::uint32_t>& cycle : stack.candidateCycles)
                cycles.push_back(CycleText(graph, cycle));
            lines.push_back("no bound if the pointers reach any routine whose address the code takes: " +
                            Joined(cycles, "; ") + " (" + NodesText(graph, stack.addressTaken) + ")");
        } else if (stack.worst.withAddressTaken) {
            lines.push_back(StackUnitText(stack.unit, *stack.worst.withAddressTaken) +
                            " if the pointers reach any routine whose address the code takes (" +
                            NodesText(graph, stack.addressTaken) + ")");
        }
    }
    // From here on there is a line for every place, not for every routine, since the target and
    // the address differ from place to place.
    for (const StackPlace& place : stack.unlinkedCalls)
        lines.push_back(CallNodeText(graph, place.node) + " calls " + place.target + " at " +
                        AddressText(place.address) + ", which was never linked");
    for (const StackPlace& place : stack.unknownTargets)
        lines.push_back(CallNodeText(graph, place.node) + " goes to " + place.target + " at " +
                        AddressText(place.address) + ", which the listing does not hold");
    for (const StackPlace& place : stack.unknownFrames)
        lines.push_back(CallNodeText(graph, place.node) +
                        " pushes a number of times that a register holds, at " + AddressText(place.address));
    return lines;
}

// ---------------------------------------------------------------------------------------------

std::optional<CallOrder> CallOrderFromText(std::string_view text) {
    // The index found in CallOrderNames is cast to the enum, so the names must stand in the order
    // of the enumerators. CallsJson goes the other way with the same table. Text that matches no
    // name gives nullopt.
    const std::optional<int> index = OrderIndexFromText(text, CallOrderNames);
    return index ? std::optional<CallOrder>(CallOrder(*index)) : std::nullopt;
}

// Returns a row for every node, also for those without edges, and row n is node n, which lets the
// edges be filed by index. That holds only until the rows are filtered or sorted; afterwards
// row.node is the way back to the graph.
std::vector<CallRow> CallRowsOf(const CallGraph& graph) {
    std::vector<CallRow> rows(graph.nodes.size());
    for (std::uint32_t n = 0; n < rows.size(); ++n) rows[n].node = n;
    // Three calls from A to B give B a single caller and A a single callee, in the order first
    // met, while row.out keeps all three edges. Each insertion searches the list, so the cost
    // grows with the number of different neighbours.
    auto addOnce = [](std::vector<std::uint32_t>& list, std::uint32_t node) {
        if (std::find(list.begin(), list.end(), node) == list.end()) list.push_back(node);
    };
    for (const CallEdge& edge : graph.edges) {
        rows[edge.from].out.push_back(&edge);
        // An edge that leads to a node appears on both sides, as a callee of one row and a caller
        // of the other. An edge without one has no other side and is kept whole, because its kind,
        // target and address are all that can be shown of it.
        if (edge.to) {
            addOnce(rows[edge.from].callees, *edge.to);
            addOnce(rows[*edge.to].callers, edge.from);
        } else {
            rows[edge.from].unknown.push_back(&edge);
        }
    }
    return rows;
}

std::vector<CallRow> CallRowsOf(const CallGraph& graph, std::string_view selectedUnit) {
    // The rows are built for the whole graph first and filtered after, so a row that stays still
    // names callers and callees from units that are filtered out.
    std::vector<CallRow> rows = CallRowsOf(graph);
    if (selectedUnit == AllUnits) return rows;
    std::erase_if(rows, [&](const CallRow& row) {
        const CallNode& node = graph.nodes[row.node];
        // Code outside routines belongs to no unit, so choosing a single unit drops it,
        // UnknownUnit included. It stays under AllWithoutUnknown, because having no unit is not
        // the same as having one that was not found.
        if (node.kind == CallNodeKind::Code) return selectedUnit != AllWithoutUnknown;
        const std::string_view module = NodeUnit(node);
        if (module == selectedUnit) return false;
        // What is left here does not match the selection by name. It stays only if the selection
        // is AllWithoutUnknown and the unit is known.
        return !(selectedUnit == AllWithoutUnknown && module != UnknownUnit);
    });
    return rows;
}

void SortCallRows(std::vector<CallRow>& rows, const CallGraph& graph, CallOrder order) {
    if (rows.size() < 2) return;
    // The texts are made once, since a sort compares each row many times. They are indexed by node
    // and not by row position, so they stay right while the rows move and swap need not touch
    // them.
    std::vector<std::string> names(graph.nodes.size());
    for (const CallRow& row : rows) names[row.node] = CallNodeText(graph, row.node);
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        const CallNode& x = graph.nodes[rows[std::size_t(i)].node];
        const CallNode& y = graph.nodes[rows[std::size_t(j)].node];
        const std::string& xName = names[rows[std::size_t(i)].node];
        const std::string& yName = names[rows[std::size_t(j)].node];
        int result = 0;
        switch (order) {
            case CallOrder::Name:
                break;
            case CallOrder::Stack: {
                // Unbounded nodes come first whatever their value, because it is merely a least
                // figure. Among the others the larger worst comes first: an unbounded 3 stands
                // before a 12, and the 12 before a 7.
                const bool xUnbounded = x.certainty == StackCertainty::Unbounded;
                const bool yUnbounded = y.certainty == StackCertainty::Unbounded;
                if (xUnbounded != yUnbounded)
                    result = xUnbounded ? -1 : 1;
                else if (x.worst != y.worst)
                    result = x.worst > y.worst ? -1 : 1;
                break;
            }
            case CallOrder::Unit:
                result = CompareOrderText(NodeUnit(x), NodeUnit(y));
                break;
        }
        // Ties fall through to name, then unit, then address, so two rows with the same name in
        // the same unit still have a fixed order. For CallOrder::Name this is the whole
        // comparison.
        if (result == 0) result = CompareOrderText(xName, yName);
        if (result == 0) result = CompareOrderText(NodeUnit(x), NodeUnit(y));
        if (result == 0 && x.address != y.address) result = x.address < y.address ? -1 : 1;
        return result;
    };
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        std::swap(rows[std::size_t(i)], rows[std::size_t(j)]);
    };
    // The scheme works on positions: compare and swap both look at what stands at i and j at that
    // moment. The upper bound is the last index, not the size, and it is signed.
    QuickSortScheme(0, std::ptrdiff_t(rows.size()) - 1, compare, swap);
}

std::string CallCellText(const CallGraph& graph, const CallRow& row, CallColumn column) {
    const CallNode& node = graph.nodes[row.node];
    switch (column) {
        case CallNameColumn:
            return CallNodeText(graph, row.node);
        case CallUnitColumn:
            return std::string(NodeUnit(node));
        case CallAddressColumn:
            return AddressText(node.address);
        case CallFrameColumn:
            return Number(node.frame);
        case CallStackColumn:
            // The third member, the figure with the routines whose address is taken, is not kept
            // for single nodes and FigureValueText does not read it.
            return FigureValueText(StackFigure{node.certainty, node.worst, std::nullopt});
        case CallCallersColumn:
            // The two extra places leave room for entries made by the hardware, "(reset)" or an
            // interrupt vector, which CallersText puts ahead of the callers.
            return CallersText(graph, row, row.callers.size() + 2);
        case CallCalleesColumn: {
            std::vector<std::string> names;
            // Known callees come first, each once, then the unknown ones, one for every edge: two
            // calls through pointers at different addresses are two entries.
            for (const std::uint32_t callee : row.callees) names.push_back(CalleeText(graph, row, callee));
            for (const CallEdge* edge : row.unknown) names.push_back(UnknownCalleeText(*edge));
            return Joined(names, ", ");
        }
        case CallColumnCount:
            break;
    }
    // Reached for CallColumnCount, which is a count and no column, and for a value outside the
    // enum; both give an empty cell.
    return std::string();
}

TextReport CallsReport(const std::string& projectFileName, const CallGraph& graph,
                       const std::vector<CallRow>& rows, const std::string& selectedUnit) {
    // Every column ends at the sum of the longest texts (header included) up to it, plus a gap of 3
    // after each, as in the other reports.
    std::array<std::size_t, CallColumnCount> columnEnd{};
    // The widths start from the headers, so a table without rows or with short cells still has
    // room for its titles.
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
    // The widths become running ends. Two columns with longest texts of 10 and 6 get 13 and 9 with
    // the gap, and so end at 13 and 22. The loop must go from left to right, as each end adds the
    // one before it, already summed.
    for (std::size_t c = 0; c < CallColumnCount; ++c) {
        columnEnd[c] += ColumnGap;
        if (c >= 1) columnEnd[c] += columnEnd[c - 1];
    }
    // A column starts one place before the end of the one before it, so the longest line is the
    // last end less its gap of 3 and that one place. With ends of 13 and 22 the second column
    // starts at 12 and its 6 characters reach 18, which is 22 - 4.
    const std::string rule(columnEnd[CallColumnCount - 1] - 4, '-');
    // Generic because the headers and the rows' cells are arrays of different element types.
    // Blanks are added before a text, never after it, and the trailing ones that empty last cells
    // leave are taken off.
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
    report.title = "Calls of project \"" + ReportProjectName(projectFileName) + "\", unit \"" + selectedUnit +
                   "\" (stack in " + std::string(UnitKey(graph.stack.unit)) + ")";
    // The five lines besides the rows are the title, the header and the three rules.
    report.lines.reserve(rows.size() + 5);
    report.lines.push_back(report.title);
    report.lines.push_back(rule);
    report.lines.push_back(lineOf(CallTableHeaders));
    report.lines.push_back(rule);
    for (const auto& line : cells) report.lines.push_back(lineOf(line));
    report.lines.push_back(rule);
    return report;
}

void WriteCallsCsv(const CallGraph& graph, const std::vector<CallRow>& rows, std::ostream& out) {
    WriteCsvLine({"Name", "Unit/Module", "Address", "Frame", "Stack", "Certainty", "Callers", "Callees"},
                 out);
    // Stack is the bare number here and the certainty has a column of its own, unlike the table's
    // "at least 12", so that a spreadsheet can calculate with it. The fields must follow the order
    // of the header line above.
    for (const CallRow& row : rows) {
        const CallNode& node = graph.nodes[row.node];
        WriteCsvLine(
            {CallCellText(graph, row, CallNameColumn), std::string(NodeUnit(node)), AddressText(node.address),
             Number(node.frame), Number(node.worst), std::string(StackCertaintyKey(node.certainty)),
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
    document["stackUnit"] = std::string(UnitKey(graph.stack.unit));
    document["order"] = CallOrderNames[std::size_t(order)];
    // list refers to an element inside document. No key is added to document until the loop is
    // done, because an insertion can move the members of an object kept in a vector, as nlohmann's
    // ordered_json keeps them, and list would then dangle. The same holds for callees below.
    Json& list = document["routines"] = Json::array();
    // Indexed by the value of CallNodeKind, so the order must be that of the enumerators, and a
    // new kind needs a word here.
    static constexpr const char* kinds[] = {"routine", "label", "code"};
    for (const CallRow& row : rows) {
        const CallNode& node = graph.nodes[row.node];
        Json json = Json::object();
        json["name"] = JsonText(CallNodeText(graph, row.node));
        json["kind"] = kinds[int(node.kind)];
        json["unit"] = JsonText(std::string(NodeUnit(node)));
        json["address"] = node.address;
        json["frame"] = node.frame;
        json["worst"] = node.worst;
        json["certainty"] = std::string(StackCertaintyKey(node.certainty));
        json["callers"] = NamesJson(graph, row.callers);
        Json& callees = json["callees"] = Json::array();
        // Every edge is an entry with its own address, so a routine called from three places in
        // this one appears three times, while the callers above are named once each.
        for (const CallEdge* out : row.out) {
            const CallEdge& edge = *out;
            // Indexed by the value of CallEdgeKind: a kind added or moved in the enum must be
            // added or moved here too, or the words go to the wrong edges.
            static constexpr const char* edgeKinds[] = {"call",        "jump",      "pointerCall",
                                                        "pointerJump", "namedCall", "namedJump",
                                                        "unlinked",    "unresolved"};
            Json callee = Json::object();
            // The name is the node's if the edge leads to one, otherwise the target as the edge
            // holds it, and null if there is no target text, as may be the case for a call through
            // a pointer.
            callee["name"] = edge.to ? JsonText(CallNodeText(graph, *edge.to))
                                     : (edge.target.empty() ? Json(nullptr) : JsonText(edge.target));
            callee["kind"] = edgeKinds[int(edge.kind)];
            callee["address"] = edge.address;
            callees.push_back(std::move(callee));
        }
        list.push_back(std::move(json));
    }
    document["stack"] = StackJson(graph);
    return document;
}

// ---------------------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> StackSummaryRows(const CallGraph& graph) {
    const StackAnalysis& stack = graph.stack;
    std::vector<std::pair<std::string, std::string>> rows;
    // The capacity and the percentage appear only beside an exact figure. A least figure of 12 out
    // of 31 would read as 39% used, though the real use may be higher.
    std::string worst = stack.worst.certainty == StackCertainty::Exact
                            ? AgainstCapacity(stack.worst.value, stack)
                            : StackFigureText(stack.worst, stack.unit);
    rows.emplace_back("Stack", worst);
    rows.emplace_back("Stack capacity", stack.capacity ? StackUnitText(stack.unit, *stack.capacity) + ", " +
                                                             CapacitySourceText(stack)
                                                       : CapacitySourceText(stack));
    if (stack.main) {
        rows.emplace_back("Stack from main", StackFigureText(stack.mainWorst, stack.unit) + ": " +
                                                 StackPathText(graph, stack.mainPath));
    } else {
        rows.emplace_back("Stack from main", "no main routine found");
    }
    for (const InterruptRoot& root : stack.interrupts) {
        // The path names the routine; a long name in the label would push every value aside.
        std::string label = "Stack in interrupt";
        if (!root.priority.empty()) label += " (" + root.priority + ")";
        std::string value = StackFigureText(root.worst, stack.unit);
        // The levels or bytes that entering the interrupt takes are told apart from what its
        // routine needs, so that the figure can be compared with the routine's row in the table.
        // Nothing is said when entering costs 0.
        if (root.entry != 0) value += " and " + StackUnitText(stack.unit, root.entry) + " to enter it";
        rows.emplace_back(std::move(label), value + ": " + StackPathText(graph, root.path));
    }
    // With a single interrupt, "one at a time" and "all nested" are the same case, so this row
    // appears from two interrupts on.
    if (stack.interrupts.size() > 1)
        rows.emplace_back("Stack with one interrupt", StackFigureText(stack.withOneInterrupt, stack.unit));
    const std::vector<std::string> doubts = StackUncertaintyLines(graph);
    // Exactly one of the two labels appears: "Stack exact" when there are no doubts, otherwise
    // "Stack not exact" for each of them.
    if (doubts.empty())
        rows.emplace_back("Stack exact", "yes: nothing that main or an interrupt reaches is uncertain");
    for (const std::string& doubt : doubts) rows.emplace_back("Stack not exact", doubt);
    return rows;
}

// Eight headers for the eight fields of StackSummaryCsvFields, in the same order. Nothing but
// their position ties them together, so a column must be added to both.
std::vector<std::string> StackSummaryCsvHeaders() {
    return {"Stack unit",      "Stack capacity",           "Stack main",      "Stack worst", "Stack %",
            "Stack certainty", "Stack with address taken", "Stack worst path"};
}

std::vector<std::string> StackSummaryCsvFields(const CallGraph& graph) {
    const StackAnalysis& stack = graph.stack;
    // A percentage of a figure that is not exact would be too low, so the field stays empty then,
    // as it does when Percent gives nothing. The value itself is still written, with its certainty
    // in the next column but one after it.
    const std::optional<unsigned> percent = stack.worst.certainty == StackCertainty::Exact
                                                ? Percent(stack.worst.value, stack.capacity)
                                                : std::nullopt;
    return {std::string(UnitKey(stack.unit)),
            stack.capacity ? Number(*stack.capacity) : std::string(),
            stack.main ? Number(stack.mainWorst.value) : std::string(),
            Number(stack.worst.value),
            percent ? Number(*percent) : std::string(),
            std::string(StackCertaintyKey(stack.worst.certainty)),
            stack.worst.withAddressTaken ? Number(*stack.worst.withAddressTaken) : std::string(),
            WorstPathText(graph, stack)};
}

// Renders the graph in every form the summary can be asked for, so whoever prints the summary
// needs only the result and not the graph. The values follow the order of SummaryStack's members.
SummaryStack StackSummaryOf(const CallGraph& graph) {
    return SummaryStack{StackCapacityPart(graph), StackSummaryRows(graph), StackSummaryCsvHeaders(),
                        StackSummaryCsvFields(graph), StackJson(graph)};
}

// The "stack" object of both the calls report and the summary, and also the baseline that
// StackTotalsFromJson reads later. Missing figures are written as null rather than left out, so
// the keys are the same for every project.
Json StackJson(const CallGraph& graph) {
    const StackAnalysis& stack = graph.stack;
    Json json = Json::object();
    json["unit"] = std::string(UnitKey(stack.unit));
    json["capacity"] = OptionalJson(stack.capacity);
    json["capacitySource"] = std::string(CapacitySourceKey(stack.capacitySource));
    // main, mainCertainty and main's figure go together: the first two are null when there is no
    // main routine, and the reader asks for mainCertainty only if main is a number.
    json["main"] = stack.main ? Json(stack.mainWorst.value) : Json(nullptr);
    json["mainCertainty"] =
        stack.main ? Json(std::string(StackCertaintyKey(stack.mainWorst.certainty))) : Json(nullptr);
    json["mainWithAddressTaken"] = OptionalJson(stack.mainWorst.withAddressTaken);
    // As in CallsJson, the array is filled before the next key goes into json, since the reference
    // might not survive an insertion.
    Json& interrupts = json["interrupts"] = Json::array();
    for (const InterruptRoot& root : stack.interrupts) {
        Json item = Json::object();
        item["name"] = JsonText(CallNodeText(graph, root.node));
        item["priority"] = root.priority.empty() ? Json(nullptr) : Json(root.priority);
        item["vector"] = root.vector;
        item["entry"] = root.entry;
        item["worst"] = root.worst.value;
        item["certainty"] = std::string(StackCertaintyKey(root.worst.certainty));
        item["withAddressTaken"] = OptionalJson(root.worst.withAddressTaken);
        interrupts.push_back(std::move(item));
    }
    json["withOneInterrupt"] = stack.withOneInterrupt.value;
    json["worst"] = stack.worst.value;
    const std::optional<unsigned> percent = stack.worst.certainty == StackCertainty::Exact
                                                ? Percent(stack.worst.value, stack.capacity)
                                                : std::nullopt;
    json["percent"] = percent ? Json(*percent) : Json(nullptr);
    json["certainty"] = std::string(StackCertaintyKey(stack.worst.certainty));
    json["exact"] = stack.worst.certainty == StackCertainty::Exact;
    // The key differs from the "withAddressTaken" of the interrupts; StackTotalsFromJson looks it
    // up as "boundWithAddressTaken".
    json["boundWithAddressTaken"] = OptionalJson(stack.worst.withAddressTaken);
    json["worstPath"] = NamesJson(graph, stack.worstPath);
    json["indirectCalls"] = PlacesJson(graph, stack.pointerCalls, false);
    Json& recursion = json["recursion"] = Json::array();
    for (const std::vector<std::uint32_t>& cycle : stack.recursion)
        recursion.push_back(NamesJson(graph, cycle));
    json["stackRewrites"] = PlacesJson(graph, stack.stackRewrites, false);
    json["unlinkedCalls"] = PlacesJson(graph, stack.unlinkedCalls, true);
    json["unknownTargets"] = PlacesJson(graph, stack.unknownTargets, true);
    json["addressTaken"] = NamesJson(graph, stack.addressTaken);
    Json& candidateCycles = json["candidateCycles"] = Json::array();
    for (const std::vector<std::uint32_t>& cycle : stack.candidateCycles)
        candidateCycles.push_back(NamesJson(graph, cycle));
    return json;
}

// ---------------------------------------------------------------------------------------------

StackBudgetCheck CheckStackBudget(const CallGraph& graph, std::uint64_t hundredths) {
    const StackAnalysis& stack = graph.stack;
    const std::string limit = "--max-stack-percent " + HundredthsText(hundredths);
    StackBudgetCheck check;
    // A capacity of 0 is refused along with a missing one, since no percentage can be taken of it.
    if (!stack.capacity || *stack.capacity == 0) {
        check.fails = true;
        check.lines.push_back(limit + " cannot be checked: the stack's capacity is " +
                              CapacitySourceText(stack));
        return check;
    }
    const std::uint64_t capacity = *stack.capacity;
    // Compared by multiplying out, so no rounding decides. With a limit of 80% and 31 levels the
    // right side is 8000 * 31 = 248000: 25 levels give 250000 and are above, 24 give 240000 and
    // are not. A stack exactly at the limit passes.
    auto above = [&](std::uint64_t value) { return value * 10000 > hundredths * capacity; };
    const std::optional<std::uint64_t> checked = CheckedFigure(stack.worst);
    if (!checked) {
        check.fails = true;
        const std::vector<std::string> doubts = StackUncertaintyLines(graph);
        const std::string why = doubts.empty() ? std::string() : doubts.front();
        // Even without a figure to check, the least one may already be over the limit, and then
        // the answer is certain: any larger true figure is over it as well. That is tested first,
        // as it says more than "cannot be checked".
        if (above(stack.worst.value)) {
            check.lines.push_back("the stack is at least " + AgainstCapacity(stack.worst.value, stack) +
                                  ", more than " + limit);
        } else if (stack.worst.certainty == StackCertainty::Unbounded) {
            // The first doubt completes the sentence: "the stack has " followed by "no bound: A
            // calls itself". This is why StackUncertaintyLines puts those lines at the front.
            check.lines.push_back(limit + " cannot be checked: the stack has " + why + " (at least " +
                                  StackUnitText(stack.unit, stack.worst.value) + ")");
        } else {
            check.lines.push_back(limit + " cannot be checked: the stack is at least " +
                                  StackUnitText(stack.unit, stack.worst.value) + "; " + why);
        }
        return check;
    }
    // Only a bound with a figure for the address-taken routines gets this far. The note tells
    // which assumption the verdict rests on, and it is given whether the check passes or fails.
    if (stack.worst.certainty == StackCertainty::Bound) {
        check.lines.push_back(
            "note: the stack checked is " + StackUnitText(stack.unit, *checked) +
            ", a bound: the calls through pointers are taken to reach any routine whose address "
            "the code takes");
    }
    if (above(*checked)) {
        check.fails = true;
        check.lines.push_back("the stack's worst is " + AgainstCapacity(*checked, stack) + ", more than " +
                              limit);
    }
    return check;
}

// ---------------------------------------------------------------------------------------------

StackTotals StackTotalsOf(const CallGraph& graph) {
    return StackTotals{graph.stack.unit, graph.stack.capacity, graph.stack.mainWorst, graph.stack.worst};
}

// A report without a stack, its key absent or null, gives nullopt and is no error. A "stack" that
// is there but malformed throws std::runtime_error, with a message naming the key, rather than
// being compared as zeros.
std::optional<StackTotals> StackTotalsFromJson(const nlohmann::json& report) {
    if (!report.is_object()) throw std::runtime_error("the report is no JSON object");
    const auto found = report.find("stack");
    if (found == report.end() || found->is_null()) return std::nullopt;
    const nlohmann::json& stack = *found;
    if (!stack.is_object()) throw std::runtime_error("\"stack\" is no object");
    // For an optional key, absent and null mean the same, which matches what OptionalJson writes.
    // A required one throws instead, so a call with false returns a value or does not return.
    auto number = [&stack](const char* key, bool optional) -> std::optional<std::uint64_t> {
        const auto value = stack.find(key);
        if (value == stack.end() || value->is_null()) {
            if (optional) return std::nullopt;
            throw std::runtime_error(std::string("\"stack\".\"") + key + "\" is missing");
        }
        // nlohmann's parser stores a number of 0 or more as unsigned, but a document built in code
        // may hold the same number as a signed integer, so both are taken. Negative numbers, and
        // fractions such as 12.5, are refused.
        if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<std::int64_t>() >= 0))
            throw std::runtime_error(std::string("\"stack\".\"") + key + "\" is no number of 0 or more");
        return value->get<std::uint64_t>();
    };
    auto certainty = [&stack](const char* key) {
        const auto value = stack.find(key);
        if (value == stack.end() || !value->is_string())
            throw std::runtime_error(std::string("\"stack\".\"") + key + "\" is missing");
        const std::string text = value->get<std::string>();
        // The words are compared with StackCertaintyKey itself rather than with copies of them,
        // but the list of certainties is written out here, so a new one must be added to it.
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
    // The test above let through just the two words, so whatever is not "levels" is "bytes".
    totals.unit = unit->get<std::string>() == "levels" ? StackUnit::Levels : StackUnit::Bytes;
    totals.capacity = number("capacity", true);
    totals.worst =
        StackFigure{certainty("certainty"), *number("worst", false), number("boundWithAddressTaken", true)};
    // Without a number for main its figure keeps its default and mainCertainty is not asked for;
    // with one, a missing mainCertainty throws.
    if (const std::optional<std::uint64_t> main = number("main", true))
        totals.main = StackFigure{certainty("mainCertainty"), *main, number("mainWithAddressTaken", true)};
    return totals;
}

// Gives a single line in each of its cases. before is empty when the baseline report had no stack,
// and then the new figure stands alone with a remark.
std::vector<std::string> StackChangeLines(const std::optional<StackTotals>& before,
                                          const StackTotals& after) {
    auto against = [](const StackFigure& figure, StackUnit unit,
                      const std::optional<std::uint64_t>& capacity) {
        if (figure.certainty == StackCertainty::Exact && capacity)
            return Number(figure.value) + " of " + StackUnitText(unit, *capacity);
        return StackFigureText(figure, unit);
    };
    if (!before)
        return {"Stack " + against(after.worst, after.unit, after.capacity) + "; the baseline has no stack"};
    // When the units or the capacities differ, or a figure is not exact, each side is written out
    // in full, as in "Stack 12 of 16 levels -> 13 of 31 levels". One shared unit or capacity at
    // the end would be wrong for one of the sides.
    if (before->unit != after.unit || before->capacity != after.capacity ||
        before->worst.certainty != StackCertainty::Exact || after.worst.certainty != StackCertainty::Exact) {
        return {"Stack " + against(before->worst, before->unit, before->capacity) + " -> " +
                against(after.worst, after.unit, after.capacity)};
    }
    // Both sides are exact here and share unit and capacity, so these are said once: "Stack 12 ->
    // 13 of 31 levels", or "Stack 40 -> 44 bytes" without a capacity.
    std::string line = "Stack " + Number(before->worst.value) + " -> " + Number(after.worst.value);
    line += after.capacity ? " of " + StackUnitText(after.unit, *after.capacity)
                           : " " + std::string(UnitKey(after.unit));
    return {line};
}

// ---------------------------------------------------------------------------------------------

std::optional<std::uint32_t> CallNodeOfRoutine(const CallGraph& graph, const ProgramRow& row) {
    // row.entry indexes the procedures, and nodeOfProcedure leads from there to the node. Both
    // steps are checked, so a row without a node gives nullopt, and callers may index graph.nodes
    // with the result.
    if (row.entry >= graph.nodeOfProcedure.size()) return std::nullopt;
    const std::optional<std::uint32_t> node = graph.nodeOfProcedure[row.entry];
    if (!node || *node >= graph.nodes.size()) return std::nullopt;
    return node;
}

std::optional<StackFigure> RoutineStackFigure(const CallGraph& graph, const ProgramRow& row) {
    const std::optional<std::uint32_t> node = CallNodeOfRoutine(graph, row);
    // A routine without code in the listing has no figure. Returning its 0 would read as a routine
    // that was measured and needs no stack.
    if (!node || !graph.nodes[*node].hasCode) return std::nullopt;
    const CallNode& item = graph.nodes[*node];
    return StackFigure{item.certainty, item.worst, std::nullopt};
}

std::optional<std::uint64_t> RoutineFrame(const CallGraph& graph, const ProgramRow& row) {
    const std::optional<std::uint32_t> node = CallNodeOfRoutine(graph, row);
    if (!node || !graph.nodes[*node].hasCode) return std::nullopt;
    const std::uint64_t frame = graph.nodes[*node].frame;
    // On a stack counted in levels a frame of 0 is given as no value at all, whereas in bytes a 0
    // is a figure and is returned.
    if (graph.stack.unit == StackUnit::Levels && frame == 0) return std::nullopt;
    return frame;
}

void SortRoutineRows(std::vector<ProgramRow>& rows, const CallGraph& graph, RoutineStackOrder order) {
    if (rows.size() < 2) return;
    // Each row's key once: its rank (0 no bound, 1 a figure, 2 no code) and its value.
    struct Key {
        // The default is the last rank, so rows that have no node or no code are skipped in the
        // loop below and still sort to the end.
        int rank = 2;
        std::uint64_t value = 0;
    };
    std::vector<Key> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<std::uint32_t> node = CallNodeOfRoutine(graph, rows[i]);
        if (!node || !graph.nodes[*node].hasCode) continue;
        const CallNode& item = graph.nodes[*node];
        if (order == RoutineStackOrder::Frame) {
            // For the frame order the certainty plays no part, so every routine with code has the
            // same rank. A frame of 0 levels, which RoutineFrame does not show, still sorts ahead
            // of the routines without code.
            keys[i] = Key{1, item.frame};
        } else {
            keys[i] = Key{item.certainty == StackCertainty::Unbounded ? 0 : 1, item.worst};
        }
    }
    auto compare = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        const Key& x = keys[std::size_t(i)];
        const Key& y = keys[std::size_t(j)];
        // The lower rank comes first, then the larger value, then name and unit. Rows without code
        // all have value 0, so they end up by name.
        if (x.rank != y.rank) return x.rank < y.rank ? -1 : 1;
        if (x.value != y.value) return x.value > y.value ? -1 : 1;
        const ProgramRow& a = rows[std::size_t(i)];
        const ProgramRow& b = rows[std::size_t(j)];
        int result = CompareOrderText(a.name, b.name);
        if (result == 0) result = CompareOrderText(a.unit, b.unit);
        return result;
    };
    // The keys are held by row position, unlike the names in SortCallRows, so each swap must move
    // the key with its row. Otherwise compare would read another routine's figure after the first
    // exchange.
    auto swap = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        std::swap(rows[std::size_t(i)], rows[std::size_t(j)]);
        std::swap(keys[std::size_t(i)], keys[std::size_t(j)]);
    };
    QuickSortScheme(0, std::ptrdiff_t(rows.size()) - 1, compare, swap);
}

// ---------------------------------------------------------------------------------------------

CapacityLinePart StackCapacityPart(const CallGraph& graph) {
    const StackAnalysis& stack = graph.stack;
    // Where room is short, the stack goes after ROM and before RAM.
    constexpr unsigned weight = 2;
    // Without an exact figure no percentage is handed on, so the part says "at least" or "no
    // bound" and whoever draws the line has no fill level for it. An exact figure without a
    // capacity still gives its text.
    if (stack.worst.certainty != StackCertainty::Exact)
        return {"Stack " + StackFigureText(stack.worst, stack.unit), std::nullopt, weight};
    return {"Stack " + AgainstCapacity(stack.worst.value, stack), Percent(stack.worst.value, stack.capacity),
            weight};
}

// Tells much the same as StackSummaryRows, but as full sentences for a tooltip: each interrupt is
// named here, as there is no label column to keep narrow, and the percentage is left out.
std::vector<std::string> StackTooltipLines(const CallGraph& graph, const std::string& deviceName) {
    const StackAnalysis& stack = graph.stack;
    std::vector<std::string> lines;
    if (stack.main)
        lines.push_back("From main: " + StackFigureText(stack.mainWorst, stack.unit) + ": " +
                        StackPathText(graph, stack.mainPath));
    for (const InterruptRoot& root : stack.interrupts) {
        std::string line =
            "In the " + InterruptText(graph, root) + ": " + StackFigureText(root.worst, stack.unit);
        if (root.entry != 0) line += " and " + StackUnitText(stack.unit, root.entry) + " to enter it";
        lines.push_back(line + ": " + StackPathText(graph, root.path));
    }
    // The nested figure is the overall worst. Without interrupts it would add nothing to main's
    // line, so it is left out.
    if (!stack.interrupts.empty())
        lines.push_back("With every interrupt nested: " + StackFigureText(stack.worst, stack.unit));
    lines.push_back("Capacity: " + (stack.capacity ? StackUnitText(stack.unit, *stack.capacity) + ", " +
                                                         CapacitySourceText(stack)
                                                   : CapacitySourceText(stack)));
    const std::vector<std::string> doubts = StackUncertaintyLines(graph);
    if (doubts.empty()) lines.push_back("Exact: nothing that main or an interrupt reaches is uncertain.");
    // The doubts come without a full stop, because the summary's rows use them as they are; it is
    // added here.
    for (const std::string& doubt : doubts) lines.push_back("Not exact: " + doubt + ".");
    // What an overflow does depends on the family and, for some decisions, on the device's name,
    // which is passed in beside the graph. An empty text means there is nothing to say, and no
    // blank line is added.
    const std::string_view overflow = StackOverflowText(StackOverflowEffectOf(stack.family, deviceName));
    if (!overflow.empty()) lines.emplace_back(overflow);
    return lines;
}

}  // namespace kavrel
