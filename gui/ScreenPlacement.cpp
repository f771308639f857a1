// Where top-level windows open: inside the screen's available area, beside the main window.
#include "gui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kavrel {

namespace {

// Borders and a title bar, as most window systems draw them, for a window not yet shown.
const QSize TypicalFrame(16, 38);
// A window that cannot stand beside the main window covers it from this far in.
constexpr int Overlap = 40;

}  // namespace

QRect FittedInside(QRect outer, const QRect& available) {
    outer.setWidth(std::min(outer.width(), available.width()));
    outer.setHeight(std::min(outer.height(), available.height()));
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    return outer;
}

QRect PlacedBeside(const QRect& main, QSize size, const QRect& available) {
    size = size.boundedTo(available.size());
    QRect place(QPoint(main.right() + 1, main.top()), size);
    if (place.right() > available.right()) {
        place.moveRight(main.left() - 1);
        if (place.left() < available.left()) {
            // No room either side: over the main window, from its left part's end.
            place.moveLeft(std::max(main.left() + Overlap, available.right() + 1 - size.width()));
            place.moveTop(main.top() + Overlap);
        }
    }
    return FittedInside(place, available);
}

QSize FrameExtent(const QWidget& window) {
    const QSize frame = window.frameGeometry().size() - window.size();
    // Until the window has been on screen the window system has not told its frame.
    if (window.testAttribute(Qt::WA_WState_Created) && window.isVisible() && frame.width() >= 0 &&
        frame.height() >= 0)
        return frame;
    return TypicalFrame;
}

QScreen* ScreenOf(const QWidget& window) {
    QScreen* screen = window.screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

void PlaceBeside(QWidget& window, const QWidget& main) {
    QScreen* screen = ScreenOf(main);
    if (!screen) return;
    const QSize frame = FrameExtent(window.isVisible() ? window : main);
    const QRect place =
        PlacedBeside(main.frameGeometry(), window.size() + frame, screen->availableGeometry());
    window.resize(place.size() - frame);
    window.move(place.topLeft());
}

}  // namespace kavrel
