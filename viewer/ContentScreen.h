// The unit ContentScreen: TContentForm, the text viewer window that shows a report.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QLabel;

// Search state of the viewer.
extern std::string SearchText;
extern std::int32_t SearchPos;

// The fixed-pitch text box: no typed character edits it; Ctrl+A/C/F/N go to the window.
class ContentMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ContentMemo(QWidget* parent = nullptr);
    std::function<void(int)> OnKeyPress;      // character code, e.g. 1 for Ctrl+A
    std::function<void()> OnMouseDownOrUp;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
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
    std::vector<std::string> Lines() const;
    // The whole text as bytes, one character per byte.
    std::string WholeText() const;
    void SetCaption(const std::string& caption);
    // Shows the window; when it was hidden, FormShow runs (search state reset).
    void ShowReport();

    // The input dialog of Find; tests replace it. Returns true when confirmed.
    std::function<bool(std::string& value)> AskSearchText;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Memo1MouseDown();
    void Memo1KeyPress(int key);
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateButtons();
    bool wasVisible_ = false;
};

extern TContentForm* ContentForm;
