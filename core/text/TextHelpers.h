// Text helpers: quote stripping, range copy, Horspool search and column placement.
#pragma once

#include <cstdint>
#include <string>

namespace kavrel {

// Removes every double quote at the start, then every double quote at the end.
std::string StripQuotes(const std::string& S);
// Characters FromPos..ToPos (1-based, inclusive), cut off at the end of S.
std::string CopyRange(const std::string& S, std::int32_t FromPos, std::int32_t ToPos);
// Boyer-Moore-Horspool: 1-based position of the first match at or after Start, 0 when none.
std::int32_t SearchFrom(const std::string& Pattern, const std::string& Text, std::int32_t Start);
// Puts Text into Line so that it begins at Column (0 counts as 1), overwriting what was there.
void PutAtColumn(const std::string& Text, std::string& Line, std::size_t Column);

}  // namespace kavrel
