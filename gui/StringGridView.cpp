// The Qt view of a StringGrid: a table view over a model that reads the grid's cells.
#include "gui/StringGridView.h"

#include "gui/Application.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <climits>

namespace kavrel {

// Shows a StringGrid in a table without copying its cells: the model caches the row and column
// counts and whether row 0 is the header, and fetches texts from the grid when Qt asks for them.
// After a change to the grid, the view's Refresh must run so that the cached shape, the header,
// the column widths and the current row follow. In the other direction, a left press on a cell or
// a key that moves the current cell writes the row back to the grid and then runs OnClick. The
// grid is held by reference and must outlive both objects.
StringGridModel::StringGridModel(StringGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {
    Refresh();
}

int StringGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // The core may be changing the grid while pending events are processed: read defensively.
    std::size_t row = static_cast<std::size_t>(index.row()) + (fixedHeader_ ? 1 : 0);
    // When the grid has shrunk since the last Refresh, the cached row count is too high; Cell then
    // gives empty text for the rows that are gone.
    return ToQt(grid_.Cell(static_cast<std::size_t>(index.column()), row));
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (!fixedHeader_) return {};
    return ToQt(grid_.Cell(static_cast<std::size_t>(section), 0));
}

void StringGridModel::Refresh() {
    beginResetModel();
    fixedHeader_ = grid_.FixedRows() >= 1;
    // The header row is not counted: 5 grid rows with a fixed row give 4 view rows, and view row 0
    // is grid row 1. The count is capped at INT_MAX because Qt counts rows in int.
    std::size_t rows = grid_.RowCount() - (fixedHeader_ ? 1 : 0);
    rows_ = static_cast<int>(std::min<std::size_t>(rows, INT_MAX));
    columns_ = static_cast<int>(grid_.ColCount());
    endResetModel();
}

StringGridView::StringGridView(StringGrid& grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new StringGridModel(grid, this)) {
    setModel(model_);
    setShowGrid(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Refresh();
}

void StringGridView::SetColumnWidths(const std::vector<int>& widths) {
    columnWidths_ = widths;
    for (std::size_t c = 0; c < widths.size(); ++c) setColumnWidth(static_cast<int>(c), widths[c]);
}

void StringGridView::SetRowHeight(int height) {
    // The design height is for the original small font; never cut the text of a larger one.
    int needed = fontMetrics().height() + 4;
    verticalHeader()->setDefaultSectionSize(std::max(height, needed));
    verticalHeader()->setMinimumSectionSize(std::max(height, needed));
}

void StringGridView::Refresh() {
    model_->Refresh();
    horizontalHeader()->setVisible(model_->HeaderIsFixed());
    // The set widths are applied again after the reset, replacing any width the user has dragged.
    for (std::size_t c = 0; c < columnWidths_.size(); ++c) {
        setColumnWidth(static_cast<int>(c), columnWidths_[c]);
    }
    int offset = model_->HeaderIsFixed() ? 1 : 0;
    int viewRow = static_cast<int>(grid_.Row()) - offset;
    // When the grid's current row is 0 and serves as the header, viewRow is -1 and no cell becomes
    // current.
    if (viewRow >= 0 && viewRow < model_->rowCount()) {
        // Listeners of the selection model are not told of this move, which comes from the grid
        // and not from the user.
        QSignalBlocker blocker(selectionModel());
        setCurrentIndex(model_->index(viewRow, 0));
    }
}

void StringGridView::SyncCurrentRowFromView() {
    QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    std::size_t row = static_cast<std::size_t>(current.row()) + (model_->HeaderIsFixed() ? 1 : 0);
    if (row < grid_.RowCount()) grid_.SetRow(row);
}

void StringGridView::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    QModelIndex clicked = indexAt(event->position().toPoint());
    if (!clicked.isValid()) return;
    // The base class has already moved the current cell, so the grid knows the new row before
    // OnClick reads it.
    SyncCurrentRowFromView();
    if (OnClick) OnClick();
}

void StringGridView::keyPressEvent(QKeyEvent* event) {
    QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    QModelIndex after = currentIndex();
    // The index includes the column, so a move within the same row also runs OnClick; a key that
    // leaves the current cell in place does not.
    if (after.isValid() && after != before) {
        SyncCurrentRowFromView();
        if (OnClick) OnClick();
    }
}

}  // namespace kavrel
