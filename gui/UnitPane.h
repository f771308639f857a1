// The main window's left pane: the unit list with its count, its report button and Reload.
#pragma once

#include "core/reports/UnitTotals.h"
#include "gui/AnalysisRows.h"

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace kavrel {

class GridView;
class UnitListModel;

class UnitPane : public QWidget {
    Q_OBJECT
public:
    explicit UnitPane(QWidget* parent = nullptr);

    // Shows the units of `analysis` (none for null) and selects `keepUnit` where the list has it,
    // else the first entry; unitSelected follows once.
    void setAnalysis(SharedAnalysis analysis, std::shared_ptr<const UnitTotalsTable> totals,
                     const std::string& keepUnit);
    // The unit of the current row (empty when there is none).
    std::string selectedUnit() const;
    // Makes the unit's row current (and selected); false when the list has no such unit.
    bool selectUnit(const std::string& unit);

    QLabel* heading() const { return heading_; }
    GridView* unitList() const { return unitList_; }
    UnitListModel* unitModel() const { return unitModel_; }
    QLabel* countLabel() const { return countLabel_; }
    QPushButton* reportButton() const { return reportButton_; }
    QPushButton* reloadButton() const { return reloadButton_; }

signals:
    // The current row changed to another unit (by the user, the keys or the program).
    void unitSelected(const QString& unit);

private:
    void fitColumns();

    QLabel* heading_;
    GridView* unitList_;
    UnitListModel* unitModel_;
    QLabel* countLabel_;
    QPushButton* reportButton_;
    QPushButton* reloadButton_;
    bool filling_ = false;
};

}  // namespace kavrel
