// The report viewer: a window that shows a text report, lets the user select, copy and search it.
#include "gui/ReportViewer.h"

#include "core/reports/TextReports.h"
#include "core/text/ByteText.h"
#include "core/text/KavrelError.h"
#include "gui/Application.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kavrel {

namespace {

// The designed window: outer 500 x 456 at (345, 660) of its screen, client area 484 x 418.
constexpr int DesignLeft = 345;
constexpr int DesignTop = 660;
constexpr int DesignClientWidth = 484;
constexpr int DesignClientHeight = 418;
// The frame of the designed window (both borders, title bar), used until the window system tells.
const QSize DesignFrame(500 - DesignClientWidth, 456 - DesignClientHeight);
constexpr int SearchTextMaxLength = 255;

std::int32_t CheckedPosition(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw KavrelError("Arithmetic overflow");
    }
    return static_cast<std::int32_t>(value);
}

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

QPushButton* Button(const char* caption, const char* name, int designWidth, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setMinimumWidth(designWidth);
    button->setFixedHeight(25);
    return button;
}

QLabel* ShortcutLabel(const char* text, const char* name, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFocusPolicy(Qt::NoFocus);
    QPalette grey = label->palette();
    grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    label->setPalette(grey);
    return label;
}

// A button with the label of its shortcut centred under it.
QVBoxLayout* ButtonWithShortcut(QPushButton* button, QLabel* label) {
    auto* column = new QVBoxLayout;
    column->setSpacing(13);
    column->addWidget(button);
    column->addWidget(label, 0, Qt::AlignHCenter);
    return column;
}

}  // namespace

bool AskSearchTextDialog(QWidget* parent, std::string& value) {
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QStringLiteral("Search"));
    dialog.setLabelText(QStringLiteral("Give text to search"));
    dialog.setTextValue(ToQt(value));
    if (QLineEdit* field = dialog.findChild<QLineEdit*>()) {
        field->setMaxLength(SearchTextMaxLength);
        field->selectAll();
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    value = FromQt(dialog.textValue());
    return true;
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
    auto* data = new QMimeData;
    data->setText(selected);
    return data;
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
    selectAllButton_ = Button("Select &All", "selectAllButton", 75, this);
    copyButton_ = Button("&Copy to Clipboard", "copyButton", 121, this);
    findButton_ = Button("&Find", "findButton", 75, this);
    findNextButton_ = Button("Find &Next", "findNextButton", 81, this);
    findShortcutLabel_ = ShortcutLabel("Ctrl F", "findShortcutLabel", this);
    findNextShortcutLabel_ = ShortcutLabel("Ctrl N", "findNextShortcutLabel", this);
    selectAllShortcutLabel_ = ShortcutLabel("Ctrl A", "selectAllShortcutLabel", this);
    copyShortcutLabel_ = ShortcutLabel("Ctrl C", "copyShortcutLabel", this);

    // The text box fills the window but for a strip on the right and the buttons below; Find
    // and Find Next keep to the left edge, Select All and Copy to the right one.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 19, 0);
    buttons->setSpacing(13);
    buttons->addLayout(ButtonWithShortcut(findButton_, findShortcutLabel_));
    buttons->addLayout(ButtonWithShortcut(findNextButton_, findNextShortcutLabel_));
    buttons->addStretch(1);
    buttons->addLayout(ButtonWithShortcut(selectAllButton_, selectAllShortcutLabel_));
    buttons->addLayout(ButtonWithShortcut(copyButton_, copyShortcutLabel_));
    auto* text = new QHBoxLayout;
    text->setContentsMargins(0, 0, 15, 0);
    text->addWidget(reportText_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 5);
    layout->setSpacing(16);
    layout->addLayout(text, 1);
    layout->addLayout(buttons);

    setTabOrder(reportText_, selectAllButton_);
    setTabOrder(selectAllButton_, copyButton_);
    setTabOrder(copyButton_, findButton_);
    setTabOrder(findButton_, findNextButton_);
    reportText_->setFocus();

    connect(selectAllButton_, &QPushButton::clicked, this, &ReportViewer::selectAll);
    connect(copyButton_, &QPushButton::clicked, this, &ReportViewer::copySelection);
    connect(findButton_, &QPushButton::clicked, this, &ReportViewer::find);
    connect(findNextButton_, &QPushButton::clicked, this, &ReportViewer::findNext);
    reportText_->onCharacter = [this](int characterCode) { onCharacter(characterCode); };
    reportText_->onMouseButton = [this] { updateButtons(); };
    askSearchText = [this](std::string& value) { return AskSearchTextDialog(this, value); };

    resize(DesignClientWidth, DesignClientHeight);
    updateButtons();
}

void ReportViewer::showReport(const TextReport& report, int outerWidth) {
    setCaption(report.Title);
    setLines(report.Lines);
    setOuterWidth(outerWidth);
    showText(parentWidget() ? parentWidget()->screen() : nullptr);
}

void ReportViewer::setLines(const std::vector<std::string>& lines) {
    lines_ = lines;
    // setPlainText replaces the document in one go and repaints once.
    reportText_->setPlainText(ToQt(wholeText()));
}

std::string ReportViewer::wholeText() const {
    std::size_t size = lines_.empty() ? 0 : lines_.size() - 1;
    for (const std::string& line : lines_) size += line.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines_[i];
    }
    return text;
}

void ReportViewer::setCaption(const std::string& caption) { setWindowTitle(ToQt(caption)); }

QSize ReportViewer::frameSize() const {
    const QSize frame = frameGeometry().size() - size();
    // Until the window has been on screen the window system has not told its frame.
    return testAttribute(Qt::WA_WState_Created) && frame.width() >= 0 && frame.height() >= 0 &&
                   (frame.width() > 0 || frame.height() > 0 || isVisible())
               ? frame
               : DesignFrame;
}

void ReportViewer::setOuterWidth(int outerWidth) {
    outerWidth_ = outerWidth;
    resize(std::max(0, outerWidth - frameSize().width()), height());
}

void ReportViewer::placeInside(QScreen* screen) {
    if (!screen) screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize frame = frameSize();
    // The designed place the first time; later where the user left the window.
    QRect outer(
        placed_ ? frameGeometry().topLeft() : screen->geometry().topLeft() + QPoint(DesignLeft, DesignTop),
        size() + frame);
    placed_ = true;
    // Shrunk to the available area, then moved up and left until it lies inside.
    outer.setWidth(std::min(outer.width(), available.width()));
    outer.setHeight(std::min(outer.height(), available.height()));
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    resize(outer.size() - frame);
    move(outer.topLeft());
}

void ReportViewer::showText(QScreen* screen) {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    placeInside(screen);
    show();  // resets the search state through showEvent
    // The window system may tell the frame only now: the outer width is the one asked for.
    if (outerWidth_ > 0 && frameGeometry().width() != outerWidth_) {
        setOuterWidth(outerWidth_);
        placeInside(screen);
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
}

void ReportViewer::updateButtons() {
    selectAllButton_->setEnabled(!lines_.empty());
    copyButton_->setEnabled(selectAllButton_->isEnabled() && selectionLength() >= 1);
    findButton_->setEnabled(selectAllButton_->isEnabled());
    findNextButton_->setEnabled(!searchText_.empty());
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
    std::string value = searchText_;
    if (askSearchText && askSearchText(value)) searchText_ = value;
    if (!searchText_.empty()) {
        // Only the letters a to z are folded, so other bytes match only themselves.
        const std::size_t found = UpperCase(wholeText()).find(UpperCase(searchText_));
        if (found != std::string::npos) {
            searchPosition_ = CheckedPosition(static_cast<std::int64_t>(found) + 1);
            setSelection(static_cast<int>(found), static_cast<int>(searchText_.size()));
        } else {
            setSelection(selectionStart(), 0);
        }
        reportText_->setFocus();
    }
    updateButtons();
}

void ReportViewer::findNext() {
    if (!findNextButton_->isEnabled()) return;
    // Moves on past the last match on every press, found or not.
    searchPosition_ = CheckedPosition(static_cast<std::int64_t>(searchPosition_) +
                                      static_cast<std::int64_t>(searchText_.size()));
    const std::string text = wholeText();
    if (static_cast<std::int64_t>(text.size()) > searchPosition_) {
        // searchPosition_ counts from 1, as the viewer's position always has.
        const std::size_t found = UpperCase(text).find(
            UpperCase(searchText_), static_cast<std::size_t>(std::max(searchPosition_, 1) - 1));
        if (found != std::string::npos) {
            searchPosition_ = CheckedPosition(static_cast<std::int64_t>(found) + 1);
            setSelection(static_cast<int>(found), static_cast<int>(searchText_.size()));
        } else {
            setSelection(selectionStart(), 0);
        }
        reportText_->setFocus();
    }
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
        default:
            break;
    }
}

void ReportViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show by the program, not the window system restoring a minimised window.
    if (!event->spontaneous()) {
        searchPosition_ = 0;
        searchText_.clear();
        updateButtons();
    }
}

void ReportViewer::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}

}  // namespace kavrel
