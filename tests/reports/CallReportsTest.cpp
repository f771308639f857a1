// The stack's texts: --calls, the summary's rows, the JSON "stack" object, the budget, two builds compared,
// and the capacity line's part.
#include "core/calls/CallGraphBuilder.h"
#include "core/listing/Engine.h"
#include "core/listing/ListingParser.h"
#include "core/reports/CallReports.h"
#include "core/text/ByteText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kavrel;

namespace {

// A fixture's graph; the analysis it was made with stays with it.
struct Fixture {
    // Members are destroyed in reverse order, so the analysis, declared first, is still there
    // while the graph built from its routines table is destroyed.
    ListingAnalysis analysis;
    CallGraph graph;
};

// Reads one listing twice: the analysis gives the routines table, then the code lines go one by
// one to the builder, which joins both in finish(). Without dynamicRam the builder is told of no
// RAM for the stack, as when no build log is at hand.
Fixture GraphOf(const std::string& name, DeviceFamily family, const std::string& device,
                std::optional<std::uint64_t> dynamicRam = {}) {
    Fixture fixture;
    const std::string bytes = ReadFileBytes(FixturePath("calls/" + name));
    fixture.analysis = AnalyseListingBytes(bytes, {}, ".c");
    const ListingText text(bytes);
    CallGraphBuilder builder;
    // Only the lines before the routines title are fed, and the title line itself is not. The line
    // is trimmed first, so blanks around the title do not hide it; a listing without the title is
    // read to its end.
    for (std::size_t i = 0; i < text.lineCount() && TrimView(text.line(i)) != RoutinesTitle; ++i)
        builder.codeLine(text.line(i));
    // finish() is handed the address of the routines table, so the analysis has to be filled in
    // before this call.
    fixture.graph = builder.finish({&fixture.analysis.tables.routines, family, device, dynamicRam, {}});
    return fixture;
}

// A graph of a few named routines whose stack is set by the test.
CallGraph Named(std::initializer_list<const char*> names, StackUnit unit) {
    CallGraph graph;
    // A routine's place in the list becomes its node index. The paths, cycles, pointer calls and
    // address-taken lists in the tests below refer to routines by that index, so reordering the
    // names changes what they mean.
    for (const char* name : names) {
        CallNode node;
        node.name = name;
        graph.nodes.push_back(node);
    }
    graph.stack.unit = unit;
    // The family is chosen to fit the unit: levels go with a PIC16, bytes with a dsPIC. A test
    // that changes stack.unit afterwards leaves the family as it was set here.
    graph.stack.family = unit == StackUnit::Levels ? DeviceFamily::Pic16 : DeviceFamily::Dspic;
    return graph;
}

// The cells come in the rows' present order, so comparing a whole column checks the sorting as
// well as the text.
std::vector<std::string> Column(const CallGraph& graph, const std::vector<CallRow>& rows, CallColumn column) {
    std::vector<std::string> cells;
    for (const CallRow& row : rows) cells.push_back(CallCellText(graph, row, column));
    return cells;
}

}  // namespace

TEST(CallReportsTest, FiguresPathsAndCycles) {
    // A figure holds its certainty, the depth found and, optionally, the depth when pointer calls
    // reach the address-taken routines. One level takes the singular.
    EXPECT_EQ(StackFigureText({StackCertainty::Exact, 1, {}}, StackUnit::Levels), "1 level");
    EXPECT_EQ(StackFigureText({StackCertainty::Exact, 4, {}}, StackUnit::Levels), "4 levels");
    // Only the depth found, 56, is in the text; the 60 that counts the pointer candidates is left
    // to the uncertainty lines and the budget.
    EXPECT_EQ(StackFigureText({StackCertainty::Bound, 56, 60}, StackUnit::Bytes), "at least 56 bytes");
    // Even without a bound the depth found so far is given, as a minimum.
    EXPECT_EQ(StackFigureText({StackCertainty::Unbounded, 4, {}}, StackUnit::Levels),
              "no bound (at least 4 levels)");
    const CallGraph graph = Named({"main", "Draw_Arrow", "Paint", "Redraw"}, StackUnit::Bytes);
    EXPECT_EQ(StackPathText(graph, {0, 1}), "main -> Draw_Arrow");
    // A cycle is stored with its first node repeated at the end, so {1, 1} is a routine that calls
    // itself. Two routines, {2, 3, 2}, get a sentence, and the longer cycle below is written with
    // arrows.
    EXPECT_EQ(CycleText(graph, {1, 1}), "Draw_Arrow calls itself");
    EXPECT_EQ(CycleText(graph, {2, 3, 2}), "Paint calls Redraw, which calls Paint");
    EXPECT_EQ(CycleText(graph, {1, 2, 3, 1}), "Draw_Arrow -> Paint -> Redraw -> Draw_Arrow");
    // A copy is changed, so that the named graph stays as it was. A code node without a name is
    // shown by its address, here 0x064E as four hex digits.
    CallGraph code = graph;
    code.nodes[3].name.clear();
    code.nodes[3].kind = CallNodeKind::Code;
    code.nodes[3].address = 0x064E;
    EXPECT_EQ(CallNodeText(code, 3), "code at $064E");
}

TEST(CallReportsTest, CapacityLinePart) {
    CallGraph graph = Named({"main"}, StackUnit::Levels);
    // 7 of 31 is 22.6%, so the 23 expected below shows that percentages are rounded to the nearest
    // whole number, not cut off.
    graph.stack.worst = {StackCertainty::Exact, 7, {}};
    graph.stack.capacity = 31;
    const CapacityLinePart exact = StackCapacityPart(graph);
    EXPECT_EQ(exact.text, "Stack 7 of 31 levels (23%)");
    EXPECT_EQ(exact.percent, 23u);
    // Only the unit, figure and capacity change here, while the family stays the PIC16 set by
    // Named(): the wording follows the unit.
    graph.stack.unit = StackUnit::Bytes;
    graph.stack.worst = {StackCertainty::Exact, 512, {}};
    graph.stack.capacity = 1827;
    EXPECT_EQ(StackCapacityPart(graph).text, "Stack 512 of 1827 bytes (28%)");
    // With no capacity there is nothing to divide by: the "of" part and the percentage both go,
    // and the exact figure stays.
    graph.stack.capacity.reset();
    EXPECT_EQ(StackCapacityPart(graph).text, "Stack 512 bytes");
    EXPECT_FALSE(StackCapacityPart(graph).percent);
    graph.stack.unit = StackUnit::Levels;
    // The capacity is known again, yet a bound gives neither "of 31" nor a percentage. 16 is only
    // a minimum, so 16 of 31 would read as a fill that the real depth may exceed.
    graph.stack.capacity = 31;
    graph.stack.worst = {StackCertainty::Bound, 16, 18};
    EXPECT_EQ(StackCapacityPart(graph).text, "Stack at least 16 levels");
    EXPECT_FALSE(StackCapacityPart(graph).percent);
    graph.stack.worst = {StackCertainty::Unbounded, 7, {}};
    EXPECT_EQ(StackCapacityPart(graph).text, "Stack no bound (at least 7 levels)");
}

// The reasons, from the PIC10/12/16 fixture: a rewrite, a recursion, a pointer call and its candidate.
TEST(CallReportsTest, WhatIsUncertain) {
    // The expected order is what removes the bound first, rewrites before recursion, and then the
    // pointer calls. As the stack has no bound, no line with a candidates' figure follows.
    const Fixture f = GraphOf("calls-pic16.lst", DeviceFamily::Pic16, "P16F887");
    EXPECT_EQ(StackUncertaintyLines(f.graph),
              (std::vector<std::string>{"no bound: Rewrite rewrites the return stack",
                                        "no bound: Recurse calls itself",
                                        "1 call through a pointer: Dispatch at $0025"}));
    // The same texts with 32-bit addresses, which are written with eight hex digits. A call to a
    // routine that was not linked is a reason of its own, with caller, callee and address.
    const Fixture pic32 = GraphOf("calls-pic32.lst", DeviceFamily::Pic32, "P32MX795F512L");
    EXPECT_EQ(StackUncertaintyLines(pic32.graph),
              (std::vector<std::string>{"no bound: Recurse calls itself",
                                        "1 call through a pointer: Pointer at $9D00002C",
                                        "Unlinked calls _Missing at $9D000040, which was never linked"}));
    // Without a recursion or rewrite, the figure with the candidates is given.
    CallGraph bound = Named({"main", "UART_Write", "UART1_Write"}, StackUnit::Bytes);
    bound.stack.worst = {StackCertainty::Bound, 56, 60};
    // Node 1, UART_Write, makes the pointer call at 0x02AC, and node 2, UART1_Write, is the one
    // routine whose address is taken. The second expected line combines that name with the 60 from
    // the figure above.
    bound.stack.pointerCalls = {{1, 0x02AC, {}}};
    bound.stack.addressTaken = {2};
    EXPECT_EQ(
        StackUncertaintyLines(bound),
        (std::vector<std::string>{"1 call through a pointer: UART_Write at $02AC",
                                  "60 bytes if the pointers reach any routine whose address the code takes "
                                  "(UART1_Write)"}));
    // The 60 is still in the figure, but with no address-taken routine the second line no longer
    // gives it: the empty list decides the wording. The pointer call itself stays as the first
    // line, hence index 1.
    bound.stack.addressTaken.clear();
    EXPECT_EQ(StackUncertaintyLines(bound)[1],
              "the code takes no routine's address: where the pointers go is not known");
}

TEST(CallReportsTest, SummaryRows) {
    const Fixture f = GraphOf("calls-pic18.lst", DeviceFamily::Pic18, "P18F4550");
    const auto rows = StackSummaryRows(f.graph);
    std::vector<std::string> lines;
    for (const auto& [label, value] : rows) lines.push_back(label + ": " + value);
    // The total adds up from the rows: main's 2 levels, 1 + 1 for the high interrupt and 2 + 1 for
    // the low one make 7. With one interrupt only the deeper of the two counts: 2 + 3 = 5. Each
    // reason for uncertainty gets a row of its own under the same label.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Stack: no bound (at least 7 levels)",
                         "Stack capacity: 31 levels, the device's hardware stack",
                         "Stack from main: no bound (at least 2 levels): main -> code at $0084 -> Leaf",
                         "Stack in interrupt (high): 1 level and 1 level to enter it: high_isr -> Leaf",
                         "Stack in interrupt (low): 2 levels and 1 level to enter it: low_isr -> Middle "
                         "-> Leaf",
                         "Stack with one interrupt: no bound (at least 5 levels)",
                         "Stack not exact: no bound: Scheduler rewrites the return stack",
                         "Stack not exact: no bound: Recurse calls itself",
                         "Stack not exact: 1 call through a pointer: Dispatch at $0032",
                     }));
    const Fixture exact = GraphOf("calls-pic16-no-interrupt.lst", DeviceFamily::Pic16, "P16F887");
    // 1 of 8 is 12.5%, which is rounded up to 13.
    EXPECT_EQ(StackSummaryRows(exact.graph).front().second, "1 of 8 levels (13%)");
    // An exact stack ends with this one row in place of the "Stack not exact" rows.
    EXPECT_EQ(StackSummaryRows(exact.graph).back().first, "Stack exact");
    std::ostringstream csv;
    WriteCsvLine(StackSummaryCsvHeaders(), csv);
    WriteCsvLine(StackSummaryCsvFields(exact.graph), csv);
    // The field for the stack with address taken is empty, not 0, since an exact figure has no
    // second value. The percentage is a bare number, and each line ends in CR LF.
    EXPECT_EQ(csv.str(),
              "Stack unit,Stack capacity,Stack main,Stack worst,Stack %,Stack certainty,Stack with address "
              "taken,Stack "
              "worst path\r\nlevels,8,1,1,13,exact,,main -> Delay_22us\r\n");
}

TEST(CallReportsTest, StackJsonReadsBack) {
    // The 1940 bytes of dynamic RAM passed here become the capacity in the JSON; CallsReport uses
    // the same listing without them.
    const Fixture f = GraphOf("calls-dspic33.lst", DeviceFamily::Dspic, "P33FJ12GP202", 1940);
    const Json json = StackJson(f.graph);
    EXPECT_EQ(json["unit"], "bytes");
    EXPECT_EQ(json["capacity"], 1940);
    EXPECT_EQ(json["main"], 34);
    EXPECT_EQ(json["mainWithAddressTaken"], 40);
    EXPECT_EQ(json["interrupts"].size(), 2u);
    EXPECT_EQ(json["interrupts"][0]["name"], "T1Interrupt");
    EXPECT_EQ(json["interrupts"][0]["worst"], 12);
    EXPECT_EQ(json["interrupts"][0]["entry"], 4);
    // The worst case takes main and both interrupts nested: 34 for main, 12 + 4 for T1Interrupt
    // and 40 + 4 for U1Interrupt make 94. The 40 is U1Interrupt's minimum in the CallsReport test.
    EXPECT_EQ(json["worst"], 94);
    EXPECT_EQ(json["exact"], false);
    EXPECT_EQ(json["certainty"], "unbounded");
    // Null, because a recursion leaves no bound even when the pointer candidates are counted. For
    // main alone that figure exists, the 40 above.
    EXPECT_EQ(json["boundWithAddressTaken"], nullptr);
    // JSON gives addresses as decimal numbers: 660 is the $0294 of the text reports.
    EXPECT_EQ(json["indirectCalls"], Json::parse(R"([{"routine": "Pointer", "address": 660}])"));
    EXPECT_EQ(json["recursion"], Json::parse(R"([["Recurse", "Recurse"]])"));
    // No rewrites is an empty array, not null, so a reader can loop over it without a test.
    EXPECT_EQ(json["stackRewrites"], Json::array());
    EXPECT_EQ(json["addressTaken"], Json::parse(R"(["Args"])"));

    // The report is written to text and parsed again, so the check covers what a reader of a saved
    // report gets. StackTotalsFromJson takes the whole report and looks up "stack" in it.
    std::ostringstream text;
    Json report = Json::object();
    report["stack"] = json;
    WriteJsonDocument(report, text);
    const std::optional<StackTotals> back = StackTotalsFromJson(nlohmann::json::parse(text.str()));
    // ASSERT stops the test here, since the next check dereferences the optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, StackTotalsOf(f.graph));
    // A report written before the stack was counted has none; another shape is said.
    EXPECT_FALSE(StackTotalsFromJson(nlohmann::json::parse(R"({"project": "P"})")));
    // A missing "stack" gives an empty result, but one that is present with an unknown unit or a
    // negative depth throws, so a malformed report is not taken for one without a stack.
    EXPECT_THROW(StackTotalsFromJson(nlohmann::json::parse(R"({"stack": {"unit": "words"}})")),
                 std::runtime_error);
    EXPECT_THROW(StackTotalsFromJson(nlohmann::json::parse(R"({"stack": {"unit": "bytes", "worst": -1}})")),
                 std::runtime_error);
}

TEST(CallReportsTest, Budget) {
    CallGraph graph = Named({"main", "UART_Write", "UART1_Write"}, StackUnit::Bytes);
    graph.stack.capacity = 1000;
    graph.stack.capacitySource = StackCapacitySource::DynamicRam;
    graph.stack.worst = {StackCertainty::Exact, 250, {}};
    // The limit is in hundredths of a percent, so 2500 is 25%. 250 of 1000 bytes is exactly that
    // and passes: only more than the limit fails, and a pass says nothing.
    EXPECT_FALSE(CheckStackBudget(graph, 2500).fails);
    EXPECT_TRUE(CheckStackBudget(graph, 2500).lines.empty());
    // 2450 is 24.5%, just under the 25% in use. The message writes the limit without trailing
    // zeros.
    const StackBudgetCheck over = CheckStackBudget(graph, 2450);
    EXPECT_TRUE(over.fails);
    EXPECT_EQ(over.lines,
              (std::vector<std::string>{
                  "the stack's worst is 250 of 1000 bytes (25%), more than --max-stack-percent 24.5"}));
    // A bound is checked through its figure with the candidates, with a note.
    graph.stack.worst = {StackCertainty::Bound, 200, 300};
    graph.stack.pointerCalls = {{1, 0x02AC, {}}};
    graph.stack.addressTaken = {2};
    // The 300 is what counts: 30% is over the 25% allowed, though the 200 found without the
    // candidates, 20%, would have been within it.
    const StackBudgetCheck bound = CheckStackBudget(graph, 2500);
    EXPECT_TRUE(bound.fails);
    EXPECT_EQ(bound.lines,
              (std::vector<std::string>{
                  "note: the stack checked is 300 bytes, a bound: the calls through pointers are "
                  "taken to reach any routine whose address the code takes",
                  "the stack's worst is 300 of 1000 bytes (30%), more than --max-stack-percent 25"}));
    EXPECT_FALSE(CheckStackBudget(graph, 3000).fails);
    // A bound without that figure cannot pass.
    graph.stack.worst = {StackCertainty::Bound, 200, {}};
    // Without address-taken routines the targets of the pointer call are unknown, so there is no
    // upper figure to check. 200 of 1000 bytes is well under the 50% asked for and still fails,
    // because it is only a minimum.
    graph.stack.addressTaken.clear();
    EXPECT_EQ(CheckStackBudget(graph, 5000).lines,
              (std::vector<std::string>{
                  "--max-stack-percent 50 cannot be checked: the stack is at least 200 bytes; 1 "
                  "call through a pointer: UART_Write at $02AC"}));
    // At a limit of 10% the minimum of 200 bytes is already too much, so this fails on either
    // ground.
    EXPECT_TRUE(CheckStackBudget(graph, 1000).fails);
    // No bound, or no capacity: exit 3 with the reason.
    graph.stack.worst = {StackCertainty::Unbounded, 200, {}};
    // Node 1 calls itself. The pointer call set earlier is still in the graph, but the expected
    // message names only the recursion, the reason that there is no bound.
    graph.stack.recursion = {{1, 1}};
    EXPECT_EQ(CheckStackBudget(graph, 9000).lines,
              (std::vector<std::string>{
                  "--max-stack-percent 90 cannot be checked: the stack has no bound: UART_Write "
                  "calls itself (at least 200 bytes)"}));
    // The stack still has no bound at this point, but the expected reason is the missing capacity:
    // it comes first when both are lacking.
    graph.stack.capacity.reset();
    graph.stack.capacitySource = StackCapacitySource::Unknown;
    const StackBudgetCheck unknown = CheckStackBudget(graph, 9000);
    EXPECT_TRUE(unknown.fails);
    EXPECT_EQ(unknown.lines,
              (std::vector<std::string>{"--max-stack-percent 90 cannot be checked: the stack's capacity "
                                        "is not known: no build log gives the dynamic RAM"}));
}

TEST(CallReportsTest, TwoBuildsCompared) {
    // The last figure is the worst, the one the lines below compare; the 3 before it appears in
    // none of them.
    StackTotals after{StackUnit::Levels, 31, {StackCertainty::Exact, 3, {}}, {StackCertainty::Exact, 8, {}}};
    EXPECT_EQ(StackChangeLines(std::nullopt, after),
              (std::vector<std::string>{"Stack 8 of 31 levels; the baseline has no stack"}));
    // Two exact figures with the same capacity share one line, with the capacity written once at
    // the end.
    StackTotals before = after;
    before.worst.value = 7;
    EXPECT_EQ(StackChangeLines(before, after), (std::vector<std::string>{"Stack 7 -> 8 of 31 levels"}));
    // Once a side is not exact, each side is written in full: the capacity stays with the exact 7,
    // and the unbounded side gives only its minimum.
    after.worst = {StackCertainty::Unbounded, 9, {}};
    EXPECT_EQ(StackChangeLines(before, after),
              (std::vector<std::string>{"Stack 7 of 31 levels -> no bound (at least 9 levels)"}));
    StackTotals bytes{StackUnit::Bytes, std::nullopt, {}, {StackCertainty::Bound, 56, 60}};
    StackTotals more = bytes;
    // Here it is the minimum that rises to 60. The 60 that both builds have for the candidates is
    // not shown, so the line compares 56 with 60.
    more.worst.value = 60;
    EXPECT_EQ(StackChangeLines(bytes, more),
              (std::vector<std::string>{"Stack at least 56 bytes -> at least 60 bytes"}));
}

// --calls: every node with its unit, frame, worst, callers and callees, in three orders.
TEST(CallReportsTest, CallsReport) {
    const Fixture f = GraphOf("calls-dspic33.lst", DeviceFamily::Dspic, "P33FJ12GP202");
    std::vector<CallRow> rows = CallRowsOf(f.graph);
    ASSERT_EQ(rows.size(), f.graph.nodes.size());
    // Rows without a bound come first, even Recurse with its minimum of 2, and the rest go from
    // deep to shallow. At an equal 34, main's minimum stands before Repeat's exact figure.
    SortCallRows(rows, f.graph, CallOrder::Stack);
    EXPECT_EQ(
        Column(f.graph, rows, CallNameColumn),
        (std::vector<std::string>{"U1Interrupt", "Recurse", "main", "Repeat", "Args", "Framed", "_Modulus",
                                  "T1Interrupt", "Modulus___testsus", "Pointer", "Leaf", "code at $02E0"}));
    EXPECT_EQ(Column(f.graph, rows, CallStackColumn),
              (std::vector<std::string>{"no bound (at least 40)", "no bound (at least 2)", "at least 34",
                                        "34", "30", "20", "14", "12", "8", "at least 6", "2", "0"}));
    // The rows are sorted in place, and everything from here on, the JSON included, relies on this
    // order.
    SortCallRows(rows, f.graph, CallOrder::Name);
    // "_" comes after the letters, taken as upper case.
    EXPECT_EQ(Column(f.graph, rows, CallNameColumn).front(), "Args");
    EXPECT_EQ(Column(f.graph, rows, CallNameColumn).back(), "_Modulus");
    const std::vector<std::string> callers = Column(f.graph, rows, CallCallersColumn);
    const std::vector<std::string> callees = Column(f.graph, rows, CallCalleesColumn);
    // Finds a routine's row by its name. The index fits callers, callees and the JSON routines
    // alike, as long as the rows are not sorted again. The name has to exist: a miss gives the
    // number of rows, one past the last.
    const auto at = [&](const std::string& name) {
        const std::vector<std::string> names = Column(f.graph, rows, CallNameColumn);
        return std::size_t(std::find(names.begin(), names.end(), name) - names.begin());
    };
    // Routines that the hardware enters have no calling routine, so the cell names the entry in
    // brackets: the reset for main, the vector's address for an interrupt.
    EXPECT_EQ(callers[at("main")], "(reset)");
    EXPECT_EQ(callers[at("T1Interrupt")], "(interrupt vector $0006)");
    // _Modulus's own code runs on into its library label's: the label's call is counted in both.
    EXPECT_EQ(callers[at("Leaf")], "Framed, Args, _Modulus, Repeat, T1Interrupt, Modulus___testsus");
    EXPECT_EQ(callees[at("main")], "code at $02E0, Args, _Modulus, Pointer");
    // The target of a pointer call is not known, so the callee cell gives the place of the call
    // instead of a name.
    EXPECT_EQ(callees[at("Pointer")], "through a pointer at $0294");
    EXPECT_EQ(callees[at("Recurse")], "Recurse");

    // The title takes the project's name from the path, without folder and extension, and the path
    // here has Windows separators.
    const TextReport report = CallsReport("C:\\Work\\Project.vcxds", f.graph, rows);
    EXPECT_EQ(report.title, "Calls of project \"Project\", unit \"All__\" (stack in bytes)");
    EXPECT_EQ(report.lines[2],
              "Name               Unit/Module   Address   Frame   Stack                    Callers"
              "                                     Callees");
    std::ostringstream csv;
    WriteCallsCsv(f.graph, rows, csv);
    EXPECT_EQ(csv.str().substr(0, csv.str().find('\n') + 1),
              "Name,Unit/Module,Address,Frame,Stack,Certainty,Callers,Callees\r\n");
    // The order is passed beside the rows and written out as "order", so it has to be the one they
    // were last sorted by.
    const Json json = CallsJson("Project.vcxds", "P33FJ12GP202", f.graph, CallOrder::Name, rows);
    EXPECT_EQ(json["unit"], "All__");
    EXPECT_EQ(json["stackUnit"], "bytes");
    EXPECT_EQ(json["order"], "Name");
    EXPECT_EQ(json["routines"].size(), rows.size());
    const Json& pointer = json["routines"][at("Pointer")];
    EXPECT_EQ(pointer["frame"], 2);
    EXPECT_EQ(pointer["worst"], 6);
    EXPECT_EQ(pointer["certainty"], "bound");
    EXPECT_EQ(pointer["callers"], Json::parse(R"(["main"])"));
    // A pointer call stays in the callees as an entry with a null name; its kind and address tell
    // it from a routine.
    EXPECT_EQ(pointer["callees"], Json::parse(R"([{"name": null, "kind": "pointerCall", "address": 660}])"));
    EXPECT_TRUE(json.contains("stack"));

    // An order can be given by name in any case or by number; other text gives an empty result and
    // no default.
    EXPECT_EQ(CallOrderFromText("STACK"), CallOrder::Stack);
    EXPECT_EQ(CallOrderFromText("2"), CallOrder::Unit);
    EXPECT_FALSE(CallOrderFromText("size"));
}

TEST(CallReportsTest, Tooltip) {
    const Fixture f = GraphOf("calls-pic16-no-interrupt.lst", DeviceFamily::Pic16, "P16F887");
    // The depth comes first, then what it is measured against, how sure it is, and what an
    // overflow does on this device.
    EXPECT_EQ(StackTooltipLines(f.graph, "P16F887"),
              (std::vector<std::string>{
                  "From main: 1 level: main -> Delay_22us", "Capacity: 8 levels, the device's hardware stack",
                  "Exact: nothing that main or an interrupt reaches is uncertain.",
                  "An overflow wraps silently: the oldest return address is overwritten and a "
                  "return goes to the wrong place."}));
}
