// The project the window shows: the one value its load made, the load, the watch of its listing
// and build log, and the comparisons with a baseline.
#include "gui/session/ProjectSession.h"

#include "core/calls/CallTargets.h"
#include "core/project/Baseline.h"
#include "gui/models/QtText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <exception>
#include <new>
#include <utility>

namespace kavrel {

namespace {

// A load that takes longer than this shows its progress.
constexpr int ProgressDelayMs = 300;
// The next build rewrites the listing: once it has stayed unchanged this long it is read again.
constexpr int SettleMs = 500;

QString BuildSignatureOf(const std::string& listingFileName, const std::string& buildLogFileName,
                         const std::string& callsFileName);

}  // namespace

ProjectSession::ProjectSession(QObject* parent) : QObject(parent) {
    qRegisterMetaType<TextReport>();
    qRegisterMetaType<SharedProject>();
    qRegisterMetaType<LoadCause>();
    worker_ = new LoadWorker(this);
    connect(worker_, &LoadWorker::finished, this, &ProjectSession::loadEnded);
    connect(worker_, &LoadWorker::progressed, this, [this](double share) {
        if (loadClock_.isValid() && loadClock_.elapsed() >= ProgressDelayMs) emit progressed(share);
    });
    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(SettleMs);
    connect(reloadTimer_, &QTimer::timeout, this, &ProjectSession::reloadIfChanged);
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &ProjectSession::listingMayHaveChanged);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &ProjectSession::listingMayHaveChanged);
}

ProjectSession::~ProjectSession() { stop(); }

void ProjectSession::stop() {
    // The load goes first: its thread must not report to a session half destroyed.
    awaitedLoad_ = 0;
    opening_.clear();
    worker_->abandon();
    reloadTimer_->stop();
    if (comparison_) {
        // The comparison cannot be cut short; its result is dropped.
        comparison_->wait();
        delete comparison_;
        comparison_ = nullptr;
    }
    runningComparison_ = 0;
    awaitedComparison_ = 0;
}

bool ProjectSession::isLoading() const { return awaitedLoad_ != 0; }

const DiscoveryResult& ProjectSession::discovery() const {
    static const DiscoveryResult none;
    return lastLoad_ ? lastLoad_->discovery : none;
}

void ProjectSession::show(SharedProject project) {
    shown_ = std::move(project);
    emit analysisChanged(shown_);
}

void ProjectSession::open(const std::string& projectFileName, std::shared_ptr<EarlyLoad> early) {
    // A reload given up leaves the listing to be read again.
    if (isLoading() && opening_.empty()) loadedSignature_.clear();
    worker_->abandon();
    awaitedLoad_ = 0;
    opening_.clear();
    if (hasProject() && !projectFileName.empty()) {
        // Loaded beside the project open, which stays watched meanwhile: a project whose listing
        // cannot be had is said and leaves the window on the one it shows.
        opening_ = projectFileName;
        const ProjectFile named = ProjectFileNamed(opening_);
        openingSignature_ = BuildSignatureOf(named.listingFileName(), named.buildLogFileName(),
                                             CallTargetsFileNameFor(opening_));
        cause_ = LoadCause{};
        loadClock_.start();
        emit loadStarted(cause_);
        awaitedLoad_ = worker_->start(opening_, std::nullopt, std::move(early));
        return;
    }
    adopt(projectFileName);
    if (shown_) show(nullptr);
    if (hasProject()) startLoad(false, std::move(early));
}

void ProjectSession::adopt(const std::string& projectFileName) {
    reloadTimer_->stop();
    // The watch of the last project's listing ends; a comparison of it says nothing any more.
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    awaitedComparison_ = 0;
    projectFileName_ = projectFileName;
    // Known from the name alone, before the load reads anything: what the watch follows.
    const ProjectFile named = ProjectFileNamed(projectFileName_);
    listingFileName_ = hasProject() ? named.listingFileName() : std::string();
    buildLogFileName_ = named.buildLogFileName();
    callsFileName_ = CallTargetsFileNameFor(projectFileName_);
    lastLoad_.reset();
    listingProblem_.clear();
    loadedOnce_ = false;
    loadedSignature_.clear();
    emit projectChanged(ToQt(projectFileName_));
}

bool ProjectSession::reload() {
    if (!hasProject() || isLoading()) return false;
    startLoad(false);
    return true;
}

void ProjectSession::startLoad(bool automatic, std::shared_ptr<EarlyLoad> early) {
    // The load that opens a project is no reload; every one after it is, F5's or the next build's.
    cause_ = LoadCause{loadedOnce_, automatic};
    loadedOnce_ = true;
    loadedSignature_ = buildSignature();
    loadClock_.start();
    emit loadStarted(cause_);
    // A discovery made before the listing existed read neither the registry nor the definition
    // file: it is made again.
    std::optional<DiscoveryResult> known;
    if (lastLoad_ && lastLoad_->discovery.listingExists) known = lastLoad_->discovery;
    awaitedLoad_ = worker_->start(projectFileName_, known, std::move(early));
}

void ProjectSession::loadEnded(const LoadOutcome& outcome) {
    // A load given up (another project opened) may have sent its result just before.
    if (outcome.number != awaitedLoad_) return;
    awaitedLoad_ = 0;
    const LoadCause cause = cause_;
    loadClock_.invalidate();
    if (!opening_.empty()) {
        const std::string opened = std::exchange(opening_, std::string());
        if (outcome.kind != LoadOutcome::Kind::Loaded) {
            // The project open stays as it was; a build of it meanwhile is read now.
            if (hasProject() && buildSignature() != loadedSignature_) reloadTimer_->start();
            emit loadFinished(outcome, cause);
            return;
        }
        adopt(opened);
        loadedOnce_ = true;
        loadedSignature_ = openingSignature_;
    }
    if (outcome.project) lastLoad_ = outcome.project;
    switch (outcome.kind) {
        case LoadOutcome::Kind::Loaded:
            listingProblem_.clear();
            show(outcome.project);
            break;
        case LoadOutcome::Kind::Failed:
            listingProblem_ = outcome.message;
            // The next build's reload keeps the tables of the last listing read, as for one that
            // cannot be read; F5 and the first load leave nothing of a listing that failed.
            if (!cause.automatic) show(nullptr);
            break;
        case LoadOutcome::Kind::Missing:
        case LoadOutcome::Kind::Unreadable:
            // The tables of the last load stay: the compiler may still be writing the listing.
            listingProblem_ = outcome.message;
            break;
        case LoadOutcome::Kind::Cancelled:
            break;
    }
    watchListing();
    // Said once per discovery, not on every reload.
    if (outcome.project && outcome.project->discoveredAnew &&
        !outcome.project->discovery.definitionError.empty())
        emit warning(ToQt(outcome.project->discovery.definitionError));
    emit loadFinished(outcome, cause);
}

bool ProjectSession::compare(const std::string& baselinePath) {
    if (!shown_ || comparison_) return false;
    const unsigned number = ++comparisonCount_;
    runningComparison_ = number;
    awaitedComparison_ = number;
    // The thread holds its own share of the project: a reload meanwhile does not free it.
    comparison_ = QThread::create([this, number, baselinePath, now = shown_] {
        std::optional<TextReport> report;
        std::string failure;
        try {
            report = ComparisonReport(baselinePath, *now);
        } catch (const std::bad_alloc&) {
            failure = OutOfMemoryMessage("the comparison with baseline \"" + baselinePath + "\"");
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "Unexpected error";
        }
        QMetaObject::invokeMethod(
            this,
            [this, number, report = std::move(report), failure] {
                // A comparison given up (stop) was cleared away already.
                if (comparison_ && runningComparison_ == number) {
                    comparison_->wait();
                    delete comparison_;
                    comparison_ = nullptr;
                    runningComparison_ = 0;
                }
                // Another project opened meanwhile: the result is of no use any more.
                if (number != awaitedComparison_) return;
                awaitedComparison_ = 0;
                if (report)
                    emit comparisonFinished(*report);
                else
                    emit comparisonFailed(ToQt(failure));
            },
            Qt::QueuedConnection);
    });
    comparison_->start();
    return true;
}

namespace {

QString FileSignature(const std::string& fileName) {
    const QFileInfo file(ToQt(fileName));
    if (fileName.empty() || !file.exists()) return QStringLiteral("-");
    return QString::number(file.size()) + QLatin1Char(' ') +
           QString::number(file.lastModified().toMSecsSinceEpoch());
}

// The sizes and times of a listing and its build log: a change of either is the next build.
QString BuildSignatureOf(const std::string& listingFileName, const std::string& buildLogFileName,
                         const std::string& callsFileName) {
    return FileSignature(listingFileName) + QLatin1Char('|') + FileSignature(buildLogFileName) +
           QLatin1Char('|') + FileSignature(callsFileName);
}

}  // namespace

QString ProjectSession::buildSignature() const {
    // A failed build writes the log alone: its change reloads too, so the strip says so at once. So does
    // a change of the named call targets, which the stack's figures follow.
    return BuildSignatureOf(listingFileName_, buildLogFileName_, callsFileName_);
}

void ProjectSession::watchListing() {
    const QString listing = ToQt(listingFileName_);
    if (listing.isEmpty()) return;
    // The folder too: a compiler that writes a new file and renames it over the old one ends
    // the watch of the old file.
    const QString folder = QFileInfo(listing).absolutePath();
    if (QFileInfo(folder).isDir() && !watcher_->directories().contains(folder)) watcher_->addPath(folder);
    if (QFileInfo::exists(listing) && !watcher_->files().contains(listing)) watcher_->addPath(listing);
    // The build log and the named call targets too, also files that appear later (the folder's watch
    // sees them come).
    for (const std::string& fileName : {buildLogFileName_, callsFileName_}) {
        const QString file = ToQt(fileName);
        if (!file.isEmpty() && QFileInfo(file).isFile() && !watcher_->files().contains(file))
            watcher_->addPath(file);
    }
}

void ProjectSession::listingMayHaveChanged() {
    watchListing();
    reloadTimer_->start();
}

void ProjectSession::reloadIfChanged() {
    if (!hasProject()) return;
    if (isLoading()) {
        reloadTimer_->start();  // after the load at hand
        return;
    }
    if (buildSignature() == loadedSignature_) return;
    startLoad(true);
}

LoadNews NewsOf(const LoadOutcome& outcome, const LoadCause& cause) {
    LoadNews news;
    switch (outcome.kind) {
        case LoadOutcome::Kind::Loaded:
            if (cause.reload)
                news.status =
                    "Reloaded at " + FromQt(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
            break;
        case LoadOutcome::Kind::Missing:
        case LoadOutcome::Kind::Unreadable:
        case LoadOutcome::Kind::Failed:
            if (!cause.automatic) news.message = outcome.message;
            break;
        case LoadOutcome::Kind::Cancelled:
            break;
    }
    return news;
}

}  // namespace kavrel
