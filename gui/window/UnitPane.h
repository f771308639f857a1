// The main window's left pane: the unit list with its count, its report button and Reload.
#pragma once

#include "gui/session/LoadWorker.h"

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace kavrel {

class CellTable;
class UnitListModel;

class UnitPane : public QWidget {
    Q_OBJECT
public:
    explicit UnitPane(QWidget* parent = nullptr);

    // Shows the units of the project's analysis with their totals (none for null) and keeps the
    // unit selected where the new list has it (a reload, also after an error emptied the list),
    // else selects the first entry; unitSelected follows once.
    void setProject(SharedProject project);
    // Shows none and forgets the unit: another project starts at the top.
    void clear();
    // The selected unit: the unit of the current row (empty when there is none). The window's one
    // selection: the tables and the map follow it.
    std::string selectedUnit() const;
    // Makes the unit's row current (and selected); false when the list has no such unit.
    bool selectUnit(const std::string& unit);

    QLabel* heading() const { return heading_; }
    CellTable* unitList() const { return unitList_; }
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
    CellTable* unitList_;
    UnitListModel* unitModel_;
    QLabel* countLabel_;
    QPushButton* reportButton_;
    QPushButton* reloadButton_;
    bool filling_ = false;
    std::string keptUnit_;  // the unit selected last, while the list is empty
};

}  // namespace kavrel
