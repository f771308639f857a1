// The program's call graph and its stack: routines and the calls between them, the worst depth from main and
// from each interrupt routine, against the hardware stack or the RAM left for it, and what makes a figure
// uncertain.
#pragma once

#include "core/listing/DeviceFamily.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavrel {

// The stack's unit: return addresses of the hardware stack (PIC10/12/16, PIC18), or bytes of RAM
// (dsPIC/PIC24, PIC32).
enum class StackUnit { Levels, Bytes };

// How sure a figure is: exact; a bound (something reachable is not known: a call through a
// pointer, a call that was never linked, a target the listing does not hold); or no bound at all
// (a recursion, a program that rewrites its own return stack).
enum class StackCertainty { Exact, Bound, Unbounded };

enum class CallNodeKind {
    Routine,  // a routine of the routines section (label to "; end of <label>")
    Label,    // a library label that is called or jumped to without being in the routines section
    Code,     // code outside routines that is called, jumped to or entered from a vector
};

struct CallNode {
    CallNodeKind kind = CallNodeKind::Routine;
    // The routine or label as the tables show it (less one leading "_"); empty for code outside
    // routines, which is known by its address.
    std::string name;
    std::string unit;  // the routine's unit/module; that of the routine around a label; may be empty
    std::uint32_t address = 0;
    // Its entry in the routines section, for a routine.
    std::optional<std::size_t> routine;
    // False for a routine of the routines section whose label the code part does not hold.
    bool hasCode = true;
    // What its own instructions put on the stack at their deepest: bytes of its frame (LNK, PUSH,
    // writes through [W15++], ADDIU SP,SP,-n), or on PIC18 the levels its PUSH instructions take.
    std::uint64_t frame = 0;
    // Its frame and the deepest of its calls, each with what the call itself takes: exact, or the
    // least it can be (Certainty says which).
    std::uint64_t worst = 0;
    StackCertainty certainty = StackCertainty::Exact;
    // The node whose call gives Worst: the next one of its deepest path (none where its own frame,
    // or a call to nothing known, is its deepest point).
    std::optional<std::uint32_t> below;
    // It writes the return stack itself (TOSU/TOSH/TOSL/STKPTR), the pointer-call helper excepted.
    bool rewritesStack = false;
};

enum class CallEdgeKind {
    Call,         // CALL, RCALL, JAL: a return address pushed
    TailJump,     // GOTO, BRA, J into another block: no return address
    PointerCall,  // through a pointer or register (_____DoIFC, CALL Wn, JALR): target not known
    PointerJump,  // GOTO Wn, JR Rn: a jump through a register
    NamedCall,    // a pointer call whose target is named (the project's .calls file, --call-target)
    NamedJump,    // a jump through a register whose target is named
    Unlinked,     // a call the linker never resolved (JAL with opcode 0x0C000000)
    Unresolved,   // a call or jump to a label or address the listing does not hold
};

struct CallEdge {
    std::uint32_t from = 0;
    std::optional<std::uint32_t> to;  // none for pointer calls and jumps, unlinked and unresolved ones
    CallEdgeKind kind = CallEdgeKind::Call;
    std::uint32_t address = 0;    // the instruction's
    std::uint64_t siteLevel = 0;  // what the caller's own frame holds at the call
    // What the caller's stack holds on entering the target, beyond what it held on its own entry:
    // SiteLevel and, for a call, its return address.
    std::uint64_t adds = 0;
    std::string target;  // the target as written, for an unlinked or unresolved one
};

// A figure of the stack: exact, at least Value (a bound), or no bound (Value is then the deepest
// path that was found, not counting what has none).
struct StackFigure {
    StackCertainty certainty = StackCertainty::Exact;
    std::uint64_t value = 0;
    // For a bound from calls through pointers: the figure if those calls reach any routine whose
    // address the code takes; none when there is no such routine, or they would close a cycle.
    std::optional<std::uint64_t> withAddressTaken;
    bool operator==(const StackFigure&) const = default;
};

// An interrupt service routine: what the interrupt itself takes before the routine runs (a return
// address: 1 level, or 4 bytes on dsPIC/PIC24; nothing on PIC32, whose routine saves what it needs)
// and the routine's own worst; the two together are what it puts on top of the stack.
struct InterruptRoot {
    std::uint32_t node = 0;
    // "high" (0x0008) and "low" (0x0018) on PIC18, "" elsewhere.
    std::string priority;
    std::uint32_t vector = 0;  // the vector's address (0x0004, 0x0008, 0x0018, a dsPIC vector's word)
    std::uint64_t entry = 0;
    StackFigure worst;
    std::vector<std::uint32_t> path;  // the deepest path found, from the routine
    // Entry and Worst together.
    StackFigure onTop() const {
        StackFigure figure = worst;
        figure.value += entry;
        if (figure.withAddressTaken) *figure.withAddressTaken += entry;
        return figure;
    }
};

// A place that makes the figure uncertain: the routine whose instruction it is, and its address.
struct StackPlace {
    std::uint32_t node = 0;
    std::uint32_t address = 0;
    std::string target;  // the call's target as written, for unlinked and unresolved calls
    bool operator==(const StackPlace&) const = default;
};

// Where the stack's capacity comes from.
enum class StackCapacitySource {
    Unknown,
    HardwareStack,  // the device's return-stack depth, by its name
    DynamicRam,     // the build log's "Dynamic RAM"
    StackLimit,     // SPLIM less the initial W15, as main sets them
};

// The stack of the whole program, from its roots.
struct StackAnalysis {
    DeviceFamily family = DeviceFamily::Unknown;
    StackUnit unit = StackUnit::Levels;
    std::optional<std::uint64_t> capacity;
    StackCapacitySource capacitySource = StackCapacitySource::Unknown;

    // main (the reset's target) and its worst, with the deepest path from it.
    std::optional<std::uint32_t> main;
    StackFigure mainWorst;
    std::vector<std::uint32_t> mainPath;
    std::vector<InterruptRoot> interrupts;
    // main's worst with the deepest single interrupt on top, and with every interrupt nested at
    // once (as the hardware nests them: both priorities on PIC18). The nested one is checked.
    StackFigure withOneInterrupt;
    StackFigure worst;
    // The path to the deepest point: main's, then each interrupt's as it nests.
    std::vector<std::uint32_t> worstPath;

    // What is reachable from main or an interrupt routine and makes a figure uncertain.
    std::vector<StackPlace> pointerCalls;    // calls through pointers whose targets are not named
    std::vector<StackPlace> unlinkedCalls;   // calls the linker left at address 0
    std::vector<StackPlace> unknownTargets;  // calls and jumps to what the listing does not hold
    std::vector<StackPlace> unknownFrames;   // pushes repeated a number of times held in a register
    std::vector<std::vector<std::uint32_t>> recursion;  // each cycle, its first routine again at its end
    std::vector<StackPlace> stackRewrites;  // writes to the return stack, outside the pointer-call helper
    // The routines whose address the code takes (loaded with lo_addr/hi_addr, or held in a constant
    // table): where a pointer call may go. main is not among them.
    std::vector<std::uint32_t> addressTaken;
    // Cycles that only those candidates close.
    std::vector<std::vector<std::uint32_t>> candidateCycles;
};

struct CallGraph {
    std::vector<CallNode> nodes;
    std::vector<CallEdge> edges;
    StackAnalysis stack;
    // For each entry of the routines section, its node (a routine listed twice shares one).
    std::vector<std::optional<std::uint32_t>> nodeOfProcedure;
    // Named targets that could not be used ("Foo=Bar: the listing has no routine Bar").
    std::vector<std::string> warnings;
};

// A finished graph, shared by whoever shows it; never changed.
using SharedCallGraph = std::shared_ptr<const CallGraph>;

}  // namespace kavrel
