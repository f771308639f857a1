// Byte-string helpers shared by the whole program: trimming, ASCII case, containment, integers.
#include "core/text/ByteText.h"

#include "core/text/KavrelError.h"

#include <cstring>
#include <limits>

namespace kavrel {

// Trims, changes ASCII case, compares and parses byte strings without consulting a locale, and
// keeps no state between calls. Upper-casing runs through one in-place routine: UpperCase fills a
// new string by way of UpperCaseInto, which copies the text and changes the copy. ParseInteger
// leaves the work to TryParseInteger and turns its false into a KavrelError. The views that
// TrimView and UpperCaseInto return point into the caller's storage, so they hold only while that
// storage lives unchanged.
std::string_view TrimView(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    // A text of nothing but blanks ends with begin equal to end, which gives an empty view.
    return text.substr(begin, end - begin);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

void UpperCaseInPlace(char* bytes, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        // memcpy, because the bytes may start at an address that is not aligned for a 64-bit word.
        std::memcpy(&word, bytes + i, 8);
        word = UpperCaseWord(word);
        std::memcpy(bytes + i, &word, 8);
    }
    // The last size % 8 bytes, too few for a word: with 11 bytes, those at 8 to 10.
    for (; i < size; ++i) {
        if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<char>(bytes[i] - 'a' + 'A');
    }
}

std::string_view UpperCaseInto(std::string_view text, std::string& buffer) {
    buffer.assign(text);
    UpperCaseInPlace(buffer.data(), buffer.size());
    return buffer;
}

std::string UpperCase(std::string_view text) {
    std::string result;
    UpperCaseInto(text, result);
    return result;
}

std::string LowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

bool Contains(std::string_view text, std::string_view part) {
    // find reports an empty part at position 0, so it has to be ruled out first.
    return !part.empty() && text.find(part) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr cuts the count to what the text has, so a text shorter than the prefix compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The sizes are compared first, since the unsigned subtraction would wrap for a shorter text.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Writes value only on success; on false the caller's value is untouched.
bool TryParseInteger(std::string_view text, std::int64_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) return false;  // empty, or a sign or prefix without digits

    std::uint64_t magnitude = 0;
    if (hex) {
        int significant = 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            // Leading zeros do not count, so a long zero-padded number still passes; sixteen
            // significant digits fill the 64 bits exactly.
            if (significant > 0 || digit != 0) ++significant;
            if (significant > 16) return false;
            magnitude = (magnitude << 4) | digit;
        }
        // Sixteen significant digits are a two's complement pattern.
        std::int64_t pattern = static_cast<std::int64_t>(magnitude);
        // Negated as unsigned, where wrapping is defined: "$FFFFFFFFFFFFFFFF" gives -1, and with a
        // minus sign before it, 1.
        value = negative ? static_cast<std::int64_t>(0 - magnitude) : pattern;
        return true;
    }

    // The negative range reaches one further than the positive one.
    const std::uint64_t limit = negative
                                    ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                    : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so magnitude never overflows: after 922337203685477580 a
        // positive number may take the digit 7, but 8 lowers the quotient to 922337203685477579
        // and is refused.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

std::int64_t ParseInteger(const std::string& text) {
    std::int64_t value = 0;
    if (!TryParseInteger(text, value)) throw KavrelError("'" + text + "' is not a valid integer value");
    return value;
}

std::string StripQuotes(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == '"') ++begin;
    while (end > begin && text[end - 1] == '"') --end;
    return std::string(text.substr(begin, end - begin));
}

namespace {

inline unsigned char UpperByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

}  // namespace

// Folding to upper case decides where the bytes between 'Z' and 'a' sort: '_' (95) comes after
// "b", taken as 'B' (66).
int CompareOrderText(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = UpperByte(a[i]);
        const unsigned char y = UpperByte(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // The common part is equal here, so only length decides; texts differing just in ASCII case
    // give 0.
    return a.size() < b.size() ? -1 : (b.size() < a.size() ? 1 : 0);
}

}  // namespace kavrel
