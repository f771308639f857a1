// Timing the memory map of "All__": opening it (rows, bands, legend, totals, colours and the first screen's
// scene) and scrolling.
#include "ListingGenerator.h"

#include "core/listing/Engine.h"
#include "core/map/MapScene.h"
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

// A window's geometry for rows of 32 bytes, as the SVG has it.
MapSceneGeometry ScreenGeometry(const MemoryMap& map) {
    MapSceneGeometry g;
    g.rowHeight = 28;
    g.bankWidth = BankColumnWidth(map, g.rowHeight, EstimatedTextWidth);
    g.addressWidth = AddressColumnWidth(map, g.rowHeight, EstimatedTextWidth);
    g.cellWidth = 24;
    return g;
}

// What the map window does when it opens: the unit's rows, the layout (of a PIC18 project: banks
// marked), the scene of one screen of rows.
void BM_OpenMemoryMapAll(benchmark::State& state) {
    const ListingAnalysis& analysis = AnalysedListing(std::size_t(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        const MemoryMap map = MemoryMapOf(analysis.tables, AllUnits, MapOptionsFor(DeviceFamily::Pic18, 32));
        benchmark::DoNotOptimize(SceneOfRows(map, ScreenGeometry(map), 0, ScreenRows, EstimatedTextWidth));
        rows = map.RowCount();
    }
    state.counters["variables"] = double(analysis.tables.Variables.size());
    state.counters["rows"] = double(rows);
}

// One screen of rows anywhere in the map, as a scroll or a highlight paints it.
void BM_PaintScreenAnywhere(benchmark::State& state) {
    const ListingAnalysis& analysis = AnalysedListing(std::size_t(state.range(0)));
    const MemoryMap map = MemoryMapOf(analysis.tables, AllUnits, MapOptionsFor(DeviceFamily::Pic18, 32));
    const MapSceneGeometry geometry = ScreenGeometry(map);
    std::size_t first = 0;
    for (auto _ : state) {
        first = (first + 7919 * ScreenRows) % (map.RowCount() > ScreenRows ? map.RowCount() - ScreenRows : 1);
        benchmark::DoNotOptimize(SceneOfRows(map, geometry, first, first + ScreenRows, EstimatedTextWidth));
        benchmark::DoNotOptimize(map.HoverLines(map.Row(first).address));
    }
}

}  // namespace

BENCHMARK(BM_OpenMemoryMapAll)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreenAnywhere)->Arg(1000000)->Unit(benchmark::kMicrosecond);
