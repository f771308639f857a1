// The project files the window opens: their names, a drag's, and the file dialogs that ask for one
// or for a baseline to compare with.
#pragma once

#include <QString>

#include <string>

class QMimeData;
class QWidget;

namespace kavrel {

// Whether a file name ends in one of the nine project extensions (letter case ignored).
bool IsProjectFileName(const std::string& fileName);
// The first local file of a drag that is a project file; empty when it holds none.
QString ProjectFileIn(const QMimeData& data);

// The file dialog of "Open Project...", and that of "Compare..." (the project files of every
// compiler, listings, JSON reports), opening at `suggested`; empty when the user cancels.
QString ProjectFromDialog(QWidget* parent, const QString& suggested);
QString BaselineFromDialog(QWidget* parent, const QString& suggested);

}  // namespace kavrel
