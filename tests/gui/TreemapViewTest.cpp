// The treemap of program memory offscreen: its page follows the unit, hover texts, a click selects the
// routine or constant in its view, "Save as..." writes PNG or SVG.
#include "core/map/Treemap.h"
#include "core/map/TreemapSvg.h"
#include "core/project/ProjectLoad.h"
#include "gui/map/MemoryMapWindow.h"
#include "gui/map/TreemapPane.h"
#include "gui/map/TreemapView.h"
#include "gui/models/UnitListModel.h"
#include "gui/models/UnitViewModel.h"
#include "gui/window/MainWindow.h"
#include "gui/window/TablePane.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kavrel;

namespace {

const char* const ExampleProject = KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi";

std::shared_ptr<const ListingAnalysis> Example() {
    setenv("WINEPREFIX", KAVREL_SOURCE_DIR "/examples/wineprefix", 1);
    return LoadProject(ExampleProject).listing;
}

// The index of the item shown with this name; the test fails without one.
std::size_t ItemNamed(const Treemap& treemap, const std::string& name) {
    for (std::size_t i = 0; i < treemap.items().size(); ++i) {
        if (ItemName(treemap.items()[i]) == name) return i;
    }
    ADD_FAILURE() << "no " << name << " in the treemap";
    return 0;
}

std::vector<std::string> LeafNames(const Treemap& treemap) {
    std::vector<std::string> names;
    for (const TreemapItem& item : treemap.items()) {
        if (TableOf(item)) names.push_back(ItemName(item));
    }
    return names;
}

// A window shown on its Program memory page, laid out.
void ShowProgramMemory(MemoryMapWindow& window) {
    window.showPage(MapPage::ProgramMemory);
    window.show();
    TreemapView* view = window.treemapPane()->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->width() > 100 && view->treemap().frame().width > 0; }));
}

class TreemapWindowTest : public ::testing::Test {
protected:
    std::vector<std::string> messages;
    MessageSink recorder = [this](const std::string& text) { messages.push_back(text); };
    TemporaryFolder folder;
};

TEST_F(TreemapWindowTest, ThePageFollowsTheUnitAndItsTitleAndTotalsSayWhatItShows) {
    const auto analysis = Example();
    MemoryMapWindow window(nullptr, recorder);
    window.resize(1000, 640);
    window.setAnalysis(analysis, QString::fromLatin1(ExampleProject), DeviceFamily::Pic16);
    EXPECT_EQ(window.page(), MapPage::Ram);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Memory map of project \"Blink\", unit \"All__\""));
    ShowProgramMemory(window);
    EXPECT_EQ(window.pages()->tabText(1), QStringLiteral("&Program memory"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Program memory of project \"Blink\", unit \"All__\""));
    TreemapPane* pane = window.treemapPane();
    const Treemap& all = pane->view()->treemap();
    EXPECT_EQ(all.topLevelCount(), 5u);  // four units and the code outside routines
    EXPECT_EQ(LeafNames(all).size(), 9u);
    EXPECT_EQ(FromQt(pane->totalsLabel()->text()), TreemapTotalsText(all.totals()));
    ASSERT_EQ(pane->legend()->topLevelItemCount(), 5);
    EXPECT_EQ(pane->legend()->topLevelItem(0)->text(0), QStringLiteral("Blink"));
    EXPECT_EQ(pane->legend()->topLevelItem(0)->text(2), QStringLiteral("61.4%"));

    // A unit: its routines and constants only, largest first.
    window.setUnit(QStringLiteral("Leds"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Program memory of project \"Blink\", unit \"Leds\""));
    EXPECT_EQ(LeafNames(pane->view()->treemap()),
              (std::vector<std::string>{"Rotate_Left", "Show_Pattern", "Init_Leds", "Patterns"}));
    EXPECT_EQ(pane->legend()->topLevelItemCount(), 1);
    // The next analysis (a reload) keeps the unit; the RAM page's title is the map's.
    window.setAnalysis(Example(), QString::fromLatin1(ExampleProject), DeviceFamily::Pic16);
    EXPECT_EQ(LeafNames(pane->view()->treemap()).size(), 4u);
    window.showPage(MapPage::Ram);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Memory map of project \"Blink\", unit \"Leds\""));
    // A unit without routines or constants says so.
    window.setUnit(QStringLiteral("_Unknown__"));
    EXPECT_TRUE(pane->view()->treemap().empty());
    EXPECT_EQ(FromQt(pane->totalsLabel()->text()),
              "No routines or constants of a known size; ROM used 132 program words");
}

TEST_F(TreemapWindowTest, HoverTellsTheItemItsUnitAndItsShareOfRomUsed) {
    const auto analysis = Example();
    MemoryMapWindow window(nullptr, recorder);
    window.resize(1000, 640);
    window.setAnalysis(analysis, QString::fromLatin1(ExampleProject), DeviceFamily::Pic16);
    ShowProgramMemory(window);
    TreemapView* view = window.treemapPane()->view();
    const std::size_t main = ItemNamed(view->treemap(), "main");
    const QRect box = view->itemRect(main);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(view->itemAt(box.center()), std::optional<std::size_t>(main));
    EXPECT_EQ(FromQt(view->toolTipAt(box.center())),
              JoinLines({"main (routine)", "Unit/Module: Blink", "Size: 41 program words", "Address: $0058",
                         "Share of ROM used: 31.1% of 132 program words",
                         "Blink in all: 81 program words, 61.4% of ROM used",
                         "Click to show it in the Routines view"}));
    const std::size_t patterns = ItemNamed(view->treemap(), "Patterns");
    const std::string constant = FromQt(view->toolTipAt(view->itemRect(patterns).center()));
    EXPECT_EQ(constant.substr(0, constant.find('\n')), "Patterns (constant)");
    EXPECT_TRUE(constant.ends_with("\nClick to show it in the Constants view")) << constant;
    // Beside the treemap, nothing.
    EXPECT_EQ(view->toolTipAt(QPoint(1, 1)), QString());
    // The largest routines' names are written on them.
    std::vector<std::string> names;
    for (const TreemapLabel& label : view->labels()) {
        if (label.kind == TreemapLabelKind::Name) names.push_back(label.text);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "main"), names.end()) << JoinLines(names);
}

TEST_F(TreemapWindowTest, SaveWritesThePageShownAsPngOrSvg) {
    const auto analysis = Example();
    MemoryMapWindow window(nullptr, recorder);
    window.setAnalysis(analysis, QString::fromLatin1(ExampleProject), DeviceFamily::Pic16);
    window.setUnit(QStringLiteral("Leds"));
    ShowProgramMemory(window);
    const std::string png = (folder.path() / "rom.png").string(), svg = (folder.path() / "rom.Svg").string();
    EXPECT_TRUE(window.saveAs(QString::fromStdString(png)));
    EXPECT_TRUE(window.saveAs(QString::fromStdString(svg)));
    EXPECT_TRUE(messages.empty());
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), int(TreemapPictureWidth) + 16 + 28 + 380 + 16);
    // The picture's treemap: Rotate_Left, the largest, in Leds' colour at the frame's top left.
    const MapColour leds = window.treemapPane()->view()->treemap().items()[0].colour;
    EXPECT_EQ(image.pixelColor(16 + 40, 16 + 52 + 60), QColor(leds.red, leds.green, leds.blue));
    const std::string written = ReadFileBytes(svg);
    EXPECT_EQ(written.rfind("<?xml", 0), 0u);
    EXPECT_NE(
        written.find("<title>Program memory of project &quot;Blink&quot;, unit &quot;Leds&quot;</title>"),
        std::string::npos);
    std::size_t rects = 0;
    for (std::size_t at = written.find("<rect"); at != std::string::npos; at = written.find("<rect", at + 1))
        ++rects;
    EXPECT_EQ(rects, 5u);

    const std::string bad = (folder.path() / "no-folder" / "rom.svg").string();
    EXPECT_FALSE(window.saveAs(QString::fromStdString(bad)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("The treemap could not be saved to \"" + bad + "\": ", 0), 0u) << messages[0];
    // On the RAM page "Save as..." writes the memory map.
    window.showPage(MapPage::Ram);
    EXPECT_TRUE(window.saveAs(QString::fromStdString(svg)));
    EXPECT_NE(ReadFileBytes(svg).find("Memory map of project"), std::string::npos);
}

// The main window with the example: the map window opens on the page of the view shown, and a
// click in the treemap selects the routine or the constant in its view.
class TreemapOfMainWindowTest : public WindowTest {
protected:
    MainWindow& loaded() {
        useExamplePrefix();
        MainWindow& opened = openShown(ExampleProject);
        EXPECT_TRUE(startUp(opened));
        return opened;
    }
    static std::string currentName(MainWindow& opened) {
        TablePane& pane = *opened.tablePane();
        const QModelIndex current = pane.currentTable()->currentIndex();
        if (!current.isValid() || !pane.currentTable()->selectionModel()->isSelected(current))
            return "(none)";
        return FromQt(pane.model(pane.view())->index(current.row(), 0).data().toString());
    }
    static void click(TreemapView* view, std::size_t item) {
        const QRect box = view->itemRect(item);
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, box.center());
    }
};

TEST_F(TreemapOfMainWindowTest, AClickSelectsTheRoutineOrConstantInItsView) {
    MainWindow& opened = loaded();
    TablePane& pane = *opened.tablePane();
    pane.setView(TableView::Routines);
    // A name filter that hides the routine clicked gives way.
    QTest::keyClicks(opened.tablePane()->filterEdit(), "main");
    opened.tablePane()->memoryMapButton()->click();
    MemoryMapWindow* map = Child<MemoryMapWindow>(opened, "memoryMapWindow");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->page(), MapPage::ProgramMemory);
    TreemapView* view = map->treemapPane()->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible() && view->width() > 100; }));

    const std::size_t initLeds = ItemNamed(view->treemap(), "Init_Leds");
    click(view, initLeds);
    EXPECT_EQ(pane.view(), TableView::Routines);
    EXPECT_EQ(opened.tablePane()->filterEdit()->text(), QString());
    EXPECT_EQ(currentName(opened), "Init_Leds");
    EXPECT_EQ(view->highlightedItem(), std::optional<std::size_t>(initLeds));

    // A constant: the Constants view shows it.
    click(view, ItemNamed(view->treemap(), "Patterns"));
    EXPECT_EQ(pane.view(), TableView::Constants);
    EXPECT_EQ(currentName(opened), "Patterns");
    // A unit's frame or the code outside routines has no row: nothing changes.
    click(view, ItemNamed(view->treemap(), OutsideRoutinesName));
    EXPECT_EQ(pane.view(), TableView::Constants);
    EXPECT_EQ(currentName(opened), "Patterns");

    // The treemap follows the unit list.
    const int leds = opened.unitPane()->unitModel()->rowOf("Leds");
    ASSERT_GE(leds, 0);
    opened.unitPane()->unitList()->setCurrentIndex(opened.unitPane()->unitModel()->index(leds, 0));
    EXPECT_EQ(LeafNames(view->treemap()),
              (std::vector<std::string>{"Rotate_Left", "Show_Pattern", "Init_Leds", "Patterns"}));
    EXPECT_EQ(FromQt(map->windowTitle()), "Program memory of project \"Blink\", unit \"Leds\"");
    click(view, ItemNamed(view->treemap(), "Show_Pattern"));
    EXPECT_EQ(pane.view(), TableView::Routines);
    EXPECT_EQ(currentName(opened), "Show_Pattern");

    // Opened again from the variables, the window shows the RAM's map.
    map->close();
    pane.setView(TableView::Variables);
    opened.tablePane()->memoryMapButton()->click();
    EXPECT_EQ(map->page(), MapPage::Ram);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
