// Prefixes of texts as integers, so that most comparisons of a sort are one or two compares.
#pragma once

#include "core/text/ByteText.h"
#include "core/text/Prefetch.h"
#include "core/text/TwoThreads.h"

#include <algorithm>
#include <array>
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
    unsigned char bytes[8] = {};
    if (from < text.size())
        std::memcpy(bytes, text.data() + from, std::min<std::size_t>(8, text.size() - from));
    if (upperCase) {
        // All eight at once.
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        word = UpperCaseWord(word);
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

// Sorts 64-bit keys upwards by radix passes of eight bits, the lowest first, each pass skipped
// where all the keys share its digit: equal keys are alike, so any sort leaves the same.
inline void RadixSortKeys(std::vector<std::uint64_t>& keys) {
    if (keys.size() < 2) return;
    std::uint64_t same = ~std::uint64_t(0);  // the bits all keys share
    for (const std::uint64_t key : keys) same &= ~(key ^ keys[0]);
    std::vector<std::uint64_t> spare(keys.size());
    std::array<std::uint32_t, 256> counts;
    for (int shift = 0; shift < 64; shift += 8) {
        if (((~same >> shift) & 0xFF) == 0) continue;  // one digit for all
        counts.fill(0);
        for (const std::uint64_t key : keys) ++counts[(key >> shift) & 0xFF];
        std::uint32_t offset = 0;
        for (std::uint32_t& slot : counts) {
            const std::uint32_t here = slot;
            slot = offset;
            offset += here;
        }
        for (const std::uint64_t key : keys) spare[counts[(key >> shift) & 0xFF]++] = key;
        keys.swap(spare);
    }
}

// Dense ranks of `count` texts in the order of their bytes, unsigned (with `upperCase`, the
// letters a to z as upper case), a text before the longer ones that begin with it: equal texts share
// a rank, and ranks compare as the texts do. Found eight bytes at a time: the texts are put in
// order by radix passes over their first eight bytes (and how many bytes they have from there),
// then the texts that agree in those by their next eight, and so on; no two texts are compared.
// textOf(i) must stay valid throughout.
template <class TextOf>
std::vector<std::uint32_t> TextRanks(std::size_t count, TextOf textOf, bool upperCase) {
    struct Entry {
        std::uint64_t word;   // eight bytes from the depth looked at, big-endian, zero-padded
        std::uint32_t rest;   // the bytes from there on, 9 for more than eight
        std::uint32_t index;  // of the text
    };
    auto keyOf = [&](std::uint32_t index, std::size_t from) {
        const std::string_view text = textOf(index);
        const std::size_t rest = text.size() > from ? text.size() - from : 0;
        return Entry{PrefixKey(text, upperCase, from), std::uint32_t(std::min<std::size_t>(rest, 9)), index};
    };
    auto less = [](const Entry& a, const Entry& b) {
        return a.word != b.word ? a.word < b.word : a.rest < b.rest;
    };
    std::vector<Entry> order(count);
    std::vector<Entry> spare;
    // The second eight bytes of every text are taken with its first, while the texts are visited
    // where they lie: most texts agree with another in their first eight.
    struct Second {
        std::uint64_t word;
        std::uint32_t rest;
    };
    std::vector<Second> seconds(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = textOf(i);
        order[i] = Entry{PrefixKey(text, upperCase), std::uint32_t(std::min<std::size_t>(text.size(), 9)),
                         std::uint32_t(i)};
        if (text.size() > 8)
            seconds[i] = Second{PrefixKey(text, upperCase, 8),
                                std::uint32_t(std::min<std::size_t>(text.size() - 8, 9))};
    }
    // Sorts [begin, end) by word and rest: a short range by comparisons, a long one by radix passes
    // of eight bits, the rest's first, each pass skipped where all the entries share its digit.
    auto sortRange = [&](std::size_t begin, std::size_t end) {
        const std::size_t size = end - begin;
        if (size < 256) {
            std::sort(order.begin() + std::ptrdiff_t(begin), order.begin() + std::ptrdiff_t(end), less);
            return;
        }
        constexpr int digits = 9;  // the rest, then the word's eight bytes from the lowest
        std::vector<std::array<std::uint32_t, 256>> counts(digits);
        for (auto& digitCounts : counts) digitCounts.fill(0);
        auto digitOf = [](const Entry& entry, int digit) {
            return digit == 0 ? entry.rest : std::uint32_t((entry.word >> (8 * (digit - 1))) & 0xFF);
        };
        for (std::size_t i = begin; i < end; ++i) {
            for (int digit = 0; digit < digits; ++digit)
                ++counts[std::size_t(digit)][digitOf(order[i], digit)];
        }
        spare.resize(std::max(spare.size(), size));
        Entry* from = order.data() + begin;
        Entry* to = spare.data();
        for (int digit = 0; digit < digits; ++digit) {
            std::array<std::uint32_t, 256>& digitCounts = counts[std::size_t(digit)];
            if (digitCounts[digitOf(*from, digit)] == size) continue;  // one digit for all
            std::uint32_t offset = 0;
            for (std::uint32_t& slot : digitCounts) {
                const std::uint32_t here = slot;
                slot = offset;
                offset += here;
            }
            for (std::size_t i = 0; i < size; ++i) to[digitCounts[digitOf(from[i], digit)]++] = from[i];
            std::swap(from, to);
        }
        if (from != order.data() + begin) std::copy(from, from + size, order.data() + begin);
    };
    // The ranges still to be put in order, each with the depth from which their texts may differ.
    struct Range {
        std::size_t begin;
        std::size_t end;
        std::size_t depth;
    };
    std::vector<Range> ranges;
    if (count > 1) ranges.push_back(Range{0, count, 0});
    // Whether the text at each place equals the one before it: those that end in the same run of
    // equal words and rests do, no others.
    std::vector<unsigned char> sameAsBefore(count, 0);
    while (!ranges.empty()) {
        const Range range = ranges.back();
        ranges.pop_back();
        if (range.depth > 0) {
            // The texts are visited in the order so far, not where they lie: each is asked for some
            // places ahead.
            for (std::size_t i = range.begin; i < range.end; ++i) {
                const std::uint32_t index = order[i].index;
                if (range.depth == 8) {
                    order[i] = Entry{seconds[index].word, seconds[index].rest, index};
                    continue;
                }
                if (i + 8 < range.end) AskForMemory(textOf(order[i + 8].index).data() + range.depth);
                order[i] = keyOf(index, range.depth);
            }
        }
        sortRange(range.begin, range.end);
        // Texts of more than eight bytes from here that agree in these: on to their next eight.
        for (std::size_t i = range.begin; i < range.end;) {
            std::size_t j = i + 1;
            while (j < range.end && order[j].word == order[i].word && order[j].rest == order[i].rest) ++j;
            if (order[i].rest == 9 && j - i > 1)
                ranges.push_back(Range{i, j, range.depth + 8});
            else
                std::fill(sameAsBefore.begin() + std::ptrdiff_t(i) + 1,
                          sameAsBefore.begin() + std::ptrdiff_t(j), 1);
            i = j;
        }
    }
    std::vector<std::uint32_t> ranks(count);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && !sameAsBefore[i]) ++rank;
        ranks[order[i].index] = rank;
    }
    return ranks;
}

// Dense ranks of texts in the orders' text comparison: texts equal but for the letter case of
// a to z share a rank, and ranks compare as the texts do, so that every comparison of the rows'
// sort is one of integers.
template <class TextOf>
std::vector<std::uint32_t> OrderTextRanks(std::size_t count, TextOf textOf) {
    return TextRanks(count, textOf, true);
}

}  // namespace kavrel
