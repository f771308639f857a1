// Prefixes of texts as integers, so that most comparisons of a sort are one or two compares.
#pragma once

#include "core/text/ByteText.h"
#include "core/text/TwoThreads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace kavrel {

// The first eight bytes of the text, big-endian, zero-padded; with `upperCase` the letters a to
// z count as upper case. Two texts whose keys differ compare as their keys do (bytes unsigned,
// a shorter text first); equal keys say nothing, and the texts themselves must be compared.
inline std::uint64_t PrefixKey(std::string_view text, bool upperCase, std::size_t from = 0) {
    unsigned char bytes[8] = {};
    if (from < text.size())
        std::memcpy(bytes, text.data() + from, std::min<std::size_t>(8, text.size() - from));
    if (upperCase) {
        // All eight at once: each byte below 0x80 whose low seven bits lie from 'a' to 'z' loses
        // 0x20. No byte's sum carries into the next, whatever the machine's byte order.
        constexpr std::uint64_t Ones = 0x0101010101010101u;
        constexpr std::uint64_t High = 0x8080808080808080u;
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        const std::uint64_t low = word & ~High;
        const std::uint64_t atLeastA = low + (0x80 - 'a') * Ones;
        const std::uint64_t beyondZ = low + (0x80 - 'z' - 1) * Ones;
        word -= (atLeastA & ~beyondZ & ~word & High) >> 2;
        std::memcpy(bytes, &word, 8);
    }
#if defined(__GNUC__) || defined(__clang__)
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        return __builtin_bswap64(word);
    }
#endif
    std::uint64_t key = 0;
    for (const unsigned char byte : bytes) key = (key << 8) | byte;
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

// A text's first 16 times Sixteens bytes as keys (see PrefixKey), its length, and the index of
// the text among those sorted (for the caller; the comparison does not look at it).
template <std::size_t Sixteens>
struct TextKey {
    std::array<PrefixKey16, Sixteens> keys{};
    std::uint32_t length = 0;
    std::uint32_t index = 0;

    TextKey() = default;
    TextKey(std::string_view text, bool upperCase, std::uint32_t textIndex)
        : length(std::uint32_t(std::min<std::size_t>(text.size(), 0xFFFFFFFFu))), index(textIndex) {
        for (std::size_t k = 0; k < Sixteens && 16 * k < text.size(); ++k)
            keys[k] = PrefixKey16(text.substr(16 * k), upperCase);
    }
};

// The order of two texts as far as their keys tell it: -1, 0 (the texts are equal; with upper
// case keys, equal but for the letter case of a to z) or +1. Nothing where both texts are longer
// than the keys' bytes and agree in those: the texts themselves must then be compared. Texts whose
// keys are equal agree in those bytes (zero bytes padding the shorter): when one of them is no
// longer, it is a prefix of the other and the shorter comes first.
template <std::size_t Sixteens>
std::optional<int> CompareTextKeys(const TextKey<Sixteens>& a, const TextKey<Sixteens>& b) {
    for (std::size_t k = 0; k < Sixteens; ++k) {
        if (!(a.keys[k] == b.keys[k])) return a.keys[k] < b.keys[k] ? -1 : 1;
    }
    constexpr std::uint32_t KeyBytes = 16 * Sixteens;
    if (a.length <= KeyBytes || b.length <= KeyBytes)
        return a.length < b.length ? -1 : (b.length < a.length ? 1 : 0);
    return std::nullopt;
}

// Dense ranks of texts in the orders' text comparison: texts equal but for the letter case of
// a to z share a rank, and ranks compare as the texts do. The texts are ordered once, on their
// first sixteen upper-cased bytes (the texts themselves only where those do not tell), so that
// every comparison of the rows' sort is one of integers.
template <class TextOf>
std::vector<std::uint32_t> OrderTextRanks(std::size_t count, TextOf textOf) {
    using Entry = TextKey<1>;
    std::vector<Entry> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = Entry(textOf(i), true, std::uint32_t(i));
    auto compare = [&](const Entry& a, const Entry& b) {
        if (const std::optional<int> told = CompareTextKeys(a, b)) return *told;
        return CompareOrderText(textOf(a.index), textOf(b.index));
    };
    // Equal texts take one rank, so any sort gives the same ranks.
    SortInTwoHalves(order.begin(), order.end(),
                    [&](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
    std::vector<std::uint32_t> ranks(count);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && compare(order[i - 1], order[i]) != 0) ++rank;
        ranks[order[i].index] = rank;
    }
    return ranks;
}

}  // namespace kavrel
