// The Help menu's dialogs: the keyboard shortcuts and About Kavrel.
#include "gui/window/HelpDialogs.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <vector>

namespace kavrel {

namespace {

// A dialog of one text and a Close button, which hides it: it is kept for the next time.
QDialog* TextDialog(QWidget* parent, const char* name, const QString& title, const char* textName,
                    const QString& html) {
    // The parent owns the dialog and deletes it with itself; nothing is shown here, that is left
    // to ShowInFront.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(title);
    auto* text = new QLabel(html, dialog);
    text->setObjectName(QString::fromLatin1(textName));
    // The format is set rather than detected, so the text is always read as markup and callers
    // must escape plain text they put in it.
    text->setTextFormat(Qt::RichText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Close has the reject role, so a click arrives as rejected, not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::hide);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    return dialog;
}

// One line of the shortcuts' table: the keys of some of the window's actions (their shortcuts
// joined by ", "), or keys that belong to no action, and what they do.
struct ShortcutLine {
    // When this is not empty it decides the keys and `keys` is ignored; the pointers must not be
    // null, as KeysOf dereferences them.
    std::vector<const QAction*> actions;
    const char* keys;
    const char* what;
};

// Three actions with Ctrl+1, Ctrl+2 and Ctrl+3 give "Ctrl+1, Ctrl+2, Ctrl+3"; a line without
// actions gives its `keys` text as it stands.
QString KeysOf(const ShortcutLine& line) {
    if (line.actions.empty()) return QString::fromLatin1(line.keys);
    QStringList keys;
    // The portable form keeps the spelling of the keys typed by hand in the table, such as
    // "Ctrl+C", on every platform.
    for (const QAction* action : line.actions)
        keys.append(action->shortcut().toString(QKeySequence::PortableText));
    return keys.join(QStringLiteral(", "));
}

}  // namespace

QDialog* NewShortcutsDialog(QWidget* parent, const WindowKeys& keys) {
    // The shortcuts are read once, here: a dialog already made does not follow a later change to
    // an action's keys. The views' line copies the whole array through its iterators, and "In the
    // viewer" with no description serves as a heading for the lines after it.
    const ShortcutLine lines[] = {
        {{keys.open}, "", "Open a project"},
        {{keys.reload}, "", "Read the listing again"},
        {{keys.compare}, "", "Compare with an earlier build"},
        {{keys.views.begin(), keys.views.end()}, "", "The selected unit's variables, routines, constants"},
        {{keys.memoryMap}, "", "Memory map of the selected unit/module"},
        {{keys.quit}, "", "Quit"},
        {{}, "Up, Down", "Step through the units (in the unit list)"},
        {{}, "Tab", "Next control"},
        {{}, "Alt+letter", "The control whose caption has that letter underlined"},
        {{keys.filter}, "", "Go to the filter (part of a name)"},
        {{}, "Ctrl+C", "Copy the selected cells as tab-separated text"},
        {{}, "Escape", "Empty the filter; remove the address filter"},
        {{}, "In the viewer", ""},
        {{}, "Ctrl+F", "Find"},
        {{}, "Enter, F3, Ctrl+N", "Find next"},
        {{}, "Shift+F3", "Find previous"},
        {{}, "Ctrl+A, Ctrl+C", "Select all, copy"},
        {{}, "Escape", "Close the find bar, then the viewer (and the memory map)"},
    };
    QString html = QStringLiteral("<table cellspacing=\"4\">");
    for (const ShortcutLine& line : lines) {
        // Both texts go into one arg() call, so a "%2" within the first would not be taken for a
        // place to fill.
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(KeysOf(line).toHtmlEscaped(), QString::fromLatin1(line.what).toHtmlEscaped());
    }
    html += QStringLiteral("</table>");
    return TextDialog(parent, "shortcutsDialog", QStringLiteral("Keyboard Shortcuts"), "shortcutsText", html);
}

QDialog* NewAboutDialog(QWidget* parent) {
    QDialog* dialog =
        TextDialog(parent, "aboutDialog", QStringLiteral("About Kavrel"), "aboutText",
                   QStringLiteral("<h3>Kavrel (v%1)</h3><p>How a PIC, dsPIC/PIC24 or PIC32 program "
                                  "uses its RAM, from the compiler's listing.</p>")
                       .arg(QString::fromLatin1(KAVREL_VERSION)));
    // The name must match the one passed to TextDialog above, since the result is used without a
    // null check.
    dialog->findChild<QLabel*>(QStringLiteral("aboutText"))->setWordWrap(true);
    return dialog;
}

// For a dialog already open behind another window show() changes nothing; raise() and
// activateWindow() bring it forward and ask for the focus.
void ShowInFront(QDialog* dialog) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace kavrel
