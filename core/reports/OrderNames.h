// The names of a view's orders, each written once in the view's rows: the order group's items and
// the reports' "order" are the names themselves; the command line takes an order's index or its
// keyword, the name's first word in lower case ("unit" for "Unit/Module").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavrel {

// The keyword of an order's name: "name" for "Name", "procedure" for "Procedure/Function".
std::string OrderKeyword(std::string_view name);

// The index of the order that `text` names: its index as one digit, or its keyword in either
// letter case; none for anything else.
std::optional<int> OrderIndexFromText(std::string_view text, std::span<const std::string> names);

// What a command line may give for one of the orders: "0 to 3, or one of name, size, address, unit".
std::string OrderChoicesText(std::span<const std::string> names);

}  // namespace kavrel
