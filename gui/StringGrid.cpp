// The cell store of a string grid, with the row-count and fixed-row rules the window relies on.
#include "gui/StringGrid.h"

#include "core/KavrelError.h"

#include <utility>

namespace kavrel {

namespace {
// Holds a grid's texts in one flat row-major vector: column c of row r lies at r * columnCount_ +
// c, so with 3 columns the cell at column 1, row 2 is element 7. SetRowCount keeps at least one
// row and brings the fixed and current rows back into range after a shrink. Writing outside the
// grid throws KavrelError, while Cell answers such a read with a reference to this constant, which
// outlives the call. Completed changes raise revision_.
const std::string EmptyCell;
}

StringGrid::StringGrid(std::size_t columnCount, std::size_t rowCount)
    : columnCount_(columnCount == 0 ? 1 : columnCount) {
    SetRowCount(rowCount);
}

void StringGrid::SetRowCount(std::size_t rowCount) {
    if (rowCount < 1) rowCount = 1;
    cells_.resize(rowCount * columnCount_);
    if (rowCount < rowCount_) {
        // Rows that come back later start empty.
        for (std::size_t i = rowCount * columnCount_; i < cells_.size(); ++i) cells_[i].clear();
    }
    rowCount_ = rowCount;
    // The fixed rows are lowered first, because the current row is then held between them and the
    // last row: shrinking from 10 rows to 3 with current row 8 makes it 2.
    if (fixedRows_ >= rowCount_) fixedRows_ = rowCount_ - 1;
    if (currentRow_ >= rowCount_) currentRow_ = rowCount_ - 1;
    if (currentRow_ < fixedRows_) currentRow_ = fixedRows_;
    ++revision_;
}

void StringGrid::SetFixedRows(std::size_t fixedRows) {
    if (fixedRows >= rowCount_) throw KavrelError("Fixed row count must be less than row count");
    fixedRows_ = fixedRows;
    if (currentRow_ < fixedRows_) currentRow_ = fixedRows_;
    ++revision_;
}

const std::string& StringGrid::Cell(std::size_t column, std::size_t row) const {
    if (column >= columnCount_ || row >= rowCount_) return EmptyCell;
    return cells_[row * columnCount_ + column];
}

void StringGrid::SetCell(std::size_t column, std::size_t row, std::string text) {
    if (column >= columnCount_ || row >= rowCount_) throw KavrelError("Grid index out of range");
    cells_[row * columnCount_ + column] = std::move(text);
    ++revision_;
}

void StringGrid::SetRow(std::size_t row) {
    if (row >= rowCount_) throw KavrelError("Grid index out of range");
    currentRow_ = row;
    ++revision_;
}

void StringGrid::SwapRows(std::size_t a, std::size_t b) {
    if (a >= rowCount_ || b >= rowCount_) throw KavrelError("Grid index out of range");
    if (a == b) return;
    for (std::size_t c = 0; c < columnCount_; ++c) {
        std::swap(cells_[a * columnCount_ + c], cells_[b * columnCount_ + c]);
    }
    ++revision_;
}

void StringGrid::PermuteRows(std::size_t first, const std::vector<std::size_t>& order) {
    if (first + order.size() > rowCount_) throw KavrelError("Grid index out of range");
    // The rows are gathered in a second buffer, since writing in place would overwrite rows still
    // to be read. With first 1 and order {3, 1, 2}, row 1 gets old row 3. The order must name each
    // row of the range once, because taking a row moves its texts out.
    std::vector<std::string> moved(order.size() * columnCount_);
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::size_t from = order[i];
        if (from < first || from >= first + order.size()) throw KavrelError("Grid index out of range");
        for (std::size_t c = 0; c < columnCount_; ++c) {
            moved[i * columnCount_ + c] = std::move(cells_[from * columnCount_ + c]);
        }
    }
    for (std::size_t i = 0; i < moved.size(); ++i) {
        cells_[first * columnCount_ + i] = std::move(moved[i]);
    }
    ++revision_;
}

}  // namespace kavrel
