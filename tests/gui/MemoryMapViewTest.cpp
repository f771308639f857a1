// The memory map window offscreen: hover details, click, highlight scrolling, zoom, title and "Save as...".
#include "gui/Application.h"
#include "gui/MemoryMapView.h"
#include "gui/MemoryMapWindow.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kavrel;

namespace {

std::shared_ptr<const ListingAnalysis> Example() {
    setenv("WINEPREFIX", KAVREL_SOURCE_DIR "/examples/wineprefix", 1);
    return std::make_shared<ListingAnalysis>(
        AnalyseProject(KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi").listing);
}

const VariableItem* Find(const ListingAnalysis& analysis, const std::string& name,
                         const std::string& procedure) {
    for (const VariableItem& variable : analysis.tables.Variables) {
        if (variable.Name == name && ProcedureText(variable.Procedure) == procedure) return &variable;
    }
    return nullptr;
}

// 400 variables of 16 bytes one after another: 400 rows of 16, far more than the view shows.
std::shared_ptr<const ListingAnalysis> Tall() {
    auto analysis = std::make_shared<ListingAnalysis>();
    for (int i = 0; i < 400; ++i) {
        analysis->tables.Variables.push_back(
            {"v" + std::to_string(1000 + i), 16, std::uint32_t(0x1000 + 16 * i), "U", ""});
    }
    analysis->tables.AddressUse.Build(analysis->tables.Variables);
    analysis->unitList = {AllModules, "U"};
    return analysis;
}

void Settle(QWidget& widget) {
    widget.show();
    QApplication::processEvents();
}

TEST(MemoryMapViewTest, HoverAtASharedByteListsEveryVariableThere) {
    const auto analysis = Example();
    MemoryMapView view;
    view.resize(700, 300);
    view.setMap(analysis, AllModules);
    Settle(view);
    const QRect shared = view.byteRect(0x25);
    ASSERT_FALSE(shared.isEmpty());
    const std::string text = FromQt(view.toolTipAt(shared.center()));
    EXPECT_NE(text.find("$0025: shared by 3 counted variables"), std::string::npos) << text;
    for (const char* line :
         {"\nbits\n", "\ncarry\n", "\ncount (FARG)\n", "local to Procedure/Function: Show_Pattern",
          "local to Procedure/Function: Rotate_Left", "Overlaid: 100%"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    const std::string free = FromQt(view.toolTipAt(view.byteRect(0x29).center()));
    EXPECT_EQ(free, "$0029: no variable shown");
    const std::string global = FromQt(view.toolTipAt(view.byteRect(0x20).center()));
    EXPECT_NE(global.find("$0020: 1 variable\n\npattern\n"), std::string::npos) << global;
}

TEST(MemoryMapViewTest, ClickNamesTheVariableOfTheLaneUnderThePointer) {
    const auto analysis = Example();
    MemoryMapView view;
    view.resize(700, 300);
    view.setMap(analysis, AllModules);
    Settle(view);
    std::vector<const VariableItem*> clicked;
    QObject::connect(&view, &MemoryMapView::variableClicked,
                     [&clicked](const VariableItem* variable) { clicked.push_back(variable); });
    // count (FARG) on top, then the listing's order: Rotate_Left_carry before Show_Pattern_bits.
    const QRect byte = view.byteRect(0x25);
    ASSERT_FALSE(byte.isEmpty());
    const struct {
        double part;  // of the row's height, from its top
        const VariableItem* expected;
    } cases[] = {
        {0.2, Find(*analysis, "count (FARG)", "Wait_Ticks")},
        {0.5, Find(*analysis, "carry", "Rotate_Left")},
        {0.8, Find(*analysis, "bits", "Show_Pattern")},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.expected, nullptr);
        const QPointF at(byte.center().x(), byte.top() + c.part * byte.height());
        QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &press);
        ASSERT_EQ(clicked.size(), 1u);
        EXPECT_EQ(clicked[0], c.expected) << c.part;
        clicked.clear();
        EXPECT_EQ(view.highlightedVariable(), c.expected);
    }
}

TEST(MemoryMapViewTest, HighlightScrollsTheVariableIntoView) {
    const auto analysis = Tall();
    MemoryMapView view;
    view.resize(500, 300);
    view.setMap(analysis, AllModules);
    Settle(view);
    ASSERT_EQ(view.map().RowWidth(), 16u);
    ASSERT_LT(view.visibleRowCount(), 50u);
    const VariableItem& far = analysis->tables.Variables[350];
    EXPECT_TRUE(view.byteRect(far.Address).isEmpty());

    view.highlightVariable(&far);
    EXPECT_EQ(view.highlightedVariable(), &far);
    EXPECT_FALSE(view.byteRect(far.Address).isEmpty());
    EXPECT_FALSE(view.byteRect(far.Address + 15).isEmpty());
    EXPECT_GT(view.firstVisibleRow(), 300u);

    // Back to the first one, and a variable the map does not show clears the outline.
    view.highlightVariable(&analysis->tables.Variables[0]);
    EXPECT_EQ(view.firstVisibleRow(), 0u);
    const VariableItem stranger{"x", 1, 0x1000, "U", ""};
    view.highlightVariable(&stranger);
    EXPECT_EQ(view.highlightedVariable(), nullptr);
}

TEST(MemoryMapViewTest, ZoomWithControlWheelAndKeysChangesTheRowHeight) {
    const auto analysis = Tall();
    MemoryMapView view;
    view.resize(900, 400);
    view.setMap(analysis, AllModules);
    Settle(view);
    const int start = view.rowHeight();
    auto key = [&](int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::ControlModifier, text);
        QApplication::sendEvent(&view, &press);
    };
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(100, 100);
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    };
    key(Qt::Key_Equal, "=");
    const int zoomedIn = view.rowHeight();
    EXPECT_GT(zoomedIn, start);
    key(Qt::Key_Minus, "-");
    EXPECT_EQ(view.rowHeight(), start);
    wheel(-120, Qt::ControlModifier);
    EXPECT_LT(view.rowHeight(), start);
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(view.rowHeight(), start);
    // Without Ctrl the wheel scrolls.
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(view.rowHeight(), start);
    EXPECT_GT(view.firstVisibleRow(), 0u);
    // The painted rows follow the height.
    key(Qt::Key_Equal, "=");
    const QRect byte = view.byteRect(view.map().Row(view.firstVisibleRow()).address);
    EXPECT_EQ(byte.height(), zoomedIn);
}

class MemoryMapWindowTest : public ::testing::Test {
protected:
    std::vector<std::string> messages;
    MessageSink recorder = [this](const std::string& text) { messages.push_back(text); };
    TemporaryFolder folder;
};

TEST_F(MemoryMapWindowTest, TitleFollowsTheUnitAndSaveWritesPngOrSvg) {
    const auto analysis = Example();
    MemoryMapWindow window(nullptr, recorder);
    window.setAnalysis(analysis, QStringLiteral(KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Memory map of project \"Blink\", unit \"All__\""));
    window.setUnit(QStringLiteral("Leds"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Memory map of project \"Blink\", unit \"Leds\""));
    Settle(window);

    const std::string png = (folder.Path() / "map.png").string(), svg = (folder.Path() / "map.SVG").string();
    EXPECT_TRUE(window.saveAs(QString::fromStdString(png)));
    EXPECT_TRUE(window.saveAs(QString::fromStdString(svg)));
    const QImage image(QString::fromStdString(png));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(ReadFileBytes(svg).rfind("<?xml", 0), 0u);
    EXPECT_NE(ReadFileBytes(svg).find("unit &quot;Leds&quot;"), std::string::npos);
    EXPECT_TRUE(messages.empty());

    for (const std::string& bad : {(folder.Path() / "no-folder" / "map.png").string(),
                                   (folder.Path() / "no-folder" / "map.svg").string()}) {
        messages.clear();
        EXPECT_FALSE(window.saveAs(QString::fromStdString(bad)));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("The memory map could not be saved to \"" + bad + "\": ", 0), 0u)
            << messages[0];
    }
}

TEST_F(MemoryMapWindowTest, PictureOfATallMapIsCutAtTheCap) {
    const auto analysis = Tall();
    const MemoryMap map = MemoryMapOf(analysis->tables, AllModules, 32);
    const QImage whole = RenderMemoryMapImage(map, "t", 100000);
    const QImage cut = RenderMemoryMapImage(map, "t", 2000);
    EXPECT_GT(whole.height(), 200 * 20);
    EXPECT_LE(cut.height(), 2000);
    EXPECT_GT(cut.height(), 2000 - 2 * 24);
    EXPECT_EQ(cut.width(), whole.width());
}

}  // namespace
