// The report viewer: a window that shows a text report, lets the user select, copy and search it.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QMimeData;
class QPushButton;
class QScreen;

namespace kavrel {

struct TextReport;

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
    explicit ReportViewer(QWidget* parent = nullptr);

    // Shows `report` (its title as the caption, its lines as the text) at the given outer width,
    // as showText does.
    void showReport(const TextReport& report, int outerWidth);

    // Replaces the whole text at once (one repaint): lines are the report's byte strings.
    void setLines(const std::vector<std::string>& lines);
    const std::vector<std::string>& lines() const { return lines_; }
    // The whole text as bytes, one character per byte, lines separated by one "\n": the
    // positions of the search state and of the text box's selection.
    std::string wholeText() const;
    void setCaption(const std::string& caption);
    // Sets the outer width of the window; its height and position stay.
    void setOuterWidth(int outerWidth);
    // Shows the window. From hidden it opens at its designed place, moved and shrunk into the
    // available area of `screen` (the main window's; the viewer's own when null), and the search
    // state is reset; when already visible it is only brought to the front.
    void showText(QScreen* screen = nullptr);

    // The selection of the text box as 0-based start and length.
    int selectionStart() const;
    int selectionLength() const;
    void setSelection(int start, int length);

    // The search state: the text last asked for and the 1-based position of the last match (or
    // where Find Next last went on). Both reset whenever the window is shown from hidden.
    const std::string& searchText() const { return searchText_; }
    std::int32_t searchPosition() const { return searchPosition_; }

    // The input dialog of Find; tests replace it. Gets the current text, returns true when the
    // user confirmed (value then holds the edited text).
    std::function<bool(std::string& value)> askSearchText;

    // The button actions; the shortcuts Ctrl+A, Ctrl+C, Ctrl+F and Ctrl+N run them too and obey
    // the buttons' enabled state.
    void selectAll();
    void copySelection();
    void find();
    void findNext();

    ReportTextBox* reportText() const { return reportText_; }
    QPushButton* selectAllButton() const { return selectAllButton_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* findButton() const { return findButton_; }
    QPushButton* findNextButton() const { return findNextButton_; }
    QLabel* findShortcutLabel() const { return findShortcutLabel_; }
    QLabel* findNextShortcutLabel() const { return findNextShortcutLabel_; }
    QLabel* selectAllShortcutLabel() const { return selectAllShortcutLabel_; }
    QLabel* copyShortcutLabel() const { return copyShortcutLabel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateButtons();
    void onCharacter(int characterCode);
    void placeInside(QScreen* screen);
    QSize frameSize() const;

    ReportTextBox* reportText_;
    QPushButton* selectAllButton_;
    QPushButton* copyButton_;
    QPushButton* findButton_;
    QPushButton* findNextButton_;
    QLabel* findShortcutLabel_;
    QLabel* findNextShortcutLabel_;
    QLabel* selectAllShortcutLabel_;
    QLabel* copyShortcutLabel_;

    std::vector<std::string> lines_;
    std::string searchText_;
    std::int32_t searchPosition_ = 0;
    bool placed_ = false;
    int outerWidth_ = 0;  // as last asked for; none yet
};

// Shows the modal one-line input dialog of Find: title "Search", prompt "Give text to search",
// the value wholly selected, at most 255 characters.
bool AskSearchTextDialog(QWidget* parent, std::string& value);

}  // namespace kavrel
