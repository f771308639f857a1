// Tests of the quicksort scheme on two threads: the very order of the scheme on one, equal items included.
#include "core/text/QuickSortScheme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace kavrel;

namespace {

struct Item {
    std::uint32_t key;
    std::uint32_t origin;  // tells equal keys apart
};

template <class Sort>
std::vector<Item> Sorted(std::vector<Item> items, Sort sort) {
    auto compare = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
        const std::uint32_t x = items[std::size_t(a)].key;
        const std::uint32_t y = items[std::size_t(b)].key;
        return x < y ? -1 : (y < x ? 1 : 0);
    };
    auto swap = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
        std::swap(items[std::size_t(a)], items[std::size_t(b)]);
    };
    sort(std::ptrdiff_t(0), std::ptrdiff_t(items.size()) - 1, compare, swap);
    return items;
}

// The scheme as it is written down, one position at a time: what the program's sort must give.
template <class Compare, class Swap>
void PlainScheme(std::ptrdiff_t low, std::ptrdiff_t high, Compare& compare, Swap& swap) {
    std::ptrdiff_t i;
    do {
        i = low;
        std::ptrdiff_t j = high;
        std::ptrdiff_t pivot = (low + high) / 2;
        do {
            while (compare(i, pivot) < 0) ++i;
            while (compare(j, pivot) > 0) --j;
            if (i <= j) {
                swap(i, j);
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (low < j) PlainScheme(low, j, compare, swap);
        low = i;
    } while (i < high);
}

}  // namespace

TEST(QuickSortSchemeTest, LeavesEveryItemWhereTheSchemeWrittenDownLeavesIt) {
    // Every size up to a few blocks and some larger, with few distinct keys (many equal items),
    // many, in order, in reverse order, and organ pipes: equal items end where the scheme one
    // position at a time leaves them.
    std::mt19937 random(9);
    for (std::size_t size = 2; size < 3000; size += size < 300 ? 1 : 97) {
        for (const std::uint32_t keys : {0u, 1u, 2u, 3u, 17u, 1000000u}) {
            std::vector<Item> items(size);
            for (std::size_t i = 0; i < size; ++i) {
                const std::uint32_t shaped = keys == 0
                                                 ? std::uint32_t(size % 3 == 0   ? i
                                                                 : size % 3 == 1 ? size - i
                                                                                 : std::min(i, size - i))
                                                 : std::uint32_t(random() % keys);
                items[i] = Item{shaped, std::uint32_t(i)};
            }
            const std::vector<Item> plain = Sorted(items, [](auto low, auto high, auto& compare, auto& swap) {
                PlainScheme(low, high, compare, swap);
            });
            const std::vector<Item> sorted =
                Sorted(items, [](auto low, auto high, auto& compare, auto& swap) {
                    QuickSortScheme(low, high, compare, swap);
                });
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ(sorted[i].origin, plain[i].origin)
                    << "size " << size << ", keys " << keys << ", at " << i;
        }
    }
}

TEST(QuickSortSchemeTest, TwoThreadsLeaveEveryItemWhereOneLeavesIt) {
    // Short tables (one thread) and long ones (two), with few distinct keys (many equal items), many,
    // already in order and in reverse order.
    std::mt19937 random(5);
    struct Case {
        std::size_t size;
        std::uint32_t distinctKeys;  // 0: keys in order, the reverse on odd sizes
    };
    for (const Case& c : {Case{2, 2}, Case{1000, 3}, Case{19999, 7}, Case{20001, 2}, Case{50000, 5},
                          Case{80000, 1000000}, Case{60000, 0}, Case{60001, 0}}) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", keys " + std::to_string(c.distinctKeys));
        std::vector<Item> items(c.size);
        for (std::size_t i = 0; i < c.size; ++i) {
            const std::uint32_t inOrder = c.size % 2 == 0 ? std::uint32_t(i) : std::uint32_t(c.size - i);
            items[i] = Item{c.distinctKeys == 0 ? inOrder : std::uint32_t(random() % c.distinctKeys),
                            std::uint32_t(i)};
        }
        const std::vector<Item> one = Sorted(items, [](auto low, auto high, auto& compare, auto& swap) {
            PlainScheme(low, high, compare, swap);
        });
        const std::vector<Item> two = Sorted(items, [](auto low, auto high, auto& compare, auto& swap) {
            QuickSortSchemeOnTwoThreads(low, high, compare, swap);
        });
        ASSERT_EQ(one.size(), two.size());
        for (std::size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(two[i].origin, one[i].origin) << "at " << i;
            if (i > 0) {
                ASSERT_LE(one[i - 1].key, one[i].key) << "at " << i;
            }
        }
    }
}
