// The names of a view's orders and what the command line makes of them.
#include "core/reports/OrderNames.h"

#include "core/text/ByteText.h"

namespace kavrel {

std::string OrderKeyword(std::string_view name) {
    // A name without a slash is taken whole, since find then gives npos.
    std::string keyword(name.substr(0, name.find('/')));
    for (char& c : keyword) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return keyword;
}

std::optional<int> OrderIndexFromText(std::string_view text, std::span<const std::string> names) {
    const int count = int(names.size());
    // With four names "3" gives 3, while "4" fails this test, matches no keyword below and ends as
    // nullopt.
    if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + count) return text[0] - '0';
    for (int i = 0; i < count; ++i) {
        if (EqualsIgnoringCase(text, OrderKeyword(names[std::size_t(i)]))) return i;
    }
    return std::nullopt;
}

std::string OrderChoicesText(std::span<const std::string> names) {
    // The subtraction is unsigned, so `names` must hold at least one name.
    std::string text = "0 to " + std::to_string(names.size() - 1) + ", or one of ";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + OrderKeyword(names[i]);
    return text;
}

}  // namespace kavrel
