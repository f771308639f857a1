// The Qt view of a StringGrid: a table view over a model that reads the grid's cells.
#pragma once

#include "gui/StringGrid.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <vector>

namespace kavrel {

class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StringGridModel(StringGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // One model reset after the grid's cells changed.
    void Refresh();
    // Whether row 0 is shown as the header (the grid has a fixed row).
    bool HeaderIsFixed() const { return fixedHeader_; }

private:
    StringGrid& grid_;
    int rows_ = 0;
    int columns_ = 0;
    bool fixedHeader_ = false;
};

// A fixed row 0 is shown as the grey header, otherwise as an ordinary first row. Lines between
// all cells, range selection of cells, user-sizable columns, no editing, nothing movable.
class StringGridView : public QTableView {
    Q_OBJECT
public:
    StringGridView(StringGrid& grid, QWidget* parent = nullptr);

    StringGrid& Grid() { return grid_; }
    StringGridModel* Model() { return model_; }
    // Shows the grid's current cells and current row: one model reset.
    void Refresh();
    void SetColumnWidths(const std::vector<int>& widths);
    void SetRowHeight(int height);

    // Runs whenever the user selects a row (also the current one): the grid's click event.
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SyncCurrentRowFromView();
    StringGrid& grid_;
    StringGridModel* model_;
    std::vector<int> columnWidths_;
};

}  // namespace kavrel
