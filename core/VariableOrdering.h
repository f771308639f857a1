// Ordering the data rows of a grid by one of the six orders, with the table's tie-breaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavrel {

class StringGrid;

inline const std::vector<std::string> OrderItems = {
    "Name", "Size", "Address", "Unit/Module", "Procedure/Function", "Overlaid"};

// An item index of the order group as an order: anything outside 0..5 (no item selected) is 0.
int OrderFromItemIndex(int itemIndex);

// Sorts rows 1..RowCount-1 by column `order` (0..5): text ascending (ASCII upper case, bytes
// unsigned), order 1 as 64-bit integers descending; ties by column 0, then column 4, as text.
// Rows equal in all of these end where the grid's quicksort scheme leaves them.
// Does nothing for a grid with fewer than 2 rows.
void SortGridRows(StringGrid& grid, int order);

// Text comparison of the ordering: -1, 0 or +1.
int CompareOrderText(const std::string& a, const std::string& b);

}  // namespace kavrel
