// The application object of the window program and the message sink.
#pragma once

#include "gui/models/QtText.h"

#include <QApplication>

#include <functional>
#include <string>

class QWidget;

namespace kavrel {

inline const char* const ApplicationTitle = "Kavrel";

// Where the windows send a message for the user: a message box in the program, a recorder in
// the tests. Texts are the program's byte strings.
using MessageSink = std::function<void(const std::string& text)>;

// The QApplication of Kavrel: an exception that escapes an event handler is shown in a message
// box captioned with the title, and the event loop goes on. No display name is set, so the
// window system shows each window's caption exactly as the window sets it.
class KavrelApplication : public QApplication {
public:
    KavrelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows a modal message box with an OK button, captioned "Kavrel", over `parent`, with the
// normal cursor even while a wait cursor is set.
void ShowMessageBox(QWidget* parent, const std::string& text);

// A sink that shows message boxes over the given window.
MessageSink MessageBoxSink(QWidget* parent);

}  // namespace kavrel
