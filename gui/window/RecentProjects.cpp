// File > Open Recent: the last projects opened, the latest first, as the settings file keeps them.
#include "gui/window/RecentProjects.h"

#include "gui/models/QtText.h"

#include <exception>
#include <utility>

namespace kavrel {

RecentProjectsMenu::RecentProjectsMenu(WindowSettings& settings, MessageSink messages, QWidget* parent)
    : QMenu(QStringLiteral("Open &Recent"), parent), settings_(settings), messages_(std::move(messages)) {
    setObjectName(QStringLiteral("recentMenu"));
    // Filling on each opening picks up changes to the settings made since; the fill below gives
    // the menu its entries before it is first opened.
    connect(this, &QMenu::aboutToShow, this, &RecentProjectsMenu::fill);
    fill();
}

void RecentProjectsMenu::remember(const std::string& projectFileName) {
    try {
        settings_.addRecentProject(projectFileName);
    } catch (const std::exception& error) {
        // The flag is set before the message goes out, so a second failure while the message is
        // still being handled stays silent.
        if (!writeReported_) {
            writeReported_ = true;
            messages_(error.what());
        }
    }
    fill();
}

void RecentProjectsMenu::forget(const std::string& projectFileName) {
    try {
        settings_.removeRecentProject(projectFileName);
    } catch (const std::exception&) {
        // The list stays as it is.
    }
    fill();
}

void RecentProjectsMenu::fill() {
    // Clearing deletes the actions the menu owns, and their connections with them, so refilling
    // never leaves an old entry wired up.
    clear();
    const std::vector<std::string> recent = settings_.recentProjects();
    if (recent.empty()) {
        addAction(QStringLiteral("No recent projects"))->setEnabled(false);
        return;
    }
    int number = 0;
    for (const std::string& project : recent) {
        ++number;
        QString text = ToQt(project);
        // A single ampersand in a path would be taken as a mnemonic and vanish from the text;
        // doubled, it shows as itself.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The path is put in last, so a "%1" inside a folder name is not mistaken for a place to
        // fill.
        QAction* action = addAction(QStringLiteral("&%1 %2").arg(number).arg(text));
        action->setData(ToQt(project));
        // The lambda holds its own copy of the name, because the list it comes from is gone when
        // this function returns.
        connect(action, &QAction::triggered, this, [this, project] { emit projectChosen(ToQt(project)); });
    }
}

}  // namespace kavrel
