// Tests of the report viewer: buttons and shortcuts, Find and Find Next, copying, layout, placement.
#include "gui/ReportViewer.h"

#include "core/reports/TextReports.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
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
    SendKey(target, Qt::Key_A + (letter - 'A'), Qt::ControlModifier, QString(QChar(letter - 'A' + 1)));
}

void ClickInText(ReportViewer& form) {
    QWidget* viewport = form.reportText()->viewport();
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

class ReportViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<ReportViewer>();
        // Answers queued by a test stand in for the user of the Find dialog; nullopt cancels.
        form->askSearchText = [this](std::string& value) {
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
        form->setLines(lines);
        form->showText();
    }

    void Find(std::optional<std::string> answer) {
        answers.push_back(std::move(answer));
        form->find();
    }

    std::unique_ptr<ReportViewer> form;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> dialogInitialValues;
    int dialogCount = 0;
};

TEST_F(ReportViewerTest, EmptyBoxDisablesSelectAllCopyAndFindAndTheirShortcuts) {
    ShowWith({});
    EXPECT_FALSE(form->selectAllButton()->isEnabled());
    EXPECT_FALSE(form->copyButton()->isEnabled());
    EXPECT_FALSE(form->findButton()->isEnabled());
    EXPECT_FALSE(form->findNextButton()->isEnabled());
    for (char letter : {'A', 'C', 'F', 'N'}) SendControlKey(form->reportText(), letter);
    form->selectAll();
    form->copySelection();
    form->find();
    form->findNext();
    EXPECT_EQ(dialogCount, 0);
    EXPECT_EQ(ClipboardText(), QStringLiteral("before"));
    EXPECT_EQ(form->searchPosition(), 0);
    EXPECT_FALSE(form->copyButton()->isEnabled());
}

TEST_F(ReportViewerTest, FindNextIsDisabledUntilASearchTextExists) {
    ShowWith({"alpha beta", "gamma beta"});
    EXPECT_TRUE(form->selectAllButton()->isEnabled());
    EXPECT_TRUE(form->findButton()->isEnabled());
    EXPECT_FALSE(form->copyButton()->isEnabled());
    EXPECT_FALSE(form->findNextButton()->isEnabled());
    SendControlKey(form->reportText(), 'N');
    EXPECT_EQ(form->searchPosition(), 0);
    EXPECT_EQ(form->selectionLength(), 0);

    SendControlKey(form->reportText(), 'F');
    EXPECT_EQ(dialogCount, 1);  // the shortcut opened the dialog, which was cancelled
    EXPECT_FALSE(form->findNextButton()->isEnabled());

    answers.push_back("beta");
    SendControlKey(form->reportText(), 'F');
    EXPECT_EQ(form->searchPosition(), 7);
    EXPECT_TRUE(form->findNextButton()->isEnabled());
    EXPECT_TRUE(form->copyButton()->isEnabled());
    SendControlKey(form->reportText(), 'N');
    EXPECT_EQ(form->searchPosition(), 18);
    EXPECT_EQ(form->selectionStart(), 17);
    EXPECT_EQ(form->selectionLength(), 4);
}

// A Find, then Find Next pressed until it finds nothing: the selection and form->searchPosition() after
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
void PrintTo(const SearchCase& search, std::ostream* out) { *out << search.name; }

class ReportViewerSearch : public ReportViewerTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ReportViewerSearch, FindThenFindNext) {
    const SearchCase& search = GetParam();
    ShowWith(search.lines);
    Find(search.searchText);
    for (std::size_t i = 0; i < search.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        if (i > 0) form->findNext();
        EXPECT_EQ(form->searchPosition(), search.steps[i].searchPos);
        EXPECT_EQ(form->selectionLength(), search.steps[i].selLength);
        if (search.steps[i].selLength > 0) {
            EXPECT_EQ(form->selectionStart(), search.steps[i].selStart);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportViewerSearch,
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
        // The last match ends the text: once form->searchPosition() passes the text, the selection stays.
        SearchCase{"MatchAtTheEnd", {"ab ab"}, "ab", {{1, 0, 2}, {4, 3, 2}, {6, 3, 2}}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(ReportViewerTest, FindStartsFromTheBeginningWhateverTheCaret) {
    ShowWith({"abc abc abc"});
    Find("abc");
    form->findNext();
    form->findNext();
    EXPECT_EQ(form->searchPosition(), 9);
    Find(std::nullopt);  // cancelled: the same text is searched again from the start
    EXPECT_EQ(dialogInitialValues.back(), "abc");
    EXPECT_EQ(form->searchText(), "abc");
    EXPECT_EQ(form->searchPosition(), 1);
    EXPECT_EQ(form->selectionStart(), 0);
    EXPECT_EQ(form->selectionLength(), 3);
}

TEST_F(ReportViewerTest, FindWithAnEmptyAnswerKeepsTheSelectionAndDisablesFindNext) {
    ShowWith({"one two three"});
    Find("two");
    ASSERT_TRUE(form->findNextButton()->isEnabled());
    Find("");
    EXPECT_EQ(form->searchText(), "");
    EXPECT_EQ(form->searchPosition(), 5);
    EXPECT_EQ(form->selectionStart(), 4);
    EXPECT_EQ(form->selectionLength(), 3);
    EXPECT_FALSE(form->findNextButton()->isEnabled());
}

TEST_F(ReportViewerTest, TextNotFoundEmptiesTheSelectionAndKeepsTheSearchPosition) {
    ShowWith({"one two three"});
    Find("three");
    Find("four");
    EXPECT_EQ(form->searchText(), "four");
    EXPECT_EQ(form->searchPosition(), 9);
    EXPECT_EQ(form->selectionLength(), 0);
    EXPECT_EQ(form->selectionStart(), 8);  // the caret where the selection began
}

TEST_F(ReportViewerTest, SelectAllAndCopyPutTheBytesOnTheClipboard) {
    ShowWith({"Name  Size", "\xB5sec  2", "caf\xE9"});
    SendControlKey(form->reportText(), 'A');
    EXPECT_EQ(form->selectionLength(), 23);
    EXPECT_TRUE(form->copyButton()->isEnabled());
    SendControlKey(form->reportText(), 'C');
    EXPECT_EQ(ClipboardText(), QString::fromLatin1("Name  Size\n\xB5sec  2\ncaf\xE9"));
    EXPECT_EQ(ClipboardText().toLatin1().toStdString(), form->wholeText());

    Find("sec");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form->copySelection();
    EXPECT_EQ(ClipboardText(), QStringLiteral("sec"));
}

TEST_F(ReportViewerTest, TheBoxOwnCopyKeepsEveryByteToo) {
    // Byte 0xA0 is the no-break space in Latin-1; a plain-text export would make it a blank.
    ShowWith(
        {"a\xA0"
         "b",
         "c"});
    form->reportText()->selectAll();
    form->reportText()->copy();
    EXPECT_EQ(ClipboardText(), QString::fromLatin1("a\xA0"
                                                   "b\nc"));
    form->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form->copySelection();
    EXPECT_EQ(ClipboardText(), QString::fromLatin1("a\xA0"
                                                   "b\nc"));
}

TEST_F(ReportViewerTest, KeyboardSelectionAfterAnEmptyClickLeavesCopyDisabled) {
    ShowWith({"first line", "second line"});
    form->selectAll();
    ASSERT_TRUE(form->copyButton()->isEnabled());
    ClickInText(*form);
    EXPECT_EQ(form->selectionLength(), 0);
    EXPECT_FALSE(form->copyButton()->isEnabled());
    SendKey(form->reportText(), Qt::Key_Right, Qt::ShiftModifier);
    SendKey(form->reportText(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(form->selectionLength(), 2);  // navigation keys still select
    EXPECT_FALSE(form->copyButton()->isEnabled());
    SendControlKey(form->reportText(), 'C');
    EXPECT_EQ(ClipboardText(), QStringLiteral("before"));
    ClickInText(*form);
    EXPECT_FALSE(form->copyButton()->isEnabled());
}

TEST_F(ReportViewerTest, TypingPastingAndUndoDoNotChangeTheText) {
    const std::vector<std::string> lines = {"alpha", "beta"};
    ShowWith(lines);
    const QString before = form->reportText()->toPlainText();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    SendKey(form->reportText(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    SendKey(form->reportText(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    SendKey(form->reportText(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    SendKey(form->reportText(), Qt::Key_Delete);
    SendControlKey(form->reportText(), 'A');
    SendControlKey(form->reportText(), 'V');
    SendControlKey(form->reportText(), 'X');
    SendKey(form->reportText(), Qt::Key_Insert, Qt::ShiftModifier);
    SendKey(form->reportText(), Qt::Key_Delete, Qt::ShiftModifier);
    SendControlKey(form->reportText(), 'Z');
    SendKey(form->reportText(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(form->reportText()->toPlainText(), before);
    EXPECT_EQ(form->lines(), lines);
    EXPECT_EQ(form->wholeText(), "alpha\nbeta");
}

TEST_F(ReportViewerTest, NewReportIntoAnOpenViewerKeepsTheSearchState) {
    ShowWith({"first report, first"});
    Find("first");
    form->findNext();
    ASSERT_EQ(form->searchPosition(), 15);
    form->setCaption("Units of project \"Blink\"");
    ShowWith({"second report"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Units of project \"Blink\""));
    EXPECT_EQ(form->wholeText(), "second report");
    EXPECT_EQ(form->searchText(), "first");
    EXPECT_EQ(form->searchPosition(), 15);
    EXPECT_TRUE(form->findNextButton()->isEnabled());
}

TEST_F(ReportViewerTest, ReportIntoAHiddenViewerResetsTheSearchState) {
    ShowWith({"first report"});
    Find("report");
    ASSERT_EQ(form->searchPosition(), 7);
    form->close();  // only hides
    EXPECT_FALSE(form->isVisible());
    ShowWith({"second report"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->searchText(), "");
    EXPECT_EQ(form->searchPosition(), 0);
    EXPECT_FALSE(form->findNextButton()->isEnabled());
    EXPECT_TRUE(form->findButton()->isEnabled());
}

// Where a control stands in the designed client area, and the edges it keeps its distance to.
struct ViewerPlacement {
    const char* name;
    QWidget* control;
    QRect design;
    bool followsRight, followsBottom, growsWide, growsHigh;
};

std::vector<ViewerPlacement> Placements(ReportViewer& form) {
    return {
        {"reportText", form.reportText(), QRect(0, 0, 469, 346), false, false, true, true},
        {"findButton", form.findButton(), QRect(8, 362, 75, 25), false, true, false, false},
        {"findNextButton", form.findNextButton(), QRect(96, 362, 81, 25), false, true, false, false},
        {"selectAllButton", form.selectAllButton(), QRect(256, 362, 75, 25), true, true, false, false},
        {"copyButton", form.copyButton(), QRect(344, 362, 121, 25), true, true, false, false},
        {"findShortcutLabel", form.findShortcutLabel(), QRect(32, 400, 24, 13), false, true, false, false},
        {"findNextShortcutLabel", form.findNextShortcutLabel(), QRect(120, 400, 26, 13), false, true, false,
         false},
        {"selectAllShortcutLabel", form.selectAllShortcutLabel(), QRect(280, 400, 25, 13), true, true, false,
         false},
        {"copyShortcutLabel", form.copyShortcutLabel(), QRect(384, 400, 25, 13), true, true, false, false},
    };
}

TEST_F(ReportViewerTest, WindowAsDesigned) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Report"));
    EXPECT_EQ(form->size(), QSize(484, 418));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->selectAllButton()->text(), QStringLiteral("Select &All"));
    EXPECT_EQ(form->copyButton()->text(), QStringLiteral("&Copy to Clipboard"));
    EXPECT_EQ(form->findButton()->text(), QStringLiteral("&Find"));
    EXPECT_EQ(form->findNextButton()->text(), QStringLiteral("Find &Next"));
    EXPECT_EQ(form->findShortcutLabel()->text(), QStringLiteral("Ctrl F"));
    EXPECT_EQ(form->findNextShortcutLabel()->text(), QStringLiteral("Ctrl N"));
    EXPECT_EQ(form->selectAllShortcutLabel()->text(), QStringLiteral("Ctrl A"));
    EXPECT_EQ(form->copyShortcutLabel()->text(), QStringLiteral("Ctrl C"));
    EXPECT_TRUE(form->reportText()->font().fixedPitch());
    EXPECT_EQ(form->reportText()->lineWrapMode(), QPlainTextEdit::NoWrap);

    ShowWith({"a report"});
    form->resize(484, 418);
    // The system font is not the designed one: a few pixels either way; a label is centred
    // under its button, so its text's width moves it.
    for (const ViewerPlacement& p : Placements(*form)) {
        const QRect place = p.control->geometry();
        const int slack = qobject_cast<QLabel*>(p.control) ? 8 : 6;
        EXPECT_LE(std::abs(place.left() - p.design.left()), slack) << p.name << " left " << place.left();
        EXPECT_LE(std::abs(place.top() - p.design.top()), slack) << p.name << " top " << place.top();
        if (!qobject_cast<QLabel*>(p.control)) {
            EXPECT_LE(std::abs(place.right() - p.design.right()), slack)
                << p.name << " right " << place.right();
            EXPECT_LE(std::abs(place.bottom() - p.design.bottom()), slack)
                << p.name << " bottom " << place.bottom();
        }
    }

    // Tab order: the text, Select All, Copy to Clipboard, Find, Find Next.
    std::vector<QWidget*> order;
    QWidget* widget = form->reportText();
    for (int i = 0; i < 5; ++i) {
        order.push_back(widget);
        do widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || widget->parentWidget() != form.get());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{form->reportText(), form->selectAllButton(), form->copyButton(),
                                            form->findButton(), form->findNextButton()}));
}

TEST_F(ReportViewerTest, ControlsKeepTheirDistancesToTheAnchoredEdges) {
    ShowWith({"a report"});
    form->resize(484, 418);
    std::vector<QRect> before;
    for (const ViewerPlacement& p : Placements(*form)) before.push_back(p.control->geometry());
    form->resize(484 + 100, 418 + 50);
    const auto placements = Placements(*form);
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const ViewerPlacement& p = placements[i];
        const QRect now = p.control->geometry();
        EXPECT_EQ(now.left(), before[i].left() + (p.followsRight ? 100 : 0)) << p.name;
        EXPECT_EQ(now.top(), before[i].top() + (p.followsBottom ? 50 : 0)) << p.name;
        EXPECT_EQ(now.width(), before[i].width() + (p.growsWide ? 100 : 0)) << p.name;
        EXPECT_EQ(now.height(), before[i].height() + (p.growsHigh ? 50 : 0)) << p.name;
    }

    const QPoint position = form->pos();
    const int height = form->height();
    form->setOuterWidth(750);
    EXPECT_EQ(
        form->frameGeometry().width() > form->width() ? form->frameGeometry().width() : form->width() + 16,
        750);
    EXPECT_EQ(form->height(), height);
    EXPECT_EQ(form->pos(), position);
}

TEST_F(ReportViewerTest, OpensInsideTheAvailableAreaOfTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // The designed place (345, 660) lies below the bottom of smaller screens; a report as wide
    // as the variables report may pass the right edge.
    for (int width : {475, 750, available.width() + 300}) {
        form->hide();
        form->setOuterWidth(width);
        form->showText(screen);
        const QRect outer = form->frameGeometry();
        EXPECT_TRUE(available.contains(outer)) << width << ": " << outer.x() << "," << outer.y() << " "
                                               << outer.width() << "x" << outer.height();
    }
    // Where it fits, the designed place.
    if (available.contains(QRect(available.topLeft() + QPoint(345, 660), QSize(500, 456)))) {
        form->hide();
        ReportViewer fresh;
        fresh.setOuterWidth(500);
        fresh.showText(screen);
        EXPECT_EQ(fresh.frameGeometry().topLeft(), screen->geometry().topLeft() + QPoint(345, 660));
    }
}

TEST_F(ReportViewerTest, ShowReportSetsCaptionTextAndWidth) {
    TextReport report{"Units of project \"Blink\"", {"Units of project \"Blink\"", "----", "Name"}};
    form->showReport(report, 475);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Units of project \"Blink\""));
    EXPECT_EQ(form->lines(), report.Lines);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(
        form->frameGeometry().width() > form->width() ? form->frameGeometry().width() : form->width() + 16,
        475);
}

TEST_F(ReportViewerTest, FindDialogAsksWithTheCurrentTextSelected) {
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
