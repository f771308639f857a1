// The treemap of program memory painted with QPainter: hover details, a click on a routine or a constant, its
// PNG.
#include "gui/map/TreemapView.h"

#include "core/map/TreemapSvg.h"
#include "gui/map/MemoryMapView.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/PaneControls.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

// The treemap is laid out inside this margin in the view's own coordinates, so the boxes of items
// need no shift when they are painted, hit by the mouse or returned by itemRect().
constexpr int FrameMargin = 4;  // around the treemap in the view
const QColor LeafLine(80, 80, 80);
const QColor UnitLine(32, 32, 32);

QColor ToColor(MapColour colour) { return QColor(colour.red, colour.green, colour.blue); }

// A box on whole pixels: neighbours share their edges, so the tiling stays without gaps.
QRect Snapped(const MapBox& box) {
    // The edges are rounded, not the width: a box from 10.4 to 15.7 becomes 10 to 16, and its
    // neighbour starting at 15.7 starts at 16 too. Rounding the width 5.3 to 5 would leave column
    // 15 unpainted. A box from 10.1 to 10.4 gets width 0, so callers must expect an empty
    // rectangle.
    const int left = int(std::lround(box.x)), top = int(std::lround(box.y));
    const int right = int(std::lround(box.right())), bottom = int(std::lround(box.bottom()));
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

// The treemap must be laid out already, and the labels made from that same layout. The layers go
// from the bottom up: items, the frame of their unit, labels, highlight; a later layer may cover
// an earlier one.
void PaintTreemap(QPainter& painter, const Treemap& treemap, const std::vector<TreemapLabel>& labels,
                  std::optional<std::size_t> highlighted) {
    // Hints, pen, brush and font change below; the caller gets its own back from the restore() at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const std::vector<TreemapItem>& items = treemap.items();
    for (std::size_t t = 0; t < treemap.topLevelCount(); ++t) {
        // The top-level items come first in the vector, and the children of each stand together
        // from firstChild on, so index ranges are enough to walk the tree.
        const TreemapItem& top = items[t];
        // The unit's items, each with a thin line along its left and top edges (the unit's frame
        // covers those on its own edges).
        painter.setPen(QPen(LeafLine, 1));
        for (std::size_t c = top.firstChild; c < top.firstChild + top.childCount; ++c) {
            const QRect box = Snapped(items[c].box);
            // A QRect of width 0 has its right edge one pixel left of its left edge, so the lines
            // below would still mark pixels for an item that has none.
            if (box.isEmpty()) continue;
            painter.fillRect(box, ToColor(FillColour(items[c])));
            painter.drawLine(box.topLeft(), box.topRight());
            painter.drawLine(box.topLeft(), box.bottomLeft());
        }
        const QRect box = Snapped(top.box);
        if (box.isEmpty()) continue;
        if (top.kind == TreemapItemKind::Unit) {
            // The frame comes after the children and without a brush, since a fill here would
            // paint over them.
            painter.setPen(QPen(UnitLine, 2));
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(QPen(UnitLine, 2, Qt::DashLine));
            // An item that is not a unit is filled with its own colour at this point and told
            // apart by the dashed frame.
            painter.setBrush(ToColor(FillColour(top)));
        }
        painter.drawRect(QRectF(box));
    }

    // Smoothing was off to keep the boxes sharp on whole pixels; the badges, with fractional
    // positions and a 0.8 line, and the texts need it.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TreemapLabel& label : labels) {
        if (label.kind == TreemapLabelKind::Unit) {
            // The badge goes under its text, so it must be drawn first. Its white is slightly
            // transparent (230 of 255), which lets the colours below show through a little.
            const MapBox badge = BadgeOf(label);
            painter.setPen(QPen(UnitLine, 0.8));
            painter.setBrush(QColor(255, 255, 255, 230));
            painter.drawRect(QRectF(badge.x, badge.y, badge.width, badge.height));
        }
        painter.setFont(SceneFont(label.style));
        painter.setPen(label.kind == TreemapLabelKind::Size ? QColor(51, 51, 51) : QColor(Qt::black));
        // The font may be a little taller or wider than the box worked out for the label; without
        // TextDontClip its edges would be cut.
        painter.drawText(QRectF(label.box.x, label.box.y, label.box.width, label.box.height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, ToQt(label.text));
    }

    // The highlighted item: a thick outline over everything else.
    if (highlighted && *highlighted < items.size()) {
        // The index is checked above, so one past the items draws nothing. The box is moved in by
        // a pixel, and the red line of 3 lies on a white one of 5, which leaves one white pixel on
        // both sides of the red and keeps it visible on dark and light colours.
        const QRectF box = QRectF(Snapped(items[*highlighted].box)).adjusted(1, 1, -1, -1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 5));
        painter.drawRect(box);
        painter.setPen(QPen(QColor(220, 0, 0), 3));
        painter.drawRect(box);
    }
    painter.restore();
}

// The treemap is taken by value because it is laid out anew for the page; the caller's keeps the
// boxes of its own size.
QImage RenderTreemapImage(Treemap treemap, const std::string& title, int maxHeight) {
    // The SVG's page: title and totals, the treemap's frame, the legend at its right.
    constexpr int margin = int(PicturePage::Margin), legendLine = int(PicturePage::LegendLine);
    const MapBox frame = TreemapPictureFrame();
    treemap.layOut(frame);
    const TreemapTotals& totals = treemap.totals();
    const int legendX = int(TreemapPage.legendLeft(frame.right()));
    const int width = int(TreemapPage.width(frame.right()));
    const bool anyConstant = totals.constants > 0;
    // Lines to make room for: the heading, one per top-level item, two more with constants, and
    // two for the gap and the frame's caption. Ten units with constants need 1 + 10 + 2 + 2 = 15.
    const int legendLines = int(1 + treemap.topLevelCount() + (anyConstant ? 2 : 0) + 2);
    // The taller of the treemap and the legend decides, up to maxHeight. The treemap is not scaled
    // to that limit, so a value below the frame's bottom cuts the picture off.
    const int height = std::min(
        maxHeight, std::max(int(frame.bottom()), int(frame.y) + legendLines * legendLine + 8) + margin);

    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the white must be there before anything is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    painter.setFont(SceneFont({16, true, false, false}));
    painter.drawText(QPointF(margin, PicturePage::TitleBaseline), ToQt(title));
    painter.setFont(SceneFont({12, false, false, false}));
    painter.drawText(QPointF(margin, PicturePage::TotalsBaseline), ToQt(TreemapTotalsText(totals)));

    // The legend, as far as the picture goes.
    int y = int(frame.y);
    painter.setFont(SceneFont({11, true, false, false}));
    painter.drawText(QPointF(legendX, y + 11), QStringLiteral("Unit/Module"));
    y += legendLine;
    const TextStyle legendStyle{11, false, false, false};
    // Draws one legend entry at y and moves y on by a line; it holds y by reference, so the order
    // of the calls is the order on the page.
    auto line = [&](const QBrush& swatch, const QPen& pen, const std::string& text, bool italic) {
        painter.setPen(pen);
        painter.setBrush(swatch);
        painter.drawRect(legendX, y, 12, 12);
        painter.setPen(Qt::black);
        painter.setFont(SceneFont({11, false, italic, false}));
        painter.drawText(QPointF(legendX + 18, y + 10), ToQt(text));
        y += legendLine;
    };
    // Room kept for what follows the units: the gap and the frame's caption, with one line more
    // for the constants.
    const int notesHeight = (anyConstant ? 2 : 1) * legendLine + legendLine;
    for (std::size_t t = 0; t < treemap.topLevelCount(); ++t) {
        // When this entry and the notes no longer both fit, the dots take the entry's place and
        // the loop ends. The height above allows for these lines, so the cut comes from maxHeight:
        // three units without constants need 1 + 3 + 2 = 6 lines, just what was counted.
        if (y + legendLine + notesHeight > height) {
            painter.setFont(SceneFont(legendStyle));
            painter.drawText(QPointF(legendX + 18, y + 10),
                             QStringLiteral("... (the window's legend has them all)"));
            y += legendLine;
            break;
        }
        const TreemapItem& item = treemap.items()[t];
        line(ToColor(FillColour(item)), QPen(QColor(85, 85, 85), 0.6),
             ItemName(item) + ": " + TreemapLegendText(item, totals), false);
    }
    y += legendLine;
    if (anyConstant) line(Qt::white, QPen(QColor(85, 85, 85), 0.6), ConstantsCaption, true);
    line(Qt::NoBrush, QPen(UnitLine, 2), UnitFrameCaption, false);

    if (treemap.empty()) {
        painter.setPen(Qt::black);
        painter.setFont(SceneFont(legendStyle));
        painter.drawText(QPointF(frame.x, frame.y + 16), QStringLiteral("No routines or constants shown"));
        return image;
    }
    // The labels are made after layOut(), as they depend on the boxes. A saved picture has no
    // highlighted item.
    PaintTreemap(painter, treemap, TreemapLabels(treemap, QtTextWidth()), std::nullopt);
    return image;
}

TreemapView::TreemapView(QWidget* parent) : QWidget(parent), textWidth_(QtTextWidth()) {
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// A null analysis gives an empty treemap and a blank view.
void TreemapView::setTreemap(std::shared_ptr<const ListingAnalysis> analysis, const std::string& unit,
                             DeviceFamily family) {
    // The new treemap before the analysis it points into is let go of.
    treemap_ = analysis ? Treemap(analysis->tables, unit, family) : Treemap();
    analysis_ = std::move(analysis);
    // The highlight is an index into the old items and would point at an unrelated one in the new
    // treemap.
    highlighted_.reset();
    relayout();
}

// Runs after a new treemap and after a resize. The boxes must be set before the labels are placed
// in them. A view 6 pixels wide would give 6 - 8 = -2, which is held at 0.
void TreemapView::relayout() {
    const double w = std::max(0, width() - 2 * FrameMargin), h = std::max(0, height() - 2 * FrameMargin);
    treemap_.layOut({double(FrameMargin), double(FrameMargin), w, h});
    labels_ = TreemapLabels(treemap_, textWidth_);
    update();
}

QRect TreemapView::itemRect(std::size_t item) const {
    if (item >= treemap_.items().size()) return {};
    return Snapped(treemap_.items()[item].box);
}

std::optional<std::size_t> TreemapView::itemAt(const QPoint& point) const {
    // The centre of the pixel is tested, which agrees with the rounding in Snapped(): a box
    // starting at 10.4 is painted from pixel 10 and contains 10.5, one starting at 10.6 is painted
    // from 11 and does not.
    return treemap_.itemAt(point.x() + 0.5, point.y() + 0.5);
}

QString TreemapView::toolTipAt(const QPoint& point) const {
    const std::optional<std::size_t> item = itemAt(point);
    if (!item) return {};
    std::vector<std::string> lines = TreemapHoverLines(treemap_, *item);
    const TreemapItem& shown = treemap_.items()[*item];
    // With a single top-level item its sum is that of the whole treemap, so the extra line is left
    // out.
    if (shown.parent != NoTreemapParent && treemap_.topLevelCount() > 1) {
        const TreemapItem& unit = treemap_.items()[shown.parent];
        lines.push_back(ItemName(unit) + " in all: " + TreemapLegendText(unit, treemap_.totals()));
    }
    // The same test as in mousePressEvent(), so the hint appears just where a click emits
    // choiceChanged().
    if (TableOf(shown))
        lines.push_back(std::string("Click to show it in the ") +
                        (*TableOf(shown) == ProgramTable::Routines ? "Routines" : "Constants") + " view");
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return ToQt(text);
}

void TreemapView::highlightItem(std::optional<std::size_t> item) {
    // An index past the items counts as none, so highlightedItem() is either empty or valid for
    // the current treemap.
    highlighted_ = item && *item < treemap_.items().size() ? item : std::nullopt;
    update();
}

void TreemapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (treemap_.empty()) {
        // With an analysis the empty view says why it is empty; before one is set it stays blank.
        painter.drawText(rect(), Qt::AlignCenter,
                         analysis_ ? QStringLiteral("No routines or constants shown") : QString());
        return;
    }
    PaintTreemap(painter, treemap_, labels_, highlighted_);
}

void TreemapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void TreemapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const std::optional<std::size_t> item = itemAt(event->position().toPoint());
    // A click beside the items leaves the present outline as it is.
    if (!item) return;
    highlightItem(item);
    const TreemapItem& clicked = treemap_.items()[*item];
    // An item without a table, such as code outside routines, is outlined but not announced. The
    // name goes out as a view, not a copy, so a receiver that keeps it must also keep the analysis
    // alive.
    if (const std::optional<ProgramTable> table = TableOf(clicked)) emit choiceChanged(*table, clicked.name);
}

bool TreemapView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The text depends on the item under the pointer, so it is made at each request instead of
        // being set once as the widget's tooltip.
        ShowPlainToolTip(help->globalPos(), toolTipAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace kavrel
