// Tests of the listing's bytes held with line views: every kind of line break, each compared with a plain
// split.
#include "core/text/ListingText.h"

#include "core/text/KavrelError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
    ASSERT_EQ(listing.lineCount(), expected.size());
    EXPECT_EQ(listing.empty(), expected.empty());
    EXPECT_EQ(listing.bytes(), bytes);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listing.line(i), expected[i].text) << "line " << i;
        texts.push_back(expected[i].text);
        for (std::size_t offset = expected[i].begin; offset < expected[i].end; ++offset) {
            ASSERT_EQ(listing.lineOfOffset(offset), i) << "offset " << offset;
        }
    }
    EXPECT_EQ(listing.lines(), texts);
}

// The offset of a line's first byte in its text.
std::size_t StartOf(const ListingText& text, std::size_t line) {
    return std::size_t(text.line(line).data() - text.bytes().data());
}

// A read kept from `keptLine` on (none where it is the whole's line count) holds the lines of the
// whole text from there, numbered as there, and their bytes only.
void ExpectKeptFrom(const ListingText& read, const ListingText& whole, std::size_t keptLine) {
    if (keptLine == whole.lineCount()) {
        EXPECT_TRUE(read.empty());
        return;
    }
    EXPECT_EQ(read.firstKeptLine(), keptLine);
    EXPECT_EQ(read.lineCount(), whole.lineCount());
    EXPECT_TRUE(read.bytes() == whole.bytes().substr(StartOf(whole, keptLine)));
    for (std::size_t i = keptLine; i < whole.lineCount(); ++i)
        ASSERT_EQ(read.line(i), whole.line(i)) << "line " << i;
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
    const ListingText listing = ReadListingText(folder.write("P.lst", bytes));
    EXPECT_EQ(listing.bytes(), bytes);
    EXPECT_EQ(listing.lines(),
              (std::vector<std::string>{"first", "second", "third", std::string("\0fourth", 7)}));
}

TEST(ListingTextTest, AFileReadInPiecesIsHandedOverInWholeLinesAndKeptFromALine) {
    // Several pieces of the read, with CR, LF and CR LF in every neighbourhood of their borders
    // (a CR LF split by a border is one break); the bytes handed over once each, in order, in whole
    // lines. The file ends in a line break, in a CR alone, or within a line (its last line complete
    // too). Kept from no line, from a line in the middle, and from the first.
    const char alphabet[] = {'\r', '\n', 'x', 'y', 'z', '\r', '\n', 'x', 'y', 'z', 'w'};
    std::uint32_t state = 11;
    for (const std::size_t size : {std::size_t(3) << 20, (std::size_t(1) << 20) + 1})
        for (const char* ending : {"\n", "\r", "x"}) {
            std::string bytes;
            for (std::size_t i = 0; i < size; ++i) {
                state = state * 1103515245u + 12345u;
                bytes += alphabet[(state >> 16) % sizeof alphabet];
            }
            bytes += ending;
            TemporaryFolder folder;
            const std::string path = folder.write("P.lst", bytes);
            const ListingText whole{std::string(bytes)};
            auto startOf = [&](std::size_t line) { return StartOf(whole, line); };
            for (const std::size_t keptLine : {whole.lineCount(), whole.lineCount() / 2, std::size_t(0)}) {
                SCOPED_TRACE(std::to_string(size) + " bytes ending in " +
                             (ending[0] == 'x' ? "a line" : "a break") + ", kept from line " +
                             std::to_string(keptLine));
                std::string handed;
                std::size_t calls = 0;
                const ListingText read = ReadListingText(path, [&](std::string_view lines) {
                    const std::size_t offset = handed.size();
                    handed += lines;
                    ++calls;
                    // Whole lines: a piece before the file's end ends with its line break, never in
                    // the middle of a CR LF.
                    if (handed.size() < bytes.size()) {
                        EXPECT_TRUE(handed.back() == '\n' || handed.back() == '\r');
                        EXPECT_FALSE(handed.back() == '\r' && bytes[handed.size()] == '\n');
                    }
                    std::optional<LineStart> kept;
                    if (keptLine < whole.lineCount() && startOf(keptLine) >= offset &&
                        startOf(keptLine) < handed.size())
                        kept = LineStart{startOf(keptLine) - offset, keptLine};
                    return kept;
                });
                EXPECT_GT(calls, 3u);
                EXPECT_TRUE(handed == bytes);
                ExpectKeptFrom(read, whole, keptLine);
            }
        }
}

TEST(ListingTextTest, AFileReadInTwoHalvesIsHandedOverInWholeLinesAndKeptFromALine) {
    // Four megabytes and more, read as two halves at once: the halves' bytes, each in whole lines,
    // make the file; the second begins with the first line that begins at or after the middle, a
    // CR LF on the middle included. Kept from no line, from a line of the first half (read once
    // more), from one of the second; the kept lines are those of the whole text, numbered alike.
    const char alphabet[] = {'\r', '\n', 'x', 'y', 'z', '\r', '\n', 'x', 'y', 'z', 'w'};
    std::uint32_t state = 13;
    struct Case {
        const char* title;
        const char* atMiddle;  // the bytes from the middle's byte before on
    };
    for (const Case& c : {Case{"random bytes", ""}, Case{"a CR LF on the middle", "\r\n"},
                          Case{"a CR alone before the middle", "\rx"}, Case{"an LF before the middle", "\nx"},
                          Case{"a long line over the middle", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}}) {
        std::string bytes;
        const std::size_t size = (std::size_t(9) << 19) + 7;
        for (std::size_t i = 0; i < size; ++i) {
            state = state * 1103515245u + 12345u;
            bytes += alphabet[(state >> 16) % sizeof alphabet];
        }
        const std::string middleBytes = c.atMiddle;
        bytes.replace(size / 2 - 1, middleBytes.size(), middleBytes);
        TemporaryFolder folder;
        const std::string path = folder.write("P.lst", bytes);
        const ListingText whole{std::string(bytes)};
        auto startOf = [&](std::size_t line) { return StartOf(whole, line); };
        const std::size_t middleLine = whole.lineOfOffset(size / 2 - 1) + 1;  // the second half's first
        for (const std::size_t keptLine : {whole.lineCount(), middleLine / 2, middleLine + 100, middleLine}) {
            SCOPED_TRACE(std::string(c.title) + ", kept from line " + std::to_string(keptLine));
            std::string firstHalf;
            std::string secondHalf;
            std::size_t firstLines = 0;
            auto wholeLines = [&](const std::string& handed, std::string_view lines) {
                EXPECT_TRUE(lines.back() == '\n' || lines.back() == '\r');
                EXPECT_TRUE(handed.empty() || handed.back() == '\n' || handed.back() == '\r');
            };
            const ListingText read = ReadListingTextInHalves(
                path,
                [&](std::string_view lines) {
                    wholeLines(firstHalf, lines);
                    const std::size_t offset = firstHalf.size();
                    firstHalf += lines;
                    std::optional<LineStart> kept;
                    if (keptLine < middleLine && startOf(keptLine) >= offset &&
                        startOf(keptLine) < firstHalf.size())
                        kept = LineStart{startOf(keptLine) - offset, keptLine};
                    return kept;
                },
                [&](std::string_view lines) {
                    const std::size_t offset = startOf(middleLine) + secondHalf.size();
                    secondHalf += lines;
                    std::optional<LineStart> kept;
                    if (keptLine >= middleLine && keptLine < whole.lineCount() &&
                        startOf(keptLine) >= offset && startOf(keptLine) < offset + lines.size())
                        kept = LineStart{startOf(keptLine) - offset, keptLine - middleLine};
                    return kept;
                },
                [&] {
                    firstLines = ListingText(std::string(firstHalf)).lineCount();
                    return firstLines;
                });
            EXPECT_EQ(firstHalf.size(), startOf(middleLine));
            EXPECT_TRUE(firstHalf + secondHalf == bytes);
            ExpectKeptFrom(read, whole, keptLine);
        }
    }
}

TEST(ListingTextTest, AFileReadInPiecesHoldsOnlyTheLinesKept) {
    // Ten megabytes dropped as they are read, then two lines kept: the text holds those two, as the
    // file's lines 7 and 8 of its count, and none of the bytes before them.
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (std::size_t(10) << 20); ++i)
        bytes += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    const std::size_t keptFrom = bytes.size();
    bytes += "kept\r\nand kept";
    TemporaryFolder folder;
    std::size_t offset = 0;
    const ListingText read = ReadListingText(folder.write("P.lst", bytes), [&](std::string_view lines) {
        std::optional<LineStart> kept;
        if (offset + lines.size() > keptFrom) kept = LineStart{keptFrom - offset, 7};
        offset += lines.size();
        return kept;
    });
    EXPECT_EQ(read.bytes(), "kept\r\nand kept");
    EXPECT_EQ(read.lines(), (std::vector<std::string>{"kept", "and kept"}));
    EXPECT_EQ(read.firstKeptLine(), 7u);
    EXPECT_EQ(read.lineCount(), 9u);
    EXPECT_EQ(read.lineOfOffset(6), 8u);
}

TEST(ListingTextTest, AFileCutShortOrRewrittenWhileItIsReadEndsTheRead) {
    // The next build rewrites the listing while it is read: cut to a few bytes, or cut and written
    // anew. The read then ends where the file ends, with whole lines, and no crash, read in one
    // go or in two halves; where the system keeps the file from being written meanwhile (Windows,
    // which shares it for reading only), the read takes it whole. Once the read is over, the file
    // is no longer held: it can be written.
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (std::size_t(6) << 20); ++i)
        bytes += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    for (const bool inHalves : {false, true})
        for (const bool rewritten : {false, true}) {
            SCOPED_TRACE(std::string(inHalves ? "in two halves" : "in one go") +
                         (rewritten ? ", rewritten" : ", cut"));
            TemporaryFolder folder;
            const std::string path = folder.write("P.lst", bytes);
            bool cut = false;
            std::size_t handed = 0;
            std::size_t brokenOff = 0;  // pieces that end within a line: only a half's last may
            auto cutOnce = [&](std::string_view lines) -> std::optional<LineStart> {
                if (lines.back() != '\n' && lines.back() != '\r') ++brokenOff;
                handed += lines.size();
                if (!cut) {
                    cut = true;
                    std::error_code error;
                    std::filesystem::resize_file(path, 100, error);
                    if (!error && rewritten) {
                        std::ofstream again(path, std::ios::binary | std::ios::app);
                        again << "written anew\n";
                    }
                }
                return std::nullopt;
            };
            const ListingText read =
                inHalves ? ReadListingTextInHalves(path, cutOnce, cutOnce, [] { return std::size_t(0); })
                         : ReadListingText(path, cutOnce);
            EXPECT_TRUE(read.empty());
            EXPECT_LE(brokenOff, inHalves ? 2u : 1u);
            EXPECT_GT(handed, 0u);
            EXPECT_LE(handed, bytes.size() + 20);
            std::error_code error;
            std::filesystem::resize_file(path, 0, error);
            EXPECT_FALSE(error) << error.message();
        }
}

TEST(ListingTextTest, AnErrorWhileTheLinesAreHandedOverEndsTheRead) {
    // The error of the first hand-over, of one on the way and of the last arrives as it was thrown.
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (std::size_t(6) << 20); ++i)
        bytes += "line " + std::to_string(i) + "\n";
    TemporaryFolder folder;
    const std::string large = folder.write("Large.lst", bytes);
    const std::string small = folder.write("Small.lst", bytes.substr(0, 100000));
    struct Case {
        const std::string* path;
        std::size_t failAt;  // the hand-over that reaches this byte throws
    };
    for (const Case& c : {Case{&large, 0}, Case{&large, bytes.size() / 2}, Case{&large, bytes.size() - 1},
                          Case{&small, 0}, Case{&small, 50000}}) {
        SCOPED_TRACE(*c.path + " at byte " + std::to_string(c.failAt));
        std::size_t handedOver = 0;
        try {
            ReadListingText(*c.path, [&](std::string_view lines) -> std::optional<LineStart> {
                if (handedOver + lines.size() > c.failAt)
                    throw KavrelError("stopped at " + std::to_string(handedOver));
                handedOver += lines.size();
                return std::nullopt;
            });
            ADD_FAILURE() << "no error";
        } catch (const KavrelError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("stopped at ", 0), 0u) << error.what();
        }
        EXPECT_LE(handedOver, c.failAt);
    }
}

TEST(ListingTextTest, AnEmptyTextHasNoLines) {
    const ListingText none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.lineCount(), 0u);
    EXPECT_TRUE(none.lines().empty());
}
