// The main window: menus, the unit pane and the table pane in a splitter, the status bar; it
// observes the project session and opens the viewer and the memory map.
#pragma once

#include "core/listing/Discovery.h"
#include "core/project/ProjectLoad.h"
#include "core/reports/TextReports.h"
#include "gui/widgets/Application.h"
#include "gui/window/BusyState.h"
#include "gui/window/ProjectFiles.h"
#include "gui/window/WindowSettings.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace kavrel {

class BaselineComparison;
class BuildLogStrip;
class MapCompanion;
class EarlyLoad;
class ProjectSession;
class RecentProjectsMenu;
class ReportViewer;
class StatusPane;
class TablePane;
class UnitPane;
class WindowPlacement;
struct LoadCause;
struct LoadOutcome;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window, to open `projectFileName` (the command line's; empty for none) once it is
    // first shown. The settings file's name is computed once at start; every message for the
    // user goes to `messages` (message boxes over this window when empty).
    MainWindow(std::string projectFileName, std::string settingsFileName, MessageSink messages = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // What other parts of the program build on.
    const std::string& projectFileName() const;
    // The project, its load, its analysis and its comparisons.
    ProjectSession* session() const { return session_; }
    // The unit whose variables the table shows (empty before the first fill).
    QString selectedUnit() const;
    // Makes the row of `variable` current and visible; a variable hidden by the unit or the
    // filters is shown by selecting "All__" and clearing the filters. False when the analysis
    // has no such variable.
    bool selectVariable(const VariableItem* variable);

    // The window's work, as the menus, the controls and the timers run it.
    // The first show's single-shot timer: opens the command line's project (taking over its
    // load when the program started it early).
    void startUp(std::shared_ptr<EarlyLoad> early = nullptr);
    // Open Project, Open Recent and a drop: loads the project in this window. A file that is
    // gone is reported (and leaves the recent list).
    bool openProject(const QString& fileName);
    void chooseProject();  // Open Project... (Ctrl+O): asks for the file
    void reload();         // Reload and F5: reads the listing again, keeping unit, order and filters
    // "To ClipBoard" and the View menu's reports: the report goes onto the clipboard and into the viewer.
    void showUnitsReport();
    void showViewReport();
    // "Memory Map" (Ctrl+M): opens the map of the selected unit/module, or brings it to the front.
    void openMemoryMap();
    // "Compare..." (Ctrl+D): asks for a baseline; the comparison runs off the window's thread
    // and its report shows in the viewer.
    void compareWithBaseline();

    // How Compare... and Open Project... ask for a file: file dialogs unless a test sets others.
    void setBaselineChooser(FileChooser chooser) { chooseBaseline_ = std::move(chooser); }
    void setProjectChooser(FileChooser chooser) { chooseProject_ = std::move(chooser); }
    bool isBusy() const { return busy_.busy(); }

    // The window's parts: the panes reach their controls.
    UnitPane* unitPane() const { return unitPane_; }
    TablePane* tablePane() const { return tablePane_; }
    StatusPane* statusPane() const { return statusPane_; }

signals:
    // A load ended (loaded, failed or found no listing); the window is idle again.
    void loadFinished();
    // The analysis shown changed (a load, a reload, an error that emptied the tables, another project).
    void analysisChanged();
    void selectedUnitChanged(const QString& unit);
    // Both tables were filled after a load.
    void tablesFilled();
    // A comparison ended, with its report in the viewer or a message.
    void comparisonFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class BusyScope;

    void buildMenus();
    void buildPanes();
    void connectSession();
    void setBusy(bool busy);
    void updateControlState();
    void message(const std::string& text);
    void setStatus(const std::string& text);
    void projectChanged();
    void analysisArrived(const SharedProject& project);
    void showBuildState(const ProjectAnalysis* project);
    void loadEnded(const LoadOutcome& outcome, const LoadCause& cause);
    void copyAndShow(const TextReport& report);
    void unitSelected(const QString& unit);
    void orderChosen(TableView view, const StoredOrder& order);
    void viewShown(TableView view);
    void showShortcuts();
    void showAbout();

    WindowSettings settings_;
    MessageSink messages_;
    std::string startProject_;
    ProjectSession* session_;
    bool shown_ = false;
    bool rememberOpened_ = false;  // the project opened goes into the recent list when its load ends
    BusyState busy_;
    std::unique_ptr<class BusyScope> loadBusy_;

    QStackedWidget* pages_;
    BuildLogStrip* buildLogStrip_;
    QSplitter* splitter_;
    UnitPane* unitPane_;
    TablePane* tablePane_;
    StatusPane* statusPane_;
    RecentProjectsMenu* recentMenu_;
    std::unique_ptr<WindowPlacement> placement_;
    QAction* openAction_;
    QAction* reloadAction_;
    QAction* compareAction_;
    QAction* quitAction_;
    QAction* memoryMapAction_;
    QAction* filterAction_;
    QAction* unitsReportAction_;
    QAction* viewReportAction_;
    std::array<QAction*, TableViewCount> viewActions_{};
    QDialog* shortcutsDialog_ = nullptr;
    QDialog* aboutDialog_ = nullptr;
    ReportViewer* viewer_;
    BaselineComparison* comparison_;
    std::unique_ptr<MapCompanion> map_;
    FileChooser chooseBaseline_;
    FileChooser chooseProject_;
    QTimer* startUpTimer_;
};

// The busy state of the main window for as long as it lives: the status text, the controls
// disabled and the report buttons hidden, the wait cursor. Its end restores all of it, also
// when an error leaves the handler, so the window is usable again, with the focus where it was.
// Scopes may nest.
class BusyScope {
public:
    BusyScope(MainWindow& window, const std::string& status) : window_(window) {
        window_.setBusy(true);
        if (!status.empty()) window_.setStatus(status);
    }
    ~BusyScope() { window_.setBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    MainWindow& window_;
};

}  // namespace kavrel
