// The main window: menus, the unit pane and the table pane in a splitter, the status bar; it
// observes the project session and opens the viewer and the memory map.
#include "gui/MainWindow.h"

#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/KavrelError.h"
#include "gui/ChipFill.h"
#include "gui/GridView.h"
#include "gui/LoadWorker.h"
#include "gui/MemoryMapWindow.h"
#include "gui/ProjectSession.h"
#include "gui/RadioGroup.h"
#include "gui/ReportViewer.h"
#include "gui/ScreenPlacement.h"
#include "gui/StatusPane.h"
#include "gui/TablePane.h"
#include "gui/UnitPane.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

namespace kavrel {

namespace {

// The device's RAM of the project loaded, for the memory map: known from its capacity (device,
// family, build log) and its listing.
DeviceRam ProjectRam(const SharedProject& project) {
    if (!project || !project->listing) return {};
    return DeviceRamOf(project->capacity, project->listing->tables);
}

// The window's size on a first start, as far as the screen allows.
const QSize FirstSize(1024, 640);
constexpr int FirstUnitListWidth = 280;
constexpr int LeastFirstUnitListWidth = 190;
// The status texts of the busy protocol.
const std::string LoadingVariableInfo = "Loading Variable info...";
const std::string Comparing = "Comparing...";
const QString OpenHint = QStringLiteral("Open a project file (Ctrl+O) or drop one here");

std::string Caption(const std::string& projectFileName) {
    return std::string("Kavrel (v") + KAVREL_VERSION + "),   Project: " + FileNameOf(projectFileName);
}

// The patterns of the nine project extensions, for the file dialogs.
QString ProjectPatterns() {
    QString patterns;
    for (const CompilerVariant& variant : CompilerVariants) {
        if (!patterns.isEmpty()) patterns += QLatin1Char(' ');
        patterns += QStringLiteral("*") + QString::fromLatin1(variant.ProjectExtension).toLower();
    }
    return patterns;
}

// The file dialog of "Open Project...".
QString ProjectFromDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("Open Project"), suggested,
        QStringLiteral("Project files (") + ProjectPatterns() + QStringLiteral(");;All files (*)"), nullptr,
        QFileDialog::HideNameFilterDetails);
}

// The file dialog of "Compare...": the project files of every compiler, listings, JSON reports.
QString BaselineFromDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Compare with baseline"), suggested,
                                        QStringLiteral("Project files, listings and JSON reports (") +
                                            ProjectPatterns() +
                                            QStringLiteral(" *.lst *.json);;All files (*)"),
                                        nullptr, QFileDialog::HideNameFilterDetails);  // the list is long
}

QAction* MenuAction(QMenu* menu, const char* text, const char* name, const QKeySequence& keys = {}) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) action->setShortcut(keys);
    return action;
}

// The View menu's entry for the report of the view shown.
QString ReportActionText(TableView view) { return ToQt(ViewName(view)) + QStringLiteral(" Re&port"); }

}  // namespace

bool IsProjectFileName(const std::string& fileName) { return CompilerVariantOf(fileName) != nullptr; }

QString ProjectFileIn(const QMimeData& data) {
    if (!data.hasUrls()) return {};
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (IsProjectFileName(FromQt(path))) return path;
    }
    return {};
}

BusyScope::BusyScope(MainWindow& window, const std::string& status) : window_(window) {
    window_.setBusy(true);
    if (!status.empty()) window_.setStatus(status);
}

BusyScope::~BusyScope() { window_.setBusy(false); }

MainWindow::MainWindow(std::string projectFileName, std::string settingsFileName, MessageSink messages,
                       QWidget* parent)
    : QMainWindow(parent),
      settings_(std::move(settingsFileName)),
      messages_(messages ? std::move(messages) : MessageBoxSink(this)),
      startProject_(std::move(projectFileName)) {
    setObjectName(QStringLiteral("mainWindow"));
    setAcceptDrops(true);
    session_ = new ProjectSession(this);
    buildPanes();
    buildMenus();
    viewer_ = new ReportViewer(this);
    connectSession();
    for (TableView view : {TableView::Variables, TableView::Routines, TableView::Constants})
        tablePane_->setOrder(view, settings_.order(view));
    // The caption names the project to open from the start.
    setWindowTitle(ToQt(Caption(startProject_)));
    resize(FirstSize);

    startUpTimer_ = new QTimer(this);
    startUpTimer_->setSingleShot(true);
    startUpTimer_->setInterval(0);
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
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("splitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(unitPane_);
    splitter_->addWidget(tablePane_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({FirstUnitListWidth, FirstSize.width() - FirstUnitListWidth});

    openHint_ = new QLabel(OpenHint, this);
    openHint_->setObjectName(QStringLiteral("openHint"));
    openHint_->setAlignment(Qt::AlignCenter);
    openHint_->setWordWrap(true);
    QFont hintFont = openHint_->font();
    hintFont.setPointSizeF(hintFont.pointSizeF() * 1.25);
    openHint_->setFont(hintFont);
    QPalette grey = openHint_->palette();
    grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
    openHint_->setPalette(grey);

    // The hint while no project is open, the panes once one is.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(openHint_);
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
    setTabOrder(unitList(), tablePane_->viewBar());
    setTabOrder(compareButton(), unitsReportButton());
    setTabOrder(unitsReportButton(), reloadButton());

    connect(unitPane_, &UnitPane::unitSelected, this, &MainWindow::unitSelected);
    connect(unitPane_->reportButton(), &QPushButton::clicked, this, &MainWindow::showUnitsReport);
    connect(unitPane_->reloadButton(), &QPushButton::clicked, this, &MainWindow::reload);
    connect(tablePane_, &TablePane::orderChosen, this, &MainWindow::orderChosen);
    connect(tablePane_, &TablePane::viewChanged, this, &MainWindow::viewShown);
    connect(tablePane_, &TablePane::reportRequested, this, &MainWindow::showVariablesReport);
    connect(tablePane_, &TablePane::memoryMapRequested, this, &MainWindow::openMemoryMap);
    connect(tablePane_, &TablePane::compareRequested, this, &MainWindow::compareWithBaseline);
    connect(tablePane_, &TablePane::currentVariableChanged, this, [this] { highlightCurrentVariable(); });
    connect(tablePane_, &TablePane::rowsChanged, this, &MainWindow::updateControlState);
}

void MainWindow::buildMenus() {
    fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    openAction_ = MenuAction(fileMenu_, "&Open Project...", "openAction", QKeySequence(Qt::CTRL | Qt::Key_O));
    recentMenu_ = fileMenu_->addMenu(QStringLiteral("Open &Recent"));
    recentMenu_->setObjectName(QStringLiteral("recentMenu"));
    reloadAction_ = MenuAction(fileMenu_, "Re&load", "reloadAction", QKeySequence(Qt::Key_F5));
    compareAction_ =
        MenuAction(fileMenu_, "&Compare with...", "compareAction", QKeySequence(Qt::CTRL | Qt::Key_D));
    fileMenu_->addSeparator();
    quitAction_ = MenuAction(fileMenu_, "&Quit", "quitAction", QKeySequence(Qt::CTRL | Qt::Key_Q));

    viewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    // The views of the selected unit, one key each; the tab bar above the table shows the same.
    auto* views = new QActionGroup(this);
    const char* const viewTexts[TableViewCount] = {"&Variables", "&Routines", "&Constants"};
    const char* const viewNames[TableViewCount] = {"variablesViewAction", "routinesViewAction",
                                                   "constantsViewAction"};
    for (int index = 0; index < TableViewCount; ++index) {
        QAction* action = MenuAction(viewMenu_, viewTexts[index], viewNames[index],
                                     QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index)));
        action->setCheckable(true);
        action->setChecked(TableView(index) == tablePane_->view());
        views->addAction(action);
        connect(action, &QAction::triggered, this, [this, index] { tablePane_->setView(TableView(index)); });
        viewActions_[std::size_t(index)] = action;
    }
    viewMenu_->addSeparator();
    // Ctrl+F goes to the filter wherever the focus is in the window (the viewer has its own find).
    filterAction_ =
        MenuAction(viewMenu_, "&Filter Names", "filterAction", QKeySequence(Qt::CTRL | Qt::Key_F));
    memoryMapAction_ =
        MenuAction(viewMenu_, "&Memory Map", "memoryMapAction", QKeySequence(Qt::CTRL | Qt::Key_M));
    viewMenu_->addSeparator();
    unitsReportAction_ = MenuAction(viewMenu_, "&Units Report", "unitsReportAction");
    variablesReportAction_ = MenuAction(viewMenu_, "", "variablesReportAction");
    variablesReportAction_->setText(ReportActionText(tablePane_->view()));

    helpMenu_ = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    shortcutsAction_ = MenuAction(helpMenu_, "&Keyboard Shortcuts", "shortcutsAction");
    aboutAction_ = MenuAction(helpMenu_, "&About Kavrel", "aboutAction");

    // The window holds the actions too, so their keys work wherever the focus is in it.
    addActions({openAction_, reloadAction_, compareAction_, quitAction_, filterAction_, memoryMapAction_});
    for (QAction* action : viewActions_) addAction(action);

    connect(openAction_, &QAction::triggered, this, &MainWindow::chooseProject);
    connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    connect(reloadAction_, &QAction::triggered, this, &MainWindow::reload);
    connect(compareAction_, &QAction::triggered, this, &MainWindow::compareWithBaseline);
    connect(quitAction_, &QAction::triggered, this, &MainWindow::close);
    connect(memoryMapAction_, &QAction::triggered, this, &MainWindow::openMemoryMap);
    connect(filterAction_, &QAction::triggered, this, [this] {
        QLineEdit* filter = tablePane_->filterEdit();
        if (!filter->isVisible() || !filter->isEnabled()) return;
        filter->setFocus(Qt::ShortcutFocusReason);
        filter->selectAll();
    });
    connect(unitsReportAction_, &QAction::triggered, this, &MainWindow::showUnitsReport);
    connect(variablesReportAction_, &QAction::triggered, this, &MainWindow::showVariablesReport);
    connect(shortcutsAction_, &QAction::triggered, this, &MainWindow::showShortcuts);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::showAbout);
    fillRecentMenu();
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
    connect(session_, &ProjectSession::comparisonFinished, this, [this](const TextReport& report) {
        statusPane_->hideProgress();
        if (!isBusy()) setStatus("");
        updateControlState();
        showReport(report);
        emit comparisonFinished();
    });
    connect(session_, &ProjectSession::comparisonFailed, this, [this](const QString& failure) {
        statusPane_->hideProgress();
        if (!isBusy()) setStatus("");
        updateControlState();
        message(FromQt(failure));
        emit comparisonFinished();
    });
}

const std::string& MainWindow::projectFileName() const {
    return session_->hasProject() ? session_->projectFileName() : startProject_;
}

const DiscoveryResult& MainWindow::discovery() const { return session_->discovery(); }

const ListingAnalysis* MainWindow::analysis() const { return session_->analysis().get(); }

SharedAnalysis MainWindow::sharedAnalysis() const { return session_->analysis(); }

QString MainWindow::selectedUnit() const { return ToQt(unitPane_->selectedUnit()); }

const std::vector<VariableRow>& MainWindow::shownRows() const { return variableModel()->rows(); }

bool MainWindow::isLoading() const { return session_->isLoading(); }

bool MainWindow::isComparing() const { return session_->isComparing(); }

QPushButton* MainWindow::reloadButton() const { return unitPane_->reloadButton(); }
QLabel* MainWindow::statusLabel() const { return statusPane_->statusLabel(); }
QProgressBar* MainWindow::progressBar() const { return statusPane_->progressBar(); }
QLabel* MainWindow::unitHeading() const { return unitPane_->heading(); }
QTabBar* MainWindow::viewBar() const { return tablePane_->viewBar(); }
GridView* MainWindow::unitList() const { return unitPane_->unitList(); }
GridView* MainWindow::variableTable() const { return tablePane_->variableTable(); }
UnitListModel* MainWindow::unitModel() const { return unitPane_->unitModel(); }
VariableTableModel* MainWindow::variableModel() const { return tablePane_->variableModel(); }
RadioGroup* MainWindow::orderGroup() const { return tablePane_->orderGroup(); }
QLineEdit* MainWindow::filterEdit() const { return tablePane_->filterEdit(); }
QLabel* MainWindow::variableCountLabel() const { return tablePane_->countLabel(); }
QLabel* MainWindow::unitCountLabel() const { return unitPane_->countLabel(); }
QPushButton* MainWindow::unitsReportButton() const { return unitPane_->reportButton(); }
QPushButton* MainWindow::variablesReportButton() const { return tablePane_->reportButton(); }
QPushButton* MainWindow::memoryMapButton() const { return tablePane_->memoryMapButton(); }
QPushButton* MainWindow::compareButton() const { return tablePane_->compareButton(); }
QTimer* MainWindow::reloadTimer() const { return session_->reloadTimer(); }

void MainWindow::message(const std::string& text) { messages_(text); }

void MainWindow::setStatus(const std::string& text) { statusPane_->setStatus(text); }

void MainWindow::setBusy(bool busy) {
    if (busy) {
        if (busyDepth_++ == 0) {
            // Disabling the control that has the focus moves the focus away; it comes back after.
            QWidget* focused = QApplication::focusWidget();
            focusBeforeBusy_ = focused && isAncestorOf(focused) ? focused : nullptr;
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
    } else {
        if (busyDepth_ == 0) return;
        if (--busyDepth_ == 0) {
            setStatus("");
            statusPane_->hideProgress();
            QGuiApplication::restoreOverrideCursor();
        }
    }
    updateControlState();
    if (!busy && busyDepth_ == 0 && focusBeforeBusy_ && focusBeforeBusy_->isEnabled() &&
        focusBeforeBusy_->isVisible())
        focusBeforeBusy_->setFocus();
}

void MainWindow::updateControlState() {
    const bool busy = isBusy();
    const bool hasAnalysis = session_->analysis() != nullptr;
    unitPane_->setEnabled(!busy);
    tablePane_->setEnabled(!busy);
    // Nothing to read again without a project.
    reloadButton()->setEnabled(!busy && session_->hasProject());
    reloadAction_->setEnabled(reloadButton()->isEnabled());
    unitsReportButton()->setVisible(!busy && unitModel()->rowCount() > 0);
    tablePane_->updateButtons(busy);
    compareButton()->setEnabled(!isComparing());
    openAction_->setEnabled(!busy);
    recentMenu_->setEnabled(!busy);
    compareAction_->setEnabled(!busy && hasAnalysis && !isComparing());
    memoryMapAction_->setEnabled(!busy && hasAnalysis);
    filterAction_->setEnabled(!busy && session_->hasProject());
    unitsReportAction_->setEnabled(unitsReportButton()->isVisible());
    variablesReportAction_->setEnabled(variablesReportButton()->isVisible());
    for (QAction* action : viewActions_) action->setEnabled(!busy);
}

void MainWindow::updateCaption() { setWindowTitle(ToQt(Caption(projectFileName()))); }

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    placeOnScreen();
    startUpTimer_->start();
}

void MainWindow::placeOnScreen() {
    // The last size and place, kept inside the screen it lies on; centred the first time. The
    // place kept is the client area's, which is what the window system is told: the frame comes
    // back where it was under any window manager. A kept place was inside the screen with its
    // frame, so it is taken as it is until the window system tells the frame.
    const std::optional<StoredPlacement> stored = settings_.placement();
    std::optional<QRect> kept;
    if (stored) kept = QRect(stored->left, stored->top, stored->width, stored->height);
    PlaceWindow(
        *this,
        [this, kept](const QMargins& frame) {
            QScreen* screen = kept ? QGuiApplication::screenAt(kept->center()) : nullptr;
            if (!screen) screen = ScreenOf(*this);
            if (!screen) return geometry();
            const QRect available = screen->availableGeometry();
            if (kept) return KeptInside(*this, *kept, frame, available);
            QRect outer(QPoint(), FirstSize.grownBy(frame));
            outer.moveCenter(available.center());
            return KeptInside(*this, WithoutFrame(FittedInside(outer, available), frame), frame, available);
        },
        kept ? QMargins() : TypicalFrameMargins());
    if (stored && stored->maximized) setWindowState(windowState() | Qt::WindowMaximized);
    restoreSplitter();
}

void MainWindow::restoreSplitter() {
    // Once, when the panes are first on screen: a hidden splitter has no sizes to share out.
    if (splitterRestored_ || !splitter_->isVisible()) return;
    splitterRestored_ = true;
    if (const std::optional<int> kept = settings_.unitListWidth()) {
        const int total = std::max(splitter_->width(), *kept + 1);
        splitter_->setSizes({*kept, total - *kept});
    } else {
        // A first start: on a small screen the unit list leaves the table the larger share.
        const int total = std::max(splitter_->width(), width() - 16);
        const int unitList = std::clamp(total * 3 / 10, LeastFirstUnitListWidth, FirstUnitListWidth);
        splitter_->setSizes({unitList, total - unitList});
    }
}

void MainWindow::rememberPlacement() {
    // Closing: a settings file that cannot be written says so when an order is chosen; here the
    // window is going away and keeps quiet.
    try {
        const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        settings_.setPlacement(
            StoredPlacement{normal.left(), normal.top(), normal.width(), normal.height(), isMaximized()});
        // The splitter's place as the user left it; one never shown has none.
        if (splitterRestored_ && !splitter_->sizes().isEmpty())
            settings_.setUnitListWidth(splitter_->sizes().front());
    } catch (const std::exception&) {
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, also while the viewer is open or a load runs.
    rememberPlacement();
    session_->stop();
    loadBusy_.reset();
    viewer_->hide();
    if (memoryMap_) memoryMap_->close();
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
    const std::string project = FromQt(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()));
    if (!QFileInfo(fileName).isFile()) {
        try {
            settings_.removeRecentProject(project);
        } catch (const std::exception&) {
            // The recent list stays as it is; the message below says what matters.
        }
        fillRecentMenu();
        message("Project file \"" + project + "\" does not exist.");
        return false;
    }
    // It becomes the window's project once its listing was read (the one open stays until then).
    session_->open(project);
    return true;
}

void MainWindow::chooseProject() {
    if (isBusy()) return;
    const std::vector<std::string> recent = settings_.recentProjects();
    QString suggested;
    if (session_->hasProject())
        suggested = QFileInfo(ToQt(session_->projectFileName())).absolutePath();
    else if (!recent.empty())
        suggested = QFileInfo(ToQt(recent.front())).absolutePath();
    const QString chosen = chooseProject_ ? chooseProject_(suggested) : ProjectFromDialog(this, suggested);
    if (!chosen.isEmpty()) openProject(chosen);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && !isBusy() && !ProjectFileIn(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() && !isBusy() && !ProjectFileIn(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!event->mimeData() || ProjectFileIn(*event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
    // The drop ends first: the program that dragged does not wait for the load to start.
    const QString project = ProjectFileIn(*event->mimeData());
    QTimer::singleShot(0, this, [this, project] { openProject(project); });
}

void MainWindow::rememberProject(const std::string& projectFileName) {
    try {
        settings_.addRecentProject(projectFileName);
    } catch (const std::exception& error) {
        // Said once: every project opened would say it again.
        if (!recentWriteReported_) {
            recentWriteReported_ = true;
            message(error.what());
        }
    }
    fillRecentMenu();
}

void MainWindow::fillRecentMenu() {
    recentMenu_->clear();
    const std::vector<std::string> recent = settings_.recentProjects();
    if (recent.empty()) {
        recentMenu_->addAction(QStringLiteral("No recent projects"))->setEnabled(false);
        return;
    }
    int number = 0;
    for (const std::string& project : recent) {
        ++number;
        QString text = ToQt(project);
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(number).arg(text));
        action->setData(ToQt(project));
        connect(action, &QAction::triggered, this, [this, project] { openProject(ToQt(project)); });
    }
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
    updateCaption();
    pages_->setCurrentIndex(session_->hasProject() ? 1 : 0);
    restoreSplitter();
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
                             project ? project->Calls() : nullptr);
    std::vector<std::string> lines;
    std::string problem = session_->listingProblem();
    if (!problem.empty() && project) {
        if (problem.back() != '.') problem += '.';
        problem += " The tables show the listing as it was last read.";
    }
    if (!problem.empty()) lines.push_back(problem);
    if (project) {
        const std::vector<std::string> build = BuildLogStripLines(*project);
        lines.insert(lines.end(), build.begin(), build.end());
    }
    buildLogStrip_->setLines(lines);
}

void MainWindow::unitSelected(const QString& unit) {
    const std::string previous = tablePane_->unit();
    // The rows are made from the analysis the unit list shows, whatever the table showed, and the
    // routines' stack from the call graph of the same load.
    const SharedProject& project = unitModel()->project();
    tablePane_->show(unitModel()->analysis(), FromQt(unit), project ? project->Calls() : nullptr);
    if (tablePane_->unit() != previous) emit selectedUnitChanged(unit);
}

void MainWindow::loadEnded(const LoadOutcome& outcome, const LoadCause& cause) {
    const bool reloaded = cause.reload;
    const bool automatic = cause.automatic;
    std::string problem;
    loadBusy_.reset();
    switch (outcome.kind) {
        case LoadOutcome::Kind::Loaded:
            // A reload, by F5 or by the next build, says when; the first load of a project does not.
            if (reloaded)
                setStatus("Reloaded at " + FromQt(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
            break;
        case LoadOutcome::Kind::Missing:
        case LoadOutcome::Kind::Unreadable:
        case LoadOutcome::Kind::Failed:
            // The compiler may still be writing it, or a build was stopped: a reload by itself
            // says so in the strip above the tables it keeps, and tries again on the next change;
            // every other load says it in a message (an open beside the project shown keeps that).
            if (!automatic) problem = outcome.message;
            break;
        case LoadOutcome::Kind::Cancelled:
            break;
    }
    showBuildState(session_->project().get());
    updateControlState();
    // The recent list holds whole paths, whatever folder the program starts in next time.
    if (std::exchange(rememberOpened_, false))
        rememberProject(FromQt(
            QDir::toNativeSeparators(QFileInfo(ToQt(session_->projectFileName())).absoluteFilePath())));
    if (!problem.empty()) message(problem);
    emit loadFinished();
}

void MainWindow::viewShown(TableView view) {
    viewActions_[std::size_t(view)]->setChecked(true);
    // The View menu's report is the one of the view shown, as "To ClipBoard" under the table.
    variablesReportAction_->setText(ReportActionText(view));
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
    if (!analysis || isBusy()) return false;
    if (tablePane_->selectVariable(variable)) return true;
    const auto& variables = analysis->tables.Variables;
    const bool known = std::any_of(variables.begin(), variables.end(),
                                   [variable](const VariableItem& item) { return &item == variable; });
    if (!known) return false;
    // Shown by giving up the least: the name filter, then the address filter, then the unit.
    tablePane_->filterEdit()->clear();
    if (tablePane_->selectVariable(variable)) return true;
    tablePane_->clearAddressFilter();
    if (tablePane_->selectVariable(variable)) return true;
    unitPane_->selectUnit("All__");
    return tablePane_->selectVariable(variable);
}

void MainWindow::showVariablesAt(std::uint32_t address) { tablePane_->showVariablesAt(address); }

void MainWindow::highlightCurrentVariable() {
    if (!memoryMap_ || !memoryMap_->isVisible()) return;
    memoryMap_->highlightVariable(tablePane_->currentVariable());
}

void MainWindow::showProjectInMap() {
    const SharedProject& project = session_->project();
    memoryMap_->setAnalysis(project ? project->listing : nullptr, ToQt(projectFileName()),
                            project ? project->discovery.Family : DeviceFamily::Unknown, ProjectRam(project));
}

void MainWindow::openMemoryMap() {
    if (!session_->analysis() || isBusy()) return;
    if (!memoryMap_) {
        // One map, the main window's own: it follows the loads and the unit selection while it
        // is open, and catches up with both when it is opened again.
        memoryMap_ = new MemoryMapWindow(this, messages_);
        memoryMap_->setObjectName(QStringLiteral("memoryMapWindow"));
        memoryMap_->setAttribute(Qt::WA_QuitOnClose, false);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), memoryMap_);
        connect(escape, &QShortcut::activated, memoryMap_, &QWidget::close);
        connect(this, &MainWindow::analysisChanged, memoryMap_, [this] {
            if (memoryMap_->isVisible()) showProjectInMap();
        });
        connect(this, &MainWindow::selectedUnitChanged, memoryMap_, [this](const QString& unit) {
            if (memoryMap_->isVisible()) memoryMap_->setUnit(unit);
        });
        // A click on a shared byte shows the variables at that byte in the table; a click on a
        // variable selects its row.
        connect(memoryMap_, &MemoryMapWindow::variablesAtAddressRequested, this,
                [this](std::uint64_t address) {
                    if (address <= UINT32_MAX) showVariablesAt(std::uint32_t(address));
                });
        connect(memoryMap_, &MemoryMapWindow::variableClicked, this,
                [this](const VariableItem* variable) { selectVariable(variable); });
        // A click on a routine or a constant of the treemap selects its row in its view.
        connect(memoryMap_, &MemoryMapWindow::programItemClicked, this,
                [this](ProgramTable table, std::string_view name) {
                    if (!isBusy()) tablePane_->selectProgramItem(table, name);
                });
        // The first time beside the main window, inside its screen.
        PlaceBeside(*memoryMap_, *this);
    } else if (!memoryMap_->isVisible()) {
        // Later where the user left it, but never off an edge of the screen.
        KeepInsideScreen(*memoryMap_);
    }
    showProjectInMap();
    memoryMap_->setUnit(selectedUnit());
    // Opened from the routines or the constants, it shows their picture.
    memoryMap_->showPage(tablePane_->view() == TableView::Variables ? MapPage::Ram : MapPage::ProgramMemory);
    memoryMap_->show();
    memoryMap_->raise();
    memoryMap_->activateWindow();
    highlightCurrentVariable();
}

void MainWindow::compareWithBaseline() {
    if (!session_->analysis() || isBusy() || isComparing()) return;
    const std::string last = settings_.baseline();
    const QString suggested =
        last.empty() ? QFileInfo(ToQt(session_->projectFileName())).absolutePath() : ToQt(last);
    const QString chosen = chooseBaseline_ ? chooseBaseline_(suggested) : BaselineFromDialog(this, suggested);
    if (chosen.isEmpty()) return;
    const std::string baseline = FromQt(QDir::toNativeSeparators(chosen));
    std::string saveError;
    // Offered next time also when it cannot be read: the dialog then opens in its folder.
    try {
        settings_.setBaseline(baseline);
    } catch (const std::exception& error) {
        saveError = error.what();
    }
    if (session_->compare(baseline)) {
        setStatus(Comparing);
        statusPane_->showProgress(-1);
        updateControlState();
    }
    if (!saveError.empty()) message(saveError);
}

void MainWindow::showReport(const TextReport& report) { viewer_->showReport(report); }

void MainWindow::showUnitsReport() {
    const SharedAnalysis analysis = session_->analysis();
    if (!analysis || isBusy()) return;
    const TextReport report = UnitsReport(projectFileName(), analysis->unitList);
    QGuiApplication::clipboard()->setText(ToQt(JoinedLines(report.Lines)));
    showReport(report);
}

void MainWindow::showVariablesReport() {
    if (!session_->analysis() || isBusy()) return;
    const TextReport report = tablePane_->report(projectFileName());
    QGuiApplication::clipboard()->setText(ToQt(JoinedLines(report.Lines)));
    showReport(report);
}

void MainWindow::showShortcuts() {
    if (!shortcutsDialog_) {
        shortcutsDialog_ = new QDialog(this);
        shortcutsDialog_->setObjectName(QStringLiteral("shortcutsDialog"));
        shortcutsDialog_->setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
        const char* const rows[][2] = {
            {"Ctrl+O", "Open a project"},
            {"F5", "Read the listing again"},
            {"Ctrl+D", "Compare with an earlier build"},
            {"Ctrl+1, Ctrl+2, Ctrl+3", "The selected unit's variables, routines, constants"},
            {"Ctrl+M", "Memory map of the selected unit/module"},
            {"Ctrl+Q", "Quit"},
            {"Up, Down", "Step through the units (in the unit list)"},
            {"Tab", "Next control"},
            {"Alt+letter", "The control whose caption has that letter underlined"},
            {"Ctrl+F", "Go to the filter (part of a name)"},
            {"Ctrl+C", "Copy the selected cells as tab-separated text"},
            {"Escape", "Empty the filter; remove the address filter"},
            {"In the viewer", ""},
            {"Ctrl+F", "Find"},
            {"Enter, F3, Ctrl+N", "Find next"},
            {"Shift+F3", "Find previous"},
            {"Ctrl+A, Ctrl+C", "Select all, copy"},
            {"Escape", "Close the find bar, then the viewer (and the memory map)"},
        };
        QString html = QStringLiteral("<table cellspacing=\"4\">");
        for (const auto& row : rows) {
            html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                        .arg(QString::fromLatin1(row[0]).toHtmlEscaped(),
                             QString::fromLatin1(row[1]).toHtmlEscaped());
        }
        html += QStringLiteral("</table>");
        auto* text = new QLabel(html, shortcutsDialog_);
        text->setObjectName(QStringLiteral("shortcutsText"));
        text->setTextFormat(Qt::RichText);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, shortcutsDialog_);
        connect(buttons, &QDialogButtonBox::rejected, shortcutsDialog_, &QDialog::hide);
        auto* layout = new QVBoxLayout(shortcutsDialog_);
        layout->addWidget(text);
        layout->addWidget(buttons);
    }
    shortcutsDialog_->show();
    shortcutsDialog_->raise();
    shortcutsDialog_->activateWindow();
}

void MainWindow::showAbout() {
    if (!aboutDialog_) {
        aboutDialog_ = new QDialog(this);
        aboutDialog_->setObjectName(QStringLiteral("aboutDialog"));
        aboutDialog_->setWindowTitle(QStringLiteral("About Kavrel"));
        auto* text =
            new QLabel(QStringLiteral("<h3>Kavrel (v%1)</h3><p>How a PIC, dsPIC/PIC24 or PIC32 program "
                                      "uses its RAM, from the compiler's listing.</p>")
                           .arg(QString::fromLatin1(KAVREL_VERSION)),
                       aboutDialog_);
        text->setObjectName(QStringLiteral("aboutText"));
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, aboutDialog_);
        connect(buttons, &QDialogButtonBox::rejected, aboutDialog_, &QDialog::hide);
        auto* layout = new QVBoxLayout(aboutDialog_);
        layout->addWidget(text);
        layout->addWidget(buttons);
    }
    aboutDialog_->show();
    aboutDialog_->raise();
    aboutDialog_->activateWindow();
}

}  // namespace kavrel
