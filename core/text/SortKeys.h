// Prefixes of texts as integers, so that most comparisons of a sort are one or two compares.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavrel {

// The first eight bytes of the text, big-endian, zero-padded; with `upperCase` the letters a to
// z count as upper case. Two texts whose keys differ compare as their keys do (bytes unsigned,
// a shorter text first); equal keys say nothing, and the texts themselves must be compared.
inline std::uint64_t PrefixKey(std::string_view text, bool upperCase, std::size_t from = 0) {
    std::uint64_t key = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        std::uint64_t byte = 0;
        if (i < text.size()) {
            byte = static_cast<unsigned char>(text[i]);
            if (upperCase && byte >= 'a' && byte <= 'z') byte -= 'a' - 'A';
        }
        key = (key << 8) | byte;
    }
    return key;
}

// Sixteen bytes: the first eight, then the next eight, as two keys compared in that order.
struct PrefixKey16 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    PrefixKey16() = default;
    PrefixKey16(std::string_view text, bool upperCase)
        : high(PrefixKey(text, upperCase)), low(text.size() > 8 ? PrefixKey(text, upperCase, 8) : 0) {}
    friend bool operator==(const PrefixKey16&, const PrefixKey16&) = default;
    friend bool operator<(const PrefixKey16& a, const PrefixKey16& b) {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};

}  // namespace kavrel
