// The unit ContentScreen: TContentForm, the text viewer window that shows a report.
#pragma once

#include <QPlainTextEdit>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMimeData;
class QPushButton;
class QLabel;

namespace kavrel {

// Search state of the viewer: the text last asked for, and the 1-based position of the last
// match (or where Find Next last went on). Both reset whenever the window is shown from hidden.
extern std::string SearchText;
extern std::int32_t SearchPos;

// The fixed-pitch text box. No typed character reaches the text: each one goes to OnKeyPress
// (Ctrl+A gives 1, Ctrl+C 3, ...) and is consumed. Navigation keys still move the caret and
// the selection; the box is read-only, so paste, cut, drop and undo have nothing to change.
class ContentMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ContentMemo(QWidget* parent = nullptr);
    std::function<void(int)> OnKeyPress;  // character code, e.g. 1 for Ctrl+A
    std::function<void()> OnMouseDownOrUp;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The box's own copy (context menu, Ctrl+Insert) also gives the bytes as they are.
    QMimeData* createMimeDataFromSelection() const override;
};

class TContentForm : public QWidget {
    Q_OBJECT
public:
    explicit TContentForm(QWidget* parent = nullptr);

    ContentMemo* Memo1;
    QPushButton* Button1;  // Select All
    QPushButton* Button2;  // Copy to Clipboard
    QPushButton* Button3;  // Find
    QPushButton* Button4;  // Find Next
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;

    // Replaces the whole text at once (one repaint): lines are the report's byte strings.
    void SetLines(const std::vector<std::string>& lines);
    const std::vector<std::string>& Lines() const { return lines_; }
    // The whole text as bytes, one character per byte, lines separated by one "\n": the
    // positions of the search state and of the text box's selection.
    std::string WholeText() const;
    void SetCaption(const std::string& caption);
    // Sets the outer width of the window; its height and position stay.
    void SetFormWidth(int outerWidth);
    // Shows the window; when it was hidden, FormShow runs (search state reset). When it is
    // already visible it is only brought to the front and the search state stays.
    void ShowReport();

    // The selection of Memo1 as 0-based start and length.
    int SelStart() const;
    int SelLength() const;
    void SetSelection(int start, int length);

    // The input dialog of Find; tests replace it. Gets the current text, returns true when the
    // user confirmed (value then holds the edited text).
    std::function<bool(std::string& value)> AskSearchText;

    void Button1Click();
    void Button2Click();
    void Memo1MouseDown();
    void FormShow();
    void Button3Click();
    void Button4Click();
    void Memo1KeyPress(int key);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateButtons();
    void PlaceControls();

    // A control with its designed place in the designed client area and the edges it keeps
    // its distance to when the window is resized.
    struct AnchoredControl {
        QWidget* control;
        QRect design;
        bool anchorLeft;
        bool anchorRight;
        bool anchorTop;
        bool anchorBottom;
    };
    std::vector<AnchoredControl> anchored_;
    std::vector<std::string> lines_;
};

// Shows the modal one-line input dialog of Find: title "Search", prompt "Give text to search",
// the value wholly selected, at most 255 characters.
bool AskSearchTextDialog(QWidget* parent, std::string& value);

extern TContentForm* ContentForm;

}  // namespace kavrel
