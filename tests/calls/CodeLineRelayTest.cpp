// The relay of code lines to an observer on a thread of its own: every line arrives, in order, whole, from
// lines handed over one at a time or a piece at a time; a target's failure is told when the relay closes.
#include "core/calls/CodeLineRelay.h"

#include "core/text/ListingText.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kavrel;

namespace {

class Recorded final : public CodeLineObserver {
public:
    void codeLine(std::string_view line) override {
        if (failAt && lines.size() == *failAt) throw std::runtime_error("no room");
        lines.emplace_back(line);
    }
    std::vector<std::string> lines;
    std::optional<std::size_t> failAt;
};

}  // namespace

TEST(CodeLineRelayTest, EveryLineArrivesInOrder) {
    // Lines of every length: empty ones, CR LF and LF breaks, and one longer than a piece.
    std::vector<std::string> expected;
    std::string bytes;
    for (std::size_t i = 0; i < 60000; ++i) {
        std::string line =
            i % 7 == 0 ? "" : "0x" + std::to_string(i) + "\tCALL _Routine" + std::to_string(i % 97);
        if (i == 31337) line.assign(CodeLineRelay::PieceBytes + 10, 'x');
        expected.push_back(line);
        bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
    }
    const ListingText text(bytes);
    ASSERT_EQ(text.lineCount(), expected.size());
    for (const bool oneByOne : {false, true}) {
        Recorded target;
        {
            CodeLineRelay relay(target);
            // In runs of lines of different lengths, as the read hands them over.
            for (std::size_t from = 0; from < text.lineCount();) {
                const std::size_t to = std::min(text.lineCount(), from + 1 + from % 5000);
                if (oneByOne) {
                    for (std::size_t i = from; i < to; ++i) relay.codeLine(text.line(i));
                } else {
                    relay.codeLines(text, from, to);
                }
                from = to;
            }
            relay.close();
        }
        EXPECT_EQ(target.lines, expected) << (oneByOne ? "one by one" : "in runs");
    }
    // A code part of a few lines starts no thread and is handed over when the relay closes.
    Recorded few;
    CodeLineRelay relay(few);
    relay.codeLines(text, 0, 3);
    EXPECT_TRUE(few.lines.empty());
    relay.close();
    EXPECT_EQ(few.lines, (std::vector<std::string>(expected.begin(), expected.begin() + 3)));
}

TEST(CodeLineRelayTest, ATargetsFailureIsToldWhenTheRelayCloses) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += "0x0020\t0x1283      \tBCF        STATUS, 5\r\n";
    const ListingText text(bytes);
    Recorded target;
    target.failAt = 5000;
    CodeLineRelay relay(target);
    // The lines go on being taken: the read of the listing is not stopped by the target.
    for (std::size_t from = 0; from < text.lineCount(); from += 1000)
        relay.codeLines(text, from, std::min(text.lineCount(), from + 1000));
    EXPECT_THROW(relay.close(), std::runtime_error);
    EXPECT_EQ(target.lines.size(), 5000u);
}
