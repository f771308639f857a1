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
    std::uint32_t To = NoNode;
    std::uint64_t Add = 0;  // the site's level and what the call itself takes
};

// The arcs of every node, one after the other (a node's arcs are arcs_[first_[n]] up to arcs_[first_[n +
// 1]]): two allocations for the whole graph, not one a node.
struct ArcRange {
    const Arc* First = nullptr;
    const Arc* Last = nullptr;
    const Arc* begin() const { return First; }
    const Arc* end() const { return Last; }
    std::size_t size() const { return std::size_t(Last - First); }
    const Arc& operator[](std::size_t i) const { return First[i]; }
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
    std::vector<std::uint32_t> Of;  // each node's part
    std::vector<bool> Cyclic;       // by part: more than one node, or a node that reaches itself
    std::vector<std::vector<std::uint32_t>> Members;
};

Components StronglyConnected(std::size_t count, const Arcs& arcs) {
    Components parts;
    parts.Of.assign(count, NoNode);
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
                const std::uint32_t to = arcs[node][arc++].To;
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
            const std::uint32_t part = std::uint32_t(parts.Members.size());
            parts.Members.emplace_back();
            std::uint32_t member = NoNode;
            do {
                member = stack.back();
                stack.pop_back();
                onStack[member] = false;
                parts.Of[member] = part;
                parts.Members.back().push_back(member);
            } while (member != done);
            bool cyclic = parts.Members.back().size() > 1;
            if (!cyclic) {
                for (const Arc& a : arcs[done]) cyclic = cyclic || a.To == done;
            }
            parts.Cyclic.push_back(cyclic);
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
                if (a.To == NoNode) {
                    if (a.Add > value[node]) {
                        value[node] = a.Add;
                        best[node] = NoNode;
                    }
                    continue;
                }
                if (state[a.To] == 0) {
                    state[a.To] = 1;
                    value[a.To] = frames[a.To];
                    --arc;  // looked at again once the target is done
                    work.push_back({a.To, 0});
                    continue;
                }
                if (state[a.To] == 2 && a.Add + value[a.To] > value[node]) {
                    value[node] = a.Add + value[a.To];
                    best[node] = a.To;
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
    const std::uint32_t part = parts.Of[start];
    std::unordered_map<std::uint32_t, std::uint32_t> from;
    std::vector<std::uint32_t> queue{start};
    for (std::size_t at = 0; at < queue.size(); ++at) {
        const std::uint32_t node = queue[at];
        for (const Arc& a : arcs[node]) {
            if (a.To == NoNode || parts.Of[a.To] != part) continue;
            if (a.To == start) {
                std::vector<std::uint32_t> cycle{start};
                for (std::uint32_t back = node; back != start; back = from[back]) cycle.push_back(back);
                std::reverse(cycle.begin() + 1, cycle.end());
                cycle.push_back(start);
                return cycle;
            }
            if (from.count(a.To) == 0) {
                from[a.To] = node;
                queue.push_back(a.To);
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
        : b_(builder), context_(context), family_(context.Family) {}

    CallGraph Run();

private:
    using Event = CallGraphBuilder::Event;
    using EventKind = CallGraphBuilder::EventKind;
    using TargetForm = CallGraphBuilder::TargetForm;

    struct NodeCode {
        std::uint32_t Block = NoNode;
        std::uint32_t EventStart = 0;
        std::uint32_t UnknownFrameAddress = 0;
        bool UnknownFrame = false;
    };

    std::uint32_t AddNode(CallNode node, std::uint32_t block, std::uint32_t eventStart);
    std::uint32_t NodeOfBlock(std::uint32_t block);
    std::uint32_t NodeAt(std::uint32_t block, std::uint32_t eventStart, std::uint32_t address,
                         CallNodeKind kind, std::string name);
    std::uint32_t BlockHolding(std::uint32_t address) const;
    std::uint32_t FirstEventFrom(std::uint32_t block, std::uint32_t address) const;
    // The node a target is; NoNode with `unresolved` set when the listing does not hold it.
    std::uint32_t Resolve(const Event& event, std::string& unresolved);
    void Evaluate(std::uint32_t node);
    void NameTargets(CallGraph& graph);
    std::vector<std::uint32_t> AddressTakenNodes();
    void FindRoots();
    std::uint32_t VectorNode(std::uint32_t address, bool& jumpsToReset);
    std::uint32_t FollowJump(std::uint32_t node, std::uint32_t address);
    void Figures(CallGraph& graph);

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

    void Drain() {
        while (evaluated_ < pending_.size()) Evaluate(pending_[evaluated_++]);
    }
};

std::uint32_t CallGraphFinisher::AddNode(CallNode node, std::uint32_t block, std::uint32_t eventStart) {
    const std::uint32_t index = std::uint32_t(nodes_.size());
    nodes_.push_back(std::move(node));
    code_.push_back(NodeCode{block, eventStart});
    // A block's own node is found through nodeOfBlock_; only the nodes inside a block need the map.
    if (block != NoNode && eventStart != b_.blocks_[block].EventsBegin)
        nodeAt_[(std::uint64_t(block) << 32) | eventStart] = index;
    pending_.push_back(index);
    return index;
}

std::uint32_t CallGraphFinisher::NodeOfBlock(std::uint32_t block) {
    if (nodeOfBlock_[block] != NoNode) return nodeOfBlock_[block];
    const CallGraphBuilder::Block& code = b_.blocks_[block];
    std::string name;
    if (code.Label != NameTable::None) name = std::string(RoutineText(b_.names_.Name(code.Label)));
    return NodeAt(block, code.EventsBegin, code.FirstAddress,
                  code.Label != NameTable::None ? CallNodeKind::Label : CallNodeKind::Code, std::move(name));
}

std::uint32_t CallGraphFinisher::NodeAt(std::uint32_t block, std::uint32_t eventStart, std::uint32_t address,
                                        CallNodeKind kind, std::string name) {
    // Code from the block's first event on is the block's own node, whatever address it was entered at:
    // its figures are the same.
    const bool whole = eventStart == b_.blocks_[block].EventsBegin;
    if (whole && nodeOfBlock_[block] != NoNode) return nodeOfBlock_[block];
    if (!whole) {
        const auto found = nodeAt_.find((std::uint64_t(block) << 32) | eventStart);
        if (found != nodeAt_.end()) return found->second;
    }
    CallNode node;
    node.Kind = kind;
    node.Name = std::move(name);
    node.Address = address;
    // A label or a piece of code inside a routine belongs to the routine's unit.
    if (nodeOfBlock_[block] != NoNode) node.Unit = nodes_[nodeOfBlock_[block]].Unit;
    const std::uint32_t index = AddNode(std::move(node), block, eventStart);
    if (whole) nodeOfBlock_[block] = index;
    return index;
}

std::uint32_t CallGraphFinisher::BlockHolding(std::uint32_t address) const {
    auto after = std::upper_bound(
        byAddress_.begin(), byAddress_.end(), address,
        [this](std::uint32_t a, std::uint32_t block) { return a < b_.blocks_[block].MinAddress; });
    // The block that starts at the address, else the nearest one below that reaches it.
    for (auto at = after; at != byAddress_.begin();) {
        --at;
        const CallGraphBuilder::Block& block = b_.blocks_[*at];
        if (block.FirstAddress == address) return *at;
        if (block.MinAddress <= address && address <= block.MaxAddress) return *at;
        if (after - at > 8) break;
    }
    return NoNode;
}

std::uint32_t CallGraphFinisher::FirstEventFrom(std::uint32_t block, std::uint32_t address) const {
    const CallGraphBuilder::Block& code = b_.blocks_[block];
    for (std::uint32_t i = code.EventsBegin; i < code.EventsEnd; ++i) {
        if (b_.events_[i].Address >= address) return i;
    }
    return code.EventsEnd;
}

std::uint32_t CallGraphFinisher::Resolve(const Event& event, std::string& unresolved) {
    switch (event.Form) {
        case TargetForm::Block:
            return NodeOfBlock(event.Value);
        case TargetForm::Label: {
            const CallGraphBuilder::InnerLabel& label = b_.innerLabels_[event.Value];
            return NodeAt(label.Block, label.EventIndex, label.Address, CallNodeKind::Label,
                          std::string(RoutineText(b_.names_.Name(label.Name))));
        }
        case TargetForm::Name: {
            if (blockOfName_[event.Value] != NoNode) return NodeOfBlock(blockOfName_[event.Value]);
            const std::uint32_t inner = innerOfName_[event.Value];
            if (inner != NoNode) {
                const CallGraphBuilder::InnerLabel& label = b_.innerLabels_[inner];
                return NodeAt(label.Block, label.EventIndex, label.Address, CallNodeKind::Label,
                              std::string(RoutineText(b_.names_.Name(label.Name))));
            }
            unresolved = std::string(b_.names_.Name(event.Value));
            // A routine of the routines section whose code is not in the code part: its node, known
            // to be uncertain.
            if (procedureOfName_[event.Value] != NoNode) return procedureOfName_[event.Value];
            return NoNode;
        }
        case TargetForm::Address: {
            const std::uint32_t block = BlockHolding(event.Value);
            if (block == NoNode) {
                unresolved = std::to_string(event.Value);
                return NoNode;
            }
            if (b_.blocks_[block].FirstAddress == event.Value) return NodeOfBlock(block);
            return NodeAt(block, FirstEventFrom(block, event.Value), event.Value, CallNodeKind::Code,
                          std::string());
        }
        case TargetForm::Pending:
        case TargetForm::None:
            break;
    }
    return NoNode;
}

void CallGraphFinisher::Evaluate(std::uint32_t node) {
    const NodeCode code = code_[node];
    if (code.Block == NoNode) return;
    const CallGraphBuilder::Block& block = b_.blocks_[code.Block];
    if (block.WritesStack && code.Block != doIfcBlock_ && code.EventStart == block.EventsBegin)
        nodes_[node].RewritesStack = true;
    std::uint64_t level = 0, committed = 0, frame = 0;
    for (std::uint32_t i = code.EventStart; i < block.EventsEnd; ++i) {
        const Event& event = b_.events_[i];
        CallEdge edge;
        edge.From = node;
        edge.Address = event.Address;
        edge.SiteLevel = level;
        switch (event.Kind) {
            case EventKind::Push:
                level += event.Value;
                committed = level;
                frame = std::max(frame, level);
                continue;
            case EventKind::Pop:
                level -= std::min<std::uint64_t>(event.Value, level);
                continue;
            case EventKind::Commit:
                committed = level;
                continue;
            case EventKind::PathEnd:
                level = committed;
                continue;
            case EventKind::UnknownFrame:
                if (!code_[node].UnknownFrame) code_[node].UnknownFrameAddress = event.Address;
                code_[node].UnknownFrame = true;
                continue;
            case EventKind::Ignored:
                continue;
            case EventKind::PointerCall:
                committed = level;
                edge.Kind = CallEdgeKind::PointerCall;
                break;
            case EventKind::PointerJump:
                edge.Kind = CallEdgeKind::PointerJump;
                break;
            case EventKind::UnlinkedCall:
                committed = level;
                edge.Kind = CallEdgeKind::Unlinked;
                if (event.Form == TargetForm::Name) edge.Target = std::string(b_.names_.Name(event.Value));
                break;
            case EventKind::Call:
            case EventKind::TailJump: {
                if (event.Kind == EventKind::Call) committed = level;
                std::string unresolved;
                const std::uint32_t to = Resolve(event, unresolved);
                edge.Kind = event.Kind == EventKind::Call ? CallEdgeKind::Call : CallEdgeKind::TailJump;
                if (to == NoNode) {
                    edge.Kind = CallEdgeKind::Unresolved;
                    edge.Target = std::move(unresolved);
                } else {
                    // A jump back into its own code is a loop, not a call.
                    if (edge.Kind == CallEdgeKind::TailJump && code_[to].Block == code.Block) continue;
                    edge.To = to;
                    if (!nodes_[to].HasCode) edge.Target = std::move(unresolved);
                }
                break;
            }
        }
        edges_.push_back(std::move(edge));
    }
    nodes_[node].Frame = frame;
}

void CallGraphFinisher::NameTargets(CallGraph& graph) {
    if (context_.NamedTargets.empty()) return;
    // Nodes by the names a user may give: as shown, and as labelled.
    std::unordered_map<std::string, std::vector<std::uint32_t>> byName;
    for (std::uint32_t n = 0; n < nodes_.size(); ++n) {
        if (!nodes_[n].Name.empty()) byName[nodes_[n].Name].push_back(n);
        const std::uint32_t block = code_[n].Block;
        if (block != NoNode && code_[n].EventStart == b_.blocks_[block].EventsBegin &&
            b_.blocks_[block].Label != NameTable::None) {
            const std::string label(b_.names_.Name(b_.blocks_[block].Label));
            if (label != nodes_[n].Name) byName[label].push_back(n);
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
    for (const CallTarget& named : context_.NamedTargets) {
        const std::uint32_t routine = find(named.Routine);
        const std::uint32_t target = find(named.Target);
        const std::string pair = named.Routine + "=" + named.Target;
        if (routine == NoNode) {
            graph.Warnings.push_back(pair + ": the listing has no routine " + named.Routine + ".");
            continue;
        }
        if (target == NoNode) {
            graph.Warnings.push_back(pair + ": the listing has no routine " + named.Target + ".");
            continue;
        }
        std::vector<std::uint32_t>& list = targetsOf[routine];
        if (std::find(list.begin(), list.end(), target) == list.end()) list.push_back(target);
    }
    const std::size_t count = edges_.size();
    std::vector<std::uint32_t> named;
    for (std::size_t e = 0; e < count; ++e) {
        if (!PointerKind(edges_[e].Kind)) continue;
        const auto found = targetsOf.find(edges_[e].From);
        if (found == targetsOf.end()) continue;
        named.push_back(edges_[e].From);
        const CallEdgeKind kind =
            edges_[e].Kind == CallEdgeKind::PointerCall ? CallEdgeKind::NamedCall : CallEdgeKind::NamedJump;
        for (std::size_t t = 0; t < found->second.size(); ++t) {
            CallEdge edge = edges_[e];
            edge.Kind = kind;
            edge.To = found->second[t];
            if (t == 0)
                edges_[e] = edge;
            else
                edges_.push_back(edge);
        }
    }
    for (const auto& [routine, targets] : targetsOf) {
        if (std::find(named.begin(), named.end(), routine) == named.end())
            graph.Warnings.push_back("The named targets of " + nodes_[routine].Name +
                                     " are not used: it makes no call through a pointer.");
    }
    std::sort(graph.Warnings.begin(), graph.Warnings.end());
}

std::vector<std::uint32_t> CallGraphFinisher::AddressTakenNodes() {
    std::vector<std::uint32_t> taken;
    for (std::uint32_t id = 0; id < b_.addressTaken_.size(); ++id) {
        if (!b_.addressTaken_[id]) continue;
        if (blockOfName_[id] != NoNode) {
            taken.push_back(NodeOfBlock(blockOfName_[id]));
        } else if (innerOfName_[id] != NoNode) {
            const CallGraphBuilder::InnerLabel& label = b_.innerLabels_[innerOfName_[id]];
            taken.push_back(NodeAt(label.Block, label.EventIndex, label.Address, CallNodeKind::Label,
                                   std::string(RoutineText(b_.names_.Name(label.Name)))));
        }
    }
    // Tables of code addresses: on PIC32 any word of a constant that is a block's start; on dsPIC/PIC24
    // and PIC18 a constant all of whose words are (a PIC10/12/16 table holds bytes of RETLW).
    if (family_ == DeviceFamily::Pic32 || family_ == DeviceFamily::Dspic || family_ == DeviceFamily::Pic18) {
        std::unordered_map<std::uint32_t, std::uint32_t> blockAt;
        for (std::uint32_t block = 0; block < b_.blocks_.size(); ++block) {
            if (!b_.blocks_[block].HasCode) continue;
            const std::uint32_t key = family_ == DeviceFamily::Pic32
                                          ? b_.blocks_[block].FirstAddress & 0x1FFFFFFFu
                                          : b_.blocks_[block].FirstAddress;
            blockAt.emplace(key, block);
        }
        for (const CallGraphBuilder::TableRun& run : b_.tableRuns_) {
            if (run.EveryWord == (family_ == DeviceFamily::Pic32)) continue;
            std::vector<std::uint32_t> blocks;
            bool every = true;
            for (std::uint32_t w = run.Begin; w < run.Begin + run.Count; ++w) {
                const auto found = blockAt.find(b_.tableWords_[w]);
                if (found != blockAt.end())
                    blocks.push_back(found->second);
                else
                    every = false;
            }
            if (run.EveryWord && !every) continue;
            for (const std::uint32_t block : blocks) taken.push_back(NodeOfBlock(block));
        }
    }
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    if (main_) taken.erase(std::remove(taken.begin(), taken.end(), *main_), taken.end());
    return taken;
}

// The node a jump at `address` leads to when it is the first thing a node does (a vector's GOTO).
std::uint32_t CallGraphFinisher::FollowJump(std::uint32_t node, std::uint32_t address) {
    const NodeCode code = code_[node];
    if (code.Block == NoNode) return node;
    const CallGraphBuilder::Block& block = b_.blocks_[code.Block];
    if (code.EventStart >= block.EventsEnd) return node;
    const Event& event = b_.events_[code.EventStart];
    if (event.Kind != EventKind::TailJump || event.Address != address) return node;
    std::string unresolved;
    const std::uint32_t to = Resolve(event, unresolved);
    return to == NoNode ? node : to;
}

// The code at a vector's address; NoNode where no instruction is there, or (jumpsToReset) its
// instruction jumps to address 0: no handler.
std::uint32_t CallGraphFinisher::VectorNode(std::uint32_t address, bool& jumpsToReset) {
    jumpsToReset = false;
    for (const CallGraphBuilder::VectorLine& line : b_.vectorLines_) {
        if (line.Address != address) continue;
        const CallGraphBuilder::Block& block = b_.blocks_[line.Block];
        if (line.EventIndex < block.EventsEnd) {
            const Event& event = b_.events_[line.EventIndex];
            if (event.Address == address && event.Kind == EventKind::TailJump &&
                event.Form == TargetForm::Address && event.Value == 0) {
                jumpsToReset = true;
                return NoNode;
            }
        }
        return block.FirstAddress == address
                   ? NodeOfBlock(line.Block)
                   : NodeAt(line.Block, line.EventIndex, address, CallNodeKind::Code, {});
    }
    return NoNode;
}

void CallGraphFinisher::FindRoots() {
    // main: the routine labelled _main, else where the reset jumps.
    for (std::uint32_t n = 0; n < nodes_.size(); ++n) {
        if (nodes_[n].Kind == CallNodeKind::Routine && nodes_[n].HasCode && nodes_[n].Name == "main") {
            main_ = n;
            break;
        }
    }
    if (!main_) {
        bool reset = false;
        const std::uint32_t node = VectorNode(0, reset);
        if (node != NoNode) main_ = FollowJump(node, 0);
    }
    // A vector's handler: the code there, or where a jump there leads; only code that returns from
    // an interrupt (ordinary code may run through a vector's address when there is no handler).
    auto handlerAt = [this](std::uint32_t address) -> std::uint32_t {
        bool reset = false;
        const std::uint32_t node = VectorNode(address, reset);
        if (node == NoNode) return NoNode;
        const std::uint32_t handler = FollowJump(node, address);
        const std::uint32_t block = code_[handler].Block;
        if (block == NoNode || !b_.blocks_[block].ReturnsFromInterrupt) return NoNode;
        if (handler == node && b_.blocks_[block].FirstAddress != address) return NoNode;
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
            if (low != NoNode && high != NoNode && code_[low].Block == code_[high].Block) low = NoNode;
            if (high != NoNode) interrupts_.push_back(InterruptRoot{high, "high", 8, 0, {}, {}});
            if (low != NoNode) interrupts_.push_back(InterruptRoot{low, "low", 0x18, 0, {}, {}});
            break;
        }
        case DeviceFamily::Dspic: {
            // The handlers the vector table holds: up to 0x00FE on dsPIC30, 0x01FE on dsPIC33 and PIC24
            // (each handler once, though the alternate table may name it again).
            const std::string device = UpperCase(TrimView(context_.DeviceName));
            const std::uint32_t last = StartsWith(device, "P30") ? 0xFE : 0x1FE;
            for (const CallGraphBuilder::VectorWord& word : b_.vectorWords_) {
                if (word.Address > last) continue;
                const std::uint32_t block = BlockHolding(word.Handler);
                if (block == NoNode) continue;
                const std::uint32_t node = b_.blocks_[block].FirstAddress == word.Handler
                                               ? NodeOfBlock(block)
                                               : NodeAt(block, FirstEventFrom(block, word.Handler),
                                                        word.Handler, CallNodeKind::Code, {});
                bool known = false;
                for (const InterruptRoot& root : interrupts_) known = known || root.Node == node;
                if (!known) interrupts_.push_back(InterruptRoot{node, "", word.Address, 0, {}, {}});
            }
            break;
        }
        case DeviceFamily::Pic32: {
            // The handlers end in ERET.
            for (std::uint32_t block = 0; block < b_.blocks_.size(); ++block) {
                if (b_.blocks_[block].ReturnsFromInterrupt && b_.blocks_[block].HasCode) {
                    const std::uint32_t node = NodeOfBlock(block);
                    interrupts_.push_back(InterruptRoot{node, "", b_.blocks_[block].FirstAddress, 0, {}, {}});
                }
            }
            break;
        }
        case DeviceFamily::Unknown:
            break;
    }
}

void CallGraphFinisher::Figures(CallGraph& graph) {
    StackAnalysis& stack = graph.Stack;
    const std::size_t count = nodes_.size();
    stack.Family = family_;
    stack.Unit = family_ == DeviceFamily::Dspic || family_ == DeviceFamily::Pic32 ? StackUnit::Bytes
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
        const bool pushes = edge.Kind == CallEdgeKind::Call || edge.Kind == CallEdgeKind::NamedCall ||
                            edge.Kind == CallEdgeKind::PointerCall || edge.Kind == CallEdgeKind::Unlinked;
        const std::uint64_t add = edge.SiteLevel + (pushes ? callCost : 0);
        edge.Adds = add;
        if (PointerKind(edge.Kind)) own[edge.From] |= DoubtPointer;
        if (edge.Kind == CallEdgeKind::Unlinked) own[edge.From] |= DoubtUnlinked;
        if (edge.Kind == CallEdgeKind::Unresolved || (edge.To && !nodes_[*edge.To].HasCode))
            own[edge.From] |= DoubtUnknownTarget;
        arcList.emplace_back(edge.From, Arc{edge.To && KnownKind(edge.Kind) ? *edge.To : NoNode, add});
    }
    const Arcs arcs(count, arcList);
    std::vector<std::uint64_t> frames(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        frames[n] = nodes_[n].Frame;
        if (code_[n].UnknownFrame) own[n] |= DoubtUnknownFrame;
        if (nodes_[n].RewritesStack) own[n] |= DoubtRewrite;
    }

    // Doubts spread to every caller; a cycle is a recursion.
    auto spread = [count](const Arcs& graphArcs, const Components& parts,
                          const std::vector<std::uint8_t>& start) {
        std::vector<std::uint8_t> ofPart(parts.Members.size(), 0);
        for (std::size_t p = 0; p < parts.Members.size(); ++p) {
            std::uint8_t doubts = parts.Cyclic[p] ? DoubtRecursion : 0;
            for (const std::uint32_t member : parts.Members[p]) {
                doubts |= start[member];
                for (const Arc& arc : graphArcs[member]) {
                    if (arc.To != NoNode && parts.Of[arc.To] != p) doubts |= ofPart[parts.Of[arc.To]];
                }
            }
            ofPart[p] = doubts;
        }
        std::vector<std::uint8_t> doubts(count);
        for (std::uint32_t n = 0; n < count; ++n) doubts[n] = ofPart[parts.Of[n]];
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
    for (const CallEdge& edge : edges_) anyPointer = anyPointer || PointerKind(edge.Kind);
    const bool second = anyPointer && !addressTaken_.empty();
    Arcs withTaken;
    if (second) {
        std::vector<std::pair<std::uint32_t, Arc>> takenList = arcList;
        for (const CallEdge& edge : edges_) {
            if (!PointerKind(edge.Kind)) continue;
            const std::uint64_t add =
                edge.SiteLevel + (edge.Kind == CallEdgeKind::PointerCall ? callCost : 0);
            for (const std::uint32_t candidate : addressTaken_)
                takenList.emplace_back(edge.From, Arc{candidate, add});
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
        nodes_[n].Worst = value[n];
        nodes_[n].Certainty = CertaintyOf(doubts[n]);
        if (best[n] != NoNode) nodes_[n].Below = best[n];
    }

    auto figureOf = [&](std::uint32_t node, std::uint64_t entry) {
        StackFigure figure;
        figure.Certainty = CertaintyOf(doubts[node]);
        figure.Value = entry + value[node];
        if (figure.Certainty == StackCertainty::Bound && (doubts[node] & DoubtPointer) &&
            !addressTaken_.empty())
            figure.WithAddressTaken = entry + takenValue[node];
        return figure;
    };
    // The figure of an exact part or of a bound with its candidates' figure, for totals.
    auto taken = [](const StackFigure& figure) -> std::optional<std::uint64_t> {
        if (figure.Certainty == StackCertainty::Exact) return figure.Value;
        return figure.WithAddressTaken;
    };

    if (main_) {
        stack.Main = main_;
        stack.MainWorst = figureOf(*main_, 0);
        stack.MainPath = PathFrom(*main_, best);
    }
    for (InterruptRoot& root : interrupts_) {
        root.Entry = interruptCost;
        root.Worst = figureOf(root.Node, 0);
        root.Path = PathFrom(root.Node, best);
    }
    stack.Interrupts = interrupts_;

    // One interrupt on top of main's deepest point, and all of them nested.
    StackFigure one = stack.MainWorst;
    StackFigure nested = stack.MainWorst;
    // The same with the candidates' figures: known while every part has one.
    const std::optional<std::uint64_t> mainTaken = taken(stack.MainWorst);
    bool allTaken = mainTaken.has_value();
    std::uint64_t nestedTaken = mainTaken.value_or(0), deepestTaken = 0;
    std::uint64_t deepest = 0;
    bool anyTaken = stack.MainWorst.WithAddressTaken.has_value();
    for (const InterruptRoot& root : stack.Interrupts) {
        const StackFigure onTop = root.OnTop();
        one.Certainty = nested.Certainty = Worse(nested.Certainty, onTop.Certainty);
        nested.Value += onTop.Value;
        deepest = std::max(deepest, onTop.Value);
        const std::optional<std::uint64_t> rootTaken = taken(onTop);
        anyTaken = anyTaken || onTop.WithAddressTaken.has_value();
        allTaken = allTaken && rootTaken.has_value();
        nestedTaken += rootTaken.value_or(0);
        deepestTaken = std::max(deepestTaken, rootTaken.value_or(0));
    }
    one.Value += deepest;
    one.WithAddressTaken.reset();
    nested.WithAddressTaken.reset();
    if (one.Certainty == StackCertainty::Bound && anyTaken && allTaken) {
        one.WithAddressTaken = mainTaken.value_or(0) + deepestTaken;
        nested.WithAddressTaken = nestedTaken;
    }
    stack.WithOneInterrupt = one;
    stack.Worst = nested;
    stack.WorstPath = stack.MainPath;
    // PIC18: the low-priority routine nests below the high-priority one.
    std::vector<const InterruptRoot*> nesting;
    for (const InterruptRoot& root : stack.Interrupts) nesting.push_back(&root);
    if (family_ == DeviceFamily::Pic18 && nesting.size() == 2) std::swap(nesting[0], nesting[1]);
    for (const InterruptRoot* root : nesting)
        stack.WorstPath.insert(stack.WorstPath.end(), root->Path.begin(), root->Path.end());

    // What is reachable from the roots and makes a figure uncertain.
    auto reachable = [&](const Arcs& graphArcs) {
        std::vector<bool> seen(count, false);
        std::vector<std::uint32_t> queue;
        if (main_) queue.push_back(*main_);
        for (const InterruptRoot& root : stack.Interrupts) queue.push_back(root.Node);
        for (const std::uint32_t node : queue) seen[node] = true;
        for (std::size_t at = 0; at < queue.size(); ++at) {
            for (const Arc& arc : graphArcs[queue[at]]) {
                if (arc.To != NoNode && !seen[arc.To]) {
                    seen[arc.To] = true;
                    queue.push_back(arc.To);
                }
            }
        }
        return seen;
    };
    const std::vector<bool> seen = reachable(arcs);
    for (const CallEdge& edge : edges_) {
        if (!seen[edge.From]) continue;
        if (PointerKind(edge.Kind)) stack.PointerCalls.push_back(StackPlace{edge.From, edge.Address, {}});
        if (edge.Kind == CallEdgeKind::Unlinked)
            stack.UnlinkedCalls.push_back(StackPlace{edge.From, edge.Address, edge.Target});
        if (edge.Kind == CallEdgeKind::Unresolved || (edge.To && !nodes_[*edge.To].HasCode))
            stack.UnknownTargets.push_back(StackPlace{edge.From, edge.Address, edge.Target});
    }
    std::vector<bool> cycleNamed(parts.Members.size(), false);
    for (std::uint32_t n = 0; n < count; ++n) {
        if (!seen[n]) continue;
        if (code_[n].UnknownFrame)
            stack.UnknownFrames.push_back(StackPlace{n, code_[n].UnknownFrameAddress, {}});
        if (nodes_[n].RewritesStack)
            stack.StackRewrites.push_back(StackPlace{n, b_.blocks_[code_[n].Block].StackWriteAddress, {}});
        const std::uint32_t part = parts.Of[n];
        if (parts.Cyclic[part] && !cycleNamed[part]) {
            cycleNamed[part] = true;
            stack.Recursion.push_back(CycleThrough(n, arcs, parts));
        }
    }
    stack.AddressTaken = addressTaken_;
    if (second) {
        // The cycles that pointers reaching those routines would meet: recursions reached only through
        // them, and cycles that they close themselves.
        const std::vector<bool> seenWithTaken = reachable(withTaken);
        std::vector<bool> named(takenParts.Members.size(), false);
        for (std::uint32_t n = 0; n < count; ++n) {
            const std::uint32_t part = takenParts.Of[n];
            if (!seenWithTaken[n] || !takenParts.Cyclic[part] || named[part]) continue;
            named[part] = true;
            bool recursionNamed = false;
            std::uint32_t recursion = NoNode;
            for (const std::uint32_t member : takenParts.Members[part]) {
                if (!parts.Cyclic[parts.Of[member]]) continue;
                if (cycleNamed[parts.Of[member]]) recursionNamed = true;
                if (recursion == NoNode || member < recursion) recursion = member;
            }
            if (recursionNamed) continue;
            stack.CandidateCycles.push_back(recursion != NoNode ? CycleThrough(recursion, arcs, parts)
                                                                : CycleThrough(n, withTaken, takenParts));
        }
    }
    auto byPlace = [](const StackPlace& x, const StackPlace& y) {
        return x.Node != y.Node ? x.Node < y.Node : x.Address < y.Address;
    };
    for (std::vector<StackPlace>* places : {&stack.PointerCalls, &stack.UnlinkedCalls, &stack.UnknownTargets,
                                            &stack.UnknownFrames, &stack.StackRewrites})
        std::sort(places->begin(), places->end(), byPlace);

    // The stack's room.
    if (stack.Unit == StackUnit::Levels) {
        if (const std::optional<unsigned> levels = HardwareStackLevels(family_, context_.DeviceName)) {
            stack.Capacity = *levels;
            stack.CapacitySource = StackCapacitySource::HardwareStack;
        }
    } else if (context_.DynamicRam) {
        stack.Capacity = *context_.DynamicRam;
        stack.CapacitySource = StackCapacitySource::DynamicRam;
    } else if (family_ == DeviceFamily::Dspic && b_.initialStackPointer_ && b_.stackLimit_ &&
               *b_.stackLimit_ > *b_.initialStackPointer_) {
        stack.Capacity = *b_.stackLimit_ - *b_.initialStackPointer_;
        stack.CapacitySource = StackCapacitySource::StackLimit;
    }
}

CallGraph CallGraphFinisher::Run() {
    CallGraph graph;
    const std::size_t names = b_.names_.Size();
    blockOfName_.assign(names, NoNode);
    innerOfName_.assign(names, NoNode);
    procedureOfName_.assign(names, NoNode);
    nodeOfBlock_.assign(b_.blocks_.size(), NoNode);
    for (std::uint32_t block = 0; block < b_.blocks_.size(); ++block) {
        const std::uint32_t label = b_.blocks_[block].Label;
        if (label != NameTable::None && blockOfName_[label] == NoNode) blockOfName_[label] = block;
        if (b_.blocks_[block].HasCode) byAddress_.push_back(block);
    }
    std::stable_sort(byAddress_.begin(), byAddress_.end(), [this](std::uint32_t x, std::uint32_t y) {
        return b_.blocks_[x].MinAddress < b_.blocks_[y].MinAddress;
    });
    for (std::uint32_t inner = 0; inner < b_.innerLabels_.size(); ++inner) {
        const std::uint32_t name = b_.innerLabels_[inner].Name;
        if (innerOfName_[name] == NoNode) innerOfName_[name] = inner;
    }
    const std::uint32_t doIfc = b_.names_.Find("_____DoIFC");
    if (doIfc != NameTable::None) doIfcBlock_ = blockOfName_[doIfc];

    // A node per routine of the routines section, found by its label (with its unit's name in front
    // where the tables took it off).
    static const std::vector<RoutineItem> none;
    const std::vector<RoutineItem>& procedures = context_.Routines ? *context_.Routines : none;
    graph.NodeOfProcedure.assign(procedures.size(), std::nullopt);
    nodes_.reserve(procedures.size() + 16);
    code_.reserve(procedures.size() + 16);
    edges_.reserve(b_.events_.size());
    std::string prefixedName;
    for (std::size_t p = 0; p < procedures.size(); ++p) {
        const RoutineItem& procedure = procedures[p];
        std::uint32_t label = b_.names_.Find(procedure.Name);
        if ((label == NameTable::None || blockOfName_[label] == NoNode) && !procedure.Unit.empty()) {
            prefixedName.assign(procedure.Unit).append(procedure.Name);
            const std::uint32_t prefixed = b_.names_.Find(prefixedName);
            if (prefixed != NameTable::None) label = prefixed;
        }
        const std::uint32_t block = label != NameTable::None ? blockOfName_[label] : NoNode;
        if (block != NoNode && nodeOfBlock_[block] != NoNode) {
            graph.NodeOfProcedure[p] = nodeOfBlock_[block];  // a routine listed twice
            continue;
        }
        CallNode node;
        node.Kind = CallNodeKind::Routine;
        node.Name = std::string(RoutineText(procedure.Name));
        node.Unit = procedure.Unit;
        node.Routine = p;
        node.HasCode = block != NoNode && b_.blocks_[block].HasCode;
        // A routine of no code whose listed address cannot be read has none: 0 stands for it here.
        node.Address = node.HasCode ? b_.blocks_[block].FirstAddress : procedure.Address.value_or(0);
        const std::uint32_t index =
            AddNode(std::move(node), block, block != NoNode ? b_.blocks_[block].EventsBegin : 0);
        if (block != NoNode) nodeOfBlock_[block] = index;
        if (block == NoNode && label != NameTable::None && procedureOfName_[label] == NoNode)
            procedureOfName_[label] = index;
        graph.NodeOfProcedure[p] = index;
    }
    // The routines' calls, then those of every node they lead to.
    Drain();
    FindRoots();
    Drain();
    addressTaken_ = AddressTakenNodes();
    Drain();
    NameTargets(graph);
    Figures(graph);
    graph.Nodes = std::move(nodes_);
    graph.Edges = std::move(edges_);
    return graph;
}

CallGraph CallGraphBuilder::Finish(const CallGraphContext& context) const {
    if (!inBlock_) return CallGraphFinisher(*this, context).Run();
    // A code part that ends inside a block (a listing cut short): the block is ended on a copy.
    CallGraphBuilder ended = *this;
    ended.EndBlock();
    return CallGraphFinisher(ended, context).Run();
}

}  // namespace kavrel
