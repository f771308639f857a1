// A window's busy state: nested spells, the wait cursor, the focus kept.
#include "gui/window/BusyState.h"

#include <QApplication>
#include <QGuiApplication>

namespace kavrel {

void BusyState::enter() {
    if (depth_++ > 0) return;
    QWidget* focused = QApplication::focusWidget();
    focusBefore_ = focused && window_.isAncestorOf(focused) ? focused : nullptr;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

bool BusyState::leave() {
    if (depth_ == 0 || --depth_ > 0) return false;
    QGuiApplication::restoreOverrideCursor();
    return true;
}

void BusyState::restoreFocus() {
    if (depth_ == 0 && focusBefore_ && focusBefore_->isEnabled() && focusBefore_->isVisible())
        focusBefore_->setFocus();
}

}  // namespace kavrel
