// Timing the call graph's builder over the code part of generated listings, line by line as the read gives
// them, and its finish into the stack's figures.
#include "ListingGenerator.h"

#include "core/calls/CallGraphBuilder.h"
#include "core/listing/Engine.h"
#include "core/listing/ListingParser.h"
#include "core/text/ByteText.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace kavrel;

namespace {

struct CodePart {
    ListingText text;       // the code part's lines, as the loader holds them
    std::size_t lines = 0;  // those before the routines section's title
    ListingAnalysis analysis;
};

const CodePart& CodePartOf(std::size_t lines, ListingStyle style) {
    static std::map<std::pair<std::size_t, int>, CodePart> parts;
    const auto key = std::make_pair(lines, int(style));
    auto it = parts.find(key);
    if (it == parts.end()) {
        const GeneratedListing generated = GenerateListing(ShapeForLines(lines, style));
        std::string bytes;
        for (const std::string& line : generated.Lines) bytes += line + generated.LineEnd;
        CodePart part;
        part.analysis = AnalyseListingBytes(bytes, generated.RegisterNames, generated.SourceExtension);
        part.text = ListingText(std::move(bytes));
        while (part.lines < part.text.LineCount() && TrimView(part.text.Line(part.lines)) != RoutinesTitle)
            ++part.lines;
        it = parts.emplace(key, std::move(part)).first;
    }
    return it->second;
}

ListingStyle StyleOf(const benchmark::State& state) {
    return state.range(1) == 0 ? ListingStyle::Pic18 : ListingStyle::Pic32;
}

// What the line loop costs without the builder: each line handed to an observer that looks at its
// first byte.
class FirstBytes final : public CodeLineObserver {
public:
    void CodeLine(std::string_view line) override { sum_ += line.empty() ? 0u : unsigned(line[0]); }
    unsigned Sum() const { return sum_; }

private:
    unsigned sum_ = 0;
};

void BM_CodeLinesOnly(benchmark::State& state) {
    const CodePart& part = CodePartOf(std::size_t(state.range(0)), StyleOf(state));
    for (auto _ : state) {
        FirstBytes observer;
        CodeLineObserver& seen = observer;
        for (std::size_t i = 0; i < part.lines; ++i) seen.CodeLine(part.text.Line(i));
        benchmark::DoNotOptimize(observer.Sum());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(part.lines));
}

// The builder over every line of the code part, as the streamed read hands them over.
void BM_CallGraphCodeLines(benchmark::State& state) {
    const CodePart& part = CodePartOf(std::size_t(state.range(0)), StyleOf(state));
    std::size_t held = 0, events = 0, blocks = 0;
    for (auto _ : state) {
        CallGraphBuilder builder;
        CodeLineObserver& seen = builder;
        for (std::size_t i = 0; i < part.lines; ++i) seen.CodeLine(part.text.Line(i));
        held = builder.BytesHeld();
        events = builder.Events().size();
        blocks = builder.Blocks().size();
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(part.lines));
    state.counters["lines"] = double(part.lines);
    state.counters["blocks"] = double(blocks);
    state.counters["events"] = double(events);
    state.counters["bytes held"] = double(held);
}

// The finish: targets resolved, roots, the figures of every routine.
void BM_CallGraphFinish(benchmark::State& state) {
    const CodePart& part = CodePartOf(std::size_t(state.range(0)), StyleOf(state));
    CallGraphBuilder builder;
    for (std::size_t i = 0; i < part.lines; ++i) builder.CodeLine(part.text.Line(i));
    CallGraphContext context;
    context.Routines = &part.analysis.tables.Routines;
    context.Family = StyleOf(state) == ListingStyle::Pic18 ? DeviceFamily::Pic18 : DeviceFamily::Pic32;
    context.DeviceName = StyleOf(state) == ListingStyle::Pic18 ? "P18F4550" : "P32MX795F512L";
    std::size_t nodes = 0, edges = 0;
    std::uint64_t worst = 0;
    for (auto _ : state) {
        const CallGraph graph = builder.Finish(context);
        nodes = graph.Nodes.size();
        edges = graph.Edges.size();
        worst = graph.Stack.Worst.Value;
        benchmark::DoNotOptimize(graph.Nodes.data());
    }
    state.counters["nodes"] = double(nodes);
    state.counters["edges"] = double(edges);
    state.counters["worst"] = double(worst);
}

}  // namespace

BENCHMARK(BM_CodeLinesOnly)->ArgsProduct({{1000000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallGraphCodeLines)->ArgsProduct({{10000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallGraphFinish)->ArgsProduct({{10000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond);
