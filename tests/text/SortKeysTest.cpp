// Prefix keys: integers that compare as the texts' first bytes do.
#include "core/text/SortKeys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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
