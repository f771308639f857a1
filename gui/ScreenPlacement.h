// Where top-level windows open: inside the screen's available area, beside the main window.
#pragma once

#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace kavrel {

// `outer` shrunk to the size of `available` where it is larger, then moved the least until it
// lies inside `available`.
QRect FittedInside(QRect outer, const QRect& available);

// Where a window of outer size `size` opens beside the main window's frame `main`, inside
// `available`: right of it where there is room, else left of it, else over the main window's
// right part; its top level with the main window's where it fits.
QRect PlacedBeside(const QRect& main, QSize size, const QRect& available);

// The size a window's frame adds to its client area (borders, title bar); a typical frame until
// the window system has told.
QSize FrameExtent(const QWidget& window);

// The screen a main window stands on (the primary one when it has none yet).
QScreen* ScreenOf(const QWidget& window);

// Places the top-level `window` (client size as it is, shrunk where needed) beside `main`,
// inside the available area of main's screen.
void PlaceBeside(QWidget& window, const QWidget& main);

}  // namespace kavrel
