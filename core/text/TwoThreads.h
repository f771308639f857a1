// Work over a long table split in two halves that run at once, on the calling thread and one more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>
#include <system_error>
#include <thread>

namespace kavrel {

// Below this many items a table is worked on by the calling thread alone: a thread's start costs
// more than it saves.
inline constexpr std::size_t TwoThreadsFromItems = 20000;

// The processors this program may run on (as the system's affinity allows it), at least 1.
std::size_t AvailableProcessors();
// Whether a second thread can run beside this one: a second processor is there. With one, two
// threads would take turns on it and only lose.
inline bool SecondProcessor() {
    static const bool second = AvailableProcessors() >= 2;
    return second;
}

// Runs first() on a second thread and second() on the calling one, at once: the two must allow
// that. What they throw is passed on, first()'s error before second()'s; without a thread to be
// had, or without a second processor, the two run one after the other here.
template <class First, class Second>
void BothAtOnce(const First& first, const Second& second) {
    if (!SecondProcessor()) {
        first();
        second();
        return;
    }
    std::exception_ptr firstError;
    std::thread thread;
    try {
        thread = std::thread([&] {
            try {
                first();
            } catch (...) {
                firstError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        first();
        second();
        return;
    }
    std::exception_ptr secondError;
    try {
        second();
    } catch (...) {
        secondError = std::current_exception();
    }
    thread.join();
    if (firstError) std::rethrow_exception(firstError);
    if (secondError) std::rethrow_exception(secondError);
}

// first() and second() for a table of `items`: at once (BothAtOnce) for a long one, one after
// the other for one shorter than TwoThreadsFromItems.
template <class First, class Second>
void BothAtOnceFor(std::size_t items, const First& first, const Second& second) {
    if (items < TwoThreadsFromItems || !SecondProcessor()) {
        first();
        second();
        return;
    }
    BothAtOnce(first, second);
}

// Runs work(begin, end) over the positions [0, count): a long range as [0, count / 2) and the
// rest at once (BothAtOnce), so work must allow calls for disjoint ranges at the same time.
template <class Work>
void InTwoHalves(std::size_t count, const Work& work) {
    if (count < TwoThreadsFromItems || !SecondProcessor()) {
        work(std::size_t(0), count);
        return;
    }
    const std::size_t half = count / 2;
    BothAtOnce([&] { work(std::size_t(0), half); }, [&] { work(half, count); });
}

// std::sort of [begin, end) by less, its two halves sorted at once and then merged. Items that
// compare equal may end in another order than std::sort alone leaves them: only for orders where
// that does not matter (equal items alike, or only their rank used).
template <class Iterator, class Less>
void SortInTwoHalves(Iterator begin, Iterator end, Less less) {
    const std::size_t count = std::size_t(std::distance(begin, end));
    if (count < TwoThreadsFromItems || !SecondProcessor()) {
        std::sort(begin, end, less);
        return;
    }
    const Iterator middle = begin + std::ptrdiff_t(count / 2);
    BothAtOnce([&] { std::sort(begin, middle, less); }, [&] { std::sort(middle, end, less); });
    std::inplace_merge(begin, middle, end, less);
}

}  // namespace kavrel
