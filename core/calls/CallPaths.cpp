// Paths of the finished call graph: a routine's deepest path, and the deepest path from a root through it.
#include "core/calls/CallPaths.h"

#include <utility>

namespace kavrel {

namespace {

constexpr std::uint32_t NoNode = 0xFFFFFFFFu;

bool Followed(CallEdgeKind kind) {
    return kind == CallEdgeKind::Call || kind == CallEdgeKind::TailJump || kind == CallEdgeKind::NamedCall ||
           kind == CallEdgeKind::NamedJump;
}

// The calls of every node that its figures follow, as edge numbers grouped by caller.
struct Outgoing {
    std::vector<std::uint32_t> first;  // node n's edges are Edges[First[n]] up to Edges[First[n + 1]]
    std::vector<std::uint32_t> edges;
};

Outgoing OutgoingOf(const CallGraph& graph) {
    Outgoing out;
    const std::size_t count = graph.nodes.size();
    out.first.assign(count + 1, 0);
    for (const CallEdge& edge : graph.edges) {
        if (edge.to && Followed(edge.kind)) ++out.first[edge.from + 1];
    }
    for (std::size_t n = 0; n < count; ++n) out.first[n + 1] += out.first[n];
    out.edges.resize(out.first[count]);
    std::vector<std::uint32_t> next(out.first.begin(), out.first.end() - 1);
    for (std::uint32_t e = 0; e < graph.edges.size(); ++e) {
        const CallEdge& edge = graph.edges[e];
        if (edge.to && Followed(edge.kind)) out.edges[next[edge.from]++] = e;
    }
    return out;
}

// The nodes from which `target` can be reached along the followed calls (the target too).
std::vector<bool> Reaching(const CallGraph& graph, std::uint32_t target) {
    const std::size_t count = graph.nodes.size();
    std::vector<std::uint32_t> first(count + 1, 0), callers;
    for (const CallEdge& edge : graph.edges) {
        if (edge.to && Followed(edge.kind)) ++first[*edge.to + 1];
    }
    for (std::size_t n = 0; n < count; ++n) first[n + 1] += first[n];
    callers.resize(first[count]);
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (const CallEdge& edge : graph.edges) {
        if (edge.to && Followed(edge.kind)) callers[next[*edge.to]++] = edge.from;
    }
    std::vector<bool> reaches(count, false);
    std::vector<std::uint32_t> queue{target};
    reaches[target] = true;
    for (std::size_t at = 0; at < queue.size(); ++at) {
        for (std::uint32_t i = first[queue[at]]; i < first[queue[at] + 1]; ++i) {
            if (!reaches[callers[i]]) {
                reaches[callers[i]] = true;
                queue.push_back(callers[i]);
            }
        }
    }
    return reaches;
}

// From `root` down to `target`, the calls that enter the target deepest: what the stack holds then,
// and the path. Calls back into a node still being worked on (a cycle) are passed over, as the
// figures pass them over.
std::pair<std::uint64_t, std::vector<std::uint32_t>> DeepestWayTo(const CallGraph& graph, const Outgoing& out,
                                                                  const std::vector<bool>& reaches,
                                                                  std::uint32_t root, std::uint32_t target) {
    const std::size_t count = graph.nodes.size();
    std::vector<std::uint64_t> value(count, 0);
    std::vector<std::uint32_t> best(count, NoNode);
    std::vector<std::uint8_t> state(count, 0);  // 0 not seen, 1 being worked on, 2 done
    std::vector<std::pair<std::uint32_t, std::uint32_t>> work;
    state[target] = 2;
    if (root != target) {
        state[root] = 1;
        work.push_back({root, out.first[root]});
    }
    while (!work.empty()) {
        auto& [node, at] = work.back();
        if (at < out.first[node + 1]) {
            const CallEdge& edge = graph.edges[out.edges[at++]];
            const std::uint32_t to = *edge.to;
            if (!reaches[to]) continue;
            if (state[to] == 0) {
                state[to] = 1;
                --at;  // looked at again once the callee is done
                work.push_back({to, out.first[to]});
                continue;
            }
            const bool leadsThere = to == target || best[to] != NoNode;
            if (state[to] == 2 && leadsThere &&
                (best[node] == NoNode || edge.adds + value[to] > value[node])) {
                value[node] = edge.adds + value[to];
                best[node] = to;
            }
            continue;
        }
        state[node] = 2;
        work.pop_back();
    }
    std::vector<std::uint32_t> path;
    std::vector<bool> seen(count, false);
    for (std::uint32_t node = root; node != NoNode && !seen[node];
         node = node == target ? NoNode : best[node]) {
        seen[node] = true;
        path.push_back(node);
    }
    // A root whose every way to the target goes through a cycle only: the target is not on the path.
    if (path.back() != target) return {0, {}};
    return {value[root], path};
}

}  // namespace

std::vector<std::uint32_t> DeepestPathFrom(const CallGraph& graph, std::uint32_t node) {
    std::vector<std::uint32_t> path;
    std::vector<bool> seen(graph.nodes.size(), false);
    for (std::optional<std::uint32_t> at = node; at && !seen[*at]; at = graph.nodes[*at].below) {
        seen[*at] = true;
        path.push_back(*at);
    }
    return path;
}

PathThrough StackPathThrough(const CallGraph& graph, std::uint32_t node) {
    PathThrough through;
    const std::vector<std::uint32_t> below = DeepestPathFrom(graph, node);
    std::vector<std::uint32_t> roots;
    if (graph.stack.main) roots.push_back(*graph.stack.main);
    for (const InterruptRoot& root : graph.stack.interrupts) roots.push_back(root.node);
    const Outgoing out = OutgoingOf(graph);
    const std::vector<bool> reaches = Reaching(graph, node);
    for (const std::uint32_t root : roots) {
        if (!reaches[root]) continue;
        auto [entry, path] = DeepestWayTo(graph, out, reaches, root, node);
        if (path.empty()) continue;
        through.root = root;
        through.entry = entry;
        through.path = std::move(path);
        break;
    }
    if (through.path.empty()) through.path.push_back(node);
    through.nodeAt = through.path.size() - 1;
    through.path.insert(through.path.end(), below.begin() + 1, below.end());
    through.deepest = through.entry + graph.nodes[node].worst;
    return through;
}

}  // namespace kavrel
