// The memory map's scene: lanes above the shared strips, one number per run, bank lines, and texts that
// fit where they are and never cover one another, on fixtures and on every map of the corpus.
#include "core/listing/Capacity.h"
#include "core/listing/Engine.h"
#include "core/map/MapScene.h"
#include "core/project/ProjectLoad.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace kavrel;

namespace {

MapSceneGeometry Geometry(const MemoryMap& map, double cellWidth, double rowHeight) {
    MapSceneGeometry g;
    g.left = 10;
    g.rowHeight = rowHeight;
    g.bankWidth = BankColumnWidth(map, rowHeight, EstimatedTextWidth);
    g.addressWidth = AddressColumnWidth(map, rowHeight, EstimatedTextWidth);
    g.cellWidth = cellWidth;
    g.top = 40;
    return g;
}

std::string Describe(const SceneText& text) {
    return "\"" + text.text + "\" at " + std::to_string(text.box.x) + "," + std::to_string(text.box.y) + " " +
           std::to_string(text.box.width) + "x" + std::to_string(text.box.height);
}

// Every text inside what it labels, no two texts over one another; the number of texts checked.
std::size_t ExpectTextsApartAndInPlace(const MapScene& scene, const MapSceneGeometry& g,
                                       const std::string& what) {
    std::vector<SceneText> texts = scene.texts;
    std::sort(texts.begin(), texts.end(),
              [](const SceneText& a, const SceneText& b) { return a.box.y < b.box.y; });
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size() && texts[j].box.y < texts[i].box.bottom(); ++j) {
            EXPECT_FALSE(texts[i].box.intersects(texts[j].box))
                << what << ": " << Describe(texts[i]) << " and " << Describe(texts[j]);
        }
    }
    for (const SceneText& text : scene.texts) {
        bool inside = false;
        switch (text.kind) {
            case SceneTextKind::Name:
                for (const SceneBar& bar : scene.bars)
                    inside |= bar.box.containsBox(text.box) && text.text.size() > 0;
                break;
            case SceneTextKind::Count:
                for (const SceneShared& strip : scene.shared) inside |= strip.box.containsBox(text.box);
                break;
            case SceneTextKind::Band:
                for (const SceneRow& row : scene.rows) inside |= row.box.containsBox(text.box);
                break;
            case SceneTextKind::Address:
                inside = text.box.x >= g.left + g.bankWidth && text.box.right() <= g.bytesLeft();
                break;
            case SceneTextKind::Bank:
                inside = text.box.x >= g.left && text.box.right() <= g.left + g.bankWidth;
                break;
        }
        EXPECT_TRUE(inside) << what << ": " << Describe(text);
    }
    return texts.size();
}

TEST(MapSceneTest, OverlaidVariablesKeepTheirColoursInLanesAboveAStripWithTheirNumber) {
    // Five locals of three units at $0106: more than the three lanes that fit above the strip.
    const AnalysisTables tables = TablesOf({
        {"g", 4, 0x100, GlobalUnit, ""},
        {"a", 4, 0x104, "A", "_f"},
        {"b", 4, 0x104, "B", "_g"},
        {"c", 4, 0x104, "C", "_h"},
        {"d", 1, 0x106, "A", "_i"},
        {"e", 1, 0x106, "B", "_j"},
    });
    const MemoryMap map = MemoryMapOf(tables, AllUnits, 16);
    const MapSceneGeometry g = Geometry(map, 40, 28);
    const MapScene scene = SceneOfRows(map, g, 0, map.rowCount(), EstimatedTextWidth);

    std::vector<std::string> bars;
    for (const SceneBar& bar : scene.bars) bars.push_back(bar.variable->name + " " + ColourHex(bar.colour));
    EXPECT_EQ(JoinLines(bars),
              JoinLines({"g " + ColourHex(map.colourOf(GlobalUnit)), "a " + ColourHex(map.colourOf("A")),
                         "b " + ColourHex(map.colourOf("B")), "c " + ColourHex(map.colourOf("C"))}));
    EXPECT_EQ(scene.hiddenBars, 2u) << "d and e need a fourth and a fifth lane";
    // The unshared global takes the whole height; the lanes share what the strip leaves.
    const double area = g.rowHeight - 4;
    EXPECT_NEAR(scene.bars[0].box.height, area - 1, 1e-9);
    for (std::size_t i = 1; i < scene.bars.size(); ++i) {
        EXPECT_LT(scene.bars[i].box.height, area / 3);
        EXPECT_LE(scene.bars[i].box.bottom(), scene.shared[0].box.y) << scene.bars[i].variable->name;
    }
    // Runs: $0104-$0105 (a, b, c), $0106 (a, b, c, d, e) and $0107 (a, b, c); each number once.
    std::vector<std::string> strips, counts;
    for (const SceneShared& strip : scene.shared)
        strips.push_back(MapAddressText(strip.begin) + "-" + MapAddressText(strip.end) + " " +
                         std::to_string(strip.sharers));
    for (const SceneText& text : scene.texts) {
        if (text.kind == SceneTextKind::Count) counts.push_back(text.text);
    }
    EXPECT_EQ(JoinLines(strips), JoinLines({"$0104-$0106 3", "$0106-$0107 5", "$0107-$0108 3"}));
    EXPECT_EQ(JoinLines(counts), JoinLines({"3", "5", "3"}));
    ExpectTextsApartAndInPlace(scene, g, "fixture");
}

TEST(MapSceneTest, ARunOverTwoRowsHasItsNumberOnce) {
    // x and y share $010E to $0121: two bytes in the first row, too narrow at 3 units a byte.
    const AnalysisTables tables = TablesOf({{"x", 20, 0x10E, "A", ""}, {"y", 20, 0x10E, "B", ""}});
    const MemoryMap map = MemoryMapOf(tables, AllUnits, 16);
    auto counts = [&](double cellWidth) {
        const MapScene scene =
            SceneOfRows(map, Geometry(map, cellWidth, 28), 0, map.rowCount(), EstimatedTextWidth);
        std::vector<std::string> found;
        for (const SceneText& text : scene.texts) {
            if (text.kind == SceneTextKind::Count)
                found.push_back(text.text + " in row " + std::to_string(std::size_t((text.box.y - 40) / 28)));
        }
        return JoinLines(found);
    };
    EXPECT_EQ(counts(40), "2 in row 0");
    EXPECT_EQ(counts(3), "2 in row 1") << "the first piece is too narrow even for the smallest font";
}

TEST(MapSceneTest, ALongNumberTakesASmallerFontWhereItsRunIsNarrow) {
    // 1,000 locals share two bytes of 14 units: "1,000" does not fit at the strip's font, "2" does.
    std::vector<VariableItem> variables;
    for (int i = 0; i < 1000; ++i) variables.push_back({"l" + std::to_string(i), 2, 0x100, "U", "_r"});
    auto count = [](const AnalysisTables& tables) {
        const MemoryMap map = MemoryMapOf(tables, AllUnits, 16);
        const MapScene scene = SceneOfRows(map, Geometry(map, 14, 28), 0, map.rowCount(), EstimatedTextWidth);
        std::vector<SceneText> counts;
        for (const SceneText& text : scene.texts) {
            if (text.kind == SceneTextKind::Count) counts.push_back(text);
        }
        EXPECT_EQ(counts.size(), 1u);
        return counts.empty() ? SceneText{} : counts[0];
    };
    const SceneText many = count(TablesOf(variables));
    const SceneText two = count(TablesOf({variables[0], variables[1]}));
    EXPECT_EQ(many.text, "1,000");
    EXPECT_EQ(two.text, "2");
    EXPECT_LT(many.style.size, two.style.size);
    EXPECT_GE(many.style.size, MinCountSize);
}

TEST(MapSceneTest, BankLinesRunAlongTheRowsWhereBanksStart) {
    // Rows of 32 from $0020; an empty band from $0120 to $01DF holds the start of bank 3.
    const AnalysisTables tables =
        TablesOf({{"a", 0x70, 0x20, "U", ""}, {"b", 8, 0x100, "U", ""}, {"c", 1, 0x1F0, "U", ""}});
    const MemoryMap map = MemoryMapOf(tables, AllUnits, MapOptionsFor(DeviceFamily::Pic16, 32));
    const MapSceneGeometry g = Geometry(map, 20, 26);
    const MapScene scene = SceneOfRows(map, g, 0, map.rowCount(), EstimatedTextWidth);
    std::vector<std::string> lines;
    for (const SceneBankLine& line : scene.bankLines) {
        const std::size_t row = std::size_t((line.y - g.top) / g.rowHeight);
        lines.push_back(std::to_string(line.bank) + " " + MapAddressText(map.row(row).address));
        EXPECT_EQ(line.x1, g.left);
        EXPECT_EQ(line.x2, g.bytesLeft() + 20 * 32);
    }
    EXPECT_EQ(JoinLines(lines), JoinLines({"1 $0080", "2 $0100"}));
    std::vector<std::string> labels;
    for (const SceneText& text : scene.texts) {
        if (text.kind == SceneTextKind::Bank) labels.push_back(text.text);
    }
    // The first row says its bank without a line; the band names the bank that starts in it.
    EXPECT_EQ(JoinLines(labels), JoinLines({"Bank 0", "Bank 1", "Bank 2", "Bank 3"}));
    ExpectTextsApartAndInPlace(scene, g, "banks");
}

// No two drawn labels intersect on any All__ map of the corpus, in the SVG's geometry and in the
// window's at both ends of its sizes.
class CorpusSceneTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusSceneTest, LabelsNeverCoverOneAnother) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    TemporaryFolder empty;
    ScopedWinePrefix prefix(empty.path().string());
    std::string project;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusListingFolder(GetParam()))) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".lst" && extension != ".log") project = entry.path().string();
    }
    const ProjectAnalysis analysed = LoadProject(project);
    const struct {
        std::uint32_t rowWidth;
        double cellWidth, rowHeight;
    } sizes[] = {{32, 24, 30}, {16, 60, 70}, {64, 22, 20}, {16, 22, 35}};
    std::size_t checked = 0;
    // Without the device's RAM and with it (its bands and tinted bytes).
    const DeviceRam ram = DeviceRamOf(analysed.capacity, analysed.listing->tables);
    for (const DeviceRam& known : {DeviceRam{}, ram}) {
        for (const auto& size : sizes) {
            const MemoryMap map = MemoryMapOf(analysed.listing->tables, AllUnits,
                                              MapOptionsFor(analysed.discovery.family, known, size.rowWidth));
            const MapSceneGeometry g = Geometry(map, size.cellWidth, size.rowHeight);
            const MapScene scene = SceneOfRows(map, g, 0, map.rowCount(), EstimatedTextWidth);
            checked += ExpectTextsApartAndInPlace(scene, g,
                                                  GetParam() + " rows of " + std::to_string(size.rowWidth));
            // The tinted bytes lie inside their rows' frames.
            for (const SceneArea& area : scene.areas) {
                const auto row =
                    std::find_if(scene.rows.begin(), scene.rows.end(),
                                 [&area](const SceneRow& frame) { return frame.row == area.row; });
                ASSERT_NE(row, scene.rows.end());
                EXPECT_TRUE(row->box.containsBox(area.box))
                    << GetParam() << " " << MapAddressText(area.begin);
            }
        }
    }
    if (!analysed.listing->tables.variables.empty()) {
        EXPECT_GT(checked, 0u);
    }
}

// A clone without the corpus beside it has no listings to run it on.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusSceneTest);
INSTANTIATE_TEST_SUITE_P(Listings, CorpusSceneTest, testing::ValuesIn(CorpusListingNames()),
                         [](const testing::TestParamInfo<std::string>& test) {
                             std::string name = test.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
