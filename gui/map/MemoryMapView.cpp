// The memory map painted with QPainter: only the visible rows, hover details, clicks, band expansion,
// highlight, zoom.
#include "gui/map/MemoryMapView.h"

#include "gui/widgets/Application.h"
#include "gui/widgets/PaneControls.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace kavrel {

namespace {

// Height at zoom step 0. baseRowHeight() scales it, so step 1 gives 35 pixels and step -3 gives 14
// (28 * 0.512 = 14.3, rounded).
constexpr int BaseRowHeight = 28;
constexpr double BaseMinCellWidth = 22;  // narrower bytes than this and the row width halves
constexpr int MinZoomStep = -3, MaxZoomStep = 8;
constexpr int HeaderHeight = 18;  // byte offsets above the rows
constexpr int SideMargin = 6;
constexpr double MaxStretch = 2.5;  // rows of a map that fits the view grow to this times their height
const QColor BankBlue(47, 95, 179);

// Each step multiplies by 1.25, so equal steps look like equal changes: step 2 is 1.5625, step -1
// is 0.8. Row height and the smallest byte width both scale by it.
double ZoomFactor(int step) { return std::pow(1.25, step); }

// The slot of maps_ for a row width: 16, 32 and 64 bytes take 0, 1 and 2. Any other width would
// land in slot 1 and share the 32-byte map, so callers keep to these three.
int WidthIndex(std::uint32_t rowWidth) { return rowWidth == 16 ? 0 : rowWidth == 64 ? 2 : 1; }

QColor ToColor(MapColour colour) { return QColor(colour.red, colour.green, colour.blue); }

QRectF ToRect(const MapBox& box) { return QRectF(box.x, box.y, box.width, box.height); }

// The click hint below a shared byte's hover text.
const std::string SharedClickHint = "Click to show these variables in the table";

}  // namespace

// Sizes are whole pixels, so 11.4 becomes 11. The floor of 1 is needed because Qt rejects a pixel
// size of zero or less.
QFont SceneFont(const TextStyle& style) {
    QFont font = style.mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(std::max(1, int(std::lround(style.size))));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return font;
}

TextWidth QtTextWidth() {
    // One metrics object per style: a screen of rows measures a few hundred texts.
    auto cache = std::make_shared<std::map<std::tuple<long, bool, bool, bool>, QFontMetricsF>>();
    // The lambda holds the cache by shared pointer, so it outlives this call and copies of the
    // returned function fill the same one.
    return [cache](std::string_view text, const TextStyle& style) {
        // The key rounds the size just as SceneFont does: 11.2 and 11.4 give the same font and so
        // share one metrics object.
        const auto key = std::make_tuple(std::lround(style.size), style.bold, style.italic, style.mono);
        auto it = cache->find(key);
        if (it == cache->end()) it = cache->emplace(key, QFontMetricsF(SceneFont(style))).first;
        return it->second.horizontalAdvance(ToQt(std::string(text)));
    };
}

// Paints in layers, and the order is what makes the picture right: row boxes, area tints, cell
// lines, bars, shared strips, bank lines, texts and last the outline. Each layer may cover the
// ones before it. The scene has to be built with the same geometry as `g`, whose cell width places
// the lines between bytes. A null `highlighted` draws no outline. No clip is set here; that is
// left to the caller.
void PaintMapScene(QPainter& painter, const MemoryMap& map, const MapScene& scene, const MapSceneGeometry& g,
                   const VariableItem* highlighted) {
    painter.save();
    // Boxes of the highlighted variable, collected while the rows and bars are drawn and painted
    // at the end, so that no neighbour or text covers them.
    std::vector<QRectF> outline;
    std::vector<QRectF> bytesRows;
    for (const SceneRow& row : scene.rows) {
        const QRectF box = ToRect(row.box);
        switch (row.mapRow.kind) {
            case MapRowKind::Band: {
                painter.setPen(QPen(QColor(176, 176, 176), 1, Qt::DashLine));
                // A band of one kind of bytes in their tint; grey where it holds no one kind.
                QColor fill(240, 240, 240);
                switch (row.mapRow.band) {
                    case MapBandKind::FreeRam:
                        fill = ToColor(AreaColour(RamKind::Free));
                        break;
                    case MapBandKind::Registers:
                        fill = ToColor(AreaColour(RamKind::Registers));
                        break;
                    case MapBandKind::Missing:
                        fill = ToColor(AreaColour(RamKind::Missing));
                        break;
                    case MapBandKind::Mirror:
                        fill = ToColor(AreaColour(RamKind::Mirror));
                        break;
                    case MapBandKind::WorkingRegisters:
                        fill = ToColor(AreaColour(RamKind::WorkingRegisters));
                        break;
                    case MapBandKind::Reserved:
                        fill = ToColor(AreaColour(RamKind::Reserved));
                        break;
                    case MapBandKind::NoVariable:
                        break;
                }
                painter.setBrush(fill);
                painter.drawRect(box);
                break;
            }
            case MapRowKind::VariableBand:
                painter.setPen(QPen(QColor(64, 64, 64), 1, Qt::DashLine));
                painter.setBrush(ToColor(row.colour));
                painter.drawRect(box);
                // A variable folded into a band is outlined around the whole band.
                if (highlighted && row.mapRow.variable == highlighted) outline.push_back(box);
                break;
            case MapRowKind::Heading:
                // The band opened: its colour, paler, above its rows.
                painter.setPen(QPen(QColor(64, 64, 64), 1));
                painter.setBrush(ToColor(row.colour).lighter(125));
                painter.drawRect(box);
                break;
            case MapRowKind::Bytes:
                painter.setPen(QPen(QColor(200, 200, 200), 1));
                painter.setBrush(QColor(250, 250, 250));
                painter.drawRect(box);
                // Kept for later: the cell lines must go over the area tints, which are painted
                // only after all rows.
                bytesRows.push_back(box);
                break;
        }
    }
    // The bytes that are not free RAM, tinted as what they are, under the cells' lines.
    painter.setPen(Qt::NoPen);
    for (const SceneArea& area : scene.areas) {
        painter.setBrush(ToColor(AreaColour(area.kind)));
        // The half-pixel inset keeps the tint from running over the row's border.
        painter.drawRect(ToRect(area.box).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // In cells narrower than 5 pixels the lines would swamp the colours, so they are left out. The
    // loop starts at byte 1 because the row's own box already draws the outer edges: a 16-byte row
    // gets 15 lines.
    if (g.cellWidth >= 5) {
        painter.setPen(QPen(QColor(225, 225, 225), 1));
        for (const QRectF& box : bytesRows) {
            for (std::uint32_t byte = 1; byte < map.rowWidth(); ++byte) {
                const double x = box.left() + byte * g.cellWidth;
                painter.drawLine(QPointF(x, box.top() + 1), QPointF(x, box.bottom() - 1));
            }
        }
    }
    painter.setPen(QPen(QColor(64, 64, 64), 0.8));
    for (const SceneBar& bar : scene.bars) {
        painter.setBrush(ToColor(bar.colour));
        painter.drawRect(ToRect(bar.box));
        // A variable that runs over several rows has several bars, and each gets its own outline.
        if (highlighted && bar.variable == highlighted) outline.push_back(ToRect(bar.box));
    }
    for (const SceneShared& strip : scene.shared) {
        const QRectF box = ToRect(strip.box);
        // White goes down first because a pattern brush leaves its gaps transparent: without it
        // the bars' colours would show through the hatching.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(box);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QBrush(QColor(0, 0, 0, 150), Qt::BDiagPattern));
        painter.drawRect(box);
    }
    painter.setPen(QPen(BankBlue, 2));
    for (const SceneBankLine& line : scene.bankLines)
        painter.drawLine(QPointF(line.x1, line.y), QPointF(line.x2, line.y));

    for (const SceneText& text : scene.texts) {
        const QRectF box = ToRect(text.box);
        painter.setFont(SceneFont(text.style));
        switch (text.kind) {
            case SceneTextKind::Count:
                // A white badge under the number, so that it reads on the hatching.
                painter.setPen(QPen(Qt::black, 0.6));
                painter.setBrush(Qt::white);
                painter.drawRoundedRect(box.adjusted(-2, 0, 2, 0), 2, 2);
                painter.setPen(Qt::black);
                break;
            case SceneTextKind::Bank:
                painter.setPen(BankBlue);
                break;
            case SceneTextKind::Band:
                painter.setPen(text.style.italic ? QColor(85, 85, 85) : QColor(Qt::black));
                break;
            case SceneTextKind::Address:
            case SceneTextKind::Name:
                painter.setPen(Qt::black);
                break;
        }
        // The scene placed the text by the engine's measure; a font that runs wider on this
        // system is narrowed to the box rather than drawn over its neighbours.
        const QString shown = ToQt(text.text);
        // Measured with the font just set on the painter, which can differ from the measure the
        // scene was laid out with.
        const double drawn = QFontMetricsF(painter.font()).horizontalAdvance(shown);
        if (drawn > box.width() && box.width() > 0) {
            painter.save();
            // Moving the origin to the box's left edge before scaling keeps that edge in place. A
            // text 120 wide in a box of 90 is scaled by 0.75, and its rectangle is given in
            // unscaled units, from 0 to 120. The save and restore around it keep the scale from
            // reaching the next text.
            painter.translate(box.left(), 0);
            painter.scale(box.width() / drawn, 1);
            painter.drawText(QRectF(0, box.top(), drawn, box.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shown);
            painter.restore();
        } else {
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shown);
        }
    }

    // The highlighted variable: a thick outline over everything else.
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& bar : outline) {
        // The 5-pixel white line under the 3-pixel red one leaves a white rim on both sides, so
        // the outline stands out on any bar colour.
        painter.setPen(QPen(Qt::white, 5));
        painter.drawRect(bar.adjusted(-1, -1, 1, 1));
        painter.setPen(QPen(QColor(220, 0, 0), 3));
        painter.drawRect(bar.adjusted(-1, -1, 1, 1));
    }
    painter.restore();
}

// The window places its texts by the same measure as the pictures, so that it labels the bars
// they label.
MemoryMapView::MemoryMapView(QWidget* parent) : QAbstractScrollArea(parent), textWidth_(EstimatedTextWidth) {
    // Strong focus takes the keyboard by click as well as by Tab, which the zoom keys in
    // keyPressEvent() depend on.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(palette);
    // Scrolling only asks for a repaint. The scroll bar's value is the index of the top row, and
    // painting and hit tests read it afresh through firstVisibleRow().
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

// Replaces the whole content; only the zoom step is kept. A null analysis gives a map without
// variables. The expanded list and the highlight hold plain pointers to variables of the former
// analysis, so both are dropped here along with the maps built from them.
void MemoryMapView::setMap(std::shared_ptr<const ListingAnalysis> analysis, const std::string& unit,
                           DeviceFamily family, const DeviceRam& ram) {
    analysis_ = std::move(analysis);
    unit_ = unit;
    family_ = family;
    ram_ = ram;
    rows_ = analysis_ ? VariableRowsOf(analysis_->tables, unit_) : std::vector<VariableRow>{};
    expanded_.clear();
    for (auto& map : maps_) map.reset();
    highlighted_ = nullptr;
    // relayout() looks up the row at the scroll value in the new map, so the value is put to 0
    // first: a position from a longer map might not exist in this one.
    verticalScrollBar()->setValue(0);
    relayout();
}

// Builds the map for a row width on first use and keeps it. Whatever changes the rows, the
// expanded variables, the family or the RAM must reset all entries of maps_, or old layouts go on
// being shown. A returned reference is good only until such a reset.
const MemoryMap& MemoryMapView::mapFor(std::uint32_t rowWidth) const {
    std::optional<MemoryMap>& map = maps_[std::size_t(WidthIndex(rowWidth))];
    if (!map) {
        static const AnalysisTables none;
        MapOptions options = MapOptionsFor(family_, ram_, rowWidth);
        options.expanded = expanded_;
        map.emplace(analysis_ ? analysis_->tables : none, rows_, options);
    }
    return *map;
}

const MemoryMap& MemoryMapView::map() const { return mapFor(rowWidth_); }

// The unstretched height: relayout() may raise rowHeight_ above it, but never below.
int MemoryMapView::baseRowHeight() const { return int(std::lround(BaseRowHeight * ZoomFactor(zoomStep_))); }

// Falls back to the base height as long as no layout has set rowHeight_.
int MemoryMapView::rowHeight() const { return rowHeight_ > 0 ? rowHeight_ : baseRowHeight(); }

// Derives the column positions from the viewport's present size, so painting, hit tests and
// rectangles agree as long as they all take their geometry from here.
MapSceneGeometry MemoryMapView::geometryFor(const MemoryMap& current) const {
    MapSceneGeometry g;
    g.rowHeight = rowHeight();
    g.left = SideMargin;
    g.bankWidth = BankColumnWidth(current, g.rowHeight, textWidth_);
    g.addressWidth = AddressColumnWidth(current, g.rowHeight, textWidth_);
    // The bytes take the width there is: names are not cut while there is room.
    const double available = std::max(0.0, viewport()->width() - g.bytesLeft() - SideMargin);
    // Viewport 800 wide, bytes starting at 90: 800 - 90 - 6 = 704, so 32-byte rows get cells of
    // 22. The floor of 2 keeps the width above zero in a very narrow window; hitAt() divides by
    // it.
    g.cellWidth = std::max(available / current.rowWidth(), 2.0);
    g.top = HeaderHeight;
    // Names grow with the rows only within limits: a height of 28 gives 12.6, and from 34 upwards
    // the size stays at 15.
    g.maxNameSize = std::clamp(g.rowHeight * 0.45, 11.0, 15.0);
    return g;
}

MapSceneGeometry MemoryMapView::sceneGeometry() const { return geometryFor(map()); }

// Chooses in two passes: first the widest row whose bytes are not too narrow at this zoom, then
// narrower rows if the whole map still fits the view.
std::uint32_t MemoryMapView::fittingRowWidth() const {
    // The label columns are the same in every row width: one layout (one made already, if any)
    // tells the room for the bytes.
    const MemoryMap* known = nullptr;
    for (const auto& map : maps_) {
        if (map && !known) known = &*map;
    }
    if (!known) known = &map();
    // Cell width times row width gives back the room for the bytes, whichever map was measured.
    const double bytesWidth = geometryFor(*known).cellWidth * known->rowWidth();
    const double smallest = BaseMinCellWidth * ZoomFactor(zoomStep_);
    std::uint32_t chosen = 16;
    // Widest first. With 1000 pixels at zoom step 0, 64 bytes would get 15.6 each, below 22, while
    // 32 get 31.25, so 32 is chosen. If neither is wide enough, 16 stands however narrow its bytes
    // are.
    for (std::uint32_t width : {64u, 32u}) {
        if (bytesWidth / width >= smallest) {
            chosen = width;
            break;
        }
    }
    // A map that fits the view in narrower rows gets them: wider bytes, more of the names.
    const std::size_t visible =
        std::size_t(std::max(1, (viewport()->height() - HeaderHeight) / baseRowHeight()));
    // Halves only while the present width and the next one both fit. With 20 rows visible and a
    // map of 8, 16 and 30 rows at widths 64, 32 and 16, it goes from 64 to 32 and stops there.
    while (chosen > 16 && mapFor(chosen).rowCount() <= visible && mapFor(chosen / 2).rowCount() <= visible)
        chosen /= 2;
    return chosen;
}

std::size_t MemoryMapView::visibleRowCount() const {
    // Whole rows below the header, and at least one even in a tiny window: a viewport 400 high
    // with rows of 28 shows (400 - 18) / 28 = 13.
    return std::size_t(std::max(1, (viewport()->height() - HeaderHeight) / rowHeight()));
}

std::size_t MemoryMapView::firstVisibleRow() const { return std::size_t(verticalScrollBar()->value()); }

// Must run after each change of map, zoom or size. The steps build on each other: the row width
// decides the row count, the count decides the height, the height decides how many rows are
// visible, and that sets the scroll range.
void MemoryMapView::relayout() {
    std::optional<std::uint64_t> topAddress;
    // Read before rowWidth_ changes, because the scroll value counts rows of the current width:
    // the same address sits at another row number once rows are halved or doubled.
    if (!map().empty()) topAddress = map().row(firstVisibleRow()).address;
    rowWidth_ = fittingRowWidth();
    const MemoryMap& current = map();
    // A map whose rows all fit takes the height there is, up to MaxStretch times the rows' height:
    // the lanes of overlaid variables get room for their names.
    const int base = baseRowHeight();
    const double room = double(viewport()->height() - HeaderHeight);
    rowHeight_ = base;
    // 10 rows in 500 pixels grow from 28 to 50; 5 rows would reach 100 but stop at 28 * 2.5 = 70.
    // Cutting to whole pixels keeps the rows within the room.
    if (current.rowCount() > 0 && double(current.rowCount()) * double(base) < room)
        rowHeight_ = std::max(base, int(std::min(room / double(current.rowCount()), base * MaxStretch)));
    // Needs the rowHeight_ set just above, as it divides by it.
    const std::size_t visible = visibleRowCount();
    // The last row that may stand at the top: 100 rows with 13 visible scroll to 87, and a map
    // that fits has nothing to scroll.
    const std::size_t maximum = current.rowCount() > visible ? current.rowCount() - visible : 0;
    // Rows are scrolled one at a time; a map of more than 2^31 rows is not possible (at most
    // 0x1FFFFFFF + 0xFFFFFFFF bytes in rows of 16).
    verticalScrollBar()->setRange(0, int(std::min<std::size_t>(maximum, std::size_t(INT32_MAX))));
    verticalScrollBar()->setPageStep(int(std::max<std::size_t>(visible, 1)));
    verticalScrollBar()->setSingleStep(1);
    // Done after the range is set, since the scroll bar limits a value to its range. If the
    // address has no row, the position stays as setRange() left it.
    if (topAddress) {
        if (std::optional<std::size_t> row = current.rowOf(*topAddress))
            verticalScrollBar()->setValue(int(*row));
    }
    viewport()->update();
}

void MemoryMapView::setZoomStep(int step) {
    step = std::clamp(step, MinZoomStep, MaxZoomStep);
    // Steps past either limit end here after clamping, so zooming at the limit costs no new
    // layout.
    if (step == zoomStep_) return;
    zoomStep_ = step;
    relayout();
}

void MemoryMapView::zoomIn() { setZoomStep(zoomStep_ + 1); }
void MemoryMapView::zoomOut() { setZoomStep(zoomStep_ - 1); }

void MemoryMapView::expandVariable(const VariableItem* variable) {
    // Null and a variable already open are ignored, so expanded_ holds each variable at most once
    // and collapsing needs to erase only one entry.
    if (!variable || std::find(expanded_.begin(), expanded_.end(), variable) != expanded_.end()) return;
    expanded_.push_back(variable);
    // The maps of all three widths were built with the old list, so all go, not just the one
    // shown.
    for (auto& map : maps_) map.reset();
    relayout();
}

void MemoryMapView::collapseVariable(const VariableItem* variable) {
    // Null needs no check of its own: expandVariable() never stores it, so it is not found.
    const auto found = std::find(expanded_.begin(), expanded_.end(), variable);
    if (found == expanded_.end()) return;
    expanded_.erase(found);
    for (auto& map : maps_) map.reset();
    relayout();
}

void MemoryMapView::highlightVariable(const VariableItem* variable) {
    const MemoryMap& current = map();
    const bool shown = std::any_of(rows_.begin(), rows_.end(),
                                   [variable](const VariableRow& row) { return row.variable == variable; });
    // Null, or a variable that is not among the unit's rows, clears the highlight instead of
    // setting it.
    highlighted_ = variable && shown ? variable : nullptr;
    if (highlighted_) {
        const std::optional<std::size_t> first = current.rowOf(highlighted_->address);
        // The last byte is address + size - 1. A size of 0 counts as 1, so that the last byte does
        // not fall before the first, and the 64-bit sum cannot wrap at the top of the 32-bit
        // range.
        const std::optional<std::size_t> last = current.rowOf(
            std::uint64_t(highlighted_->address) + std::max<std::uint32_t>(highlighted_->size, 1) - 1);
        const std::size_t top = firstVisibleRow();
        const std::size_t visible = visibleRowCount();
        // Scrolls only if some part of the variable lies outside the whole rows in view, so
        // choosing a visible one does not move the map.
        if (first && last && (*first < top || *last >= top + visible)) {
            // Its first row a third of the way down, or its first row at the top when it is tall.
            const std::size_t rows = *last - *first + 1;
            // With 12 rows visible, a variable of 2 rows gets min(4, 10) = 4 rows above it; one of
            // 11 rows gets only 1, so that its end still shows.
            const std::size_t above = rows < visible ? std::min(visible / 3, visible - rows) : 0;
            // Near the start of the map there are fewer rows above than wanted. The test goes to 0
            // there, as the unsigned subtraction would wrap.
            verticalScrollBar()->setValue(int(*first >= above ? *first - above : 0));
        }
    }
    viewport()->update();
}

// Turns a viewport point into a row and, in a row of bytes, an address. Nothing comes back for the
// header, the label columns, the right margin or below the last row; bands and headings give a hit
// without an address, which callers must test before using it.
std::optional<MemoryMapView::Hit> MemoryMapView::hitAt(const QPoint& point) const {
    const MemoryMap& current = map();
    const MapSceneGeometry g = geometryFor(current);
    if (point.y() < g.top) return std::nullopt;
    // With the header 18 high and rows of 28, y = 80 gives (80 - 18) / 28 = 2, the third row from
    // the top.
    const std::size_t row = firstVisibleRow() + std::size_t((point.y() - g.top) / g.rowHeight);
    if (row >= current.rowCount()) return std::nullopt;
    Hit hit;
    hit.row = row;
    hit.mapRow = current.row(row);
    const double x = point.x() - g.bytesLeft();
    if (x < 0 || x >= g.cellWidth * current.rowWidth()) return std::nullopt;
    if (hit.mapRow.kind == MapRowKind::Bytes)
        hit.address = hit.mapRow.address + std::uint64_t(x / g.cellWidth);
    return hit;
}

MapScene MemoryMapView::visibleScene() const {
    const MemoryMap& current = map();
    const std::size_t first = firstVisibleRow();
    // One more row than fits whole: the last one may show in part.
    return SceneOfRows(current, geometryFor(current), first, first + visibleRowCount() + 1, textWidth_);
}

// The result points into `scene`, so it is valid only as long as the caller keeps that scene.
const SceneBar* MemoryMapView::barAt(const MapScene& scene, const QPoint& point) const {
    for (const SceneBar& bar : scene.bars) {
        if (bar.box.contains(point.x(), point.y())) return &bar;
    }
    return nullptr;
}

QRect MemoryMapView::rowRect(std::size_t row) const {
    const std::size_t top = firstVisibleRow();
    // Counts whole rows only: a last row that shows in part gives an empty rectangle, though
    // visibleScene() includes it.
    if (row < top || row >= top + visibleRowCount() || row >= map().rowCount()) return {};
    const MapSceneGeometry g = geometryFor(map());
    const double y = g.top + double(row - top) * g.rowHeight;
    return QRectF(g.bytesLeft(), y, g.cellWidth * map().rowWidth(), g.rowHeight).toAlignedRect() &
           viewport()->rect();
}

// Empty also for an address inside a band or under a folded variable, as no single byte has a cell
// there.
QRect MemoryMapView::byteRect(std::uint64_t address) const {
    const MemoryMap& current = map();
    const std::optional<std::size_t> row = current.rowOf(address);
    if (!row || current.row(*row).kind != MapRowKind::Bytes) return {};
    const std::size_t top = firstVisibleRow();
    if (*row < top || *row >= top + visibleRowCount()) return {};
    const MapSceneGeometry g = geometryFor(current);
    const double x = g.bytesLeft() + double(address - current.row(*row).address) * g.cellWidth;
    const double y = g.top + double(*row - top) * g.rowHeight;
    return QRectF(x, y, g.cellWidth, g.rowHeight).toAlignedRect() & viewport()->rect();
}

QString MemoryMapView::toolTipAt(const QPoint& point) const {
    const std::optional<Hit> hit = hitAt(point);
    if (!hit) return {};
    const MapRow& row = hit->mapRow;
    std::vector<std::string> lines;
    if (row.kind == MapRowKind::Band) {
        // The end is inclusive: a band of 0x40 bytes from 0x100 ends at 0x13F.
        lines.push_back(MapAddressText(row.address) + " to " + MapAddressText(row.address + row.bytes - 1) +
                        ": " + BandText(row));
    } else if (row.kind == MapRowKind::VariableBand) {
        lines.push_back(VariableBandText(*row.variable));
        lines.push_back("Click to show its rows");
    } else if (row.kind == MapRowKind::Heading) {
        lines.push_back(VariableBandText(*row.variable));
        lines.push_back("Click to fold its rows into one band again");
    } else if (map().sharedAt(*hit->address)) {
        // One line fewer than the limit leaves room for the click hint. By this branch only rows
        // of bytes remain, so the address is set.
        lines = map().hoverLines(*hit->address, MaxHoverLines - 1);
        lines.push_back(SharedClickHint);
    } else {
        lines = map().hoverLines(*hit->address);
    }
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return ToQt(text);
}

// Finds the variable under a point by laying out just the row that was hit and testing its boxes,
// so the answer follows the same placing as the painted picture.
const VariableItem* MemoryMapView::variableAt(const QPoint& point) const {
    const std::optional<Hit> hit = hitAt(point);
    if (!hit || !hit->address) return nullptr;
    const MemoryMap& current = map();
    MapSceneGeometry g = geometryFor(current);
    // SceneOfRows places its first row at g.top, so the top is moved down to where the row stands
    // on screen: the third visible row, at 28 each, starts at 18 + 56 = 74.
    g.top += double(hit->row - firstVisibleRow()) * g.rowHeight;
    const MapScene scene = SceneOfRows(current, g, hit->row, hit->row + 1, textWidth_);
    if (const SceneBar* bar = barAt(scene, point)) return bar->variable;
    // On the shared strip: no one variable (the click asks for all of them).
    for (const SceneShared& strip : scene.shared) {
        if (strip.box.contains(point.x(), point.y())) return nullptr;
    }
    // Between the lanes or beside a thin bar: the first bar drawn at the byte.
    for (const SceneBar& bar : scene.bars) {
        // `end` is the address after the bar's last byte, hence the strict comparison.
        if (*hit->address >= bar.begin && *hit->address < bar.end) return bar.variable;
    }
    return nullptr;
}

void MemoryMapView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    const MemoryMap& current = map();
    if (current.empty()) {
        painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("No variables shown"));
        return;
    }
    const MapSceneGeometry g = geometryFor(current);
    // Sized from the base height and not the zoomed one, since the header strip keeps its 18
    // pixels at every zoom.
    painter.setFont(SceneFont(AddressStyle(BaseRowHeight)));
    painter.setPen(QColor(102, 102, 102));
    // Byte offsets above the rows, every 8 bytes (every 4 where bytes are wide).
    const std::uint32_t step = g.cellWidth * 4 >= 90 ? 4 : 8;
    for (std::uint32_t offset = 0; offset < current.rowWidth(); offset += step) {
        painter.drawText(QPointF(g.bytesLeft() + offset * g.cellWidth + 2, HeaderHeight - 5),
                         QStringLiteral("+%1").arg(offset));
    }
    // Set only after the offsets are drawn, because it shuts out the header strip: outlines and
    // texts of the top row can then not run into it.
    painter.setClipRect(QRect(0, HeaderHeight, viewport()->width(), viewport()->height() - HeaderHeight));
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintMapScene(painter, current, visibleScene(), g, highlighted_);
}

void MemoryMapView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Row width, row height and scroll range all depend on the viewport's size.
    relayout();
}

void MemoryMapView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One step per event, whatever the size of the turn; a purely sideways turn has a delta of
        // 0 and changes nothing.
        const int delta = event->angleDelta().y();
        if (delta > 0) zoomIn();
        if (delta < 0) zoomOut();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void MemoryMapView::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Ctrl with = is taken too, because on many keyboards plus is Shift with that key. Keys not
    // used for zoom go to the base class, which scrolls.
    if (event->matches(QKeySequence::ZoomIn) ||
        (control && (event->key() == Qt::Key_Equal || event->key() == Qt::Key_Plus))) {
        zoomIn();
        return;
    }
    if (event->matches(QKeySequence::ZoomOut) || (control && event->key() == Qt::Key_Minus)) {
        zoomOut();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// A left press opens a band, folds an open variable or picks the variable at a byte. Bands and
// headings come first as their hits have no address, and both return at once: the new layout makes
// the row in `hit` out of date.
void MemoryMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const std::optional<Hit> hit = hitAt(point);
    if (hit && hit->mapRow.kind == MapRowKind::VariableBand) {
        expandVariable(hit->mapRow.variable);
        return;
    }
    if (hit && hit->mapRow.kind == MapRowKind::Heading) {
        collapseVariable(hit->mapRow.variable);
        return;
    }
    if (hit && hit->address) {
        // The request for all variables at a shared byte goes out first. A single variable found
        // at the same point is then highlighted and announced as well, so one press can send both
        // signals.
        if (map().sharedAt(*hit->address)) emit variablesAtAddressRequested(*hit->address);
        if (const VariableItem* variable = variableAt(point)) {
            highlightVariable(variable);
            emit variableClicked(variable);
        }
        // A byte without a variable still uses up the press and leaves the highlight as it was.
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

bool MemoryMapView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event's position is already in viewport coordinates, which is what toolTipAt()
        // expects. Where nothing is hit the text is empty.
        ShowPlainToolTip(help->globalPos(), toolTipAt(help->pos()), viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace kavrel
