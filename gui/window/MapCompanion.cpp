// The main window's memory map, made once, following the main window.
#include "gui/window/MapCompanion.h"

#include "gui/map/MemoryMapWindow.h"
#include "gui/session/ProjectSession.h"
#include "gui/widgets/ScreenPlacement.h"
#include "gui/window/MainWindow.h"
#include "gui/window/TablePane.h"

#include <QShortcut>

#include <climits>
#include <utility>

namespace kavrel {

namespace {

// The device's RAM of the project loaded: known from its capacity (device, family, build log) and
// its listing.
DeviceRam ProjectRam(const SharedProject& project) {
    if (!project || !project->listing) return {};
    return DeviceRamOf(project->capacity, project->listing->tables);
}

}  // namespace

MapCompanion::MapCompanion(MainWindow& window, MessageSink messages)
    : window_(window), messages_(std::move(messages)) {}

MapCompanion::~MapCompanion() { delete map_; }

void MapCompanion::showProject() {
    const SharedProject& project = window_.session()->project();
    map_->setAnalysis(project ? project->listing : nullptr, ToQt(window_.projectFileName()),
                      project ? project->discovery.family : DeviceFamily::Unknown, ProjectRam(project));
}

void MapCompanion::open() {
    if (!map_) {
        map_ = new MemoryMapWindow(&window_, messages_);
        map_->setObjectName(QStringLiteral("memoryMapWindow"));
        map_->setAttribute(Qt::WA_QuitOnClose, false);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), map_);
        QObject::connect(escape, &QShortcut::activated, map_, &QWidget::close);
        QObject::connect(&window_, &MainWindow::analysisChanged, map_, [this] {
            if (map_->isVisible()) showProject();
        });
        QObject::connect(&window_, &MainWindow::selectedUnitChanged, map_, [this](const QString& unit) {
            if (map_->isVisible()) map_->setUnit(unit);
        });
        // A click on a shared byte shows the variables at that byte in the table; a click on a
        // variable selects its row.
        QObject::connect(map_, &MemoryMapWindow::variablesAtAddressRequested, &window_,
                         [this](std::uint64_t address) {
                             if (address <= UINT32_MAX)
                                 window_.tablePane()->showVariablesAt(std::uint32_t(address));
                         });
        QObject::connect(map_, &MemoryMapWindow::variableClicked, &window_,
                         [this](const VariableItem* variable) { window_.selectVariable(variable); });
        // A click on a routine or a constant of the treemap selects its row in its view.
        QObject::connect(map_, &MemoryMapWindow::programItemClicked, &window_,
                         [this](ProgramTable table, std::string_view name) {
                             if (!window_.isBusy()) window_.tablePane()->selectProgramItem(table, name);
                         });
        // The first time beside the main window, inside its screen.
        PlaceBeside(*map_, window_);
    } else if (!map_->isVisible()) {
        // Later where the user left it, but never off an edge of the screen.
        KeepInsideScreen(*map_);
    }
    showProject();
    map_->setUnit(window_.selectedUnit());
    map_->showPage(window_.tablePane()->view() == TableView::Variables ? MapPage::Ram
                                                                       : MapPage::ProgramMemory);
    map_->show();
    map_->raise();
    map_->activateWindow();
    highlight(window_.tablePane()->currentVariable());
}

void MapCompanion::close() {
    if (map_) map_->close();
}

void MapCompanion::highlight(const VariableItem* variable) {
    if (map_ && map_->isVisible()) map_->highlightVariable(variable);
}

}  // namespace kavrel
