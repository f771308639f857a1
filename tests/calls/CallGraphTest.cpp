// The call graph and the stack's figures of one small listing per family, and the rules each fixture shows.
#include "core/calls/CallGraphBuilder.h"
#include "core/listing/Engine.h"
#include "core/listing/ListingParser.h"
#include "core/text/ByteText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kavrel;

namespace {

struct Finished {
    ListingAnalysis analysis;
    CallGraph graph;
};

// The code part's lines (those before the routines section's title), one by one, as the read gives them.
void FeedCodePart(const ListingText& text, CallGraphBuilder& builder) {
    for (std::size_t i = 0; i < text.lineCount(); ++i) {
        if (TrimView(text.line(i)) == RoutinesTitle) break;
        builder.codeLine(text.line(i));
    }
}

Finished FinishBytes(const std::string& bytes, DeviceFamily family, const std::string& device,
                     std::optional<std::uint64_t> dynamicRam = {}, std::vector<CallTarget> named = {}) {
    Finished finished;
    finished.analysis = AnalyseListingBytes(bytes, {}, ".c");
    CallGraphBuilder builder;
    FeedCodePart(ListingText(bytes), builder);
    CallGraphContext context;
    context.routines = &finished.analysis.tables.routines;
    context.family = family;
    context.deviceName = device;
    context.dynamicRam = dynamicRam;
    context.namedTargets = std::move(named);
    finished.graph = builder.finish(context);
    return finished;
}

Finished FinishFixture(const std::string& name, DeviceFamily family, const std::string& device,
                       std::optional<std::uint64_t> dynamicRam = {}, std::vector<CallTarget> named = {}) {
    return FinishBytes(ReadFileBytes(FixturePath("calls/" + name)), family, device, dynamicRam,
                       std::move(named));
}

std::uint32_t NodeNamed(const CallGraph& graph, const std::string& name) {
    for (std::uint32_t n = 0; n < graph.nodes.size(); ++n) {
        if (graph.nodes[n].name == name) return n;
    }
    ADD_FAILURE() << "no node " << name;
    return 0;
}

std::uint32_t NodeAt(const CallGraph& graph, std::uint32_t address) {
    for (std::uint32_t n = 0; n < graph.nodes.size(); ++n) {
        if (graph.nodes[n].kind == CallNodeKind::Code && graph.nodes[n].address == address) return n;
    }
    ADD_FAILURE() << "no code node at " << address;
    return 0;
}

std::vector<std::string> Names(const CallGraph& graph, const std::vector<std::uint32_t>& nodes) {
    std::vector<std::string> names;
    for (const std::uint32_t node : nodes) names.push_back(graph.nodes[node].name);
    return names;
}

StackFigure Exact(std::uint64_t value) { return {StackCertainty::Exact, value, std::nullopt}; }
StackFigure Bound(std::uint64_t value, std::optional<std::uint64_t> withTaken = {}) {
    return {StackCertainty::Bound, value, withTaken};
}
StackFigure Unbounded(std::uint64_t value) { return {StackCertainty::Unbounded, value, std::nullopt}; }

// What a node's figure is: its worst and how sure that is.
void ExpectNode(const CallGraph& graph, const std::string& name, std::uint64_t worst,
                StackCertainty certainty, std::uint64_t frame = 0) {
    const CallNode& node = graph.nodes[NodeNamed(graph, name)];
    EXPECT_EQ(node.worst, worst) << name;
    EXPECT_EQ(node.certainty, certainty) << name;
    EXPECT_EQ(node.frame, frame) << name;
}

bool HasEdge(const CallGraph& graph, const std::string& from, std::uint32_t to, CallEdgeKind kind) {
    const std::uint32_t source = NodeNamed(graph, from);
    return std::any_of(graph.edges.begin(), graph.edges.end(), [&](const CallEdge& edge) {
        return edge.from == source && edge.to == to && edge.kind == kind;
    });
}

}  // namespace

// PIC10/12/16: CALL _Name, CALL <word address> into code outside routines, GOTO <address> from the
// reset, GOTO into another routine (no level), CALL _____DoICP (a leaf), CALL _____DoIFC (a pointer),
// the interrupt routine at 0x0004, a recursion, a write of TOSL, a label in two routines.
TEST(CallGraphTest, Pic16FixtureShowsEveryCallForm) {
    const Finished f = FinishFixture("calls-pic16.lst", DeviceFamily::Pic16, "P16F1827");
    const CallGraph& graph = f.graph;
    const StackAnalysis& stack = graph.stack;
    EXPECT_EQ(stack.unit, StackUnit::Levels);
    ASSERT_EQ(stack.capacity, 16u);  // enhanced mid-range
    EXPECT_EQ(stack.capacitySource, StackCapacitySource::HardwareStack);

    ExpectNode(graph, "Leaf", 0, StackCertainty::Exact);
    ExpectNode(graph, "Tail", 1, StackCertainty::Exact);
    ExpectNode(graph, "Middle", 1, StackCertainty::Exact);  // its GOTO _Tail takes no level
    EXPECT_TRUE(HasEdge(graph, "Middle", NodeNamed(graph, "Tail"), CallEdgeKind::TailJump));
    ExpectNode(graph, "____DoICP", 0, StackCertainty::Exact);  // MOVWF PCL jumps into a table: a leaf
    ExpectNode(graph, "Dispatch", 1, StackCertainty::Bound);
    ExpectNode(graph, "Recurse", 0, StackCertainty::Unbounded);
    ExpectNode(graph, "Rewrite", 0, StackCertainty::Unbounded);
    EXPECT_TRUE(graph.nodes[NodeNamed(graph, "Rewrite")].rewritesStack);
    // NORM resolves within the routine it is in: Normalise2's own calls Leaf.
    ExpectNode(graph, "Normalise", 0, StackCertainty::Exact);
    ExpectNode(graph, "Normalise2", 2, StackCertainty::Exact);
    // main's first call goes to the code after "; end of _main", by its address.
    const std::uint32_t startUp = NodeAt(graph, 0x0050);
    EXPECT_EQ(graph.nodes[startUp].worst, 1u);
    EXPECT_TRUE(HasEdge(graph, "main", startUp, CallEdgeKind::Call));

    ASSERT_TRUE(stack.main);
    EXPECT_EQ(graph.nodes[*stack.main].name, "main");
    EXPECT_EQ(stack.mainWorst, Unbounded(3));
    ASSERT_EQ(stack.interrupts.size(), 1u);
    EXPECT_EQ(graph.nodes[stack.interrupts[0].node].name, "interrupt");
    EXPECT_EQ(stack.interrupts[0].vector, 4u);
    EXPECT_EQ(stack.interrupts[0].entry, 1u);
    EXPECT_EQ(stack.interrupts[0].worst, Exact(1));
    EXPECT_EQ(stack.worst, Unbounded(5));  // 3 + 1 + 1

    EXPECT_EQ(stack.pointerCalls, (std::vector<StackPlace>{{NodeNamed(graph, "Dispatch"), 0x0025, {}}}));
    ASSERT_EQ(stack.recursion.size(), 1u);
    EXPECT_EQ(Names(graph, stack.recursion[0]), (std::vector<std::string>{"Recurse", "Recurse"}));
    EXPECT_EQ(stack.stackRewrites, (std::vector<StackPlace>{{NodeNamed(graph, "Rewrite"), 0x0031, {}}}));
    EXPECT_EQ(Names(graph, stack.addressTaken), (std::vector<std::string>{"Middle"}));
    ASSERT_EQ(graph.nodeOfProcedure.size(), f.analysis.tables.routines.size());
}

// A routine that starts at 0x0003 and runs through 0x0004 is no interrupt routine.
TEST(CallGraphTest, Pic16RoutineThroughTheVectorIsNoInterrupt) {
    const Finished f = FinishFixture("calls-pic16-no-interrupt.lst", DeviceFamily::Pic16, "P16F887");
    const StackAnalysis& stack = f.graph.stack;
    EXPECT_TRUE(stack.interrupts.empty());
    EXPECT_EQ(stack.mainWorst, Exact(1));
    EXPECT_EQ(stack.worst, Exact(1));
    EXPECT_EQ(stack.capacity, 8u);
    EXPECT_EQ(Names(f.graph, stack.mainPath), (std::vector<std::string>{"main", "Delay_22us"}));
}

// PIC18: CALL _Name, 0, RCALL, CALL <byte address>, 0, BRA into another routine, both priorities (the
// low one through a GOTO at 0x0018), the pointer-call helper (its PUSH and TOS writes are no rewrite),
// a scheduler that writes TOSL/TOSH, a recursion.
TEST(CallGraphTest, Pic18FixtureShowsBothPriorities) {
    const Finished f = FinishFixture("calls-pic18.lst", DeviceFamily::Pic18, "P18F4550");
    const CallGraph& graph = f.graph;
    const StackAnalysis& stack = graph.stack;
    EXPECT_EQ(stack.capacity, 31u);
    ExpectNode(graph, "Middle", 1, StackCertainty::Exact);
    ExpectNode(graph, "Dispatch", 1, StackCertainty::Bound);
    ExpectNode(graph, "____DoIFC", 1, StackCertainty::Exact, 1);  // its PUSH, no rewrite
    EXPECT_FALSE(graph.nodes[NodeNamed(graph, "____DoIFC")].rewritesStack);
    EXPECT_TRUE(graph.nodes[NodeNamed(graph, "Scheduler")].rewritesStack);
    EXPECT_EQ(graph.nodes[NodeAt(graph, 0x0084)].worst, 1u);

    ASSERT_EQ(stack.interrupts.size(), 2u);
    EXPECT_EQ(graph.nodes[stack.interrupts[0].node].name, "high_isr");
    EXPECT_EQ(stack.interrupts[0].priority, "high");
    EXPECT_EQ(stack.interrupts[0].worst, Exact(1));
    EXPECT_EQ(graph.nodes[stack.interrupts[1].node].name, "low_isr");
    EXPECT_EQ(stack.interrupts[1].priority, "low");
    EXPECT_EQ(stack.interrupts[1].vector, 0x18u);
    EXPECT_EQ(stack.interrupts[1].worst, Exact(2));

    EXPECT_EQ(stack.mainWorst, Unbounded(2));
    EXPECT_EQ(stack.withOneInterrupt, Unbounded(5));  // 2 + 1 + 2
    EXPECT_EQ(stack.worst, Unbounded(7));             // 2 + (1 + 2) + (1 + 1)
    EXPECT_EQ(stack.stackRewrites, (std::vector<StackPlace>{{NodeNamed(graph, "Scheduler"), 0x0044, {}}}));
    EXPECT_EQ(stack.pointerCalls, (std::vector<StackPlace>{{NodeNamed(graph, "Dispatch"), 0x0032, {}}}));
    EXPECT_EQ(Names(graph, stack.addressTaken), (std::vector<std::string>{"Tail"}));
    // The worst path: main's, then the low-priority routine's, then the high one's on top.
    EXPECT_EQ(
        Names(graph, stack.worstPath),
        (std::vector<std::string>{"main", "", "Leaf", "low_isr", "Middle", "Leaf", "high_isr", "Leaf"}));
}

TEST(CallGraphTest, Pic18HighPriorityRoutineThroughTheLowVector) {
    const Finished f = FinishFixture("calls-pic18-high-through-low.lst", DeviceFamily::Pic18, "P18F4550");
    const StackAnalysis& stack = f.graph.stack;
    ASSERT_EQ(stack.interrupts.size(), 1u);
    EXPECT_EQ(f.graph.nodes[stack.interrupts[0].node].name, "interrupt");
    EXPECT_EQ(stack.worst, Exact(3));
}

// dsPIC/PIC24: LNK/ULNK, PUSH, PUSH.D, writes through [W15++], pushed arguments freed with SUB #n,W15,
// ADD #n,W15, REPEAT #n with PUSH [W0++], a library label called inside its routine, two handlers of
// the vector table (one named again in the alternate table), CALL W0, a recursion below a handler.
TEST(CallGraphTest, DspicFixtureShowsEveryFrameForm) {
    const Finished f = FinishFixture("calls-dspic33.lst", DeviceFamily::Dspic, "P33FJ12GP202");
    const CallGraph& graph = f.graph;
    const StackAnalysis& stack = graph.stack;
    EXPECT_EQ(stack.unit, StackUnit::Bytes);
    ExpectNode(graph, "Leaf", 2, StackCertainty::Exact, 2);
    ExpectNode(graph, "Framed", 20, StackCertainty::Exact, 14);  // 6 + 2 + 4 + 2, then 4 + Leaf
    ExpectNode(graph, "Args", 30, StackCertainty::Exact, 10);    // 2 + two arguments, 4 + Framed
    ExpectNode(graph, "Modulus___testsus", 8, StackCertainty::Exact, 2);
    ExpectNode(graph, "_Modulus", 14, StackCertainty::Exact, 4);
    ExpectNode(graph, "Repeat", 34, StackCertainty::Exact, 28);  // 2 + 13 pushes of 2, 4 + Leaf
    ExpectNode(graph, "Pointer", 6, StackCertainty::Bound, 2);
    EXPECT_EQ(graph.nodes[NodeAt(graph, 0x02E0)].worst, 0u);

    EXPECT_EQ(stack.mainWorst, Bound(34, 40));  // CALL W0 may reach Args: 4 + 2 + 4 + 30
    ASSERT_EQ(stack.interrupts.size(), 2u);
    EXPECT_EQ(graph.nodes[stack.interrupts[0].node].name, "T1Interrupt");
    EXPECT_EQ(stack.interrupts[0].vector, 6u);
    EXPECT_EQ(stack.interrupts[0].entry, 4u);
    EXPECT_EQ(stack.interrupts[0].worst, Exact(12));
    EXPECT_EQ(graph.nodes[stack.interrupts[1].node].name, "U1Interrupt");
    EXPECT_EQ(stack.interrupts[1].worst, Unbounded(40));
    EXPECT_EQ(stack.withOneInterrupt, Unbounded(78));  // 34 + 4 + 40
    EXPECT_EQ(stack.worst, Unbounded(94));             // 34 + 16 + 44
    ASSERT_EQ(stack.recursion.size(), 1u);
    EXPECT_EQ(Names(graph, stack.recursion[0]), (std::vector<std::string>{"Recurse", "Recurse"}));
    EXPECT_EQ(Names(graph, stack.addressTaken), (std::vector<std::string>{"Args"}));

    // The stack's room: SPLIM less the initial W15 as main sets them, or the log's dynamic RAM.
    EXPECT_EQ(stack.capacity, 1939u);
    EXPECT_EQ(stack.capacitySource, StackCapacitySource::StackLimit);
    const Finished logged = FinishFixture("calls-dspic33.lst", DeviceFamily::Dspic, "P33FJ12GP202", 1940);
    EXPECT_EQ(logged.graph.stack.capacity, 1940u);
    EXPECT_EQ(logged.graph.stack.capacitySource, StackCapacitySource::DynamicRam);
}

// A pointer call whose target is named counts as exact; names that match nothing are said.
TEST(CallGraphTest, NamedTargetsMakePointerCallsExact) {
    const Finished f =
        FinishFixture("calls-dspic33.lst", DeviceFamily::Dspic, "P33FJ12GP202", {},
                      {{"Pointer", "Framed"}, {"Nope", "Leaf"}, {"Leaf", "_Framed"}, {"Args", "Gone"}});
    const CallGraph& graph = f.graph;
    ExpectNode(graph, "Pointer", 26, StackCertainty::Exact, 2);  // 2 + 4 + 20
    EXPECT_TRUE(HasEdge(graph, "Pointer", NodeNamed(graph, "Framed"), CallEdgeKind::NamedCall));
    EXPECT_EQ(graph.stack.mainWorst, Exact(34));
    EXPECT_TRUE(graph.stack.pointerCalls.empty());
    EXPECT_EQ(
        graph.warnings,
        (std::vector<std::string>{
            "Args=Gone: the listing has no routine Gone.", "Nope=Leaf: the listing has no routine Nope.",
            "The named targets of Leaf are not used: it makes no call through a pointer."}));
}

// PIC32: ADDIU SP frames (the epilogue in the jump's delay slot), JAL <address> into code outside
// routines, JALR, an unlinked JAL, an interrupt routine with ERET, the library's exception handler
// that loops for ever (no interrupt), addresses taken by LUI/ORI and by a table, a recursion.
TEST(CallGraphTest, Pic32FixtureShowsFramesAndHandlers) {
    const Finished f = FinishFixture("calls-pic32.lst", DeviceFamily::Pic32, "P32MX795F512L", 130933);
    const CallGraph& graph = f.graph;
    const StackAnalysis& stack = graph.stack;
    ExpectNode(graph, "Leaf", 8, StackCertainty::Exact, 8);
    ExpectNode(graph, "Framed", 32, StackCertainty::Exact, 24);
    ExpectNode(graph, "Pointer", 4, StackCertainty::Bound, 4);
    ExpectNode(graph, "Unlinked", 4, StackCertainty::Bound, 4);
    EXPECT_EQ(graph.nodes[NodeAt(graph, 0x9D000100)].worst, 12u);

    EXPECT_EQ(stack.mainWorst, Bound(12, 36));  // JALR may reach Framed: 4 + 32
    ASSERT_EQ(stack.interrupts.size(), 1u);
    EXPECT_EQ(graph.nodes[stack.interrupts[0].node].name, "Isr");
    EXPECT_EQ(stack.interrupts[0].entry, 0u);
    EXPECT_EQ(stack.interrupts[0].worst, Unbounded(48));
    EXPECT_EQ(stack.unlinkedCalls,
              (std::vector<StackPlace>{{NodeNamed(graph, "Unlinked"), 0x9D000040, "_Missing"}}));
    EXPECT_EQ(Names(graph, stack.addressTaken), (std::vector<std::string>{"Leaf", "Framed"}));
    EXPECT_EQ(stack.capacity, 130933u);
    EXPECT_EQ(stack.capacitySource, StackCapacitySource::DynamicRam);
    const Finished unlogged = FinishFixture("calls-pic32.lst", DeviceFamily::Pic32, "P32MX795F512L");
    EXPECT_FALSE(unlogged.graph.stack.capacity);
}

// The builder keeps no view of a line: a buffer overwritten after every line gives the same figures.
TEST(CallGraphTest, KeepsNothingOfTheLinesItIsGiven) {
    const std::string bytes = ReadFileBytes(FixturePath("calls/calls-dspic33.lst"));
    const ListingAnalysis analysis = AnalyseListingBytes(bytes, {}, ".c");
    const ListingText text(bytes);
    CallGraphBuilder builder;
    std::string buffer;
    for (std::size_t i = 0; i < text.lineCount() && TrimView(text.line(i)) != RoutinesTitle; ++i) {
        buffer.assign(text.line(i));
        builder.codeLine(buffer);
        buffer.assign(buffer.size(), '#');
    }
    CallGraphContext context{&analysis.tables.routines, DeviceFamily::Dspic, "P33FJ12GP202", {}, {}};
    const CallGraph graph = builder.finish(context);
    const Finished direct = FinishFixture("calls-dspic33.lst", DeviceFamily::Dspic, "P33FJ12GP202");
    EXPECT_EQ(graph.stack.mainWorst, direct.graph.stack.mainWorst);
    EXPECT_EQ(graph.stack.worst, direct.graph.stack.worst);
    ASSERT_EQ(graph.nodes.size(), direct.graph.nodes.size());
    for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
        EXPECT_EQ(graph.nodes[n].name, direct.graph.nodes[n].name);
        EXPECT_EQ(graph.nodes[n].worst, direct.graph.nodes[n].worst);
    }
}

// A code part that ends inside a routine (a listing cut short) still gives its figures.
TEST(CallGraphTest, CodePartCutInsideARoutine) {
    CallGraphBuilder builder;
    for (const char* line :
         {"0x0000\t0x2803      \tGOTO       3", "_main:", "0x0003\t0x2005      \tCALL       _Leaf", "_Leaf:"})
        builder.codeLine(line);
    const std::vector<RoutineItem> procedures = {{"_main", "", 2, 3}};
    const CallGraph graph = builder.finish({&procedures, DeviceFamily::Pic16, "P16F887", {}, {}});
    EXPECT_EQ(graph.stack.mainWorst.value, 1u);
    // _Leaf's label is inside main's block: a library label, whose code the listing does not hold.
    EXPECT_EQ(graph.stack.mainWorst.certainty, StackCertainty::Exact);
}

// Branches inside a routine leave nothing behind: what is held grows with calls, not with lines.
TEST(CallGraphTest, LocalBranchesLeaveNothingBehind) {
    auto held = [](int loops) {
        CallGraphBuilder builder;
        builder.codeLine("_main:");
        char line[80];
        for (int i = 0; i < loops; ++i) {
            std::snprintf(line, sizeof line, "L_main%d:", i);
            builder.codeLine(line);
            std::snprintf(line, sizeof line, "0x%04X\t0x0BFD      \tDECFSZ     R13, 1", (2 * i) & 0xFFFF);
            builder.codeLine(line);
            std::snprintf(line, sizeof line, "0x%04X\t0x2805      \tGOTO       L_main%d",
                          (2 * i + 1) & 0xFFFF, i);
            builder.codeLine(line);
        }
        builder.codeLine("; end of _main");
        return builder.bytesHeld();
    };
    // A long routine's scratch room is given back when it ends.
    EXPECT_LT(held(100000), held(100) + 4096u);
    CallGraphBuilder builder;
    builder.codeLine("_main:");
    builder.codeLine("L_x:");
    builder.codeLine("0x0000\t0x2800      \tGOTO       L_x");
    builder.codeLine("; end of _main");
    EXPECT_TRUE(builder.events().empty());
}

// Where the candidates of a pointer call close a cycle, that is said, and no figure with them is given.
TEST(CallGraphTest, CandidatesThatCloseACycle) {
    CallGraphBuilder builder;
    for (const char* line : {
             "_Handler:",
             "0x9D000000\t0x27BDFFFC  ADDIU\tSP, SP, -4",
             "0x9D000004\t0x0320F809  JALR\tRA, R25",
             "0x9D000008\t0x70000000  NOP\t",
             "0x9D00000C\t0x03E00008  JR\tRA",
             "0x9D000010\t0x27BD0004  ADDIU\tSP, SP, 4",
             "; end of _Handler",
             "_main:",
             "0x9D000014\t0x3C199D00  LUI\tR25, hi_addr(_Handler+0)",
             "0x9D000018\t0x0F400000  JAL\t_Handler+0",
             "0x9D00001C\t0x37390000  ORI\tR25, R25, lo_addr(_Handler+0)",
             "; end of _main",
         })
        builder.codeLine(line);
    const std::vector<RoutineItem> procedures = {{"_Handler", "", 20, 0x9D000000},
                                                 {"_main", "", 12, 0x9D000014}};
    const CallGraph graph = builder.finish({&procedures, DeviceFamily::Pic32, "P32MX795F512L", {}, {}});
    EXPECT_EQ(graph.stack.mainWorst, Unbounded(4));
    ASSERT_EQ(graph.stack.candidateCycles.size(), 1u);
    EXPECT_EQ(Names(graph, graph.stack.candidateCycles[0]), (std::vector<std::string>{"Handler", "Handler"}));
    EXPECT_TRUE(graph.stack.recursion.empty());
}

// Pushes repeated a number of times that a register holds make the frame a bound.
TEST(CallGraphTest, PushesRepeatedByARegisterAreUncertain) {
    CallGraphBuilder builder;
    for (const char* line : {"_main:", "0x0100\t0x098009  \tREPEAT\tW9", "0x0102\t0x781FB0  \tPUSH\t[W0++]",
                             "L_main0:", "0x0104\t0x37FFFF  \tBRA\tL_main0", "; end of _main"})
        builder.codeLine(line);
    const std::vector<RoutineItem> procedures = {{"_main", "", 6, 0x100}};
    const CallGraph graph = builder.finish({&procedures, DeviceFamily::Dspic, "P24FJ64GA002", {}, {}});
    EXPECT_EQ(graph.stack.mainWorst, Bound(2));
    EXPECT_EQ(graph.stack.unknownFrames, (std::vector<StackPlace>{{0, 0x0102, {}}}));
}
