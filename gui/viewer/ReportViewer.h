// The report viewer: a window that shows a text report, lets the user select, copy and search it.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QToolButton;

namespace kavrel {

struct TextReport;

// Lines as one text, separated by one "\n": what the viewer shows and the clipboard receives.
std::string JoinedLines(const std::vector<std::string>& lines);

// The fixed-pitch text box. No typed character reaches the text: each one goes to
// onCharacter (Ctrl+A gives 1, Ctrl+C 3, ...) and is consumed. Navigation keys still move the
// caret and the selection; the box is read-only, so paste, cut, drop and undo have nothing to change.
class ReportTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ReportTextBox(QWidget* parent = nullptr);
    std::function<void(int characterCode)> onCharacter;
    std::function<void()> onMouseButton;  // pressed or released

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The box's own copy (context menu, Ctrl+Insert) also gives the bytes as they are.
    QMimeData* createMimeDataFromSelection() const override;
};

class ReportViewer : public QWidget {
    Q_OBJECT
public:
    // `parent` is the main window, beside which the viewer opens.
    explicit ReportViewer(QWidget* parent = nullptr);

    // Shows `report`: its title as the caption, its lines as the text, the window wide enough
    // for the longest line (within the screen). From hidden it opens beside the main window,
    // inside its screen, with the find bar closed; when visible it is brought to the front.
    void showReport(const TextReport& report);

    // Replaces the whole text at once (one repaint): lines are the report's byte strings.
    void setLines(const std::vector<std::string>& lines);
    const std::vector<std::string>& lines() const { return lines_; }
    // The whole text as bytes, one character per byte, lines separated by one "\n": the
    // positions of the search and of the text box's selection.
    std::string wholeText() const;
    void setCaption(const std::string& caption);
    // The client width that shows the longest line without sideways scrolling.
    int widthForLines() const;
    // Shows the window as showReport does, with the text it holds.
    void showText();

    // The selection of the text box as 0-based start and length.
    int selectionStart() const;
    int selectionLength() const;
    void setSelection(int start, int length);

    // The text searched for: the find bar's.
    std::string searchText() const;
    void setSearchText(const std::string& text);
    // What the last search said: "", "Not found" or "Search wrapped".
    QString searchStatus() const;

    // The button actions; the shortcuts run them too and obey the buttons' enabled state.
    void selectAll();
    void copySelection();
    // Find (Ctrl+F): opens the find bar with its text selected, for typing what to find.
    void find();
    // Find Next (Enter in the bar, F3, Ctrl+N) and Find Previous (Shift+F3): the next match after
    // the selection, or the one before it, going round the end of the text ("Search wrapped");
    // without a match the selection stays ("Not found"). Find Next without a text opens the bar.
    void findNext();
    void findPrevious();
    // Escape: closes the find bar when it has the focus, the viewer otherwise.
    void escape();

    ReportTextBox* reportText() const { return reportText_; }
    QPushButton* selectAllButton() const { return selectAllButton_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* findButton() const { return findButton_; }
    QPushButton* findNextButton() const { return findNextButton_; }
    QWidget* findBar() const { return findBar_; }
    QLineEdit* findEdit() const { return findEdit_; }
    QLabel* findStatusLabel() const { return findStatus_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateButtons();
    void onCharacter(int characterCode);
    void search(bool forward, bool fromSelectionStart);
    void setSearchStatus(const QString& status);

    ReportTextBox* reportText_;
    QWidget* findBar_;
    QLineEdit* findEdit_;
    QPushButton* findPreviousInBar_;
    QPushButton* findNextInBar_;
    QLabel* findStatus_;
    QToolButton* closeFindBar_;
    QPushButton* selectAllButton_;
    QPushButton* copyButton_;
    QPushButton* findButton_;
    QPushButton* findNextButton_;

    std::vector<std::string> lines_;
    std::string upperText_;  // the whole text with a to z in upper case, for searching
};

}  // namespace kavrel
