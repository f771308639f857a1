// The Help menu's dialogs: the keyboard shortcuts and About Kavrel.
#pragma once

#include <QString>

#include <array>

class QAction;
class QDialog;
class QWidget;

namespace kavrel {

// The window's actions whose keys the shortcuts' table shows: their own shortcuts, so that the
// keys are written once, where the menus are made.
struct WindowKeys {
    const QAction* open;
    const QAction* reload;
    const QAction* compare;
    std::array<QAction*, 3> views;  // Variables, Routines, Constants
    const QAction* memoryMap;
    const QAction* quit;
    const QAction* filter;
};

// "Keyboard Shortcuts": the table of keys, the window's and the viewer's.
QDialog* NewShortcutsDialog(QWidget* parent, const WindowKeys& keys);
// "About Kavrel": the version and what the program does.
QDialog* NewAboutDialog(QWidget* parent);
// Shows a dialog made once, in front.
void ShowInFront(QDialog* dialog);

}  // namespace kavrel
