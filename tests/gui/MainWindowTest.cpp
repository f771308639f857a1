// The main window driven the way clicks, keys, the start-up timer and the next build drive it.
#include "gui/MainWindow.h"

#include "cli/ReportTool.h"
#include "core/platform/IniFile.h"
#include "gui/GridView.h"
#include "gui/MemoryMapView.h"
#include "gui/MemoryMapWindow.h"
#include "gui/RadioGroup.h"
#include "gui/ReportViewer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QClipboard>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

class MainWindowTest : public WindowTest {
protected:
    std::string SettingsText() {
        return fs::exists(SettingsFile()) ? ReadFileBytes(SettingsFile()) : std::string();
    }
};

TEST_F(MainWindowTest, CaptionShowsTheProjectFileNameOnly) {
    struct Case {
        std::string project, caption;
    };
    const Case cases[] = {
        {"/some folder/Blink.vpxpi", "Kavrel (v5.3),   Project: Blink.vpxpi"},
        {"C:\\work\\my project.vpxpi", "Kavrel (v5.3),   Project: my project.vpxpi"},
        {"", "Kavrel (v5.3),   Project: "},
    };
    for (const Case& c : cases) {
        MainWindow& opened = Open(c.project);
        EXPECT_EQ(FromQt(opened.windowTitle()), c.caption);
        EXPECT_EQ(opened.projectFileName(), c.project);
    }
}

TEST_F(MainWindowTest, FirstShowStartsTheTimerWithControlsInDesignState) {
    MainWindow& opened = Open("/p/Blink.vpxpi");
    opened.show();
    EXPECT_TRUE(opened.startUpTimer()->isActive());
    opened.startUpTimer()->stop();
    EXPECT_EQ(opened.unitModel()->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(opened.variableModel()->headerData(3, Qt::Horizontal).toString(), "local to Unit/Module");
    EXPECT_EQ(opened.variableModel()->headerData(5, Qt::Horizontal).toString(), "Overlaid");
    EXPECT_EQ(opened.unitModel()->rowCount(), 0);
    EXPECT_EQ(opened.orderGroup()->itemIndex(), 0);
    EXPECT_TRUE(opened.orderGroup()->button(0)->isChecked());
    EXPECT_FALSE(opened.reloadButton()->isEnabled());
    EXPECT_FALSE(opened.unitsReportButton()->isVisible());
    EXPECT_FALSE(opened.variablesReportButton()->isVisible());
    EXPECT_FALSE(opened.memoryMapButton()->isVisible());
    EXPECT_FALSE(opened.compareButton()->isVisible());
    EXPECT_FALSE(opened.progressBar()->isVisible());
    EXPECT_EQ(opened.size(), QSize(1008, 519));
    EXPECT_EQ(opened.analysis(), nullptr);
}

// A control's place in the window's client area, also for one inside a panel.
QRect InWindow(const QWidget& window, const QWidget* control) {
    return QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
}

// Where a control stands at the design size, and how it follows the edges when the window grows.
struct Placement {
    const char* name;
    QWidget* control;
    QPoint design;  // left, top in the client area
    bool followsRight, followsBottom, growsWide, growsHigh;
};

TEST_F(MainWindowTest, ControlsStandWhereDesignedAndFollowTheirEdges) {
    MainWindow& opened = OpenShown("x.vpxpi");
    // Shown only so that they take part in the layout; they are hidden until there is data.
    opened.unitsReportButton()->show();
    opened.variablesReportButton()->show();
    opened.memoryMapButton()->show();
    opened.compareButton()->show();
    const std::vector<Placement> placements = {
        {"unitHeading", opened.unitHeading(), {136, 8}, false, false, false, false},
        {"variableHeading", opened.variableHeading(), {584, 8}, false, false, false, false},
        {"unitList", opened.unitList(), {8, 24}, false, false, false, true},
        {"variableTable", opened.variableTable(), {280, 24}, false, false, true, true},
        {"unitCountLabel", opened.unitCountLabel(), {8, 392}, false, true, false, false},
        {"statusLabel", opened.statusLabel(), {432, 391}, false, true, false, false},
        {"variableCountLabel", opened.variableCountLabel(), {764, 391}, true, true, false, false},
        {"unitsReportButton", opened.unitsReportButton(), {182, 384}, false, true, false, false},
        {"variablesReportButton", opened.variablesReportButton(), {909, 383}, true, true, false, false},
        {"memoryMapButton", opened.memoryMapButton(), {909, 405}, true, true, false, false},
        {"compareButton", opened.compareButton(), {909, 427}, true, true, false, false},
        {"orderGroup", opened.orderGroup(), {280, 384}, false, true, false, false},
        {"reloadButton", opened.reloadButton(), {8, 484}, false, true, false, false},
        {"filterEdit", opened.filterEdit(), {480, 420}, false, true, false, false},
    };
    // The system font is not the designed one: a few pixels either way, the filter somewhat more.
    // An order group widened for the font moves what stands right of it by as much.
    const int tolerance = 8;
    const int widened = opened.orderGroup()->width() - 145;
    std::vector<QRect> atDesign;
    for (const Placement& p : placements) {
        const QRect place = InWindow(opened, p.control);
        atDesign.push_back(place);
        const std::string name = p.name;
        const int slack = name == "filterEdit" ? 4 * tolerance : tolerance;
        const int shift = name == "statusLabel" || name == "filterEdit" ? widened : 0;
        EXPECT_LE(std::abs(place.left() - shift - p.design.x()), slack) << p.name << " left " << place.left();
        EXPECT_LE(std::abs(place.top() - p.design.y()), slack) << p.name << " top " << place.top();
    }
    EXPECT_EQ(opened.unitList()->width(), 265);
    EXPECT_EQ(opened.variableTable()->geometry().right(), 1008 - 1 - 8);
    EXPECT_EQ(opened.unitsReportButton()->size(), QSize(91, 17));
    EXPECT_EQ(opened.unitsReportButton()->geometry().right(), opened.unitList()->geometry().right());
    EXPECT_EQ(opened.variablesReportButton()->geometry().right(), opened.variableTable()->geometry().right());
    // The column kept for more report buttons starts under the variables' button.
    const QWidget* column = opened.reportButtonColumn()->parentWidget();
    EXPECT_GE(column->geometry().top(), opened.variablesReportButton()->geometry().bottom());
    EXPECT_EQ(column->geometry().right(), opened.variablesReportButton()->geometry().right());
    EXPECT_EQ(opened.reportButtonSize(), QSize(91, 17));
    // "Memory Map" and "Compare..." stand in that column, one below the other, as the report buttons.
    const QPushButton* above = opened.variablesReportButton();
    for (const QPushButton* button : {opened.memoryMapButton(), opened.compareButton()}) {
        EXPECT_EQ(button->size(), QSize(91, 17)) << FromQt(button->text());
        EXPECT_EQ(InWindow(opened, button).right(), opened.variableTable()->geometry().right())
            << FromQt(button->text());
        EXPECT_GT(InWindow(opened, button).top(), InWindow(opened, above).bottom()) << FromQt(button->text());
        above = button;
    }
    EXPECT_EQ(opened.memoryMapButton()->text(), "Memory Map");
    EXPECT_EQ(opened.compareButton()->text(), "Compare...");

    for (QSize size : {QSize(1300, 700), QSize(1100, 560)}) {
        opened.resize(size);
        const int dx = size.width() - 1008, dy = size.height() - 519;
        for (std::size_t i = 0; i < placements.size(); ++i) {
            const Placement& p = placements[i];
            const QRect was = atDesign[i], now = InWindow(opened, p.control);
            EXPECT_EQ(now.left(), was.left() + (p.followsRight ? dx : 0)) << p.name << " at " << size.width();
            EXPECT_EQ(now.top(), was.top() + (p.followsBottom ? dy : 0)) << p.name << " at " << size.height();
            if (p.growsWide) {
                EXPECT_EQ(now.width(), was.width() + dx) << p.name;
            }
            if (p.growsHigh) {
                EXPECT_EQ(now.height(), was.height() + dy) << p.name;
            }
        }
        EXPECT_EQ(opened.unitsReportButton()->geometry().right(), opened.unitList()->geometry().right());
    }
}

class LoadedWindowTest : public MainWindowTest {
protected:
    // The fixture listing with the example's compiler: STATUS and R0 are registers.
    MainWindow& Loaded() {
        UseExamplePrefix();
        const std::string project = folder.Write("proj/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        listing = folder.Write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
        MainWindow& opened = OpenShown(project);
        EXPECT_TRUE(StartUp(opened));
        return opened;
    }
    void SelectUnit(MainWindow& opened, const std::string& unit) {
        const int row = opened.unitModel()->rowOf(unit);
        ASSERT_GE(row, 0) << unit;
        opened.unitList()->setCurrentIndex(opened.unitModel()->index(row, 0));
    }
    std::vector<std::string> Names(MainWindow& opened) { return Column(*opened.variableModel(), NameColumn); }
    // The fixture with one variable more, as the next build writes it.
    std::string ChangedListing() {
        std::string text = ReadFileBytes(FixturePath("two-units.lst"));
        const std::string after = "0x0031       [8]    Blink_buffer";
        text.insert(text.find(after) + after.size(), "\r\n0x0040       [2]    Motor_torque");
        return text;
    }
    // Waits for a load that the test did not start itself (an automatic reload).
    static bool NextLoad(MainWindow& opened) {
        QSignalSpy finished(&opened, &MainWindow::loadFinished);
        return finished.wait(10000);
    }
    std::string listing;
};

TEST_F(LoadedWindowTest, AnalysisFillsBothTablesAndTheTotals) {
    MainWindow& opened = Loaded();
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Text(opened.unitCountLabel()), "2 units/modules");
    EXPECT_EQ(Column(*opened.unitModel(), 0),
              (std::vector<std::string>{"All__", "All__without_Unknown", "Blink", "Motor", "_Global__",
                                        "_Unknown__"}));
    EXPECT_EQ(opened.unitList()->currentIndex().row(), 0);
    EXPECT_EQ(opened.selectedUnit(), "All__");
    EXPECT_EQ(Text(opened.variableCountLabel()), "4 variables");
    EXPECT_EQ(Names(opened), (std::vector<std::string>{"buffer", "counter", "i", "speed"}));
    ASSERT_NE(opened.analysis(), nullptr);
    EXPECT_EQ(opened.analysis()->tables.Variables.size(), 4u);
    EXPECT_TRUE(opened.unitsReportButton()->isVisible());
    EXPECT_TRUE(opened.variablesReportButton()->isVisible());
    ExpectUsable(opened, "loaded");
    // Every header fits its column, and the table needs no sideways scrolling at the design size.
    QHeaderView* header = opened.variableTable()->horizontalHeader();
    for (int column = 0; column < VariableColumnCount; ++column) {
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
    }
    EXPECT_EQ(opened.variableTable()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(opened.unitList()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(LoadedWindowTest, SelectingAUnitShowsItsVariables) {
    MainWindow& opened = Loaded();
    QSignalSpy selected(&opened, &MainWindow::selectedUnitChanged);
    SelectUnit(opened, "Motor");
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toString(), "Motor");
    EXPECT_EQ(Names(opened), (std::vector<std::string>{"i", "speed"}));
    EXPECT_EQ(Column(*opened.variableModel(), ProcedureColumn), (std::vector<std::string>{"Start", ""}));
    EXPECT_EQ(Text(opened.variableCountLabel()), "2 variables");
    EXPECT_TRUE(opened.variablesReportButton()->isVisible());

    SelectUnit(opened, "_Unknown__");  // no variable
    EXPECT_EQ(opened.variableModel()->rowCount(), 0);
    EXPECT_EQ(Text(opened.variableCountLabel()), "0 variables");
    EXPECT_FALSE(opened.variablesReportButton()->isVisible());
    // A map (empty) and a comparison need the analysis only.
    EXPECT_TRUE(opened.memoryMapButton()->isVisible());
    EXPECT_TRUE(opened.compareButton()->isVisible());
    ExpectUsable(opened, "unit without variables");
}

TEST_F(LoadedWindowTest, OrderClickResortsAndIsRemembered) {
    MainWindow& opened = Loaded();
    opened.orderGroup()->button(1)->click();  // Size
    EXPECT_EQ(Names(opened), (std::vector<std::string>{"buffer", "counter", "speed", "i"}));
    EXPECT_NE(SettingsText().find("Index=1"), std::string::npos);
    ExpectUsable(opened, "after the order");

    opened.orderGroup()->button(2)->click();  // Address
    EXPECT_EQ(Column(*opened.variableModel(), AddressColumn),
              (std::vector<std::string>{"$0020", "$0021", "$0024", "$0031"}));
    EXPECT_NE(SettingsText().find("Index=2"), std::string::npos);

    // The chosen order holds for the next unit shown.
    SelectUnit(opened, "Motor");
    EXPECT_EQ(Column(*opened.variableModel(), AddressColumn), (std::vector<std::string>{"$0020", "$0021"}));
}

TEST_F(LoadedWindowTest, AParseErrorEmptiesTheTablesAndLeavesAUsableWindow) {
    MainWindow& opened = Loaded();
    QSignalSpy changed(&opened, &MainWindow::analysisChanged);
    folder.Write("proj/Blink.lst", ReadFileBytes(FixturePath("bad-size.lst")));
    ASSERT_TRUE(Reload(opened));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("is not a valid integer value"), std::string::npos) << messages[0];
    EXPECT_EQ(opened.analysis(), nullptr);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(opened.unitModel()->rowCount(), 0);
    EXPECT_EQ(opened.variableModel()->rowCount(), 0);
    EXPECT_FALSE(opened.unitsReportButton()->isVisible());
    EXPECT_FALSE(opened.memoryMapButton()->isVisible());
    EXPECT_FALSE(opened.compareButton()->isVisible());
    EXPECT_EQ(Text(opened.unitCountLabel()), "");
    ExpectUsable(opened, "parse error");
}

TEST_F(LoadedWindowTest, ABusyScopeEndsUsableAlsoWhenAnErrorLeavesIt) {
    MainWindow& opened = Loaded();
    try {
        BusyScope outer(opened, "Sorting...");
        { BusyScope inner(opened, ""); }
        EXPECT_TRUE(opened.isBusy());  // the outer scope still holds
        EXPECT_EQ(Text(opened.statusLabel()), "Sorting...");
        EXPECT_FALSE(opened.reloadButton()->isEnabled());
        EXPECT_FALSE(opened.orderGroup()->isEnabled());
        EXPECT_FALSE(opened.unitsReportButton()->isVisible());
        EXPECT_FALSE(opened.variablesReportButton()->isVisible());
        EXPECT_FALSE(opened.memoryMapButton()->isVisible());
        EXPECT_FALSE(opened.compareButton()->isVisible());
        EXPECT_TRUE(IsWaitCursor());
        throw std::runtime_error("in the middle");
    } catch (const std::runtime_error&) {
    }
    ExpectUsable(opened, "after the error");
    EXPECT_TRUE(opened.unitsReportButton()->isVisible());
    EXPECT_TRUE(opened.variablesReportButton()->isVisible());
    EXPECT_TRUE(opened.memoryMapButton()->isVisible());
    EXPECT_TRUE(opened.compareButton()->isVisible());
}

TEST_F(LoadedWindowTest, ReportsFillTheViewer) {
    MainWindow& opened = Loaded();
    ReportViewer& viewer = *opened.viewer();
    opened.unitsReportButton()->click();
    EXPECT_EQ(FromQt(viewer.windowTitle()), "Units of project \"Blink\"");
    EXPECT_TRUE(viewer.isVisible());
    std::vector<std::string> lines = viewer.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Name");

    opened.variablesReportButton()->click();
    EXPECT_EQ(FromQt(viewer.windowTitle()), "Variables of project \"Blink\", unit \"All__\"");
    lines = viewer.lines();
    ASSERT_EQ(lines.size(), 4u + 4u + 1u);
    EXPECT_EQ(lines[2].substr(0, 4), "Name");
    // Neither button touches the clipboard.
    QGuiApplication::clipboard()->setText("before");
    opened.unitsReportButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(LoadedWindowTest, TheFilterShowsTheNamesHoldingTheTextAndItsReportSaysSo) {
    MainWindow& opened = Loaded();
    QTest::keyClicks(opened.filterEdit(), "uN");  // a to z in either case
    EXPECT_EQ(Names(opened), (std::vector<std::string>{"counter"}));
    EXPECT_EQ(Text(opened.variableCountLabel()), "1 of 4 variables");

    opened.variablesReportButton()->click();
    const std::vector<std::string>& lines = opened.viewer()->lines();
    EXPECT_EQ(FromQt(opened.viewer()->windowTitle()),
              "Variables of project \"Blink\", unit \"All__\", names containing \"uN\"");
    ASSERT_EQ(lines.size(), 4u + 1u + 1u);
    EXPECT_EQ(lines[0], FromQt(opened.viewer()->windowTitle()));
    EXPECT_EQ(lines[4].substr(0, 7), "counter");

    // The filter holds for another unit and another order.
    SelectUnit(opened, "Motor");
    EXPECT_TRUE(Names(opened).empty());
    EXPECT_EQ(Text(opened.variableCountLabel()), "0 of 2 variables");
    QTest::keyClick(opened.filterEdit(), Qt::Key_Escape);
    EXPECT_EQ(opened.filterEdit()->text(), "");
    EXPECT_EQ(Names(opened), (std::vector<std::string>{"i", "speed"}));
    EXPECT_EQ(Text(opened.variableCountLabel()), "2 variables");
}

TEST_F(LoadedWindowTest, CtrlCCopiesTheSelectedCellsAsTabSeparatedText) {
    MainWindow& opened = Loaded();
    GridView* table = opened.variableTable();
    table->selectionModel()->select(QItemSelection(opened.variableModel()->index(0, NameColumn),
                                                   opened.variableModel()->index(1, AddressColumn)),
                                    QItemSelectionModel::ClearAndSelect);
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "buffer\t8\t$0031\ncounter\t4\t$0024\n");

    // Cells between selected ones stay empty, so the columns still line up.
    table->selectionModel()->select(QItemSelection(opened.variableModel()->index(2, NameColumn),
                                                   opened.variableModel()->index(2, NameColumn)),
                                    QItemSelectionModel::ClearAndSelect);
    table->selectionModel()->select(opened.variableModel()->index(3, SizeColumn),
                                    QItemSelectionModel::Select);
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "i\t\n\t2\n");

    opened.unitList()->setCurrentIndex(opened.unitModel()->index(3, 0));
    QTest::keySequence(opened.unitList(), QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Motor\n");
}

TEST_F(LoadedWindowTest, SelectingAVariableShowsItWhereverItIs) {
    MainWindow& opened = Loaded();
    SelectUnit(opened, "Blink");
    QTest::keyClicks(opened.filterEdit(), "buf");
    const VariableItem* speed = nullptr;
    for (const VariableItem& item : opened.analysis()->tables.Variables) {
        if (item.Name == "speed") speed = &item;
    }
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(opened.selectVariable(speed));
    EXPECT_EQ(opened.selectedUnit(), "All__");
    EXPECT_EQ(opened.filterEdit()->text(), "");
    EXPECT_EQ(
        opened.variableModel()->rows()[std::size_t(opened.variableTable()->currentIndex().row())].variable,
        speed);
    const VariableItem stranger{};
    EXPECT_FALSE(opened.selectVariable(&stranger));
}

// The map window the main window keeps: its unit, its analysis and the variable it outlines.
class MemoryMapOfWindowTest : public LoadedWindowTest {
protected:
    const VariableItem* Variable(MainWindow& opened, const std::string& name) {
        for (const VariableItem& item : opened.analysis()->tables.Variables) {
            if (item.Name == name) return &item;
        }
        return nullptr;
    }
    const VariableItem* CurrentVariable(MainWindow& opened) {
        const QModelIndex current = opened.variableTable()->currentIndex();
        return current.isValid() ? opened.variableModel()->rows()[std::size_t(current.row())].variable
                                 : nullptr;
    }
    static std::string Title(const QWidget* window) { return FromQt(window->windowTitle()); }
    static std::size_t Shown(MemoryMapWindow* map) { return map->view()->map().Totals().variables; }
};

TEST_F(MemoryMapOfWindowTest, OpensForTheSelectedUnitAndFollowsSelectionAndReloads) {
    MainWindow& opened = Loaded();
    SelectUnit(opened, "Motor");
    opened.memoryMapButton()->click();
    MemoryMapWindow* map = opened.memoryMap();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isVisible());
    EXPECT_EQ(Title(map), "Memory map of project \"Blink\", unit \"Motor\"");
    EXPECT_EQ(Shown(map), 2u);
    // It opens inside the screen, whatever the main window's place.
    const QRect available = opened.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(map->frameGeometry()))
        << map->frameGeometry().x() << "," << map->frameGeometry().y();

    SelectUnit(opened, "All__");
    EXPECT_EQ(Title(map), "Memory map of project \"Blink\", unit \"All__\"");
    EXPECT_EQ(Shown(map), 4u);

    // The next build, read by itself: the unit stays, the map shows the new variable.
    SelectUnit(opened, "Motor");
    folder.Write("proj/Blink.lst", ChangedListing());
    ASSERT_TRUE(NextLoad(opened));
    EXPECT_EQ(map->unit(), "Motor");
    EXPECT_EQ(Shown(map), 3u);

    // Reload goes back to the first unit, and the map with it.
    ASSERT_TRUE(Reload(opened));
    EXPECT_EQ(Title(map), "Memory map of project \"Blink\", unit \"All__\"");
    EXPECT_EQ(Shown(map), 5u);

    // The button again brings the same window, now for the unit selected meanwhile.
    map->close();
    SelectUnit(opened, "Blink");
    opened.memoryMapButton()->click();
    EXPECT_EQ(opened.memoryMap(), map);
    EXPECT_TRUE(map->isVisible());
    EXPECT_EQ(Title(map), "Memory map of project \"Blink\", unit \"Blink\"");

    // Its messages reach the main window's sink.
    EXPECT_FALSE(
        map->saveAs(QString::fromStdString((folder.Path() / "no-such-folder" / "map.png").string())));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("The memory map could not be saved"), std::string::npos) << messages[0];

    opened.close();
    EXPECT_FALSE(map->isVisible());
}

TEST_F(MemoryMapOfWindowTest, TheTableRowAndTheMapPointAtTheSameVariable) {
    MainWindow& opened = Loaded();
    opened.memoryMapButton()->click();
    MemoryMapWindow* map = opened.memoryMap();
    ASSERT_NE(map, nullptr);
    const VariableItem* buffer = Variable(opened, "buffer");
    const VariableItem* counter = Variable(opened, "counter");
    ASSERT_TRUE(buffer && counter);

    // A row selected in the table is outlined in the map; no row, no outline.
    opened.variableTable()->setCurrentIndex(
        opened.variableModel()->index(opened.variableModel()->rowOf(counter), 0));
    EXPECT_EQ(map->view()->highlightedVariable(), counter);
    opened.variableTable()->clearSelection();
    EXPECT_EQ(map->view()->highlightedVariable(), nullptr);
    opened.variableTable()->setCurrentIndex(
        opened.variableModel()->index(opened.variableModel()->rowOf(counter), 2));
    QTest::keyClicks(opened.filterEdit(), "i");  // the table is filled again: no current row
    EXPECT_EQ(map->view()->highlightedVariable(), nullptr);

    // A click on a bar in the map selects its row, also when the filter hides it.
    QTest::keyClicks(opened.filterEdit(), "zzz");
    map->resize(900, 500);
    QApplication::processEvents();
    const QRect byte = map->view()->byteRect(buffer->Address + 2);
    ASSERT_FALSE(byte.isEmpty());
    const QPointF at = byte.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, map->view()->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map->view()->viewport(), &press);
    EXPECT_EQ(opened.filterEdit()->text(), "");
    EXPECT_EQ(CurrentVariable(opened), buffer);
    EXPECT_EQ(map->view()->highlightedVariable(), buffer);
    EXPECT_EQ(map->unit(), "All__");
    ExpectUsable(opened, "after the click in the map");
}

// "Compare..." and Ctrl+D with a baseline the test hands over in place of the file dialog.
class CompareTest : public LoadedWindowTest {
protected:
    MainWindow& LoadedWithChooser() {
        MainWindow& opened = Loaded();
        opened.setBaselineChooser([this](const QString& suggested) {
            offered.push_back(FromQt(suggested));
            return ToQt(baseline);
        });
        return opened;
    }
    // The JSON report of the project as it is now, as CI keeps it.
    std::string JsonBaseline(const std::string& project) {
        std::ostringstream out, err;
        EXPECT_EQ(RunReportTool({"--unit", "All__", "--format", "json", project}, out, err), 0) << err.str();
        return folder.Write("baselines/main.json", out.str());
    }
    std::string baseline;
    std::vector<std::string> offered;
};

TEST_F(CompareTest, ABaselineIsComparedAndRememberedAndABadOneLeavesAUsableWindow) {
    MainWindow& opened = LoadedWithChooser();
    opened.orderGroup()->button(2)->click();
    const std::string project = opened.projectFileName();
    const std::string json = JsonBaseline(project);
    folder.Write("proj/Blink.lst", ChangedListing());
    ASSERT_TRUE(Reload(opened));
    const std::string settingsBefore = SettingsText();
    ASSERT_NE(settingsBefore.find("[VariableOrder]"), std::string::npos);

    baseline = json;
    QTest::keyClick(&opened, Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], folder.Path().string() + "/proj");  // nothing used before: the project's folder
    EXPECT_TRUE(messages.empty()) << messages[0];
    ReportViewer& viewer = *opened.viewer();
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(FromQt(viewer.windowTitle()), "Comparison of project \"Blink\" with baseline \"main.json\"");
    const std::vector<std::string>& lines = viewer.lines();
    const auto added = std::find(lines.begin(), lines.end(), "Variables added");
    ASSERT_NE(added, lines.end());
    ASSERT_GE(lines.end() - added, 4);
    EXPECT_EQ(added[3].substr(0, 6), "torque") << added[3];
    // The settings file gains the baseline and keeps the order as it was.
    IniFile settings(SettingsFile());
    EXPECT_EQ(settings.ReadString("Compare", "Baseline", ""), json);
    EXPECT_EQ(settings.ReadInteger("VariableOrder", "Index", -1), 2);
    EXPECT_NE(SettingsText().find(settingsBefore), std::string::npos) << SettingsText();
    ExpectUsable(opened, "after the comparison");

    // Bad baselines: the engine's message, the last report stays, the window goes on.
    const std::string notAListing = folder.Write("baselines/notes.txt", "nothing to compare\r\n");
    const struct {
        std::string file, message;
    } bad[] = {
        {(folder.Path() / "baselines" / "gone.json").string(), "\" does not exist."},
        {notAListing, "is neither a project file, a listing (.lst) nor"},
    };
    for (const auto& c : bad) {
        messages.clear();
        baseline = c.file;
        const std::string last = settings.ReadString("Compare", "Baseline", "?");
        opened.compareButton()->click();
        EXPECT_EQ(offered.back(), last) << c.file;
        ASSERT_EQ(messages.size(), 1u) << c.file;
        EXPECT_EQ(messages[0].rfind("Baseline \"" + c.file + "\"", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_EQ(FromQt(viewer.windowTitle()),
                  "Comparison of project \"Blink\" with baseline \"main.json\"");
        ExpectUsable(opened, c.file);
    }
    // The one offered next is the last chosen, also one that could not be read.
    opened.compareButton()->click();
    EXPECT_EQ(offered.back(), notAListing);

    // Cancelled: nothing happens.
    messages.clear();
    const std::string settingsNow = SettingsText();
    baseline.clear();
    opened.compareButton()->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(SettingsText(), settingsNow);
}

TEST_F(CompareTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheComparisonShown) {
    fs::create_directory(SettingsFile());
    MainWindow& opened = LoadedWithChooser();
    baseline = JsonBaseline(opened.projectFileName());
    opened.compareButton()->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unable to write to " + SettingsFile());
    EXPECT_TRUE(opened.viewer()->isVisible());
    ASSERT_FALSE(opened.viewer()->lines().empty());
    EXPECT_EQ(opened.viewer()->lines().back().rfind("Nothing changed", 0), 0u)
        << opened.viewer()->lines().back();
    ExpectUsable(opened, "settings not written");
}

// The example project: the unit list's RAM in use and code size, right-aligned, within its width.
TEST_F(MainWindowTest, TheUnitListShowsRamAndCodeOfEveryUnitWithinItsWidth) {
    UseExamplePrefix();
    MainWindow& opened = OpenShown(std::string(KAVREL_SOURCE_DIR) + "/examples/Blink/Blink.vpxpi");
    ASSERT_TRUE(StartUp(opened));
    EXPECT_TRUE(messages.empty()) << messages[0];
    const UnitListModel& units = *opened.unitModel();
    ASSERT_EQ(units.columnCount(), 3);
    EXPECT_EQ(units.headerData(1, Qt::Horizontal).toString(), "RAM");
    EXPECT_EQ(units.headerData(2, Qt::Horizontal).toString(), "Code");
    // The list's order stays; Show_Pattern's and Rotate_Left's overlaid locals count once.
    EXPECT_EQ(Column(units, 0), (std::vector<std::string>{"All__", "All__without_Unknown", "Blink", "Leds",
                                                          "_Global__", "_Unknown__", "__Lib_Math"}));
    EXPECT_EQ(Column(units, 1), (std::vector<std::string>{"11", "11", "6", "4", "4", "0", "0"}));
    EXPECT_EQ(Column(units, 2), (std::vector<std::string>{"125", "125", "81", "32", "0", "0", "12"}));
    for (int column = 1; column < 3; ++column) {
        EXPECT_EQ(units.index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  Qt::AlignRight | Qt::AlignVCenter);
    }
    QHeaderView* header = opened.unitList()->horizontalHeader();
    for (int column = 0; column < 3; ++column) {
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
    }
    // The longest figure fits, the longest pseudo-unit's name too, and nothing scrolls sideways.
    const QFontMetrics metrics(opened.unitList()->font());
    EXPECT_GT(header->sectionSize(2), metrics.horizontalAdvance(QStringLiteral("125")));
    EXPECT_GT(header->sectionSize(0), metrics.horizontalAdvance(QStringLiteral("All__without_Unknown")));
    EXPECT_EQ(header->length(), opened.unitList()->viewport()->width());
    EXPECT_EQ(opened.unitList()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(opened.unitList()->width(), 265);
}

// A real PIC18 program: five-digit code sizes widen their column, the names keep the rest.
TEST_F(MainWindowTest, WideFiguresOfARealListingFitTheirColumns) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    MainWindow& opened = OpenShown(CorpusListingFolder("pas-pic18-thermostat") + "/Project.vpxpi");
    ASSERT_TRUE(StartUp(opened));
    ASSERT_GE(opened.unitModel()->rowCount(), 1);
    EXPECT_EQ(FromQt(opened.unitModel()->index(0, 1).data().toString()), "1473");
    EXPECT_EQ(FromQt(opened.unitModel()->index(0, 2).data().toString()), "21014");
    GridView* list = opened.unitList();
    QHeaderView* header = list->horizontalHeader();
    for (int row = 0; row < opened.unitModel()->rowCount(); ++row) {
        for (int column = 1; column < 3; ++column) {
            const QModelIndex index = opened.unitModel()->index(row, column);
            EXPECT_GE(header->sectionSize(column), list->sizeHintForIndex(index).width())
                << row << "," << column;
        }
    }
    EXPECT_GT(header->sectionSize(0),
              QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("RTC_DS1307_Advanced")));
    EXPECT_EQ(header->length(), list->viewport()->width());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(LoadedWindowTest, F5AndReloadReadTheListingAgainFromTheFirstUnit) {
    MainWindow& opened = Loaded();
    SelectUnit(opened, "Motor");
    folder.Write("proj/Blink.lst", ChangedListing());
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    QTest::keyClick(&opened, Qt::Key_F5);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(opened.selectedUnit(), "All__");  // the Reload button's way: the first row
    EXPECT_EQ(Text(opened.variableCountLabel()), "5 variables");
    ExpectUsable(opened, "after F5");
}

TEST_F(LoadedWindowTest, TheNextBuildIsReloadedByItselfKeepingUnitAndOrder) {
    MainWindow& opened = Loaded();
    opened.orderGroup()->button(1)->click();
    SelectUnit(opened, "Motor");
    folder.Write("proj/Blink.lst", ChangedListing());
    ASSERT_TRUE(NextLoad(opened));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(Names(opened), (std::vector<std::string>{"speed", "torque", "i"}));
    EXPECT_EQ(Text(opened.statusLabel()).rfind("Reloaded at ", 0), 0u) << Text(opened.statusLabel());
    EXPECT_EQ(opened.orderGroup()->itemIndex(), 1);

    // Gone while the compiler writes: said in the status label, no message box; the tables stay.
    fs::remove(listing);
    ASSERT_TRUE(NextLoad(opened));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_NE(Text(opened.statusLabel()).find("does not exist."), std::string::npos);
    EXPECT_EQ(opened.variableModel()->rowCount(), 3);

    // A new file put in its place (written aside, then renamed) is watched and read again.
    folder.Write("proj/Blink.tmp", ReadFileBytes(FixturePath("two-units.lst")));
    fs::rename(folder.Path() / "proj" / "Blink.tmp", listing);
    ASSERT_TRUE(NextLoad(opened));
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(Names(opened), (std::vector<std::string>{"speed", "i"}));

    // A parse error of an automatic reload is shown as the Reload button shows it.
    folder.Write("proj/Blink.lst", ReadFileBytes(FixturePath("bad-size.lst")));
    ASSERT_TRUE(NextLoad(opened));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("is not a valid integer value"), std::string::npos);
    ExpectUsable(opened, "after the automatic reloads");
}

// A project on disk without a compiler installation, started the way the program starts.
class StartUpTest : public MainWindowTest {
protected:
    std::string WriteProject(const std::string& listing) {
        std::string project = folder.Write("proj/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        if (!listing.empty()) folder.Write("proj/Blink.lst", listing);
        return project;
    }
};

TEST_F(StartUpTest, StartUpLoadsTheListingWithoutUserAction) {
    std::string project = WriteProject(ReadFileBytes(FixturePath("two-units.lst")));
    MainWindow& opened = Open(project);
    QSignalSpy filled(&opened, &MainWindow::tablesFilled);
    opened.show();  // the start-up timer runs the load
    ASSERT_TRUE(filled.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!opened.isBusy(), 10000);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(opened.discovery().DeviceName, "P16F887");
    EXPECT_EQ(opened.discovery().SourceExtension, ".vpas");
    EXPECT_EQ(opened.discovery().ListingFileName, folder.Path().string() + "/proj/Blink.lst");
    EXPECT_EQ(Text(opened.unitCountLabel()), "2 units/modules");
    // Without a compiler installation no register names are known: STATUS and R0 stay.
    EXPECT_EQ(Text(opened.variableCountLabel()), "6 variables");
    ExpectUsable(opened, "started");
}

TEST_F(StartUpTest, StoredOrderIsRestoredAtStart) {
    folder.Write("kavrel.ini", "[VariableOrder]\r\nIndex=2\r\n");
    std::string project = WriteProject(ReadFileBytes(FixturePath("two-units.lst")));
    MainWindow& opened = OpenShown(project);
    ASSERT_TRUE(StartUp(opened));
    EXPECT_EQ(opened.orderGroup()->itemIndex(), 2);
    const std::vector<std::string> addresses = Column(*opened.variableModel(), AddressColumn);
    EXPECT_EQ(addresses.size(), 6u);
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
}

TEST_F(StartUpTest, MissingListingIsReportedAndReloadKeepsThePreviousTables) {
    std::string project = WriteProject("");
    MainWindow& opened = OpenShown(project);
    ASSERT_TRUE(StartUp(opened));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Listfile \"" + folder.Path().string() + "/proj/Blink.lst\" does not exist.");
    ExpectUsable(opened, "missing");

    messages.clear();
    std::string listing = folder.Write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    ASSERT_TRUE(Reload(opened));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Text(opened.variableCountLabel()), "6 variables");

    fs::remove(listing);
    ASSERT_TRUE(Reload(opened));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("does not exist."), std::string::npos);
    EXPECT_EQ(opened.variableModel()->rowCount(), 6);  // the previous tables stay
    EXPECT_FALSE(opened.unitsReportButton()->isVisible());
    EXPECT_FALSE(opened.variablesReportButton()->isVisible());
    EXPECT_EQ(Text(opened.variableCountLabel()), "");
    EXPECT_EQ(Text(opened.unitCountLabel()), "");
}

TEST_F(StartUpTest, NoProjectReportsTheBareListingName) {
    MainWindow& opened = OpenShown("");
    ASSERT_TRUE(StartUp(opened));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Listfile \".lst\" does not exist.");
}

TEST_F(StartUpTest, ClosingTheWindowDuringALoadCancelsIt) {
    std::string big =
        ";\r\n//** Routines locations **\r\n\r\n\r\n0x10 [4] _main\r\n//** Variables locations "
        "**\r\n\r\n\r\n";
    for (int i = 0; i < 60000; ++i) big += "0x0020 [2] _v" + std::to_string(i) + "\r\n";
    std::string project = WriteProject(big);
    MainWindow& opened = OpenShown(project);
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    opened.startUp();
    QTRY_VERIFY_WITH_TIMEOUT(opened.isLoading() || finished.count() > 0, 10000);
    opened.close();
    window.reset();  // waits for the worker, whatever it was doing
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(IsWaitCursor());
}

}  // namespace
