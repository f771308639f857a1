// The memory map window: the map of one unit/module with its legend and totals, and "Save as..." (PNG, SVG).
#pragma once

#include "core/listing/DeviceFamily.h"
#include "core/listing/Engine.h"
#include "core/map/MemoryMap.h"
#include "core/reports/ProgramRows.h"
#include "gui/widgets/Application.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace kavrel {

class MemoryMapView;
class TreemapPane;

// The window's pages: the RAM's memory map, and the treemap of program memory.
enum class MapPage { Ram = 0, ProgramMemory };

// The tallest picture "Save as..." writes as PNG; a taller map is cut with a note (its SVG is whole).
inline constexpr int MaxImageHeight = 8192;

// The whole map as a picture: title, totals, legend and what the marks mean at the right, rows (all
// of them up to maxHeight) as the window paints them.
QImage RenderMemoryMapImage(const MemoryMap& map, const std::string& title, int maxHeight = MaxImageHeight);

// A top-level window. The main window keeps one, hands it the analysis (and the project's device
// family, for the RAM banks and ROM used) after every (re)load and the selected unit after every
// selection, forwards the selected variable to highlightVariable, selects the row of a variable
// that variableClicked names, shows the variables at the address variablesAtAddressRequested
// names, and selects the routine or constant programItemClicked names. Two pages, in tabs: the
// memory map of RAM, and the treemap of program memory; the title and "Save as..." are the page's.
class MemoryMapWindow : public QWidget {
    Q_OBJECT

public:
    // Messages for the user (a file that could not be saved) go to `messages`; message boxes
    // over this window when it is empty.
    explicit MemoryMapWindow(QWidget* parent = nullptr, MessageSink messages = {});
    ~MemoryMapWindow() override;

    // The listing's analysis (kept alive by the window), the project file's name (for the title)
    // and the device family its discovery found (PIC10/12/16 and PIC18 RAM is drawn in banks).
    // The unit chosen before stays when the new listing still has it.
    // The device's RAM, where it is known, lets the map show the free RAM up to its end and the
    // registers and missing addresses as what they are.
    void setAnalysis(std::shared_ptr<const ListingAnalysis> analysis, const QString& projectFileName,
                     DeviceFamily family = DeviceFamily::Unknown, const DeviceRam& ram = {});
    // The unit/module whose variables the map shows (a unit list entry, as the window shows it).
    void setUnit(const QString& unit);
    QString unit() const;
    // Outlines the variable (a VariableItem of the analysis given) and scrolls to it; null clears.
    void highlightVariable(const VariableItem* variable);

    MemoryMapView* view() const { return view_; }
    TreemapPane* treemapPane() const { return treemapPane_; }
    QTabWidget* pages() const { return pages_; }
    // The page shown, and the choice of another.
    MapPage page() const;
    void showPage(MapPage page);
    // Writes the page shown to the file: SVG for a name ending in .svg, otherwise PNG. A failure
    // shows a message box and returns false.
    bool saveAs(const QString& fileName);

signals:
    // A click on a variable's bar in the map.
    void variableClicked(const VariableItem* variable);
    // A click on a byte that two or more variables share: the table is to show the variables at
    // that address. Sent before variableClicked when the click was on a bar too.
    void variablesAtAddressRequested(std::uint64_t address);
    // A click on a routine or a constant in the treemap: its table, and its name as a view of the
    // analysis's tables (the very view its row holds).
    void programItemClicked(kavrel::ProgramTable table, std::string_view name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fitLegend();
    void showTitle();
    void chooseFileAndSave();

    MessageSink messages_;
    std::shared_ptr<const ListingAnalysis> analysis_;
    std::string projectFileName_;
    std::string unit_;
    DeviceFamily family_ = DeviceFamily::Unknown;
    DeviceRam ram_;
    QTabWidget* pages_ = nullptr;
    MemoryMapView* view_ = nullptr;
    TreemapPane* treemapPane_ = nullptr;
    QLabel* totals_ = nullptr;
    QLabel* bankNote_ = nullptr;
    QLabel* bandNote_ = nullptr;
    QLabel* areaNote_ = nullptr;
    QTreeWidget* legend_ = nullptr;
    QWidget* side_ = nullptr;  // the legend and its notes
    QPushButton* saveButton_ = nullptr;
};

}  // namespace kavrel
