// The memory map window: the map of one unit/module with its legend and totals, and "Save as..." (PNG, SVG).
#pragma once

#include "core/listing/Engine.h"
#include "core/map/MemoryMap.h"
#include "gui/Application.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kavrel {

class MemoryMapView;

// The tallest picture "Save as..." writes as PNG; a taller map is cut with a note (its SVG is whole).
inline constexpr int MaxImageHeight = 8192;

// The whole map as a picture: title, totals, legend at the right, rows (all of them up to
// maxHeight) as the window paints them.
QImage RenderMemoryMapImage(const MemoryMap& map, const std::string& title, int maxHeight = MaxImageHeight);

// A top-level window. The main window keeps one, hands it the analysis after every (re)load and
// the selected unit after every selection, forwards the selected variable to highlightVariable,
// and selects the row of a variable that variableClicked names.
class MemoryMapWindow : public QWidget {
    Q_OBJECT

public:
    // Messages for the user (a file that could not be saved) go to `messages`; message boxes
    // over this window when it is empty.
    explicit MemoryMapWindow(QWidget* parent = nullptr, MessageSink messages = {});
    ~MemoryMapWindow() override;

    // The listing's analysis (kept alive by the window) and the project file's name (for the
    // title). The unit chosen before stays when the new listing still has it.
    void setAnalysis(std::shared_ptr<const ListingAnalysis> analysis, const QString& projectFileName);
    // The unit/module whose variables the map shows (a unit list entry, as the window shows it).
    void setUnit(const QString& unit);
    QString unit() const;
    // Outlines the variable (a VariableItem of the analysis given) and scrolls to it; null clears.
    void highlightVariable(const VariableItem* variable);

    MemoryMapView* view() const { return view_; }
    // Writes the map to the file: SVG for a name ending in .svg, otherwise PNG. A failure shows a
    // message box and returns false.
    bool saveAs(const QString& fileName);

signals:
    // A click on a variable's bar in the map.
    void variableClicked(const VariableItem* variable);

private:
    void rebuild();
    void chooseFileAndSave();

    MessageSink messages_;
    std::shared_ptr<const ListingAnalysis> analysis_;
    std::string projectFileName_;
    std::string unit_;
    MemoryMapView* view_ = nullptr;
    QLabel* totals_ = nullptr;
    QTreeWidget* legend_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

}  // namespace kavrel
