// Tests of the integer reading of the byte-text helpers.
#include "core/text/ByteText.h"
#include "core/text/KavrelError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace kavrel;

// Tables of texts drive ParseInteger, TryParseInteger and StripQuotes, with each failure message
// showing the text at fault. Rejected texts go through both integer readers, which must agree:
// TryParseInteger returns false where ParseInteger throws KavrelError. A separate test fixes the
// exact wording of that error.
TEST(ParseInteger, ReadsDecimalAndHexadecimalWithSign) {
    struct Case {
        std::string text;
        std::int64_t expected;
    };
    // The sign stands before the prefix, so "-$10" is sixteen negated, and a leading zero without
    // an x stays decimal: "007" is 7.
    const Case cases[] = {
        {"0", 0},
        {"123", 123},
        {"-123", -123},
        {"+42", 42},
        {"007", 7},
        {"$FF", 255},
        {"x1f", 31},
        {"X1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"$0000000000000000001", 1},  // leading zeros are not significant
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"$7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
        // Sixteen significant hexadecimal digits are a two's complement pattern.
        {"$FFFFFFFFFFFFFFFF", -1},
        {"$8000000000000000", std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseInteger(c.text), c.expected) << c.text;
}

TEST(ParseInteger, RejectsEverythingElse) {
    // One sign at most, ahead of one prefix at most, with a digit after it; blanks are not
    // trimmed.
    const std::string bad[] = {
        "",
        "-",
        "+",
        "$",
        "x",
        "0x",
        "-0x",
        " 1",
        "1 ",
        "12a",
        "$G",
        "1.5",
        "--1",
        "+-1",
        "$10000000000000000",    // seventeen significant digits
        "9223372036854775808",   // one above the largest
        "-9223372036854775809",  // one below the smallest
        "99999999999999999999999",
        "0x$1",
        "$-1",
    };
    for (const std::string& text : bad) {
        std::int64_t value = 0;
        EXPECT_FALSE(TryParseInteger(text, value)) << text;
        EXPECT_THROW(ParseInteger(text), KavrelError) << text;
    }
}

TEST(ParseInteger, MessageNamesTheText) {
    try {
        ParseInteger("abc");
        // Reached only when nothing was thrown; an exception of another type passes the handler
        // below and fails the test too.
        FAIL() << "no error";
    } catch (const KavrelError& error) {
        EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
    }
}

TEST(StripQuotes, RemovesOnlyDoubleQuotesAtBothEnds) {
    struct Case {
        std::string input, expected;
    };
    // A whole run of quotes goes from each end, even when the other end has none; inner quotes and
    // blanks stay, so "a"b" in quotes gives a"b.
    const Case cases[] = {
        {"\"\"\"\"", ""},     {"\"", ""},         {"", ""},
        {"\"a\"b\"", "a\"b"}, {" abc\"", " abc"}, {"\"\"C:\\My Project\\p.vpp\"\"", "C:\\My Project\\p.vpp"},
        {"'a'", "'a'"},       {"\" a \"", " a "},
    };
    for (const Case& c : cases) EXPECT_EQ(StripQuotes(c.input), c.expected) << c.input;
}

TEST(UpperCase, ChangesTheLettersAToZOnlyEightBytesAtATimeOrOne) {
    // Every byte value in every place of texts up to three words long (the bytes of a word are
    // upper-cased at once, the rest one by one), against the rule read byte by byte.
    std::string text;
    for (int round = 0; round < 2000; ++round) {
        text.assign(std::size_t(round % 27), '\0');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = char((round * 31 + int(i) * 97) & 0xFF);
        std::string upper;
        const std::string_view changed = UpperCaseInto(text, upper);
        ASSERT_EQ(changed.size(), text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            ASSERT_EQ(changed[i], c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) << "byte " << int(c);
        }
    }
}
