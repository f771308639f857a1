// The main window: menus, the unit pane and the table pane in a splitter, the status bar; it
// observes the project session and opens the viewer and the memory map.
#include "gui/window/MainWindow.h"

#include "core/text/FileNames.h"
#include "gui/models/UnitListModel.h"
#include "gui/session/ProjectSession.h"
#include "gui/viewer/ReportViewer.h"
#include "gui/widgets/CellTable.h"
#include "gui/widgets/PaneControls.h"
#include "gui/window/BaselineComparison.h"
#include "gui/window/BusyState.h"
#include "gui/window/ChipFill.h"
#include "gui/window/HelpDialogs.h"
#include "gui/window/MapCompanion.h"
#include "gui/window/ProjectFiles.h"
#include "gui/window/RecentProjects.h"
#include "gui/window/StatusPane.h"
#include "gui/window/TablePane.h"
#include "gui/window/UnitPane.h"
#include "gui/window/WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace kavrel {

namespace {

const std::string LoadingVariableInfo = "Loading Variable info...";
const char* const OpenHint = "Open a project file (Ctrl+O) or drop one here";

std::string Caption(const std::string& projectFileName) {
    return std::string("Kavrel (v") + KAVREL_VERSION + "),   Project: " + FileNameOf(projectFileName);
}

// A menu's entry, which does `work` when chosen.
template <typename Work>
QAction* MenuAction(QMenu* menu, const QString& text, const QString& name, const QKeySequence& keys,
                    MainWindow* window, Work work) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    if (!keys.isEmpty()) action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, window, work);
    return action;
}

// The View menu's entry for the report of the view shown.
QString ReportActionText(TableView view) { return ToQt(ViewName(view)) + QStringLiteral(" Re&port"); }

}  // namespace

MainWindow::MainWindow(std::string projectFileName, std::string settingsFileName, MessageSink messages,
                       QWidget* parent)
    : QMainWindow(parent),
      settings_(settingsFileName),
      messages_(messages ? std::move(messages) : MessageBoxSink(this)),
      startProject_(std::move(projectFileName)),
      busy_(*this),
      chooseBaseline_([this](const QString& suggested) { return BaselineFromDialog(this, suggested); }),
      chooseProject_([this](const QString& suggested) { return ProjectFromDialog(this, suggested); }) {
    setObjectName(QStringLiteral("mainWindow"));
    setAcceptDrops(true);
    session_ = new ProjectSession(this);
    map_ = std::make_unique<MapCompanion>(*this, messages_);
    buildPanes();
    buildMenus();
    viewer_ = new ReportViewer(this);
    connectSession();
    for (TableView view : TableViews) tablePane_->setOrder(view, settings_.order(view));
    // The caption names the project to open from the start.
    setWindowTitle(ToQt(Caption(startProject_)));
    resize(FirstWindowSize);

    startUpTimer_ = new QTimer(this);
    startUpTimer_->setObjectName(QStringLiteral("startUpTimer"));
    startUpTimer_->setSingleShot(true);
    connect(startUpTimer_, &QTimer::timeout, this, [this] { startUp(); });
    updateControlState();
}

MainWindow::~MainWindow() {
    // The load and the comparison go first: their threads must not report to a window half
    // destroyed.
    session_->stop();
    loadBusy_.reset();
}

void MainWindow::buildPanes() {
    unitPane_ = new UnitPane(this);
    tablePane_ = new TablePane(this);
    splitter_ = PanesSplitter(unitPane_, tablePane_, this);
    placement_ = std::make_unique<WindowPlacement>(*this, *splitter_, settings_);

    // The hint while no project is open, the panes once one is.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(HintLabel(OpenHint, "openHint", this));
    auto* projectPage = new QWidget(this);
    auto* projectLayout = new QVBoxLayout(projectPage);
    projectLayout->setContentsMargins(8, 6, 8, 4);
    buildLogStrip_ = new BuildLogStrip(projectPage);
    projectLayout->addWidget(buildLogStrip_);
    projectLayout->addWidget(splitter_, 1);
    pages_->addWidget(projectPage);
    setCentralWidget(pages_);
    // With a project on the command line the panes show from the start.
    pages_->setCurrentIndex(startProject_.empty() ? 0 : 1);

    statusPane_ = new StatusPane(this);
    setStatusBar(statusPane_);

    // Tab order: the unit list, the table and what acts on it, the unit list's own buttons.
    setTabOrder(unitPane_->unitList(), tablePane_->viewBar());
    setTabOrder(tablePane_->compareButton(), unitPane_->reportButton());
    setTabOrder(unitPane_->reportButton(), unitPane_->reloadButton());

    connect(unitPane_, &UnitPane::unitSelected, this, &MainWindow::unitSelected);
    connect(unitPane_->reportButton(), &QPushButton::clicked, this, &MainWindow::showUnitsReport);
    connect(unitPane_->reloadButton(), &QPushButton::clicked, this, &MainWindow::reload);
    connect(tablePane_, &TablePane::orderChosen, this, &MainWindow::orderChosen);
    connect(tablePane_, &TablePane::viewChanged, this, &MainWindow::viewShown);
    connect(tablePane_, &TablePane::reportRequested, this, &MainWindow::showViewReport);
    connect(tablePane_, &TablePane::memoryMapRequested, this, &MainWindow::openMemoryMap);
    connect(tablePane_, &TablePane::compareRequested, this, &MainWindow::compareWithBaseline);
    connect(tablePane_, &TablePane::currentVariableChanged, this,
            [this](const VariableItem* variable) { map_->highlight(variable); });
    connect(tablePane_, &TablePane::rowsChanged, this, &MainWindow::updateControlState);
}

void MainWindow::buildMenus() {
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    openAction_ = MenuAction(fileMenu, "&Open Project...", "openAction", QKeySequence(Qt::CTRL | Qt::Key_O),
                             this, &MainWindow::chooseProject);
    recentMenu_ = new RecentProjectsMenu(settings_, messages_, fileMenu);
    fileMenu->addMenu(recentMenu_);
    reloadAction_ =
        MenuAction(fileMenu, "Re&load", "reloadAction", QKeySequence(Qt::Key_F5), this, &MainWindow::reload);
    compareAction_ = MenuAction(fileMenu, "&Compare with...", "compareAction",
                                QKeySequence(Qt::CTRL | Qt::Key_D), this, &MainWindow::compareWithBaseline);
    fileMenu->addSeparator();
    quitAction_ = MenuAction(fileMenu, "&Quit", "quitAction", QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                             &MainWindow::close);

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    // The views of the selected unit, one key each; the tab bar above the table shows the same.
    auto* views = new QActionGroup(this);
    for (TableView view : TableViews) {
        const QString name = ToQt(ViewName(view));
        QAction* action = MenuAction(viewMenu, "&" + name, name.toLower() + "ViewAction",
                                     QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(view))), this,
                                     [this, view] { tablePane_->setView(view); });
        action->setCheckable(true);
        action->setChecked(view == tablePane_->view());
        views->addAction(action);
        viewActions_[std::size_t(view)] = action;
    }
    viewMenu->addSeparator();
    // Ctrl+F goes to the filter wherever the focus is in the window (the viewer has its own find).
    filterAction_ = MenuAction(viewMenu, "&Filter Names", "filterAction", QKeySequence(Qt::CTRL | Qt::Key_F),
                               this, [this] { tablePane_->focusFilter(); });
    memoryMapAction_ = MenuAction(viewMenu, "&Memory Map", "memoryMapAction",
                                  QKeySequence(Qt::CTRL | Qt::Key_M), this, &MainWindow::openMemoryMap);
    viewMenu->addSeparator();
    unitsReportAction_ =
        MenuAction(viewMenu, "&Units Report", "unitsReportAction", {}, this, &MainWindow::showUnitsReport);
    viewReportAction_ = MenuAction(viewMenu, "", "viewReportAction", {}, this, &MainWindow::showViewReport);
    viewReportAction_->setText(ReportActionText(tablePane_->view()));

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    MenuAction(helpMenu, "&Keyboard Shortcuts", "shortcutsAction", {}, this, &MainWindow::showShortcuts);
    MenuAction(helpMenu, "&About Kavrel", "aboutAction", {}, this, &MainWindow::showAbout);

    // The window holds the actions too, so their keys work wherever the focus is in it.
    addActions({openAction_, reloadAction_, compareAction_, quitAction_, filterAction_, memoryMapAction_});
    for (QAction* action : viewActions_) addAction(action);

    connect(recentMenu_, &RecentProjectsMenu::projectChosen, this, &MainWindow::openProject);
}

void MainWindow::connectSession() {
    connect(session_, &ProjectSession::projectChanged, this, &MainWindow::projectChanged);
    connect(session_, &ProjectSession::loadStarted, this, [this] {
        if (!loadBusy_) loadBusy_ = std::make_unique<BusyScope>(*this, LoadingVariableInfo);
    });
    connect(session_, &ProjectSession::progressed, this,
            [this](double share) { statusPane_->showProgress(share); });
    connect(session_, &ProjectSession::analysisChanged, this, &MainWindow::analysisArrived);
    connect(session_, &ProjectSession::loadFinished, this, &MainWindow::loadEnded);
    connect(session_, &ProjectSession::warning, this, [this](const QString& text) { message(FromQt(text)); });
    comparison_ = new BaselineComparison(
        *session_, settings_, *statusPane_, *viewer_, messages_, [this] { return isBusy(); }, this);
    connect(comparison_, &BaselineComparison::started, this, &MainWindow::updateControlState);
    connect(comparison_, &BaselineComparison::finished, this, [this] {
        updateControlState();
        emit comparisonFinished();
    });
}

const std::string& MainWindow::projectFileName() const {
    return session_->hasProject() ? session_->projectFileName() : startProject_;
}

QString MainWindow::selectedUnit() const { return ToQt(unitPane_->selectedUnit()); }

void MainWindow::message(const std::string& text) { messages_(text); }

void MainWindow::setStatus(const std::string& text) { statusPane_->setStatus(text); }

void MainWindow::setBusy(bool busy) {
    if (busy) {
        busy_.enter();
    } else if (busy_.leave()) {
        setStatus("");
        statusPane_->hideProgress();
    }
    updateControlState();
    if (!busy) busy_.restoreFocus();
}

void MainWindow::updateControlState() {
    const bool busy = isBusy();
    const bool hasAnalysis = session_->analysis() != nullptr;
    unitPane_->setEnabled(!busy);
    tablePane_->setEnabled(!busy);
    // Nothing to read again without a project.
    unitPane_->reloadButton()->setEnabled(!busy && session_->hasProject());
    reloadAction_->setEnabled(unitPane_->reloadButton()->isEnabled());
    unitPane_->reportButton()->setVisible(!busy && unitPane_->unitModel()->rowCount() > 0);
    tablePane_->updateButtons(busy);
    tablePane_->compareButton()->setEnabled(!session_->isComparing());
    openAction_->setEnabled(!busy);
    recentMenu_->setEnabled(!busy);
    compareAction_->setEnabled(!busy && hasAnalysis && !session_->isComparing());
    memoryMapAction_->setEnabled(!busy && hasAnalysis);
    filterAction_->setEnabled(!busy && session_->hasProject());
    unitsReportAction_->setEnabled(unitPane_->reportButton()->isVisible());
    viewReportAction_->setEnabled(tablePane_->reportButton()->isVisible());
    for (QAction* action : viewActions_) action->setEnabled(!busy);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    placement_->placeOnScreen();
    startUpTimer_->start();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, also while the viewer is open or a load runs.
    placement_->remember();
    session_->stop();
    loadBusy_.reset();
    viewer_->hide();
    map_->close();
    QMainWindow::closeEvent(event);
}

void MainWindow::startUp(std::shared_ptr<EarlyLoad> early) {
    startUpTimer_->stop();
    // The command line's project, as it stands (without one the window waits with its hint).
    if (!startProject_.empty() && !session_->hasProject()) session_->open(startProject_, std::move(early));
    // A settings file left alone is said once, at the start, while the project loads: nothing is
    // kept from then on.
    if (!settings_.problem().empty()) message(settings_.problem());
}

bool MainWindow::openProject(const QString& fileName) {
    if (fileName.isEmpty() || isBusy()) return false;
    const std::string project = AbsoluteNativePath(fileName);
    if (!QFileInfo(fileName).isFile()) {
        recentMenu_->forget(project);
        message("Project file \"" + project + "\" does not exist.");
        return false;
    }
    // It becomes the window's project once its listing was read (the one open stays until then).
    session_->open(project);
    return true;
}

void MainWindow::chooseProject() {
    if (isBusy()) return;
    const QString chosen = chooseProject_(SuggestedProjectFolder(
        session_->hasProject() ? session_->projectFileName() : std::string(), settings_.recentProjects()));
    if (!chosen.isEmpty()) openProject(chosen);
}

// A drag that enters is one that moves over the window for the first time.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!isBusy() && !ProjectFileIn(*event).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString project = ProjectFileIn(*event);
    if (project.isEmpty()) return;
    event->acceptProposedAction();
    // The drop ends first: the program that dragged does not wait for the load to start.
    QTimer::singleShot(0, this, [this, project] { openProject(project); });
}

void MainWindow::reload() {
    if (isBusy()) return;
    session_->reload();
}

void MainWindow::projectChanged() {
    unitPane_->clear();
    // Another project starts with all its variables shown.
    tablePane_->filterEdit()->clear();
    tablePane_->clearAddressFilter();
    // Kept among the recent ones once its load has ended, where a message may be shown.
    rememberOpened_ = session_->hasProject();
    setWindowTitle(ToQt(Caption(projectFileName())));
    pages_->setCurrentIndex(session_->hasProject() ? 1 : 0);
    placement_->restoreSplitter();
    updateControlState();
}

void MainWindow::analysisArrived(const SharedProject& project) {
    // The unit shown stays where the new analysis has it (a reload); another project starts at
    // the top. Selecting it fills the table from the same analysis.
    unitPane_->setProject(project);
    showBuildState(project.get());
    emit analysisChanged();
    if (project) emit tablesFilled();
    updateControlState();
}

void MainWindow::showBuildState(const ProjectAnalysis* project) {
    // The fill and the strip follow the analysis: a load that leaves the last tables leaves these,
    // and the strip says first why the listing as it stands could not be read.
    statusPane_->setCapacity(project ? std::optional<CapacitySummary>(project->capacity) : std::nullopt,
                             project ? project->calls() : nullptr);
    buildLogStrip_->setLines(BuildStateLines(session_->listingProblem(), project));
}

void MainWindow::unitSelected(const QString& unit) {
    const std::string previous = tablePane_->unit();
    // The rows are made from the analysis the unit list shows, whatever the table showed, and the
    // routines' stack from the call graph of the same load.
    const UnitListModel& units = *unitPane_->unitModel();
    const SharedProject& project = units.project();
    tablePane_->show(units.analysis(), FromQt(unit), project ? project->calls() : nullptr);
    if (tablePane_->unit() != previous) emit selectedUnitChanged(unit);
}

void MainWindow::loadEnded(const LoadOutcome& outcome, const LoadCause& cause) {
    loadBusy_.reset();
    // An open beside the project shown keeps that one, and says why in its message.
    const LoadNews news = NewsOf(outcome, cause);
    if (!news.status.empty()) setStatus(news.status);
    showBuildState(session_->project().get());
    updateControlState();
    // The recent list holds whole paths, whatever folder the program starts in next time.
    if (std::exchange(rememberOpened_, false))
        recentMenu_->remember(AbsoluteNativePath(ToQt(session_->projectFileName())));
    if (!news.message.empty()) message(news.message);
    emit loadFinished();
}

void MainWindow::viewShown(TableView view) {
    viewActions_[std::size_t(view)]->setChecked(true);
    // The View menu's report is the one of the view shown, as "To ClipBoard" under the table.
    viewReportAction_->setText(ReportActionText(view));
    updateControlState();
}

void MainWindow::orderChosen(TableView view, const StoredOrder& order) {
    try {
        settings_.setOrder(order, view);
    } catch (const std::exception& error) {
        // The new order holds all the same; the user learns it could not be remembered.
        message(error.what());
    }
}

bool MainWindow::selectVariable(const VariableItem* variable) {
    const SharedAnalysis analysis = session_->analysis();
    if (!analysis || isBusy() || !analysis->tables.holdsVariable(variable)) return false;
    // Shown by giving up the least: the name filter, then the address filter, then the unit.
    if (tablePane_->revealVariable(variable)) return true;
    unitPane_->selectUnit(AllUnits);
    return tablePane_->selectVariable(variable);
}

void MainWindow::openMemoryMap() {
    if (session_->analysis() && !isBusy()) map_->open();
}

void MainWindow::compareWithBaseline() {
    if (session_->analysis() && !isBusy() && !session_->isComparing()) comparison_->start(chooseBaseline_);
}

void MainWindow::showUnitsReport() {
    const SharedAnalysis analysis = session_->analysis();
    if (!analysis || isBusy()) return;
    copyAndShow(UnitsReport(projectFileName(), analysis->unitList));
}

void MainWindow::showViewReport() {
    if (!session_->analysis() || isBusy()) return;
    copyAndShow(tablePane_->report(projectFileName()));
}

void MainWindow::copyAndShow(const TextReport& report) {
    QGuiApplication::clipboard()->setText(ToQt(JoinedLines(report.lines)));
    viewer_->showReport(report);
}

void MainWindow::showShortcuts() {
    if (!shortcutsDialog_)
        shortcutsDialog_ = NewShortcutsDialog(this, {openAction_, reloadAction_, compareAction_, viewActions_,
                                                     memoryMapAction_, quitAction_, filterAction_});
    ShowInFront(shortcutsDialog_);
}

void MainWindow::showAbout() {
    if (!aboutDialog_) aboutDialog_ = NewAboutDialog(this);
    ShowInFront(aboutDialog_);
}

}  // namespace kavrel
