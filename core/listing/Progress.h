// Progress reports and cancellation for long work of the engine, with no tie to any event loop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>

namespace kavrel {

class CodeLineObserver;

// What a caller may hand to a long analysis: a progress callback (called from the analysing
// thread, at most about every 50 ms, with the share done from 0 to 1), a flag that, once set
// from any thread, makes the analysis stop with AnalysisCancelled, and an observer of the code
// part's lines (ListingParser.h; called on the thread that gathers the labels).
struct AnalysisOptions {
    std::function<void(double share)> progress;
    const std::atomic<bool>* cancel = nullptr;
    CodeLineObserver* codeLines = nullptr;
};

// Thrown when the cancel flag was seen set; nothing of the analysis is kept.
class AnalysisCancelled : public std::runtime_error {
public:
    AnalysisCancelled() : std::runtime_error("The analysis was cancelled.") {}
};

// Counts steps of the work in phases and turns them into progress calls and cancel checks. It
// looks at the clock and the flag only every 4096 steps, so a step per listing line costs little.
class ProgressTicker {
public:
    explicit ProgressTicker(const AnalysisOptions& options) : options_(options) {}

    // The phase that starts now covers the shares from `begin` up to `begin + width`.
    void beginPhase(double begin, double width, std::size_t steps) {
        begin_ = begin;
        width_ = width;
        steps_ = steps == 0 ? 1 : steps;
        check(0);
    }
    // One step of the current phase, `done` steps of it having been made.
    void step(std::size_t done) {
        if ((++counter_ & 4095) == 0) check(done);
    }
    // `count` steps at once, `done` steps of the phase having been made after them.
    void steps(std::size_t count, std::size_t done) {
        const std::size_t before = counter_;
        counter_ += count;
        if ((before >> 12) != (counter_ >> 12)) check(done);
    }
    const AnalysisOptions& options() const { return options_; }

    // The end of the work: a last progress call with the whole share.
    void finish() {
        if (options_.progress) options_.progress(1.0);
    }

private:
    void check(std::size_t done) {
        if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) {
            throw AnalysisCancelled();
        }
        if (!options_.progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport_ < std::chrono::milliseconds(50)) return;
        lastReport_ = now;
        const double share = begin_ + width_ * double(done < steps_ ? done : steps_) / double(steps_);
        options_.progress(share);
    }

    const AnalysisOptions& options_;
    double begin_ = 0;
    double width_ = 1;
    std::size_t steps_ = 1;
    std::size_t counter_ = 0;
    std::chrono::steady_clock::time_point lastReport_{};
};

}  // namespace kavrel
