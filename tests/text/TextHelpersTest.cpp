// Tests of the string helpers: quote stripping, range copy, Horspool search, column placement.
#include "core/text/TextHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace kavrel;

TEST(StripQuotes, RemovesOnlyDoubleQuotesAtBothEnds) {
    struct Case {
        std::string input, expected;
    };
    // All quotes at an end go, not just one pair, and each end is treated by itself: " abc\""
    // loses its last quote although it starts with a blank. Quotes between other characters stay,
    // as do blanks that stood inside the quotes.
    const Case cases[] = {
        {"\"\"\"\"", ""},     {"\"", ""},         {"", ""},
        {"\"a\"b\"", "a\"b"}, {" abc\"", " abc"}, {"\"\"C:\\My Project\\p.vpp\"\"", "C:\\My Project\\p.vpp"},
        {"'a'", "'a'"},       {"\" a \"", " a "},
    };
    for (const Case& c : cases) EXPECT_EQ(StripQuotes(c.input), c.expected) << c.input;
}

TEST(CopyRange, CopiesInclusiveRangeCutAtTheEnd) {
    struct Case {
        std::int32_t from, to;
        std::string expected;
    };
    // Positions count from 1 and both ends are included, so 2..4 of "abcdef" is "bcd". An end past
    // the text is cut (5..99 gives "ef"), while a start past it or an end before the start gives
    // an empty string.
    const Case cases[] = {
        {2, 4, "bcd"},
        {3, 2, ""},
        {5, 99, "ef"},
        {7, 9, ""},
        {1, 6, "abcdef"},
        {6, 6, "f"},
        {1, 0, ""},
        // Extreme positions: the count is never computed in 32 bits.
        {1, std::numeric_limits<std::int32_t>::max(), "abcdef"},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), ""},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyRange("abcdef", c.from, c.to), c.expected) << c.from << ".." << c.to;
    }
    EXPECT_EQ(CopyRange("", 1, 5), "");
}

// Positions count from 1, which leaves 0 free to mean "not found". An empty pattern gives 0 as
// well, unlike std::string::find, which would report the start position.
TEST(SearchFrom, GivesZeroWithoutLookingWhenNothingCanMatch) {
    EXPECT_EQ(SearchFrom("", "abc", 1), 0);
    EXPECT_EQ(SearchFrom("abcd", "abc", 1), 0);
    EXPECT_EQ(SearchFrom("a", "abc", 4), 0);  // start beyond the text, although a occurs before
    EXPECT_EQ(SearchFrom("ab", "abc", 4), 0);
    EXPECT_EQ(SearchFrom("a", "", 1), 0);
}

TEST(SearchFrom, FindsTheLeftmostMatchAtOrAfterStart) {
    struct Case {
        std::string pattern;
        std::int32_t start;
        std::int32_t expected;
    };
    // "BANANA" has A at 2, 4 and 6. "ANA" occurs at 2 and 4, overlapping, and a search from 3 must
    // still find the second. A match at the start itself counts ("NA" from 5 gives 5), and results
    // are counted from the beginning of the text, not from the start.
    const Case cases[] = {
        {"A", 3, 4},   {"A", 1, 2},       {"B", 2, 0},  {"ANA", 1, 2}, {"ANA", 3, 4},
        {"ANA", 5, 0}, {"NA", 6, 0},      {"NA", 5, 5}, {"ana", 1, 0}, {"BANANA", 1, 1},
        {"NAN", 1, 3}, {"BANANAS", 1, 0}, {"AN", 2, 2}, {"AN", 3, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchFrom(c.pattern, "BANANA", c.start), c.expected) << c.pattern << " from " << c.start;
    }
}

TEST(SearchFrom, FindsMatchesAtTheVeryEndAndWithRepeatedLastCharacter) {
    EXPECT_EQ(SearchFrom("xyz", "abcxyz", 1), 4);
    EXPECT_EQ(SearchFrom("aab", "aaaaab", 1), 4);
    // The pattern's last character also occurs earlier in the pattern.
    EXPECT_EQ(SearchFrom("abab", "ababcabab", 2), 6);
    // Bytes above 127 index the skip table like any other byte.
    const std::string text = "x\xFF\xFEy\xFF\xFE";
    // The start lies past the match at 2, so the one at 5 is expected. Where char is signed these
    // bytes are negative, and without a conversion to unsigned they would index before the table.
    EXPECT_EQ(SearchFrom("\xFF\xFE", text, 3), 5);
    EXPECT_EQ(SearchFrom(std::string("\0b", 2), std::string("ab\0b", 4), 1), 3);
}

TEST(SearchFrom, AgreesWithAPlainSearchOnEveryStart) {
    const std::string text = "the cat sat on the mat; that cat? the CAT. thethe";
    // No pattern here may be empty: std::string::find would then return its offset, where
    // SearchFrom gives 0.
    const std::string patterns[] = {"the", "at", "cat", "t", "hethe", "e", "mat;", "xyz", "the mat"};
    for (const std::string& pattern : patterns) {
        // The last start is one past the text, where find gets an offset equal to the size and
        // reports no match.
        for (std::int32_t start = 1; start <= static_cast<std::int32_t>(text.size()) + 1; ++start) {
            const std::size_t found = text.find(pattern, static_cast<std::size_t>(start - 1));
            const std::int32_t expected =
                found == std::string::npos ? 0 : static_cast<std::int32_t>(found + 1);
            EXPECT_EQ(SearchFrom(pattern, text, start), expected) << pattern << " from " << start;
        }
    }
}

TEST(PutAtColumn, OverwritesAndStretchesTheLine) {
    struct Case {
        std::string text, line;
        std::size_t column;
        std::string expected;
    };
    // Columns count from 1, and 0 acts as 1 ("XY" into "abc" gives "XYc"). A gap before the column
    // is filled with blanks, even when there is no text to place: "ab" at column 5 becomes "ab"
    // plus two blanks.
    const Case cases[] = {
        {"XY", "abcdef", 3, "abXYef"}, {"XY", "ab", 5, "ab  XY"}, {"XY", "abc", 0, "XYc"},
        {"XYZ", "abcd", 3, "abXYZ"},   {"", "ab", 5, "ab  "},     {"XY", "abc", 4, "abcXY"},
        {"", "abcdef", 3, "abcdef"},   {"XY", "", 1, "XY"},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        PutAtColumn(c.text, line, c.column);
        EXPECT_EQ(line, c.expected) << c.text << " into " << c.line << " at " << c.column;
    }
}

TEST(PutAtColumn, ReachesColumnsBeyondTwoHundredFiftyFive) {
    std::string line = "a";
    PutAtColumn("Z", line, 70000);
    ASSERT_EQ(line.size(), 70000u);
    EXPECT_EQ(line.back(), 'Z');
    // Column 70000 is offset 69999, so everything between the "a" and the "Z" must be blank.
    EXPECT_EQ(line.find_first_not_of(' ', 1), 69999u);
}
