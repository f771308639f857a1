// Ordering the data rows of a grid by one of the six orders, with the table's tie-breaks.
#include "core/VariableOrdering.h"

#include "core/QuickSortScheme.h"
#include "core/StringGrid.h"
#include "core/ByteText.h"

#include <string_view>

namespace kavrel {

// Reorders the data rows of a text grid in place while the header row stays on top. SortGridRows
// reads the key columns once into arrays, lets the quicksort scheme exchange row numbers instead
// of cells, and hands the finished order to the grid in a single call. Numeric and text orders
// differ only in the first comparison and share the tie-breaks. An index outside the six orders
// falls back to 0.
int OrderFromItemIndex(int itemIndex) {
    return itemIndex >= 0 && itemIndex <= 5 ? itemIndex : 0;
}

// Reduces the result to its sign, since std::string::compare promises no particular magnitude.
int CompareOrderText(const std::string& a, const std::string& b) {
    int result = UpperCase(a).compare(UpperCase(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

namespace {
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }
}  // namespace

void SortGridRows(StringGrid& grid, int order) {
    if (grid.RowCount() < 2) return;
    const std::size_t rows = grid.RowCount() - 1;  // data rows 1..RowCount-1
    const bool textMode = order != 1;
    const std::size_t column = order < 0 ? grid.ColCount() : std::size_t(order);

    // Every key is read and converted once; the sort then moves row numbers only.
    auto upperColumn = [&](std::size_t col) {
        std::vector<std::string> keys(rows);
        for (std::size_t r = 0; r < rows; ++r) keys[r] = UpperCase(grid.Cell(col, r + 1));
        return keys;
    };
    const std::vector<std::string> names = upperColumn(0);
    const std::vector<std::string> procedures = upperColumn(4);
    std::vector<std::string> texts;
    std::vector<std::int64_t> numbers;
    if (textMode) {
        // Columns 0 and 4 are already held as tie-break keys and are not converted again.
        if (column != 0 && column != 4) texts = upperColumn(column);
    } else {
        numbers.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) numbers[r] = StrToInt64(grid.Cell(column, r + 1));
    }
    const std::vector<std::string>& primary =
        column == 0 ? names : (column == 4 ? procedures : texts);

    std::vector<std::size_t> position(rows);  // position[i]: the data row now at place i
    for (std::size_t i = 0; i < rows; ++i) position[i] = i;

    auto compare = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
        // The scheme passes places, not rows, so each place is first translated through
        // `position`.
        const std::size_t x = position[std::size_t(a)];
        const std::size_t y = position[std::size_t(b)];
        int result;
        if (textMode) {
            result = Sign(primary[x].compare(primary[y]));
        } else {
            // Larger numbers first.
            result = numbers[x] < numbers[y] ? 1 : (numbers[x] > numbers[y] ? -1 : 0);
        }
        if (result == 0) result = Sign(names[x].compare(names[y]));
        if (result == 0) result = Sign(procedures[x].compare(procedures[y]));
        return result;
    };
    auto swap = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
        std::swap(position[std::size_t(a)], position[std::size_t(b)]);
    };
    QuickSortScheme(0, std::ptrdiff_t(rows) - 1, compare, swap);

    std::vector<std::size_t> newOrder(rows);
    // Key index 0 belongs to grid row 1, hence the added one. Sizes 2, 8, 4 sort to positions 1,
    // 2, 0 and so to grid rows 2, 3, 1.
    for (std::size_t i = 0; i < rows; ++i) newOrder[i] = position[i] + 1;
    grid.PermuteRows(1, newOrder);
}

}  // namespace kavrel
