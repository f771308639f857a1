// The main window's place, size and split between its panes.
#include "gui/window/WindowPlacement.h"

#include "gui/widgets/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <optional>

namespace kavrel {

namespace {

// On a small screen the unit list leaves the table the larger share, down to this.
constexpr int LeastFirstUnitListWidth = 190;

}  // namespace

QSplitter* PanesSplitter(QWidget* unitPane, QWidget* tablePane, QWidget* parent) {
    auto* splitter = new QSplitter(Qt::Horizontal, parent);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(unitPane);
    splitter->addWidget(tablePane);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({FirstUnitListWidth, FirstWindowSize.width() - FirstUnitListWidth});
    return splitter;
}

WindowPlacement::WindowPlacement(QWidget& window, QSplitter& splitter, WindowSettings& settings)
    : window_(window), splitter_(splitter), settings_(settings) {}

void WindowPlacement::placeOnScreen() {
    // The place kept is the client area's, which is what the window system is told: the frame
    // comes back where it was under any window manager. A kept place was inside the screen with
    // its frame, so it is taken as it is until the window system tells the frame.
    const std::optional<StoredPlacement> stored = settings_.placement();
    std::optional<QRect> kept;
    if (stored) kept = QRect(stored->left, stored->top, stored->width, stored->height);
    QWidget& window = window_;
    PlaceWindow(
        window_,
        [&window, kept](const QMargins& frame) {
            QScreen* screen = kept ? QGuiApplication::screenAt(kept->center()) : nullptr;
            if (!screen) screen = ScreenOf(window);
            if (!screen) return window.geometry();
            const QRect available = screen->availableGeometry();
            if (kept) return KeptInside(window, *kept, frame, available);
            QRect outer(QPoint(), FirstWindowSize.grownBy(frame));
            outer.moveCenter(available.center());
            return KeptInside(window, WithoutFrame(FittedInside(outer, available), frame), frame, available);
        },
        kept ? QMargins() : TypicalFrameMargins());
    if (stored && stored->maximized) window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
    restoreSplitter();
}

void WindowPlacement::restoreSplitter() {
    if (splitterRestored_ || !splitter_.isVisible()) return;
    splitterRestored_ = true;
    if (const std::optional<int> kept = settings_.unitListWidth()) {
        const int total = std::max(splitter_.width(), *kept + 1);
        splitter_.setSizes({*kept, total - *kept});
    } else {
        const int total = std::max(splitter_.width(), window_.width() - 16);
        const int unitList = std::clamp(total * 3 / 10, LeastFirstUnitListWidth, FirstUnitListWidth);
        splitter_.setSizes({unitList, total - unitList});
    }
}

void WindowPlacement::remember() {
    try {
        const bool maximized = window_.isMaximized();
        const QRect normal =
            maximized || window_.isMinimized() ? window_.normalGeometry() : window_.geometry();
        settings_.setPlacement(
            StoredPlacement{normal.left(), normal.top(), normal.width(), normal.height(), maximized});
        // The split as the user left it; one never shown has none.
        if (splitterRestored_ && !splitter_.sizes().isEmpty())
            settings_.setUnitListWidth(splitter_.sizes().front());
    } catch (const std::exception&) {
    }
}

}  // namespace kavrel
