// A window's busy state: spells that may nest, the wait cursor while one lasts, and the focus
// back where it was when the last ends (disabling the control that has the focus moves it away).
#pragma once

#include <QPointer>
#include <QWidget>

namespace kavrel {

class BusyState {
public:
    explicit BusyState(QWidget& window) : window_(window) {}

    bool busy() const { return depth_ > 0; }
    // A spell begins; the first puts up the wait cursor and notes where the focus is.
    void enter();
    // A spell ends; true when it was the last (the cursor is the usual one again). One more end
    // than there were beginnings changes nothing.
    bool leave();
    // Once the window's controls are enabled again after the last spell: the focus goes back to
    // the control that had it, where that is still there to take it.
    void restoreFocus();

private:
    QWidget& window_;
    int depth_ = 0;
    QPointer<QWidget> focusBefore_;
};

}  // namespace kavrel
