// The main window's right pane: the view of the selected unit's variables with its order, its
// filters, its count and its buttons.
#pragma once

#include "core/reports/TextReports.h"
#include "gui/AnalysisRows.h"
#include "gui/WindowSettings.h"

#include <QWidget>

#include "core/reports/VariableRows.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kavrel {

class GridView;
class RadioGroup;
class UnitViewModel;
class VariableTableModel;
struct VariableItem;

// The view of the selected unit is a model (UnitViewModel: rows made from the analysis, its
// orders, its filters, its report) shown in a GridView; the pane's controls act on the view shown.
// A header click chooses that column's order, the same as the order group, and a second click on
// the same header reverses it.
class TablePane : public QWidget {
    Q_OBJECT
public:
    explicit TablePane(QWidget* parent = nullptr);

    // Shows the rows of `unit` of `analysis` (none for null) in the order, under the filters.
    void show(SharedAnalysis analysis, const std::string& unit);
    // The order, as the order group and the header show it.
    StoredOrder order() const { return order_; }
    // Sets the order without telling (a stored order at start).
    void setOrder(const StoredOrder& order);
    // The user's choice: the order group's item or a header click (a second one reverses).
    void chooseOrder(int column);

    // The address filter: only the rows that occupy `address`, with a label that says so and a
    // button that removes it (Escape in the table does too).
    void showVariablesAt(std::uint32_t address);
    void clearAddressFilter();
    std::optional<std::uint32_t> addressFilter() const;

    // Makes the row of `variable` current and visible; false when the rows shown do not hold it.
    bool selectVariable(const VariableItem* variable);
    // The variable of the current row, when the row is selected too; null otherwise.
    const VariableItem* currentVariable() const;
    // The report of the rows shown (its title names the filters).
    TextReport report(const std::string& projectFileName) const;

    // Whether the buttons have something to act on: a report needs rows, the map and a
    // comparison an analysis.
    void updateButtons(bool busy);

    QLabel* heading() const { return heading_; }
    GridView* variableTable() const { return variableTable_; }
    VariableTableModel* variableModel() const { return variableModel_; }
    RadioGroup* orderGroup() const { return orderGroup_; }
    QLineEdit* filterEdit() const { return filterEdit_; }
    QLabel* countLabel() const { return countLabel_; }
    QFrame* addressFilterChip() const { return addressChip_; }
    QLabel* addressFilterLabel() const { return addressLabel_; }
    QToolButton* addressFilterClearButton() const { return addressClear_; }
    QPushButton* reportButton() const { return reportButton_; }
    QPushButton* memoryMapButton() const { return memoryMapButton_; }
    QPushButton* compareButton() const { return compareButton_; }

signals:
    // The user chose an order (it is to be remembered).
    void orderChosen(const kavrel::StoredOrder& order);
    // The rows shown changed, or the current row did.
    void rowsChanged();
    void currentVariableChanged(const kavrel::VariableItem* variable);
    void reportRequested();
    void memoryMapRequested();
    void compareRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyOrder();
    void rowsShown();
    void measureContents();
    void fitColumns();

    StoredOrder order_;
    // The widths the longest texts of the unit's rows need, per column (0: not measured).
    std::array<int, VariableColumnCount> contentWidths_{};
    UnitViewModel* view_;  // the view shown: the variables
    VariableTableModel* variableModel_;
    QLabel* heading_;
    QFrame* addressChip_;
    QLabel* addressLabel_;
    QToolButton* addressClear_;
    GridView* variableTable_;
    RadioGroup* orderGroup_;
    QLabel* filterLabel_;
    QLineEdit* filterEdit_;
    QLabel* countLabel_;
    QPushButton* reportButton_;
    QPushButton* memoryMapButton_;
    QPushButton* compareButton_;
};

}  // namespace kavrel
