// The unit ContentScreen: TContentForm, the text viewer window that shows a report.
#include "gui/ContentScreen.h"

#include "gui/Application.h"
#include "core/ByteText.h"
#include "core/KavrelError.h"
#include "core/TextHelpers.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace kavrel {

std::string SearchText;
std::int32_t SearchPos = 0;
TContentForm* ContentForm = nullptr;

namespace {

// The designed window: outer 500 x 456 at (345, 660), client area 484 x 418.
constexpr int DesignLeft = 345;
constexpr int DesignTop = 660;
constexpr int DesignClientWidth = 484;
constexpr int DesignClientHeight = 418;
// Frame width (both borders) of the designed window, used until the window system tells.
constexpr int DesignFrameWidth = 500 - DesignClientWidth;
// Height -11 at 96 pixels per inch.
constexpr int DesignPointSize = 8;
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
    font.setPointSize(DesignPointSize);
    return font;
}

QFont WindowFont() {
    QFont font = QGuiApplication::font();
    if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))) {
        font.setFamily(QStringLiteral("MS Sans Serif"));
    }
    font.setPointSize(DesignPointSize);
    return font;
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

ContentMemo::ContentMemo(QWidget* parent) : QPlainTextEdit(parent) {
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

void ContentMemo::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Tab moves the focus between the window's controls, as in any dialog.
    const bool focusKey = (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                          !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    int characterCode = -1;
    if (!focusKey) {
        if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) &&
            key >= Qt::Key_A && key <= Qt::Key_Z) {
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
    if (OnKeyPress) OnKeyPress(characterCode);
}

void ContentMemo::mousePressEvent(QMouseEvent* event) {
    QPlainTextEdit::mousePressEvent(event);
    if (OnMouseDownOrUp) OnMouseDownOrUp();
}

void ContentMemo::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    if (OnMouseDownOrUp) OnMouseDownOrUp();
}

QMimeData* ContentMemo::createMimeDataFromSelection() const {
    // toPlainText would turn byte 0xA0 into a blank; the raw text keeps every character and
    // marks line ends with the paragraph separator.
    const QTextCursor cursor = textCursor();
    QString selected = document()->toRawText().mid(
        cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto* data = new QMimeData;
    data->setText(selected);
    return data;
}

TContentForm::TContentForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ContentForm"));
    setWindowTitle(QStringLiteral("ContentForm"));
    // Closing the main window ends the program even while the viewer is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(WindowFont());
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);

    Memo1 = new ContentMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(FixedPitchFont());
    Button1 = new QPushButton(QStringLiteral("Select &All"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Copy to Clipboard"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("&Find"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button4 = new QPushButton(QStringLiteral("Find &Next"), this);
    Button4->setObjectName(QStringLiteral("Button4"));

    auto makeShortcutLabel = [this](const char* name, const char* text) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setObjectName(QString::fromLatin1(name));
        QPalette grey = label->palette();
        grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        label->setPalette(grey);
        return label;
    };
    Label1 = makeShortcutLabel("Label1", "Ctrl F");
    Label2 = makeShortcutLabel("Label2", "Ctrl N");
    Label3 = makeShortcutLabel("Label3", "Ctrl A");
    Label4 = makeShortcutLabel("Label4", "Ctrl C");

    //            control  left, top, width, height        left   right  top    bottom
    anchored_ = {{Memo1, QRect(0, 0, 469, 346), true, true, true, true},
                 {Button3, QRect(8, 362, 75, 25), true, false, false, true},
                 {Button4, QRect(96, 362, 81, 25), true, false, false, true},
                 {Button1, QRect(256, 362, 75, 25), false, true, false, true},
                 {Button2, QRect(344, 362, 121, 25), false, true, false, true},
                 {Label1, QRect(32, 400, 24, 13), true, false, false, true},
                 {Label2, QRect(120, 400, 26, 13), true, false, false, true},
                 {Label3, QRect(280, 400, 25, 13), false, true, false, true},
                 {Label4, QRect(384, 400, 25, 13), false, true, false, true}};

    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    for (QLabel* label : {Label1, Label2, Label3, Label4}) label->setFocusPolicy(Qt::NoFocus);
    Memo1->setFocus();

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    Memo1->OnKeyPress = [this](int key) { Memo1KeyPress(key); };
    Memo1->OnMouseDownOrUp = [this] { Memo1MouseDown(); };
    AskSearchText = [this](std::string& value) { return AskSearchTextDialog(this, value); };

    // Placed where designed, not centred.
    move(DesignLeft, DesignTop);
    resize(DesignClientWidth, DesignClientHeight);
    PlaceControls();
    UpdateButtons();
}

void TContentForm::SetLines(const std::vector<std::string>& lines) {
    lines_ = lines;
    // setPlainText replaces the document in one go and repaints once.
    Memo1->setPlainText(ToQt(WholeText()));
}

std::string TContentForm::WholeText() const {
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

void TContentForm::SetCaption(const std::string& caption) {
    setWindowTitle(ToQt(caption));
}

void TContentForm::SetFormWidth(int outerWidth) {
    int frameWidth = frameGeometry().width() - width();
    if (frameWidth <= 0) frameWidth = DesignFrameWidth;  // the window system has not told yet
    resize(std::max(0, outerWidth - frameWidth), height());
}

void TContentForm::ShowReport() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    show();  // runs FormShow through showEvent
    raise();
    activateWindow();
}

int TContentForm::SelStart() const { return Memo1->textCursor().selectionStart(); }

int TContentForm::SelLength() const {
    const QTextCursor cursor = Memo1->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

void TContentForm::SetSelection(int start, int length) {
    QTextCursor cursor(Memo1->document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    Memo1->setTextCursor(cursor);
}

void TContentForm::UpdateButtons() {
    Button1->setEnabled(!lines_.empty());
    Button2->setEnabled(Button1->isEnabled() && SelLength() >= 1);
    Button3->setEnabled(Button1->isEnabled());
    Button4->setEnabled(!SearchText.empty());
}

void TContentForm::Button1Click() {
    if (Button1->isEnabled()) {
        Memo1->selectAll();
        UpdateButtons();
    }
    Memo1->setFocus();
}

void TContentForm::Button2Click() {
    if (Button2->isEnabled()) {
        const std::size_t start = static_cast<std::size_t>(SelStart());
        const std::size_t length = static_cast<std::size_t>(SelLength());
        // Like an edit box's copy, an empty selection leaves the clipboard alone.
        if (length > 0) {
            QGuiApplication::clipboard()->setText(
                ToQt(WholeText().substr(start, length)));
        }
    }
    Memo1->setFocus();
}

void TContentForm::Memo1MouseDown() { UpdateButtons(); }

void TContentForm::FormShow() {
    SearchPos = 0;
    SearchText.clear();
    UpdateButtons();
}

void TContentForm::Button3Click() {
    if (!Button3->isEnabled()) return;
    std::string value = SearchText;
    if (AskSearchText && AskSearchText(value)) SearchText = value;
    if (!SearchText.empty()) {
        // Only the letters a to z are folded, so other bytes match only themselves.
        const std::size_t found = Pos(UpperCase(SearchText), UpperCase(WholeText()));
        if (found > 0) {
            SearchPos = CheckedPosition(static_cast<std::int64_t>(found));
            SetSelection(static_cast<int>(found) - 1, static_cast<int>(SearchText.size()));
        } else {
            SetSelection(SelStart(), 0);
        }
        Memo1->setFocus();
    }
    UpdateButtons();
}

void TContentForm::Button4Click() {
    if (!Button4->isEnabled()) return;
    // Moves on past the last match on every press, found or not.
    SearchPos = CheckedPosition(static_cast<std::int64_t>(SearchPos) +
                                static_cast<std::int64_t>(SearchText.size()));
    const std::string text = WholeText();
    if (static_cast<std::int64_t>(text.size()) > SearchPos) {
        const std::int32_t found = SearchFrom(UpperCase(SearchText), UpperCase(text), SearchPos);
        if (found > 0) {
            SearchPos = found;
            SetSelection(found - 1, static_cast<int>(SearchText.size()));
        } else {
            SetSelection(SelStart(), 0);
        }
        Memo1->setFocus();
    }
}

void TContentForm::Memo1KeyPress(int key) {
    switch (key) {
        case 1: Button1Click(); break;   // Ctrl+A
        case 3: Button2Click(); break;   // Ctrl+C
        case 6: Button3Click(); break;   // Ctrl+F
        case 14: Button4Click(); break;  // Ctrl+N
        default: break;
    }
}

void TContentForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show by the program, not the window system restoring a minimised window.
    if (!event->spontaneous()) FormShow();
}

void TContentForm::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}

void TContentForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceControls();
}

void TContentForm::PlaceControls() {
    const int dx = width() - DesignClientWidth;
    const int dy = height() - DesignClientHeight;
    for (const AnchoredControl& item : anchored_) {
        QRect place = item.design;
        if (item.anchorRight) {
            if (item.anchorLeft) place.setWidth(std::max(0, place.width() + dx));
            else place.moveLeft(place.left() + dx);
        }
        if (item.anchorBottom) {
            if (item.anchorTop) place.setHeight(std::max(0, place.height() + dy));
            else place.moveTop(place.top() + dy);
        }
        // A label is as wide and high as its text needs, starting at its place.
        if (auto* label = qobject_cast<QLabel*>(item.control)) {
            const QSize needed = label->sizeHint();
            place.setWidth(std::max(place.width(), needed.width()));
            place.setHeight(std::max(place.height(), needed.height()));
        }
        item.control->setGeometry(place);
    }
}

// The meta-object code of this unit goes with it, so a program that uses the viewer alone
// does not need the rest of the window library.
}  // namespace kavrel

#include "moc_ContentScreen.cpp"
