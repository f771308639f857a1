// The cell store of a string grid, with the row-count and fixed-row rules the window relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrel {

// Cells are byte strings addressed by (column, row), both 0-based. Rows beyond the row count
// are dropped when it shrinks; new rows start with empty cells. Setting the row count at or
// below the fixed rows lowers the fixed rows to one less than the row count. No Qt here: the
// core fills and sorts grids, the window's StringGridView shows them.
class StringGrid {
public:
    explicit StringGrid(std::size_t columnCount = 1, std::size_t rowCount = 1);

    std::size_t ColCount() const { return columnCount_; }
    std::size_t RowCount() const { return rowCount_; }
    void SetRowCount(std::size_t rowCount);

    std::size_t FixedRows() const { return fixedRows_; }
    // Must be less than the row count; throws KavrelError otherwise.
    void SetFixedRows(std::size_t fixedRows);

    // A column or row outside the grid reads as empty text.
    const std::string& Cell(std::size_t column, std::size_t row) const;
    // Throws KavrelError for a column or row outside the grid.
    void SetCell(std::size_t column, std::size_t row, std::string text);

    // The current row (the row of the focused cell). Kept within the row count.
    std::size_t Row() const { return currentRow_; }
    void SetRow(std::size_t row);

    // Exchanges the texts of two rows in every column.
    void SwapRows(std::size_t a, std::size_t b);
    // Reorders rows first..first+order.size()-1: new row first+i gets old row order[i].
    void PermuteRows(std::size_t first, const std::vector<std::size_t>& order);

    // Grows on every change, so a view can tell that it must refresh.
    std::uint64_t Revision() const { return revision_; }

private:
    std::size_t columnCount_;
    std::size_t rowCount_ = 0;
    std::size_t fixedRows_ = 0;
    std::size_t currentRow_ = 0;
    std::uint64_t revision_ = 0;
    std::vector<std::string> cells_;  // row-major, rowCount_ * columnCount_
};

}  // namespace kavrel
