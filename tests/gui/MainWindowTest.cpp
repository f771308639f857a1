// The main window driven the way clicks, keys, the start-up timer and the next build drive it.
#include "gui/window/MainWindow.h"

#include "cli/ReportTool.h"
#include "core/platform/IniFile.h"
#include "gui/map/MemoryMapView.h"
#include "gui/map/MemoryMapWindow.h"
#include "gui/viewer/ReportViewer.h"
#include "gui/widgets/CellTable.h"
#include "gui/widgets/OrderGroup.h"
#include "gui/widgets/ScreenPlacement.h"
#include "gui/window/ChipFill.h"
#include "gui/window/StatusPane.h"
#include "gui/window/TablePane.h"
#include "gui/window/UnitPane.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

class MainWindowTest : public WindowTest {
protected:
    std::string settingsText() {
        return fs::exists(settingsFile()) ? ReadFileBytes(settingsFile()) : std::string();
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
        MainWindow& opened = open(c.project);
        EXPECT_EQ(FromQt(opened.windowTitle()), c.caption);
        EXPECT_EQ(opened.projectFileName(), c.project);
    }
    // The About box shows the same version, the one of the build.
    EXPECT_EQ(std::string(KAVREL_VERSION), "5.3");
    Child<QAction>(*window, "aboutAction")->trigger();
    ASSERT_NE(Child<QDialog>(*window, "aboutDialog"), nullptr);
    EXPECT_TRUE(Child<QDialog>(*window, "aboutDialog")->isVisible());
    EXPECT_EQ(FromQt(Child<QDialog>(*window, "aboutDialog")->windowTitle()), "About Kavrel");
    const auto* about =
        Child<QDialog>(*window, "aboutDialog")->findChild<QLabel*>(QStringLiteral("aboutText"));
    ASSERT_NE(about, nullptr);
    EXPECT_NE(FromQt(about->text()).find("Kavrel (v5.3)"), std::string::npos) << FromQt(about->text());
}

// The menus' entries, whatever they are: each named, each with its own underlined letter in its
// menu, no key twice, and the Help menu's table of keys made of the entries' own keys.
TEST_F(MainWindowTest, MenusHoldTheCommandsWithTheirKeysAndTheHelpListsThem) {
    MainWindow& opened = openShown("/p/Blink.vpxpi");
    const QList<QAction*> menus = opened.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    std::vector<QAction*> entries;
    std::set<QString> keys;
    for (QAction* menu : menus) {
        ASSERT_NE(menu->menu(), nullptr);
        std::set<QChar> letters;
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->isSeparator()) continue;
            const QString text = entry->text();
            const qsizetype mnemonic = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(mnemonic, 0) << FromQt(text);
            EXPECT_TRUE(letters.insert(text.at(mnemonic + 1).toLower()).second) << FromQt(text);
            if (entry->menu()) continue;  // Open Recent
            EXPECT_FALSE(entry->objectName().isEmpty()) << FromQt(text);
            if (!entry->shortcut().isEmpty()) {
                EXPECT_TRUE(keys.insert(entry->shortcut().toString(QKeySequence::PortableText)).second)
                    << FromQt(text);
            }
            entries.push_back(entry);
        }
    }
    EXPECT_GE(keys.size(), 9u);  // open, reload, compare, quit, three views, filter, map
    EXPECT_NE(Child<QMenu>(opened, "recentMenu"), nullptr);
    EXPECT_TRUE(Child<QMenu>(opened, "fileMenu")
                    ->actions()
                    .contains(Child<QMenu>(opened, "recentMenu")->menuAction()));
    // Nothing loaded: nothing to compare, map or report; a project can be opened.
    for (const char* name : {"compareAction", "memoryMapAction", "unitsReportAction", "viewReportAction"})
        EXPECT_FALSE(Child<QAction>(opened, name)->isEnabled()) << name;
    EXPECT_TRUE(Child<QAction>(opened, "openAction")->isEnabled());

    Child<QAction>(opened, "shortcutsAction")->trigger();
    auto* dialog = Child<QDialog>(opened, "shortcutsDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    const auto* list = dialog->findChild<QLabel*>(QStringLiteral("shortcutsText"));
    ASSERT_NE(list, nullptr);
    for (const QString& key : keys) EXPECT_TRUE(list->text().contains(key)) << FromQt(key);
    EXPECT_TRUE(list->text().contains(QStringLiteral("Shift+F3")));  // and the viewer's
}

TEST_F(MainWindowTest, FirstShowStartsTheTimerWithControlsEmpty) {
    MainWindow& opened = open("/p/Blink.vpxpi");
    opened.show();
    EXPECT_TRUE(Child<QTimer>(opened, "startUpTimer")->isActive());
    Child<QTimer>(opened, "startUpTimer")->stop();
    EXPECT_EQ(opened.unitPane()->unitModel()->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(opened.tablePane()->variableModel()->headerData(3, Qt::Horizontal).toString(),
              "local to Unit/Module");
    EXPECT_EQ(opened.tablePane()->variableModel()->headerData(5, Qt::Horizontal).toString(), "Overlaid");
    EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), 0);
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 0);
    EXPECT_TRUE(opened.tablePane()->orderGroup()->button(0)->isChecked());
    EXPECT_FALSE(opened.unitPane()->reloadButton()->isEnabled());
    EXPECT_FALSE(opened.unitPane()->reportButton()->isVisible());
    EXPECT_FALSE(opened.tablePane()->reportButton()->isVisible());
    EXPECT_FALSE(opened.tablePane()->memoryMapButton()->isVisible());
    EXPECT_FALSE(opened.tablePane()->compareButton()->isVisible());
    EXPECT_FALSE(opened.statusPane()->progressBar()->isVisible());
    EXPECT_FALSE(Child<QLabel>(opened, "openHint")->isVisible());
    EXPECT_EQ(opened.session()->analysis().get(), nullptr);
}

// Every visible control lies inside the window and none covers another: at the smallest size
// the window is made for, at its first size and on a large screen.
void ExpectLaidOut(MainWindow& window, const std::string& what) {
    std::vector<QWidget*> controls = {window.menuBar(),
                                      window.unitPane()->heading(),
                                      window.unitPane()->unitList(),
                                      window.unitPane()->countLabel(),
                                      window.unitPane()->reportButton(),
                                      window.unitPane()->reloadButton(),
                                      window.tablePane()->viewBar(),
                                      window.tablePane()->variableTable(),
                                      window.tablePane()->orderGroup(),
                                      window.findChild<QLabel*>(QStringLiteral("filterLabel")),
                                      window.tablePane()->filterEdit(),
                                      window.tablePane()->countLabel(),
                                      window.tablePane()->reportButton(),
                                      window.tablePane()->memoryMapButton(),
                                      window.tablePane()->compareButton(),
                                      window.tablePane()->addressFilterChip(),
                                      window.statusPane()->statusLabel()};
    std::vector<std::pair<QWidget*, QRect>> shown;
    for (QWidget* control : controls) {
        ASSERT_NE(control, nullptr) << what;
        if (!control->isVisibleTo(&window)) continue;
        const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
        EXPECT_TRUE(window.rect().contains(place))
            << what << ": " << FromQt(control->objectName()) << " at " << place.x() << "," << place.y() << " "
            << place.width() << "x" << place.height();
        EXPECT_FALSE(place.isEmpty()) << what << ": " << FromQt(control->objectName());
        shown.emplace_back(control, place);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                << what << ": " << FromQt(shown[i].first->objectName()) << " and "
                << FromQt(shown[j].first->objectName());
        }
    }
}

class LoadedWindowTest : public MainWindowTest {
protected:
    // The fixture listing with the example's compiler: STATUS and R0 are registers.
    MainWindow& loaded() {
        useExamplePrefix();
        const std::string project = folder.write("proj/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        listing = folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
        MainWindow& opened = openShown(project);
        EXPECT_TRUE(startUp(opened));
        return opened;
    }
    void selectUnit(MainWindow& opened, const std::string& unit) {
        const int row = opened.unitPane()->unitModel()->rowOf(unit);
        ASSERT_GE(row, 0) << unit;
        opened.unitPane()->unitList()->setCurrentIndex(opened.unitPane()->unitModel()->index(row, 0));
    }
    std::vector<std::string> names(MainWindow& opened) {
        return column(*opened.tablePane()->variableModel(), NameColumn);
    }
    // The fixture with one variable more, as the next build writes it.
    std::string changedListing() {
        std::string text = ReadFileBytes(FixturePath("two-units.lst"));
        const std::string after = "0x0031       [8]    Blink_buffer";
        text.insert(text.find(after) + after.size(), "\r\n0x0040       [2]    Motor_torque");
        return text;
    }
    // Waits for a load that the test did not start itself (an automatic reload).
    static bool nextLoad(MainWindow& opened) {
        QSignalSpy finished(&opened, &MainWindow::loadFinished);
        return finished.wait(10000);
    }
    std::string listing;
};

TEST_F(LoadedWindowTest, AnalysisFillsBothTablesAndTheTotals) {
    MainWindow& opened = loaded();
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(text(opened.unitPane()->countLabel()), "2 units/modules");
    EXPECT_EQ(column(*opened.unitPane()->unitModel(), 0),
              (std::vector<std::string>{"All__", "All__without_Unknown", "Blink", "Motor", "_Global__",
                                        "_Unknown__"}));
    EXPECT_EQ(opened.unitPane()->unitList()->currentIndex().row(), 0);
    EXPECT_EQ(opened.selectedUnit(), "All__");
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "4 variables");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"buffer", "counter", "i", "speed"}));
    ASSERT_NE(opened.session()->analysis().get(), nullptr);
    EXPECT_EQ(opened.session()->analysis().get()->tables.variables.size(), 4u);
    EXPECT_TRUE(opened.unitPane()->reportButton()->isVisible());
    EXPECT_TRUE(opened.tablePane()->reportButton()->isVisible());
    expectUsable(opened, "loaded");
    // Every header fits its column; on a large screen nothing scrolls sideways.
    opened.resize(1280, 960);
    QApplication::processEvents();
    QHeaderView* header = opened.tablePane()->variableTable()->horizontalHeader();
    for (int column = 0; column < VariableColumnCount; ++column) {
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
    }
    EXPECT_EQ(opened.tablePane()->variableTable()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(opened.unitPane()->unitList()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(LoadedWindowTest, ControlsStayInsideWithoutOverlappingFrom640x400Up) {
    MainWindow& opened = loaded();
    opened.tablePane()->showVariablesAt(0x21);  // the address filter's label shows too
    EXPECT_LE(opened.minimumSizeHint().width(), 640);
    EXPECT_LE(opened.minimumSizeHint().height(), 400);
    for (QSize size : {QSize(640, 400), QSize(1024, 640), QSize(1280, 1024)}) {
        ASSERT_TRUE(resizeAndSettle(opened, size));
        EXPECT_EQ(opened.size(), size);
        ExpectLaidOut(opened, std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QHeaderView* header = opened.tablePane()->variableTable()->horizontalHeader();
        EXPECT_EQ(header->length(),
                  header->viewport()->width() +
                      opened.tablePane()->variableTable()->horizontalScrollBar()->maximum());
        // However narrow, the names are not cut to a few letters: the table scrolls sideways.
        int longestName = 0;
        for (int row = 0; row < opened.tablePane()->variableModel()->rowCount(); ++row) {
            longestName =
                std::max(longestName,
                         opened.tablePane()
                             ->variableTable()
                             ->sizeHintForIndex(opened.tablePane()->variableModel()->index(row, NameColumn))
                             .width());
        }
        EXPECT_GE(header->sectionSize(NameColumn), std::min(longestName, TablePane::LeastNameWidth))
            << size.width();
    }
    // The name column takes what the window gains; the others keep their widths.
    QHeaderView* header = opened.tablePane()->variableTable()->horizontalHeader();
    const int nameWidth = header->sectionSize(NameColumn);
    const int tableWidth = opened.tablePane()->variableTable()->width();
    std::vector<int> others;
    for (int column = SizeColumn; column < VariableColumnCount; ++column)
        others.push_back(header->sectionSize(column));
    ASSERT_TRUE(resizeAndSettle(opened, QSize(1480, 1024)));
    EXPECT_GT(opened.tablePane()->variableTable()->width(), tableWidth);
    EXPECT_EQ(header->sectionSize(NameColumn) - nameWidth,
              opened.tablePane()->variableTable()->width() - tableWidth);
    for (int column = SizeColumn; column < VariableColumnCount; ++column)
        EXPECT_EQ(header->sectionSize(column), others[std::size_t(column - SizeColumn)]) << column;
    // On the large screen the longest name shows whole, without "...".
    for (int row = 0; row < opened.tablePane()->variableModel()->rowCount(); ++row) {
        EXPECT_GE(opened.tablePane()->variableTable()->horizontalHeader()->sectionSize(NameColumn),
                  opened.tablePane()
                      ->variableTable()
                      ->sizeHintForIndex(opened.tablePane()->variableModel()->index(row, NameColumn))
                      .width());
    }
}

// Long names are not cut while the columns of units and procedures have room to give.
TEST_F(LoadedWindowTest, LongNamesTakeRoomTheOtherColumnsDoNotNeed) {
    MainWindow& opened = loaded();
    std::string text = ReadFileBytes(FixturePath("two-units.lst"));
    const std::string after = "0x0031       [8]    Blink_buffer";
    text.insert(text.find(after) + after.size(),
                "\r\n0x0040       [2]    _a_rather_long_name_of_a_global_variable");
    folder.write("proj/Blink.lst", text);
    ASSERT_TRUE(reload(opened));
    ASSERT_TRUE(resizeAndSettle(opened, QSize(900, 500)));
    CellTable* table = opened.tablePane()->variableTable();
    QHeaderView* header = table->horizontalHeader();
    const int longRow = opened.tablePane()->variableModel()->rowOf(
        &*std::find_if(opened.session()->analysis().get()->tables.variables.begin(),
                       opened.session()->analysis().get()->tables.variables.end(),
                       [](const VariableItem& item) { return item.name.size() > 30; }));
    ASSERT_GE(longRow, 0);
    // The name shows whole; the procedures' column, whose texts are short, gave up room for it.
    EXPECT_GE(
        header->sectionSize(NameColumn),
        table->sizeHintForIndex(opened.tablePane()->variableModel()->index(longRow, NameColumn)).width());
    EXPECT_LT(header->sectionSize(RoutineColumn), header->sectionSizeHint(RoutineColumn));
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    // Room enough: every header whole again.
    ASSERT_TRUE(resizeAndSettle(opened, QSize(1400, 600)));
    for (int column = 0; column < VariableColumnCount; ++column)
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
}

// Ctrl+F goes to the filter from anywhere in the window; what is typed then filters the names
// and no longer moves through the unit list.
TEST_F(LoadedWindowTest, ControlFGoesToTheFilter) {
    MainWindow& opened = loaded();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened, 2000));
    selectUnit(opened, "Motor");
    for (QWidget* from : {static_cast<QWidget*>(opened.unitPane()->unitList()),
                          static_cast<QWidget*>(opened.tablePane()->variableTable())}) {
        from->setFocus();
        QTRY_VERIFY(from->hasFocus());
        QTest::keyClick(from, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(opened.tablePane()->filterEdit()->hasFocus());
    }
    QTest::keyClicks(QApplication::focusWidget(), "sp");
    EXPECT_EQ(opened.tablePane()->filterEdit()->text(), "sp");
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"speed"}));
    // Again: the filter's text is selected, to be typed over.
    opened.unitPane()->unitList()->setFocus();
    QTest::keyClick(opened.unitPane()->unitList(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(opened.tablePane()->filterEdit()->hasFocus());
    EXPECT_EQ(opened.tablePane()->filterEdit()->selectedText(), "sp");
}

// An empty view says why it is empty.
TEST_F(LoadedWindowTest, AnEmptyViewSaysWhy) {
    MainWindow& opened = loaded();
    TablePane& pane = *opened.tablePane();
    // The fixture has no constants section.
    pane.setView(TableView::Constants);
    EXPECT_EQ(pane.currentTable()->model()->rowCount(), 0);
    EXPECT_EQ(FromQt(pane.currentTable()->emptyText()), "This listing has no constants section.");
    // A unit without routines, then a filter that leaves no name.
    pane.setView(TableView::Routines);
    selectUnit(opened, "_Global__");
    EXPECT_EQ(FromQt(pane.currentTable()->emptyText()), "The routines section has no entries for this unit.");
    selectUnit(opened, "All__");
    EXPECT_EQ(FromQt(pane.currentTable()->emptyText()), "");
    opened.tablePane()->filterEdit()->setText(QStringLiteral("zz"));
    EXPECT_EQ(FromQt(pane.currentTable()->emptyText()), "No routine's name contains \"zz\".");
    opened.tablePane()->filterEdit()->clear();
    // The variables at a byte no variable of the unit occupies.
    pane.setView(TableView::Variables);
    selectUnit(opened, "Motor");
    opened.tablePane()->showVariablesAt(0x31);
    EXPECT_EQ(FromQt(pane.currentTable()->emptyText()), "No variable of this unit lies at $0031.");
}

// A reload of the same listing lays the columns out as before, whichever view is shown while it
// runs; the user's own widths stay.
TEST_F(LoadedWindowTest, ColumnsKeepTheirWidthsAcrossReloads) {
    MainWindow& opened = loaded();
    opened.resize(1024, 640);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened));
    QHeaderView* header = opened.tablePane()->variableTable()->horizontalHeader();
    const auto widths = [header] {
        std::vector<int> sizes;
        for (int column = 0; column < header->count(); ++column) sizes.push_back(header->sectionSize(column));
        return sizes;
    };
    QTRY_COMPARE(header->sectionSize(NameColumn) + header->sectionSize(SizeColumn) +
                     header->sectionSize(AddressColumn) + header->sectionSize(UnitColumn) +
                     header->sectionSize(RoutineColumn) + header->sectionSize(OverlaidColumn),
                 opened.tablePane()->variableTable()->viewport()->width());
    const std::vector<int> before = widths();
    for (int column = 0; column < VariableColumnCount; ++column)
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
    ASSERT_TRUE(reload(opened));
    EXPECT_EQ(widths(), before);
    // Reloaded while another view is shown.
    opened.tablePane()->setView(TableView::Routines);
    ASSERT_TRUE(reload(opened));
    opened.tablePane()->setView(TableView::Variables);
    QTRY_COMPARE(widths(), before);
    // A column the user made wider keeps its width through a reload.
    header->resizeSection(UnitColumn, before[UnitColumn] + 40);
    // The name column makes room for it at once.
    QTRY_COMPARE(header->sectionSize(NameColumn), before[NameColumn] - 40);
    const std::vector<int> chosen = widths();
    EXPECT_EQ(chosen[UnitColumn], before[UnitColumn] + 40);
    ASSERT_TRUE(reload(opened));
    EXPECT_EQ(widths(), chosen);
}

// Choosing a unit leaves the focus in the list: the arrow keys step through the units and the
// table follows.
TEST_F(LoadedWindowTest, ArrowKeysStepThroughTheUnitsAndTheFocusStays) {
    MainWindow& opened = loaded();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened, 2000));
    CellTable* list = opened.unitPane()->unitList();
    const QRect blink = list->visualRect(
        opened.unitPane()->unitModel()->index(opened.unitPane()->unitModel()->rowOf("Blink"), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, blink.center());
    EXPECT_EQ(opened.selectedUnit(), "Blink");
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(names(opened), (std::vector<std::string>{"buffer"}));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"i", "speed"}));
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(opened.selectedUnit(), "All__without_Unknown");
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "4 variables");
    EXPECT_TRUE(list->hasFocus());

    // A reload (F5) gives the focus back to the list, with the unit kept.
    ASSERT_TRUE(reload(opened));
    EXPECT_EQ(opened.selectedUnit(), "All__without_Unknown");
    EXPECT_EQ(QApplication::focusWidget(), list);
}

TEST_F(LoadedWindowTest, TabOrderAndMnemonicsReachEveryControl) {
    MainWindow& opened = loaded();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened, 2000));
    // The focus chain from the unit list: the table, the filter, the orders, the buttons of
    // the table, those of the unit list.
    const std::vector<QWidget*> expected = {
        opened.unitPane()->unitList(),       opened.tablePane()->variableTable(),
        opened.tablePane()->filterEdit(),    opened.tablePane()->orderGroup()->button(0),
        opened.tablePane()->reportButton(),  opened.tablePane()->memoryMapButton(),
        opened.tablePane()->compareButton(), opened.unitPane()->reportButton(),
        opened.unitPane()->reloadButton()};
    std::vector<QWidget*> chain;
    QWidget* widget = opened.unitPane()->unitList();
    for (int step = 0; step < 200 && chain.size() < expected.size(); ++step) {
        if (std::find(expected.begin(), expected.end(), widget) != expected.end() &&
            std::find(chain.begin(), chain.end(), widget) == chain.end())
            chain.push_back(widget);
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(chain, expected);

    // Alt and the underlined letter: the unit list's heading, the filter, an order.
    struct Mnemonic {
        Qt::Key key;
        QWidget* target;
    };
    const Mnemonic mnemonics[] = {{Qt::Key_L, opened.tablePane()->filterEdit()},
                                  {Qt::Key_U, opened.unitPane()->unitList()}};
    for (const Mnemonic& m : mnemonics) {
        QTest::keyClick(&opened, m.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), m.target) << FromQt(m.target->objectName());
    }
    QTest::keyClick(&opened, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(opened.tablePane()->orderGroup()->chosen(), 1,
                              2000);  // a button clicks a moment later
    EXPECT_EQ(names(opened), (std::vector<std::string>{"buffer", "counter", "speed", "i"}));
}

TEST_F(LoadedWindowTest, SelectingAUnitShowsItsVariables) {
    MainWindow& opened = loaded();
    QSignalSpy selected(&opened, &MainWindow::selectedUnitChanged);
    selectUnit(opened, "Motor");
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toString(), "Motor");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"i", "speed"}));
    EXPECT_EQ(column(*opened.tablePane()->variableModel(), RoutineColumn),
              (std::vector<std::string>{"Start", ""}));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "2 variables");
    EXPECT_TRUE(opened.tablePane()->reportButton()->isVisible());

    selectUnit(opened, "_Unknown__");  // no variable
    EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), 0);
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "0 variables");
    EXPECT_FALSE(opened.tablePane()->reportButton()->isVisible());
    // A map (empty) and a comparison need the analysis only.
    EXPECT_TRUE(opened.tablePane()->memoryMapButton()->isVisible());
    EXPECT_TRUE(opened.tablePane()->compareButton()->isVisible());
    expectUsable(opened, "unit without variables");
}

TEST_F(LoadedWindowTest, OrderClickResortsAndIsRemembered) {
    MainWindow& opened = loaded();
    opened.tablePane()->orderGroup()->button(1)->click();  // Size
    EXPECT_EQ(names(opened), (std::vector<std::string>{"buffer", "counter", "speed", "i"}));
    EXPECT_NE(settingsText().find("Index=1"), std::string::npos);
    expectUsable(opened, "after the order");

    opened.tablePane()->orderGroup()->button(2)->click();  // Address
    EXPECT_EQ(column(*opened.tablePane()->variableModel(), AddressColumn),
              (std::vector<std::string>{"$0020", "$0021", "$0024", "$0031"}));
    EXPECT_NE(settingsText().find("Index=2"), std::string::npos);

    // The chosen order holds for the next unit shown.
    selectUnit(opened, "Motor");
    EXPECT_EQ(column(*opened.tablePane()->variableModel(), AddressColumn),
              (std::vector<std::string>{"$0020", "$0021"}));
    // The header shows it.
    EXPECT_EQ(opened.tablePane()->variableTable()->horizontalHeader()->sortIndicatorSection(), AddressColumn);
    EXPECT_EQ(opened.tablePane()->variableTable()->horizontalHeader()->sortIndicatorOrder(),
              Qt::AscendingOrder);
}

// A click on a column's header orders by it, as the order group does; the same header again
// reverses the order. The header never selects its column.
TEST_F(LoadedWindowTest, HeaderClicksOrderInStepWithTheOrderGroupAndAreRemembered) {
    MainWindow& opened = loaded();
    ASSERT_TRUE(resizeAndSettle(opened, QSize(1280, 960)));  // every header in sight
    QHeaderView* header = opened.tablePane()->variableTable()->horizontalHeader();
    const auto clickHeader = [header](int column) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        ASSERT_TRUE(header->viewport()->rect().contains(at)) << column;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), NameColumn);

    struct Step {
        int column;
        std::vector<std::string> names;
        int index;
        Qt::SortOrder indicator;
        bool reversed;
    };
    const Step steps[] = {
        {SizeColumn, {"buffer", "counter", "speed", "i"}, 1, Qt::DescendingOrder, false},
        {SizeColumn, {"i", "speed", "counter", "buffer"}, 1, Qt::AscendingOrder, true},
        {NameColumn, {"buffer", "counter", "i", "speed"}, 0, Qt::AscendingOrder, false},
        {NameColumn, {"speed", "i", "counter", "buffer"}, 0, Qt::DescendingOrder, true},
        {AddressColumn, {"speed", "i", "counter", "buffer"}, 2, Qt::AscendingOrder, false},
        {SizeColumn, {"buffer", "counter", "speed", "i"}, 1, Qt::DescendingOrder, false},
    };
    for (const Step& step : steps) {
        clickHeader(step.column);
        EXPECT_EQ(names(opened), step.names) << step.column;
        EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), step.index) << step.column;
        EXPECT_TRUE(opened.tablePane()->orderGroup()->button(step.index)->isChecked()) << step.column;
        EXPECT_EQ(header->sortIndicatorSection(), step.column);
        EXPECT_EQ(header->sortIndicatorOrder(), step.indicator) << step.column;
        const StoredOrder stored = WindowSettings(settingsFile()).order();
        EXPECT_EQ(stored.column, step.index);
        EXPECT_EQ(stored.reversed, step.reversed);
        EXPECT_FALSE(
            opened.tablePane()->variableTable()->selectionModel()->isColumnSelected(step.column, {}));
        EXPECT_TRUE(opened.tablePane()->variableTable()->selectionModel()->selectedIndexes().isEmpty());
    }
    // The order group chooses too, in the column's usual direction.
    clickHeader(SizeColumn);  // reversed Size
    opened.tablePane()->orderGroup()->button(4)->click();
    EXPECT_EQ(header->sortIndicatorSection(), RoutineColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(WindowSettings(settingsFile()).order(), (StoredOrder{4, false}));

    // A reversed order comes back at the next start.
    clickHeader(RoutineColumn);
    const std::string project = opened.projectFileName();
    window.reset();
    MainWindow& again = openShown(project);
    ASSERT_TRUE(startUp(again));
    EXPECT_EQ(again.tablePane()->orderGroup()->chosen(), 4);
    EXPECT_EQ(again.tablePane()->variableTable()->horizontalHeader()->sortIndicatorOrder(),
              Qt::DescendingOrder);
    EXPECT_TRUE(again.tablePane()->variableModel()->reversed());
}

TEST_F(LoadedWindowTest, AParseErrorEmptiesTheTablesAndLeavesAUsableWindow) {
    MainWindow& opened = loaded();
    QSignalSpy changed(&opened, &MainWindow::analysisChanged);
    folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("bad-size.lst")));
    ASSERT_TRUE(reload(opened));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("is not a valid integer value"), std::string::npos) << messages[0];
    EXPECT_EQ(opened.session()->analysis().get(), nullptr);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), 0);
    EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), 0);
    EXPECT_FALSE(opened.unitPane()->reportButton()->isVisible());
    EXPECT_FALSE(opened.tablePane()->memoryMapButton()->isVisible());
    EXPECT_FALSE(opened.tablePane()->compareButton()->isVisible());
    EXPECT_EQ(text(opened.unitPane()->countLabel()), "");
    expectUsable(opened, "parse error");
}

// The unit selected before a listing that could not be analysed is selected again once the
// listing can be; another project starts at the top.
TEST_F(LoadedWindowTest, TheSelectedUnitOutlivesAParseErrorButNotAnotherProject) {
    MainWindow& opened = loaded();
    selectUnit(opened, "Motor");
    folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("bad-size.lst")));
    ASSERT_TRUE(reload(opened));
    EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), 0);
    folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    ASSERT_TRUE(reload(opened));
    EXPECT_EQ(FromQt(opened.selectedUnit()), "Motor");
    EXPECT_EQ(opened.tablePane()->unit(), "Motor");

    const std::string other = folder.write("other/Other.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
    folder.write("other/Other.lst", ReadFileBytes(FixturePath("two-units.lst")));
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    ASSERT_TRUE(opened.openProject(ToQt(other)));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(FromQt(opened.selectedUnit()), "All__");
    EXPECT_EQ(opened.tablePane()->unit(), "All__");
}

TEST_F(LoadedWindowTest, ABusyScopeEndsUsableAlsoWhenAnErrorLeavesIt) {
    MainWindow& opened = loaded();
    try {
        BusyScope outer(opened, "Sorting...");
        { BusyScope inner(opened, ""); }
        EXPECT_TRUE(opened.isBusy());  // the outer scope still holds
        EXPECT_EQ(text(opened.statusPane()->statusLabel()), "Sorting...");
        EXPECT_FALSE(opened.unitPane()->reloadButton()->isEnabled());
        EXPECT_FALSE(opened.tablePane()->orderGroup()->isEnabled());
        EXPECT_FALSE(opened.unitPane()->reportButton()->isVisible());
        EXPECT_FALSE(opened.tablePane()->reportButton()->isVisible());
        EXPECT_FALSE(opened.tablePane()->memoryMapButton()->isVisible());
        EXPECT_FALSE(opened.tablePane()->compareButton()->isVisible());
        EXPECT_TRUE(isWaitCursor());
        throw std::runtime_error("in the middle");
    } catch (const std::runtime_error&) {
    }
    expectUsable(opened, "after the error");
    EXPECT_TRUE(opened.unitPane()->reportButton()->isVisible());
    EXPECT_TRUE(opened.tablePane()->reportButton()->isVisible());
    EXPECT_TRUE(opened.tablePane()->memoryMapButton()->isVisible());
    EXPECT_TRUE(opened.tablePane()->compareButton()->isVisible());
}

TEST_F(LoadedWindowTest, ToClipBoardPutsTheReportOnTheClipboardAndShowsIt) {
    MainWindow& opened = loaded();
    ReportViewer& viewer = *Child<ReportViewer>(opened, "reportViewer");
    opened.unitPane()->reportButton()->click();
    EXPECT_EQ(FromQt(viewer.windowTitle()), "Units of project \"Blink\"");
    EXPECT_TRUE(viewer.isVisible());
    std::vector<std::string> lines = viewer.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Name");

    // "To ClipBoard" keeps its promise: the report is on the clipboard at once, as the viewer
    // shows it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQt(JoinedLines(lines)));

    QGuiApplication::clipboard()->setText("before");
    opened.tablePane()->reportButton()->click();
    EXPECT_EQ(FromQt(viewer.windowTitle()), "Variables of project \"Blink\", unit \"All__\"");
    lines = viewer.lines();
    ASSERT_EQ(lines.size(), 4u + 4u + 1u);
    EXPECT_EQ(lines[2].substr(0, 4), "Name");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQt(JoinedLines(lines)));
    // The viewer shows the report's longest line whole, beside the main window, inside the screen.
    EXPECT_GE(viewer.width(), viewer.widthForLines());
    EXPECT_TRUE(opened.screen()->availableGeometry().contains(viewer.frameGeometry()));

    // The View menu's reports do the same.
    QGuiApplication::clipboard()->setText("before");
    viewer.close();
    Child<QAction>(opened, "unitsReportAction")->trigger();
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(FromQt(viewer.windowTitle()), "Units of project \"Blink\"");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQt(JoinedLines(viewer.lines())));
    // Escape closes it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer, 2000));
    QTest::keyClick(viewer.reportText(), Qt::Key_Escape);
    EXPECT_FALSE(viewer.isVisible());
}

TEST_F(LoadedWindowTest, TheFilterShowsTheNamesHoldingTheTextAndItsReportSaysSo) {
    MainWindow& opened = loaded();
    QTest::keyClicks(opened.tablePane()->filterEdit(), "uN");  // a to z in either case
    EXPECT_EQ(names(opened), (std::vector<std::string>{"counter"}));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "1 of 4 variables");

    opened.tablePane()->reportButton()->click();
    const std::vector<std::string>& lines = Child<ReportViewer>(opened, "reportViewer")->lines();
    EXPECT_EQ(FromQt(Child<ReportViewer>(opened, "reportViewer")->windowTitle()),
              "Variables of project \"Blink\", unit \"All__\", names containing \"uN\"");
    ASSERT_EQ(lines.size(), 4u + 1u + 1u);
    EXPECT_EQ(lines[0], FromQt(Child<ReportViewer>(opened, "reportViewer")->windowTitle()));
    EXPECT_EQ(lines[4].substr(0, 7), "counter");

    // The filter holds for another unit and another order.
    selectUnit(opened, "Motor");
    EXPECT_TRUE(names(opened).empty());
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "0 of 2 variables");
    QTest::keyClick(opened.tablePane()->filterEdit(), Qt::Key_Escape);
    EXPECT_EQ(opened.tablePane()->filterEdit()->text(), "");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"i", "speed"}));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "2 variables");
}

// The variables at one address (a shared byte of the map): said in a label above the table that
// its button or Escape removes.
TEST_F(LoadedWindowTest, TheAddressFilterShowsTheVariablesAtAByteAndIsEasilyCleared) {
    MainWindow& opened = loaded();
    TablePane& pane = *opened.tablePane();
    EXPECT_FALSE(pane.addressFilterChip()->isVisible());
    opened.tablePane()->showVariablesAt(0x21);
    ASSERT_TRUE(pane.addressFilterChip()->isVisible());
    EXPECT_EQ(text(pane.addressFilterLabel()), "Variables at $0021");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"i", "speed"}));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "2 of 4 variables");
    opened.tablePane()->reportButton()->click();
    EXPECT_EQ(FromQt(Child<ReportViewer>(opened, "reportViewer")->windowTitle()),
              "Variables of project \"Blink\", unit \"All__\", at address $0021");
    ASSERT_EQ(Child<ReportViewer>(opened, "reportViewer")->lines().size(), 4u + 2u + 1u);

    // With the name filter both hold; another unit keeps it.
    QTest::keyClicks(opened.tablePane()->filterEdit(), "sp");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"speed"}));
    selectUnit(opened, "Motor");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"speed"}));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "1 of 2 variables");
    // Escape in the filter empties it first, then removes the address filter.
    QTest::keyClick(opened.tablePane()->filterEdit(), Qt::Key_Escape);
    EXPECT_TRUE(pane.addressFilterChip()->isVisibleTo(&opened));
    EXPECT_EQ(names(opened), (std::vector<std::string>{"i", "speed"}));
    QTest::keyClick(opened.tablePane()->filterEdit(), Qt::Key_Escape);
    EXPECT_FALSE(pane.addressFilterChip()->isVisibleTo(&opened));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "2 variables");

    // The label's button and Escape in the table remove it too.
    opened.tablePane()->showVariablesAt(0x31);
    EXPECT_EQ(names(opened), std::vector<std::string>{});
    pane.addressFilterClearButton()->click();
    EXPECT_FALSE(pane.addressFilterChip()->isVisibleTo(&opened));
    EXPECT_EQ(names(opened), (std::vector<std::string>{"i", "speed"}));
    selectUnit(opened, "All__");
    opened.tablePane()->showVariablesAt(0x31);
    EXPECT_EQ(names(opened), (std::vector<std::string>{"buffer"}));
    QTest::keyClick(opened.tablePane()->variableTable(), Qt::Key_Escape);
    EXPECT_FALSE(pane.addressFilterChip()->isVisibleTo(&opened));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "4 variables");
    expectUsable(opened, "after the address filter");
}

// A reload into a listing without a variables section (the next build dropped them, or the file
// was cut), then a filter: the table holds no rows of the listing before, only the new one's.
TEST_F(LoadedWindowTest, AReloadIntoAListingWithoutVariablesThenAFilterShowsAnEmptyTable) {
    MainWindow& opened = loaded();
    selectUnit(opened, "Motor");
    QTest::keyClicks(opened.tablePane()->filterEdit(), "e");
    ASSERT_EQ(names(opened), (std::vector<std::string>{"speed"}));
    std::weak_ptr<const ListingAnalysis> before = opened.session()->analysis();

    std::string cut = ReadFileBytes(FixturePath("two-units.lst"));
    cut.erase(cut.find("//** Variables locations"));
    folder.write("proj/Blink.lst", cut);
    QTest::keyClick(&opened, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!opened.session()->isLoading() && !opened.isBusy(), 30000);
    EXPECT_TRUE(messages.empty()) << messages[0];
    // The unit list and the table show the same listing: the new one.
    EXPECT_TRUE(before.expired());
    EXPECT_EQ(opened.unitPane()->unitModel()->rowCount(), 6);
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), 0);
    EXPECT_EQ(opened.tablePane()->variableModel()->analysis(), opened.session()->analysis());
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "0 of 0 variables");

    // One keystroke in the filter after another: still nothing, and said so.
    QTest::keyClick(opened.tablePane()->filterEdit(), Qt::Key_X);
    EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), 0);
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "0 of 0 variables");
    QTest::keyClick(opened.tablePane()->filterEdit(), Qt::Key_Escape);
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "0 variables");
    for (int row = 0; row < opened.unitPane()->unitModel()->rowCount(); ++row) {
        opened.unitPane()->unitList()->setCurrentIndex(opened.unitPane()->unitModel()->index(row, 0));
        EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), 0);
    }
    EXPECT_FALSE(opened.tablePane()->reportButton()->isVisible());
    expectUsable(opened, "listing without variables");
}

TEST_F(LoadedWindowTest, CtrlCCopiesTheSelectedCellsAsTabSeparatedText) {
    MainWindow& opened = loaded();
    CellTable* table = opened.tablePane()->variableTable();
    table->selectionModel()->select(
        QItemSelection(opened.tablePane()->variableModel()->index(0, NameColumn),
                       opened.tablePane()->variableModel()->index(1, AddressColumn)),
        QItemSelectionModel::ClearAndSelect);
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "buffer\t8\t$0031\ncounter\t4\t$0024\n");

    // Cells between selected ones stay empty, so the columns still line up.
    table->selectionModel()->select(QItemSelection(opened.tablePane()->variableModel()->index(2, NameColumn),
                                                   opened.tablePane()->variableModel()->index(2, NameColumn)),
                                    QItemSelectionModel::ClearAndSelect);
    table->selectionModel()->select(opened.tablePane()->variableModel()->index(3, SizeColumn),
                                    QItemSelectionModel::Select);
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "i\t\n\t2\n");

    opened.unitPane()->unitList()->setCurrentIndex(opened.unitPane()->unitModel()->index(3, 0));
    QTest::keySequence(opened.unitPane()->unitList(), QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Motor\t2\t16\n");  // the unit's whole row
}

TEST_F(LoadedWindowTest, SelectingAVariableShowsItWhereverItIs) {
    MainWindow& opened = loaded();
    selectUnit(opened, "Blink");
    QTest::keyClicks(opened.tablePane()->filterEdit(), "buf");
    const VariableItem* speed = nullptr;
    for (const VariableItem& item : opened.session()->analysis().get()->tables.variables) {
        if (item.name == "speed") speed = &item;
    }
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(opened.selectVariable(speed));
    EXPECT_EQ(opened.selectedUnit(), "All__");
    EXPECT_EQ(opened.tablePane()->filterEdit()->text(), "");
    EXPECT_EQ(opened.tablePane()
                  ->variableModel()
                  ->rows()[std::size_t(opened.tablePane()->variableTable()->currentIndex().row())]
                  .variable,
              speed);
    const VariableItem stranger{};
    EXPECT_FALSE(opened.selectVariable(&stranger));
}

// The map window the main window keeps: its unit, its analysis and the variable it outlines.
class MemoryMapOfWindowTest : public LoadedWindowTest {
protected:
    const VariableItem* variable(MainWindow& opened, const std::string& name) {
        for (const VariableItem& item : opened.session()->analysis().get()->tables.variables) {
            if (item.name == name) return &item;
        }
        return nullptr;
    }
    const VariableItem* currentVariable(MainWindow& opened) {
        const QModelIndex current = opened.tablePane()->variableTable()->currentIndex();
        return current.isValid()
                   ? opened.tablePane()->variableModel()->rows()[std::size_t(current.row())].variable
                   : nullptr;
    }
    static std::string title(const QWidget* window) { return FromQt(window->windowTitle()); }
    static std::size_t shown(MemoryMapWindow* map) { return map->view()->map().totals().variables; }
};

TEST_F(MemoryMapOfWindowTest, OpensForTheSelectedUnitAndFollowsSelectionAndReloads) {
    MainWindow& opened = loaded();
    selectUnit(opened, "Motor");
    opened.tablePane()->memoryMapButton()->click();
    MemoryMapWindow* map = Child<MemoryMapWindow>(opened, "memoryMapWindow");
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isVisible());
    EXPECT_EQ(title(map), "Memory map of project \"Blink\", unit \"Motor\"");
    EXPECT_EQ(shown(map), 2u);
    // It opens inside the screen, beside the main window as far as the screen allows.
    const QRect available = opened.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(map->frameGeometry()))
        << map->frameGeometry().x() << "," << map->frameGeometry().y();
    EXPECT_EQ(map->frameGeometry(),
              PlacedBeside(opened.frameGeometry(), map->frameGeometry().size(), available));

    selectUnit(opened, "All__");
    EXPECT_EQ(title(map), "Memory map of project \"Blink\", unit \"All__\"");
    EXPECT_EQ(shown(map), 4u);

    // The next build, read by itself: the unit stays, the map shows the new variable.
    selectUnit(opened, "Motor");
    folder.write("proj/Blink.lst", changedListing());
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_EQ(map->unit(), "Motor");
    EXPECT_EQ(shown(map), 3u);

    // Reload keeps the unit too, and the map with it.
    selectUnit(opened, "All__");
    ASSERT_TRUE(reload(opened));
    EXPECT_EQ(title(map), "Memory map of project \"Blink\", unit \"All__\"");
    EXPECT_EQ(shown(map), 5u);

    // Escape closes it; the button again brings the same window, now for the unit selected meanwhile.
    ASSERT_TRUE(QTest::qWaitForWindowActive(map, 2000));
    QTest::keyClick(map->view(), Qt::Key_Escape);
    EXPECT_FALSE(map->isVisible());
    selectUnit(opened, "Blink");
    opened.tablePane()->memoryMapButton()->click();
    EXPECT_EQ(Child<MemoryMapWindow>(opened, "memoryMapWindow"), map);
    EXPECT_TRUE(map->isVisible());
    EXPECT_EQ(title(map), "Memory map of project \"Blink\", unit \"Blink\"");

    // Its messages reach the main window's sink.
    EXPECT_FALSE(
        map->saveAs(QString::fromStdString((folder.path() / "no-such-folder" / "map.png").string())));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("The memory map could not be saved"), std::string::npos) << messages[0];

    opened.close();
    EXPECT_FALSE(map->isVisible());
}

TEST_F(MemoryMapOfWindowTest, TheTableRowAndTheMapPointAtTheSameVariable) {
    MainWindow& opened = loaded();
    opened.tablePane()->memoryMapButton()->click();
    MemoryMapWindow* map = Child<MemoryMapWindow>(opened, "memoryMapWindow");
    ASSERT_NE(map, nullptr);
    const VariableItem* buffer = variable(opened, "buffer");
    const VariableItem* counter = variable(opened, "counter");
    ASSERT_TRUE(buffer && counter);

    // A row selected in the table is outlined in the map; no row, no outline.
    opened.tablePane()->variableTable()->setCurrentIndex(
        opened.tablePane()->variableModel()->index(opened.tablePane()->variableModel()->rowOf(counter), 0));
    EXPECT_EQ(map->view()->highlightedVariable(), counter);
    opened.tablePane()->variableTable()->clearSelection();
    EXPECT_EQ(map->view()->highlightedVariable(), nullptr);
    opened.tablePane()->variableTable()->setCurrentIndex(
        opened.tablePane()->variableModel()->index(opened.tablePane()->variableModel()->rowOf(counter), 2));
    QTest::keyClicks(opened.tablePane()->filterEdit(), "i");  // the table is filled again: no current row
    EXPECT_EQ(map->view()->highlightedVariable(), nullptr);

    // A click on a bar in the map selects its row, also when the filter hides it.
    QTest::keyClicks(opened.tablePane()->filterEdit(), "zzz");
    map->resize(900, 500);
    QApplication::processEvents();
    const QRect byte = map->view()->byteRect(buffer->address + 2);
    ASSERT_FALSE(byte.isEmpty());
    const QPointF at = byte.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, map->view()->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map->view()->viewport(), &press);
    EXPECT_EQ(opened.tablePane()->filterEdit()->text(), "");
    EXPECT_EQ(currentVariable(opened), buffer);
    EXPECT_EQ(map->view()->highlightedVariable(), buffer);
    EXPECT_EQ(map->unit(), "All__");
    expectUsable(opened, "after the click in the map");
}

// A click on a shared byte of the map shows the variables at that byte in the table; the click's
// variable is then selected without losing that filter.
TEST_F(MemoryMapOfWindowTest, ASharedByteOfTheMapShowsItsVariablesInTheTable) {
    MainWindow& opened = loaded();
    opened.tablePane()->memoryMapButton()->click();
    MemoryMapWindow* map = Child<MemoryMapWindow>(opened, "memoryMapWindow");
    ASSERT_NE(map, nullptr);
    const VariableItem* speed = variable(opened, "speed");
    ASSERT_NE(speed, nullptr);
    QTest::keyClicks(opened.tablePane()->filterEdit(), "i");
    emit map->variablesAtAddressRequested(0x21);
    emit map->variableClicked(speed);  // hidden by the name filter, not by the address
    EXPECT_TRUE(opened.tablePane()->addressFilterChip()->isVisible());
    EXPECT_EQ(text(opened.tablePane()->addressFilterLabel()), "Variables at $0021");
    EXPECT_EQ(opened.tablePane()->filterEdit()->text(), "");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"i", "speed"}));
    EXPECT_EQ(currentVariable(opened), speed);
    EXPECT_EQ(opened.selectedUnit(), "All__");
    // An address no variable can have (beyond 32 bits) changes nothing.
    emit map->variablesAtAddressRequested(0x1'0000'0000ull);
    EXPECT_EQ(text(opened.tablePane()->addressFilterLabel()), "Variables at $0021");
    expectUsable(opened, "after the shared byte");
}

// "Compare..." and Ctrl+D with a baseline the test hands over in place of the file dialog.
class CompareTest : public LoadedWindowTest {
protected:
    MainWindow& loadedWithChooser() {
        MainWindow& opened = loaded();
        opened.setBaselineChooser([this](const QString& suggested) {
            offered.push_back(FromQt(suggested));
            return ToQt(baseline);
        });
        return opened;
    }
    // The JSON report of the project as it is now, as CI keeps it.
    std::string jsonBaseline(const std::string& project) {
        std::ostringstream out, err;
        EXPECT_EQ(RunReportTool({"--unit", "All__", "--format", "json", project}, out, err), 0) << err.str();
        return folder.write("baselines/main.json", out.str());
    }
    // Runs what `start` starts and waits for the comparison's end; false when none ran.
    template <typename Start>
    bool compared(MainWindow& opened, Start start) {
        QSignalSpy done(&opened, &MainWindow::comparisonFinished);
        start();
        if (!opened.session()->isComparing() && done.count() == 0) return false;
        return done.count() > 0 || done.wait(30000);
    }
    std::string baseline;
    std::vector<std::string> offered;
};

TEST_F(CompareTest, ABaselineIsComparedAndRememberedAndABadOneLeavesAUsableWindow) {
    MainWindow& opened = loadedWithChooser();
    opened.tablePane()->orderGroup()->button(2)->click();
    const std::string project = opened.projectFileName();
    const std::string json = jsonBaseline(project);
    folder.write("proj/Blink.lst", changedListing());
    ASSERT_TRUE(reload(opened));
    const std::string settingsBefore = settingsText();
    ASSERT_NE(settingsBefore.find("[VariableOrder]"), std::string::npos);

    baseline = json;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened, 2000));
    QSignalSpy done(&opened, &MainWindow::comparisonFinished);
    QTest::keyClick(&opened, Qt::Key_D, Qt::ControlModifier);
    // The comparison runs off the window's thread: the window says so and stays usable.
    EXPECT_TRUE(opened.session()->isComparing());
    EXPECT_EQ(text(opened.statusPane()->statusLabel()), "Comparing...");
    EXPECT_TRUE(opened.statusPane()->progressBar()->isVisible());
    EXPECT_TRUE(opened.unitPane()->unitList()->isEnabled());
    EXPECT_FALSE(Child<QAction>(opened, "compareAction")->isEnabled());
    ASSERT_TRUE(done.wait(30000));
    EXPECT_FALSE(opened.statusPane()->progressBar()->isVisible());
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], folder.path().string() + "/proj");  // nothing used before: the project's folder
    EXPECT_TRUE(messages.empty()) << messages[0];
    ReportViewer& viewer = *Child<ReportViewer>(opened, "reportViewer");
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(FromQt(viewer.windowTitle()), "Comparison of project \"Blink\" with baseline \"main.json\"");
    const std::vector<std::string>& lines = viewer.lines();
    const auto added = std::find(lines.begin(), lines.end(), "Variables added");
    ASSERT_NE(added, lines.end());
    ASSERT_GE(lines.end() - added, 4);
    EXPECT_EQ(added[3].substr(0, 6), "torque") << added[3];
    // The settings file gains the baseline and keeps the order as it was.
    IniFile settings(settingsFile());
    EXPECT_EQ(settings.readString("Compare", "Baseline", ""), json);
    EXPECT_EQ(settings.readInteger("VariableOrder", "Index", -1), 2);
    EXPECT_NE(settingsText().find(settingsBefore), std::string::npos) << settingsText();
    expectUsable(opened, "after the comparison");

    // Bad baselines: the engine's message, the last report stays, the window goes on.
    const std::string notAListing = folder.write("baselines/notes.txt", "nothing to compare\r\n");
    const struct {
        std::string file, message;
    } bad[] = {
        {(folder.path() / "baselines" / "gone.json").string(), "\" does not exist."},
        {notAListing, "is neither a project file, a listing (.lst) nor"},
    };
    for (const auto& c : bad) {
        messages.clear();
        baseline = c.file;
        const std::string last = settings.readString("Compare", "Baseline", "?");
        ASSERT_TRUE(compared(opened, [&] { opened.tablePane()->compareButton()->click(); }));
        EXPECT_EQ(offered.back(), last) << c.file;
        ASSERT_EQ(messages.size(), 1u) << c.file;
        EXPECT_EQ(messages[0].rfind("Baseline \"" + c.file + "\"", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_EQ(FromQt(viewer.windowTitle()),
                  "Comparison of project \"Blink\" with baseline \"main.json\"");
        expectUsable(opened, c.file);
    }
    // The one offered next is the last chosen, also one that could not be read.
    ASSERT_TRUE(compared(opened, [&] { opened.tablePane()->compareButton()->click(); }));
    EXPECT_EQ(offered.back(), notAListing);

    // Cancelled: nothing happens.
    messages.clear();
    const std::string settingsNow = settingsText();
    baseline.clear();
    EXPECT_FALSE(compared(opened, [&] { opened.tablePane()->compareButton()->click(); }));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(settingsText(), settingsNow);
}

TEST_F(CompareTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheComparisonShown) {
    fs::create_directory(settingsFile());
    MainWindow& opened = loadedWithChooser();
    // The recent projects could not be kept either: said once, at the start.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unable to write to " + settingsFile());
    messages.clear();
    baseline = jsonBaseline(opened.projectFileName());
    ASSERT_TRUE(compared(opened, [&] { opened.tablePane()->compareButton()->click(); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unable to write to " + settingsFile());
    EXPECT_TRUE(Child<ReportViewer>(opened, "reportViewer")->isVisible());
    ASSERT_FALSE(Child<ReportViewer>(opened, "reportViewer")->lines().empty());
    EXPECT_EQ(Child<ReportViewer>(opened, "reportViewer")->lines().back().rfind("Nothing changed", 0), 0u)
        << Child<ReportViewer>(opened, "reportViewer")->lines().back();
    expectUsable(opened, "settings not written");
}

// The example project: the unit list's RAM in use and code size, right-aligned, within its width.
TEST_F(MainWindowTest, TheUnitListShowsRamAndCodeOfEveryUnitWithinItsWidth) {
    useExamplePrefix();
    MainWindow& opened = openShown(std::string(KAVREL_SOURCE_DIR) + "/examples/Blink/Blink.vpxpi");
    ASSERT_TRUE(startUp(opened));
    EXPECT_TRUE(messages.empty()) << messages[0];
    const UnitListModel& units = *opened.unitPane()->unitModel();
    ASSERT_EQ(units.columnCount(), 3);
    EXPECT_EQ(units.headerData(1, Qt::Horizontal).toString(), "RAM");
    EXPECT_EQ(units.headerData(2, Qt::Horizontal).toString(), "ROM");
    // The list's order stays; Show_Pattern's and Rotate_Left's overlaid locals count once.
    EXPECT_EQ(column(units, 0), (std::vector<std::string>{"All__", "All__without_Unknown", "Blink", "Leds",
                                                          "_Global__", "_Unknown__", "__Lib_Math"}));
    EXPECT_EQ(column(units, 1), (std::vector<std::string>{"11", "11", "6", "4", "4", "0", "0"}));
    // ROM: the routines and the constants (Leds_Patterns, 4 words, is Leds'; _Speeds, 3, global).
    EXPECT_EQ(column(units, 2), (std::vector<std::string>{"132", "132", "81", "36", "3", "0", "12"}));
    EXPECT_EQ(FromQt(units.index(units.rowOf("Leds"), 2).data(Qt::ToolTipRole).toString()),
              "32 in routines, 4 in constants");
    for (int column = 1; column < 3; ++column) {
        EXPECT_EQ(units.index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  Qt::AlignRight | Qt::AlignVCenter);
    }
    QHeaderView* header = opened.unitPane()->unitList()->horizontalHeader();
    for (int column = 0; column < 3; ++column) {
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
    }
    // The longest figure fits, the longest pseudo-unit's name too, and nothing scrolls sideways.
    const QFontMetrics metrics(opened.unitPane()->unitList()->font());
    EXPECT_GT(header->sectionSize(2), metrics.horizontalAdvance(QStringLiteral("132")));
    EXPECT_GT(header->sectionSize(0), metrics.horizontalAdvance(QStringLiteral("All__without_Unknown")));
    EXPECT_EQ(header->length(), opened.unitPane()->unitList()->viewport()->width());
    EXPECT_EQ(opened.unitPane()->unitList()->horizontalScrollBar()->maximum(), 0);
}

// A real PIC18 program: five-digit code sizes widen their column, the names keep the rest.
TEST_F(MainWindowTest, WideFiguresOfARealListingFitTheirColumns) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    MainWindow& opened = openShown(CorpusListingFolder("pas-pic18-thermostat") + "/Project.vpxpi");
    ASSERT_TRUE(startUp(opened));
    ASSERT_GE(opened.unitPane()->unitModel()->rowCount(), 1);
    EXPECT_EQ(FromQt(opened.unitPane()->unitModel()->index(0, 1).data().toString()), "1473");
    EXPECT_EQ(FromQt(opened.unitPane()->unitModel()->index(0, 2).data().toString()), "21014");
    CellTable* list = opened.unitPane()->unitList();
    QHeaderView* header = list->horizontalHeader();
    for (int row = 0; row < opened.unitPane()->unitModel()->rowCount(); ++row) {
        for (int column = 1; column < 3; ++column) {
            const QModelIndex index = opened.unitPane()->unitModel()->index(row, column);
            EXPECT_GE(header->sectionSize(column), list->sizeHintForIndex(index).width())
                << row << "," << column;
        }
    }
    EXPECT_GT(header->sectionSize(0),
              QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("RTC_DS1307_Advanced")));
    EXPECT_EQ(header->length(), list->viewport()->width());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

// F5 and Reload read the listing again as the next build's automatic reload does: the unit,
// the order and the filter stay, and the status says when.
TEST_F(LoadedWindowTest, F5AndReloadKeepUnitOrderAndFilterAndSayWhen) {
    MainWindow& opened = loaded();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opened, 2000));
    selectUnit(opened, "Motor");
    opened.tablePane()->orderGroup()->button(1)->click();
    QTest::keyClicks(opened.tablePane()->filterEdit(), "t");
    folder.write("proj/Blink.lst", changedListing());
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    QTest::keyClick(&opened, Qt::Key_F5);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 1);
    EXPECT_EQ(FromQt(opened.tablePane()->filterEdit()->text()), "t");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"torque"}));
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "1 of 3 variables");
    EXPECT_EQ(text(opened.statusPane()->statusLabel()).rfind("Reloaded at ", 0), 0u)
        << text(opened.statusPane()->statusLabel());
    expectUsable(opened, "after F5");

    finished.clear();
    opened.unitPane()->reloadButton()->click();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(text(opened.statusPane()->statusLabel()).rfind("Reloaded at ", 0), 0u)
        << text(opened.statusPane()->statusLabel());
}

TEST_F(LoadedWindowTest, TheNextBuildIsReloadedByItselfKeepingUnitAndOrder) {
    MainWindow& opened = loaded();
    opened.tablePane()->orderGroup()->button(1)->click();
    selectUnit(opened, "Motor");
    folder.write("proj/Blink.lst", changedListing());
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"speed", "torque", "i"}));
    EXPECT_EQ(text(opened.statusPane()->statusLabel()).rfind("Reloaded at ", 0), 0u)
        << text(opened.statusPane()->statusLabel());
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 1);

    // Gone while the compiler writes: said above the tables, no message box; the tables stay.
    fs::remove(listing);
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_NE(text(Child<BuildLogStrip>(opened, "buildLogStrip")->textLabel()).find("does not exist."),
              std::string::npos);
    EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), 3);

    // A new file put in its place (written aside, then renamed) is watched and read again.
    folder.write("proj/Blink.tmp", ReadFileBytes(FixturePath("two-units.lst")));
    fs::rename(folder.path() / "proj" / "Blink.tmp", listing);
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_EQ(opened.selectedUnit(), "Motor");
    EXPECT_EQ(names(opened), (std::vector<std::string>{"speed", "i"}));

    // A parse error of an automatic reload is said as a listing that cannot be read: above the
    // tables, which stay.
    folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("bad-size.lst")));
    ASSERT_TRUE(nextLoad(opened));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_NE(
        text(Child<BuildLogStrip>(opened, "buildLogStrip")->textLabel()).find("is not a valid integer value"),
        std::string::npos);
    EXPECT_EQ(names(opened), (std::vector<std::string>{"speed", "i"}));
    expectUsable(opened, "after the automatic reloads");
}

// A project on disk without a compiler installation, started the way the program starts.
class StartUpTest : public MainWindowTest {
protected:
    std::string writeProject(const std::string& listing) {
        std::string project = folder.write("proj/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        if (!listing.empty()) folder.write("proj/Blink.lst", listing);
        return project;
    }
};

TEST_F(StartUpTest, StartUpLoadsTheListingWithoutUserAction) {
    std::string project = writeProject(ReadFileBytes(FixturePath("two-units.lst")));
    MainWindow& opened = open(project);
    QSignalSpy filled(&opened, &MainWindow::tablesFilled);
    opened.show();  // the start-up timer runs the load
    ASSERT_TRUE(filled.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!opened.isBusy(), 10000);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(opened.session()->discovery().project.deviceName, "P16F887");
    EXPECT_EQ(opened.session()->discovery().project.sourceExtension, ".vpas");
    EXPECT_EQ(opened.session()->discovery().listingFileName, folder.path().string() + "/proj/Blink.lst");
    EXPECT_EQ(text(opened.unitPane()->countLabel()), "2 units/modules");
    // Without a compiler installation no register names are known: STATUS and R0 stay.
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "6 variables");
    expectUsable(opened, "started");
}

TEST_F(StartUpTest, StoredOrderIsRestoredAtStart) {
    folder.write("kavrel.ini", "[VariableOrder]\r\nIndex=2\r\n");
    std::string project = writeProject(ReadFileBytes(FixturePath("two-units.lst")));
    MainWindow& opened = openShown(project);
    ASSERT_TRUE(startUp(opened));
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 2);
    const std::vector<std::string> addresses = column(*opened.tablePane()->variableModel(), AddressColumn);
    EXPECT_EQ(addresses.size(), 6u);
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
}

TEST_F(StartUpTest, MissingListingIsReportedAndReloadKeepsThePreviousTables) {
    std::string project = writeProject("");
    MainWindow& opened = openShown(project);
    ASSERT_TRUE(startUp(opened));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Listfile \"" + folder.path().string() + "/proj/Blink.lst\" does not exist.");
    expectUsable(opened, "missing");

    messages.clear();
    std::string listing = folder.write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    ASSERT_TRUE(reload(opened));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "6 variables");
    EXPECT_EQ(text(opened.statusPane()->statusLabel()).rfind("Reloaded at ", 0),
              0u);  // F5 after the failed first load

    fs::remove(listing);
    ASSERT_TRUE(reload(opened));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("does not exist."), std::string::npos);
    // The tables of the last load stay, whole: their rows, counts and reports.
    EXPECT_EQ(opened.tablePane()->variableModel()->rowCount(), 6);
    EXPECT_TRUE(opened.unitPane()->reportButton()->isVisible());
    EXPECT_TRUE(opened.tablePane()->reportButton()->isVisible());
    EXPECT_EQ(text(opened.tablePane()->countLabel()), "6 variables");
    EXPECT_EQ(text(opened.unitPane()->countLabel()), "2 units/modules");
    expectUsable(opened, "listing gone");
}

// Started without a project: no listing to miss, so no message; the window says how to open one.
TEST_F(StartUpTest, WithoutAProjectTheWindowWaitsWithItsHint) {
    MainWindow& opened = openShown("");
    EXPECT_FALSE(startUp(opened));  // nothing to load
    QApplication::processEvents();
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_TRUE(Child<QLabel>(opened, "openHint")->isVisible());
    EXPECT_EQ(text(Child<QLabel>(opened, "openHint")), "Open a project file (Ctrl+O) or drop one here");
    EXPECT_FALSE(opened.unitPane()->unitList()->isVisible());
    EXPECT_FALSE(Child<QAction>(opened, "reloadAction")->isEnabled());
    EXPECT_TRUE(Child<QAction>(opened, "openAction")->isEnabled());
    EXPECT_EQ(FromQt(opened.windowTitle()), "Kavrel (v5.3),   Project: ");
    EXPECT_FALSE(opened.isBusy());
    EXPECT_FALSE(isWaitCursor());
    EXPECT_FALSE(fs::exists(settingsFile()));  // nothing written
}

TEST_F(StartUpTest, ClosingTheWindowDuringALoadCancelsIt) {
    std::string big =
        ";\r\n//** Routines locations **\r\n\r\n\r\n0x10 [4] _main\r\n//** Variables locations "
        "**\r\n\r\n\r\n";
    for (int i = 0; i < 60000; ++i) big += "0x0020 [2] _v" + std::to_string(i) + "\r\n";
    std::string project = writeProject(big);
    MainWindow& opened = openShown(project);
    QSignalSpy finished(&opened, &MainWindow::loadFinished);
    opened.startUp();
    QTRY_VERIFY_WITH_TIMEOUT(opened.session()->isLoading() || finished.count() > 0, 10000);
    opened.close();
    window.reset();  // waits for the worker, whatever it was doing
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(isWaitCursor());
}

}  // namespace
