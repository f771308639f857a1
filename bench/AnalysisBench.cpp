// Timing the analysis of generated listings, the fill of the "All__" table and its six orders.
#include "ListingGenerator.h"

#include "core/ListingParser.h"
#include "core/VariableOrdering.h"
#include "core/VariableView.h"
#include "gui/StringGrid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

using namespace kavrel;

namespace {

const GeneratedListing& Listing(std::size_t lines) {
    static std::map<std::size_t, GeneratedListing> listings;
    auto it = listings.find(lines);
    if (it == listings.end()) it = listings.emplace(lines, GenerateListing(ShapeForLines(lines))).first;
    return it->second;
}

const AnalysisTables& Analysed(std::size_t lines) {
    static std::map<std::size_t, AnalysisTables> analysed;
    auto it = analysed.find(lines);
    if (it == analysed.end()) {
        const GeneratedListing& listing = Listing(lines);
        AnalysisTables tables;
        AnalyseListing(listing.Lines, listing.RegisterNames, listing.SourceExtension, tables);
        it = analysed.emplace(lines, std::move(tables)).first;
    }
    return it->second;
}

void Counters(benchmark::State& state, const AnalysisTables& tables) {
    state.counters["variables"] = double(tables.Variables.size());
    state.counters["routines"] = double(tables.Procedures.size());
    state.counters["units"] = double(tables.ModuleCount);
}

void BM_Analyse(benchmark::State& state) {
    const GeneratedListing& listing = Listing(std::size_t(state.range(0)));
    AnalysisTables tables;
    for (auto _ : state) {
        AnalyseListing(listing.Lines, listing.RegisterNames, listing.SourceExtension, tables);
        benchmark::DoNotOptimize(tables.Variables.data());
    }
    Counters(state, tables);
    state.counters["lines"] = double(listing.Lines.size());
}

// The window's pending-event callback looks at the clock on every line and lets the toolkit
// work only every few tens of milliseconds; this is what that costs the analysis.
void BM_AnalyseWithClockCheck(benchmark::State& state) {
    const GeneratedListing& listing = Listing(std::size_t(state.range(0)));
    AnalysisTables tables;
    std::size_t passes = 0;
    auto last = std::chrono::steady_clock::now();
    const ProcessMessages processMessages = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= std::chrono::milliseconds(30)) {
            last = now;
            ++passes;
        }
    };
    for (auto _ : state) {
        AnalyseListing(listing.Lines, listing.RegisterNames, listing.SourceExtension, tables, processMessages);
    }
    state.counters["passes"] = double(passes);
}

void BM_FillModuleGrid(benchmark::State& state) {
    const AnalysisTables& tables = Analysed(std::size_t(state.range(0)));
    StringGrid grid(1, 1);
    for (auto _ : state) FillModuleGrid(tables, grid);
}

void BM_FillAll(benchmark::State& state) {
    const AnalysisTables& tables = Analysed(std::size_t(state.range(0)));
    StringGrid grid(6, 1);
    for (auto _ : state) benchmark::DoNotOptimize(FillVariableGrid(tables, AllModules, grid));
    state.counters["rows"] = double(grid.RowCount() - 1);
}

void BM_SortAll(benchmark::State& state) {
    const AnalysisTables& tables = Analysed(std::size_t(state.range(0)));
    const int order = int(state.range(1));
    StringGrid filled(6, 1);
    FillVariableGrid(tables, AllModules, filled);
    for (auto _ : state) {
        state.PauseTiming();
        StringGrid grid = filled;
        state.ResumeTiming();
        SortGridRows(grid, order);
    }
}

// What a load costs the user: analysis, the unit list, the "All__" table and its order.
void BM_AnalyseFillSort(benchmark::State& state) {
    const GeneratedListing& listing = Listing(std::size_t(state.range(0)));
    const int order = int(state.range(1));
    AnalysisTables tables;
    StringGrid modules(1, 1);
    StringGrid variables(6, 1);
    for (auto _ : state) {
        AnalyseListing(listing.Lines, listing.RegisterNames, listing.SourceExtension, tables);
        FillModuleGrid(tables, modules);
        FillVariableGrid(tables, AllModules, variables);
        SortGridRows(variables, order);
    }
    Counters(state, tables);
}

}  // namespace

BENCHMARK(BM_Analyse)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseWithClockCheck)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillModuleGrid)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAll)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortAll)->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseFillSort)->ArgsProduct({{1000000}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
