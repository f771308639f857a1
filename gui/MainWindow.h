// The main window: menus, the unit pane and the table pane in a splitter, the status bar; it
// observes the project session and opens the viewer and the memory map.
#pragma once

#include "core/listing/Discovery.h"
#include "core/project/ProjectLoad.h"
#include "core/reports/TextReports.h"
#include "gui/Application.h"
#include "gui/TableModels.h"
#include "gui/WindowSettings.h"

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
class QLineEdit;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTimer;

namespace kavrel {

class BuildLogStrip;
class GridView;
class MemoryMapWindow;
class EarlyLoad;
class ProjectSession;
class RadioGroup;
class ReportViewer;
class StatusPane;
class TablePane;
class UnitPane;
struct LoadCause;
struct LoadOutcome;

// Whether a file name ends in one of the nine project extensions (letter case ignored).
bool IsProjectFileName(const std::string& fileName);
// The first local file of a drag that is a project file; empty when it holds none.
QString ProjectFileIn(const QMimeData& data);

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
    const DiscoveryResult& discovery() const;
    const ListingAnalysis* analysis() const;
    SharedAnalysis sharedAnalysis() const;
    ProjectSession* session() const { return session_; }
    // The unit whose variables the table shows (empty before the first fill).
    QString selectedUnit() const;
    // The rows the table shows, in the table's order.
    const std::vector<VariableRow>& shownRows() const;
    // Makes the row of `variable` current and visible; a variable hidden by the unit or the
    // filters is shown by selecting "All__" and clearing the filters. False when the analysis
    // has no such variable.
    bool selectVariable(const VariableItem* variable);
    // Shows only the variables at `address` in the table, with a label that says so and a
    // button that removes it.
    void showVariablesAt(std::uint32_t address);
    // Shows a report in the viewer, which opens beside this window, inside its screen.
    void showReport(const TextReport& report);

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
    void showVariablesReport();
    // "Memory Map" (Ctrl+M): opens the map of the selected unit/module, or brings it to the front.
    void openMemoryMap();
    // "Compare..." (Ctrl+D): asks for a baseline; the comparison runs off the window's thread
    // and its report shows in the viewer.
    void compareWithBaseline();

    // Ask for a file, offering `suggested` (a file or a folder); an empty name when the user
    // cancels. File dialogs unless a test sets others.
    using FileChooser = std::function<QString(const QString& suggested)>;
    void setBaselineChooser(FileChooser chooser) { chooseBaseline_ = std::move(chooser); }
    void setProjectChooser(FileChooser chooser) { chooseProject_ = std::move(chooser); }
    bool isBusy() const { return busyDepth_ > 0; }
    bool isLoading() const;
    bool isComparing() const;

    // The parts and the controls, for the tests and for windows built on this one.
    UnitPane* unitPane() const { return unitPane_; }
    TablePane* tablePane() const { return tablePane_; }
    StatusPane* statusPane() const { return statusPane_; }
    QSplitter* splitter() const { return splitter_; }
    QLabel* openHint() const { return openHint_; }
    // Above the tables: a listing that could not be read, a listing of an earlier build, a build
    // log that cannot be used.
    BuildLogStrip* buildLogStrip() const { return buildLogStrip_; }
    QPushButton* reloadButton() const;
    QLabel* statusLabel() const;
    QProgressBar* progressBar() const;
    QLabel* unitHeading() const;
    // The tab bar of the table pane's views (Variables, Routines, Constants).
    QTabBar* viewBar() const;
    GridView* unitList() const;
    GridView* variableTable() const;
    UnitListModel* unitModel() const;
    VariableTableModel* variableModel() const;
    RadioGroup* orderGroup() const;
    QLineEdit* filterEdit() const;
    QLabel* variableCountLabel() const;
    QLabel* unitCountLabel() const;
    QPushButton* unitsReportButton() const;
    QPushButton* variablesReportButton() const;
    QPushButton* memoryMapButton() const;
    QPushButton* compareButton() const;
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* recentMenu() const { return recentMenu_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }
    QAction* openAction() const { return openAction_; }
    QAction* reloadAction() const { return reloadAction_; }
    QAction* compareAction() const { return compareAction_; }
    QAction* quitAction() const { return quitAction_; }
    QAction* memoryMapAction() const { return memoryMapAction_; }
    QAction* filterAction() const { return filterAction_; }
    QAction* unitsReportAction() const { return unitsReportAction_; }
    // The report of the view shown ("Variables Report", "Routines Report", "Constants Report").
    QAction* variablesReportAction() const { return variablesReportAction_; }
    // View > Variables (Ctrl+1), Routines (Ctrl+2), Constants (Ctrl+3).
    QAction* viewAction(TableView view) const { return viewActions_[std::size_t(view)]; }
    QAction* shortcutsAction() const { return shortcutsAction_; }
    QAction* aboutAction() const { return aboutAction_; }
    // The dialogs of the Help menu, once opened.
    QDialog* shortcutsDialog() const { return shortcutsDialog_; }
    QDialog* aboutDialog() const { return aboutDialog_; }
    // The map window, once "Memory Map" has opened it (it is kept when closed).
    MemoryMapWindow* memoryMap() const { return memoryMap_; }
    ReportViewer* viewer() const { return viewer_; }
    QTimer* startUpTimer() const { return startUpTimer_; }
    QTimer* reloadTimer() const;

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
    void updateCaption();
    void projectChanged();
    void analysisArrived(const SharedProject& project);
    void showBuildState(const ProjectAnalysis* project);
    void loadEnded(const LoadOutcome& outcome, const LoadCause& cause);
    void unitSelected(const QString& unit);
    void orderChosen(TableView view, const StoredOrder& order);
    void viewShown(TableView view);
    void highlightCurrentVariable();
    void showProjectInMap();
    void rememberProject(const std::string& projectFileName);
    void fillRecentMenu();
    void placeOnScreen();
    void restoreSplitter();
    void rememberPlacement();
    void showShortcuts();
    void showAbout();

    WindowSettings settings_;
    MessageSink messages_;
    std::string startProject_;
    ProjectSession* session_;
    int busyDepth_ = 0;
    bool shown_ = false;
    bool recentWriteReported_ = false;
    bool rememberOpened_ = false;  // the project opened goes into the recent list when its load ends
    bool splitterRestored_ = false;
    QPointer<QWidget> focusBeforeBusy_;
    std::unique_ptr<class BusyScope> loadBusy_;

    QStackedWidget* pages_;
    QLabel* openHint_;
    BuildLogStrip* buildLogStrip_;
    QSplitter* splitter_;
    UnitPane* unitPane_;
    TablePane* tablePane_;
    StatusPane* statusPane_;
    QMenu* fileMenu_;
    QMenu* recentMenu_;
    QMenu* viewMenu_;
    QMenu* helpMenu_;
    QAction* openAction_;
    QAction* reloadAction_;
    QAction* compareAction_;
    QAction* quitAction_;
    QAction* memoryMapAction_;
    QAction* filterAction_;
    QAction* unitsReportAction_;
    QAction* variablesReportAction_;
    std::array<QAction*, TableViewCount> viewActions_{};
    QAction* shortcutsAction_;
    QAction* aboutAction_;
    QDialog* shortcutsDialog_ = nullptr;
    QDialog* aboutDialog_ = nullptr;
    ReportViewer* viewer_;
    MemoryMapWindow* memoryMap_ = nullptr;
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
    BusyScope(MainWindow& window, const std::string& status);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    MainWindow& window_;
};

}  // namespace kavrel
