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
    std::string Name;
    StackFigure Worst;  // the routine's own, without what the interrupt itself takes
};

struct Row {
    StackFigure Main;
    std::vector<Interrupt> Interrupts = {};
    StackFigure WithOne;
    StackFigure Worst;  // every interrupt nested: the figure checked
    std::optional<std::uint64_t> Capacity = {};
    // Why a figure is not exact: the routines with pointer calls, rewrites of the return stack,
    // recursions (their first routine) and cycles the candidates would meet.
    std::vector<std::string> PointerCalls = {};
    std::vector<std::string> Rewrites = {};
    std::vector<std::string> Recursions = {};
    std::vector<std::string> CandidateCycles = {};
    // For a program with many: the number of routines with pointer calls, in place of their names.
    std::size_t PointerRoutines = 0;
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
    const std::string& device = project.DeviceName;
    const std::string bytes = ReadFileBytes(folder + "/Project.lst");
    const ListingAnalysis analysis = AnalyseListingBytes(bytes, {}, project.SourceExtension);
    CallGraphBuilder builder;
    const ListingText text(bytes);
    for (std::size_t i = 0; i < text.LineCount() && TrimView(text.Line(i)) != RoutinesTitle; ++i)
        builder.CodeLine(text.Line(i));
    CallGraphContext context;
    context.Routines = &analysis.tables.Routines;
    context.Family = DeviceFamilyOf(project.Line(), device);
    if (context.Family == DeviceFamily::Unknown) context.Family = analysis.tables.CodePart.ShapeFamily;
    context.DeviceName = device;
    const BuildLogReading log = ReadBuildLog(folder + "/Project.log");
    if (log.Log) context.DynamicRam = log.Log->DynamicRam;
    return builder.Finish(context);
}

std::vector<std::string> NodeNames(const CallGraph& graph, const std::vector<StackPlace>& places) {
    std::vector<std::string> names;
    for (const StackPlace& place : places) {
        const std::string& name = graph.Nodes[place.Node].Name;
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

std::vector<std::string> FirstOfCycles(const CallGraph& graph,
                                       const std::vector<std::vector<std::uint32_t>>& cycles) {
    std::vector<std::string> names;
    for (const std::vector<std::uint32_t>& cycle : cycles) names.push_back(graph.Nodes[cycle.front()].Name);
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
        const StackAnalysis& stack = graph.Stack;
        ASSERT_TRUE(stack.Main);
        EXPECT_EQ(graph.Nodes[*stack.Main].Name, "main");
        EXPECT_EQ(stack.MainWorst, row.Main);
        ASSERT_EQ(stack.Interrupts.size(), row.Interrupts.size());
        for (std::size_t i = 0; i < row.Interrupts.size(); ++i) {
            EXPECT_EQ(graph.Nodes[stack.Interrupts[i].Node].Name, row.Interrupts[i].Name);
            EXPECT_EQ(stack.Interrupts[i].Worst, row.Interrupts[i].Worst) << row.Interrupts[i].Name;
        }
        EXPECT_EQ(stack.WithOneInterrupt, row.WithOne);
        EXPECT_EQ(stack.Worst, row.Worst);
        EXPECT_EQ(stack.Capacity, row.Capacity);
        if (row.PointerRoutines != 0)
            EXPECT_EQ(NodeNames(graph, stack.PointerCalls).size(), row.PointerRoutines);
        else
            EXPECT_EQ(NodeNames(graph, stack.PointerCalls), row.PointerCalls);
        EXPECT_EQ(NodeNames(graph, stack.StackRewrites), row.Rewrites);
        EXPECT_EQ(FirstOfCycles(graph, stack.Recursion), row.Recursions);
        EXPECT_EQ(FirstOfCycles(graph, stack.CandidateCycles), row.CandidateCycles);
        // Nothing the linker left unresolved, no target the listing does not hold, no unknown frame
        // among what main and the interrupts reach.
        EXPECT_TRUE(stack.UnlinkedCalls.empty());
        EXPECT_TRUE(stack.UnknownTargets.empty());
        EXPECT_TRUE(stack.UnknownFrames.empty());
    }
}

// The deepest paths read as a programmer would trace them by hand.
TEST(CorpusStackTest, WorstPaths) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    auto path = [](const std::string& name) {
        const CallGraph graph = StackOfCorpusListing(name);
        std::vector<std::string> names;
        for (const std::uint32_t node : graph.Stack.MainPath) names.push_back(graph.Nodes[node].Name);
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
    for (const CallNode& node : graph.Nodes) {
        if (node.Name == "GenExcept") {
            EXPECT_EQ(node.Certainty, StackCertainty::Bound);  // its unlinked calls
        }
    }
    EXPECT_TRUE(graph.Stack.Interrupts.empty());
    EXPECT_EQ(graph.Stack.PointerCalls.size(), 92u);  // of the 247 JALR, those main reaches
}
