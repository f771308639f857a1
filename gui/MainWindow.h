// The main window: the unit list, the variable table, the order group, loading and reloading.
#pragma once

#include "core/listing/Discovery.h"
#include "core/platform/IniFile.h"
#include "core/reports/TextReports.h"
#include "gui/Application.h"
#include "gui/TableModels.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace kavrel {

class GridView;
class LoadWorker;
class MemoryMapWindow;
class RadioGroup;
class ReportViewer;
struct LoadOutcome;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The window of one project; the settings file's name is computed once at start, and
    // every message for the user goes to `messages` (message boxes over this window when empty).
    MainWindow(std::string projectFileName, std::string settingsFileName, MessageSink messages = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // What other parts of the program build on.
    const std::string& projectFileName() const { return projectFileName_; }
    const DiscoveryResult& discovery() const { return discovery_; }
    const ListingAnalysis* analysis() const { return analysis_.get(); }
    SharedAnalysis sharedAnalysis() const { return analysis_; }
    // The unit whose variables the table shows (empty before the first fill).
    QString selectedUnit() const;
    // The rows the table shows, in the table's order.
    const std::vector<VariableRow>& shownRows() const;
    // Makes the row of `variable` current and visible; a variable hidden by the unit or the
    // filter is shown by selecting "All__" and clearing the filter. False when the analysis
    // has no such variable.
    bool selectVariable(const VariableItem* variable);
    // Shows a report in the viewer, which opens inside the screen's available area.
    void showReport(const TextReport& report, int outerWidth);
    // The column right of the variable table, below its "To ClipBoard" button, where buttons of
    // the same size are added one below the other.
    QVBoxLayout* reportButtonColumn() const { return reportButtonColumn_; }
    // The size of the buttons of that column.
    QSize reportButtonSize() const;

    // The window's work, as the controls and timers run it.
    void startUp();                // the first show's single-shot timer: order, discovery, first load
    void reload();                 // Reload and F5: reads and analyses the listing again
    void analyse(bool automatic);  // starts the load on the worker thread
    void showVariables();          // refills the table for the current unit, the order and the filter
    void chooseOrder();            // the order group's click: re-sorts the table and stores the order
    void showUnitsReport();
    void showVariablesReport();
    // "Memory Map": opens the map of the selected unit/module, or brings it to the front.
    void openMemoryMap();
    // "Compare..." and Ctrl+D: asks for a baseline and shows the comparison in the viewer.
    void compareWithBaseline();

    // Asks for the baseline file, offering `suggested` (the last one used, or the project's
    // folder); an empty name when the user cancels. A file dialog unless a test sets another.
    using BaselineChooser = std::function<QString(const QString& suggested)>;
    void setBaselineChooser(BaselineChooser chooser) { chooseBaseline_ = std::move(chooser); }
    bool isBusy() const { return busyDepth_ > 0; }
    bool isLoading() const;

    // The controls, for the tests and for windows built on this one.
    QPushButton* reloadButton() const { return reloadButton_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* unitHeading() const { return unitHeading_; }
    QLabel* variableHeading() const { return variableHeading_; }
    GridView* unitList() const { return unitList_; }
    GridView* variableTable() const { return variableTable_; }
    UnitListModel* unitModel() const { return unitModel_; }
    VariableTableModel* variableModel() const { return variableModel_; }
    RadioGroup* orderGroup() const { return orderGroup_; }
    QLineEdit* filterEdit() const { return filterEdit_; }
    QLabel* variableCountLabel() const { return variableCountLabel_; }
    QLabel* unitCountLabel() const { return unitCountLabel_; }
    QPushButton* unitsReportButton() const { return unitsReportButton_; }
    QPushButton* variablesReportButton() const { return variablesReportButton_; }
    QPushButton* memoryMapButton() const { return memoryMapButton_; }
    QPushButton* compareButton() const { return compareButton_; }
    // The map window, once "Memory Map" has opened it (it is kept when closed).
    MemoryMapWindow* memoryMap() const { return memoryMap_; }
    ReportViewer* viewer() const { return viewer_; }
    QTimer* startUpTimer() const { return startUpTimer_; }
    QTimer* reloadTimer() const { return reloadTimer_; }

signals:
    // A load ended (loaded, failed or found no listing); the window is idle again.
    void loadFinished();
    // The analysis shown changed (a load, a reload, an error that emptied the tables).
    void analysisChanged();
    void selectedUnitChanged(const QString& unit);
    // Both tables were filled after a load.
    void tablesFilled();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BusyScope;

    void buildControls();
    void placeMemoryMap();
    void setBusy(bool busy);
    void updateControlState();
    void enableControls(bool enable);
    void message(const std::string& text);
    void setStatus(const std::string& text);
    void loadFinishedWith(const LoadOutcome& outcome);
    void showAnalysis(SharedAnalysis analysis, const std::string& keepUnit);
    void clearAnalysis();
    void fillVariableTable();
    void applyFilter();
    void watchListing();
    void listingMayHaveChanged();
    void reloadIfChanged();
    void fitColumns();
    void fitUnitColumns();
    void highlightCurrentVariable();
    QString listingSignature() const;

    std::string projectFileName_;
    IniFile settings_;
    MessageSink messages_;
    DiscoveryResult discovery_;
    bool discovered_ = false;
    SharedAnalysis analysis_;
    std::string selectedUnit_;
    std::vector<VariableRow> unitRows_;  // the selected unit's rows in the chosen order
    int busyDepth_ = 0;
    bool shown_ = false;
    bool fillingUnits_ = false;
    bool automaticLoad_ = false;
    bool tablesFilledOnce_ = false;
    QString loadedSignature_;
    QElapsedTimer loadClock_;
    std::unique_ptr<class BusyScope> loadBusy_;

    QPushButton* reloadButton_;
    QLabel* statusLabel_;
    QProgressBar* progressBar_;
    QLabel* unitHeading_;
    QLabel* variableHeading_;
    GridView* unitList_;
    GridView* variableTable_;
    UnitListModel* unitModel_;
    VariableTableModel* variableModel_;
    RadioGroup* orderGroup_;
    QLabel* filterLabel_;
    QLineEdit* filterEdit_;
    QLabel* variableCountLabel_;
    QLabel* unitCountLabel_;
    QPushButton* unitsReportButton_;
    QPushButton* variablesReportButton_;
    QPushButton* memoryMapButton_;
    QPushButton* compareButton_;
    QVBoxLayout* reportButtonColumn_;
    ReportViewer* viewer_;
    MemoryMapWindow* memoryMap_ = nullptr;
    BaselineChooser chooseBaseline_;
    QTimer* startUpTimer_;
    QTimer* reloadTimer_;
    QFileSystemWatcher* watcher_;
    LoadWorker* worker_;
};

// The busy state of the main window for as long as it lives: the status text, the controls
// disabled and the report buttons hidden, the wait cursor. Its end restores all of it, also
// when an error leaves the handler, so the window is usable again. Scopes may nest.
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
