// Timing the treemap of program memory of "All__" on a listing of 20,000 routines: its items, the
// squarified layout in a window's size, and the labels a paint places.
#include "ListingGenerator.h"

#include "core/listing/Engine.h"
#include "core/map/MapScene.h"
#include "core/map/Treemap.h"

#include <benchmark/benchmark.h>

using namespace kavrel;

namespace {

// 20,000 routines in 2,000 units: the largest PIC32 projects' shape (a million lines' worth of
// routines), with a few lines of code each.
const ListingAnalysis& TwentyThousandRoutines() {
    static const ListingAnalysis analysis = [] {
        ListingShape shape = ShapeForLines(1000000);
        shape.Variables = 2000;
        shape.Lines = shape.Routines * 7 + shape.Variables + 40;
        const GeneratedListing listing = GenerateListing(shape);
        std::string bytes;
        for (const std::string& line : listing.Lines) bytes += line + listing.LineEnd;
        return AnalyseListingBytes(std::move(bytes), listing.RegisterNames, listing.SourceExtension);
    }();
    return analysis;
}

// The items as the views show them: the routines (one listed twice drawn once), constants, units.
void BM_TreemapItems(benchmark::State& state) {
    const ListingAnalysis& analysis = TwentyThousandRoutines();
    for (auto _ : state) benchmark::DoNotOptimize(Treemap(analysis.tables, AllUnits, DeviceFamily::Pic18));
    state.counters["routines"] = double(analysis.tables.Routines.size());
}

// The squarified layout of every unit and routine in a window of 1280 x 1024.
void BM_TreemapLayOut(benchmark::State& state) {
    Treemap treemap(TwentyThousandRoutines().tables, AllUnits, DeviceFamily::Pic18);
    for (auto _ : state) {
        treemap.LayOut({4, 4, 1272, 1016});
        benchmark::DoNotOptimize(treemap.Items().data());
    }
    state.counters["items"] = double(treemap.Items().size());
}

// The labels of a laid-out treemap, with the SVG's text widths.
void BM_TreemapLabels(benchmark::State& state) {
    Treemap treemap(TwentyThousandRoutines().tables, AllUnits, DeviceFamily::Pic18);
    treemap.LayOut({4, 4, 1272, 1016});
    std::size_t labels = 0;
    for (auto _ : state) labels = TreemapLabels(treemap, EstimatedTextWidth).size();
    state.counters["labels"] = double(labels);
}

}  // namespace

BENCHMARK(BM_TreemapItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreemapLayOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreemapLabels)->Unit(benchmark::kMillisecond);
