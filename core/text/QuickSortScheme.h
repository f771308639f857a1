// The one quicksort scheme behind every ordering of the listing's tables and views.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>

namespace kavrel {

// Sorts positions low..high with a pivot that is compared where it lies and followed when it
// moves, recursing into the left part and looping over the right part. It is not stable: rows
// or entries that compare equal end where this very scheme leaves them, so every ordering of
// the program goes through here to give equal items the same relative order.
// compare(a, b) gives -1, 0 or +1 for the items now at positions a and b; swap(a, b) exchanges them.
template <class Compare, class Swap>
void QuickSortScheme(std::ptrdiff_t low, std::ptrdiff_t high, Compare& compare, Swap& swap) {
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
        if (low < j) QuickSortScheme(low, j, compare, swap);
        low = i;
    } while (i < high);
}

// The same scheme, its two parts after the first partition sorted at once on two threads: each
// part's positions are touched only by its own thread, and each part ends as the scheme alone
// leaves it, so the order is the same to the last swap. compare and swap must allow calls for
// positions of the two parts at the same time. Short ranges stay on the calling thread.
template <class Compare, class Swap>
void QuickSortSchemeOnTwoThreads(std::ptrdiff_t low, std::ptrdiff_t high, Compare& compare, Swap& swap) {
    constexpr std::ptrdiff_t TwoThreadsFrom = 20000;
    if (high - low < TwoThreadsFrom) {
        QuickSortScheme(low, high, compare, swap);
        return;
    }
    std::ptrdiff_t i = low;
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
    std::thread left;
    if (low < j) {
        try {
            left = std::thread([low, j, &compare, &swap] { QuickSortScheme(low, j, compare, swap); });
        } catch (const std::system_error&) {
            QuickSortScheme(low, j, compare, swap);  // no thread to be had: one after the other
        }
    }
    if (i < high) QuickSortScheme(i, high, compare, swap);
    if (left.joinable()) left.join();
}

}  // namespace kavrel
