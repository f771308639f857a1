// The map window's page of program memory: the treemap of the selected unit with its totals and legend.
#pragma once

#include "core/listing/DeviceFamily.h"
#include "core/listing/Engine.h"
#include "core/reports/ProgramRows.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QSplitter;
class QTreeWidget;

namespace kavrel {

class TreemapView;

// The treemap's page: the totals above (what is drawn, ROM used, what is left out), the treemap,
// and at its right the legend of the units with their sizes and shares of ROM used.
class TreemapPane : public QWidget {
    Q_OBJECT

public:
    explicit TreemapPane(QWidget* parent = nullptr);

    // The routines and constants of the unit list entry of the analysis (the view keeps it alive),
    // for a project of the family.
    void setTreemap(std::shared_ptr<const ListingAnalysis> analysis, const std::string& unit,
                    DeviceFamily family);

    TreemapView* view() const { return view_; }
    QLabel* totalsLabel() const { return totals_; }
    QTreeWidget* legend() const { return legend_; }

    // Writes the treemap to the file under the title: SVG for a name ending in .svg, otherwise
    // PNG. Returns the problem, empty when it was written.
    QString saveTo(const QString& fileName, const std::string& title) const;

signals:
    // A click on a routine or a constant (see TreemapView::choiceChanged).
    void choiceChanged(kavrel::ProgramTable table, std::string_view name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TreemapView* view_ = nullptr;
    QLabel* totals_ = nullptr;
    QTreeWidget* legend_ = nullptr;
    QSplitter* splitter_ = nullptr;
    bool legendDragged_ = false;  // the user chose the legend's width
};

}  // namespace kavrel
