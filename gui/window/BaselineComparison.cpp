// Compare...: the baseline asked for and kept, the comparison, its end.
#include "gui/window/BaselineComparison.h"

#include "gui/models/QtText.h"
#include "gui/session/ProjectSession.h"
#include "gui/viewer/ReportViewer.h"
#include "gui/window/StatusPane.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace kavrel {

// A comparison ends in one of two session signals, and both handlers keep the same order: ended()
// resets the status bar, then the report or the message goes out, and finished() is emitted last,
// so whoever listens to it finds the outcome already delivered. The session, settings, status pane
// and viewer are held by reference and must outlive this object.
BaselineComparison::BaselineComparison(ProjectSession& session, WindowSettings& settings, StatusPane& status,
                                       ReportViewer& viewer, MessageSink messages, std::function<bool()> busy,
                                       QObject* parent)
    : QObject(parent),
      session_(session),
      settings_(settings),
      status_(status),
      viewer_(viewer),
      messages_(std::move(messages)),
      busy_(std::move(busy)) {
    connect(&session_, &ProjectSession::comparisonFinished, this, [this](const TextReport& report) {
        ended();
        viewer_.showReport(report);
        emit finished();
    });
    connect(&session_, &ProjectSession::comparisonFailed, this, [this](const QString& failure) {
        ended();
        messages_(FromQt(failure));
        emit finished();
    });
}

void BaselineComparison::start(const FileChooser& choose) {
    const std::string last = settings_.baseline();
    const QString chosen =
        choose(last.empty() ? QFileInfo(ToQt(session_.projectFileName())).absolutePath() : ToQt(last));
    if (chosen.isEmpty()) return;
    const std::string baseline = FromQt(QDir::toNativeSeparators(chosen));
    // Kept until the end, so a setting that cannot be saved still lets the comparison start and is
    // reported only after that.
    std::string saveError;
    // Offered next time also when it cannot be read: the dialog then opens in its folder.
    try {
        settings_.setBaseline(baseline);
    } catch (const std::exception& error) {
        saveError = error.what();
    }
    // When the session declines, neither the status nor started() may change, since no finished()
    // need follow.
    if (session_.compare(baseline)) {
        status_.setStatus("Comparing...");
        status_.showProgress(-1);
        emit started();
    }
    if (!saveError.empty()) messages_(saveError);
}

void BaselineComparison::ended() {
    status_.hideProgress();
    // While other work runs, the status text belongs to it, so only the progress goes.
    if (!busy_()) status_.setStatus("");
}

}  // namespace kavrel
