// Prefixes of texts as integers, so that most comparisons of a sort are one or two compares.
#pragma once

#include "core/text/ByteText.h"
#include "core/text/TwoThreads.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kavrel {

// The first eight bytes of the text, big-endian, zero-padded; with `upperCase` the letters a to
// z count as upper case. Two texts whose keys differ compare as their keys do (bytes unsigned,
// a shorter text first); equal keys say nothing, and the texts themselves must be compared.
inline std::uint64_t PrefixKey(std::string_view text, bool upperCase, std::size_t from = 0) {
    if constexpr (std::endian::native == std::endian::little) {
        // The eight bytes as one word, the letters a to z made upper case all at once (each byte
        // below 0x80 whose low seven bits lie from 'a' to 'z' loses 0x20), then turned big-endian.
        unsigned char bytes[8] = {};
        if (from < text.size())
            std::memcpy(bytes, text.data() + from, std::min<std::size_t>(8, text.size() - from));
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        if (upperCase) {
            constexpr std::uint64_t Ones = 0x0101010101010101u;
            constexpr std::uint64_t High = 0x8080808080808080u;
            const std::uint64_t low = word & ~High;
            const std::uint64_t atLeastA = low + (0x80 - 'a') * Ones;
            const std::uint64_t beyondZ = low + (0x80 - 'z' - 1) * Ones;
            const std::uint64_t lower = atLeastA & ~beyondZ & ~word & High;
            word -= lower >> 2;
        }
#if defined(__GNUC__) || defined(__clang__)
        return __builtin_bswap64(word);
#else
        std::uint64_t key = 0;
        for (int i = 0; i < 8; ++i, word >>= 8) key = (key << 8) | (word & 0xFF);
        return key;
#endif
    } else {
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

// Dense ranks of texts in the orders' text comparison: texts equal but for the letter case of
// a to z share a rank, and ranks compare as the texts do. The texts are ordered once, on their
// first sixteen upper-cased bytes as two integers (the texts themselves only where those are
// equal), so that every comparison of the rows' sort is one of integers.
template <class TextOf>
std::vector<std::uint32_t> OrderTextRanks(std::size_t count, TextOf textOf) {
    struct Entry {
        PrefixKey16 key;
        std::uint32_t length;
        std::uint32_t index;
    };
    std::vector<Entry> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = textOf(i);
        order[i] = Entry{PrefixKey16(text, true),
                         std::uint32_t(std::min<std::size_t>(text.size(), 0xFFFFFFFFu)), std::uint32_t(i)};
    }
    // Texts with equal keys agree in their first sixteen bytes (zero bytes padding the shorter):
    // when one of them is no longer than that, it is a prefix of the other and the shorter comes
    // first; only two longer ones need a look at their bytes.
    auto compare = [&](const Entry& a, const Entry& b) {
        if (!(a.key == b.key)) return a.key < b.key ? -1 : 1;
        if (a.length <= 16 || b.length <= 16) return a.length < b.length ? -1 : (b.length < a.length ? 1 : 0);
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
