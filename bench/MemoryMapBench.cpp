// Timing the memory map of "All__": opening it (rows, legend, totals and the first screen) and scrolling.
#include "ListingGenerator.h"

#include "core/listing/Engine.h"
#include "core/map/MemoryMap.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace kavrel;

namespace {

const ListingAnalysis& AnalysedListing(std::size_t lines) {
    static std::map<std::size_t, ListingAnalysis> analysed;
    auto it = analysed.find(lines);
    if (it == analysed.end()) {
        const GeneratedListing listing = GenerateListing(ShapeForLines(lines));
        std::string bytes;
        for (const std::string& line : listing.Lines) bytes += line + "\r\n";
        it = analysed
                 .emplace(lines, AnalyseListingBytes(std::move(bytes), listing.RegisterNames,
                                                     listing.SourceExtension))
                 .first;
    }
    return it->second;
}

constexpr std::size_t ScreenRows = 60;

// What the map window does when it opens: the unit's rows, the layout, one screen of rows.
void BM_OpenMemoryMapAll(benchmark::State& state) {
    const ListingAnalysis& analysis = AnalysedListing(std::size_t(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        const MemoryMap map = MemoryMapOf(analysis.tables, AllModules, 32);
        benchmark::DoNotOptimize(map.PiecesInRows(0, ScreenRows));
        benchmark::DoNotOptimize(map.SharedInRows(0, ScreenRows));
        rows = map.RowCount();
    }
    state.counters["variables"] = double(analysis.tables.Variables.size());
    state.counters["rows"] = double(rows);
}

// One screen of rows anywhere in the map, as a scroll or a highlight paints it.
void BM_PaintScreenAnywhere(benchmark::State& state) {
    const ListingAnalysis& analysis = AnalysedListing(std::size_t(state.range(0)));
    const MemoryMap map = MemoryMapOf(analysis.tables, AllModules, 32);
    std::size_t first = 0;
    for (auto _ : state) {
        first = (first + 7919 * ScreenRows) % (map.RowCount() > ScreenRows ? map.RowCount() - ScreenRows : 1);
        benchmark::DoNotOptimize(map.PiecesInRows(first, first + ScreenRows));
        benchmark::DoNotOptimize(map.SharedInRows(first, first + ScreenRows));
        benchmark::DoNotOptimize(map.VariablesAt(map.Row(first).address));
    }
}

}  // namespace

BENCHMARK(BM_OpenMemoryMapAll)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreenAnywhere)->Arg(1000000)->Unit(benchmark::kMicrosecond);
