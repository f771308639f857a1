// Where top-level windows open: inside the screen's available area, beside the main window.
#include "gui/widgets/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>

namespace kavrel {

namespace {

// A window that cannot stand beside the main window covers it from this far in.
constexpr int Overlap = 40;

// `outer` moved the least until its top left lies inside `available`, and as much of the rest
// as its size allows.
QRect MovedInside(QRect outer, const QRect& available) {
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    return outer;
}

bool ShownWithItsFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return window.isVisible() && handle && handle->isExposed();
}

// Applies a placement once more when the window system first shows the window: only then does
// it tell the margins of the frame it draws (a window manager reparents the window into its
// frame when the window is mapped).
class WindowPlacer : public QObject {
public:
    explicit WindowPlacer(QWidget& window) : QObject(&window), window_(window) {
        setObjectName(QStringLiteral("windowPlacer"));
    }

    void arm(Placement placement) {
        placement_ = std::move(placement);
        QWindow* handle = window_.windowHandle();
        if (handle && handle != watched_) {
            if (watched_) watched_->removeEventFilter(this);
            handle->installEventFilter(this);
            watched_ = handle;
        }
    }

    // The margins the window system drew when the window was last on screen.
    const std::optional<QMargins>& knownFrame() const { return knownFrame_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched == watched_ && watched_->isExposed())
            knownFrame_ = watched_->frameMargins();
        if (event->type() == QEvent::Expose && watched == watched_ && placement_ && watched_->isExposed()) {
            const Placement placement = std::move(placement_);
            placement_ = nullptr;
            // A maximised window has the place the window system gives it.
            if (!(window_.windowState() &
                  (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
                const QRect inside = placement(watched_->frameMargins());
                if (inside.isValid() && inside != window_.geometry()) window_.setGeometry(inside);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
    QPointer<QWindow> watched_;
    Placement placement_;
    std::optional<QMargins> knownFrame_;
};

WindowPlacer* PlacerOf(const QWidget& window) {
    return window.findChild<WindowPlacer*>(QStringLiteral("windowPlacer"), Qt::FindDirectChildrenOnly);
}

}  // namespace

QRect FittedInside(QRect outer, const QRect& available) {
    outer.setWidth(std::min(outer.width(), available.width()));
    outer.setHeight(std::min(outer.height(), available.height()));
    return MovedInside(outer, available);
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

QMargins TypicalFrameMargins() { return QMargins(8, 30, 8, 8); }

QMargins FrameMarginsOf(const QWidget& window, const QMargins& assumed) {
    // Until the window has been on screen the window system has not told its frame; a hidden
    // window gets the one it had.
    if (ShownWithItsFrame(window)) return window.windowHandle()->frameMargins();
    const WindowPlacer* placer = PlacerOf(window);
    return placer && placer->knownFrame() ? *placer->knownFrame() : assumed;
}

QSize FrameExtent(const QWidget& window) {
    const QMargins frame = FrameMarginsOf(window);
    return QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

QRect WithFrame(const QRect& inside, const QMargins& frame) { return inside.marginsAdded(frame); }

QRect WithoutFrame(const QRect& outer, const QMargins& frame) { return outer.marginsRemoved(frame); }

QScreen* ScreenOf(const QWidget& window) {
    QScreen* screen = window.screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

QRect KeptInside(const QWidget& window, const QRect& inside, const QMargins& frame, const QRect& available) {
    const QRect outer = WithFrame(inside, frame);
    if (available.contains(outer)) return inside;
    QRect client = WithoutFrame(FittedInside(outer, available), frame);
    // A window cannot be smaller than its controls need: then at least its title bar shows.
    const QSize least = client.size().expandedTo(window.minimumSize());
    if (least != client.size()) {
        client.setSize(least);
        client = WithoutFrame(MovedInside(WithFrame(client, frame), available), frame);
    }
    return client;
}

void PlaceWindow(QWidget& window, Placement placement, const QMargins& assumed) {
    if (!placement) return;
    WindowPlacer* placer = PlacerOf(window);
    if (!placer) placer = new WindowPlacer(window);
    if (ShownWithItsFrame(window)) {
        // The frame is known: the place is final.
        placer->arm(nullptr);
        const QRect inside = placement(window.windowHandle()->frameMargins());
        if (inside.isValid() && inside != window.geometry()) window.setGeometry(inside);
        return;
    }
    // The window system is told the place before the window is mapped, and corrected after.
    if (!window.testAttribute(Qt::WA_WState_Created)) window.winId();
    const QRect inside = placement(assumed);
    if (inside.isValid()) window.setGeometry(inside);
    placer->arm(std::move(placement));
}

void PlaceBeside(QWidget& window, const QWidget& main) {
    // The same window manager draws both frames: main's is the best guess at the other's.
    const QMargins assumed = FrameMarginsOf(main);
    const QSize size = window.size();
    QPointer<const QWidget> mainWindow(&main);
    QWidget* placed = &window;
    PlaceWindow(
        window,
        [placed, mainWindow, size](const QMargins& frame) {
            QScreen* screen = ScreenOf(mainWindow ? *mainWindow : *placed);
            if (!screen) return placed->geometry();
            const QRect available = screen->availableGeometry();
            const QRect beside =
                mainWindow ? mainWindow->frameGeometry() : WithFrame(placed->geometry(), frame);
            const QSize outerSize = size.grownBy(frame);
            return KeptInside(*placed, WithoutFrame(PlacedBeside(beside, outerSize, available), frame), frame,
                              available);
        },
        assumed);
}

void KeepInsideScreen(QWidget& window) {
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    const QMargins assumed = FrameMarginsOf(window, parent ? FrameMarginsOf(*parent) : TypicalFrameMargins());
    QWidget* placed = &window;
    const QRect wanted = window.geometry();
    PlaceWindow(
        window,
        [placed, wanted](const QMargins& frame) {
            QScreen* screen = ScreenOf(*placed);
            if (!screen) return wanted;
            return KeptInside(*placed, wanted, frame, screen->availableGeometry());
        },
        assumed);
}

}  // namespace kavrel
