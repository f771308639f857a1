// Compare...: the baseline asked for and kept for next time, the comparison the session runs off
// the window's thread with its progress in the status bar, and at its end the report in the viewer
// or a message that says why there is none.
#pragma once

#include "gui/widgets/Application.h"
#include "gui/window/ProjectFiles.h"
#include "gui/window/WindowSettings.h"

#include <QObject>

#include <functional>

namespace kavrel {

class ProjectSession;
class ReportViewer;
class StatusPane;

class BaselineComparison : public QObject {
    Q_OBJECT
public:
    // `busy` says whether the window is busy otherwise (its status is then its own).
    BaselineComparison(ProjectSession& session, WindowSettings& settings, StatusPane& status,
                       ReportViewer& viewer, MessageSink messages, std::function<bool()> busy,
                       QObject* parent);

    // Asks with `choose`, offering the last baseline (else the project's folder), and starts the
    // comparison with the file chosen; nothing when the user cancels.
    void start(const FileChooser& choose);

signals:
    // The comparison began, or ended (its report shown, or a message given).
    void started();
    void finished();

private:
    void ended();

    ProjectSession& session_;
    WindowSettings& settings_;
    StatusPane& status_;
    ReportViewer& viewer_;
    MessageSink messages_;
    std::function<bool()> busy_;
};

}  // namespace kavrel
