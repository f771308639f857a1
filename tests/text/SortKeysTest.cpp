// Prefix keys: integers that compare as the texts' first bytes do.
#include "core/text/SortKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace kavrel;

namespace {

// The key as its definition says: the eight bytes from `from` on, big-endian, zero-padded.
std::uint64_t KeyByDefinition(std::string_view text, bool upperCase, std::size_t from) {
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

}  // namespace

TEST(SortKeysTest, KeysOfEveryByteAndLengthAreThoseOfTheDefinition) {
    // Every byte value, among them the letters' neighbours ('`', '{', '@', '[') and bytes above
    // 0x7F whose low seven bits are letters.
    std::mt19937 random(17);
    for (int round = 0; round < 200000; ++round) {
        std::string text(random() % 20, ' ');
        for (char& c : text) c = char(random() % 256);
        const std::size_t from = random() % 20;
        for (bool upperCase : {false, true}) {
            ASSERT_EQ(PrefixKey(text, upperCase, from), KeyByDefinition(text, upperCase, from))
                << "round " << round << " upper case " << upperCase;
        }
    }
    EXPECT_EQ(PrefixKey("az`{AZ@[", true), KeyByDefinition("AZ`{AZ@[", false, 0));
    EXPECT_EQ(PrefixKey("\xE1\xFA", true), KeyByDefinition("\xE1\xFA", false, 0));
}

TEST(SortKeysTest, KeysCompareAsTheTexts) {
    EXPECT_LT(PrefixKey16("ab", false), PrefixKey16("abc", false));
    EXPECT_LT(PrefixKey16("Abc", false), PrefixKey16("abc", false));
    EXPECT_TRUE(PrefixKey16("Abc", true) == PrefixKey16("aBC", true));
    EXPECT_LT(PrefixKey16("0123456789abcdef", false), PrefixKey16("0123456789abcdeg", false));
    EXPECT_LT(PrefixKey16("x\x7F", false), PrefixKey16("x\x80", false));
}

TEST(SortKeysTest, TextRanksCompareAsTheTextsDo) {
    // Texts that agree in their first 0 to 30 bytes and part anywhere around the eight-byte words,
    // with zero bytes, bytes above 0x7F and letters of both cases, some alike; short tables (sorted
    // by comparisons) and long ones (radix passes). Equal texts share a rank and ranks compare as
    // the texts do: byte by byte, unsigned, a text before the longer ones that begin with it, with
    // upper case the letters a to z as A to Z.
    std::mt19937 random(23);
    const std::string alphabet = std::string("aAbB_0\x80\xFF", 8) + std::string(1, '\0');
    for (const std::size_t count : {std::size_t(2), std::size_t(200), std::size_t(5000)}) {
        std::vector<std::string> stems;
        for (int s = 0; s < 12; ++s) {
            std::string stem(random() % 31, ' ');
            for (char& c : stem) c = alphabet[random() % alphabet.size()];
            stems.push_back(stem);
        }
        std::vector<std::string> texts(count);
        for (std::string& text : texts) {
            text = stems[random() % stems.size()];
            for (std::size_t n = random() % 12; n > 0; --n) text += alphabet[random() % alphabet.size()];
        }
        for (const bool upperCase : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + " texts, upper case " + std::to_string(upperCase));
            const std::vector<std::uint32_t> ranks = TextRanks(
                count, [&](std::size_t i) -> std::string_view { return texts[i]; }, upperCase);
            auto compare = [&](const std::string& a, const std::string& b) {
                if (upperCase) return CompareOrderText(a, b);
                const int result = std::string_view(a).compare(b);
                return result < 0 ? -1 : (result > 0 ? 1 : 0);
            };
            for (int pair = 0; pair < 20000; ++pair) {
                const std::size_t a = random() % count;
                const std::size_t b = random() % count;
                const int byRank = ranks[a] < ranks[b] ? -1 : (ranks[b] < ranks[a] ? 1 : 0);
                ASSERT_EQ(byRank, compare(texts[a], texts[b])) << "texts " << a << " and " << b;
            }
            // Dense: every rank up to the largest is taken.
            std::vector<bool> taken(count, false);
            for (const std::uint32_t rank : ranks) taken[rank] = true;
            const std::uint32_t most = *std::max_element(ranks.begin(), ranks.end());
            for (std::uint32_t rank = 0; rank <= most; ++rank) ASSERT_TRUE(taken[rank]) << "rank " << rank;
        }
    }
}

TEST(SortKeysTest, RadixSortedKeysAreInOrder) {
    // Keys that agree in some bytes (the passes of those are left out) and differ in others, with
    // equal keys among them, as std::sort orders them.
    std::mt19937_64 random(29);
    for (const std::uint64_t varying :
         {std::uint64_t(0xFFFFFFFFFFFFFFFFu), std::uint64_t(0x0000FF00FF0000FFu),
          std::uint64_t(0x8000000000000001u), std::uint64_t(0)}) {
        std::vector<std::uint64_t> keys(3000);
        for (std::uint64_t& key : keys)
            key = (0x0123456789ABCDEFu & ~varying) | (random() % 997 * 0x9E3779B97F4A7C15u & varying);
        std::vector<std::uint64_t> expected = keys;
        std::sort(expected.begin(), expected.end());
        RadixSortKeys(keys);
        EXPECT_EQ(keys, expected) << std::hex << varying;
    }
}
