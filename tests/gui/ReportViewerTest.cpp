// Tests of the report viewer: buttons and shortcuts, Find and Find Next, copying, layout, placement.
#include "gui/viewer/ReportViewer.h"

#include "core/reports/TextReports.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/ScreenPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace kavrel;

namespace {

// Drives a viewer widget with made-up keys and clicks, then checks its selection, clipboard,
// search status, focus and geometry. The helpers here send press and release straight to a widget
// with sendEvent, which returns once they are handled, so the result can be checked on the next
// line. Tests set lines, show the viewer and wait until its window is active, since shortcuts
// depend on that. Selection positions are offsets into the whole text, in which lines are joined
// by one newline each. Each test starts with a new viewer and a known text on the clipboard, so a
// copy that did nothing can be told from one that worked.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Ctrl + a letter, as the keyboard delivers it: the control character as text.
void SendControlKey(QWidget* target, char letter) {
    // Takes capital letters only. 'F' gives Qt::Key_A + 5 and the character with code 6; a small
    // letter would give another key altogether.
    SendKey(target, Qt::Key_A + (letter - 'A'), Qt::ControlModifier, QString(QChar(letter - 'A' + 1)));
}

// Clicks near the top left corner of the text. The events go to the viewport because a scroll area
// gets its mouse events there. Press and release fall on the same point, so nothing is dragged and
// a selection made before is dropped.
void ClickInText(ReportViewer& form) {
    QWidget* viewport = form.reportText()->viewport();
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    // The first button argument is the one let go, the second tells which are still down, and
    // after the release that is none.
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

class ReportViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<ReportViewer>();
        // A marker: a test that finds it again knows that nothing was copied in between.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // Can be called again within a test, on a viewer that is open or one that was hidden; the new
    // lines replace the old.
    void showWith(const std::vector<std::string>& lines) {
        form->setLines(lines);
        form->showText();
        // Keys reach the focused control and the window's shortcuts only in the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), 2000));
    }

    // Types into the find bar as a user does: Find, then the text.
    void typeSearch(const std::string& text) {
        // The bar has to be open before keys are sent to it, and it may still hold the text of an
        // earlier search. Without the clearing, the keys could be added to that text.
        form->find();
        form->findEdit()->clear();
        QTest::keyClicks(form->findEdit(), toQtText(text));
    }
    static QString toQtText(const std::string& text) {
        // Latin-1 turns each byte into the character of the same number, so bytes above 0x7F come
        // through one to one. Read as UTF-8 they would be lost or joined.
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    std::string selected() const {
        // The box counts characters and wholeText counts bytes. The two agree because each byte of
        // a report is one character in the box.
        return form->wholeText().substr(std::size_t(form->selectionStart()),
                                        std::size_t(form->selectionLength()));
    }

    std::unique_ptr<ReportViewer> form;
};

TEST_F(ReportViewerTest, EmptyBoxDisablesSelectAllCopyAndFindAndTheirShortcuts) {
    showWith({});
    EXPECT_FALSE(form->selectAllButton()->isEnabled());
    EXPECT_FALSE(form->copyButton()->isEnabled());
    EXPECT_FALSE(form->findButton()->isEnabled());
    EXPECT_FALSE(form->findNextButton()->isEnabled());
    // The keys come first, then the same actions are called directly: disabled buttons alone are
    // not enough, the methods themselves must do nothing without a text.
    for (char letter : {'A', 'C', 'F', 'N'}) SendControlKey(form->reportText(), letter);
    form->selectAll();
    form->copySelection();
    form->find();
    form->findNext();
    EXPECT_FALSE(form->findBar()->isVisible());
    EXPECT_EQ(ClipboardText(), QStringLiteral("before"));
    EXPECT_FALSE(form->copyButton()->isEnabled());
}

TEST_F(ReportViewerTest, CtrlFOpensTheFindBarAndTypingFindsAsItGoes) {
    showWith({"alpha beta", "gamma BETA"});
    EXPECT_FALSE(form->findBar()->isVisible());
    SendControlKey(form->reportText(), 'F');
    ASSERT_TRUE(form->findBar()->isVisible());
    EXPECT_EQ(form->focusWidget(), form->findEdit());
    QTest::keyClicks(form->findEdit(), QStringLiteral("be"));
    // "alpha " is six characters long, so the match begins at 6. The search ran while typing,
    // without Enter.
    EXPECT_EQ(form->selectionStart(), 6);
    EXPECT_EQ(selected(), "be");
    QTest::keyClicks(form->findEdit(), QStringLiteral("ta"));
    EXPECT_EQ(form->selectionStart(), 6);  // the match grows where it is
    EXPECT_EQ(selected(), "beta");
    EXPECT_EQ(form->searchStatus(), "");
    EXPECT_TRUE(form->copyButton()->isEnabled());

    // Enter goes on to the next match, letter case ignored for a to z.
    QTest::keyClick(form->findEdit(), Qt::Key_Return);
    // The second line starts at 11, after ten characters and the newline, and BETA stands six
    // further on.
    EXPECT_EQ(form->selectionStart(), 17);
    EXPECT_EQ(selected(), "BETA");
    // Ctrl+F again selects the bar's text for typing anew.
    SendControlKey(form->reportText(), 'F');
    EXPECT_EQ(form->findEdit()->selectedText(), "beta");

    // A letter more that matches nowhere leaves no match shown where the shorter text was found;
    // taken back, the text is found again from there.
    QTest::keyClick(form->findEdit(), Qt::Key_End);
    // The End key has just dropped the selection in the bar. Otherwise "z" would replace "beta"
    // instead of making it "betaz".
    QTest::keyClicks(form->findEdit(), QStringLiteral("z"));
    EXPECT_EQ(form->searchStatus(), "Not found");
    EXPECT_EQ(form->selectionStart(), 17);
    EXPECT_EQ(selected(), "");
    QTest::keyClick(form->findEdit(), Qt::Key_Backspace);
    EXPECT_EQ(form->selectionStart(), 17);
    EXPECT_EQ(selected(), "BETA");
}

// Find Next and Find Previous over the whole text: the selection after each step and what the
// bar says.
struct SearchStep {
    bool forward;
    int selectionStart;  // -1: the selection is as it was
    const char* status;
};

// The steps of a case run one after the other in the same viewer, so each starts from the
// selection that the one before it left.
struct SearchCase {
    const char* name;
    std::vector<std::string> lines;
    std::string searchText;
    std::vector<SearchStep> steps;
};

// Test names already say which case runs; print the name, not the bytes of the case.
void PrintTo(const SearchCase& search, std::ostream* out) { *out << search.name; }

class ReportViewerSearch : public ReportViewerTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ReportViewerSearch, NextAndPreviousGoRoundTheText) {
    const SearchCase& search = GetParam();
    showWith(search.lines);
    // A caret at the very start with nothing selected makes the first search forward begin at
    // offset 0, whatever showing the text did to the selection.
    form->setSelection(0, 0);
    form->setSearchText(search.searchText);
    for (std::size_t i = 0; i < search.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const SearchStep& step = search.steps[i];
        // Kept for steps that find nothing: these must leave both start and length of the
        // selection alone.
        const int before = form->selectionStart();
        const int lengthBefore = form->selectionLength();
        if (step.forward)
            form->findNext();
        else
            form->findPrevious();
        if (step.selectionStart < 0) {
            EXPECT_EQ(form->selectionStart(), before);
            EXPECT_EQ(form->selectionLength(), lengthBefore);
        } else {
            EXPECT_EQ(form->selectionStart(), step.selectionStart);
            // A match is as long as the text searched for, since ignoring letter case swaps one
            // character for one other.
            EXPECT_EQ(form->selectionLength(), int(search.searchText.size()));
        }
        EXPECT_EQ(FromQt(form->searchStatus()), step.status);
    }
}

// The last argument builds each test's name from the case. GoogleTest wants such names unique and
// made of ASCII letters, digits or underscores, so a new case needs a name of that kind. In the
// Latin-1 case the text has byte 0xE9 at offset 0, which does not match 0xC9; the matches are at
// 2, where T folds to t, and at 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportViewerSearch,
    ::testing::Values(
        // "one abc two\nABC three\nfour aBc five\nend": matches at 4, 12 and 27.
        SearchCase{"ThreeApartAndRound",
                   {"one abc two", "ABC three", "four aBc five", "end"},
                   "abc",
                   {{true, 4, ""},
                    {true, 12, ""},
                    {true, 27, ""},
                    {true, 4, "Search wrapped"},
                    {false, 27, "Search wrapped"},
                    {false, 12, ""}}},
        // After a match the next search starts past its end: ANA at 1, then none beyond 4 but by going round.
        SearchCase{"OverlappingBanana", {"BANANA"}, "ANA", {{true, 1, ""}, {true, 1, "Search wrapped"}}},
        // 0xE9 and 0xC9 are e-acute and E-acute in Latin-1; only a to z fold.
        SearchCase{"NonAsciiMatchesOnlyTheSameByte",
                   {"\xE9t\xC9T \xC9t end"},
                   "\xC9t",
                   {{true, 2, ""}, {true, 5, ""}, {true, 2, "Search wrapped"}}},
        SearchCase{"NothingFound", {"\xC9T"}, "\xE9t", {{true, -1, "Not found"}, {false, -1, "Not found"}}},
        SearchCase{"LongerThanTheText", {"ab"}, "abc", {{true, -1, "Not found"}}}),
    [](const ::testing::TestParamInfo<SearchCase>& test) { return std::string(test.param.name); });

TEST_F(ReportViewerTest, KeysOfTheFindBarAndEscape) {
    showWith({"x one", "x two", "x three"});
    form->activateWindow();
    typeSearch("x ");
    // The three lines start at 0, 6 and 12, each with a match. The keys below go 0, 6, 12 and back
    // to 6 and 0, without going round the end.
    EXPECT_EQ(form->selectionStart(), 0);
    // F3, Ctrl+N, Shift+F3, Shift+Enter, as the keyboard sends them.
    QTest::keyClick(form->findEdit(), Qt::Key_F3);
    EXPECT_EQ(form->selectionStart(), 6);
    // Sent to the text and not to the bar: the shortcut works from there too and goes on from the
    // match F3 found.
    SendControlKey(form->reportText(), 'N');
    EXPECT_EQ(form->selectionStart(), 12);
    QTest::keyClick(form->findEdit(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(form->selectionStart(), 6);
    QTest::keyClick(form->findEdit(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(form->selectionStart(), 0);

    // Escape closes the bar first, then the viewer.
    QTest::keyClick(form->findEdit(), Qt::Key_Escape);
    EXPECT_FALSE(form->findBar()->isVisible());
    EXPECT_TRUE(form->isVisible());
    // Focus must return to the text when the bar closes, so that the next Escape reaches the
    // viewer and not a hidden field.
    EXPECT_EQ(form->focusWidget(), form->reportText());
    QTest::keyClick(form->reportText(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());

    // Find Next without a text opens the bar to type one.
    showWith({"x one"});
    // Emptied by hand, so the step does not depend on whether the earlier search text outlived the
    // closing of the viewer.
    form->setSearchText("");
    form->findNext();
    EXPECT_TRUE(form->findBar()->isVisible());
    EXPECT_EQ(form->focusWidget(), form->findEdit());
    // The bar's own button closes it.
    form->findBar()->findChild<QToolButton*>(QStringLiteral("closeFindBarButton"))->click();
    EXPECT_FALSE(form->findBar()->isVisible());
}

TEST_F(ReportViewerTest, SelectAllAndCopyPutTheBytesOnTheClipboard) {
    showWith({"Name  Size", "\xB5sec  2", "caf\xE9"});
    SendControlKey(form->reportText(), 'A');
    // 10 + 7 + 4 characters in the three lines and two newlines between them make 23.
    EXPECT_EQ(form->selectionLength(), 23);
    EXPECT_TRUE(form->copyButton()->isEnabled());
    SendControlKey(form->reportText(), 'C');
    EXPECT_EQ(ClipboardText(), QString::fromLatin1("Name  Size\n\xB5sec  2\ncaf\xE9"));
    // The way back to bytes: each character on the clipboard becomes the byte it came from, and
    // the result must equal the report exactly.
    EXPECT_EQ(ClipboardText().toLatin1().toStdString(), form->wholeText());
    EXPECT_EQ(JoinedLines(form->lines()), form->wholeText());

    typeSearch("sec");
    // Reset after the search, because the clipboard still holds the whole text from Ctrl+C. What
    // is found below can then only come from copySelection.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form->copySelection();
    EXPECT_EQ(ClipboardText(), QStringLiteral("sec"));
}

// The literals are split after \xA0 because b is a hexadecimal digit: in one piece the escape
// would run on and take it in.
TEST_F(ReportViewerTest, TheBoxOwnCopyKeepsEveryByteToo) {
    // Byte 0xA0 is the no-break space in Latin-1; a plain-text export would make it a blank.
    showWith(
        {"a\xA0"
         "b",
         "c"});
    // First the copy of the text box itself, further down the viewer's own. They are separate ways
    // to the clipboard and both have to keep the byte.
    form->reportText()->selectAll();
    form->reportText()->copy();
    EXPECT_EQ(ClipboardText(), QString::fromLatin1("a\xA0"
                                                   "b\nc"));
    form->selectAll();
    // Without this the second check would pass on what the first copy left behind.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form->copySelection();
    EXPECT_EQ(ClipboardText(), QString::fromLatin1("a\xA0"
                                                   "b\nc"));
}

TEST_F(ReportViewerTest, KeyboardSelectionAfterAnEmptyClickLeavesCopyDisabled) {
    showWith({"first line", "second line"});
    form->selectAll();
    // Copy has to be enabled first, or the check after the click would not show that the click
    // disabled it.
    ASSERT_TRUE(form->copyButton()->isEnabled());
    ClickInText(*form);
    EXPECT_EQ(form->selectionLength(), 0);
    EXPECT_FALSE(form->copyButton()->isEnabled());
    SendKey(form->reportText(), Qt::Key_Right, Qt::ShiftModifier);
    SendKey(form->reportText(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(form->selectionLength(), 2);  // navigation keys still select
    // The button does not simply follow the length of the selection: two characters are selected,
    // yet it stays disabled, and Ctrl+C below leaves the clipboard as it was.
    EXPECT_FALSE(form->copyButton()->isEnabled());
    SendControlKey(form->reportText(), 'C');
    EXPECT_EQ(ClipboardText(), QStringLiteral("before"));
    ClickInText(*form);
    EXPECT_FALSE(form->copyButton()->isEnabled());
}

TEST_F(ReportViewerTest, TypingPastingAndUndoDoNotChangeTheText) {
    const std::vector<std::string> lines = {"alpha", "beta"};
    showWith(lines);
    const QString before = form->reportText()->toPlainText();
    // A text that is not in the report, so that a paste which got through would show.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    SendKey(form->reportText(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    SendKey(form->reportText(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    SendKey(form->reportText(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    SendKey(form->reportText(), Qt::Key_Delete);
    // With everything selected, the paste and the cut that follow would replace or remove the
    // whole text if they worked, which cannot be missed.
    SendControlKey(form->reportText(), 'A');
    SendControlKey(form->reportText(), 'V');
    SendControlKey(form->reportText(), 'X');
    // Shift+Insert and Shift+Delete are the older keys for paste and cut and reach the box on
    // their own, apart from Ctrl+V and Ctrl+X.
    SendKey(form->reportText(), Qt::Key_Insert, Qt::ShiftModifier);
    SendKey(form->reportText(), Qt::Key_Delete, Qt::ShiftModifier);
    SendControlKey(form->reportText(), 'Z');
    SendKey(form->reportText(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(form->reportText()->toPlainText(), before);
    // The viewer's own lines are checked as well as the box, since copying and searching rely on
    // the two being the same text.
    EXPECT_EQ(form->lines(), lines);
    EXPECT_EQ(form->wholeText(), "alpha\nbeta");
}

TEST_F(ReportViewerTest, ANewReportIntoAnOpenViewerKeepsTheSearchTextAndAHiddenOneClosesTheBar) {
    showWith({"first report, first"});
    typeSearch("first");
    form->findNext();
    // The word stands at 0 and at 14: typing found the first, Find Next the second. This makes
    // sure a search is under way when the new report arrives.
    ASSERT_EQ(form->selectionStart(), 14);
    form->setCaption("Units of project \"Blink\"");
    showWith({"second report"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Units of project \"Blink\""));
    EXPECT_EQ(form->wholeText(), "second report");
    EXPECT_EQ(form->searchText(), "first");
    EXPECT_TRUE(form->findBar()->isVisible());

    // The old search text is now looked for in the new report, which does not contain it.
    form->findNext();
    EXPECT_EQ(form->searchStatus(), "Not found");
    form->close();  // only hides
    EXPECT_FALSE(form->isVisible());
    showWith({"third report"});
    EXPECT_TRUE(form->isVisible());
    // Opening again after hiding starts without the bar and without the old "Not found", unlike a
    // new report put into a viewer that is still open.
    EXPECT_FALSE(form->findBar()->isVisible());
    EXPECT_EQ(form->searchStatus(), "");
    EXPECT_TRUE(form->findButton()->isEnabled());
}

TEST_F(ReportViewerTest, ButtonsMnemonicsAndTabOrder) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Report"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->selectAllButton()->text(), QStringLiteral("Select &All"));
    EXPECT_EQ(form->copyButton()->text(), QStringLiteral("&Copy to Clipboard"));
    EXPECT_EQ(form->findButton()->text(), QStringLiteral("&Find"));
    EXPECT_EQ(form->findNextButton()->text(), QStringLiteral("Find &Next"));
    EXPECT_TRUE(form->reportText()->font().fixedPitch());
    EXPECT_EQ(form->reportText()->lineWrapMode(), QPlainTextEdit::NoWrap);

    // Tab order: the text, Select All, Copy to Clipboard, Find, Find Next (the find bar hidden).
    showWith({"a report"});
    std::vector<QWidget*> order;
    QWidget* widget = form->reportText();
    for (int i = 0; i < 5; ++i) {
        order.push_back(widget);
        // The focus chain is a ring through all widgets of the window, including hidden ones, ones
        // that take no focus and inner parts of others. Only visible direct children of the viewer
        // that take focus count as stops. The loop ends because the text box, itself such a stop,
        // comes round again.
        do widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible() ||
               widget->parentWidget() != form.get());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{form->reportText(), form->selectAllButton(), form->copyButton(),
                                            form->findButton(), form->findNextButton()}));
}

// Every visible control inside the window, none over another, at the smallest size and larger.
TEST_F(ReportViewerTest, ControlsStayInsideWithoutOverlapping) {
    showWith({"a report"});
    // Opened so that the field and the status label of the bar take up room and are measured too.
    // The list of sizes is made afterwards, so the minimum size already includes the bar.
    form->find();
    for (QSize size : {form->minimumSizeHint(), QSize(484, 418), QSize(900, 700)}) {
        form->resize(size);
        // Lets the layout move the controls for the new size before their places are read.
        QApplication::processEvents();
        std::vector<QWidget*> controls = {form->reportText(),     form->findEdit(),   form->selectAllButton(),
                                          form->copyButton(),     form->findButton(), form->findNextButton(),
                                          form->findStatusLabel()};
        for (QWidget* control : controls) {
            // Controls of the bar have the bar as parent, so their own positions cannot be
            // compared with the others. Mapping puts all of them into the viewer's coordinates.
            const QRect place(control->mapTo(form.get(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(form->rect().contains(place))
                << FromQt(control->objectName()) << " at " << size.width();
            for (QWidget* other : controls) {
                // A child lies within its ancestors by nature, so such pairs are no overlap.
                if (other == control || other->isAncestorOf(control) || control->isAncestorOf(other))
                    continue;
                const QRect otherPlace(other->mapTo(form.get(), QPoint(0, 0)), other->size());
                EXPECT_FALSE(place.intersects(otherPlace))
                    << FromQt(control->objectName()) << " and " << FromQt(other->objectName());
            }
        }
    }
}

TEST_F(ReportViewerTest, OpensWideEnoughForTheLongestLineWithinTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // One short line, one of medium length and one meant to be wider than a usual screen. Which
    // rule applies is decided below from the measured width, so the test does not depend on the
    // screen it runs on.
    for (std::size_t length : {std::size_t(20), std::size_t(150), std::size_t(3000)}) {
        SCOPED_TRACE(length);
        // Hidden first, so that each report goes through opening anew instead of changing a window
        // already placed.
        form->hide();
        const std::string longest(length, 'W');
        TextReport report{"A report", {"A report", "short", longest, "x"}};
        form->showReport(report);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Tried repeatedly, because the window system may settle the frame's final place only some
        // time after the window is exposed.
        QTRY_VERIFY(available.contains(form->frameGeometry()));
        const QRect outer = form->frameGeometry();
        const int needed = form->widthForLines();
        // widthForLines gives the width inside the frame, so the frame is added before comparing
        // with the screen.
        if (needed + FrameExtent(*form).width() <= available.width()) {
            // The whole line shows: nothing to scroll sideways.
            EXPECT_GE(form->width(), needed);
            EXPECT_EQ(form->reportText()->horizontalScrollBar()->maximum(), 0);
        } else {
            EXPECT_EQ(outer.width(), available.width());
        }
    }
    // The viewer still holds the line of 3000 letters from the last pass. The width asked for must
    // exceed the bare text, as the box needs room around it.
    EXPECT_GT(form->widthForLines(),
              QFontMetrics(form->reportText()->font()).horizontalAdvance(QString(3000, 'W')));
}

// Opening beside the main window: right of it where there is room, else left, else over it; the
// viewer's place comes from the main window's, not from a fixed place on the screen.
TEST_F(ReportViewerTest, OpensBesideItsMainWindowInsideTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    QWidget main;
    main.resize(400, 300);
    // Declared after its parent, so it is destroyed first and has left the parent's children by
    // the time the parent goes. The other way round, the parent would delete an object on the
    // stack.
    ReportViewer viewer(&main);
    const TextReport report{"A report", {"A report", std::string(40, '-')}};
    // The first place leaves room on the right. The second leaves about 20 pixels there beside a
    // window 400 wide, so the viewer has to go left. The third lies between, and which side has
    // room depends on the screen.
    for (QPoint at : {available.topLeft(), available.topLeft() + QPoint(available.width() - 420, 100),
                      available.topLeft() + QPoint(200, 200)}) {
        main.move(at);
        main.show();
        viewer.hide();
        viewer.showReport(report);
        const QRect outer = viewer.frameGeometry();
        // Holds for all places, and is the only check when neither side has room and the viewer
        // lies over the main window.
        EXPECT_TRUE(available.contains(outer)) << at.x() << "," << at.y();
        if (main.frameGeometry().right() + outer.width() < available.right()) {
            // QRect::right() is left + width - 1, the last column inside. A window at 0 and 400
            // wide ends at 399, so the viewer at 400 touches it without a gap or an overlap.
            EXPECT_EQ(outer.left(), main.frameGeometry().right() + 1) << at.x();
        } else if (main.frameGeometry().left() - outer.width() > available.left()) {
            EXPECT_EQ(outer.right(), main.frameGeometry().left() - 1) << at.x();
        }
    }
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("A report"));
    EXPECT_EQ(viewer.lines(), report.lines);
}

}  // namespace
