// The report viewer: a window that shows a text report, lets the user select, copy and search it.
#include "gui/viewer/ReportViewer.h"

#include "core/reports/TextReports.h"
#include "core/text/ByteText.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/ScreenPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrel {

namespace {

// The client area a viewer opens with before a report sets its width.
constexpr int InitialClientWidth = 484;
constexpr int InitialClientHeight = 418;
// The strip right of the text box.
constexpr int RightStrip = 15;
const QString NotFound = QStringLiteral("Not found");
const QString SearchWrapped = QStringLiteral("Search wrapped");

QFont FixedPitchFont() {
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Courier New"))) {
        font = QFont(QStringLiteral("Courier New"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Some systems name a face as their fixed font that does not keep every character at
        // one width, and the report's columns would not line up; take a face that does.
        if (!QFontInfo(font).fixedPitch()) {
            for (const QString& family : QFontDatabase::families()) {
                if (QFontDatabase::isFixedPitch(family) && QFontInfo(QFont(family)).fixedPitch()) {
                    font = QFont(family);
                    break;
                }
            }
        }
    }
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // The text box's font is as large as the window's, as designed.
    font.setPointSizeF(QGuiApplication::font().pointSizeF());
    return font;
}

QFont WindowFont() {
    QFont font = QGuiApplication::font();
    if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))) {
        font.setFamily(QStringLiteral("MS Sans Serif"));
    }
    return font;
}

QPushButton* Button(const char* caption, const char* name, const char* shortcuts, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setToolTip(QString::fromLatin1(shortcuts));
    return button;
}

}  // namespace

std::string JoinedLines(const std::vector<std::string>& lines) {
    std::size_t size = lines.empty() ? 0 : lines.size() - 1;
    for (const std::string& line : lines) size += line.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

ReportTextBox::ReportTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Read-only drops keyboard selection; the caret keys must still move and select.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setAcceptDrops(false);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    // The selection stays visible when the box loses focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
}

void ReportTextBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Tab moves the focus between the window's controls, as in any dialog.
    const bool focusKey = (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                          !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    int characterCode = -1;
    if (!focusKey) {
        if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && key >= Qt::Key_A &&
            key <= Qt::Key_Z) {
            characterCode = key - Qt::Key_A + 1;  // the control characters 1 to 26
        } else if (!event->text().isEmpty()) {
            characterCode = event->text().at(0).unicode();
        }
    }
    if (characterCode < 0) {
        // Navigation keys: the caret and the selection move, the text cannot change.
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (onCharacter) onCharacter(characterCode);
}

void ReportTextBox::mousePressEvent(QMouseEvent* event) {
    QPlainTextEdit::mousePressEvent(event);
    if (onMouseButton) onMouseButton();
}

void ReportTextBox::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    if (onMouseButton) onMouseButton();
}

QMimeData* ReportTextBox::createMimeDataFromSelection() const {
    // toPlainText would turn byte 0xA0 into a blank; the raw text keeps every character and
    // marks line ends with the paragraph separator.
    const QTextCursor cursor = textCursor();
    QString selected =
        document()->toRawText().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto* mime = new QMimeData;
    mime->setText(selected);
    return mime;
}

ReportViewer::ReportViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("reportViewer"));
    // Never seen: every report sets its own title before the window shows.
    setWindowTitle(QStringLiteral("Report"));
    // Closing the main window ends the program even while the viewer is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(WindowFont());
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);

    reportText_ = new ReportTextBox(this);
    reportText_->setObjectName(QStringLiteral("reportText"));
    reportText_->setFont(FixedPitchFont());

    // The find bar, below the text, shown by Find.
    findBar_ = new QWidget(this);
    findBar_->setObjectName(QStringLiteral("findBar"));
    auto* findLabel = new QLabel(QStringLiteral("Find:"), findBar_);
    findEdit_ = new QLineEdit(findBar_);
    findEdit_->setObjectName(QStringLiteral("findEdit"));
    findEdit_->setMaxLength(255);
    findEdit_->setPlaceholderText(QStringLiteral("text to find"));
    findLabel->setBuddy(findEdit_);
    findPreviousInBar_ = Button("Previous", "findPreviousButton", "Shift+F3", findBar_);
    findNextInBar_ = Button("Next", "findNextInBarButton", "Enter, F3", findBar_);
    findStatus_ = new QLabel(findBar_);
    findStatus_->setObjectName(QStringLiteral("findStatusLabel"));
    closeFindBar_ = new QToolButton(findBar_);
    closeFindBar_->setObjectName(QStringLiteral("closeFindBarButton"));
    closeFindBar_->setText(QStringLiteral("\u2715"));
    closeFindBar_->setAutoRaise(true);
    closeFindBar_->setToolTip(QStringLiteral("Close the find bar (Esc)"));
    auto* findRow = new QHBoxLayout(findBar_);
    findRow->setContentsMargins(8, 0, RightStrip, 0);
    findRow->addWidget(findLabel);
    findRow->addWidget(findEdit_, 1);
    findRow->addWidget(findPreviousInBar_);
    findRow->addWidget(findNextInBar_);
    findRow->addWidget(findStatus_);
    findRow->addWidget(closeFindBar_);
    findBar_->hide();

    selectAllButton_ = Button("Select &All", "selectAllButton", "Ctrl+A", this);
    copyButton_ = Button("&Copy to Clipboard", "copyButton", "Ctrl+C", this);
    findButton_ = Button("&Find", "findButton", "Ctrl+F", this);
    findNextButton_ = Button("Find &Next", "findNextButton", "F3, Ctrl+N", this);

    // The text box fills the window but for a strip on the right and the buttons below; Find
    // and Find Next keep to the left edge, Select All and Copy to the right one.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, RightStrip, 0);
    buttons->addWidget(findButton_);
    buttons->addWidget(findNextButton_);
    buttons->addStretch(1);
    buttons->addWidget(selectAllButton_);
    buttons->addWidget(copyButton_);
    auto* text = new QHBoxLayout;
    text->setContentsMargins(0, 0, RightStrip, 0);
    text->addWidget(reportText_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    layout->addLayout(text, 1);
    layout->addWidget(findBar_);
    layout->addLayout(buttons);

    setTabOrder(reportText_, findEdit_);
    setTabOrder(findEdit_, findPreviousInBar_);
    setTabOrder(findPreviousInBar_, findNextInBar_);
    setTabOrder(findNextInBar_, closeFindBar_);
    setTabOrder(closeFindBar_, selectAllButton_);
    setTabOrder(selectAllButton_, copyButton_);
    setTabOrder(copyButton_, findButton_);
    setTabOrder(findButton_, findNextButton_);
    reportText_->setFocus();

    connect(selectAllButton_, &QPushButton::clicked, this, &ReportViewer::selectAll);
    connect(copyButton_, &QPushButton::clicked, this, &ReportViewer::copySelection);
    connect(findButton_, &QPushButton::clicked, this, &ReportViewer::find);
    connect(findNextButton_, &QPushButton::clicked, this, &ReportViewer::findNext);
    connect(findNextInBar_, &QPushButton::clicked, this, &ReportViewer::findNext);
    connect(findPreviousInBar_, &QPushButton::clicked, this, &ReportViewer::findPrevious);
    connect(closeFindBar_, &QToolButton::clicked, this, [this] {
        findBar_->hide();
        reportText_->setFocus();
    });
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] {
        if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
    });
    // Typing searches as it goes: the match at the selection grows, or the next one is found.
    connect(findEdit_, &QLineEdit::textEdited, this, [this] {
        if (searchText().empty()) {
            setSearchStatus({});
            setSelection(selectionStart(), 0);
        } else {
            search(true, true);
        }
        updateButtons();
    });
    // Keys of the whole window; in the text box Ctrl+F and Ctrl+N arrive as characters too.
    const auto shortcut = [this](QKeySequence keys, void (ReportViewer::*action)()) {
        auto* key = new QShortcut(keys, this);
        connect(key, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_F3), &ReportViewer::findNext);
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &ReportViewer::findPrevious);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &ReportViewer::find);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), &ReportViewer::findNext);
    shortcut(QKeySequence(Qt::Key_Escape), &ReportViewer::escape);
    reportText_->onCharacter = [this](int characterCode) { onCharacter(characterCode); };
    reportText_->onMouseButton = [this] { updateButtons(); };

    resize(InitialClientWidth, InitialClientHeight);
    updateButtons();
}

void ReportViewer::showReport(const TextReport& report) {
    setCaption(report.title);
    setLines(report.lines);
    showText();
}

void ReportViewer::setLines(const std::vector<std::string>& lines) {
    lines_ = lines;
    const std::string text = wholeText();
    upperText_ = UpperCase(text);
    // setPlainText replaces the document in one go and repaints once.
    reportText_->setPlainText(ToQt(text));
    updateButtons();
}

std::string ReportViewer::wholeText() const { return JoinedLines(lines_); }

void ReportViewer::setCaption(const std::string& caption) { setWindowTitle(ToQt(caption)); }

int ReportViewer::widthForLines() const {
    const auto longest =
        std::max_element(lines_.begin(), lines_.end(),
                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    const int textWidth =
        longest == lines_.end() ? 0 : QFontMetrics(reportText_->font()).horizontalAdvance(ToQt(*longest));
    // The line, the document's margins, the box's frame, its vertical scroll bar, the caret's
    // pixel after the last character, and the strip at the right.
    const int box = textWidth + 2 * int(reportText_->document()->documentMargin()) +
                    2 * reportText_->frameWidth() +
                    reportText_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, reportText_) + 2;
    return std::max(minimumSizeHint().width(), box + RightStrip);
}

void ReportViewer::showText() {
    // As wide as the longest line, never narrower than a first viewer; the placement below
    // takes off what the frame leaves no room for.
    int width = std::max({widthForLines(), InitialClientWidth, minimumSizeHint().width()});
    if (QScreen* screen = ScreenOf(parentWidget() ? *parentWidget() : static_cast<QWidget&>(*this)))
        width = std::min(width, std::max(screen->availableGeometry().width(), minimumSizeHint().width()));
    resize(width, height());
    if (!isVisible()) {
        // From hidden: beside the main window, inside its screen, frame included.
        if (parentWidget())
            PlaceBeside(*this, *parentWidget());
        else
            KeepInsideScreen(*this);
        show();  // closes the find bar and clears its status through showEvent
    } else {
        // A wider report keeps the window where it is, still inside the screen.
        KeepInsideScreen(*this);
    }
    raise();
    activateWindow();
}

int ReportViewer::selectionStart() const { return reportText_->textCursor().selectionStart(); }

int ReportViewer::selectionLength() const {
    const QTextCursor cursor = reportText_->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

void ReportViewer::setSelection(int start, int length) {
    QTextCursor cursor(reportText_->document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    reportText_->setTextCursor(cursor);
    updateButtons();
}

std::string ReportViewer::searchText() const { return FromQt(findEdit_->text()); }

void ReportViewer::setSearchText(const std::string& text) {
    findEdit_->setText(ToQt(text));
    updateButtons();
}

QString ReportViewer::searchStatus() const { return findStatus_->text(); }

void ReportViewer::setSearchStatus(const QString& status) { findStatus_->setText(status); }

void ReportViewer::updateButtons() {
    const bool hasText = !lines_.empty();
    selectAllButton_->setEnabled(hasText);
    copyButton_->setEnabled(hasText && selectionLength() >= 1);
    findButton_->setEnabled(hasText);
    findNextButton_->setEnabled(hasText);
    findNextInBar_->setEnabled(hasText && !findEdit_->text().isEmpty());
    findPreviousInBar_->setEnabled(findNextInBar_->isEnabled());
}

void ReportViewer::selectAll() {
    if (selectAllButton_->isEnabled()) {
        reportText_->selectAll();
        updateButtons();
    }
    reportText_->setFocus();
}

void ReportViewer::copySelection() {
    if (copyButton_->isEnabled()) {
        const std::size_t start = static_cast<std::size_t>(selectionStart());
        const std::size_t length = static_cast<std::size_t>(selectionLength());
        // Like an edit box's copy, an empty selection leaves the clipboard alone.
        if (length > 0) QGuiApplication::clipboard()->setText(ToQt(wholeText().substr(start, length)));
    }
    reportText_->setFocus();
}

void ReportViewer::find() {
    if (!findButton_->isEnabled()) return;
    findBar_->show();
    findEdit_->setFocus(Qt::ShortcutFocusReason);
    findEdit_->selectAll();
}

void ReportViewer::findNext() {
    if (!findNextButton_->isEnabled()) return;
    if (searchText().empty()) {
        find();
        return;
    }
    search(true, false);
}

void ReportViewer::findPrevious() {
    if (!findNextButton_->isEnabled()) return;
    if (searchText().empty()) {
        find();
        return;
    }
    search(false, false);
}

void ReportViewer::search(bool forward, bool fromSelectionStart) {
    findBar_->show();
    // Only the letters a to z are folded, so other bytes match only themselves.
    const std::string wanted = UpperCase(searchText());
    const std::size_t start = std::size_t(selectionStart());
    const std::size_t end = start + std::size_t(selectionLength());
    std::size_t found = std::string::npos;
    bool wrapped = false;
    if (forward) {
        found = upperText_.find(wanted, fromSelectionStart ? start : end);
        if (found == std::string::npos) {
            found = upperText_.find(wanted);
            wrapped = found != std::string::npos;
        }
    } else {
        if (start > 0) found = upperText_.rfind(wanted, start - 1);
        if (found == std::string::npos) {
            found = upperText_.rfind(wanted);
            wrapped = found != std::string::npos;
        }
    }
    if (found == std::string::npos) {
        // What an earlier text found is no match of this one: no longer shown as one.
        setSelection(int(start), 0);
        setSearchStatus(NotFound);
        return;
    }
    setSelection(int(found), int(wanted.size()));
    reportText_->ensureCursorVisible();
    setSearchStatus(wrapped ? SearchWrapped : QString());
}

void ReportViewer::escape() {
    if (findBar_->isVisible() && findBar_->isAncestorOf(QApplication::focusWidget())) {
        findBar_->hide();
        reportText_->setFocus();
        return;
    }
    close();
}

void ReportViewer::onCharacter(int characterCode) {
    switch (characterCode) {
        case 1:
            selectAll();
            break;  // Ctrl+A
        case 3:
            copySelection();
            break;  // Ctrl+C
        case 6:
            find();
            break;  // Ctrl+F
        case 14:
            findNext();
            break;  // Ctrl+N
        case 27:
            escape();
            break;  // Escape
        default:
            break;
    }
}

void ReportViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show by the program, not the window system restoring a minimised window: the search
    // starts afresh at the top of the new report.
    if (!event->spontaneous()) {
        setSearchStatus({});
        findBar_->hide();
        reportText_->setFocus();
    }
}

void ReportViewer::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}

}  // namespace kavrel
