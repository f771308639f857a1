// The main window TForm1: its controls and layout, the busy protocol and the event handlers.
#include "gui/MainForm.h"

#include "core/Discovery.h"
#include "core/TextReports.h"
#include "gui/Application.h"
#include "core/CommandLine.h"
#include "core/FileNames.h"
#include "gui/RadioGroup.h"
#include "core/Registry.h"
#include "gui/StringGridView.h"
#include "core/TextFile.h"
#include "core/IniFile.h"
#include "gui/SettingsControls.h"
#include "gui/ContentScreen.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace kavrel {

// Builds the main window, loads the project's listing and shows its units and the variables of the
// chosen unit. After the first show, control runs from Timer1Timer through ReloadButtonClick,
// ProcessButtonClick, ShowVariables and SortVariableGrid to FillVariableGrid. Each stage leaves
// what the next one reads: Discovery, Listing, Analysis, VariableRows and at last the cell store
// behind the grid. Work on the grids is bracketed by Busy, from which UpdateControlState derives
// what is enabled and visible. The two clipboard handlers turn the current results into reports
// for ContentForm.
TForm1* Form1 = nullptr;
// A plain flag, not a count: ShowVariables clears it even when called from ProcessButtonClick, so
// that call has to stay the last piece of work there.
bool Busy = false;
// Does not own its object: the form's ownSettings_ does, and the form's destructor clears this
// pointer.
TSimpleIniFile* Settings = nullptr;
std::string SelectedModuleName;

namespace {

// The client size to which the coordinates passed to Place refer; ApplyAnchors measures growth and
// shrinkage against it.
constexpr int DesignClientWidth = 1008;
constexpr int DesignClientHeight = 519;

// Runs an event handler; an error that escapes it is shown and the event loop goes on.
template <class Handler>
void Guarded(Handler handler) {
    // ReloadButtonClick and RadioGroup2Click restore cursor and controls before they rethrow, so
    // their message appears over a usable window.
    try {
        handler();
    } catch (const std::exception& error) {
        ShowMessage(error.what());
    }
}

QFont WindowFont(int pixelSize) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

TForm1::TForm1(const std::string& commandLine, QWidget* parent) : QWidget(parent) {
    // FormCreate.
    Busy = false;
    ownSettings_ = std::make_unique<TSimpleIniFile>("");
    Settings = ownSettings_.get();
    ProjectFileName = ProjectFileNameFromCommandLine(commandLine);
    SelectedModuleName.clear();

    setWindowTitle(ToQt("Kavrel (v5.3),   Project: " + ExtractFileName(ProjectFileName)));
    setFont(WindowFont(11));
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);
    resize(DesignClientWidth, DesignClientHeight);

    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);

    ProcessButton = new QPushButton(QStringLiteral("Process"), this);
    Place(ProcessButton, 108, 483, 75, 25, Bottom);
    ProcessButton->hide();

    ReloadButton = new QPushButton(QStringLiteral("Reload"), this);
    Place(ReloadButton, 8, 484, 89, 25, Left | Bottom);
    ReloadButton->setEnabled(false);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);

    Label1 = new QLabel(this);
    Label1->setPalette(blue);
    Place(Label1, 432, 391, 0, 0, Left | Bottom);  // moved right of a wider order group below

    StringGrid1 = new StringGridView(VariableGrid, this);
    StringGrid1->SetColumnWidths({225, 53, 51, 160, 156, 47});
    StringGrid1->SetRowHeight(15);
    Place(StringGrid1, 280, 24, 720, 353, Left | Top | Right | Bottom);

    Label2 = new QLabel(QStringLiteral("Unit"), this);
    Label2->setFont(WindowFont(13));
    Place(Label2, 136, 8, 0, 0, Left | Top);

    Label3 = new QLabel(QStringLiteral("Variable"), this);
    Label3->setFont(WindowFont(13));
    Place(Label3, 584, 8, 0, 0, Left | Top);

    RadioGroup2 = new RadioGroup(QStringLiteral(" Order by "), std::vector<std::string>(OrderItems.begin(), OrderItems.end()), this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    RadioGroup2->SetItemIndex(0);
    // The design width suits the original small font; a wider system font must not cut items.
    int orderWidth = std::max(145, RadioGroup2->sizeHint().width());
    Place(RadioGroup2, 280, 384, orderWidth, 129, Left | Bottom);

    ModuleStringGrid = new StringGridView(ModuleGrid, this);
    ModuleStringGrid->SetColumnWidths({271});
    ModuleStringGrid->SetRowHeight(15);
    Place(ModuleStringGrid, 8, 24, 265, 353, Left | Top | Bottom);

    // 280 + 145 + 7 is the label's designed 432; a group 200 wide moves it to 487. Only the stored
    // design changes here, and ApplyAnchors below moves the label itself.
    if (orderWidth > 145) placements_[Label1].design.moveLeft(280 + orderWidth + 7);

    Label4 = new QLabel(this);
    Label4->setPalette(blue);
    Place(Label4, 764, 391, 0, 0, Right | Bottom);

    Label5 = new QLabel(this);
    Label5->setPalette(blue);
    Place(Label5, 8, 392, 0, 0, Left | Bottom);

    ToClipBoardButton2 = new QPushButton(QStringLiteral("To ClipBoard"), this);
    Place(ToClipBoardButton2, 909, 383, 91, 17, Right | Bottom);
    // Hidden until UpdateControlState finds rows to report.
    ToClipBoardButton2->hide();

    ToClipBoardButton1 = new QPushButton(QStringLiteral("To ClipBoard"), this);
    Place(ToClipBoardButton1, 196, 384, 91, 17, Right | Bottom);
    ToClipBoardButton1->hide();

    for (QPushButton* button : {ProcessButton, ReloadButton, ToClipBoardButton1, ToClipBoardButton2}) {
        button->setAutoDefault(false);
    }
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) label->setFocusPolicy(Qt::NoFocus);

    setTabOrder(ProcessButton, ReloadButton);
    setTabOrder(ReloadButton, StringGrid1);
    setTabOrder(StringGrid1, RadioGroup2);
    setTabOrder(RadioGroup2, ModuleStringGrid);
    setTabOrder(ModuleStringGrid, ToClipBoardButton2);
    setTabOrder(ToClipBoardButton2, ToClipBoardButton1);

    // Qt does not support exceptions leaving a slot, so every handler is called through Guarded.
    connect(ProcessButton, &QPushButton::clicked, this, [this] { Guarded([this] { ProcessButtonClick(); }); });
    connect(ReloadButton, &QPushButton::clicked, this, [this] { Guarded([this] { ReloadButtonClick(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    connect(ToClipBoardButton1, &QPushButton::clicked, this,
            [this] { Guarded([this] { ToClipBoardButton1Click(); }); });
    connect(ToClipBoardButton2, &QPushButton::clicked, this,
            [this] { Guarded([this] { ToClipBoardButton2Click(); }); });
    RadioGroup2->OnClick = [this] { Guarded([this] { RadioGroup2Click(); }); };
    ModuleStringGrid->OnClick = [this] { Guarded([this] { ModuleStringGridClick(); }); };

    // Has to follow the creation of all controls, because it ends in FormResize, which uses
    // ModuleStringGrid and ToClipBoardButton1.
    ApplyAnchors();
}

TForm1::~TForm1() {
    // FormDestroy. The grid views read the cell stores, which are members: they go first.
    delete StringGrid1;
    delete ModuleStringGrid;
    StringGrid1 = nullptr;
    ModuleStringGrid = nullptr;
    // Cleared only while it still points at this form's store, so a pointer set to another store
    // in the meantime survives.
    if (Settings == ownSettings_.get()) Settings = nullptr;
    ownSettings_.reset();
}

// Records the design rectangle and the anchors as well as moving the control; a control positioned
// without it would not follow a resize. If width or height is 0, both are replaced by the size the
// control takes for its content, which the labels rely on.
void TForm1::Place(QWidget* control, int left, int top, int width, int height, int anchors) {
    if (width == 0 || height == 0) {
        control->adjustSize();
        width = control->width();
        height = control->height();
    }
    placements_[control] = Placement{QRect(left, top, width, height), anchors};
    control->setGeometry(left, top, width, height);
}

// Works from the design rectangle and the total change in size, not from the last geometry, so
// repeated resizing adds up no error. Opposite anchors together stretch a control, Right or Bottom
// alone moves it, and otherwise it stays. At a client size of 1108 by 619, dx and dy are 100:
// StringGrid1 grows from 720 by 353 to 820 by 453, and Label4 moves from (764, 391) to (864, 491).
void TForm1::ApplyAnchors() {
    int dx = width() - DesignClientWidth;
    int dy = height() - DesignClientHeight;
    for (auto& [control, placement] : placements_) {
        QRect r = placement.design;
        // Label texts change at run time, so the size recorded by Place may no longer fit.
        if (auto* label = qobject_cast<QLabel*>(control)) r.setSize(label->sizeHint());
        int x = r.x(), y = r.y(), w = r.width(), h = r.height();
        // A window much smaller than the design gives a width of 0 instead of a negative one.
        if ((placement.anchors & Left) && (placement.anchors & Right)) w = std::max(0, w + dx);
        else if (placement.anchors & Right) x += dx;
        if ((placement.anchors & Top) && (placement.anchors & Bottom)) h = std::max(0, h + dy);
        else if (placement.anchors & Bottom) y += dy;
        control->setGeometry(x, y, w, h);
    }
    FormResize();
}

void TForm1::SetLabel(QLabel* label, const std::string& text) {
    label->setText(ToQt(text));
    // No layout manages the labels, so without this a longer text would be cut off at the old
    // size.
    label->resize(label->sizeHint());
}

void TForm1::RefreshGrids() {
    ModuleStringGrid->Refresh();
    StringGrid1->Refresh();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Together with shown_ this makes centring and the first load happen once.
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    if (QScreen* screen = this->screen()) {
        QRect available = screen->availableGeometry();
        QRect frame = frameGeometry();
        move(available.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    FormShow();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyAnchors();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, also while the viewer is open.
    if (ContentForm) ContentForm->hide();
    QWidget::closeEvent(event);
}

void TForm1::FormShow() {
    // Row 0 of both stores holds the headings. Clearing a grid later means setting its row count
    // to 1, which keeps them.
    ModuleGrid.SetCell(0, 0, "Name");
    for (std::size_t c = 0; c < VariableTableHeaders.size(); ++c) VariableGrid.SetCell(c, 0, VariableTableHeaders[c]);
    RefreshGrids();
    // The load starts from a timer event instead of inside the show event, so the window can
    // appear before the long work begins.
    Timer1->start();
}

void TForm1::FormResize() {
    // ApplyAnchors has just moved the button with the window's right edge, but the unit grid keeps
    // its width. This puts the button back flush with the grid, at 8 + 265 - 91 = 182, and keeps
    // only its y.
    ToClipBoardButton1->move(ModuleStringGrid->x() + ModuleStringGrid->width() - ToClipBoardButton1->width(),
                             ToClipBoardButton1->y());
}

void TForm1::EnableControls(bool Enable) {
    ReloadButton->setEnabled(Enable);
    ModuleStringGrid->setEnabled(Enable);
    StringGrid1->setEnabled(Enable);
    RadioGroup2->setEnabled(Enable);
}

// Reads Busy, so callers change the flag first. A row count of 1 is the heading alone, so a report
// button needs at least 2 rows in its grid.
void TForm1::UpdateControlState() {
    EnableControls(!Busy);
    ToClipBoardButton1->setVisible(!Busy && ModuleGrid.RowCount() > 1);
    ToClipBoardButton2->setVisible(!Busy && VariableGrid.RowCount() > 1);
}

void TForm1::Timer1Timer() {
    // The timer repeats by default; stopping it first keeps the initial load from running again,
    // even if events are processed during the work below.
    Timer1->stop();
    // Comes before the load, because ShowVariables sorts by the item selected at that time.
    RestoreControl(*ownSettings_, "VariableOrder", RadioGroup2);
    const std::string listingFileName = ListingFileNameFor(ProjectFileName);
    if (!listingFileName.empty() && FileExists(listingFileName)) {
        SetWaitCursor();
        // Nothing here switches the controls back on; ReloadButtonClick, called at the end, does
        // so along with the cursor and the label.
        EnableControls(false);
        SetLabel(Label1, "Initialising...");
        ProcessPendingEvents();
    }
    // Device, compiler folder and register names; the registry is read only for a listing that exists.
    Discovery = DiscoverProject(ProjectFileName);
    // A definition file that cannot be read is reported, and the listing still loads.
    if (!Discovery.DefinitionError.empty()) ShowMessage(Discovery.DefinitionError);
    ReloadButtonClick();
}

// Reads the listing file again but keeps using the Discovery made by Timer1Timer, so the project
// itself is not discovered anew.
void TForm1::ReloadButtonClick() {
    SetWaitCursor();
    EnableControls(false);
    ToClipBoardButton1->hide();
    ToClipBoardButton2->hide();
    SetLabel(Label1, "Loading Variable info...");
    SetLabel(Label4, "");
    SetLabel(Label5, "");
    // Gives the new label texts a chance to be painted before reading and analysis occupy this
    // thread.
    ProcessPendingEvents();
    // Needed on both ways out: after normal completion, and before an error is passed on to
    // Guarded.
    auto finish = [this] {
        SetDefaultCursor();
        SetLabel(Label1, "");
        EnableControls(true);
    };
    try {
        const std::string& listingFileName = Discovery.ListingFileName;
        if (!listingFileName.empty() && FileExists(listingFileName)) {
            // Stays false when reading fails, so the analysis is skipped; the previous Listing and
            // Analysis are then kept.
            bool loaded = false;
            try {
                Listing = ReadListingText(listingFileName);
                loaded = true;
            } catch (const std::exception&) {
                ShowMessage(ListingUnavailable(ListingUnavailable::Reason::Unreadable, listingFileName).what());
            }
            if (loaded) ProcessButtonClick();
        } else {
            ShowMessage(ListingUnavailable(ListingUnavailable::Reason::Missing, listingFileName).what());
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Works on the text already in Listing and does not touch the file. Both grids are cut to their
// headings first, so rows of the previous analysis are not on show while the new one is made.
void TForm1::ProcessButtonClick() {
    Busy = true;
    UpdateControlState();
    ModuleGrid.SetRowCount(1);
    VariableRows.clear();
    VariableGrid.SetRowCount(1);
    RefreshGrids();
    try {
        // Releases the old analysis before the new one is built, so the two need not be held in
        // memory together.
        Analysis = ListingAnalysis();
        Analysis = AnalyseListingText(Listing, Discovery.RegisterNames, Discovery.SourceExtension);
        SetLabel(Label5, std::to_string(Analysis.tables.ModuleCount) + " units/modules");
        const std::vector<std::string>& units = Analysis.unitList;
        ModuleGrid.SetRowCount(units.size() + 1);
        if (!units.empty()) ModuleGrid.SetFixedRows(1);
        for (std::size_t i = 0; i < units.size(); ++i) ModuleGrid.SetCell(0, i + 1, units[i]);
        // Selects the first unit, since ShowVariables takes the unit's name from the current row.
        if (!units.empty()) ModuleGrid.SetRow(1);
        ModuleStringGrid->Refresh();
        // Returns at once for a listing without variables; the variable grid then stays at its
        // heading row, as set above.
        ShowVariables();
    } catch (...) {
        // Nothing half-filled stays on screen, and the window is usable again.
        Analysis = ListingAnalysis();
        VariableRows.clear();
        ModuleGrid.SetRowCount(1);
        VariableGrid.SetRowCount(1);
        RefreshGrids();
        SetLabel(Label4, "");
        SetLabel(Label5, "");
        SetLabel(Label1, "");
        SetDefaultCursor();
        Busy = false;
        UpdateControlState();
        throw;
    }
    Busy = false;
    UpdateControlState();
}

// Row r of VariableRows goes to grid row r + 1, below the headings: 3 variables give 4 rows,
// filled from 1 to 3.
void TForm1::FillVariableGrid() {
    VariableGrid.SetRowCount(VariableRows.size() + 1);
    for (std::size_t r = 0; r < VariableRows.size(); ++r) {
        for (int c = 0; c < VariableColumnCount; ++c) {
            VariableGrid.SetCell(std::size_t(c), r + 1, CellText(VariableRows[r], VariableColumn(c)));
        }
    }
    // With nothing shown only the header row stays, and it is not fixed then.
    if (!VariableRows.empty()) VariableGrid.SetFixedRows(1);
    StringGrid1->Refresh();
}

void TForm1::ShowVariables() {
    if (Analysis.tables.Variables.empty()) return;
    SetLabel(Label4, "");
    SetWaitCursor();
    ProcessPendingEvents();
    Busy = true;
    UpdateControlState();
    try {
        // Kept beyond this call, because the variables report names the unit from it.
        SelectedModuleName = ModuleGrid.Cell(0, ModuleGrid.Row());
        VariableRows = VariableRowsOf(Analysis.tables, SelectedModuleName);
        // Also fills the grid, so no separate call is needed here.
        SortVariableGrid(RadioGroup2->ItemIndex());
        SetLabel(Label4, std::to_string(VariableRows.size()) + " variables");
    } catch (...) {
        SetLabel(Label1, "");
        SetDefaultCursor();
        Busy = false;
        UpdateControlState();
        throw;
    }
    SetDefaultCursor();
    Busy = false;
    UpdateControlState();
}

void TForm1::ModuleStringGridClick() {
    ShowVariables();
}

// Every path ends in FillVariableGrid, also the one without rows; otherwise a unit without
// variables would leave the previous unit's rows on screen.
void TForm1::SortVariableGrid(int order) {
    if (VariableRows.empty()) {
        FillVariableGrid();
        return;
    }
    SetLabel(Label1, "Sorting...");
    ProcessPendingEvents();
    SortVariableRows(VariableRows, OrderFromItemIndex(order));
    FillVariableGrid();
    SetLabel(Label1, "");
}

void TForm1::RadioGroup2Click() {
    SetWaitCursor();
    ProcessPendingEvents();
    Busy = true;
    UpdateControlState();
    // Held back until Busy and the cursor are reset, so the message does not open over a locked
    // window.
    std::string saveError;
    try {
        SortVariableGrid(RadioGroup2->ItemIndex());
        try {
            SaveControl(*ownSettings_, "VariableOrder", RadioGroup2);
        } catch (const std::exception& error) {
            // The new order holds all the same; the user learns it could not be remembered.
            saveError = error.what();
        }
    } catch (...) {
        SetLabel(Label1, "");
        Busy = false;
        SetDefaultCursor();
        UpdateControlState();
        throw;
    }
    Busy = false;
    SetDefaultCursor();
    ProcessPendingEvents();
    UpdateControlState();
    if (!saveError.empty()) ShowMessage(saveError);
}

// Opens the report in the viewer and leaves copying to the viewer's own button. ContentForm must
// exist by then.
void TForm1::ToClipBoardButton1Click() {
    TextReport report = UnitsReport(ProjectFileName, Analysis.unitList);
    ContentForm->SetCaption(report.Title);
    ContentForm->SetLines(report.Lines);
    ContentForm->SetFormWidth(475);
    ContentForm->ShowReport();
}

void TForm1::ToClipBoardButton2Click() {
    // VariableRows is passed as last sorted, so the report gets the rows in the order the grid
    // shows.
    TextReport report = VariablesReport(ProjectFileName, SelectedModuleName, VariableRows);
    ContentForm->SetCaption(report.Title);
    ContentForm->SetLines(report.Lines);
    ContentForm->SetFormWidth(750);
    ContentForm->ShowReport();
}

}  // namespace kavrel
