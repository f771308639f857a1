// The memory map painted with QPainter: only the visible rows, hover details, click, highlight, zoom.
#pragma once

#include "core/listing/Engine.h"
#include "core/map/MemoryMap.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace kavrel {

// Where the rows go on a paint device: row `first` starts at `top`, rows below it follow.
struct MapPaintGeometry {
    double left = 0;  // the row labels start here
    double labelWidth = 80;
    double cellWidth = 16;  // one byte
    int rowHeight = 22;
    double top = 0;
};

// Paints the rows [first, end) of the map: labels, row frames, bands, bars, shared bytes and their
// counts, and an outline around the highlighted variable's bytes. The window and "Save as..."
// (PNG) both paint with this.
void PaintMapRows(QPainter& painter, const MemoryMap& map, const MapPaintGeometry& geometry,
                  std::size_t first, std::size_t end, const VariableItem* highlighted);

class MemoryMapView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit MemoryMapView(QWidget* parent = nullptr);

    // The variables of the unit/module, as the variable table shows them. Keeps the analysis alive.
    void setMap(std::shared_ptr<const ListingAnalysis> analysis, const std::string& unit);
    // The layout in the row width that fits the view's width now (16, 32 or 64 bytes).
    const MemoryMap& map() const;
    std::uint32_t rowWidth() const { return rowWidth_; }

    // Outlines the variable's bytes and scrolls them into view; null or a variable not shown
    // removes the outline.
    void highlightVariable(const VariableItem* variable);
    const VariableItem* highlightedVariable() const { return highlighted_; }

    void zoomIn();
    void zoomOut();
    int rowHeight() const;
    std::size_t firstVisibleRow() const;
    std::size_t visibleRowCount() const;

    // The byte's box in viewport coordinates; empty when it is not on screen.
    QRect byteRect(std::uint64_t address) const;
    // The hover text at a viewport point: every variable at the byte, or the band's or the free
    // byte's text; empty outside the rows.
    QString toolTipAt(const QPoint& point) const;
    // The variable whose bar is under the point, if any.
    const VariableItem* variableAt(const QPoint& point) const;

signals:
    void variableClicked(const VariableItem* variable);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    MapPaintGeometry geometry() const;
    std::uint32_t fittingRowWidth() const;
    // Re-chooses the row width for the view's width and zoom; keeps the top row's address.
    void relayout();
    void setZoomStep(int step);
    struct Hit {
        std::size_t row = 0;
        MapRow mapRow;
        std::optional<std::uint64_t> address;  // none on a band
    };
    std::optional<Hit> hitAt(const QPoint& point) const;

    std::shared_ptr<const ListingAnalysis> analysis_;
    std::string unit_;
    std::vector<VariableRow> rows_;
    mutable std::array<std::optional<MemoryMap>, 3> maps_;  // 16, 32, 64 bytes a row, made when needed
    std::uint32_t rowWidth_ = 32;
    int zoomStep_ = 0;
    const VariableItem* highlighted_ = nullptr;
};

}  // namespace kavrel
