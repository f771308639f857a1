// The memory map painted with QPainter: only the visible rows, hover details, clicks, band expansion,
// highlight, zoom.
#pragma once

#include "core/listing/DeviceFamily.h"
#include "core/listing/Engine.h"
#include "core/map/MapScene.h"
#include "core/map/MemoryMap.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace kavrel {

// The font the painter draws a scene text of this style with.
QFont SceneFont(const TextStyle& style);
// Text widths in those fonts, as QFontMetricsF gives them.
TextWidth QtTextWidth();

// Paints a scene: row frames and bands, bars, shared strips with their numbers, bank lines, texts,
// and a thick outline around the highlighted variable's bars and band. The window and "Save as..."
// (PNG) both paint with this.
void PaintMapScene(QPainter& painter, const MemoryMap& map, const MapScene& scene,
                   const MapSceneGeometry& geometry, const VariableItem* highlighted);

class MemoryMapView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit MemoryMapView(QWidget* parent = nullptr);

    // The variables of the unit/module, as the variable table shows them, with the RAM banks of
    // the project's family and the device's RAM where it is known. Keeps the analysis alive.
    void setMap(std::shared_ptr<const ListingAnalysis> analysis, const std::string& unit,
                DeviceFamily family = DeviceFamily::Unknown, const DeviceRam& ram = {});
    // The layout in the row width that fits the view now (16, 32 or 64 bytes).
    const MemoryMap& map() const;
    std::uint32_t rowWidth() const { return rowWidth_; }

    // Outlines the variable's bytes and scrolls them into view; null or a variable not shown
    // removes the outline.
    void highlightVariable(const VariableItem* variable);
    const VariableItem* highlightedVariable() const { return highlighted_; }
    // Shows the rows of a variable's band (a click on the band does this) under a heading; the
    // top row stays. A click on the heading folds them into the band again (collapseVariable).
    void expandVariable(const VariableItem* variable);
    void collapseVariable(const VariableItem* variable);

    void zoomIn();
    void zoomOut();
    // The rows' height: the zoom's, or more when the whole map fits the view.
    int rowHeight() const;
    std::size_t firstVisibleRow() const;
    std::size_t visibleRowCount() const;
    // Where the rows are drawn now.
    MapSceneGeometry sceneGeometry() const;
    // What is drawn for the rows on screen now.
    MapScene visibleScene() const;

    // The byte's box in viewport coordinates; empty when it is not on screen.
    QRect byteRect(std::uint64_t address) const;
    // A row's box in viewport coordinates (bands too); empty when it is not on screen.
    QRect rowRect(std::size_t row) const;
    // The hover text at a viewport point (at most MaxHoverLines lines): the byte's variables, or
    // the band's text; empty outside the rows.
    QString toolTipAt(const QPoint& point) const;
    // The variable whose bar is under the point, if any.
    const VariableItem* variableAt(const QPoint& point) const;

signals:
    // A click on a variable's bar.
    void variableClicked(const VariableItem* variable);
    // A click on a byte that two or more variables share: the table is to show the variables at
    // that address. Sent before variableClicked when the click was on a bar too.
    void variablesAtAddressRequested(std::uint64_t address);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    const MemoryMap& mapFor(std::uint32_t rowWidth) const;
    MapSceneGeometry geometryFor(const MemoryMap& map) const;
    std::uint32_t fittingRowWidth() const;
    // Re-chooses the row width for the view's size and zoom; keeps the top row's address.
    void relayout();
    void setZoomStep(int step);
    int baseRowHeight() const;
    struct Hit {
        std::size_t row = 0;
        MapRow mapRow;
        std::optional<std::uint64_t> address;  // none on a band
    };
    std::optional<Hit> hitAt(const QPoint& point) const;
    const SceneBar* barAt(const MapScene& scene, const QPoint& point) const;

    std::shared_ptr<const ListingAnalysis> analysis_;
    std::string unit_;
    DeviceFamily family_ = DeviceFamily::Unknown;
    DeviceRam ram_;
    std::vector<VariableRow> rows_;
    std::vector<const VariableItem*> expanded_;
    mutable std::array<std::optional<MemoryMap>, 3> maps_;  // 16, 32, 64 bytes a row, made when needed
    TextWidth textWidth_;
    std::uint32_t rowWidth_ = 32;
    int zoomStep_ = 0;
    int rowHeight_ = 0;  // chosen by relayout
    const VariableItem* highlighted_ = nullptr;
};

}  // namespace kavrel
