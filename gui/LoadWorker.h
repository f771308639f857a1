// Loading a listing on a worker thread: progress and the result come back as queued signals.
#pragma once

#include "core/listing/Discovery.h"
#include "gui/TableModels.h"

#include <QObject>

#include <atomic>
#include <string>

class QThread;

namespace kavrel {

// What one load ended in.
struct LoadOutcome {
    enum class Kind { Loaded, Missing, Unreadable, Failed, Cancelled };
    Kind kind = Kind::Cancelled;
    SharedAnalysis analysis;  // for Loaded
    std::string message;      // the user's message for Missing, Unreadable and Failed
};

// Runs LoadListing for a discovery on its own thread, one load at a time. The signals are
// emitted from that thread and reach receivers of the window's thread queued, so a load never
// runs window code halfway through. Destroying the worker cancels a running load and waits.
class LoadWorker : public QObject {
    Q_OBJECT
public:
    explicit LoadWorker(QObject* parent = nullptr);
    ~LoadWorker() override;

    // Starts loading; a load still running is cancelled first and its result never arrives.
    void start(const DiscoveryResult& discovery);
    void cancel();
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
