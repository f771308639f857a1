// What the window program needs of its application object: title, message box, error handler,
// cursor and the processing of pending events.
#include "gui/Application.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace kavrel {

namespace {
std::function<void(const std::string&)>& MessageSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
bool waitCursor = false;
}  // namespace

KavrelApplication::KavrelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(ApplicationTitle);
    setApplicationDisplayName(ApplicationTitle);
}

bool KavrelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowMessage(error.what());
    } catch (...) {
        ShowMessage("Unexpected error");
    }
    return false;
}

QString ToQt(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void ShowMessage(const std::string& text) {
    if (MessageSink()) {
        MessageSink()(text);
        return;
    }
    // The message box must show the normal cursor even while a long operation runs.
    bool restoreWait = waitCursor;
    if (restoreWait) QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(ApplicationTitle), ToQt(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
    if (restoreWait) QGuiApplication::restoreOverrideCursor();
}

void SetMessageSink(std::function<void(const std::string&)> sink) {
    MessageSink() = std::move(sink);
}

void SetWaitCursor() {
    if (waitCursor) return;
    waitCursor = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void SetDefaultCursor() {
    if (!waitCursor) return;
    waitCursor = false;
    QGuiApplication::restoreOverrideCursor();
}

bool IsWaitCursor() {
    return waitCursor;
}

void ProcessPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::function<void()> ThrottledProcessMessages() {
    struct State {
        QElapsedTimer timer;
        unsigned calls = 0;
    };
    auto state = std::make_shared<State>();
    state->timer.start();
    return [state]() {
        // The core calls this once per listing line: look at the clock only now and then.
        if (++state->calls % 256 != 0) return;
        if (state->timer.elapsed() >= 50) {
            ProcessPendingEvents();
            state->timer.restart();
        }
    };
}

}  // namespace kavrel
