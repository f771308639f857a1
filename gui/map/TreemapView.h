// The treemap of program memory painted with QPainter: hover details, a click on a routine or a constant, its
// PNG.
#pragma once

#include "core/listing/DeviceFamily.h"
#include "core/listing/Engine.h"
#include "core/map/Treemap.h"
#include "core/reports/ProgramRows.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace kavrel {

// Paints a laid-out treemap: each unit's items in their colours, the units' thick frames, the code
// outside routines, the labels and their badges, and a thick outline around the highlighted item.
// The view and "Save as..." (PNG) both paint with this.
void PaintTreemap(QPainter& painter, const Treemap& treemap, const std::vector<TreemapLabel>& labels,
                  std::optional<std::size_t> highlighted);

// The whole treemap as a picture, as its SVG has it: title, totals, the treemap, and the legend at
// the right as far as `maxHeight` goes.
QImage RenderTreemapImage(Treemap treemap, const std::string& title, int maxHeight = 8192);

class TreemapView : public QWidget {
    Q_OBJECT

public:
    explicit TreemapView(QWidget* parent = nullptr);

    // The routines and constants of the unit list entry, as its Routines and Constants views show
    // them, for a project of the family (ROM used, its unit). Keeps the analysis alive.
    void setTreemap(std::shared_ptr<const ListingAnalysis> analysis, const std::string& unit,
                    DeviceFamily family = DeviceFamily::Unknown);
    // Laid out in the view's size.
    const Treemap& treemap() const { return treemap_; }

    // An item's box in the view (a unit's, a routine's, ...); empty when it has no pixel.
    QRect itemRect(std::size_t item) const;
    // The routine or constant at a point of the view (or the code outside routines).
    std::optional<std::size_t> itemAt(const QPoint& point) const;
    // Its hover text: name, unit/module, size, address, share of ROM used; empty outside the items.
    QString toolTipAt(const QPoint& point) const;
    // Outlines an item (a click does this); none removes the outline.
    void highlightItem(std::optional<std::size_t> item);
    std::optional<std::size_t> highlightedItem() const { return highlighted_; }
    // The labels as painted now.
    const std::vector<TreemapLabel>& labels() const { return labels_; }

    QSize sizeHint() const override { return {640, 400}; }
    QSize minimumSizeHint() const override { return {160, 100}; }

signals:
    // A click on a routine or a constant: its table, and its name as a view of the analysis's
    // tables (the very view its row in that table holds).
    void choiceChanged(kavrel::ProgramTable table, std::string_view name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();

    std::shared_ptr<const ListingAnalysis> analysis_;
    Treemap treemap_;
    std::vector<TreemapLabel> labels_;
    TextWidth textWidth_;
    std::optional<std::size_t> highlighted_;
};

}  // namespace kavrel
