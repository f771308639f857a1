// The application object of the window program and the message sink.
#include "gui/widgets/Application.h"

#include "core/text/KavrelError.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

#include <exception>
#include <new>

namespace kavrel {

// Sends events through one catch point, so an exception from a handler ends in ShowMessageBox
// instead of unwinding into Qt's event loop, and gives other code a sink that leads to the same
// box.
KavrelApplication::KavrelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(ApplicationTitle);
}

bool KavrelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first.
        ShowMessageBox(activeWindow(), OutOfMemoryMessage("what was asked"));
    } catch (const std::exception& error) {
        ShowMessageBox(activeWindow(), error.what());
    } catch (...) {
        ShowMessageBox(activeWindow(), "Unexpected error");
    }
    return false;
}

void ShowMessageBox(QWidget* parent, const std::string& text) {
    // The message box must show the normal cursor even while a long operation runs.
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow pushed here is popped after exec, which uncovers
    // the wait cursor again.
    if (waiting) QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(ApplicationTitle), ToQt(text), QMessageBox::Ok,
                    parent);
    box.exec();
    if (waiting) QGuiApplication::restoreOverrideCursor();
}

MessageSink MessageBoxSink(QWidget* parent) {
    // The sink may outlive the window: the pointer then turns null and the box opens without a
    // parent.
    QPointer<QWidget> guarded(parent);
    return [guarded](const std::string& text) { ShowMessageBox(guarded.data(), text); };
}

}  // namespace kavrel
