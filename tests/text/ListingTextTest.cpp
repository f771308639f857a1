// Tests of the listing's bytes held with line views: every kind of line break, each compared with a plain
// split.
#include "core/text/ListingText.h"

#include "core/text/KavrelError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kavrel;

namespace {

struct PlainLine {
    std::string text;   // without its line break
    std::size_t begin;  // offset of its first byte
    std::size_t end;    // offset just after its line break
};

// The rule read plainly, byte by byte: CR LF, LF and CR each end a line; a final line break adds
// no empty line; every other byte (NUL too) belongs to its line.
std::vector<PlainLine> PlainSplit(const std::string& bytes) {
    std::vector<PlainLine> lines;
    std::size_t begin = 0;
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            text += c;
            continue;
        }
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        lines.push_back({text, begin, i + 1});
        text.clear();
        begin = i + 1;
    }
    if (begin < bytes.size()) lines.push_back({text, begin, bytes.size()});
    return lines;
}

void ExpectAsPlainSplit(const std::string& bytes) {
    const std::vector<PlainLine> expected = PlainSplit(bytes);
    const ListingText listing{std::string(bytes)};
    ASSERT_EQ(listing.LineCount(), expected.size());
    EXPECT_EQ(listing.Empty(), expected.empty());
    EXPECT_EQ(listing.Bytes(), bytes);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listing.Line(i), expected[i].text) << "line " << i;
        texts.push_back(expected[i].text);
        for (std::size_t offset = expected[i].begin; offset < expected[i].end; ++offset) {
            ASSERT_EQ(listing.LineOfOffset(offset), i) << "offset " << offset;
        }
    }
    EXPECT_EQ(listing.Lines(), texts);
}

}  // namespace

TEST(ListingTextTest, EveryKindOfLineBreakAsThePlainSplit) {
    struct Case {
        const char* title;
        std::string bytes;
        std::vector<std::string> lines;  // written out, so the plain split is checked as well
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"LF", "one\ntwo\n", {"one", "two"}},
        {"CR", "one\rtwo\r", {"one", "two"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"LF CR", "a\n\rb", {"a", "", "b"}},
        {"final line without a break", "a\r\nlast", {"a", "last"}},
        {"empty lines", "\n\r\n\r", {"", "", ""}},
        {"a break alone", "\r\n", {""}},
        {"empty text", "", {}},
        {"a line holding NUL bytes",
         std::string("a\0b\r\n\0\0\n", 8),
         {std::string("a\0b", 3), std::string(2, '\0')}},
        {"a NUL before a CR", std::string("x\0\ry", 4), {std::string("x\0", 2), "y"}},
        {"blanks and tabs stay", " a \t\r\n\t", {" a \t", "\t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> plain;
        for (const PlainLine& line : PlainSplit(c.bytes)) plain.push_back(line.text);
        EXPECT_EQ(plain, c.lines);
        ExpectAsPlainSplit(c.bytes);
    }
}

TEST(ListingTextTest, RandomBytesOfLineBreaksAndNulsAsThePlainSplit) {
    // Line breaks in every neighbourhood, also across the stretches that the search skips.
    const char alphabet[] = {'\r', '\n', '\0', 'x', '\r', '\n'};
    std::uint32_t state = 7;
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const std::size_t size = round % 40 == 0 ? 5000 : std::size_t(round % 23);
        for (std::size_t i = 0; i < size; ++i) {
            state = state * 1103515245u + 12345u;
            bytes += alphabet[(state >> 16) % sizeof alphabet];
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectAsPlainSplit(bytes);
    }
    ExpectAsPlainSplit(BinaryBytes(100000));
}

TEST(ListingTextTest, ReadFromAFileKeepsEveryByte) {
    TemporaryFolder folder;
    const std::string bytes = std::string("first\r\nsecond\rthird\n\0fourth", 27);
    const ListingText listing = ReadListingText(folder.Write("P.lst", bytes));
    EXPECT_EQ(listing.Bytes(), bytes);
    EXPECT_EQ(listing.Lines(),
              (std::vector<std::string>{"first", "second", "third", std::string("\0fourth", 7)}));
}

TEST(ListingTextTest, AFileReadInPiecesIsIndexedAsAWholeText) {
    // Several pieces of the read, with CR, LF and CR LF in every neighbourhood of their borders
    // (a CR LF split by a border is one break); lines handed over once each, complete, in order.
    // The file ends in a line break, in a CR alone, or within a line (its last line complete too).
    const char alphabet[] = {'\r', '\n', 'x', 'y', 'z', '\r', '\n', 'x', 'y', 'z', 'w'};
    std::uint32_t state = 11;
    for (const std::size_t size : {std::size_t(3) << 20, (std::size_t(1) << 20) + 1})
        for (const char* ending : {"\n", "\r", "x"}) {
            SCOPED_TRACE(std::to_string(size) + " bytes");
            std::string bytes;
            for (std::size_t i = 0; i < size; ++i) {
                state = state * 1103515245u + 12345u;
                bytes += alphabet[(state >> 16) % sizeof alphabet];
            }
            bytes += ending;
            TemporaryFolder folder;
            const std::string path = folder.Write("P.lst", bytes);
            const ListingText whole{std::string(bytes)};
            std::size_t next = 0;
            std::size_t calls = 0;
            const ListingText read =
                ReadListingText(path, [&](const ListingText& text, std::size_t from, std::size_t to) {
                    EXPECT_EQ(from, next);
                    EXPECT_LT(from, to);
                    for (std::size_t i = from; i < to; ++i)
                        EXPECT_EQ(text.Line(i), whole.Line(i)) << "line " << i;
                    next = to;
                    ++calls;
                    return std::size_t(0);
                });
            EXPECT_GT(calls, 3u);
            EXPECT_EQ(next, whole.LineCount());
            EXPECT_EQ(read.Bytes(), bytes);
            EXPECT_EQ(read.Lines(), whole.Lines());
        }
}

TEST(ListingTextTest, LinesGivenBackOnTheWayLeaveTheLaterOnesIntact) {
    // Ten megabytes, so that whole large pages are given back behind the read.
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (std::size_t(10) << 20); ++i)
        bytes += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    TemporaryFolder folder;
    const ListingText whole{std::string(bytes)};
    std::size_t kept = 0;
    const ListingText read = ReadListingText(folder.Write("P.lst", bytes),
                                             [&](const ListingText& text, std::size_t from, std::size_t to) {
                                                 for (std::size_t i = std::max(from, kept); i < to; ++i) {
                                                     EXPECT_EQ(text.Line(i), whole.Line(i)) << "line " << i;
                                                 }
                                                 kept = to - 1;  // the last line is looked at again
                                                 EXPECT_EQ(text.Line(kept), whole.Line(kept));
                                                 return kept;
                                             });
    EXPECT_EQ(read.LineCount(), whole.LineCount());
    EXPECT_EQ(read.FirstKeptLine(), kept);
    EXPECT_EQ(read.Line(kept), whole.Line(kept));
}

TEST(ListingTextTest, AnErrorWhileTheLinesAreHandedOverEndsTheRead) {
    // Small and large files (a large one is handed over on a thread of its own); the error of the
    // first hand-over, of one on the way and of the last arrives as it was thrown.
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (std::size_t(6) << 20); ++i)
        bytes += "line " + std::to_string(i) + "\n";
    TemporaryFolder folder;
    const std::string large = folder.Write("Large.lst", bytes);
    const std::string small = folder.Write("Small.lst", bytes.substr(0, 100000));
    const std::size_t largeLines = ListingText(std::string(bytes)).LineCount();
    struct Case {
        const std::string* path;
        std::size_t failAtLine;  // the hand-over that reaches this line throws
    };
    for (const Case& c : {Case{&large, 0}, Case{&large, largeLines / 2}, Case{&large, largeLines - 1},
                          Case{&small, 0}, Case{&small, 5000}}) {
        SCOPED_TRACE(*c.path + " at line " + std::to_string(c.failAtLine));
        std::size_t handedOver = 0;
        try {
            ReadListingText(*c.path, [&](const ListingText&, std::size_t, std::size_t to) -> std::size_t {
                if (to > c.failAtLine) throw KavrelError("stopped at " + std::to_string(to));
                handedOver = to;
                return 0;
            });
            ADD_FAILURE() << "no error";
        } catch (const KavrelError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("stopped at ", 0), 0u) << error.what();
        }
        EXPECT_LE(handedOver, c.failAtLine);
    }
}

TEST(ListingTextTest, AnEmptyTextHasNoLines) {
    const ListingText none;
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(none.LineCount(), 0u);
    EXPECT_TRUE(none.Lines().empty());
}
