// The call graph finished: targets resolved, roots found per family, the stack's figures and what makes them
// uncertain.
#include "core/calls/CallGraphBuilder.h"
#include "core/calls/HardwareStack.h"

#include "core/text/ByteText.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

namespace kavrel {

namespace {

constexpr std::uint32_t NoNode = 0xFFFFFFFFu;

StackCertainty Worse(StackCertainty a, StackCertainty b) { return a > b ? a : b; }

bool KnownKind(CallEdgeKind kind) {
    return kind == CallEdgeKind::Call || kind == CallEdgeKind::TailJump || kind == CallEdgeKind::NamedCall ||
           kind == CallEdgeKind::NamedJump;
}

bool PointerKind(CallEdgeKind kind) {
    return kind == CallEdgeKind::PointerCall || kind == CallEdgeKind::PointerJump;
}

// What a node's reachable part holds that makes its figure uncertain.
enum Doubt : std::uint8_t {
    DoubtPointer = 1,
    DoubtUnlinked = 2,
    DoubtUnknownTarget = 4,
    DoubtUnknownFrame = 8,
    DoubtRecursion = 16,
    DoubtRewrite = 32,
};

StackCertainty CertaintyOf(std::uint8_t doubts) {
    if (doubts & (DoubtRecursion | DoubtRewrite)) return StackCertainty::Unbounded;
    if (doubts != 0) return StackCertainty::Bound;
    return StackCertainty::Exact;
}

// An edge of the graph the figures are worked out on: to a node (or to nothing known), with what
// it adds to the caller's frame at that place.
struct Arc {
    std::uint32_t to = NoNode;
    std::uint64_t add = 0;  // the site's level and what the call itself takes
};

// The arcs of every node, one after the other (a node's arcs are arcs_[first_[n]] up to arcs_[first_[n +
// 1]]): two allocations for the whole graph, not one a node.
struct ArcRange {
    const Arc* first = nullptr;
    const Arc* last = nullptr;
    const Arc* begin() const { return first; }
    const Arc* end() const { return last; }
    std::size_t size() const { return std::size_t(last - first); }
    const Arc& operator[](std::size_t i) const { return first[i]; }
};

class Arcs {
public:
    Arcs() = default;
    // From (source, arc) pairs in any order; a node's arcs keep their order.
    Arcs(std::size_t count, const std::vector<std::pair<std::uint32_t, Arc>>& list) : first_(count + 1, 0) {
        for (const auto& [from, arc] : list) ++first_[from + 1];
        for (std::size_t n = 0; n < count; ++n) first_[n + 1] += first_[n];
        arcs_.resize(list.size());
        std::vector<std::uint32_t> next(first_.begin(), first_.end() - 1);
        for (const auto& [from, arc] : list) arcs_[next[from]++] = arc;
    }
    ArcRange operator[](std::size_t node) const {
        return ArcRange{arcs_.data() + first_[node], arcs_.data() + first_[node + 1]};
    }

private:
    std::vector<std::uint32_t> first_;
    std::vector<Arc> arcs_;
};

// The strongly connected parts of a graph of `count` nodes (Tarjan's, without recursion). The parts
// come out in reverse topological order: a part after every part it reaches.
struct Components {
    std::vector<std::uint32_t> of;  // each node's part
    std::vector<bool> cyclic;       // by part: more than one node, or a node that reaches itself
    std::vector<std::vector<std::uint32_t>> members;
};

Components StronglyConnected(std::size_t count, const Arcs& arcs) {
    Components parts;
    parts.of.assign(count, NoNode);
    std::vector<std::uint32_t> index(count, NoNode), low(count, 0);
    std::vector<bool> onStack(count, false);
    std::vector<std::uint32_t> stack;
    std::vector<std::pair<std::uint32_t, std::size_t>> work;
    std::uint32_t next = 0;
    for (std::uint32_t start = 0; start < count; ++start) {
        if (index[start] != NoNode) continue;
        work.push_back({start, 0});
        index[start] = low[start] = next++;
        stack.push_back(start);
        onStack[start] = true;
        while (!work.empty()) {
            auto& [node, arc] = work.back();
            if (arc < arcs[node].size()) {
                const std::uint32_t to = arcs[node][arc++].to;
                if (to == NoNode) continue;
                if (index[to] == NoNode) {
                    index[to] = low[to] = next++;
                    stack.push_back(to);
                    onStack[to] = true;
                    work.push_back({to, 0});
                } else if (onStack[to]) {
                    low[node] = std::min(low[node], index[to]);
                }
                continue;
            }
            const std::uint32_t done = node;
            work.pop_back();
            if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
            if (low[done] != index[done]) continue;
            const std::uint32_t part = std::uint32_t(parts.members.size());
            parts.members.emplace_back();
            std::uint32_t member = NoNode;
            do {
                member = stack.back();
                stack.pop_back();
                onStack[member] = false;
                parts.of[member] = part;
                parts.members.back().push_back(member);
            } while (member != done);
            bool cyclic = parts.members.back().size() > 1;
            if (!cyclic) {
                for (const Arc& a : arcs[done]) cyclic = cyclic || a.to == done;
            }
            parts.cyclic.push_back(cyclic);
        }
    }
    return parts;
}

// The deepest figure below each node: its frame, or an arc's addition and the figure of where it goes.
// Arcs back into a node still being worked on (a cycle) are passed over, so that what comes out is the
// depth of a path that exists. `best` is the arc each node's figure comes from (or none).
void Deepest(std::size_t count, const Arcs& arcs, const std::vector<std::uint64_t>& frames,
             std::vector<std::uint64_t>& value, std::vector<std::uint32_t>& best) {
    value.assign(count, 0);
    best.assign(count, NoNode);
    std::vector<std::uint8_t> state(count, 0);  // 0 not seen, 1 being worked on, 2 done
    std::vector<std::pair<std::uint32_t, std::size_t>> work;
    for (std::uint32_t start = 0; start < count; ++start) {
        if (state[start] != 0) continue;
        work.push_back({start, 0});
        state[start] = 1;
        value[start] = frames[start];
        while (!work.empty()) {
            auto& [node, arc] = work.back();
            if (arc < arcs[node].size()) {
                const Arc& a = arcs[node][arc++];
                if (a.to == NoNode) {
                    if (a.add > value[node]) {
                        value[node] = a.add;
                        best[node] = NoNode;
                    }
                    continue;
                }
                if (state[a.to] == 0) {
                    state[a.to] = 1;
                    value[a.to] = frames[a.to];
                    --arc;  // looked at again once the target is done
                    work.push_back({a.to, 0});
                    continue;
                }
                if (state[a.to] == 2 && a.add + value[a.to] > value[node]) {
                    value[node] = a.add + value[a.to];
                    best[node] = a.to;
                }
                continue;
            }
            state[node] = 2;
            work.pop_back();
        }
    }
}

std::vector<std::uint32_t> PathFrom(std::uint32_t start, const std::vector<std::uint32_t>& best) {
    std::vector<std::uint32_t> path;
    std::vector<bool> seen(best.size(), false);
    for (std::uint32_t node = start; node != NoNode && !seen[node]; node = best[node]) {
        seen[node] = true;
        path.push_back(node);
    }
    return path;
}

// One cycle through the part that `start` is in, as nodes with `start` again at the end.
std::vector<std::uint32_t> CycleThrough(std::uint32_t start, const Arcs& arcs, const Components& parts) {
    const std::uint32_t part = parts.of[start];
    std::unordered_map<std::uint32_t, std::uint32_t> from;
    std::vector<std::uint32_t> queue{start};
    for (std::size_t at = 0; at < queue.size(); ++at) {
        const std::uint32_t node = queue[at];
        for (const Arc& a : arcs[node]) {
            if (a.to == NoNode || parts.of[a.to] != part) continue;
            if (a.to == start) {
                std::vector<std::uint32_t> cycle{start};
                for (std::uint32_t back = node; back != start; back = from[back]) cycle.push_back(back);
                std::reverse(cycle.begin() + 1, cycle.end());
                cycle.push_back(start);
                return cycle;
            }
            if (from.count(a.to) == 0) {
                from[a.to] = node;
                queue.push_back(a.to);
            }
        }
    }
    return {start, start};
}

std::uint64_t CallCost(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::Dspic:
            return 4;  // the 24-bit return address in two words
        case DeviceFamily::Pic32:
            return 0;  // the return address goes into RA; the callee's frame saves it
        default:
            return 1;  // one level of the hardware stack
    }
}

}  // namespace

// Works the graph out from the builder's blocks and events.
class CallGraphFinisher {
public:
    CallGraphFinisher(const CallGraphBuilder& builder, const CallGraphContext& context)
        : b_(builder), context_(context), family_(context.family) {}

    CallGraph run();

private:
    using Event = CallGraphBuilder::Event;
    using EventKind = CallGraphBuilder::EventKind;
    using TargetForm = CallGraphBuilder::TargetForm;

    struct NodeCode {
        std::uint32_t block = NoNode;
        std::uint32_t eventStart = 0;
        std::uint32_t unknownFrameAddress = 0;
        bool unknownFrame = false;
    };

    std::uint32_t addNode(CallNode node, std::uint32_t block, std::uint32_t eventStart);
    std::uint32_t nodeOfBlock(std::uint32_t block);
    std::uint32_t nodeAt(std::uint32_t block, std::uint32_t eventStart, std::uint32_t address,
                         CallNodeKind kind, std::string name);
    std::uint32_t blockHolding(std::uint32_t address) const;
    std::uint32_t firstEventFrom(std::uint32_t block, std::uint32_t address) const;
    // The node a target is; NoNode with `unresolved` set when the listing does not hold it.
    std::uint32_t resolve(const Event& event, std::string& unresolved);
    void evaluate(std::uint32_t node);
    void nameTargets(CallGraph& graph);
    std::vector<std::uint32_t> addressTakenNodes();
    void findRoots();
    std::uint32_t vectorNode(std::uint32_t address, bool& jumpsToReset);
    std::uint32_t followJump(std::uint32_t node, std::uint32_t address);
    void figures(CallGraph& graph);

    const CallGraphBuilder& b_;
    const CallGraphContext& context_;
    DeviceFamily family_;
    std::vector<CallNode> nodes_;
    std::vector<NodeCode> code_;
    std::vector<CallEdge> edges_;
    std::unordered_map<std::uint64_t, std::uint32_t> nodeAt_;
    std::vector<std::uint32_t> nodeOfBlock_;
    std::vector<std::uint32_t> blockOfName_;
    std::vector<std::uint32_t> innerOfName_;
    std::vector<std::uint32_t> procedureOfName_;  // a routine with no label in the code part
    std::vector<std::uint32_t> byAddress_;        // blocks with code, by their lowest address
    std::vector<std::uint32_t> pending_;
    std::uint32_t doIfcBlock_ = NoNode;
    std::optional<std::uint32_t> main_;
    std::vector<InterruptRoot> interrupts_;
    std::vector<std::uint32_t> addressTaken_;
    std::size_t evaluated_ = 0;

    void drain() {
        while (evaluated_ < pending_.size()) evaluate(pending_[evaluated_++]);
    }
};

std::uint32_t CallGraphFinisher::addNode(CallNode node, std::uint32_t block, std::uint32_t eventStart) {
    const std::uint32_t index = std::uint32_t(nodes_.size());
    nodes_.push_back(std::move(node));
    code_.push_back(NodeCode{block, eventStart});
    // A block's own node is found through nodeOfBlock_; only the nodes inside a block need the map.
    if (block != NoNode && eventStart != b_.blocks_[block].eventsBegin)
        nodeAt_[(std::uint64_t(block) << 32) | eventStart] = index;
    pending_.push_back(index);
    return index;
}

std::uint32_t CallGraphFinisher::nodeOfBlock(std::uint32_t block) {
    if (nodeOfBlock_[block] != NoNode) return nodeOfBlock_[block];
    const CallGraphBuilder::Block& code = b_.blocks_[block];
    std::string name;
    if (code.label != NameTable::None) name = std::string(RoutineText(b_.names_.nameAt(code.label)));
    return nodeAt(block, code.eventsBegin, code.firstAddress,
                  code.label != NameTable::None ? CallNodeKind::Label : CallNodeKind::Code, std::move(name));
}

std::uint32_t CallGraphFinisher::nodeAt(std::uint32_t block, std::uint32_t eventStart, std::uint32_t address,
                                        CallNodeKind kind, std::string name) {
    // Code from the block's first event on is the block's own node, whatever address it was entered at:
    // its figures are the same.
    const bool whole = eventStart == b_.blocks_[block].eventsBegin;
    if (whole && nodeOfBlock_[block] != NoNode) return nodeOfBlock_[block];
    if (!whole) {
        const auto found = nodeAt_.find((std::uint64_t(block) << 32) | eventStart);
        if (found != nodeAt_.end()) return found->second;
    }
    CallNode node;
    node.kind = kind;
    node.name = std::move(name);
    node.address = address;
    // A label or a piece of code inside a routine belongs to the routine's unit.
    if (nodeOfBlock_[block] != NoNode) node.unit = nodes_[nodeOfBlock_[block]].unit;
    const std::uint32_t index = addNode(std::move(node), block, eventStart);
    if (whole) nodeOfBlock_[block] = index;
    return index;
}

std::uint32_t CallGraphFinisher::blockHolding(std::uint32_t address) const {
    auto after = std::upper_bound(
        byAddress_.begin(), byAddress_.end(), address,
        [this](std::uint32_t a, std::uint32_t block) { return a < b_.blocks_[block].minAddress; });
    // The block that starts at the address, else the nearest one below that reaches it.
    for (auto at = after; at != byAddress_.begin();) {
        --at;
        const CallGraphBuilder::Block& block = b_.blocks_[*at];
        if (block.firstAddress == address) return *at;
        if (block.minAddress <= address && address <= block.maxAddress) return *at;
        if (after - at > 8) break;
    }
    return NoNode;
}

std::uint32_t CallGraphFinisher::firstEventFrom(std::uint32_t block, std::uint32_t address) const {
    const CallGraphBuilder::Block& code = b_.blocks_[block];
    for (std::uint32_t i = code.eventsBegin; i < code.eventsEnd; ++i) {
        if (b_.events_[i].address >= address) return i;
    }
    return code.eventsEnd;
}

std::uint32_t CallGraphFinisher::resolve(const Event& event, std::string& unresolved) {
    switch (event.form) {
        case TargetForm::Block:
            return nodeOfBlock(event.value);
        case TargetForm::Label: {
            const CallGraphBuilder::InnerLabel& label = b_.innerLabels_[event.value];
            return nodeAt(label.block, label.eventIndex, label.address, CallNodeKind::Label,
                          std::string(RoutineText(b_.names_.nameAt(label.name))));
        }
        case TargetForm::Name: {
            if (blockOfName_[event.value] != NoNode) return nodeOfBlock(blockOfName_[event.value]);
            const std::uint32_t inner = innerOfName_[event.value];
            if (inner != NoNode) {
                const CallGraphBuilder::InnerLabel& label = b_.innerLabels_[inner];
                return nodeAt(label.block, label.eventIndex, label.address, CallNodeKind::Label,
                              std::string(RoutineText(b_.names_.nameAt(label.name))));
            }
            unresolved = std::string(b_.names_.nameAt(event.value));
            // A routine of the routines section whose code is not in the code part: its node, known
            // to be uncertain.
            if (procedureOfName_[event.value] != NoNode) return procedureOfName_[event.value];
            return NoNode;
        }
        case TargetForm::Address: {
            const std::uint32_t block = blockHolding(event.value);
            if (block == NoNode) {
                unresolved = std::to_string(event.value);
                return NoNode;
            }
            if (b_.blocks_[block].firstAddress == event.value) return nodeOfBlock(block);
            return nodeAt(block, firstEventFrom(block, event.value), event.value, CallNodeKind::Code,
                          std::string());
        }
        case TargetForm::Pending:
        case TargetForm::None:
            break;
    }
    return NoNode;
}

void CallGraphFinisher::evaluate(std::uint32_t node) {
    const NodeCode code = code_[node];
    if (code.block == NoNode) return;
    const CallGraphBuilder::Block& block = b_.blocks_[code.block];
    if (block.writesStack && code.block != doIfcBlock_ && code.eventStart == block.eventsBegin)
        nodes_[node].rewritesStack = true;
    std::uint64_t level = 0, committed = 0, frame = 0;
    for (std::uint32_t i = code.eventStart; i < block.eventsEnd; ++i) {
        const Event& event = b_.events_[i];
        CallEdge edge;
        edge.from = node;
        edge.address = event.address;
        edge.siteLevel = level;
        switch (event.kind) {
            case EventKind::Push:
                level += event.value;
                committed = level;
                frame = std::max(frame, level);
                continue;
            case EventKind::Pop:
                level -= std::min<std::uint64_t>(event.value, level);
                continue;
            case EventKind::Commit:
                committed = level;
                continue;
            case EventKind::PathEnd:
                level = committed;
                continue;
            case EventKind::UnknownFrame:
                if (!code_[node].unknownFrame) code_[node].unknownFrameAddress = event.address;
                code_[node].unknownFrame = true;
                continue;
            case EventKind::Ignored:
                continue;
            case EventKind::PointerCall:
                committed = level;
                edge.kind = CallEdgeKind::PointerCall;
                break;
            case EventKind::PointerJump:
                edge.kind = CallEdgeKind::PointerJump;
                break;
            case EventKind::UnlinkedCall:
                committed = level;
                edge.kind = CallEdgeKind::Unlinked;
                if (event.form == TargetForm::Name) edge.target = std::string(b_.names_.nameAt(event.value));
                break;
            case EventKind::Call:
            case EventKind::TailJump: {
                if (event.kind == EventKind::Call) committed = level;
                std::string unresolved;
                const std::uint32_t to = resolve(event, unresolved);
                edge.kind = event.kind == EventKind::Call ? CallEdgeKind::Call : CallEdgeKind::TailJump;
                if (to == NoNode) {
                    edge.kind = CallEdgeKind::Unresolved;
                    edge.target = std::move(unresolved);
                } else {
                    // A jump back into its own code is a loop, not a call.
                    if (edge.kind == CallEdgeKind::TailJump && code_[to].block == code.block) continue;
                    edge.to = to;
                    if (!nodes_[to].hasCode) edge.target = std::move(unresolved);
                }
                break;
            }
        }
        edges_.push_back(std::move(edge));
    }
    nodes_[node].frame = frame;
}

void CallGraphFinisher::nameTargets(CallGraph& graph) {
    if (context_.namedTargets.empty()) return;
    // Nodes by the names a user may give: as shown, and as labelled.
    std::unordered_map<std::string, std::vector<std::uint32_t>> byName;
    for (std::uint32_t n = 0; n < nodes_.size(); ++n) {
        if (!nodes_[n].name.empty()) byName[nodes_[n].name].push_back(n);
        const std::uint32_t block = code_[n].block;
        if (block != NoNode && code_[n].eventStart == b_.blocks_[block].eventsBegin &&
            b_.blocks_[block].label != NameTable::None) {
            const std::string label(b_.names_.nameAt(b_.blocks_[block].label));
            if (label != nodes_[n].name) byName[label].push_back(n);
        }
    }
    auto find = [&](const std::string& name) -> std::uint32_t {
        const auto found = byName.find(name);
        if (found != byName.end()) return found->second.front();
        for (const auto& [key, list] : byName) {
            if (EqualsIgnoringCase(key, name)) return list.front();
        }
        return NoNode;
    };
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> targetsOf;
    for (const CallTarget& named : context_.namedTargets) {
        const std::uint32_t routine = find(named.routine);
        const std::uint32_t target = find(named.target);
        const std::string pair = named.routine + "=" + named.target;
        if (routine == NoNode) {
            graph.warnings.push_back(pair + ": the listing has no routine " + named.routine + ".");
            continue;
        }
        if (target == NoNode) {
            graph.warnings.push_back(pair + ": the listing has no routine " + named.target + ".");
            continue;
        }
        std::vector<std::uint32_t>& list = targetsOf[routine];
        if (std::find(list.begin(), list.end(), target) == list.end()) list.push_back(target);
    }
    const std::size_t count = edges_.size();
    std::vector<std::uint32_t> named;
    for (std::size_t e = 0; e < count; ++e) {
        if (!PointerKind(edges_[e].kind)) continue;
        const auto found = targetsOf.find(edges_[e].from);
        if (found == targetsOf.end()) continue;
        named.push_back(edges_[e].from);
        const CallEdgeKind kind =
            edges_[e].kind == CallEdgeKind::PointerCall ? CallEdgeKind::NamedCall : CallEdgeKind::NamedJump;
        for (std::size_t t = 0; t < found->second.size(); ++t) {
            CallEdge edge = edges_[e];
            edge.kind = kind;
            edge.to = found->second[t];
            if (t == 0)
                edges_[e] = edge;
            else
                edges_.push_back(edge);
        }
    }
    for (const auto& [routine, targets] : targetsOf) {
        if (std::find(named.begin(), named.end(), routine) == named.end())
            graph.warnings.push_back("The named targets of " + nodes_[routine].name +
                                     " are not used: it makes no call through a pointer.");
    }
    std::sort(graph.warnings.begin(), graph.warnings.end());
}

std::vector<std::uint32_t> CallGraphFinisher::addressTakenNodes() {
    std::vector<std::uint32_t> taken;
    for (std::uint32_t id = 0; id < b_.addressTaken_.size(); ++id) {
        if (!b_.addressTaken_[id]) continue;
        if (blockOfName_[id] != NoNode) {
            taken.push_back(nodeOfBlock(blockOfName_[id]));
        } else if (innerOfName_[id] != NoNode) {
            const CallGraphBuilder::InnerLabel& label = b_.innerLabels_[innerOfName_[id]];
            taken.push_back(nodeAt(label.block, label.eventIndex, label.address, CallNodeKind::Label,
                                   std::string(RoutineText(b_.names_.nameAt(label.name)))));
        }
    }
    // Tables of code addresses: on PIC32 any word of a constant that is a block's start; on dsPIC/PIC24
    // and PIC18 a constant all of whose words are (a PIC10/12/16 table holds bytes of RETLW).
    if (family_ == DeviceFamily::Pic32 || family_ == DeviceFamily::Dspic || family_ == DeviceFamily::Pic18) {
        std::unordered_map<std::uint32_t, std::uint32_t> blockAt;
        for (std::uint32_t block = 0; block < b_.blocks_.size(); ++block) {
            if (!b_.blocks_[block].hasCode) continue;
            const std::uint32_t key = family_ == DeviceFamily::Pic32
                                          ? b_.blocks_[block].firstAddress & 0x1FFFFFFFu
                                          : b_.blocks_[block].firstAddress;
            blockAt.emplace(key, block);
        }
        for (const CallGraphBuilder::TableRun& run : b_.tableRuns_) {
            if (run.everyWord == (family_ == DeviceFamily::Pic32)) continue;
            std::vector<std::uint32_t> blocks;
            bool every = true;
            for (std::uint32_t w = run.begin; w < run.begin + run.count; ++w) {
                const auto found = blockAt.find(b_.tableWords_[w]);
                if (found != blockAt.end())
                    blocks.push_back(found->second);
                else
                    every = false;
            }
            if (run.everyWord && !every) continue;
            for (const std::uint32_t block : blocks) taken.push_back(nodeOfBlock(block));
        }
    }
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    if (main_) taken.erase(std::remove(taken.begin(), taken.end(), *main_), taken.end());
    return taken;
}

// The node a jump at `address` leads to when it is the first thing a node does (a vector's GOTO).
std::uint32_t CallGraphFinisher::followJump(std::uint32_t node, std::uint32_t address) {
    const NodeCode code = code_[node];
    if (code.block == NoNode) return node;
    const CallGraphBuilder::Block& block = b_.blocks_[code.block];
    if (code.eventStart >= block.eventsEnd) return node;
    const Event& event = b_.events_[code.eventStart];
    if (event.kind != EventKind::TailJump || event.address != address) return node;
    std::string unresolved;
    const std::uint32_t to = resolve(event, unresolved);
    return to == NoNode ? node : to;
}

// The code at a vector's address; NoNode where no instruction is there, or (jumpsToReset) its
// instruction jumps to address 0: no handler.
std::uint32_t CallGraphFinisher::vectorNode(std::uint32_t address, bool& jumpsToReset) {
    jumpsToReset = false;
    for (const CallGraphBuilder::VectorLine& line : b_.vectorLines_) {
        if (line.address != address) continue;
        const CallGraphBuilder::Block& block = b_.blocks_[line.block];
        if (line.eventIndex < block.eventsEnd) {
            const Event& event = b_.events_[line.eventIndex];
            if (event.address == address && event.kind == EventKind::TailJump &&
                event.form == TargetForm::Address && event.value == 0) {
                jumpsToReset = true;
                return NoNode;
            }
        }
        return block.firstAddress == address
                   ? nodeOfBlock(line.block)
                   : nodeAt(line.block, line.eventIndex, address, CallNodeKind::Code, {});
    }
    return NoNode;
}

void CallGraphFinisher::findRoots() {
    // main: the routine labelled _main, else where the reset jumps.
    for (std::uint32_t n = 0; n < nodes_.size(); ++n) {
        if (nodes_[n].kind == CallNodeKind::Routine && nodes_[n].hasCode && nodes_[n].name == "main") {
            main_ = n;
            break;
        }
    }
    if (!main_) {
        bool reset = false;
        const std::uint32_t node = vectorNode(0, reset);
        if (node != NoNode) main_ = followJump(node, 0);
    }
    // A vector's handler: the code there, or where a jump there leads; only code that returns from
    // an interrupt (ordinary code may run through a vector's address when there is no handler).
    auto handlerAt = [this](std::uint32_t address) -> std::uint32_t {
        bool reset = false;
        const std::uint32_t node = vectorNode(address, reset);
        if (node == NoNode) return NoNode;
        const std::uint32_t handler = followJump(node, address);
        const std::uint32_t block = code_[handler].block;
        if (block == NoNode || !b_.blocks_[block].returnsFromInterrupt) return NoNode;
        if (handler == node && b_.blocks_[block].firstAddress != address) return NoNode;
        return handler;
    };
    switch (family_) {
        case DeviceFamily::Pic16: {
            const std::uint32_t node = handlerAt(4);
            if (node != NoNode) interrupts_.push_back(InterruptRoot{node, "", 4, 0, {}, {}});
            break;
        }
        case DeviceFamily::Pic18: {
            const std::uint32_t high = handlerAt(8);
            std::uint32_t low = handlerAt(0x18);
            // The high-priority routine may run on through 0x0018: that is its own body.
            if (low != NoNode && high != NoNode && code_[low].block == code_[high].block) low = NoNode;
            if (high != NoNode) interrupts_.push_back(InterruptRoot{high, "high", 8, 0, {}, {}});
            if (low != NoNode) interrupts_.push_back(InterruptRoot{low, "low", 0x18, 0, {}, {}});
            break;
        }
        case DeviceFamily::Dspic: {
            // The handlers the vector table holds: up to 0x00FE on dsPIC30, 0x01FE on dsPIC33 and PIC24
            // (each handler once, though the alternate table may name it again).
            const std::string device = UpperCase(TrimView(context_.deviceName));
            const std::uint32_t last = StartsWith(device, "P30") ? 0xFE : 0x1FE;
            for (const CallGraphBuilder::VectorWord& word : b_.vectorWords_) {
                if (word.address > last) continue;
                const std::uint32_t block = blockHolding(word.handler);
                if (block == NoNode) continue;
                const std::uint32_t node = b_.blocks_[block].firstAddress == word.handler
                                               ? nodeOfBlock(block)
                                               : nodeAt(block, firstEventFrom(block, word.handler),
                                                        word.handler, CallNodeKind::Code, {});
                bool known = false;
                for (const InterruptRoot& root : interrupts_) known = known || root.node == node;
                if (!known) interrupts_.push_back(InterruptRoot{node, "", word.address, 0, {}, {}});
            }
            break;
        }
        case DeviceFamily::Pic32: {
            // The handlers end in ERET.
            for (std::uint32_t block = 0; block < b_.blocks_.size(); ++block) {
                if (b_.blocks_[block].returnsFromInterrupt && b_.blocks_[block].hasCode) {
                    const std::uint32_t node = nodeOfBlock(block);
                    interrupts_.push_back(InterruptRoot{node, "", b_.blocks_[block].firstAddress, 0, {}, {}});
                }
            }
            break;
        }
        case DeviceFamily::Unknown:
            break;
    }
}

void CallGraphFinisher::figures(CallGraph& graph) {
    StackAnalysis& stack = graph.stack;
    const std::size_t count = nodes_.size();
    stack.family = family_;
    stack.unit = family_ == DeviceFamily::Dspic || family_ == DeviceFamily::Pic32 ? StackUnit::Bytes
                                                                                  : StackUnit::Levels;
    const std::uint64_t callCost = CallCost(family_);
    // What an interrupt takes before its routine runs: a return address (on PIC32 the routine's own
    // prologue saves what it needs).
    const std::uint64_t interruptCost = callCost;

    // Where each node's uncertainty starts, and the arcs the figures follow.
    std::vector<std::uint8_t> own(count, 0);
    std::vector<std::pair<std::uint32_t, Arc>> arcList;
    arcList.reserve(edges_.size());
    for (CallEdge& edge : edges_) {
        const bool pushes = edge.kind == CallEdgeKind::Call || edge.kind == CallEdgeKind::NamedCall ||
                            edge.kind == CallEdgeKind::PointerCall || edge.kind == CallEdgeKind::Unlinked;
        const std::uint64_t add = edge.siteLevel + (pushes ? callCost : 0);
        edge.adds = add;
        if (PointerKind(edge.kind)) own[edge.from] |= DoubtPointer;
        if (edge.kind == CallEdgeKind::Unlinked) own[edge.from] |= DoubtUnlinked;
        if (edge.kind == CallEdgeKind::Unresolved || (edge.to && !nodes_[*edge.to].hasCode))
            own[edge.from] |= DoubtUnknownTarget;
        arcList.emplace_back(edge.from, Arc{edge.to && KnownKind(edge.kind) ? *edge.to : NoNode, add});
    }
    const Arcs arcs(count, arcList);
    std::vector<std::uint64_t> frames(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        frames[n] = nodes_[n].frame;
        if (code_[n].unknownFrame) own[n] |= DoubtUnknownFrame;
        if (nodes_[n].rewritesStack) own[n] |= DoubtRewrite;
    }

    // Doubts spread to every caller; a cycle is a recursion.
    auto spread = [count](const Arcs& graphArcs, const Components& parts,
                          const std::vector<std::uint8_t>& start) {
        std::vector<std::uint8_t> ofPart(parts.members.size(), 0);
        for (std::size_t p = 0; p < parts.members.size(); ++p) {
            std::uint8_t doubts = parts.cyclic[p] ? DoubtRecursion : 0;
            for (const std::uint32_t member : parts.members[p]) {
                doubts |= start[member];
                for (const Arc& arc : graphArcs[member]) {
                    if (arc.to != NoNode && parts.of[arc.to] != p) doubts |= ofPart[parts.of[arc.to]];
                }
            }
            ofPart[p] = doubts;
        }
        std::vector<std::uint8_t> doubts(count);
        for (std::uint32_t n = 0; n < count; ++n) doubts[n] = ofPart[parts.of[n]];
        return doubts;
    };
    std::vector<std::uint64_t> value;
    std::vector<std::uint32_t> best;
    Deepest(count, arcs, frames, value, best);
    const Components parts = StronglyConnected(count, arcs);
    const std::vector<std::uint8_t> knownDoubts = spread(arcs, parts, own);

    // The same with every call through a pointer going to any routine whose address the code takes.
    // Only where a pointer call meets candidates is there a second graph to work out.
    bool anyPointer = false;
    for (const CallEdge& edge : edges_) anyPointer = anyPointer || PointerKind(edge.kind);
    const bool second = anyPointer && !addressTaken_.empty();
    Arcs withTaken;
    if (second) {
        std::vector<std::pair<std::uint32_t, Arc>> takenList = arcList;
        for (const CallEdge& edge : edges_) {
            if (!PointerKind(edge.kind)) continue;
            const std::uint64_t add =
                edge.siteLevel + (edge.kind == CallEdgeKind::PointerCall ? callCost : 0);
            for (const std::uint32_t candidate : addressTaken_)
                takenList.emplace_back(edge.from, Arc{candidate, add});
        }
        withTaken = Arcs(count, takenList);
    }
    std::vector<std::uint64_t> takenValue;
    std::vector<std::uint32_t> takenBest;
    Components takenParts;
    std::vector<std::uint8_t> takenDoubts;
    if (second) {
        Deepest(count, withTaken, frames, takenValue, takenBest);
        takenParts = StronglyConnected(count, withTaken);
        takenDoubts = spread(withTaken, takenParts, own);
    } else {
        takenValue = value;
        takenDoubts = knownDoubts;
    }
    // Pointers that may reach a recursion or a rewrite of the return stack leave no bound at all.
    std::vector<std::uint8_t> doubts = knownDoubts;
    for (std::uint32_t n = 0; n < count; ++n) {
        if ((doubts[n] & DoubtPointer) && !addressTaken_.empty())
            doubts[n] = std::uint8_t(doubts[n] | (takenDoubts[n] & (DoubtRecursion | DoubtRewrite)));
        nodes_[n].worst = value[n];
        nodes_[n].certainty = CertaintyOf(doubts[n]);
        if (best[n] != NoNode) nodes_[n].below = best[n];
    }

    auto figureOf = [&](std::uint32_t node, std::uint64_t entry) {
        StackFigure figure;
        figure.certainty = CertaintyOf(doubts[node]);
        figure.value = entry + value[node];
        if (figure.certainty == StackCertainty::Bound && (doubts[node] & DoubtPointer) &&
            !addressTaken_.empty())
            figure.withAddressTaken = entry + takenValue[node];
        return figure;
    };
    // The figure of an exact part or of a bound with its candidates' figure, for totals.
    auto taken = [](const StackFigure& figure) -> std::optional<std::uint64_t> {
        if (figure.certainty == StackCertainty::Exact) return figure.value;
        return figure.withAddressTaken;
    };

    if (main_) {
        stack.main = main_;
        stack.mainWorst = figureOf(*main_, 0);
        stack.mainPath = PathFrom(*main_, best);
    }
    for (InterruptRoot& root : interrupts_) {
        root.entry = interruptCost;
        root.worst = figureOf(root.node, 0);
        root.path = PathFrom(root.node, best);
    }
    stack.interrupts = interrupts_;

    // One interrupt on top of main's deepest point, and all of them nested.
    StackFigure one = stack.mainWorst;
    StackFigure nested = stack.mainWorst;
    // The same with the candidates' figures: known while every part has one.
    const std::optional<std::uint64_t> mainTaken = taken(stack.mainWorst);
    bool allTaken = mainTaken.has_value();
    std::uint64_t nestedTaken = mainTaken.value_or(0), deepestTaken = 0;
    std::uint64_t deepest = 0;
    bool anyTaken = stack.mainWorst.withAddressTaken.has_value();
    for (const InterruptRoot& root : stack.interrupts) {
        const StackFigure onTop = root.onTop();
        one.certainty = nested.certainty = Worse(nested.certainty, onTop.certainty);
        nested.value += onTop.value;
        deepest = std::max(deepest, onTop.value);
        const std::optional<std::uint64_t> rootTaken = taken(onTop);
        anyTaken = anyTaken || onTop.withAddressTaken.has_value();
        allTaken = allTaken && rootTaken.has_value();
        nestedTaken += rootTaken.value_or(0);
        deepestTaken = std::max(deepestTaken, rootTaken.value_or(0));
    }
    one.value += deepest;
    one.withAddressTaken.reset();
    nested.withAddressTaken.reset();
    if (one.certainty == StackCertainty::Bound && anyTaken && allTaken) {
        one.withAddressTaken = mainTaken.value_or(0) + deepestTaken;
        nested.withAddressTaken = nestedTaken;
    }
    stack.withOneInterrupt = one;
    stack.worst = nested;
    stack.worstPath = stack.mainPath;
    // PIC18: the low-priority routine nests below the high-priority one.
    std::vector<const InterruptRoot*> nesting;
    for (const InterruptRoot& root : stack.interrupts) nesting.push_back(&root);
    if (family_ == DeviceFamily::Pic18 && nesting.size() == 2) std::swap(nesting[0], nesting[1]);
    for (const InterruptRoot* root : nesting)
        stack.worstPath.insert(stack.worstPath.end(), root->path.begin(), root->path.end());

    // What is reachable from the roots and makes a figure uncertain.
    auto reachable = [&](const Arcs& graphArcs) {
        std::vector<bool> seen(count, false);
        std::vector<std::uint32_t> queue;
        if (main_) queue.push_back(*main_);
        for (const InterruptRoot& root : stack.interrupts) queue.push_back(root.node);
        for (const std::uint32_t node : queue) seen[node] = true;
        for (std::size_t at = 0; at < queue.size(); ++at) {
            for (const Arc& arc : graphArcs[queue[at]]) {
                if (arc.to != NoNode && !seen[arc.to]) {
                    seen[arc.to] = true;
                    queue.push_back(arc.to);
                }
            }
        }
        return seen;
    };
    const std::vector<bool> seen = reachable(arcs);
    for (const CallEdge& edge : edges_) {
        if (!seen[edge.from]) continue;
        if (PointerKind(edge.kind)) stack.pointerCalls.push_back(StackPlace{edge.from, edge.address, {}});
        if (edge.kind == CallEdgeKind::Unlinked)
            stack.unlinkedCalls.push_back(StackPlace{edge.from, edge.address, edge.target});
        if (edge.kind == CallEdgeKind::Unresolved || (edge.to && !nodes_[*edge.to].hasCode))
            stack.unknownTargets.push_back(StackPlace{edge.from, edge.address, edge.target});
    }
    std::vector<bool> cycleNamed(parts.members.size(), false);
    for (std::uint32_t n = 0; n < count; ++n) {
        if (!seen[n]) continue;
        if (code_[n].unknownFrame)
            stack.unknownFrames.push_back(StackPlace{n, code_[n].unknownFrameAddress, {}});
        if (nodes_[n].rewritesStack)
            stack.stackRewrites.push_back(StackPlace{n, b_.blocks_[code_[n].block].stackWriteAddress, {}});
        const std::uint32_t part = parts.of[n];
        if (parts.cyclic[part] && !cycleNamed[part]) {
            cycleNamed[part] = true;
            stack.recursion.push_back(CycleThrough(n, arcs, parts));
        }
    }
    stack.addressTaken = addressTaken_;
    if (second) {
        // The cycles that pointers reaching those routines would meet: recursions reached only through
        // them, and cycles that they close themselves.
        const std::vector<bool> seenWithTaken = reachable(withTaken);
        std::vector<bool> named(takenParts.members.size(), false);
        for (std::uint32_t n = 0; n < count; ++n) {
            const std::uint32_t part = takenParts.of[n];
            if (!seenWithTaken[n] || !takenParts.cyclic[part] || named[part]) continue;
            named[part] = true;
            bool recursionNamed = false;
            std::uint32_t recursion = NoNode;
            for (const std::uint32_t member : takenParts.members[part]) {
                if (!parts.cyclic[parts.of[member]]) continue;
                if (cycleNamed[parts.of[member]]) recursionNamed = true;
                if (recursion == NoNode || member < recursion) recursion = member;
            }
            if (recursionNamed) continue;
            stack.candidateCycles.push_back(recursion != NoNode ? CycleThrough(recursion, arcs, parts)
                                                                : CycleThrough(n, withTaken, takenParts));
        }
    }
    auto byPlace = [](const StackPlace& x, const StackPlace& y) {
        return x.node != y.node ? x.node < y.node : x.address < y.address;
    };
    for (std::vector<StackPlace>* places : {&stack.pointerCalls, &stack.unlinkedCalls, &stack.unknownTargets,
                                            &stack.unknownFrames, &stack.stackRewrites})
        std::sort(places->begin(), places->end(), byPlace);

    // The stack's room.
    if (stack.unit == StackUnit::Levels) {
        if (const std::optional<unsigned> levels = HardwareStackLevels(family_, context_.deviceName)) {
            stack.capacity = *levels;
            stack.capacitySource = StackCapacitySource::HardwareStack;
        }
    } else if (context_.dynamicRam) {
        stack.capacity = *context_.dynamicRam;
        stack.capacitySource = StackCapacitySource::DynamicRam;
    } else if (family_ == DeviceFamily::Dspic && b_.initialStackPointer_ && b_.stackLimit_ &&
               *b_.stackLimit_ > *b_.initialStackPointer_) {
        stack.capacity = *b_.stackLimit_ - *b_.initialStackPointer_;
        stack.capacitySource = StackCapacitySource::StackLimit;
    }
}

CallGraph CallGraphFinisher::run() {
    CallGraph graph;
    const std::size_t names = b_.names_.size();
    blockOfName_.assign(names, NoNode);
    innerOfName_.assign(names, NoNode);
    procedureOfName_.assign(names, NoNode);
    nodeOfBlock_.assign(b_.blocks_.size(), NoNode);
    for (std::uint32_t block = 0; block < b_.blocks_.size(); ++block) {
        const std::uint32_t label = b_.blocks_[block].label;
        if (label != NameTable::None && blockOfName_[label] == NoNode) blockOfName_[label] = block;
        if (b_.blocks_[block].hasCode) byAddress_.push_back(block);
    }
    std::stable_sort(byAddress_.begin(), byAddress_.end(), [this](std::uint32_t x, std::uint32_t y) {
        return b_.blocks_[x].minAddress < b_.blocks_[y].minAddress;
    });
    for (std::uint32_t inner = 0; inner < b_.innerLabels_.size(); ++inner) {
        const std::uint32_t name = b_.innerLabels_[inner].name;
        if (innerOfName_[name] == NoNode) innerOfName_[name] = inner;
    }
    const std::uint32_t doIfc = b_.names_.find("_____DoIFC");
    if (doIfc != NameTable::None) doIfcBlock_ = blockOfName_[doIfc];

    // A node per routine of the routines section, found by its label (with its unit's name in front
    // where the tables took it off).
    static const std::vector<RoutineItem> none;
    const std::vector<RoutineItem>& procedures = context_.routines ? *context_.routines : none;
    graph.nodeOfProcedure.assign(procedures.size(), std::nullopt);
    nodes_.reserve(procedures.size() + 16);
    code_.reserve(procedures.size() + 16);
    edges_.reserve(b_.events_.size());
    std::string prefixedName;
    for (std::size_t p = 0; p < procedures.size(); ++p) {
        const RoutineItem& procedure = procedures[p];
        std::uint32_t label = b_.names_.find(procedure.name);
        if ((label == NameTable::None || blockOfName_[label] == NoNode) && !procedure.unit.empty()) {
            prefixedName.assign(procedure.unit).append(procedure.name);
            const std::uint32_t prefixed = b_.names_.find(prefixedName);
            if (prefixed != NameTable::None) label = prefixed;
        }
        const std::uint32_t block = label != NameTable::None ? blockOfName_[label] : NoNode;
        if (block != NoNode && nodeOfBlock_[block] != NoNode) {
            graph.nodeOfProcedure[p] = nodeOfBlock_[block];  // a routine listed twice
            continue;
        }
        CallNode node;
        node.kind = CallNodeKind::Routine;
        node.name = std::string(RoutineText(procedure.name));
        node.unit = procedure.unit;
        node.routine = p;
        node.hasCode = block != NoNode && b_.blocks_[block].hasCode;
        // A routine of no code whose listed address cannot be read has none: 0 stands for it here.
        node.address = node.hasCode ? b_.blocks_[block].firstAddress : procedure.address.value_or(0);
        const std::uint32_t index =
            addNode(std::move(node), block, block != NoNode ? b_.blocks_[block].eventsBegin : 0);
        if (block != NoNode) nodeOfBlock_[block] = index;
        if (block == NoNode && label != NameTable::None && procedureOfName_[label] == NoNode)
            procedureOfName_[label] = index;
        graph.nodeOfProcedure[p] = index;
    }
    // The routines' calls, then those of every node they lead to.
    drain();
    findRoots();
    drain();
    addressTaken_ = addressTakenNodes();
    drain();
    nameTargets(graph);
    figures(graph);
    graph.nodes = std::move(nodes_);
    graph.edges = std::move(edges_);
    return graph;
}

CallGraph CallGraphBuilder::finish(const CallGraphContext& context) const {
    if (!inBlock_) return CallGraphFinisher(*this, context).run();
    // A code part that ends inside a block (a listing cut short): the block is ended on a copy.
    CallGraphBuilder ended = *this;
    ended.endBlock();
    return CallGraphFinisher(ended, context).run();
}

}  // namespace kavrel
