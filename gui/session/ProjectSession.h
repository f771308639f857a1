// The project the window shows: the one value its load made, the load, the watch of its listing,
// build log and named call targets, and the comparisons with a baseline.
#pragma once

#include "core/listing/Discovery.h"
#include "core/reports/TextReports.h"
#include "gui/session/LoadWorker.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QThread;
class QTimer;

namespace kavrel {

// Why a load runs: the one that opens a project, or a reload (F5, Reload, or, automatic, the next
// build's), which reads the listing of the same project again.
struct LoadCause {
    bool reload = false;
    bool automatic = false;
};

// What the window tells of a load that ended: its status ("Reloaded at 14:03:27" for a reload, by
// F5 or by the next build; the first load of a project says nothing) and its message (why the
// listing could not be had; none for a reload that came by itself: the compiler may still be
// writing the listing, or a build was stopped, so the strip above the tables it keeps says so, and
// the next change tries again).
struct LoadNews {
    std::string status;
    std::string message;
};
LoadNews NewsOf(const LoadOutcome& outcome, const LoadCause& cause);

// One project at a time. The load (the engine's one load) runs on a worker thread, and so do
// comparisons; the window observes the signals, which always arrive on the window's thread, and
// never sees a half-made result. The project loaded is one immutable value, shared: the rows a
// view shows hold its analysis too.
class ProjectSession : public QObject {
    Q_OBJECT
public:
    explicit ProjectSession(QObject* parent = nullptr);
    ~ProjectSession() override;

    // Opens a project (a running load is cancelled). With no project open it is the project at
    // once: the analysis goes, the discovery is made anew, the listing is loaded and watched.
    // With one open, the other is loaded beside it and becomes the project only once its listing
    // was read; one whose listing cannot be had leaves the project open as it was (its analysis,
    // its watch, its comparisons), and its load's end says why. An empty name closes the project.
    // A load of the same project started with the program is taken over.
    void open(const std::string& projectFileName, std::shared_ptr<EarlyLoad> early = nullptr);
    // Reads the listing again at once (F5, Reload); false when there is no project or a load runs.
    bool reload();
    // Reads the baseline and compares it with the project shown (as it was loaded, its build log
    // too), off the window's thread; false when there is no analysis or a comparison runs.
    bool compare(const std::string& baselinePath);
    // Ends a running load (its result never arrives) and waits for a comparison to end (its
    // result never arrives either). The session stays usable.
    void stop();

    const std::string& projectFileName() const { return projectFileName_; }
    bool hasProject() const { return !projectFileName_.empty(); }
    // The project shown: the last load that analysed its listing (null before one, after F5 or a
    // first load whose listing could not be analysed, and for another project opened at once).
    // Its analysis, discovery, build log, fill, staleness and unit totals belong together.
    const SharedProject& project() const { return shown_; }
    // The analysis of the project shown (null with it).
    SharedAnalysis analysis() const { return shown_ ? shown_->listing : nullptr; }
    // The discovery of the last load, whatever it ended in (empty before it).
    const DiscoveryResult& discovery() const;
    // Why the project shown is not the listing as it stands: the message of the last load of the
    // project open that could not read or analyse its listing (project() then holds the last load
    // that could, if any); empty once a load could, and for another project.
    const std::string& listingProblem() const { return listingProblem_; }
    // The project whose load runs to open it beside the project open; empty for none.
    const std::string& openingProjectFileName() const { return opening_; }
    bool isLoading() const;
    bool isComparing() const { return comparison_ != nullptr; }

    // The watcher, for tests that drive it.
    QFileSystemWatcher* watcher() const { return watcher_; }

signals:
    // Another project was opened (or none): its name. Opened at once, it has no analysis yet;
    // opened beside the one before, analysisChanged follows with its analysis.
    void projectChanged(const QString& projectFileName);
    // A load began, for the reason given.
    void loadStarted(kavrel::LoadCause cause);
    // The share of the load done, 0 to 1, once the load has run long enough to show it.
    void progressed(double share);
    // The project shown changed (project()): a load's result, or none after an error or another
    // project.
    void analysisChanged(const kavrel::SharedProject& project);
    // A load ended; `outcome` says how (its message is the user's), `cause` as for loadStarted.
    // An open beside the project open whose listing could not be had ends here too, with the
    // project open unchanged.
    void loadFinished(const kavrel::LoadOutcome& outcome, kavrel::LoadCause cause);
    // A problem that did not stop the load (a definition file that cannot be read).
    void warning(const QString& text);
    void comparisonFinished(const kavrel::TextReport& report);
    void comparisonFailed(const QString& message);

private:
    void startLoad(bool automatic, std::shared_ptr<EarlyLoad> early = nullptr);
    // Makes `projectFileName` the project open: the watch, the discovery and the comparison of
    // the one before end.
    void adopt(const std::string& projectFileName);
    void show(SharedProject project);
    void loadEnded(const LoadOutcome& outcome);
    void watchListing();
    void listingMayHaveChanged();
    void reloadIfChanged();
    // The sizes and times of the listing and the build log: a change of either is the next build.
    QString buildSignature() const;

    std::string projectFileName_;
    std::string listingFileName_;   // the project's path with ".lst", known before any discovery
    std::string buildLogFileName_;  // and with ".log"
    std::string callsFileName_;     // and with ".calls": the named targets of its pointer calls
    SharedProject shown_;           // the project shown
    SharedProject lastLoad_;   // the last load's value, whatever it ended in: its discovery serves reloads
    bool loadedOnce_ = false;  // a load of this project has started: every later one is a reload
    LoadCause cause_;          // of the load running
    QString loadedSignature_;
    std::string listingProblem_;
    // The project loaded beside the one open, to open once its listing was read; empty for none.
    std::string opening_;
    // Its listing's and build log's signature when its load began.
    QString openingSignature_;
    QElapsedTimer loadClock_;
    unsigned awaitedLoad_ = 0;  // the number of the load whose result is awaited; 0 for none
    LoadWorker* worker_;
    QFileSystemWatcher* watcher_;
    QTimer* reloadTimer_;
    QThread* comparison_ = nullptr;
    unsigned comparisonCount_ = 0;
    unsigned runningComparison_ = 0;  // the number of the comparison whose thread is comparison_
    unsigned awaitedComparison_ = 0;  // the comparison whose result is still wanted; 0 for none
};

}  // namespace kavrel

Q_DECLARE_METATYPE(kavrel::TextReport)
Q_DECLARE_METATYPE(kavrel::LoadCause)
