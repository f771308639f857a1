// The memory map painted with QPainter: only the visible rows, hover details, click, highlight, zoom.
#include "gui/MemoryMapView.h"

#include "gui/Application.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

constexpr int BaseRowHeight = 28;
constexpr double BaseMinCellWidth = 20;   // narrower bytes than this and the row width halves
constexpr double MaxCellWidthFactor = 4;  // wider bytes than this times the smallest are not drawn
// At step -3 a row is 28 * 0.512 = 14 pixels high and at step 8 it is 167. The lower limit also
// keeps rowHeight() well above zero, which the divisions by it rely on.
constexpr int MinZoomStep = -3, MaxZoomStep = 8;
constexpr int HeaderHeight = 18;  // byte offsets above the rows
constexpr int SideMargin = 6;

double ZoomFactor(int step) { return std::pow(1.25, step); }

// Slot of a row width in maps_: 16 gives 0, 32 gives 1, 64 gives 2. Any other width would also
// land in slot 1.
int WidthIndex(std::uint32_t rowWidth) { return rowWidth == 16 ? 0 : rowWidth == 64 ? 2 : 1; }

QColor ToColor(MapColour colour) { return QColor(colour.red, colour.green, colour.blue); }

// Half the row height, held between 7 and 15 pixels, so labels stop growing once rows reach 30
// pixels. The layout code measures with this same font, which keeps the label column as wide as
// the text painted in it.
QFont LabelFont(int rowHeight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(std::clamp(rowHeight / 2, 7, 15));
    return font;
}

QFont BarFont(int pixelSize) {
    QFont font;
    font.setPixelSize(std::clamp(pixelSize, 6, 14));
    return font;
}

}  // namespace

// Paints in layers, each over the one before: row frames and labels, variable bars, hatching on
// shared bytes, then the highlight outline. Row `first` lands at g.top whatever its number, so a
// caller can paint any slice of the map.
void PaintMapRows(QPainter& painter, const MemoryMap& map, const MapPaintGeometry& g, std::size_t first,
                  std::size_t end, const VariableItem* highlighted) {
    // Callers may ask for more rows than there are; paintEvent asks for one beyond the whole ones.
    // Returning before save() keeps save and restore paired.
    end = std::min(end, map.RowCount());
    if (first >= end) return;
    painter.save();
    const double bytesLeft = g.left + g.labelWidth;
    const double bytesWidth = g.cellWidth * map.RowWidth();
    // The subtraction is unsigned, so this holds only for rows at or after `first`.
    auto rowTop = [&](std::size_t row) { return g.top + double(row - first) * g.rowHeight; };
    auto rowAddress = [&](std::size_t row) { return map.Row(row).address; };

    // Rows and bands with their labels.
    const QFont labelFont = LabelFont(g.rowHeight);
    QFont bandFont = BarFont(g.rowHeight / 2);
    bandFont.setItalic(true);
    for (std::size_t index = first; index < end; ++index) {
        const MapRow row = map.Row(index);
        const QRectF box(bytesLeft, rowTop(index) + 1, bytesWidth, g.rowHeight - 2);
        if (row.kind == MapRowKind::Band) {
            painter.setPen(QPen(QColor(176, 176, 176), 1, Qt::DashLine));
            painter.setBrush(QColor(240, 240, 240));
            painter.drawRect(box);
            painter.setFont(bandFont);
            painter.setPen(QColor(85, 85, 85));
            painter.drawText(box, Qt::AlignCenter, ToQt(BandText(row.bytes)));
        } else {
            painter.setPen(QPen(QColor(200, 200, 200), 1));
            painter.setBrush(QColor(250, 250, 250));
            painter.drawRect(box);
            // Byte separators are left out when cells are narrower than 5 pixels, where they would
            // crowd the row. The loop starts at byte 1 because the frame already draws the left
            // edge.
            if (g.cellWidth >= 5) {
                painter.setPen(QPen(QColor(225, 225, 225), 1));
                for (std::uint32_t byte = 1; byte < map.RowWidth(); ++byte) {
                    const double x = bytesLeft + byte * g.cellWidth;
                    painter.drawLine(QPointF(x, box.top() + 1), QPointF(x, box.bottom() - 1));
                }
            }
        }
        painter.setFont(labelFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(g.left, rowTop(index), g.labelWidth - 6, g.rowHeight),
                         Qt::AlignRight | Qt::AlignVCenter, ToQt(MapAddressText(row.address)));
    }

    // Bars, one per variable piece, in lanes where they overlap.
    std::vector<QRectF> outline;
    for (const MapPiece& piece : map.PiecesInRows(first, end)) {
        // Lanes split the row height less a 2 pixel margin above and below: a 28 pixel row with 2
        // lanes gives 12 pixels each, and each bar is then 11 high. variableAt repeats this
        // arithmetic to find the bar under the mouse, so change both together.
        const double laneHeight = double(g.rowHeight - 4) / piece.lanes;
        const QRectF bar(bytesLeft + double(piece.begin - rowAddress(piece.row)) * g.cellWidth + 1,
                         rowTop(piece.row) + 2 + piece.lane * laneHeight,
                         std::max(double(piece.end - piece.begin) * g.cellWidth - 2, 1.0),
                         std::max(laneHeight - 1, 1.0));
        painter.setPen(QPen(QColor(64, 64, 64), 0.8));
        painter.setBrush(ToColor(map.ColourOf(piece.variable->Module)));
        painter.drawRect(bar);
        // Names need a lane of at least 10 pixels. In a 28 pixel row, two lanes of 12 get names
        // and three lanes of 8 do not.
        if (laneHeight >= 10 && bar.width() >= 14) {
            const QFont font = BarFont(int(laneHeight) - 3);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QFontMetrics metrics(font);
            const QString whole = ToQt(piece.variable->Name);
            // elidedText returns the name unchanged when it fits. Otherwise the ellipsis counts as
            // one character, so the size test below asks for at least three real ones.
            const QString name = metrics.elidedText(whole, Qt::ElideRight, int(bar.width()) - 4);
            // A name cut to fewer than three characters says nothing; the hover tells it.
            if (name == whole || name.size() >= 4) {
                painter.drawText(bar.adjusted(3, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
            }
        }
        // Only collected here: drawn now, the outline would be covered by later bars and the
        // hatching. A variable that spans several rows adds one rectangle per piece.
        if (highlighted && piece.variable == highlighted) outline.push_back(bar);
    }

    // Shared bytes: hatched, with the number of sharers where it fits.
    QFont countFont = BarFont(g.rowHeight * 2 / 5);
    countFont.setBold(true);
    const QFontMetrics countMetrics(countFont);
    painter.setFont(countFont);
    for (const SharedRun& run : map.SharedInRows(first, end)) {
        const QRectF box(bytesLeft + double(run.begin - rowAddress(run.row)) * g.cellWidth,
                         rowTop(run.row) + 1, double(run.end - run.begin) * g.cellWidth, g.rowHeight - 2);
        painter.setPen(QPen(Qt::black, 1));
        // The translucent diagonal pattern lets the bars below show through.
        painter.setBrush(QBrush(QColor(0, 0, 0, 110), Qt::BDiagPattern));
        painter.drawRect(box);
        const QString count = QString::number(run.sharers);
        const double countWidth = countMetrics.horizontalAdvance(count) + 4;
        // When the number does not fit in the run's box, the hatching alone marks the shared
        // bytes.
        if (countWidth <= box.width() && countMetrics.height() <= box.height()) {
            const QRectF label(box.center().x() - countWidth / 2,
                               box.center().y() - countMetrics.height() / 2.0, countWidth,
                               countMetrics.height());
            painter.setPen(QPen(Qt::black, 0.6));
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(label, 2, 2);
            painter.drawText(label, Qt::AlignCenter, count);
        }
    }

    // The highlighted variable: a thick outline over everything else.
    painter.setBrush(Qt::NoBrush);
    // The 5 pixel white line under the 3 pixel red one leaves a white rim of a pixel on each side,
    // so the red stands out from a bar of any colour.
    for (const QRectF& bar : outline) {
        painter.setPen(QPen(Qt::white, 5));
        painter.drawRect(bar.adjusted(-1, -1, 1, 1));
        painter.setPen(QPen(QColor(220, 0, 0), 3));
        painter.drawRect(bar.adjusted(-1, -1, 1, 1));
    }
    painter.restore();
}

MemoryMapView::MemoryMapView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(palette);
    // qOverload<> picks the update() without arguments, so the new scroll value is dropped and the
    // whole viewport repaints.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

// Replaces everything derived from the old analysis: the rows, the cached layouts and the
// highlight, which is a bare pointer to one of the old variables.
void MemoryMapView::setMap(std::shared_ptr<const ListingAnalysis> analysis, const std::string& unit) {
    analysis_ = std::move(analysis);
    unit_ = unit;
    rows_ = analysis_ ? VariableRowsOf(analysis_->tables, unit_) : std::vector<VariableRow>{};
    for (auto& map : maps_) map.reset();
    highlighted_ = nullptr;
    rowWidth_ = fittingRowWidth();
    // Must come before relayout(), which looks up the row at the current scroll position. A
    // position left from a longer map could lie past the end of the new one.
    verticalScrollBar()->setValue(0);
    relayout();
}

// Builds the layout for the current row width on first use and keeps it in maps_, so resizing back
// and forth does not rebuild it. The reference holds until setMap clears the cache.
const MemoryMap& MemoryMapView::map() const {
    std::optional<MemoryMap>& map = maps_[std::size_t(WidthIndex(rowWidth_))];
    if (!map) {
        // Static, so the empty tables outlive any map built on them.
        static const AnalysisTables none;
        map.emplace(analysis_ ? analysis_->tables : none, rows_, rowWidth_);
    }
    return *map;
}

int MemoryMapView::rowHeight() const { return int(std::lround(BaseRowHeight * ZoomFactor(zoomStep_))); }

MapPaintGeometry MemoryMapView::geometry() const {
    MapPaintGeometry g;
    g.rowHeight = rowHeight();
    const QFontMetrics metrics(LabelFont(g.rowHeight));
    g.left = SideMargin;
    // The font is fixed-pitch, so one sample of nine characters measures every label of that
    // length.
    g.labelWidth = metrics.horizontalAdvance(QStringLiteral("$00000000")) + 10;
    const double available = std::max(0.0, viewport()->width() - g.left - g.labelWidth - SideMargin);
    const double smallest = BaseMinCellWidth * ZoomFactor(zoomStep_);
    // The cells share out the free width but stay between 2 pixels and four times the smallest
    // width, 80 at zoom step 0. In a very wide view the rows therefore end before the right edge.
    g.cellWidth = std::clamp(available / rowWidth_, 2.0, smallest * MaxCellWidthFactor);
    g.top = HeaderHeight;
    return g;
}

// Picks the widest row whose bytes still reach the smallest cell width. With 708 pixels free at
// zoom step 0, 64 bytes would get 11 pixels each, too few, and 32 bytes get 22, so 32 is chosen.
// The label and margin sums must match those in geometry(). A negative free width fails both tests
// and gives 16.
std::uint32_t MemoryMapView::fittingRowWidth() const {
    const QFontMetrics metrics(LabelFont(rowHeight()));
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("$00000000")) + 10;
    const double available = viewport()->width() - SideMargin * 2 - labelWidth;
    const double smallest = BaseMinCellWidth * ZoomFactor(zoomStep_);
    for (std::uint32_t width : {64u, 32u}) {
        if (available / width >= smallest) return width;
    }
    return 16;
}

// Whole rows only: a 400 pixel viewport with 28 pixel rows gives 382 / 28 = 13. At least 1 is
// returned, even when the viewport is lower than the header.
std::size_t MemoryMapView::visibleRowCount() const {
    return std::size_t(std::max(1, (viewport()->height() - HeaderHeight) / rowHeight()));
}

// The scroll bar's value is itself the index of the top row; no other scroll position is kept.
std::size_t MemoryMapView::firstVisibleRow() const { return std::size_t(verticalScrollBar()->value()); }

void MemoryMapView::relayout() {
    std::optional<std::uint64_t> topAddress;
    // Read with the old rowWidth_, before it changes, because a row number means a different
    // address in each layout. Setting the range below may also clamp the scroll value, which would
    // lose the place.
    if (!map().Empty()) topAddress = map().Row(firstVisibleRow()).address;
    rowWidth_ = fittingRowWidth();
    const MemoryMap& current = map();
    const std::size_t visible = visibleRowCount();
    // The comparison comes first because the unsigned subtraction would wrap when all rows fit.
    const std::size_t maximum = current.RowCount() > visible ? current.RowCount() - visible : 0;
    // Rows are scrolled one at a time; a map of more than 2^31 rows is not possible (at most
    // 0x1FFFFFFF + 0xFFFFFFFF bytes in rows of 16).
    verticalScrollBar()->setRange(0, int(std::min<std::size_t>(maximum, std::size_t(INT32_MAX))));
    verticalScrollBar()->setPageStep(int(std::max<std::size_t>(visible, 1)));
    verticalScrollBar()->setSingleStep(1);
    if (topAddress) {
        if (std::optional<std::size_t> row = current.RowOf(*topAddress))
            verticalScrollBar()->setValue(int(*row));
    }
    // Needed even when the scroll value stays the same, since a zoom or resize changes the cell
    // sizes without any valueChanged signal.
    viewport()->update();
}

void MemoryMapView::setZoomStep(int step) {
    step = std::clamp(step, MinZoomStep, MaxZoomStep);
    if (step == zoomStep_) return;
    zoomStep_ = step;
    relayout();
}

void MemoryMapView::zoomIn() { setZoomStep(zoomStep_ + 1); }
void MemoryMapView::zoomOut() { setZoomStep(zoomStep_ - 1); }

void MemoryMapView::highlightVariable(const VariableItem* variable) {
    const MemoryMap& current = map();
    // Compares pointers only, so `variable` is not dereferenced until it has been found among the
    // shown rows.
    const bool shown = std::any_of(rows_.begin(), rows_.end(),
                                   [variable](const VariableRow& row) { return row.variable == variable; });
    highlighted_ = variable && shown ? variable : nullptr;
    if (highlighted_) {
        const std::optional<std::size_t> first = current.RowOf(highlighted_->Address);
        // Address of the last byte: address 100 with size 4 gives 103. Size 0 counts as one byte,
        // so the last row never precedes the first, and the 64-bit sum cannot wrap at the top of
        // the 32-bit range.
        const std::optional<std::size_t> last = current.RowOf(
            std::uint64_t(highlighted_->Address) + std::max<std::uint32_t>(highlighted_->Size, 1) - 1);
        const std::size_t top = firstVisibleRow();
        const std::size_t visible = visibleRowCount();
        // A variable already wholly on screen does not move the view.
        if (first && last && (*first < top || *last >= top + visible)) {
            // Its first row a third of the way down, or its first row at the top when it is tall.
            const std::size_t rows = *last - *first + 1;
            // With 13 visible rows, a one-row variable gets min(4, 12) = 4 rows above it and a
            // 12-row one gets min(4, 1) = 1, so its end still fits. From 13 rows on it starts at
            // the top.
            const std::size_t above = rows < visible ? std::min(visible / 3, visible - rows) : 0;
            verticalScrollBar()->setValue(int(*first >= above ? *first - above : 0));
        }
    }
    viewport()->update();
}

// The shared hit test for hover and clicks. It gives nothing over the header, the row labels,
// right of the last byte or below the last row. On a band it gives the row without an address,
// which is how callers tell a band from a byte.
std::optional<MemoryMapView::Hit> MemoryMapView::hitAt(const QPoint& point) const {
    const MemoryMap& current = map();
    const MapPaintGeometry g = geometry();
    // Without this, a point slightly above the rows would give a quotient between -1 and 0, which
    // truncates to the first row.
    if (point.y() < g.top) return std::nullopt;
    const std::size_t row = firstVisibleRow() + std::size_t((point.y() - g.top) / g.rowHeight);
    if (row >= current.RowCount()) return std::nullopt;
    Hit hit;
    hit.row = row;
    hit.mapRow = current.Row(row);
    const double bytesLeft = g.left + g.labelWidth;
    const double x = point.x() - bytesLeft;
    if (x < 0 || x >= g.cellWidth * current.RowWidth()) return std::nullopt;
    if (hit.mapRow.kind == MapRowKind::Bytes)
        hit.address = hit.mapRow.address + std::uint64_t(x / g.cellWidth);
    return hit;
}

QRect MemoryMapView::byteRect(std::uint64_t address) const {
    const MemoryMap& current = map();
    const std::optional<std::size_t> row = current.RowOf(address);
    if (!row || current.Row(*row).kind != MapRowKind::Bytes) return {};
    const std::size_t top = firstVisibleRow();
    // A row that shows only in part at the bottom counts as off screen here, although paintEvent
    // draws it.
    if (*row < top || *row >= top + visibleRowCount()) return {};
    const MapPaintGeometry g = geometry();
    const double x = g.left + g.labelWidth + double(address - current.Row(*row).address) * g.cellWidth;
    const double y = g.top + double(*row - top) * g.rowHeight;
    // toAlignedRect rounds outwards, so the box covers the whole cell when its edges fall between
    // pixels.
    return QRectF(x, y, g.cellWidth, g.rowHeight).toAlignedRect() & viewport()->rect();
}

QString MemoryMapView::toolTipAt(const QPoint& point) const {
    const std::optional<Hit> hit = hitAt(point);
    if (!hit) return {};
    if (!hit->address) {
        return ToQt(MapAddressText(hit->mapRow.address) + " to " +
                    MapAddressText(hit->mapRow.address + hit->mapRow.bytes - 1) + ": " +
                    BandText(hit->mapRow.bytes));
    }
    const MemoryMap& current = map();
    const std::vector<const VariableItem*> variables = current.VariablesAt(*hit->address);
    std::string text = MapAddressText(*hit->address) + ": ";
    // This count can differ from the number of variables listed: two variables at a byte with
    // fewer than two sharers read as "2 variables".
    const std::uint64_t sharers = current.SharersAt(*hit->address);
    if (variables.empty()) {
        text += "no variable shown";
    } else if (sharers >= 2) {
        text += "shared by " + std::to_string(sharers) + " counted variables";
    } else {
        text += variables.size() == 1 ? "1 variable" : std::to_string(variables.size()) + " variables";
    }
    for (const VariableItem* variable : variables) {
        text += "\n";
        for (const std::string& line : current.DetailsOf(*variable)) text += "\n" + line;
    }
    return ToQt(text);
}

// Prefers the bar in the lane under the pointer. If the pointer is in the row's margin or in a
// lane with no bar at that byte, it falls back to the first piece covering the byte.
const VariableItem* MemoryMapView::variableAt(const QPoint& point) const {
    const std::optional<Hit> hit = hitAt(point);
    if (!hit || !hit->address) return nullptr;
    const MapPaintGeometry g = geometry();
    const double rowTop = g.top + double(hit->row - firstVisibleRow()) * g.rowHeight;
    const VariableItem* atByte = nullptr;
    for (const MapPiece& piece : map().PiecesInRows(hit->row, hit->row + 1)) {
        if (*hit->address < piece.begin || *hit->address >= piece.end) continue;
        if (!atByte) atByte = piece.variable;
        // The same lanes as in PaintMapRows: with a 28 pixel row and 2 lanes they run from 2 to 14
        // and from 14 to 26, so a point 20 pixels down picks lane 1.
        const double laneHeight = double(g.rowHeight - 4) / piece.lanes;
        const double laneTop = rowTop + 2 + piece.lane * laneHeight;
        if (point.y() >= laneTop && point.y() < laneTop + laneHeight) return piece.variable;
    }
    return atByte;
}

void MemoryMapView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    const MemoryMap& current = map();
    const MapPaintGeometry g = geometry();
    if (current.Empty()) {
        painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("No variables shown"));
        return;
    }
    // Sized from the base row height, not the zoomed one, because the header strip keeps its fixed
    // height at every zoom step.
    painter.setFont(LabelFont(BaseRowHeight));
    painter.setPen(QColor(102, 102, 102));
    for (std::uint32_t offset = 0; offset < current.RowWidth(); offset += 8) {
        painter.drawText(QPointF(g.left + g.labelWidth + offset * g.cellWidth + 2, HeaderHeight - 5),
                         QStringLiteral("+%1").arg(offset));
    }
    // The highlight outline reaches slightly above its row; the clip keeps it from painting over
    // the offsets in the header.
    painter.setClipRect(QRect(0, HeaderHeight, viewport()->width(), viewport()->height() - HeaderHeight));
    const std::size_t first = firstVisibleRow();
    // One more row than fits whole: the last one may show in part.
    PaintMapRows(painter, current, g, first, first + visibleRowCount() + 1, highlighted_);
}

void MemoryMapView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void MemoryMapView::wheelEvent(QWheelEvent* event) {
    // Each Ctrl+wheel event moves one zoom step whatever its delta. Without Ctrl the base class
    // scrolls.
    if (event->modifiers() & Qt::ControlModifier) {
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
    // Ctrl with the equals key is accepted too, since on many keyboards plus is the shifted form
    // of that key.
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

void MemoryMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const VariableItem* variable = variableAt(event->position().toPoint())) {
            // Done before the signal, so a slot that asks highlightedVariable() already sees the
            // new one. A click that hits no variable leaves the highlight as it is.
            highlightVariable(variable);
            emit variableClicked(variable);
            return;
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

// Tooltip events for the viewport arrive here with positions in viewport coordinates, the ones
// hitAt expects. Empty text hides a tooltip still showing from an earlier spot.
bool MemoryMapView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Plain text: a name may hold characters that rich text would take as markup.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpacePre),
                               viewport());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace kavrel
