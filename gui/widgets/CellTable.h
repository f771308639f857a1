// The main window's tables of cells: cell selection, lines, Ctrl+C as spreadsheet text.
#pragma once

#include <QTableView>

namespace kavrel {

// A read-only table with lines between the cells, column sizing by the user, fixed row heights
// and no row numbers. Ctrl+C copies the selected cells as tab-separated lines.
class CellTable : public QTableView {
    Q_OBJECT
public:
    explicit CellTable(QWidget* parent = nullptr);

    // The selected cells as spreadsheets paste them: the rectangle around the selection, one
    // line per row ending in "\n", cells separated by tabs, cells outside the selection empty.
    QString selectedCellsText() const;
    void copySelectedCells() const;
    // Whether the cell's text is too long for its column: then it shows shortened in the
    // middle, with the whole text in its tooltip. Copies always take the whole text.
    bool isCut(const QModelIndex& index) const;
    // What the table says in its middle while it has no rows (empty: nothing).
    void setEmptyText(const QString& text);
    QString emptyText() const { return emptyText_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString emptyText_;
};

}  // namespace kavrel
