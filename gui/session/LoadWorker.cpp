// Loading a project (the engine's one load) on a worker thread; results come back queued.
#include "gui/session/LoadWorker.h"

#include <QThread>

#include <chrono>
#include <exception>
#include <new>

namespace kavrel {

LoadOutcome OutcomeOfLoad(const std::string& projectFileName, std::optional<DiscoveryResult> discovery,
                          const AnalysisOptions& options) {
    LoadOutcome outcome;
    try {
        ProjectLoadOptions load;
        load.discovered = std::move(discovery);
        load.analysis = options;
        outcome.project = std::make_shared<const ProjectAnalysis>(LoadProject(projectFileName, load));
        const std::optional<ListingFailure>& failure = outcome.project->failure;
        // The call graph is finished on this thread's time, not the window's: the window never waits.
        if (!failure) outcome.project->calls();
        if (!failure) {
            outcome.kind = LoadOutcome::Kind::Loaded;
            return outcome;
        }
        outcome.message = failure->message;
        switch (failure->kind) {
            case ListingFailure::Kind::Missing:
                outcome.kind = LoadOutcome::Kind::Missing;
                break;
            case ListingFailure::Kind::Unreadable:
            case ListingFailure::Kind::NotAListing:
                outcome.kind = LoadOutcome::Kind::Unreadable;
                break;
            case ListingFailure::Kind::Unanalysable:
                outcome.kind = LoadOutcome::Kind::Failed;
                break;
        }
    } catch (const AnalysisCancelled&) {
        outcome.kind = LoadOutcome::Kind::Cancelled;
    } catch (const std::bad_alloc&) {
        // Whatever the load held is given back with its outcome: the window goes on without it.
        outcome = LoadOutcome();
        outcome.kind = LoadOutcome::Kind::Failed;
        outcome.message = OutOfMemoryMessage("the project \"" + projectFileName + "\"");
    } catch (const std::exception& error) {
        outcome.kind = LoadOutcome::Kind::Failed;
        outcome.message = error.what();
    } catch (...) {
        outcome.kind = LoadOutcome::Kind::Failed;
        outcome.message = "Unexpected error";
    }
    return outcome;
}

std::shared_ptr<EarlyLoad> EarlyLoad::start(const std::string& projectFileName) {
    std::shared_ptr<EarlyLoad> early(new EarlyLoad(projectFileName));
    EarlyLoad* load = early.get();
    // The thread uses only the object, which waits for it before it goes.
    early->outcome_ = std::async(std::launch::async, [load] {
        AnalysisOptions options;
        options.cancel = &load->cancel_;
        options.progress = [load](double share) { load->share_ = share; };
        return OutcomeOfLoad(load->projectFileName_, std::nullopt, options);
    });
    return early;
}

EarlyLoad::~EarlyLoad() {
    cancel();
    if (outcome_.valid()) outcome_.wait();
}

LoadOutcome EarlyLoad::wait(const std::function<void(double)>& progress) {
    if (!outcome_.valid()) return LoadOutcome();  // taken already: a cancelled load
    while (outcome_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (progress) progress(share_);
    }
    return outcome_.get();
}

LoadWorker::LoadWorker(QObject* parent) : QObject(parent) { qRegisterMetaType<LoadOutcome>(); }

LoadWorker::~LoadWorker() { stop(); }

void LoadWorker::stop() {
    if (!thread_) return;
    cancel_ = true;
    if (early_) early_->cancel();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    early_.reset();
}

void LoadWorker::abandon() {
    ++loadCount_;
    stop();
}

unsigned LoadWorker::start(const std::string& projectFileName, std::optional<DiscoveryResult> discovery,
                           std::shared_ptr<EarlyLoad> early) {
    stop();
    cancel_ = false;
    // An early load serves only the first load of its own project.
    if (early && (discovery || early->projectFileName() != projectFileName)) early.reset();
    early_ = early;
    const unsigned number = ++loadCount_;
    thread_ = QThread::create([this, projectFileName, discovery = std::move(discovery), early, number] {
        const auto progress = [this](double share) { emit progressed(share); };
        LoadOutcome outcome;
        if (early) {
            outcome = early->wait(progress);
        } else {
            AnalysisOptions options;
            options.cancel = &cancel_;
            options.progress = progress;
            outcome = OutcomeOfLoad(projectFileName, discovery, options);
        }
        outcome.number = number;
        // A load replaced by a newer one says nothing.
        if (number != loadCount_) return;
        try {
            emit finished(outcome);
        } catch (const std::bad_alloc&) {
            // Not even the outcome's copy for the window could be had: its memory goes, and a small
            // one says why, so that the window is not left waiting.
            const std::string message = OutOfMemoryMessage("the project \"" + projectFileName + "\"");
            outcome = LoadOutcome();
            outcome.kind = LoadOutcome::Kind::Failed;
            outcome.number = number;
            outcome.message = message;
            try {
                emit finished(outcome);
            } catch (const std::bad_alloc&) {
            }
        }
    });
    thread_->start();
    return number;
}

}  // namespace kavrel
