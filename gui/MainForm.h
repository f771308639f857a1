// The main window TForm1: its controls and layout, the busy protocol and the event handlers.
#pragma once

#include "core/Engine.h"
#include "core/VariableRows.h"
#include "gui/StringGrid.h"
#include "core/IniFile.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace kavrel {
class RadioGroup;
class StringGridView;
class TSimpleIniFile;

// Globals of the main window's unit.
extern class TForm1* Form1;
extern bool Busy;
extern TSimpleIniFile* Settings;
extern std::string SelectedModuleName;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // FormCreate: commandLine is the whole command line, the program's own path first.
    explicit TForm1(const std::string& commandLine, QWidget* parent = nullptr);
    ~TForm1() override;  // FormDestroy

    // Controls, by the names of the window's layout.
    QPushButton* ProcessButton;
    QPushButton* ReloadButton;
    QTimer* Timer1;
    QLabel* Label1;
    StringGridView* StringGrid1;
    QLabel* Label2;
    QLabel* Label3;
    RadioGroup* RadioGroup2;
    StringGridView* ModuleStringGrid;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* ToClipBoardButton2;
    QPushButton* ToClipBoardButton1;

    // The cells of the two grids (the only copy of what they show).
    StringGrid ModuleGrid{1, 1};
    StringGrid VariableGrid{6, 1};

    // What the window knows about the project and its listing.
    ListingText Listing;
    std::string ProjectFileName;
    DiscoveryResult Discovery;
    ListingAnalysis Analysis;
    std::vector<VariableRow> VariableRows;

    // Busy protocol.
    void EnableControls(bool Enable);
    void UpdateControlState();

    // Event handlers.
    void FormShow();
    void FormResize();
    void Timer1Timer();
    void ReloadButtonClick();
    void ProcessButtonClick();
    void ShowVariables();
    void ModuleStringGridClick();
    void SortVariableGrid(int order);
    void RadioGroup2Click();
    void ToClipBoardButton1Click();
    void ToClipBoardButton2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    struct Placement {
        QRect design;
        int anchors;
    };
    void Place(QWidget* control, int left, int top, int width, int height, int anchors);
    void ApplyAnchors();
    void SetLabel(QLabel* label, const std::string& text);
    void RefreshGrids();
    void FillVariableGrid();

    std::unique_ptr<TSimpleIniFile> ownSettings_;  // what the global Settings points to
    std::map<QWidget*, Placement> placements_;
    bool shown_ = false;
};

}  // namespace kavrel
