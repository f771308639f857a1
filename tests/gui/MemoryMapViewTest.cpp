// The memory map window offscreen: hover details, click, highlight scrolling, zoom, title and "Save as...".
#include "core/map/MemoryMapSvg.h"
#include "core/project/ProjectLoad.h"
#include "gui/map/MemoryMapView.h"
#include "gui/map/MemoryMapWindow.h"
#include "gui/widgets/Application.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

using namespace kavrel;

namespace {

// Loads the example project afresh on each call. The prefix is set before LoadProject() runs, and
// since setenv changes the whole process it stays set for the tests that follow.
std::shared_ptr<const ListingAnalysis> Example() {
    setenv("WINEPREFIX", KAVREL_SOURCE_DIR "/examples/wineprefix", 1);
    return LoadProject(KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi").listing;
}

// 400 variables of 16 bytes one after another: 400 rows of 16, far more than the view shows.
std::shared_ptr<const ListingAnalysis> Tall() {
    auto analysis = std::make_shared<ListingAnalysis>();
    // Numbers from 1000 give the names one length. Variable i starts at $1000 + 16 * i, so the
    // last one, 399, takes $28F0 to $28FF.
    for (int i = 0; i < 400; ++i) {
        analysis->tables.variables.push_back(
            {"v" + std::to_string(1000 + i), 16, std::uint32_t(0x1000 + 16 * i), "U", ""});
    }
    // Built from the finished list of variables, so it comes after the loop that fills the list.
    analysis->tables.addressUse.build(analysis->tables.variables);
    analysis->unitList = {AllUnits, "U"};
    return analysis;
}

// Boxes such as byteRect() can be relied on only once the widget is shown and its pending resize
// and layout events have run, so tests call this again after a resize or new content.
void Settle(QWidget& widget) {
    widget.show();
    QApplication::processEvents();
}

// byteRect() gives a byte's box in the viewport and an empty one for a byte off screen, hence the
// check before its centre is used. count (FARG) starts at $0024 but is 2 bytes long, so it is
// listed at $0025 too.
TEST(MemoryMapViewTest, HoverAtASharedByteListsTheVariablesThereOnALineEach) {
    const auto analysis = Example();
    MemoryMapView view;
    view.resize(700, 300);
    view.setMap(analysis, AllUnits);
    Settle(view);
    const QRect shared = view.byteRect(0x25);
    ASSERT_FALSE(shared.isEmpty());
    EXPECT_EQ(
        FromQt(view.toolTipAt(shared.center())),
        JoinLines({"$0025: shared by 3 variables", "count (FARG): 2 bytes at $0024, Wait_Ticks in Blink",
                   "carry: 1 byte at $0025, Rotate_Left in Leds",
                   "bits: 1 byte at $0025, Show_Pattern in Leds",
                   "Click to show these variables in the table"}));
    const std::string free = FromQt(view.toolTipAt(view.byteRect(0x29).center()));
    EXPECT_EQ(free, "$0029: no variable shown");
    const std::string global = FromQt(view.toolTipAt(view.byteRect(0x20).center()));
    EXPECT_NE(global.find("$0020: 1 variable\n\npattern\n"), std::string::npos) << global;

    // In Leds' map the byte says how many of its sharers are Leds'.
    view.setMap(analysis, "Leds");
    const std::string unit = FromQt(view.toolTipAt(view.byteRect(0x25).center()));
    // All three sharers are still counted; only carry and bits are of Leds, as count (FARG)
    // belongs to a routine in Blink.
    EXPECT_EQ(unit.substr(0, unit.find('\n')), "$0025: shared by 3 variables, 2 of this unit");
}

TEST(MemoryMapViewTest, HoverTextsNeverHaveMoreThanTwelveLines) {
    // 30 locals of one routine each share $0100.
    auto analysis = std::make_shared<ListingAnalysis>();
    for (int i = 0; i < 30; ++i)
        analysis->tables.variables.push_back(
            {"local" + std::to_string(i), 2, 0x100, "U", "_r" + std::to_string(i)});
    analysis->tables.addressUse.build(analysis->tables.variables);
    analysis->unitList = {AllUnits, "U"};
    MemoryMapView view;
    view.resize(700, 300);
    view.setMap(analysis, AllUnits);
    Settle(view);
    for (std::uint64_t address : {0x100u, 0x101u}) {
        const QStringList lines = view.toolTipAt(view.byteRect(address).center()).split('\n');
        ASSERT_EQ(lines.size(), qsizetype(MaxHoverLines)) << lines.join('|').toStdString();
        EXPECT_EQ(lines[0].toStdString(), MapAddressText(address) + ": shared by 30 variables");
        // The heading, 9 variables, this line and the click hint make 12 lines; 30 - 9 leaves 21
        // unnamed.
        EXPECT_EQ(lines[10], QStringLiteral("and 21 more"));
        EXPECT_EQ(lines[11], QStringLiteral("Click to show these variables in the table"));
    }
}

TEST(MemoryMapViewTest, ClickOnASharedByteAsksForItsVariablesAndNamesTheLaneUnderThePointer) {
    const auto analysis = Example();
    MemoryMapView view;
    view.resize(700, 300);
    view.setMap(analysis, AllUnits);
    Settle(view);
    std::vector<std::string> sent;  // in the order sent
    QObject::connect(&view, &MemoryMapView::variableClicked, [&sent](const VariableItem* variable) {
        sent.push_back("variable " + variable->name + "/" + std::string(RoutineText(variable->routine)));
    });
    QObject::connect(&view, &MemoryMapView::variablesAtAddressRequested, [&sent](std::uint64_t address) {
        sent.push_back("address " + MapAddressText(address));
    });
    // Returns what one click sent and empties the list, so the next click starts from nothing. The
    // press alone does it: no release is sent.
    auto click = [&](const QPointF& at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &press);
        const std::string texts = JoinLines(sent);
        sent.clear();
        return texts;
    };
    // The bars drawn at $0025, one lane each: count (FARG) on top, then the listing's order.
    const MapScene scene = view.visibleScene();
    std::vector<const SceneBar*> bars;
    for (const SceneBar& bar : scene.bars) {
        // begin is the first byte and end the one past the last, so count (FARG), from $24 up to
        // but not including $26, counts as drawn at $25.
        if (bar.begin <= 0x25 && bar.end > 0x25) bars.push_back(&bar);
    }
    ASSERT_EQ(bars.size(), 3u);
    const std::string expected[] = {"count (FARG)/Wait_Ticks", "carry/Rotate_Left", "bits/Show_Pattern"};
    const double x = view.byteRect(0x25).center().x();
    for (std::size_t i = 0; i < 3; ++i) {
        // The three clicks share x and differ in height alone, so the lane decides the variable.
        // The request for the address comes first, then the variable under the pointer.
        EXPECT_EQ(click(QPointF(x, bars[i]->box.y + bars[i]->box.height / 2)),
                  JoinLines({"address $0025", "variable " + expected[i]}));
        EXPECT_EQ(view.highlightedVariable(), bars[i]->variable);
    }
    // On the hatched strip: the variables at the byte, no one of them.
    const SceneShared* strip = nullptr;
    for (const SceneShared& candidate : scene.shared) {
        if (candidate.begin <= 0x25 && candidate.end > 0x25) strip = &candidate;
    }
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(click(QPointF(x, strip->box.y + strip->box.height / 2)), "address $0025");
    // A byte no one shares: the variable only.
    EXPECT_EQ(click(view.byteRect(0x20).center()), "variable pattern/");
}

TEST(MemoryMapViewTest, AClickOnAVariablesBandShowsItsRows) {
    // "Big" fills rows $0100 to $01FF alone, between two small variables.
    auto analysis = std::make_shared<ListingAnalysis>();
    // Big starts and ends on row boundaries, while its neighbours end in the row before and start
    // in the row after. No row of Big is shared, so the whole of it can be one band.
    analysis->tables.variables = {
        {"before", 2, 0xF0, "U", ""}, {"Big", 256, 0x100, "U", ""}, {"after", 2, 0x200, "U", ""}};
    analysis->tables.addressUse.build(analysis->tables.variables);
    analysis->unitList = {AllUnits, "U"};
    MemoryMapView view;
    view.resize(600, 400);
    view.setMap(analysis, AllUnits);
    Settle(view);
    const std::optional<std::size_t> band = view.map().rowOf(0x180);
    ASSERT_TRUE(band);
    ASSERT_EQ(view.map().row(*band).kind, MapRowKind::VariableBand);
    const QRect box = view.rowRect(*band);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(FromQt(view.toolTipAt(box.center())), "Big: 256 bytes, $0100 to $01FF\nClick to show its rows");
    const std::size_t rowsBefore = view.map().rowCount();

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(box.center()),
                      view.viewport()->mapToGlobal(QPointF(box.center())), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The press changes the map itself: the rows of Big replace the band, so row numbers taken
    // before it have to be looked up again.
    QApplication::sendEvent(view.viewport(), &press);
    EXPECT_GT(view.map().rowCount(), rowsBefore);
    EXPECT_FALSE(view.map().hasVariableBands());
    EXPECT_EQ(view.map().row(*view.map().rowOf(0x180)).kind, MapRowKind::Bytes);
    // A heading stands over the rows; a click on it folds them into the band again.
    const std::size_t heading = *view.map().rowOf(0x100) - 1;
    // The heading is a row of its own just before the row of $0100, so it is found by way of its
    // neighbour.
    ASSERT_EQ(view.map().row(heading).kind, MapRowKind::Heading);
    const QRect headingBox = view.rowRect(heading);
    ASSERT_FALSE(headingBox.isEmpty());
    EXPECT_EQ(FromQt(view.toolTipAt(headingBox.center())),
              "Big: 256 bytes, $0100 to $01FF\nClick to fold its rows into one band again");
    QMouseEvent fold(QEvent::MouseButtonPress, QPointF(headingBox.center()),
                     view.viewport()->mapToGlobal(QPointF(headingBox.center())), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &fold);
    EXPECT_EQ(view.map().rowCount(), rowsBefore);
    EXPECT_TRUE(view.map().hasVariableBands());
    EXPECT_EQ(view.map().row(*view.map().rowOf(0x180)).kind, MapRowKind::VariableBand);
    // And out again.
    QApplication::sendEvent(view.viewport(), &press);
    // The first press event works a second time because folding put the band back where box was
    // measured.
    EXPECT_GT(view.map().rowCount(), rowsBefore);
    // Another unit shown starts collapsed again.
    view.setMap(analysis, "U");
    // setMap() forgets which bands were opened, although the variables here are the same as
    // before.
    EXPECT_TRUE(view.map().hasVariableBands());
}

TEST(MemoryMapViewTest, BankLinesFollowTheFamily) {
    // 600 bytes of PIC RAM from $0020: banks start at $0080, $0100, $0180, $0200.
    auto analysis = std::make_shared<ListingAnalysis>();
    for (int i = 0; i < 75; ++i)
        analysis->tables.variables.push_back(
            {"v" + std::to_string(i), 8, std::uint32_t(0x20 + 8 * i), "U", ""});
    analysis->tables.addressUse.build(analysis->tables.variables);
    analysis->unitList = {AllUnits, "U"};
    MemoryMapView view;
    view.resize(800, 1200);
    // The variables end at $0277. Banks of 128 bytes therefore start at $0080, $0100, $0180 and
    // $0200 within the map, and banks of 256 only at $0100 and $0200. Bank 0 gets no line.
    const struct {
        DeviceFamily family;
        std::vector<std::uint64_t> banks;
    } cases[] = {{DeviceFamily::Pic16, {1, 2, 3, 4}},
                 {DeviceFamily::Pic18, {1, 2}},
                 {DeviceFamily::Dspic, {}},
                 {DeviceFamily::Pic32, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(DeviceFamilyName(c.family)));
        view.setMap(analysis, AllUnits, c.family);
        Settle(view);
        // visibleScene() covers only the rows on screen, so a map that did not fit could lose
        // lines for a reason that has nothing to do with banks.
        ASSERT_EQ(view.firstVisibleRow(), 0u);
        ASSERT_GE(view.visibleRowCount(), view.map().rowCount()) << "every row on screen";
        std::vector<std::uint64_t> lines;
        for (const SceneBankLine& line : view.visibleScene().bankLines) lines.push_back(line.bank);
        EXPECT_EQ(lines, c.banks);
    }
}

TEST(MemoryMapViewTest, ASmallMapUsesTheWidthAndHeightOfTheView) {
    const auto analysis = Example();
    MemoryMapView view;
    view.resize(1200, 500);
    view.setMap(analysis, AllUnits);
    Settle(view);
    // Twelve bytes: one row of 16 across the view, taller than a row of a long map.
    EXPECT_EQ(view.rowWidth(), 16u);
    ASSERT_EQ(view.map().rowCount(), 1u);
    const QRect row = view.rowRect(0);
    // The row has to use the view without running past it: more than 3/4 of the viewport's width,
    // which leaves up to a quarter for anything beside the bytes.
    EXPECT_GT(row.width(), view.viewport()->width() * 3 / 4);
    EXPECT_LE(row.right(), view.viewport()->width());
    const int tall = view.rowHeight();
    view.setMap(Tall(), AllUnits);
    EXPECT_GT(tall, view.rowHeight());
    // With room to spare, the overlaid locals have their names.
    view.setMap(analysis, AllUnits);
    std::set<std::string> names;
    for (const SceneText& text : view.visibleScene().texts) {
        if (text.kind == SceneTextKind::Name) names.insert(text.text);
    }
    for (const char* name : {"pattern", "speed", "FLOC", "carry", "bits", "start", "Phase", "tick_count"})
        EXPECT_TRUE(names.count(name)) << name;
}

TEST(MemoryMapViewTest, HighlightScrollsTheVariableIntoView) {
    const auto analysis = Tall();
    MemoryMapView view;
    view.resize(500, 300);
    view.setMap(analysis, AllUnits);
    Settle(view);
    ASSERT_EQ(view.map().rowWidth(), 16u);
    // The test needs a view far shorter than the map. With fewer than 50 rows visible, row 350 can
    // be on screen only when the first visible row is beyond 300.
    ASSERT_LT(view.visibleRowCount(), 50u);
    const VariableItem& far = analysis->tables.variables[350];
    EXPECT_TRUE(view.byteRect(far.address).isEmpty());

    view.highlightVariable(&far);
    EXPECT_EQ(view.highlightedVariable(), &far);
    EXPECT_FALSE(view.byteRect(far.address).isEmpty());
    EXPECT_FALSE(view.byteRect(far.address + 15).isEmpty());
    EXPECT_GT(view.firstVisibleRow(), 300u);

    // Back to the first one, and a variable the map does not show clears the outline.
    view.highlightVariable(&analysis->tables.variables[0]);
    EXPECT_EQ(view.firstVisibleRow(), 0u);
    // Its address and unit are those of v1000, so matching by place alone would wrongly keep an
    // outline.
    const VariableItem stranger{"x", 1, 0x1000, "U", ""};
    view.highlightVariable(&stranger);
    EXPECT_EQ(view.highlightedVariable(), nullptr);
}

TEST(MemoryMapViewTest, ZoomWithControlWheelAndKeysChangesTheRowHeight) {
    const auto analysis = Tall();
    MemoryMapView view;
    view.resize(900, 400);
    view.setMap(analysis, AllUnits);
    Settle(view);
    // The height at which the view starts. A step in and a step out must come back to it exactly,
    // so rounding may not make them drift apart.
    const int start = view.rowHeight();
    auto key = [&](int code, const QString& text) {
        // Keys go to the view itself and the wheel to its viewport, as Qt delivers them for a
        // scroll area.
        QKeyEvent press(QEvent::KeyPress, code, Qt::ControlModifier, text);
        QApplication::sendEvent(&view, &press);
    };
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(100, 100);
        // 120 is one notch of a usual wheel; the pixel delta is left empty, so only the angle
        // counts. A negative angle zooms out with Ctrl and scrolls down without it.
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
    const QRect byte = view.byteRect(view.map().row(view.firstVisibleRow()).address);
    EXPECT_EQ(byte.height(), zoomedIn);
}

class MemoryMapWindowTest : public ::testing::Test {
protected:
    // Holds what a window reported through recorder. Each test gets a new fixture, so the list
    // starts out empty.
    std::vector<std::string> messages;
    // Captures this, so a window that holds it must not outlive the fixture; the tests create
    // theirs on the stack, which ends first.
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

    // The capital ending shows that the format is chosen without regard to case.
    const std::string png = (folder.path() / "map.png").string(), svg = (folder.path() / "map.SVG").string();
    EXPECT_TRUE(window.saveAs(QString::fromStdString(png)));
    EXPECT_TRUE(window.saveAs(QString::fromStdString(svg)));
    // QImage comes out null when the file is missing or cannot be decoded, so this checks the
    // contents and not just that a file exists.
    const QImage image(QString::fromStdString(png));
    EXPECT_FALSE(image.isNull());
    // rfind() with position 0 looks at the very start only, so a result of 0 means the file begins
    // with these characters.
    EXPECT_EQ(ReadFileBytes(svg).rfind("<?xml", 0), 0u);
    EXPECT_NE(ReadFileBytes(svg).find("unit &quot;Leds&quot;"), std::string::npos);
    EXPECT_TRUE(messages.empty());

    // The folder no-folder is not created, so neither picture can be written there. Both formats
    // have to report it the same way: false returned and one message.
    for (const std::string& bad : {(folder.path() / "no-folder" / "map.png").string(),
                                   (folder.path() / "no-folder" / "map.svg").string()}) {
        messages.clear();
        EXPECT_FALSE(window.saveAs(QString::fromStdString(bad)));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("The memory map could not be saved to \"" + bad + "\": ", 0), 0u)
            << messages[0];
    }
}

TEST_F(MemoryMapWindowTest, ForwardsTheAddressOfASharedByteAndSaysWhatTheMarksMean) {
    const auto analysis = Example();
    MemoryMapWindow window(nullptr, recorder);
    window.resize(1000, 500);
    window.setAnalysis(analysis, QStringLiteral(KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi"),
                       DeviceFamily::Pic16);
    Settle(window);
    QSignalSpy addresses(&window, &MemoryMapWindow::variablesAtAddressRequested);
    // $0024 is shared, so the view sends its address and the window passes the signal on; a byte
    // with one variable would send no address.
    const QPointF at = window.view()->byteRect(0x24).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, window.view()->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.view()->viewport(), &press);
    ASSERT_EQ(addresses.count(), 1);
    EXPECT_EQ(addresses[0][0].value<std::uint64_t>(), 0x24u);

    std::vector<std::string> notes;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisible()) notes.push_back(FromQt(label->text()));
    }
    EXPECT_NE(std::find(notes.begin(), notes.end(), SharedCaption), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), BankCaption(128)), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), TotalsText(window.view()->map().totals())), notes.end());
    EXPECT_EQ(
        TotalsText(window.view()->map().totals()),
        "11 bytes in use, 3 of them shared; largest gap between the variables $0029, 1 byte (the device's "
        "RAM is not known)");
    // With the device's RAM the map runs to its end, and the legend says what each tint means.
    window.setAnalysis(analysis, QStringLiteral(KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi"),
                       DeviceFamily::Pic16,
                       DeviceRamOf(DeviceFamily::Pic16, "P16F887", analysis->tables, std::nullopt, true));
    Settle(window);
    // $01EF lies far past the last variable: the end now comes from the device's RAM and no longer
    // from the variables.
    EXPECT_EQ(window.view()->map().lastAddress(), 0x1EFu);
    notes.clear();
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisible()) notes.push_back(FromQt(label->text()));
    }
    // One label holds the whole explanation of the tints, so the expected text is built the same
    // way: free RAM first, then a line for each area kind in the map's order.
    std::string tints = AreaCaption(RamKind::Free);
    for (RamKind kind : window.view()->map().areaKindsShown()) tints += "\n" + AreaCaption(kind);
    EXPECT_NE(std::find(notes.begin(), notes.end(), tints), notes.end()) << tints;
    EXPECT_NE(tints.find(AreaCaption(RamKind::Registers)), std::string::npos);
    // A dsPIC project has no banks to explain.
    window.setAnalysis(analysis, QStringLiteral("Blink.vpxds"), DeviceFamily::Dspic);
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisible()) {
            EXPECT_NE(FromQt(label->text()), BankCaption(128));
        }
    }
}

TEST_F(MemoryMapWindowTest, ControlsStayInsideTheWindowWithoutOverlapping) {
    const auto analysis = Example();
    for (const QSize size : {QSize(640, 400), QSize(1280, 900)}) {
        MemoryMapWindow window(nullptr, recorder);
        window.resize(size);
        window.setAnalysis(analysis, QStringLiteral("Blink.vpxpi"), DeviceFamily::Pic16);
        Settle(window);
        // The window's own controls, then those of each page shown.
        auto check = [&size](QWidget& parent, std::size_t least) {
            std::vector<QRect> boxes;
            // Direct children only: their boxes are in the parent's coordinates and can be
            // compared, while a deeper child would overlap the widget that holds it.
            for (QWidget* child : parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!child->isVisible()) continue;
                const QRect box = child->geometry();
                EXPECT_TRUE(parent.rect().contains(box))
                    << child->metaObject()->className() << " at " << size.width();
                for (const QRect& other : boxes)
                    EXPECT_FALSE(box.intersects(other)) << child->metaObject()->className();
                boxes.push_back(box);
            }
            // Without a least number, a page whose widgets are all hidden would pass unchecked.
            EXPECT_GE(boxes.size(), least) << parent.objectName().toStdString() << " at " << size.width();
        };
        check(window, 2);                            // the pages, "Save as..."
        check(*window.pages()->currentWidget(), 3);  // totals, map, the legend with its notes
        QWidget* side = window.findChild<QWidget*>(QStringLiteral("mapLegendSide"));
        ASSERT_NE(side, nullptr);
        if (side->isVisible()) {
            check(*side, 2);  // legend, the notes' area
            // The notes lie one below the other in their area, which scrolls where it is low.
            auto* notes = window.findChild<QScrollArea*>(QStringLiteral("mapNotes"));
            ASSERT_NE(notes, nullptr);
            check(*notes->widget(), 2);
        }
        window.showPage(MapPage::ProgramMemory);
        Settle(window);
        check(*window.pages()->currentWidget(), 2);  // totals, the treemap beside its legend
    }
}

// Where the window is narrow the legend gives way: the map keeps at least half of the page,
// and a legend too narrow to read folds away.
TEST_F(MemoryMapWindowTest, TheLegendGivesWayToTheMapOnSmallScreens) {
    const auto analysis = Example();
    MemoryMapWindow window(nullptr, recorder);
    window.setAnalysis(analysis, QStringLiteral("Blink.vpxpi"), DeviceFamily::Pic16);
    QWidget* side = window.findChild<QWidget*>(QStringLiteral("mapLegendSide"));
    ASSERT_NE(side, nullptr);
    const QWidget* page = window.pages()->widget(0);
    // These remember which states came up over all the widths. Without them the loop could pass
    // with the legend shown throughout or hidden throughout, and one branch below would not have
    // run.
    bool folded = false, shown = false;
    for (const int width : {1280, 900, 640, 480, 320}) {
        SCOPED_TRACE(width);
        window.resize(width, 400);
        Settle(window);
        // Holds with and without the legend, which may take at most half of the page's width.
        EXPECT_GE(window.view()->width(), page->width() / 2);
        if (side->isVisible()) {
            shown = true;
            EXPECT_GE(side->width(), 150);
            EXPECT_LE(side->geometry().right(), page->width());
        } else {
            folded = true;
        }
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(folded);
    // Wide again, the legend is back.
    window.resize(1100, 600);
    Settle(window);
    // Folding depends on the current width and does not stick: after 320 pixels the legend returns
    // by itself.
    EXPECT_TRUE(side->isVisible());
}

// The variables whose bars carry a name in a scene.
std::set<const VariableItem*> Labelled(const MapScene& scene) {
    std::set<const VariableItem*> labelled;
    for (const SceneText& text : scene.texts) {
        if (text.kind != SceneTextKind::Name) continue;
        for (const SceneBar& bar : scene.bars) {
            // A text does not say which bar it belongs to, so the bar is found by its box
            // enclosing that of the text. A name that sticks out of a bar does not count for it.
            if (bar.box.containsBox(text.box)) labelled.insert(bar.variable);
        }
    }
    return labelled;
}

// The texts of the rows in an SVG document (the groups of class "texts"), in document order.
std::vector<std::string> SvgRowTexts(const std::string& svg) {
    std::vector<std::string> texts;
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    // depth counts the open elements, and textsDepth is the depth of the texts group, or -1
    // outside of it. For svg, g, text the group opens at 2, a text sits at 3, and the end tag at 2
    // resets textsDepth; the end of an element nested deeper does not.
    int depth = 0, textsDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"g" && xml.attributes().value("class") == u"texts") textsDepth = depth;
            if (xml.name() == u"text" && textsDepth > 0) {
                texts.push_back(xml.readElementText().toLatin1().toStdString());
                // readElementText() has consumed the end tag of the text, so the branch below does
                // not see it and its level is taken back here.
                --depth;
            }
        } else if (xml.isEndElement()) {
            if (depth == textsDepth) textsDepth = -1;
            --depth;
        }
    }
    EXPECT_FALSE(xml.hasError()) << FromQt(xml.errorString());
    return texts;
}

// The SVG and the PNG draw one layout of the rows, so they label the same bars; the window, with
// its bytes as wide as theirs, labels none they leave out. Registers of one byte are labelled too.
TEST_F(MemoryMapWindowTest, TheSvgLabelsEveryBarThePngAndTheWindowLabel) {
    struct Case {
        std::string project;
        std::vector<std::string> labelled;  // names the SVG must show on their bars
    };
    std::vector<Case> cases = {
        {KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi", {"pattern", "speed", "FLOC"}}};
    // The second project is added only where the corpus is present; otherwise the example runs
    // alone. R10 to R20 and the three names before them make 14 labels to find.
    if (CorpusMissing().empty()) {
        std::vector<std::string> registers = {"UIR", "UIE", "BSR"};
        for (int r = 10; r <= 20; ++r) registers.push_back("R" + std::to_string(r));
        cases.push_back({CorpusListingFolder("pas-pic18-thermostat") + "/Project.vpxpi", registers});
    }
    setenv("WINEPREFIX", KAVREL_SOURCE_DIR "/examples/wineprefix", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        const ProjectAnalysis project = LoadProject(c.project);
        const SharedAnalysis analysis = project.listing;
        const DeviceFamily family = project.discovery.family;
        // With the device's RAM, as kavrel-report and the window draw the map.
        const DeviceRam ram = DeviceRamOf(project.capacity, analysis->tables);
        const MemoryMap map =
            MemoryMapOf(analysis->tables, AllUnits, MapOptionsFor(family, ram, SvgRowWidth));

        // The SVG written shows the texts of the scene the PNG is drawn from, every one of them.
        std::ostringstream svg;
        WriteMemoryMapSvg(map, "t", svg);
        const MapScene picture = PictureScene(map, 0, map.rowCount());
        std::vector<std::string> sceneTexts;
        for (const SceneText& text : picture.texts) sceneTexts.push_back(text.text);
        // Compares the order as well as the texts, and fails when the SVG leaves one out or adds
        // one.
        EXPECT_EQ(SvgRowTexts(svg.str()), sceneTexts);
        // The set holds pointers to variables, not names. The view below is given the same
        // analysis, so the variables it labels can be looked up here by pointer.
        const std::set<const VariableItem*> labelled = Labelled(picture);
        for (const std::string& name : c.labelled) {
            EXPECT_TRUE(std::any_of(labelled.begin(), labelled.end(),
                                    [&name](const VariableItem* variable) { return variable->name == name; }))
                << name << " has no label";
        }

        // The window, its bytes as wide as the pictures' (not a fraction of a pixel wider) in rows
        // as wide.
        MemoryMapView view;
        view.setMap(analysis, AllUnits, family, ram);
        view.resize(1400, 600);
        Settle(view);
        const MapSceneGeometry picturing = PictureGeometry(map);
        // Resizing the view can change its geometry, bytesLeft() included, so the wanted width is
        // worked out anew each time. Three rounds let it settle; a single one would rest on values
        // taken at the old width.
        for (int step = 0; step < 3; ++step) {
            const MapSceneGeometry g = view.sceneGeometry();
            const int wanted = int(std::floor(g.bytesLeft() + picturing.cellWidth * SvgRowWidth)) + 6;
            // The difference is added to the width of the whole view, so what the frame and the
            // scroll bar take from the viewport is allowed for.
            view.resize(view.width() + wanted - view.viewport()->width(), 600);
            Settle(view);
        }
        // A small map may be laid out to fill the view, so the widths are asserted only where the
        // map has to scroll.
        if (map.rowCount() > view.visibleRowCount()) {
            ASSERT_EQ(view.rowWidth(), SvgRowWidth);
            // No wider than the pictures' bytes, and hardly narrower.
            ASSERT_LE(view.sceneGeometry().cellWidth, picturing.cellWidth);
            ASSERT_GT(view.sceneGeometry().cellWidth, picturing.cellWidth - 0.5);
        }
        std::set<const VariableItem*> shown;
        // Pages through the map a screenful at a time, as visibleScene() holds only the rows on
        // screen. The scroll bar counts rows and stops at its maximum, so the last page may
        // overlap the one before; the set absorbs the repeats.
        for (std::size_t row = 0; row < view.map().rowCount(); row += view.visibleRowCount()) {
            view.verticalScrollBar()->setValue(int(row));
            const std::set<const VariableItem*> inView = Labelled(view.visibleScene());
            shown.insert(inView.begin(), inView.end());
        }
        EXPECT_FALSE(shown.empty());
        if (view.rowWidth() == SvgRowWidth) {
            for (const VariableItem* variable : shown)
                EXPECT_TRUE(labelled.count(variable)) << variable->name << " is labelled in the window only";
        }
    }
}

TEST_F(MemoryMapWindowTest, PictureOfATallMapIsCutAtTheCap) {
    const auto analysis = Tall();
    const MemoryMap map = MemoryMapOf(analysis->tables, AllUnits, 32);
    // 400 variables of 16 bytes in rows of 32 make 200 rows. At more than 20 pixels for each row
    // the picture is over 4000 high, still far below this cap.
    const QImage whole = RenderMemoryMapImage(map, "t", 100000);
    const QImage cut = RenderMemoryMapImage(map, "t", 2000);
    EXPECT_GT(whole.height(), 200 * 20);
    EXPECT_LE(cut.height(), 2000);
    // The cut leaves fewer than 48 pixels below the cap unused, so nearly all that fits is drawn.
    EXPECT_GT(cut.height(), 2000 - 2 * 24);
    EXPECT_EQ(cut.width(), whole.width());
}

}  // namespace
