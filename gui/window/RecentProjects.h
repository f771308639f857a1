// File > Open Recent: the last projects opened, the latest first, as the settings file keeps them.
#pragma once

#include "gui/widgets/Application.h"
#include "gui/window/WindowSettings.h"

#include <QMenu>

#include <string>

namespace kavrel {

// The menu is filled anew each time it opens; an entry opens its project.
class RecentProjectsMenu : public QMenu {
    Q_OBJECT
public:
    RecentProjectsMenu(WindowSettings& settings, MessageSink messages, QWidget* parent);

    // Puts a project first: a settings file that cannot be written says so once, not for every
    // project opened after.
    void remember(const std::string& projectFileName);
    // Takes a project that is gone off the list (quietly: the message of its absence says what
    // matters).
    void forget(const std::string& projectFileName);
    // The entries as the settings file has them: "&1 <path>" and on; "No recent projects".
    void fill();

signals:
    void projectChosen(const QString& projectFileName);

private:
    WindowSettings& settings_;
    MessageSink messages_;
    bool writeReported_ = false;
};

}  // namespace kavrel
