// The one quicksort scheme behind every ordering of the listing's tables and views.
#pragma once

#include "core/text/TwoThreads.h"

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>

namespace kavrel {

// One partition of the scheme below, over positions low..high: i ends after the left part's last
// position, j before the right part's first. The positions are looked at in blocks first: each
// position of a block is compared with the pivot and those where the scan would stop noted, with
// no branch on the comparison, and the stops of a left and a right block are swapped pair by pair
// as the scans would meet them. The scans stop at the same positions and swap the same pairs as
// one position at a time (a position is compared before any swap touches it), so the order is
// the same to the last swap; the scheme's own loop takes over where two blocks no longer fit
// between the scans, and from the last swap on it compares some positions twice, alike.
template <class Compare, class Swap>
void PartitionOfScheme(std::ptrdiff_t low, std::ptrdiff_t high, std::ptrdiff_t& iOut, std::ptrdiff_t& jOut,
                       Compare& compare, Swap& swap) {
    std::ptrdiff_t i = low;
    std::ptrdiff_t j = high;
    std::ptrdiff_t pivot = (low + high) / 2;
    // Blocks of a quarter of the range, from 8 to 64 positions: the deep parts of the sort, which
    // are short, take blocks too.
    constexpr std::ptrdiff_t mostBlock = 64;
    const std::ptrdiff_t block = std::clamp<std::ptrdiff_t>((high - low + 1) / 4, 8, mostBlock);
    unsigned char leftStops[mostBlock];   // offsets from leftBase of the left scan's stops
    unsigned char rightStops[mostBlock];  // offsets down from rightBase of the right scan's stops
    int leftCount = 0, leftNext = 0, rightCount = 0, rightNext = 0;
    std::ptrdiff_t leftBase = low, leftEnd = low;            // the left blocks scanned: [low, leftEnd)
    std::ptrdiff_t rightBase = high, rightStart = high + 1;  // the right blocks scanned: [rightStart, high]
    bool swapped = false;
    for (;;) {
        if (leftNext == leftCount) {
            if (rightStart - leftEnd < block) break;
            leftBase = leftEnd;
            leftCount = leftNext = 0;
            for (std::ptrdiff_t t = 0; t < block; ++t) {
                leftStops[leftCount] = static_cast<unsigned char>(t);
                leftCount += compare(leftBase + t, pivot) >= 0;
            }
            leftEnd += block;
            continue;
        }
        if (rightNext == rightCount) {
            if (rightStart - leftEnd < block) break;
            rightBase = rightStart - 1;
            rightCount = rightNext = 0;
            for (std::ptrdiff_t t = 0; t < block; ++t) {
                rightStops[rightCount] = static_cast<unsigned char>(t);
                rightCount += compare(rightBase - t, pivot) <= 0;
            }
            rightStart -= block;
            continue;
        }
        const std::ptrdiff_t x = leftBase + leftStops[leftNext++];
        const std::ptrdiff_t y = rightBase - rightStops[rightNext++];
        swap(x, y);
        if (pivot == x)
            pivot = y;
        else if (pivot == y)
            pivot = x;
        i = x + 1;
        j = y - 1;
        swapped = true;
    }
    if (!swapped || i <= j) {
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
    }
    iOut = i;
    jOut = j;
}

// Sorts positions low..high with a pivot that is compared where it lies and followed when it
// moves, recursing into the left part and looping over the right part. It is not stable: rows
// or entries that compare equal end where this very scheme leaves them, so every ordering of
// the program goes through here to give equal items the same relative order.
// compare(a, b) gives -1, 0 or +1 for the items now at positions a and b; swap(a, b) exchanges them.
template <class Compare, class Swap>
void QuickSortScheme(std::ptrdiff_t low, std::ptrdiff_t high, Compare& compare, Swap& swap) {
    std::ptrdiff_t i;
    do {
        std::ptrdiff_t j;
        PartitionOfScheme(low, high, i, j, compare, swap);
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
    constexpr std::ptrdiff_t twoThreadsFrom = 20000;
    if (high - low < twoThreadsFrom || !SecondProcessor()) {
        QuickSortScheme(low, high, compare, swap);
        return;
    }
    std::ptrdiff_t i = low;
    std::ptrdiff_t j = high;
    PartitionOfScheme(low, high, i, j, compare, swap);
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
