// The main window's place, size and split between its panes: brought back from the settings file
// when the window is first shown, kept when it closes.
#pragma once

#include "gui/window/WindowSettings.h"

#include <QSize>

class QSplitter;
class QWidget;

namespace kavrel {

// The window's size on a first start, as far as the screen allows, and the unit list's width.
inline const QSize FirstWindowSize(1024, 640);
inline constexpr int FirstUnitListWidth = 280;

// The splitter between the unit pane (left, which keeps its width) and the table pane (right, which
// takes what the window gains), at the first start's widths.
QSplitter* PanesSplitter(QWidget* unitPane, QWidget* tablePane, QWidget* parent);

class WindowPlacement {
public:
    WindowPlacement(QWidget& window, QSplitter& splitter, WindowSettings& settings);

    // The last size and place, kept inside the screen it lies on; centred the first time. Then
    // the split, where the panes are on screen.
    void placeOnScreen();
    // The split as kept (or shared out for a first start), once, when the panes are first on
    // screen: a hidden splitter has no sizes to share out.
    void restoreSplitter();
    // Closing: the place, whether maximised, and the split as the user left them. A settings
    // file that cannot be written says so when an order is chosen; here the window is going away
    // and keeps quiet.
    void remember();

private:
    QWidget& window_;
    QSplitter& splitter_;
    WindowSettings& settings_;
    bool splitterRestored_ = false;
};

}  // namespace kavrel
