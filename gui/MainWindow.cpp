// The main window: the unit list, the variable table, the order group, loading and reloading.
#include "gui/MainWindow.h"

#include "core/compare/BuildComparison.h"
#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/TextFile.h"
#include "gui/GridView.h"
#include "gui/LoadWorker.h"
#include "gui/MemoryMapWindow.h"
#include "gui/RadioGroup.h"
#include "gui/ReportViewer.h"
#include "gui/SettingsControls.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <utility>

namespace kavrel {

namespace {

// The client area as designed; every control stands where the design puts it at this size.
constexpr int DesignClientWidth = 1008;
constexpr int DesignClientHeight = 519;
// The designed widths of the variable table's columns, the least each one gets.
constexpr std::array<int, VariableColumnCount> DesignColumnWidths = {225, 53, 51, 160, 156, 47};
constexpr int UnitListWidth = 265;
constexpr int DesignTableWidth = 720;
constexpr int OrderGroupWidth = 145;
constexpr int OrderGroupHeight = 129;
const QSize ReportButtonSize(91, 17);
// The status texts of the busy protocol.
const std::string Initialising = "Initialising...";
const std::string LoadingVariableInfo = "Loading Variable info...";
const std::string Sorting = "Sorting...";
// A load that takes longer than this shows its progress.
constexpr int ProgressDelayMs = 300;
// The comparison's variable tables show before and after side by side: wider than the variables
// report's 750.
constexpr int ComparisonReportWidth = 900;
// Where the last baseline compared with is kept in the settings file.
const std::string CompareSection = "Compare";
const std::string BaselineKey = "Baseline";

QLabel* BlueLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QPalette blue = label->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(blue);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// A heading 10 points high where the window's text is 8: as much larger than the system font.
QLabel* Heading(const char* text, const char* name, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 10.0 / 8.0);
    label->setFont(font);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QPushButton* ReportButton(const char* name, QWidget* parent, const char* caption = "To ClipBoard") {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setFixedSize(ReportButtonSize);
    // Hidden while busy or empty, and the controls around it stay where they are.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    button->hide();
    return button;
}

// The file dialog of "Compare...": the project files of every compiler, listings, JSON reports.
QString BaselineFromDialog(QWidget* parent, const QString& suggested) {
    QString patterns;
    for (const CompilerVariant& variant : CompilerVariants) {
        patterns +=
            QStringLiteral("*") + QString::fromLatin1(variant.ProjectExtension).toLower() + QLatin1Char(' ');
    }
    patterns += QStringLiteral("*.lst *.json");
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Compare with baseline"), suggested,
                                        QStringLiteral("Project files, listings and JSON reports (") +
                                            patterns + QStringLiteral(");;All files (*)"),
                                        nullptr, QFileDialog::HideNameFilterDetails);  // the list is long
}

// Whether `name` contains `upperFilter`, the letters a to z taken as upper case as Find does.
bool NameContains(const std::string& name, const std::string& upperFilter) {
    return UpperCase(name).find(upperFilter) != std::string::npos;
}

}  // namespace

BusyScope::BusyScope(MainWindow& window, const std::string& status) : window_(window) {
    window_.setBusy(true);
    if (!status.empty()) window_.setStatus(status);
}

BusyScope::~BusyScope() { window_.setBusy(false); }

MainWindow::MainWindow(std::string projectFileName, std::string settingsFileName, MessageSink messages,
                       QWidget* parent)
    : QWidget(parent),
      projectFileName_(std::move(projectFileName)),
      settings_(settingsFileName),
      messages_(messages ? std::move(messages) : MessageBoxSink(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(
        ToQt(std::string("Kavrel (v") + KAVREL_VERSION + "),   Project: " + FileNameOf(projectFileName_)));
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);

    buildControls();
    resize(DesignClientWidth, DesignClientHeight);

    startUpTimer_ = new QTimer(this);
    startUpTimer_->setSingleShot(true);
    startUpTimer_->setInterval(100);
    connect(startUpTimer_, &QTimer::timeout, this, &MainWindow::startUp);

    // The next build rewrites the listing: once it has stayed unchanged for half a second it is
    // read again.
    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(500);
    connect(reloadTimer_, &QTimer::timeout, this, &MainWindow::reloadIfChanged);
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &MainWindow::listingMayHaveChanged);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &MainWindow::listingMayHaveChanged);

    worker_ = new LoadWorker(this);
    connect(worker_, &LoadWorker::finished, this, &MainWindow::loadFinishedWith);
    connect(worker_, &LoadWorker::progressed, this, [this](double share) {
        if (loadClock_.isValid() && loadClock_.elapsed() >= ProgressDelayMs) {
            progressBar_->setValue(int(share * 100));
            progressBar_->show();
        }
    });

    viewer_ = new ReportViewer(this);
    updateControlState();
}

MainWindow::~MainWindow() {
    // The load goes first: its thread must not report to a window half destroyed.
    delete worker_;
    worker_ = nullptr;
    loadBusy_.reset();
}

void MainWindow::buildControls() {
    reloadButton_ = new QPushButton(QStringLiteral("Reload"), this);
    reloadButton_->setObjectName(QStringLiteral("reloadButton"));
    reloadButton_->setAutoDefault(false);
    reloadButton_->setFixedSize(89, 25);
    reloadButton_->setEnabled(false);
    reloadButton_->setToolTip(QStringLiteral("Read the listing again (F5)"));

    statusLabel_ = BlueLabel("statusLabel", this);
    // A long text (a listing's path) is cut rather than pushing the controls aside.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setFixedWidth(100);
    progressBar_->setMaximumHeight(statusLabel_->sizeHint().height() + 2);
    progressBar_->setTextVisible(false);
    progressBar_->hide();

    unitHeading_ = Heading("Unit", "unitHeading", this);
    variableHeading_ = Heading("Variable", "variableHeading", this);

    unitModel_ = new UnitListModel(this);
    unitList_ = new GridView(this);
    unitList_->setObjectName(QStringLiteral("unitList"));
    unitList_->setModel(unitModel_);
    unitList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The columns share the list's width: no sideways scrolling, the names get what the
    // figures leave (fitUnitColumns).
    unitList_->horizontalHeader()->setStretchLastSection(false);
    unitList_->horizontalHeader()->setSectionResizeMode(UnitListModel::NameColumn, QHeaderView::Stretch);
    unitList_->setFixedWidth(UnitListWidth);
    fitUnitColumns();

    variableModel_ = new VariableTableModel(this);
    variableTable_ = new GridView(this);
    variableTable_->setObjectName(QStringLiteral("variableTable"));
    variableTable_->setModel(variableModel_);
    variableTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fitColumns();

    orderGroup_ = new RadioGroup(QStringLiteral(" Order by "),
                                 std::vector<std::string>(OrderItems.begin(), OrderItems.end()), this);
    orderGroup_->setObjectName(QStringLiteral("orderGroup"));
    orderGroup_->setItemIndex(0);
    // Six items in the designed height: each as high as its text needs, no more.
    for (int item = 0; item < orderGroup_->itemCount(); ++item) {
        orderGroup_->button(item)->setFixedHeight(orderGroup_->fontMetrics().height() + 2);
    }
    // The designed size suits the designed font; a larger system font must not cut an item.
    orderGroup_->setFixedSize(std::max(OrderGroupWidth, orderGroup_->sizeHint().width()),
                              std::max(OrderGroupHeight, orderGroup_->sizeHint().height()));

    filterLabel_ = new QLabel(QStringLiteral("Filter:"), this);
    filterLabel_->setObjectName(QStringLiteral("filterLabel"));
    filterLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName(QStringLiteral("filterEdit"));
    filterEdit_->setPlaceholderText(QStringLiteral("part of a name"));
    filterEdit_->setClearButtonEnabled(true);
    // "Filter:" and the field together about 300 pixels wide.
    filterEdit_->setFixedWidth(250);
    filterLabel_->setBuddy(filterEdit_);
    // Escape empties the filter.
    filterEdit_->installEventFilter(this);

    variableCountLabel_ = BlueLabel("variableCountLabel", this);
    unitCountLabel_ = BlueLabel("unitCountLabel", this);
    unitsReportButton_ = ReportButton("unitsReportButton", this);
    variablesReportButton_ = ReportButton("variablesReportButton", this);
    memoryMapButton_ = ReportButton("memoryMapButton", this, "Memory Map");
    memoryMapButton_->setToolTip(QStringLiteral("Where the selected unit's variables lie in RAM"));
    compareButton_ = ReportButton("compareButton", this, "Compare...");
    compareButton_->setToolTip(QStringLiteral("Compare with an earlier build (Ctrl+D)"));

    // Headings: "Unit" over the unit list, "Variable" over the table, both at their designed
    // distance from the left edge.
    auto* unitHeadingRow = new QHBoxLayout;
    unitHeadingRow->addSpacing(128);
    unitHeadingRow->addWidget(unitHeading_);
    unitHeadingRow->addStretch(1);
    auto* variableHeadingRow = new QHBoxLayout;
    variableHeadingRow->addSpacing(304);
    variableHeadingRow->addWidget(variableHeading_);
    variableHeadingRow->addStretch(1);

    // Below the unit list: its count and its report button, the Reload button at the bottom.
    auto* unitCountRow = new QHBoxLayout;
    unitCountRow->setSpacing(0);
    auto* unitCountColumn = new QVBoxLayout;
    unitCountColumn->addSpacing(8);
    unitCountColumn->addWidget(unitCountLabel_);
    unitCountColumn->addStretch(1);
    unitCountRow->addLayout(unitCountColumn);
    unitCountRow->addStretch(1);
    unitCountRow->addWidget(unitsReportButton_, 0, Qt::AlignTop);
    auto* unitBottom = new QVBoxLayout;
    unitBottom->setSpacing(0);
    unitBottom->addSpacing(7);
    unitBottom->addLayout(unitCountRow);
    unitBottom->addStretch(1);
    unitBottom->addWidget(reloadButton_, 0, Qt::AlignLeft);
    unitBottom->addSpacing(4);

    // Below the table: the order group; the status with the progress and the filter right of
    // it; the count; the report button with the column for more buttons under it.
    auto* orderColumn = new QVBoxLayout;
    orderColumn->setSpacing(0);
    orderColumn->addSpacing(7);
    orderColumn->addWidget(orderGroup_);
    orderColumn->addStretch(1);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    statusRow->addWidget(statusLabel_, 1);
    statusRow->addWidget(progressBar_);
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(6);
    filterRow->addWidget(filterLabel_);
    filterRow->addWidget(filterEdit_);
    filterRow->addStretch(1);
    auto* middleColumn = new QVBoxLayout;
    middleColumn->setSpacing(0);
    middleColumn->addSpacing(14);
    middleColumn->addLayout(statusRow);
    middleColumn->addStretch(1);
    middleColumn->addLayout(filterRow);
    middleColumn->addStretch(4);
    auto* countColumn = new QVBoxLayout;
    countColumn->setSpacing(0);
    countColumn->addSpacing(14);
    countColumn->addWidget(variableCountLabel_);
    countColumn->addStretch(1);
    // Wide enough for "12345 of 65534 variables", left-aligned where the design puts it.
    variableCountLabel_->setFixedWidth(ReportButtonSize.width() + 54);
    auto* reportButtonPanel = new QWidget(this);
    reportButtonPanel->setObjectName(QStringLiteral("reportButtonPanel"));
    reportButtonColumn_ = new QVBoxLayout(reportButtonPanel);
    reportButtonColumn_->setContentsMargins(0, 0, 0, 0);
    reportButtonColumn_->setSpacing(5);
    reportButtonColumn_->addWidget(memoryMapButton_);
    reportButtonColumn_->addWidget(compareButton_);
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->setSpacing(5);
    buttonColumn->addSpacing(6 - 5);
    buttonColumn->addWidget(variablesReportButton_);
    buttonColumn->addWidget(reportButtonPanel);
    buttonColumn->addStretch(1);
    auto* variableBottom = new QHBoxLayout;
    variableBottom->setSpacing(0);
    variableBottom->addLayout(orderColumn);
    variableBottom->addSpacing(7);
    variableBottom->addLayout(middleColumn, 8);
    variableBottom->addStretch(1);
    variableBottom->addLayout(countColumn);
    variableBottom->addLayout(buttonColumn);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 6);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(0);
    grid->addLayout(unitHeadingRow, 0, 0);
    grid->addLayout(variableHeadingRow, 0, 1);
    grid->addWidget(unitList_, 1, 0);
    grid->addWidget(variableTable_, 1, 1);
    grid->addLayout(unitBottom, 2, 0);
    grid->addLayout(variableBottom, 2, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    // The headings' row ends where the tables begin, 16 pixels down, whatever the font.
    grid->setRowMinimumHeight(0, 16);

    setTabOrder(reloadButton_, variableTable_);
    setTabOrder(variableTable_, orderGroup_);
    setTabOrder(orderGroup_, filterEdit_);
    setTabOrder(filterEdit_, unitList_);
    setTabOrder(unitList_, variablesReportButton_);
    setTabOrder(variablesReportButton_, memoryMapButton_);
    setTabOrder(memoryMapButton_, compareButton_);
    setTabOrder(compareButton_, unitsReportButton_);

    connect(reloadButton_, &QPushButton::clicked, this, &MainWindow::reload);
    auto* reloadKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reloadKey, &QShortcut::activated, this, [this] {
        if (reloadButton_->isEnabled()) reload();
    });
    connect(unitsReportButton_, &QPushButton::clicked, this, &MainWindow::showUnitsReport);
    connect(variablesReportButton_, &QPushButton::clicked, this, &MainWindow::showVariablesReport);
    connect(memoryMapButton_, &QPushButton::clicked, this, &MainWindow::openMemoryMap);
    connect(compareButton_, &QPushButton::clicked, this, &MainWindow::compareWithBaseline);
    auto* compareKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(compareKey, &QShortcut::activated, this, [this] {
        if (!isBusy() && compareButton_->isVisibleTo(this)) compareWithBaseline();
    });
    // The map outlines the variable of the table's current row.
    connect(variableTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { highlightCurrentVariable(); });
    connect(variableTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { highlightCurrentVariable(); });
    connect(orderGroup_, &RadioGroup::itemClicked, this, &MainWindow::chooseOrder);
    connect(unitList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex&) {
                if (!fillingUnits_ && !isBusy()) showVariables();
            });
    connect(filterEdit_, &QLineEdit::textChanged, this, [this] {
        if (analysis_ && !isBusy()) applyFilter();
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filterEdit_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !filterEdit_->text().isEmpty()) {
        filterEdit_->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::fitColumns() {
    // Every header fits its column in the window's font; the design's widths are the least,
    // but the name column gives up what the others need beyond the table's designed width.
    QHeaderView* header = variableTable_->horizontalHeader();
    std::array<int, VariableColumnCount> widths{};
    int total = 0;
    for (int column = 0; column < VariableColumnCount; ++column) {
        widths[std::size_t(column)] =
            std::max(DesignColumnWidths[std::size_t(column)], header->sectionSizeHint(column));
        total += widths[std::size_t(column)];
    }
    const int room = DesignTableWidth - 2 * variableTable_->frameWidth() -
                     variableTable_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int nameLeast = std::max(header->sectionSizeHint(NameColumn), DesignColumnWidths[NameColumn] / 2);
    if (total > room) widths[NameColumn] = std::max(nameLeast, widths[NameColumn] - (total - room));
    for (int column = 0; column < VariableColumnCount; ++column)
        header->resizeSection(column, widths[std::size_t(column)]);
}

void MainWindow::fitUnitColumns() {
    // The figures' columns are as wide as their header or their widest figure, whichever is
    // more; the name column stretches over the rest.
    QHeaderView* header = unitList_->horizontalHeader();
    const QFontMetrics metrics(unitList_->font());
    const int padding =
        2 * (unitList_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, unitList_) + 1) +
        unitList_->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, unitList_);
    for (int column : {int(UnitListModel::RamColumn), int(UnitListModel::CodeColumn)}) {
        int width = header->sectionSizeHint(column);
        for (int row = 0; row < unitModel_->rowCount(); ++row) {
            const QString text = unitModel_->index(row, column).data().toString();
            width = std::max(width, metrics.horizontalAdvance(text) + padding);
        }
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, width);
    }
}

QSize MainWindow::reportButtonSize() const { return ReportButtonSize; }

QString MainWindow::selectedUnit() const { return ToQt(selectedUnit_); }

const std::vector<VariableRow>& MainWindow::shownRows() const { return variableModel_->rows(); }

bool MainWindow::isLoading() const { return worker_ && worker_->isRunning(); }

void MainWindow::message(const std::string& text) { messages_(text); }

void MainWindow::setStatus(const std::string& text) {
    statusLabel_->setText(ToQt(text));
    statusLabel_->setToolTip(ToQt(text));
}

void MainWindow::setBusy(bool busy) {
    if (busy) {
        if (busyDepth_++ == 0) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        if (busyDepth_ == 0) return;
        if (--busyDepth_ == 0) {
            setStatus("");
            progressBar_->hide();
            QGuiApplication::restoreOverrideCursor();
        }
    }
    updateControlState();
}

void MainWindow::enableControls(bool enable) {
    // Nothing to read again before the start-up has found the listing.
    reloadButton_->setEnabled(enable && discovered_);
    unitList_->setEnabled(enable);
    variableTable_->setEnabled(enable);
    orderGroup_->setEnabled(enable);
    filterEdit_->setEnabled(enable);
    reportButtonColumn_->parentWidget()->setEnabled(enable);
}

void MainWindow::updateControlState() {
    enableControls(!isBusy());
    unitsReportButton_->setVisible(!isBusy() && unitModel_->rowCount() > 0);
    variablesReportButton_->setVisible(!isBusy() && variableModel_->rowCount() > 0);
    // A map or a comparison needs an analysis, not necessarily a variable in the unit shown.
    memoryMapButton_->setVisible(!isBusy() && analysis_ != nullptr);
    compareButton_->setVisible(!isBusy() && analysis_ != nullptr);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    if (QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        const QRect frame = frameGeometry();
        move(available.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    startUpTimer_->start();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, also while the viewer is open or a load runs.
    worker_->cancel();
    viewer_->hide();
    if (memoryMap_) memoryMap_->close();
    QWidget::closeEvent(event);
}

void MainWindow::startUp() {
    startUpTimer_->stop();
    RestoreControl(settings_, "VariableOrder", orderGroup_);
    const std::string listingFileName = ListingFileNameFor(projectFileName_);
    if (!listingFileName.empty() && FileExists(listingFileName)) {
        loadBusy_ = std::make_unique<BusyScope>(*this, Initialising);
    }
    // Device, compiler folder and register names; the registry is read only for a listing that
    // exists. The status is painted first.
    QTimer::singleShot(0, this, [this] {
        try {
            discovery_ = DiscoverProject(projectFileName_);
            discovered_ = true;
        } catch (const std::exception& error) {
            loadBusy_.reset();
            message(error.what());
            emit loadFinished();
            return;
        }
        // A definition file that cannot be read is reported, and the listing still loads.
        if (!discovery_.DefinitionError.empty()) message(discovery_.DefinitionError);
        analyse(false);
    });
}

void MainWindow::reload() {
    if (!discovered_ || isLoading()) return;
    analyse(false);
}

void MainWindow::analyse(bool automatic) {
    if (isLoading()) return;
    automaticLoad_ = automatic;
    if (!loadBusy_) loadBusy_ = std::make_unique<BusyScope>(*this, LoadingVariableInfo);
    setStatus(LoadingVariableInfo);
    variableCountLabel_->clear();
    unitCountLabel_->clear();
    loadedSignature_ = listingSignature();
    loadClock_.start();
    worker_->start(discovery_);
}

void MainWindow::loadFinishedWith(const LoadOutcome& outcome) {
    const bool automatic = automaticLoad_;
    std::string problem;
    switch (outcome.kind) {
        case LoadOutcome::Kind::Loaded:
            showAnalysis(outcome.analysis, automatic ? selectedUnit_ : std::string());
            loadBusy_.reset();
            if (automatic)
                setStatus("Reloaded at " + FromQt(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
            break;
        case LoadOutcome::Kind::Missing:
        case LoadOutcome::Kind::Unreadable:
            // The tables of the last load stay; their report buttons come back with the next one.
            loadBusy_.reset();
            unitsReportButton_->hide();
            variablesReportButton_->hide();
            memoryMapButton_->hide();
            compareButton_->hide();
            // The compiler may still be writing it: an automatic reload tries again on the next
            // change and says so quietly.
            if (automatic)
                setStatus(outcome.message);
            else
                problem = outcome.message;
            break;
        case LoadOutcome::Kind::Failed:
            // Nothing half-filled stays on screen.
            clearAnalysis();
            loadBusy_.reset();
            problem = outcome.message;
            break;
        case LoadOutcome::Kind::Cancelled:
            loadBusy_.reset();
            break;
    }
    watchListing();
    if (!problem.empty()) message(problem);
    emit loadFinished();
}

void MainWindow::showAnalysis(SharedAnalysis analysis, const std::string& keepUnit) {
    BusyScope busy(*this, "");
    analysis_ = std::move(analysis);
    unitCountLabel_->setText(ToQt(std::to_string(analysis_->tables.ModuleCount) + " units/modules"));
    fillingUnits_ = true;
    unitModel_->setAnalysis(analysis_);
    fitUnitColumns();
    // The unit shown before a reload by itself stays; a load by the user starts at the top.
    const int row = keepUnit.empty() ? 0 : std::max(0, unitModel_->rowOf(keepUnit));
    if (unitModel_->rowCount() > 0)
        unitList_->setCurrentIndex(unitModel_->index(row, UnitListModel::NameColumn));
    fillingUnits_ = false;
    emit analysisChanged();
    showVariables();
    emit tablesFilled();
}

void MainWindow::clearAnalysis() {
    analysis_.reset();
    unitRows_.clear();
    fillingUnits_ = true;
    unitModel_->setAnalysis(nullptr);
    fitUnitColumns();
    fillingUnits_ = false;
    variableModel_->setRows(nullptr, {});
    variableCountLabel_->clear();
    unitCountLabel_->clear();
    emit analysisChanged();
}

void MainWindow::showVariables() {
    if (!analysis_ || analysis_->tables.Variables.empty()) return;
    BusyScope busy(*this, "");
    const std::string previous = selectedUnit_;
    selectedUnit_ = unitModel_->unitAt(unitList_->currentIndex().row());
    unitRows_ = VariableRowsOf(analysis_->tables, selectedUnit_);
    fillVariableTable();
    if (selectedUnit_ != previous) emit selectedUnitChanged(ToQt(selectedUnit_));
}

void MainWindow::fillVariableTable() {
    if (!unitRows_.empty()) {
        setStatus(Sorting);
        SortVariableRows(unitRows_, OrderFromItemIndex(orderGroup_->itemIndex()));
    }
    applyFilter();
}

void MainWindow::applyFilter() {
    const std::string filter = FromQt(filterEdit_->text());
    std::string count = std::to_string(unitRows_.size()) + " variables";
    if (filter.empty()) {
        variableModel_->setRows(analysis_, unitRows_);
    } else {
        // The rows keep the table's order; only those whose name holds the text stay.
        const std::string upperFilter = UpperCase(filter);
        std::vector<VariableRow> shown;
        for (const VariableRow& row : unitRows_) {
            if (NameContains(row.variable->Name, upperFilter)) shown.push_back(row);
        }
        count = std::to_string(shown.size()) + " of " + count;
        variableModel_->setRows(analysis_, std::move(shown));
    }
    variableCountLabel_->setText(ToQt(count));
    // A reset leaves no current row, and says nothing of it.
    highlightCurrentVariable();
    updateControlState();
}

void MainWindow::chooseOrder() {
    std::string saveError;
    {
        BusyScope busy(*this, "");
        if (!unitRows_.empty()) fillVariableTable();
        try {
            SaveControl(settings_, "VariableOrder", orderGroup_);
        } catch (const std::exception& error) {
            // The new order holds all the same; the user learns it could not be remembered.
            saveError = error.what();
        }
    }
    if (!saveError.empty()) message(saveError);
}

bool MainWindow::selectVariable(const VariableItem* variable) {
    if (!analysis_ || isBusy()) return false;
    int row = variableModel_->rowOf(variable);
    if (row < 0) {
        const auto& variables = analysis_->tables.Variables;
        const bool known = std::any_of(variables.begin(), variables.end(),
                                       [variable](const VariableItem& item) { return &item == variable; });
        if (!known) return false;
        filterEdit_->clear();
        const int all = unitModel_->rowOf("All__");
        if (all >= 0) unitList_->setCurrentIndex(unitModel_->index(all, UnitListModel::NameColumn));
        row = variableModel_->rowOf(variable);
        if (row < 0) return false;
    }
    const QModelIndex index = variableModel_->index(row, NameColumn);
    variableTable_->setCurrentIndex(index);
    variableTable_->scrollTo(index);
    return true;
}

void MainWindow::highlightCurrentVariable() {
    if (!memoryMap_ || !memoryMap_->isVisible()) return;
    const QModelIndex current = variableTable_->currentIndex();
    const VariableItem* variable = nullptr;
    if (current.isValid() && variableTable_->selectionModel()->isSelected(current)) {
        variable = variableModel_->rows()[std::size_t(current.row())].variable;
    }
    memoryMap_->highlightVariable(variable);
}

void MainWindow::placeMemoryMap() {
    // The first time: a little below and right of the main window, inside the available area of
    // its screen (shrunk to it on a small screen); later where the user left it.
    QScreen* screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - size();  // this window's frame stands in for the map's
    const QSize outer = (memoryMap_->size() + frame).boundedTo(available.size());
    QRect place(frameGeometry().topLeft() + QPoint(40, 40), outer);
    if (place.right() > available.right()) place.moveRight(available.right());
    if (place.bottom() > available.bottom()) place.moveBottom(available.bottom());
    if (place.left() < available.left()) place.moveLeft(available.left());
    if (place.top() < available.top()) place.moveTop(available.top());
    memoryMap_->resize(place.size() - frame);
    memoryMap_->move(place.topLeft());
}

void MainWindow::openMemoryMap() {
    if (!analysis_ || isBusy()) return;
    if (!memoryMap_) {
        // One map, the main window's own: it follows the loads and the unit selection while it
        // is open, and catches up with both when it is opened again.
        memoryMap_ = new MemoryMapWindow(this, messages_);
        memoryMap_->setObjectName(QStringLiteral("memoryMapWindow"));
        connect(this, &MainWindow::analysisChanged, memoryMap_, [this] {
            if (memoryMap_->isVisible())
                memoryMap_->setAnalysis(analysis_, ToQt(projectFileName_), discovery_.Family);
        });
        connect(this, &MainWindow::selectedUnitChanged, memoryMap_, [this](const QString& unit) {
            if (memoryMap_->isVisible()) memoryMap_->setUnit(unit);
        });
        connect(memoryMap_, &MemoryMapWindow::variableClicked, this,
                [this](const VariableItem* variable) { selectVariable(variable); });
        placeMemoryMap();
    }
    memoryMap_->setAnalysis(analysis_, ToQt(projectFileName_), discovery_.Family);
    memoryMap_->setUnit(ToQt(selectedUnit_));
    memoryMap_->show();
    memoryMap_->raise();
    memoryMap_->activateWindow();
    highlightCurrentVariable();
}

void MainWindow::compareWithBaseline() {
    if (!analysis_ || isBusy()) return;
    const std::string last = settings_.ReadString(CompareSection, BaselineKey, "");
    const QString suggested = last.empty() ? QFileInfo(ToQt(projectFileName_)).absolutePath() : ToQt(last);
    const QString chosen = chooseBaseline_ ? chooseBaseline_(suggested) : BaselineFromDialog(this, suggested);
    if (chosen.isEmpty()) return;
    const std::string baseline = FromQt(QDir::toNativeSeparators(chosen));
    std::string saveError, failure;
    std::optional<TextReport> report;
    {
        BusyScope busy(*this, "Comparing...");
        statusLabel_->repaint();
        // Offered next time also when it cannot be read: the dialog then opens in its folder.
        try {
            settings_.WriteString(CompareSection, BaselineKey, baseline);
        } catch (const std::exception& error) {
            saveError = error.what();
        }
        const SharedAnalysis now = analysis_;
        try {
            report = ComparisonReport(baseline, projectFileName_, discovery_, *now);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    if (!saveError.empty()) message(saveError);
    if (report)
        showReport(*report, ComparisonReportWidth);
    else
        message(failure);
}

void MainWindow::showReport(const TextReport& report, int outerWidth) {
    viewer_->showReport(report, outerWidth);
}

void MainWindow::showUnitsReport() {
    if (!analysis_) return;
    showReport(UnitsReport(projectFileName_, analysis_->unitList), 475);
}

void MainWindow::showVariablesReport() {
    if (!analysis_) return;
    showReport(
        VariablesReport(projectFileName_, selectedUnit_, variableModel_->rows(), FromQt(filterEdit_->text())),
        750);
}

QString MainWindow::listingSignature() const {
    const QFileInfo listing(ToQt(discovery_.ListingFileName));
    if (!listing.exists()) return {};
    return QString::number(listing.size()) + QLatin1Char(' ') +
           QString::number(listing.lastModified().toMSecsSinceEpoch());
}

void MainWindow::watchListing() {
    const QString listing = ToQt(discovery_.ListingFileName);
    if (listing.isEmpty()) return;
    // The folder too: a compiler that writes a new file and renames it over the old one ends
    // the watch of the old file.
    const QString folder = QFileInfo(listing).absolutePath();
    if (QFileInfo(folder).isDir() && !watcher_->directories().contains(folder)) watcher_->addPath(folder);
    if (QFileInfo::exists(listing) && !watcher_->files().contains(listing)) watcher_->addPath(listing);
}

void MainWindow::listingMayHaveChanged() {
    watchListing();
    reloadTimer_->start();
}

void MainWindow::reloadIfChanged() {
    if (!discovered_) return;
    if (isBusy() || isLoading()) {
        reloadTimer_->start();  // after the work at hand
        return;
    }
    if (listingSignature() == loadedSignature_) return;
    analyse(true);
}

}  // namespace kavrel
