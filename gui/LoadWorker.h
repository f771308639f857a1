// Discovering a project and loading its listing on a worker thread; results come back queued.
#pragma once

#include "core/listing/Discovery.h"
#include "gui/AnalysisRows.h"

#include <QObject>

#include <atomic>
#include <optional>
#include <string>

class QThread;

namespace kavrel {

// What one load ended in.
struct LoadOutcome {
    enum class Kind { Loaded, Missing, Unreadable, Failed, Cancelled };
    Kind kind = Kind::Cancelled;
    unsigned load = 0;  // the number LoadWorker::start gave the load
    // The discovery the load used: made anew on this load, or the one it was given.
    std::optional<DiscoveryResult> discovery;
    bool discoveredAnew = false;
    SharedAnalysis analysis;  // for Loaded
    std::string message;      // the user's message for Missing, Unreadable and Failed
};

// Runs the discovery of a project (unless one is given) and LoadListing on its own thread, one
// load at a time. The signals are emitted from that thread and reach receivers of the window's
// thread queued, so a load never runs window code halfway through. Destroying the worker cancels
// a running load and waits.
class LoadWorker : public QObject {
    Q_OBJECT
public:
    explicit LoadWorker(QObject* parent = nullptr);
    ~LoadWorker() override;

    // Starts loading; a load still running is cancelled first and its result never arrives.
    // Without a discovery the project file is discovered first (device, compiler folder,
    // register names), on the same thread. Gives the load's number, which its outcome carries.
    unsigned start(const std::string& projectFileName, std::optional<DiscoveryResult> discovery);
    void cancel();
    // Ends a running load and waits for its thread; its result never arrives.
    void abandon();
    bool isRunning() const;

signals:
    // The share done, 0 to 1, at most about every 50 ms.
    void progressed(double share);
    void finished(const kavrel::LoadOutcome& outcome);

private:
    void stop();

    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_{false};
    // Counts the loads, so that a cancelled load's queued result is recognised and dropped.
    std::atomic<unsigned> generation_{0};
};

}  // namespace kavrel

Q_DECLARE_METATYPE(kavrel::LoadOutcome)
