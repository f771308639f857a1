// Timing reading and splitting generated listings, their analysis, the "All__" rows, their six orders and the
// report.
#include "ListingGenerator.h"

#include "core/listing/Engine.h"
#include "core/listing/ListingParser.h"
#include "core/reports/TextReports.h"
#include "core/reports/VariableRows.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

using namespace kavrel;

namespace {

// Times each stage of a listing's way from bytes to sorted rows and report, with Google Benchmark.
// The first argument of every benchmark is the number of lines, and where there is a second it
// picks the sort order. The listing, its file and its analysis come from three helpers that build
// them once per size and keep them in static maps; the file and the analysis are both made from
// the cached listing. The benchmarks fetch these before their timed loop, so that generating,
// writing and preparing stay out of the figures.
struct BenchListing {
    GeneratedListing generated;
    ListingText text;  // the generated lines as the loader holds them, ended by CR LF
};

// Returns a reference into the map, which stays good when other sizes are added later, because
// std::map never moves its nodes. The map has no lock, so calls must come from one thread at a
// time.
const BenchListing& Listing(std::size_t lines) {
    static std::map<std::size_t, BenchListing> listings;
    auto it = listings.find(lines);
    if (it == listings.end()) {
        BenchListing listing;
        listing.generated = GenerateListing(ShapeForLines(lines));
        std::string bytes;
        // The generated lines carry no line ending of their own; CR LF is added here whatever
        // ending the generator names.
        for (const std::string& line : listing.generated.Lines) bytes += line + "\r\n";
        listing.text = ListingText(std::move(bytes));
        it = listings.emplace(lines, std::move(listing)).first;
    }
    return it->second;
}

// Analyses the cached listing at the first call for a size and gives the same result from then on.
// Benchmarks share it, hence the const reference: the rows and reports are built from it, never in
// it.
const ListingAnalysis& Analysed(std::size_t lines) {
    static std::map<std::size_t, ListingAnalysis> analysed;
    auto it = analysed.find(lines);
    if (it == analysed.end()) {
        const BenchListing& listing = Listing(lines);
        // The analysis gets its own copy of the bytes, since the cached listing must stay whole
        // for the other benchmarks.
        it = analysed
                 .emplace(lines, AnalyseListingBytes(std::string(listing.text.Bytes()),
                                                     listing.generated.RegisterNames,
                                                     listing.generated.SourceExtension))
                 .first;
    }
    return it->second;
}

// The listing of `lines` lines written to a file in the temporary folder, for the reads from disk
// (the page cache, after the first).
const std::string& ListingFile(std::size_t lines) {
    static std::map<std::size_t, std::string> files;
    auto it = files.find(lines);
    if (it == files.end()) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("kavrel-bench-" + std::to_string(lines) + ".lst");
        // Binary mode keeps the CR LF as it is; in text mode Windows would write CR CR LF, and the
        // size would no longer match the bytes in memory.
        std::ofstream out(path, std::ios::binary);
        const std::string_view bytes = Listing(lines).text.Bytes();
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // The stream is closed at the end of this block, so the file is complete before a caller
        // gets its path.
        it = files.emplace(lines, path.string()).first;
    }
    return it->second;
}

void Counters(benchmark::State& state, const AnalysisTables& tables) {
    state.counters["variables"] = double(tables.Variables.size());
    state.counters["routines"] = double(tables.Routines.size());
    state.counters["units"] = double(tables.RealUnitCount);
}

void BM_Analyse(benchmark::State& state) {
    const BenchListing& listing = Listing(std::size_t(state.range(0)));
    // The tables live outside the loop: all iterations fill the same object, and its final
    // destruction is not timed.
    AnalysisTables tables;
    const AnalysisOptions options;
    for (auto _ : state) {
        ProgressTicker ticker(options);
        AnalyseListing(listing.text, listing.generated.RegisterNames, listing.generated.SourceExtension,
                       tables, ticker);
        // Makes the compiler treat the result as used, so that it cannot drop the work being
        // timed.
        benchmark::DoNotOptimize(tables.Variables.data());
    }
    Counters(state, tables);
    state.counters["lines"] = double(listing.text.LineCount());
}

// What the window's progress bar and cancel button cost the analysis: a progress callback and a
// cancel flag that the ticker looks at every 4096 steps.
void BM_AnalyseWithProgressAndCancel(benchmark::State& state) {
    const BenchListing& listing = Listing(std::size_t(state.range(0)));
    // Never set to true, so each pass runs to its end and only the looking at the flag is paid
    // for.
    std::atomic<bool> cancel{false};
    std::size_t calls = 0;
    AnalysisOptions options;
    options.cancel = &cancel;
    options.progress = [&](double) { ++calls; };
    AnalysisTables tables;
    for (auto _ : state) {
        ProgressTicker ticker(options);
        AnalyseListing(listing.text, listing.generated.RegisterNames, listing.generated.SourceExtension,
                       tables, ticker);
        benchmark::DoNotOptimize(tables.Variables.data());
    }
    // The calls add up over all iterations, so the division gives those of one pass: 600 calls in
    // 3 iterations show as 200.
    state.counters["progress calls"] = double(calls) / double(state.iterations());
}

// From the bytes: the split into lines included.
void BM_AnalyseBytes(benchmark::State& state) {
    const BenchListing& listing = Listing(std::size_t(state.range(0)));
    const std::string bytes(listing.text.Bytes());
    for (auto _ : state) {
        // The result is a temporary, so giving its memory back counts in the time as well.
        benchmark::DoNotOptimize(
            AnalyseListingBytes(bytes, listing.generated.RegisterNames, listing.generated.SourceExtension));
    }
}

// Reading the file into one buffer and indexing its lines.
void BM_ReadAndSplit(benchmark::State& state) {
    // Fetched before the loop, so that writing the file is not timed.
    const std::string& file = ListingFile(std::size_t(state.range(0)));
    std::size_t lines = 0;
    for (auto _ : state) {
        const ListingText text = ReadListingText(file);
        lines = text.LineCount();
        benchmark::DoNotOptimize(text.Bytes().data());
    }
    state.counters["lines"] = double(lines);
    // The file was written from these same bytes, so their count is what one iteration reads; the
    // library turns the total into a rate.
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(Listing(std::size_t(state.range(0))).text.Bytes().size()));
}

// Indexing the lines of bytes already in memory.
void BM_Split(benchmark::State& state) {
    const std::string bytes(Listing(std::size_t(state.range(0))).text.Bytes());
    for (auto _ : state) {
        // ListingText takes the bytes over, so each iteration needs a fresh copy, made while the
        // clock stands still.
        state.PauseTiming();
        std::string copy = bytes;
        state.ResumeTiming();
        const ListingText text(std::move(copy));
        benchmark::DoNotOptimize(text.LineCount());
    }
}

// The whole load of a listing as kavrel-report and the window make it: read (the labels gathered
// on the way), split, analyse, the "All__" rows and their order by name.
void BM_WholeLoad(benchmark::State& state) {
    const BenchListing& listing = Listing(std::size_t(state.range(0)));
    // Filled in by hand from the generated listing, in place of a project's discovery.
    DiscoveryResult discovery;
    discovery.ListingFileName = ListingFile(std::size_t(state.range(0)));
    discovery.RegisterNames = listing.generated.RegisterNames;
    discovery.Project.SourceExtension = listing.generated.SourceExtension;
    for (auto _ : state) {
        const ListingAnalysis analysis = LoadListing(discovery);
        std::vector<VariableRow> rows = VariableRowsOf(analysis.tables, AllUnits);
        SortVariableRows(rows, VariableOrder::Name);
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_UnitList(benchmark::State& state) {
    const ListingAnalysis& analysis = Analysed(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(UnitListOf(analysis.tables));
}

void BM_RowsAll(benchmark::State& state) {
    const ListingAnalysis& analysis = Analysed(std::size_t(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<VariableRow> all = VariableRowsOf(analysis.tables, AllUnits);
        rows = all.size();
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["rows"] = double(rows);
}

void BM_SortAll(benchmark::State& state) {
    const ListingAnalysis& analysis = Analysed(std::size_t(state.range(0)));
    const VariableOrder order = VariableOrderAt(int(state.range(1)));
    const std::vector<VariableRow> rows = VariableRowsOf(analysis.tables, AllUnits);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration must sort the unsorted rows again; without the copy, all but the first
        // would time rows already in order.
        std::vector<VariableRow> sorted = rows;
        state.ResumeTiming();
        SortVariableRows(sorted, order);
    }
}

void BM_VariablesReportAll(benchmark::State& state) {
    const ListingAnalysis& analysis = Analysed(std::size_t(state.range(0)));
    std::vector<VariableRow> rows = VariableRowsOf(analysis.tables, AllUnits);
    // Done once before the loop, so that only the making of the report is timed.
    SortVariableRows(rows, VariableOrder::Name);
    for (auto _ : state) benchmark::DoNotOptimize(VariablesReport("C:\\Bench\\Big.vpxpi", AllUnits, rows));
}

// What a load costs the user: analysis, the unit list, the "All__" rows and their order.
void BM_AnalyseRowsSort(benchmark::State& state) {
    // Starts from lines already split in memory, so unlike BM_WholeLoad it has neither the disk
    // nor the split in its time.
    const BenchListing& listing = Listing(std::size_t(state.range(0)));
    const VariableOrder order = VariableOrderAt(int(state.range(1)));
    AnalysisTables tables;
    const AnalysisOptions options;
    for (auto _ : state) {
        ProgressTicker ticker(options);
        AnalyseListing(listing.text, listing.generated.RegisterNames, listing.generated.SourceExtension,
                       tables, ticker);
        benchmark::DoNotOptimize(UnitListOf(tables));
        std::vector<VariableRow> rows = VariableRowsOf(tables, AllUnits);
        SortVariableRows(rows, order);
        benchmark::DoNotOptimize(rows.data());
    }
    Counters(state, tables);
}

}  // namespace

BENCHMARK(BM_ReadAndSplit)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analyse)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseWithProgressAndCancel)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseBytes)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnitList)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsAll)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Every size is paired with every order, 18 runs in all; the pair 100000 and 2 sorts the rows of a
// 100,000-line listing by VariableOrderAt(2).
BENCHMARK(BM_SortAll)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariablesReportAll)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeLoad)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseRowsSort)->ArgsProduct({{1000000}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

// Supplies main, which runs the benchmarks registered above and takes the library's options, such
// as --benchmark_filter to run only some of them.
BENCHMARK_MAIN();
