// Tests of work split in two halves at once: every position once, errors passed on, sorts as std::sort.
#include "core/text/TwoThreads.h"

#include "core/text/KavrelError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace kavrel;

TEST(TwoThreadsTest, EveryPositionIsWorkedOnOnce) {
    // Covers no work at all, a single position, the counts on either side of TwoThreadsFromItems,
    // and an odd count that cannot be split evenly.
    for (const std::size_t count : {std::size_t(0), std::size_t(1), TwoThreadsFromItems - 1,
                                    TwoThreadsFromItems, std::size_t(100001)}) {
        SCOPED_TRACE(std::to_string(count) + " positions");
        // One byte per position lets two threads write neighbouring elements without a data race;
        // the packed bits of std::vector<bool> would not.
        std::vector<std::uint8_t> visits(count, 0);
        InTwoHalves(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) ++visits[i];
        });
        // Counts the entries that are exactly 1, so a skipped position (0) and a repeated one (2)
        // both fail.
        EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), std::ptrdiff_t(count));
    }
}

TEST(TwoThreadsTest, AnErrorOfEitherHalfIsPassedOnTheFirstHalfsFirst) {
    const std::size_t count = 50000;
    struct Case {
        bool firstFails;
        bool secondFails;
        const char* expected;
    };
    for (const Case& c :
         {Case{true, false, "first"}, Case{false, true, "second"}, Case{true, true, "first"}}) {
        std::size_t done = 0;
        try {
            InTwoHalves(count, [&](std::size_t begin, std::size_t end) {
                if (begin == 0 && c.firstFails) throw KavrelError("first");
                if (begin != 0 && c.secondFails) throw KavrelError("second");
                // Only the first half writes this, and it is read after InTwoHalves has ended, so
                // it needs no lock.
                if (begin == 0) done = end;
            });
            ADD_FAILURE() << "no error";
        } catch (const KavrelError& error) {
            EXPECT_STREQ(error.what(), c.expected);
        }
        if (!c.firstFails) {
            // An error in the second half must not cut the first short: it has still worked up to
            // 25000 of 50000.
            EXPECT_EQ(done, count / 2);
        }
    }
}

TEST(TwoThreadsTest, SortsAsStdSortDoes) {
    std::mt19937 random(3);
    for (const std::size_t count : {std::size_t(10), std::size_t(30001), std::size_t(200000)}) {
        std::vector<std::uint64_t> items(count);
        // The small range forces equal items: 10 items take values from 0 to 5, so at least four
        // are repeats.
        for (std::uint64_t& item : items) item = random() % (count / 2 + 1);
        std::vector<std::uint64_t> expected = items;
        std::sort(expected.begin(), expected.end());
        SortInTwoHalves(items.begin(), items.end(), std::less<>());
        EXPECT_EQ(items, expected) << count << " items";
    }
}
