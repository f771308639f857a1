// The project files the window opens: their names, a drag's, and the file dialogs that ask for one
// or for a baseline to compare with.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QDropEvent;
class QMimeData;
class QWidget;

namespace kavrel {

// Whether a file name ends in one of the nine project extensions (letter case ignored).
bool IsProjectFileName(const std::string& fileName);
// The first local file of a drag that is a project file; empty when it holds none.
QString ProjectFileIn(const QMimeData& data);
// The same for a drop, or a drag over the window (nothing when it carries no data).
QString ProjectFileIn(const QDropEvent& drop);

// The file dialog of "Open Project...", and that of "Compare..." (the project files of every
// compiler, listings, JSON reports), opening at `suggested`; empty when the user cancels.
QString ProjectFromDialog(QWidget* parent, const QString& suggested);
QString BaselineFromDialog(QWidget* parent, const QString& suggested);

// Asks for a file, offering `suggested` (a file or a folder); an empty name when the user cancels.
// A window's are its file dialogs, unless a test gives others.
using FileChooser = std::function<QString(const QString& suggested)>;

// The folder Open Project offers: the project's, else the latest recent project's; none otherwise.
QString SuggestedProjectFolder(const std::string& project, const std::vector<std::string>& recent);
// A file's absolute path with the system's separators, as the recent list keeps it.
std::string AbsoluteNativePath(const QString& fileName);

}  // namespace kavrel
