// Tests of the text viewer window: buttons and shortcuts, Find and Find Next, copying, layout.
#include "gui/ContentScreen.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace kavrel;

namespace {

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Ctrl + a letter, as the keyboard delivers it: the control character as text.
void SendControlKey(QWidget* target, char letter) {
    SendKey(target, Qt::Key_A + (letter - 'A'), Qt::ControlModifier,
            QString(QChar(letter - 'A' + 1)));
}

void ClickInMemo(TContentForm& form) {
    QWidget* viewport = form.Memo1->viewport();
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

class ContentScreen : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TContentForm>();
        // Answers queued by a test stand in for the user of the Find dialog; nullopt cancels.
        form->AskSearchText = [this](std::string& value) {
            ++dialogCount;
            dialogInitialValues.push_back(value);
            if (answers.empty()) return false;
            std::optional<std::string> answer = answers.front();
            answers.erase(answers.begin());
            if (!answer) return false;
            value = *answer;
            return true;
        };
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    void ShowWith(const std::vector<std::string>& lines) {
        form->SetLines(lines);
        form->ShowReport();
    }

    void Find(std::optional<std::string> answer) {
        answers.push_back(std::move(answer));
        form->Button3Click();
    }

    std::unique_ptr<TContentForm> form;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> dialogInitialValues;
    int dialogCount = 0;
};

TEST_F(ContentScreen, EmptyBoxDisablesSelectAllCopyAndFindAndTheirShortcuts) {
    ShowWith({});
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
    for (char letter : {'A', 'C', 'F', 'N'}) SendControlKey(form->Memo1, letter);
    form->Button1Click();
    form->Button2Click();
    form->Button3Click();
    form->Button4Click();
    EXPECT_EQ(dialogCount, 0);
    EXPECT_EQ(ClipboardText(), QStringLiteral("before"));
    EXPECT_EQ(SearchPos, 0);
    EXPECT_FALSE(form->Button2->isEnabled());
}

TEST_F(ContentScreen, FindNextIsDisabledUntilASearchTextExists) {
    ShowWith({"alpha beta", "gamma beta"});
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
    SendControlKey(form->Memo1, 'N');
    EXPECT_EQ(SearchPos, 0);
    EXPECT_EQ(form->SelLength(), 0);

    SendControlKey(form->Memo1, 'F');
    EXPECT_EQ(dialogCount, 1);  // the shortcut opened the dialog, which was cancelled
    EXPECT_FALSE(form->Button4->isEnabled());

    answers.push_back("beta");
    SendControlKey(form->Memo1, 'F');
    EXPECT_EQ(SearchPos, 7);
    EXPECT_TRUE(form->Button4->isEnabled());
    EXPECT_TRUE(form->Button2->isEnabled());
    SendControlKey(form->Memo1, 'N');
    EXPECT_EQ(SearchPos, 18);
    EXPECT_EQ(form->SelStart(), 17);
    EXPECT_EQ(form->SelLength(), 4);
}

// A Find, then Find Next pressed until it finds nothing: the selection and SearchPos after
// each press (start 0-based, 0 length when nothing is selected).
struct SearchStep {
    int searchPos;
    int selStart;
    int selLength;
};

struct SearchCase {
    const char* name;
    std::vector<std::string> lines;
    std::string searchText;
    std::vector<SearchStep> steps;  // the first after Find, then one per Find Next
};

// Test names already say which case runs; print the name, not the bytes of the case.
void PrintTo(const SearchCase& search, std::ostream* out) {
    *out << search.name;
}

class ContentScreenSearch : public ContentScreen,
                            public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ContentScreenSearch, FindThenFindNext) {
    const SearchCase& search = GetParam();
    ShowWith(search.lines);
    Find(search.searchText);
    for (std::size_t i = 0; i < search.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        if (i > 0) form->Button4Click();
        EXPECT_EQ(SearchPos, search.steps[i].searchPos);
        EXPECT_EQ(form->SelLength(), search.steps[i].selLength);
        if (search.steps[i].selLength > 0) {
            EXPECT_EQ(form->SelStart(), search.steps[i].selStart);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentScreenSearch,
    ::testing::Values(
        // "one abc two\nABC three\nfour aBc five\nend": matches at 5, 13 and 28 of 39.
        SearchCase{"ThreeApart",
                   {"one abc two", "ABC three", "four aBc five", "end"},
                   "abc",
                   {{5, 4, 3}, {13, 12, 3}, {28, 27, 3}, {31, 0, 0}, {34, 0, 0}}},
        // Find Next resumes after the match, at 5, past the start of the second ANA.
        SearchCase{"OverlappingBanana", {"BANANA"}, "ANA", {{2, 1, 3}, {5, 0, 0}, {8, 0, 0}}},
        SearchCase{"LowerCaseFindsUpperCase", {"xyz ABC"}, "abc", {{5, 4, 3}}},
        // 0xE9 and 0xC9 are e-acute and E-acute in Latin-1; only a to z fold.
        SearchCase{"NonAsciiMatchesOnlyTheSameByte",
                   {"\xE9t\xC9T \xC9t end"},
                   "\xC9t",
                   {{3, 2, 2}, {6, 5, 2}, {8, 0, 0}}},
        SearchCase{"NonAsciiLowerCaseFindsNothing", {"\xC9T"}, "\xE9t", {{0, 0, 0}}},
        // The last match ends the text: once SearchPos passes the text, the selection stays.
        SearchCase{"MatchAtTheEnd", {"ab ab"}, "ab", {{1, 0, 2}, {4, 3, 2}, {6, 3, 2}}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(ContentScreen, FindStartsFromTheBeginningWhateverTheCaret) {
    ShowWith({"abc abc abc"});
    Find("abc");
    form->Button4Click();
    form->Button4Click();
    EXPECT_EQ(SearchPos, 9);
    Find(std::nullopt);  // cancelled: the same text is searched again from the start
    EXPECT_EQ(dialogInitialValues.back(), "abc");
    EXPECT_EQ(SearchText, "abc");
    EXPECT_EQ(SearchPos, 1);
    EXPECT_EQ(form->SelStart(), 0);
    EXPECT_EQ(form->SelLength(), 3);
}

TEST_F(ContentScreen, FindWithAnEmptyAnswerKeepsTheSelectionAndDisablesFindNext) {
    ShowWith({"one two three"});
    Find("two");
    ASSERT_TRUE(form->Button4->isEnabled());
    Find("");
    EXPECT_EQ(SearchText, "");
    EXPECT_EQ(SearchPos, 5);
    EXPECT_EQ(form->SelStart(), 4);
    EXPECT_EQ(form->SelLength(), 3);
    EXPECT_FALSE(form->Button4->isEnabled());
}

TEST_F(ContentScreen, TextNotFoundEmptiesTheSelectionAndKeepsSearchPos) {
    ShowWith({"one two three"});
    Find("three");
    Find("four");
    EXPECT_EQ(SearchText, "four");
    EXPECT_EQ(SearchPos, 9);
    EXPECT_EQ(form->SelLength(), 0);
    EXPECT_EQ(form->SelStart(), 8);  // the caret where the selection began
}

TEST_F(ContentScreen, SelectAllAndCopyPutTheBytesOnTheClipboard) {
    ShowWith({"Name  Size", "\xB5sec  2", "caf\xE9"});
    SendControlKey(form->Memo1, 'A');
    EXPECT_EQ(form->SelLength(), 23);
    EXPECT_TRUE(form->Button2->isEnabled());
    SendControlKey(form->Memo1, 'C');
    EXPECT_EQ(ClipboardText(), QString::fromLatin1("Name  Size\n\xB5sec  2\ncaf\xE9"));
    EXPECT_EQ(ClipboardText().toLatin1().toStdString(), form->WholeText());

    Find("sec");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form->Button2Click();
    EXPECT_EQ(ClipboardText(), QStringLiteral("sec"));
}

TEST_F(ContentScreen, TheBoxOwnCopyKeepsEveryByteToo) {
    // Byte 0xA0 is the no-break space in Latin-1; a plain-text export would make it a blank.
    ShowWith({"a\xA0" "b", "c"});
    form->Memo1->selectAll();
    form->Memo1->copy();
    EXPECT_EQ(ClipboardText(), QString::fromLatin1("a\xA0" "b\nc"));
    form->Button1Click();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form->Button2Click();
    EXPECT_EQ(ClipboardText(), QString::fromLatin1("a\xA0" "b\nc"));
}

TEST_F(ContentScreen, KeyboardSelectionAfterAnEmptyClickLeavesCopyDisabled) {
    ShowWith({"first line", "second line"});
    form->Button1Click();
    ASSERT_TRUE(form->Button2->isEnabled());
    ClickInMemo(*form);
    EXPECT_EQ(form->SelLength(), 0);
    EXPECT_FALSE(form->Button2->isEnabled());
    SendKey(form->Memo1, Qt::Key_Right, Qt::ShiftModifier);
    SendKey(form->Memo1, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(form->SelLength(), 2);  // navigation keys still select
    EXPECT_FALSE(form->Button2->isEnabled());
    SendControlKey(form->Memo1, 'C');
    EXPECT_EQ(ClipboardText(), QStringLiteral("before"));
    ClickInMemo(*form);
    EXPECT_FALSE(form->Button2->isEnabled());
}

TEST_F(ContentScreen, TypingPastingAndUndoDoNotChangeTheText) {
    const std::vector<std::string> lines = {"alpha", "beta"};
    ShowWith(lines);
    const QString before = form->Memo1->toPlainText();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    SendKey(form->Memo1, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    SendKey(form->Memo1, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    SendKey(form->Memo1, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    SendKey(form->Memo1, Qt::Key_Delete);
    SendControlKey(form->Memo1, 'A');
    SendControlKey(form->Memo1, 'V');
    SendControlKey(form->Memo1, 'X');
    SendKey(form->Memo1, Qt::Key_Insert, Qt::ShiftModifier);
    SendKey(form->Memo1, Qt::Key_Delete, Qt::ShiftModifier);
    SendControlKey(form->Memo1, 'Z');
    SendKey(form->Memo1, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(form->Memo1->toPlainText(), before);
    EXPECT_EQ(form->Lines(), lines);
    EXPECT_EQ(form->WholeText(), "alpha\nbeta");
}

TEST_F(ContentScreen, NewReportIntoAnOpenViewerKeepsTheSearchState) {
    ShowWith({"first report, first"});
    Find("first");
    form->Button4Click();
    ASSERT_EQ(SearchPos, 15);
    form->SetCaption("Units of project \"Blink\"");
    ShowWith({"second report"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Units of project \"Blink\""));
    EXPECT_EQ(form->WholeText(), "second report");
    EXPECT_EQ(SearchText, "first");
    EXPECT_EQ(SearchPos, 15);
    EXPECT_TRUE(form->Button4->isEnabled());
}

TEST_F(ContentScreen, ReportIntoAHiddenViewerResetsTheSearchState) {
    ShowWith({"first report"});
    Find("report");
    ASSERT_EQ(SearchPos, 7);
    form->close();  // only hides
    EXPECT_FALSE(form->isVisible());
    ShowWith({"second report"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(SearchText, "");
    EXPECT_EQ(SearchPos, 0);
    EXPECT_FALSE(form->Button4->isEnabled());
    EXPECT_TRUE(form->Button3->isEnabled());
}

TEST_F(ContentScreen, WindowAsDesigned) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ContentForm"));
    EXPECT_EQ(form->size(), QSize(484, 418));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->Button1->text(), QStringLiteral("Select &All"));
    EXPECT_EQ(form->Button2->text(), QStringLiteral("&Copy to Clipboard"));
    EXPECT_EQ(form->Button3->text(), QStringLiteral("&Find"));
    EXPECT_EQ(form->Button4->text(), QStringLiteral("Find &Next"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Ctrl F"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Ctrl N"));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("Ctrl A"));
    EXPECT_EQ(form->Label4->text(), QStringLiteral("Ctrl C"));
    EXPECT_EQ(form->Memo1->geometry(), QRect(0, 0, 469, 346));
    EXPECT_EQ(form->Button3->geometry(), QRect(8, 362, 75, 25));
    EXPECT_EQ(form->Button4->geometry(), QRect(96, 362, 81, 25));
    EXPECT_EQ(form->Button1->geometry(), QRect(256, 362, 75, 25));
    EXPECT_EQ(form->Button2->geometry(), QRect(344, 362, 121, 25));
    EXPECT_EQ(form->Label1->pos(), QPoint(32, 400));
    EXPECT_EQ(form->Label4->pos(), QPoint(384, 400));
    EXPECT_TRUE(form->Memo1->font().fixedPitch());
    EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);

    // Tab order: Memo1, Button1, Button2, Button3, Button4.
    std::vector<QWidget*> order;
    QWidget* widget = form->Memo1;
    for (int i = 0; i < 5; ++i) {
        order.push_back(widget);
        do widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || widget->parentWidget() != form.get());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{form->Memo1, form->Button1, form->Button2,
                                            form->Button3, form->Button4}));
}

TEST_F(ContentScreen, ControlsKeepTheirDistancesToTheAnchoredEdges) {
    ShowWith({"a report"});  // a hidden window gets its resize event only when shown
    form->resize(484 + 100, 418 + 50);
    EXPECT_EQ(form->Memo1->geometry(), QRect(0, 0, 569, 396));
    EXPECT_EQ(form->Button3->geometry(), QRect(8, 412, 75, 25));
    EXPECT_EQ(form->Button4->geometry(), QRect(96, 412, 81, 25));
    EXPECT_EQ(form->Button1->geometry(), QRect(356, 412, 75, 25));
    EXPECT_EQ(form->Button2->geometry(), QRect(444, 412, 121, 25));
    EXPECT_EQ(form->Label1->pos(), QPoint(32, 450));
    EXPECT_EQ(form->Label2->pos(), QPoint(120, 450));
    EXPECT_EQ(form->Label3->pos(), QPoint(380, 450));
    EXPECT_EQ(form->Label4->pos(), QPoint(484, 450));

    const QPoint position = form->pos();
    const int height = form->height();
    form->SetFormWidth(750);
    EXPECT_EQ(form->frameGeometry().width() > form->width() ? form->frameGeometry().width()
                                                           : form->width() + 16,
              750);
    EXPECT_EQ(form->height(), height);
    EXPECT_EQ(form->pos(), position);
}

TEST_F(ContentScreen, FindDialogAsksWithTheCurrentTextSelected) {
    std::string value = "old text";
    QString title, prompt, selected;
    int maxLength = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        prompt = dialog->labelText();
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        selected = field->selectedText();
        maxLength = field->maxLength();
        field->setText(QString::fromLatin1("new \xE9"));
        dialog->accept();
    });
    EXPECT_TRUE(AskSearchTextDialog(form.get(), value));
    EXPECT_EQ(title, QStringLiteral("Search"));
    EXPECT_EQ(prompt, QStringLiteral("Give text to search"));
    EXPECT_EQ(selected, QStringLiteral("old text"));
    EXPECT_EQ(maxLength, 255);
    EXPECT_EQ(value, "new \xE9");

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    std::string kept = "kept";
    EXPECT_FALSE(AskSearchTextDialog(form.get(), kept));
    EXPECT_EQ(kept, "kept");
}

}  // namespace
