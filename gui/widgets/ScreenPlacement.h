// Where top-level windows open: inside the screen's available area, beside the main window.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>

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

// Borders and a title bar as most window systems draw them, for a window whose frame is not
// known yet.
QMargins TypicalFrameMargins();

// What the window system draws around a top-level window (borders, title bar), as far as it has
// told: `assumed` until the window has been on screen.
QMargins FrameMarginsOf(const QWidget& window, const QMargins& assumed = TypicalFrameMargins());
// The same as the size the frame adds to the client area.
QSize FrameExtent(const QWidget& window);

// A client area `inside` with the frame `frame` around it, and the reverse.
QRect WithFrame(const QRect& inside, const QMargins& frame);
QRect WithoutFrame(const QRect& outer, const QMargins& frame);

// The screen a window stands on (the primary one when it has none yet).
QScreen* ScreenOf(const QWidget& window);

// Where a window's client area goes, given the margins of the frame the window system draws.
using Placement = std::function<QRect(const QMargins& frame)>;

// Places the top-level `window` by `placement`: now, with the frame's margins as far as they are
// known (`assumed` for a window never on screen), and once more when the window system first
// shows it, with the margins it really draws, where they change the place. So a window opens
// where it was meant to, frame included, under any window manager. A later call replaces the
// placement not yet applied.
void PlaceWindow(QWidget& window, Placement placement, const QMargins& assumed = TypicalFrameMargins());

// The client area that puts `window`'s frame inside the available area of `screen`, as close
// to `inside` as it can (its size kept but for what does not fit, and never below the window's
// minimum size).
QRect KeptInside(const QWidget& window, const QRect& inside, const QMargins& frame, const QRect& available);

// Places the top-level `window` (the client size it has, shrunk where needed) beside `main`,
// inside the available area of main's screen.
void PlaceBeside(QWidget& window, const QWidget& main);

// Keeps a top-level window that has been on screen where it is, moved and shrunk the least to
// lie inside its screen's available area, frame included.
void KeepInsideScreen(QWidget& window);

}  // namespace kavrel
