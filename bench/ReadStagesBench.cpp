// Timing the stages of a million-line listing's load, in both shapes the generator writes: the read
// alone, the one pass over the code part, both as a load makes them, the sections' analysis, the
// rows and their order, the variables report.
#include "ListingGenerator.h"

#include "core/listing/Engine.h"
#include "core/listing/ListingParser.h"
#include "core/reports/TextReports.h"
#include "core/reports/VariableRows.h"
#include "core/text/SortKeys.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <streambuf>

using namespace kavrel;

namespace {

constexpr std::size_t MillionLines = 1000000;

// The generated listing of a shape (0: default, 1: PIC32-like), written to the temporary folder.
struct ShapeListing {
    GeneratedListing generated;
    std::string path;
    std::string bytes;
};

const ShapeListing& Listing(std::int64_t shape) {
    static std::map<std::int64_t, ShapeListing> listings;
    auto it = listings.find(shape);
    if (it == listings.end()) {
        ShapeListing listing;
        listing.generated = GenerateListing(
            ShapeForLines(MillionLines, shape == 1 ? ListingStyle::Pic32 : ListingStyle::Pic18));
        for (const std::string& line : listing.generated.Lines)
            listing.bytes += line + listing.generated.LineEnd;
        listing.path = (std::filesystem::temp_directory_path() /
                        ("kavrel-bench-stages-" + std::to_string(shape) + ".lst"))
                           .string();
        std::ofstream out(listing.path, std::ios::binary);
        out.write(listing.bytes.data(), std::streamsize(listing.bytes.size()));
        it = listings.emplace(shape, std::move(listing)).first;
    }
    return it->second;
}

DiscoveryResult DiscoveryOf(const ShapeListing& listing) {
    DiscoveryResult discovery;
    discovery.ListingFileName = listing.path;
    discovery.RegisterNames = listing.generated.RegisterNames;
    discovery.Project.SourceExtension = listing.generated.SourceExtension;
    return discovery;
}

void Bytes(benchmark::State& state, const ShapeListing& listing) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(listing.bytes.size()));
}

// The file read piece by piece and dropped as it comes: what the read itself costs.
void BM_ReadOnly(benchmark::State& state) {
    const ShapeListing& listing = Listing(state.range(0));
    for (auto _ : state) {
        const ListingText text = ReadListingText(listing.path, [](std::string_view lines) {
            benchmark::DoNotOptimize(lines.data());
            return std::optional<LineStart>();
        });
        benchmark::DoNotOptimize(text.Bytes().data());
    }
    Bytes(state, listing);
}

// The one pass over the code part (labels, source lines, code lines) over bytes in memory.
void BM_CodePartPass(benchmark::State& state) {
    const ShapeListing& listing = Listing(state.range(0));
    for (auto _ : state) {
        LabelLines labels(listing.generated.SourceExtension);
        benchmark::DoNotOptimize(labels.Add(listing.bytes));
        benchmark::DoNotOptimize(labels.CodePart());
    }
    Bytes(state, listing);
}

// The read with the pass, the sections kept: the first part of LoadListing.
void BM_ReadWithPass(benchmark::State& state) {
    const ShapeListing& listing = Listing(state.range(0));
    for (auto _ : state) {
        LabelLines labels(listing.generated.SourceExtension);
        const ListingText text =
            ReadListingText(listing.path, [&labels](std::string_view lines) { return labels.Add(lines); });
        benchmark::DoNotOptimize(text.Bytes().data());
    }
    Bytes(state, listing);
}

// The same in two halves at once, as LoadListing reads a large file.
void BM_ReadWithPassInHalves(benchmark::State& state) {
    const ShapeListing& listing = Listing(state.range(0));
    for (auto _ : state) {
        LabelLines labels(listing.generated.SourceExtension);
        LabelLines following(listing.generated.SourceExtension, LabelLines::Following{});
        const ListingText text = ReadListingTextInHalves(
            listing.path, [&labels](std::string_view lines) { return labels.Add(lines); },
            [&following](std::string_view lines) { return following.Add(lines); },
            [&labels] { return labels.LineCount(); });
        labels.Join(following);
        benchmark::DoNotOptimize(text.Bytes().data());
    }
    Bytes(state, listing);
}

// The analysis after the read: the sections, the label scan, the variables made and attributed,
// the address use and the ranks.
void BM_AnalyseSections(benchmark::State& state) {
    const ShapeListing& listing = Listing(state.range(0));
    LabelLines labels(listing.generated.SourceExtension);
    const ListingText text =
        ReadListingText(listing.path, [&labels](std::string_view lines) { return labels.Add(lines); });
    AnalysisTables tables;
    const AnalysisOptions options;
    for (auto _ : state) {
        ProgressTicker ticker(options);
        AnalyseListing(text, listing.generated.RegisterNames, listing.generated.SourceExtension, tables,
                       ticker, nullptr, &labels);
        benchmark::DoNotOptimize(tables.Variables.data());
    }
    state.counters["variables"] = double(tables.Variables.size());
}

// The variables section's names, rewritten, in the section's order.
const std::vector<std::string>& RewrittenNames(std::int64_t shape) {
    static std::map<std::int64_t, std::vector<std::string>> names;
    auto it = names.find(shape);
    if (it == names.end()) {
        std::vector<std::string> rewritten;
        const std::vector<std::string>& lines = Listing(shape).generated.Lines;
        bool inSection = false;
        for (const std::string& line : lines) {
            if (line.rfind("//** Variables locations **", 0) == 0) inSection = true;
            const std::size_t bracket = line.find(']');
            if (!inSection || bracket == std::string::npos) continue;
            const std::size_t name = line.find_first_not_of(' ', bracket + 1);
            if (name != std::string::npos) rewritten.push_back(RewriteVariableName(line.substr(name)));
        }
        it = names.emplace(shape, std::move(rewritten)).first;
    }
    return it->second;
}

// The variables' order by name, the listing's quicksort scheme over their rewritten names.
void BM_VariableNameOrder(benchmark::State& state) {
    const std::vector<std::string>& names = RewrittenNames(state.range(0));
    const std::vector<std::string_view> views(names.begin(), names.end());
    for (auto _ : state) benchmark::DoNotOptimize(VariableNameOrder(views));
    state.counters["names"] = double(views.size());
}

// The ranks of the same names, by which the scheme compares them.
void BM_TextRanks(benchmark::State& state) {
    const std::vector<std::string>& names = RewrittenNames(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRanks(
            names.size(), [&](std::size_t i) -> std::string_view { return names[i]; }, false));
}

// The whole LoadListing.
void BM_LoadListing(benchmark::State& state) {
    const ShapeListing& listing = Listing(state.range(0));
    const DiscoveryResult discovery = DiscoveryOf(listing);
    for (auto _ : state) benchmark::DoNotOptimize(LoadListing(discovery));
    Bytes(state, listing);
}

const ListingAnalysis& Analysed(std::int64_t shape) {
    static std::map<std::int64_t, ListingAnalysis> analysed;
    auto it = analysed.find(shape);
    if (it == analysed.end()) it = analysed.emplace(shape, LoadListing(DiscoveryOf(Listing(shape)))).first;
    return it->second;
}

// The "All__" rows in one of the six orders, as kavrel-report makes them.
void BM_RowsInOrder(benchmark::State& state) {
    const ListingAnalysis& analysis = Analysed(state.range(0));
    const VariableOrder order = OrderFromItemIndex(int(state.range(1)));
    for (auto _ : state) {
        std::vector<VariableRow> rows = VariableRowsOf(analysis.tables, AllUnits);
        SortVariableRows(rows, order, analysis.tables);
        benchmark::DoNotOptimize(rows.data());
    }
}

// Bytes written nowhere, counted.
class CountingBuffer : public std::streambuf {
public:
    std::size_t written = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize count) override {
        written += std::size_t(count);
        return count;
    }
    int_type overflow(int_type c) override {
        ++written;
        return c;
    }
};

// The variables report of the "All__" rows by size, written.
void BM_WriteVariablesReport(benchmark::State& state) {
    const ListingAnalysis& analysis = Analysed(state.range(0));
    std::vector<VariableRow> rows = VariableRowsOf(analysis.tables, AllUnits);
    SortVariableRows(rows, VariableOrder::Size, analysis.tables);
    CountingBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state) WriteVariablesReport("C:\\Bench\\Big.vpxpi", AllUnits, rows, out);
    state.SetBytesProcessed(std::int64_t(buffer.written));
}

}  // namespace

BENCHMARK(BM_ReadOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodePartPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWithPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWithPassInHalves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseSections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariableNameOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRanks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadListing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsInOrder)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteVariablesReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
