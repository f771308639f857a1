// Discovering a project and loading its listing on a worker thread; results come back queued.
#include "gui/LoadWorker.h"

#include "core/listing/Engine.h"

#include <QThread>

#include <exception>

namespace kavrel {

// Registering the type lets Qt copy a LoadOutcome into a queued call to another thread.
LoadWorker::LoadWorker(QObject* parent) : QObject(parent) { qRegisterMetaType<LoadOutcome>(); }

LoadWorker::~LoadWorker() { stop(); }

// The flag only asks the load to end, so this blocks until the thread function has returned;
// deleting a QThread that still runs would abort the program.
void LoadWorker::stop() {
    if (!thread_) return;
    cancel_ = true;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void LoadWorker::cancel() { cancel_ = true; }

void LoadWorker::abandon() {
    // Counted up before the wait, so the ending load finds a different number and does not emit
    // finished.
    ++generation_;
    stop();
}

bool LoadWorker::isRunning() const { return thread_ && thread_->isRunning(); }

unsigned LoadWorker::start(const std::string& projectFileName, std::optional<DiscoveryResult> discovery) {
    stop();
    // Cleared only after stop() has joined the old thread, which would otherwise miss its
    // cancellation.
    cancel_ = false;
    const unsigned generation = ++generation_;
    thread_ = QThread::create([this, projectFileName, discovery = std::move(discovery), generation] {
        LoadOutcome outcome;
        outcome.load = generation;
        AnalysisOptions options;
        options.cancel = &cancel_;
        options.progress = [this](double share) { emit progressed(share); };
        try {
            if (discovery) {
                outcome.discovery = discovery;
            } else {
                // The registry and the definition file are read only for a listing that exists.
                outcome.discovery = DiscoverProject(projectFileName);
                outcome.discoveredAnew = true;
            }
            // The discovery is already in the outcome here, so a listing that turns out missing
            // still reports it.
            outcome.analysis =
                std::make_shared<const ListingAnalysis>(LoadListing(*outcome.discovery, options));
            outcome.kind = LoadOutcome::Kind::Loaded;
        } catch (const ListingUnavailable& unavailable) {
            outcome.kind = unavailable.reason() == ListingUnavailable::Reason::Missing
                               ? LoadOutcome::Kind::Missing
                               : LoadOutcome::Kind::Unreadable;
            outcome.message = unavailable.what();
        } catch (const AnalysisCancelled&) {
            outcome.kind = LoadOutcome::Kind::Cancelled;
        } catch (const std::exception& error) {
            outcome.kind = LoadOutcome::Kind::Failed;
            outcome.message = error.what();
        } catch (...) {
            // No exception may leave the thread function, as that would terminate the program.
            outcome.kind = LoadOutcome::Kind::Failed;
            outcome.message = "Unexpected error";
        }
        // A load replaced by a newer one says nothing.
        if (generation == generation_) emit finished(outcome);
    });
    thread_->start();
    // From 0, a start gives 1; an abandon then makes it 2, and the next start gives 3.
    return generation;
}

}  // namespace kavrel
