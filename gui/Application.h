// What the window program needs of its application object: title, message box, error handler,
// cursor and the processing of pending events.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace kavrel {

inline const char* const ApplicationTitle = "Kavrel";

// The QApplication of Kavrel: an exception that escapes an event handler is shown in a message
// box captioned with the title, and the event loop goes on.
class KavrelApplication : public QApplication {
public:
    KavrelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows a message box with an OK button, captioned "Kavrel", and waits for it to close.
// Texts are the program's byte strings (Latin-1 at the Qt boundary).
void ShowMessage(const std::string& text);
// Replaces the message box (tests record messages instead of blocking); empty restores it.
void SetMessageSink(std::function<void(const std::string&)> sink);

// The application-wide wait cursor.
void SetWaitCursor();
void SetDefaultCursor();
bool IsWaitCursor();

// Lets Qt process pending events now.
void ProcessPendingEvents();
// A callback for the core's long loops: processes pending events at most every 50 ms.
std::function<void()> ThrottledProcessMessages();

// Converting the program's byte strings at the Qt boundary.
QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

}  // namespace kavrel
