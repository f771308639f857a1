// The views of the selected unit that the table pane shows: its variables, routines and constants.
#pragma once

#include <array>
#include <string>

namespace kavrel {

// In the tab bar's order.
enum class TableView { Variables = 0, Routines, Constants };
inline constexpr int TableViewCount = 3;
inline constexpr std::array<TableView, TableViewCount> TableViews = {
    TableView::Variables, TableView::Routines, TableView::Constants};

// The tab bar's and the View menu's names of the views: "Variables", "Routines", "Constants".
std::string ViewName(TableView view);
// What one row of a view is: "variable", "routine", "constant".
std::string RowNoun(TableView view);

}  // namespace kavrel
