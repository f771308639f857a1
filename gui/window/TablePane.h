// The main window's right pane: the views of the selected unit (its variables, routines or
// constants) with their tab bar, orders, filters, count and buttons.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/TextReports.h"
#include "gui/models/AnalysisRows.h"
#include "gui/window/WindowSettings.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kavrel {

class CallsPane;
class CellTable;
class ProgramTableModel;
class OrderGroup;
class UnitViewModel;
class VariableTableModel;
struct VariableItem;

// Each view of the selected unit is a model (UnitViewModel: rows made from the analysis, its
// orders, its filters, its report) shown in a CellTable of its own; a tab bar above them chooses
// the view, and the pane's controls act on the view shown. Every view has its own order: a header
// click chooses that column's order, the same as the order group, and a second click on the same
// header reverses it. The name filter holds for every view; the address filter (a RAM address)
// for the variables only. Under the routines, a pane of the selected routine's callers and callees and
// the deepest path through it (CallsPane), in a split the user may move.
class TablePane : public QWidget {
    Q_OBJECT
public:
    // The least the name column is narrowed to when the table is short of room: below it the
    // table scrolls sideways instead.
    static constexpr int LeastNameWidth = 160;

    explicit TablePane(QWidget* parent = nullptr);

    // Shows the rows of `unit` of `analysis` (none for null) in the view shown; the other views
    // make theirs from the same analysis when they are chosen. The routines' stack and the pane under
    // them come from `calls`, the call graph of the same load.
    void show(SharedAnalysis analysis, const std::string& unit, SharedCallGraph calls = nullptr);
    // The unit whose rows the views show.
    const std::string& unit() const { return unit_; }

    // The view shown, and the choice of another (the tab bar, the View menu, its keys).
    TableView view() const { return view_; }
    void setView(TableView view);

    // The order of a view (of the view shown without one), as the order group and the header
    // show it.
    StoredOrder order() const { return order(view_); }
    StoredOrder order(TableView view) const { return orders_[std::size_t(view)]; }
    // Sets a view's order without telling (a stored order at start).
    void setOrder(TableView view, const StoredOrder& order);
    // The user's choice for the view shown: the order group's item or a header click (a second
    // one reverses).
    void chooseOrder(int column);

    // The address filter: only the variables that occupy `address`, with a label that says so
    // and a button that removes it (Escape in the table does too). Showing it shows the variables.
    void showVariablesAt(std::uint32_t address);
    void clearAddressFilter();
    // Ctrl+F: the focus goes to the name filter, its text selected, where it can take it.
    void focusFilter();
    std::optional<std::uint32_t> addressFilter() const;

    // Makes the row of `variable` current and visible in the variables' view, which it shows;
    // false when the rows shown do not hold it.
    bool selectVariable(const VariableItem* variable);
    // The same, giving up the least to show its row: the name filter, then the address filter.
    bool revealVariable(const VariableItem* variable);
    // Makes the row of a routine or a constant current and visible in its view, which it shows (the
    // name filter is emptied when it hides the row); `name` is the very view of the tables that its
    // row holds. False when the rows do not hold it.
    bool selectProgramItem(ProgramTable table, std::string_view name);
    // Makes the row of a node of the call graph current in the Routines view, which it shows (the name
    // filter is emptied when it hides the row); without such a row, the pane under the routines
    // describes the node all the same. False when no row shows it.
    bool selectRoutineNode(std::uint32_t node);
    // The variable of the variables' current row, when the row is selected too; null otherwise.
    const VariableItem* currentVariable() const;
    // The report of the rows the view shown holds (its title names the filters).
    TextReport report(const std::string& projectFileName) const;

    // Whether the buttons have something to act on: a report needs rows, the map and a
    // comparison an analysis.
    void updateButtons(bool busy);

    QTabBar* viewBar() const { return viewBar_; }
    CellTable* table(TableView view) const { return tables_[std::size_t(view)]; }
    CellTable* currentTable() const { return table(view_); }
    CellTable* variableTable() const { return table(TableView::Variables); }
    UnitViewModel* model(TableView view) const { return models_[std::size_t(view)]; }
    VariableTableModel* variableModel() const { return variableModel_; }
    ProgramTableModel* routineModel() const { return routineModel_; }
    // The order group of the view shown (the variables' six orders, the routines' six, the four of
    // the constants).
    OrderGroup* orderGroup() const;
    OrderGroup* variableOrderGroup() const { return variableOrders_; }
    OrderGroup* routineOrderGroup() const { return routineOrders_; }
    CallsPane* callsPane() const { return callsPane_; }
    QSplitter* routineSplitter() const { return routineSplit_; }
    QLineEdit* filterEdit() const { return filterEdit_; }
    QLabel* countLabel() const { return countLabel_; }
    QFrame* addressFilterChip() const { return addressChip_; }
    QLabel* addressFilterLabel() const { return addressLabel_; }
    QToolButton* addressFilterClearButton() const { return addressClear_; }
    QPushButton* reportButton() const { return reportButton_; }
    QPushButton* memoryMapButton() const { return memoryMapButton_; }
    QPushButton* compareButton() const { return compareButton_; }

signals:
    // The user chose an order for a view (it is to be remembered).
    void orderChosen(kavrel::TableView view, const kavrel::StoredOrder& order);
    // Another view is shown.
    void viewChanged(kavrel::TableView view);
    // The rows shown changed, or the current row did.
    void rowsChanged();
    void currentVariableChanged(const kavrel::VariableItem* variable);
    void reportRequested();
    void memoryMapRequested();
    void compareRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyOrder(TableView view);
    // The view's model makes its rows from the analysis (and, for the routines, the call graph) shown.
    void showRows(TableView view);
    void describeCurrentRoutine();
    void rowsShown(TableView view);
    void showAddressChip();
    void measureContents(TableView view);
    void fitColumns(TableView view);

    TableView view_ = TableView::Variables;
    std::array<StoredOrder, TableViewCount> orders_{};
    // The analysis and unit shown, and which views made their rows from them.
    SharedAnalysis analysis_;
    SharedCallGraph calls_;
    std::string unit_;
    std::array<bool, TableViewCount> current_{};
    // The widths the longest texts of the unit's rows need, per view and column (0: not measured).
    std::array<std::vector<int>, TableViewCount> contentWidths_;
    // The widths the user gave columns by dragging their edges (0: none), kept through reloads
    // and resizes; and whether the pane itself is sizing them.
    std::array<std::vector<int>, TableViewCount> chosenWidths_;
    bool fitting_ = false;
    std::array<CellTable*, TableViewCount> tables_{};
    std::array<UnitViewModel*, TableViewCount> models_{};
    VariableTableModel* variableModel_;
    ProgramTableModel* routineModel_;
    ProgramTableModel* constantModel_;
    QTabBar* viewBar_;
    QStackedWidget* tableStack_;
    QStackedWidget* orderStack_;
    QFrame* addressChip_;
    QLabel* addressLabel_;
    QToolButton* addressClear_;
    OrderGroup* variableOrders_;
    OrderGroup* routineOrders_;
    OrderGroup* programOrders_;
    QSplitter* routineSplit_;
    CallsPane* callsPane_;
    bool splitMoved_ = false;  // the user chose the split's place
    QLabel* filterLabel_;
    QLineEdit* filterEdit_;
    QLabel* countLabel_;
    QPushButton* reportButton_;
    QPushButton* memoryMapButton_;
    QPushButton* compareButton_;
};

}  // namespace kavrel
