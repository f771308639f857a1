// Loading a project (the engine's one load) on a worker thread; results come back queued.
#pragma once

#include "core/listing/Progress.h"
#include "core/project/ProjectLoad.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

class QThread;

namespace kavrel {

// What one load ended in.
struct LoadOutcome {
    enum class Kind { Loaded, Missing, Unreadable, Failed, Cancelled };
    Kind kind = Kind::Cancelled;
    unsigned number = 0;  // the load's number, which LoadWorker::start gave it
    // What the load made (with its discovery and warnings also when the listing could not be
    // had); null when it was cancelled, or stopped before its discovery was made.
    SharedProject project;
    std::string message;  // the user's message for Missing, Unreadable and Failed
};

// The engine's load (LoadProject) on the calling thread, with a discovery for a reload (none: made
// anew); every error ends in the outcome, none leaves.
LoadOutcome OutcomeOfLoad(const std::string& projectFileName, std::optional<DiscoveryResult> discovery,
                          const AnalysisOptions& options);

// A load started with the program, on a thread of its own, before the toolkit and the window
// are made: the listing of the command line's project is read meanwhile. The session's worker
// takes it over (LoadWorker::start).
class EarlyLoad {
public:
    static std::shared_ptr<EarlyLoad> start(const std::string& projectFileName);
    ~EarlyLoad();

    const std::string& projectFileName() const { return projectFileName_; }
    void cancel() { cancel_ = true; }
    // Waits for the outcome, telling `progress` the share done about every 50 ms meanwhile.
    LoadOutcome wait(const std::function<void(double)>& progress);

private:
    explicit EarlyLoad(std::string projectFileName) : projectFileName_(std::move(projectFileName)) {}

    std::string projectFileName_;
    std::atomic<bool> cancel_{false};
    std::atomic<double> share_{0.0};
    std::future<LoadOutcome> outcome_;
};

// Runs the load on its own thread, one load at a time. The signals are emitted from that
// thread and reach receivers of the window's thread queued, so a load never runs window code
// halfway through. Destroying the worker cancels a running load and waits.
class LoadWorker : public QObject {
    Q_OBJECT
public:
    explicit LoadWorker(QObject* parent = nullptr);
    ~LoadWorker() override;

    // Starts loading; a load still running is cancelled first and its result never arrives.
    // Without a discovery the project file is read and discovered first (device, compiler folder,
    // register names), on the same thread. An early load of the same project, without a
    // discovery, is waited for instead of loading again. Gives the load's number, which its
    // outcome carries.
    unsigned start(const std::string& projectFileName, std::optional<DiscoveryResult> discovery,
                   std::shared_ptr<EarlyLoad> early = nullptr);
    // Ends a running load and waits for its thread; its result never arrives.
    void abandon();

signals:
    // The share done, 0 to 1, at most about every 50 ms.
    void progressed(double share);
    void finished(const kavrel::LoadOutcome& outcome);

private:
    void stop();

    QThread* thread_ = nullptr;
    std::shared_ptr<EarlyLoad> early_;
    std::atomic<bool> cancel_{false};
    // Counts the loads (the last one's is the number of the load running), so that a cancelled
    // load's queued result is recognised and dropped.
    std::atomic<unsigned> loadCount_{0};
};

}  // namespace kavrel

Q_DECLARE_METATYPE(kavrel::LoadOutcome)
