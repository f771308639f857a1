// Paths of the finished call graph: a routine's deepest path, and the deepest path from a root through it.
#pragma once

#include "core/calls/CallGraph.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavrel {

// The node and the nodes of its deepest path below it (each node's Below), the node first.
std::vector<std::uint32_t> DeepestPathFrom(const CallGraph& graph, std::uint32_t node);

// The deepest path from a root through a node: the root (main where main reaches the node, else the
// first interrupt routine that does), the calls down to the node that reach it deepest, then the
// node's own deepest path.
struct PathThrough {
    // The root it starts at; none when neither main nor an interrupt routine reaches the node (the
    // path is then the node's own).
    std::optional<std::uint32_t> root;
    std::vector<std::uint32_t> path;
    std::size_t nodeAt = 0;  // the node's place on the path
    // What the stack holds, counted from the root's entry, when the node is entered, and at the
    // path's deepest point (the entry and the node's worst).
    std::uint64_t entry = 0;
    std::uint64_t deepest = 0;
};
PathThrough StackPathThrough(const CallGraph& graph, std::uint32_t node);

}  // namespace kavrel
