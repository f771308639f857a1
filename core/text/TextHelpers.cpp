// Text helpers: quote stripping, range copy, Horspool search and column placement.
#include "core/text/TextHelpers.h"

#include <array>
#include <cstdint>
#include <limits>

namespace kavrel {

std::string StripQuotes(const std::string& S) {
    std::size_t begin = 0;
    std::size_t end = S.size();
    while (begin < end && S[begin] == '"') ++begin;
    while (end > begin && S[end - 1] == '"') --end;
    return S.substr(begin, end - begin);
}

std::string CopyRange(const std::string& S, std::int32_t FromPos, std::int32_t ToPos) {
    // 64-bit arithmetic: ToPos - FromPos + 1 cannot overflow for any pair of 32-bit positions.
    // A start before the first character is cut off like an end beyond the last one.
    std::int64_t from = FromPos < 1 ? 1 : FromPos;
    std::int64_t to = ToPos;
    std::int64_t length = static_cast<std::int64_t>(S.size());
    if (to > length) to = length;
    if (to < from) return std::string();
    return S.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

std::int32_t SearchFrom(const std::string& Pattern, const std::string& Text, std::int32_t Start) {
    const std::size_t m = Pattern.size();
    // Positions are 32-bit: a text beyond that is searched only where a position can be returned.
    const std::size_t n = Text.size() < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
                              ? Text.size()
                              : static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    const std::size_t start = Start < 1 ? 1 : static_cast<std::size_t>(Start);
    if (m == 0 || n < m || start > n) return 0;

    if (m == 1) {
        const char wanted = Pattern[0];
        for (std::size_t pos = start; pos <= n; ++pos) {
            if (Text[pos - 1] == wanted) return static_cast<std::int32_t>(pos);
        }
        return 0;
    }

    // The skip of each byte: m minus the position of its rightmost occurrence among the first
    // m - 1 pattern characters, m for a byte that is not among them.
    std::array<std::size_t, 256> SkipTable;
    SkipTable.fill(m);
    for (std::size_t i = m - 1; i >= 1; --i) {
        std::size_t& entry = SkipTable[static_cast<unsigned char>(Pattern[i - 1])];
        if (entry == m) entry = m - i;
    }

    const std::size_t limit = n - m + 1;
    std::size_t pos = start;
    while (pos <= limit) {
        std::size_t k = m;
        while (k >= 1 && Pattern[k - 1] == Text[pos + k - 2]) --k;
        if (k == 0) return static_cast<std::int32_t>(pos);
        pos += SkipTable[static_cast<unsigned char>(Text[pos + m - 2])];
    }
    return 0;
}

void PutAtColumn(const std::string& Text, std::string& Line, std::size_t Column) {
    if (Column == 0) Column = 1;
    if (Column <= Line.size()) Line.erase(Column - 1, Text.size());
    if (Line.size() < Column - 1) Line.append(Column - 1 - Line.size(), ' ');
    Line.insert(Column - 1, Text);
}

}  // namespace kavrel
