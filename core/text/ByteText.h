// Byte-string helpers shared by the whole program: trimming, ASCII case, containment, integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavrel {

// Removes every byte with a code of 32 or less from both ends.
std::string Trim(std::string_view text);
// The same without a copy, for loops over every line of a listing.
std::string_view TrimView(std::string_view text);
// Changes the letters a to z only; every other byte stays.
std::string UpperCase(std::string_view text);
// The same into a buffer that a loop reuses from call to call, so that it allocates nothing once
// the buffer is large enough; the view is of the buffer.
std::string_view UpperCaseInto(std::string_view text, std::string& buffer);
// The same for `size` bytes in place.
void UpperCaseInPlace(char* bytes, std::size_t size);

// Eight bytes at once as UpperCase changes them: each byte below 0x80 whose low seven bits lie
// from 'a' to 'z' loses 0x20. No byte's sum carries into the next, whatever the byte order.
inline std::uint64_t UpperCaseWord(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high = 0x8080808080808080u;
    const std::uint64_t low = word & ~high;
    const std::uint64_t atLeastA = low + (0x80 - 'a') * ones;
    const std::uint64_t beyondZ = low + (0x80 - 'z' - 1) * ones;
    return word - ((atLeastA & ~beyondZ & ~word & high) >> 2);
}
std::string LowerCase(std::string_view text);
// An empty part is never contained.
bool Contains(std::string_view text, std::string_view part);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
// Equality ignoring the case of the letters a to z.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// Removes every double quote at the start, then every double quote at the end.
std::string StripQuotes(std::string_view text);

// Text comparison of the orders: -1, 0 or +1, the letters a to z taken as upper case, bytes
// unsigned, a shorter text first.
int CompareOrderText(std::string_view a, std::string_view b);

// A signed 64-bit integer: optional sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X" (at most 16 significant digits, taken as a two's complement
// pattern). Anything else throws KavrelError("'<text>' is not a valid integer value").
std::int64_t ParseInteger(const std::string& text);
// The same rules, without throwing.
bool TryParseInteger(std::string_view text, std::int64_t& value);

}  // namespace kavrel
