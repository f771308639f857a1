// The stack of every real listing of the corpus: depth from main, from each interrupt routine, in all, and
// how sure.
#include "core/calls/CallGraphBuilder.h"
#include "core/listing/BuildLog.h"
#include "core/listing/Discovery.h"
#include "core/listing/Engine.h"
#include "core/listing/ListingParser.h"
#include "core/listing/ProjectFile.h"
#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace kavrel;

namespace {

constexpr StackCertainty E = StackCertainty::Exact;
constexpr StackCertainty B = StackCertainty::Bound;
constexpr StackCertainty U = StackCertainty::Unbounded;

struct Interrupt {
    std::string name;
    StackFigure worst;  // the routine's own, without what the interrupt itself takes
};

struct Row {
    StackFigure main;
    std::vector<Interrupt> interrupts = {};
    StackFigure withOne;
    StackFigure worst;  // every interrupt nested: the figure checked
    std::optional<std::uint64_t> capacity = {};
    // Why a figure is not exact: the routines with pointer calls, rewrites of the return stack,
    // recursions (their first routine) and cycles the candidates would meet.
    std::vector<std::string> pointerCalls = {};
    std::vector<std::string> rewrites = {};
    std::vector<std::string> recursions = {};
    std::vector<std::string> candidateCycles = {};
    // For a program with many: the number of routines with pointer calls, in place of their names.
    std::size_t pointerRoutines = 0;
};

StackFigure F(StackCertainty certainty, std::uint64_t value, std::optional<std::uint64_t> withTaken = {}) {
    return {certainty, value, withTaken};
}

// Worked out from the listings; where a figure differs from one worked out by hand, the reason is
// in the listing (see the README's "How Kavrel counts the stack").
const std::map<std::string, Row>& Expected() {
    static const std::map<std::string, Row> rows = {
        {"bas-pic12-battery-guard", {F(E, 4), {}, F(E, 4), F(E, 4), 8}},
        {"bas-pic16-distance", {F(E, 2), {}, F(E, 2), F(E, 2), 8}},
        {"c-pic12-battery-guard", {F(E, 4), {}, F(E, 4), F(E, 4), 8}},
        {"c-pic16-dac-spi", {F(E, 2), {}, F(E, 2), F(E, 2), 8}},
        {"c-pic16-lcd-voltmeter", {F(E, 4), {}, F(E, 4), F(E, 4), 8}},
        {"c-pic16-ultrasonic", {F(E, 2), {{"interrupt", F(E, 0)}}, F(E, 3), F(E, 3), 8}},
        {"pas-pic12-voltmeter", {F(E, 4), {}, F(E, 4), F(E, 4), 8}},
        {"pas-pic16-minimal", {F(E, 0), {}, F(E, 0), F(E, 0), std::nullopt}},
        {"c-pic18-usb-cdc", {F(E, 3), {{"interrupt", F(E, 9)}}, F(E, 13), F(E, 13), 31}},
        {"c-pic18-voltmeter", {F(E, 4), {}, F(E, 4), F(E, 4), 31}},
        {"pas-pic18-minimal", {F(E, 0), {}, F(E, 0), F(E, 0), 31}},
        {"pas-pic18-thermostat", {F(U, 4), {{"Interrupt", F(E, 2)}}, F(U, 7), F(U, 7), 31, {}, {"OS_Run"}}},
        {"c-dspic33-adc-uart",
         {F(B, 56, 56),
          {{"Timer3Int", F(E, 32)}, {"ADC1Int", F(E, 32)}},
          F(B, 92, 92),
          F(B, 128, 128),
          972,
          {"UART_Write"}}},
        {"c-pic24-uart-modules",
         {F(E, 62),
          {{"Timer1Interrupt", F(E, 34)}, {"UART1RXInterrupt", F(E, 42)}},
          F(E, 108),
          F(E, 146),
          16068}},
        {"c-pic24ep-voltmeter", {F(E, 66), {}, F(E, 66), F(E, 66), 28538}},
        {"pas-dspic30-bootloader", {F(E, 148), {}, F(E, 148), F(E, 148), 1940}},
        {"pas-pic24-ignition",
         {F(B, 220, 222),
          {{"interrupt_TMR3_RPM_Measurment_And_Stall_Timer", F(B, 84, 86)},
           {"interrupt_PinChangeNotification", F(B, 200, 200)}},
          F(B, 424, 426),
          F(B, 512, 516),
          1828,
          {"UART_Write"}}},
        {"c-pic32-voltmeter", {F(E, 44), {}, F(E, 44), F(E, 44), 130933}},
        {"pas-pic32-minimal", {F(E, 0), {}, F(E, 0), F(E, 0), std::nullopt}},
        {"pas-pic32-gui", {F(U, 324), {}, F(U, 324), F(U, 324), std::nullopt, {}, {}, {}, {"DrawArrow"}, 21}},
    };
    return rows;
}

CallGraph StackOfCorpusListing(const std::string& name) {
    const std::string folder = CorpusListingFolder(name);
    const ProjectFile project = ReadProjectFile(CorpusProjectFile(name));
    const std::string& device = project.deviceName;
    const std::string bytes = ReadFileBytes(folder + "/Project.lst");
    const ListingAnalysis analysis = AnalyseListingBytes(bytes, {}, project.sourceExtension);
    CallGraphBuilder builder;
    const ListingText text(bytes);
    for (std::size_t i = 0; i < text.lineCount() && TrimView(text.line(i)) != RoutinesTitle; ++i)
        builder.codeLine(text.line(i));
    CallGraphContext context;
    context.routines = &analysis.tables.routines;
    context.family = DeviceFamilyOf(project.line(), device);
    if (context.family == DeviceFamily::Unknown) context.family = analysis.tables.codePart.shapeFamily;
    context.deviceName = device;
    const BuildLogReading log = ReadBuildLog(folder + "/Project.log");
    if (log.log) context.dynamicRam = log.log->dynamicRam;
    return builder.finish(context);
}

std::vector<std::string> NodeNames(const CallGraph& graph, const std::vector<StackPlace>& places) {
    std::vector<std::string> names;
    for (const StackPlace& place : places) {
        const std::string& name = graph.nodes[place.node].name;
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

std::vector<std::string> FirstOfCycles(const CallGraph& graph,
                                       const std::vector<std::vector<std::uint32_t>>& cycles) {
    std::vector<std::string> names;
    for (const std::vector<std::uint32_t>& cycle : cycles) names.push_back(graph.nodes[cycle.front()].name);
    return names;
}

}  // namespace

TEST(CorpusStackTest, EveryListing) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    for (const std::string& name : CorpusListingNames()) {
        SCOPED_TRACE(name);
        const auto expected = Expected().find(name);
        ASSERT_NE(expected, Expected().end()) << "a corpus listing without its row";
        const Row& row = expected->second;
        const CallGraph graph = StackOfCorpusListing(name);
        const StackAnalysis& stack = graph.stack;
        ASSERT_TRUE(stack.main);
        EXPECT_EQ(graph.nodes[*stack.main].name, "main");
        EXPECT_EQ(stack.mainWorst, row.main);
        ASSERT_EQ(stack.interrupts.size(), row.interrupts.size());
        for (std::size_t i = 0; i < row.interrupts.size(); ++i) {
            EXPECT_EQ(graph.nodes[stack.interrupts[i].node].name, row.interrupts[i].name);
            EXPECT_EQ(stack.interrupts[i].worst, row.interrupts[i].worst) << row.interrupts[i].name;
        }
        EXPECT_EQ(stack.withOneInterrupt, row.withOne);
        EXPECT_EQ(stack.worst, row.worst);
        EXPECT_EQ(stack.capacity, row.capacity);
        if (row.pointerRoutines != 0)
            EXPECT_EQ(NodeNames(graph, stack.pointerCalls).size(), row.pointerRoutines);
        else
            EXPECT_EQ(NodeNames(graph, stack.pointerCalls), row.pointerCalls);
        EXPECT_EQ(NodeNames(graph, stack.stackRewrites), row.rewrites);
        EXPECT_EQ(FirstOfCycles(graph, stack.recursion), row.recursions);
        EXPECT_EQ(FirstOfCycles(graph, stack.candidateCycles), row.candidateCycles);
        // Nothing the linker left unresolved, no target the listing does not hold, no unknown frame
        // among what main and the interrupts reach.
        EXPECT_TRUE(stack.unlinkedCalls.empty());
        EXPECT_TRUE(stack.unknownTargets.empty());
        EXPECT_TRUE(stack.unknownFrames.empty());
    }
}

// The deepest paths read as a programmer would trace them by hand.
TEST(CorpusStackTest, WorstPaths) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    auto path = [](const std::string& name) {
        const CallGraph graph = StackOfCorpusListing(name);
        std::vector<std::string> names;
        for (const std::uint32_t node : graph.stack.mainPath) names.push_back(graph.nodes[node].name);
        return names;
    };
    EXPECT_EQ(path("c-pic16-lcd-voltmeter"),
              (std::vector<std::string>{"main", "Lcd_Out", "Lcd_Chr_CP", "Lcd_Cmd", "Delay_1us"}));
    EXPECT_EQ(path("c-pic24-uart-modules"),
              (std::vector<std::string>{"main", "uartInitArduino", "UART1_Init", "_Modulus_32x32",
                                        "Modulus_32x32___testsus", "Modulus_32x32___umodsi3",
                                        "Modulus_32x32___udivsi3"}));
}

// The library's exception handlers of PIC32 loop for ever: their ERET is never reached, and they are
// no interrupt routines.
TEST(CorpusStackTest, Pic32ExceptionLoopsAreNoInterrupts) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    const CallGraph graph = StackOfCorpusListing("pas-pic32-gui");
    for (const CallNode& node : graph.nodes) {
        if (node.name == "GenExcept") {
            EXPECT_EQ(node.certainty, StackCertainty::Bound);  // its unlinked calls
        }
    }
    EXPECT_TRUE(graph.stack.interrupts.empty());
    EXPECT_EQ(graph.stack.pointerCalls.size(), 92u);  // of the 247 JALR, those main reaches
}
