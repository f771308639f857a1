// The main window's tables of cells: cell selection, lines, Ctrl+C as spreadsheet text.
#include "gui/widgets/CellTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

namespace kavrel {

CellTable::CellTable(QWidget* parent) : QTableView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Rows as high as the font needs and no higher, and not sized by the user.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(std::max(15, fontMetrics().height() + 2));
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A name too long for its column keeps its start and its end ("?FLOC____Lib_..._Name83"),
    // where the listing's names differ; the tooltip shows it whole.
    setTextElideMode(Qt::ElideMiddle);
}

bool CellTable::isCut(const QModelIndex& index) const {
    if (!index.isValid()) return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    // The room the style leaves for the text in the cell.
    const QRect room = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) + 1;
    return option.fontMetrics.horizontalAdvance(text) > room.width() - 2 * margin;
}

bool CellTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // A cell whose text is cut shows it whole; others show what the model says of them.
        if (isCut(index)) {
            // Plain text: a name may hold characters that rich text would take as markup.
            QToolTip::showText(
                help->globalPos(),
                Qt::convertFromPlainText(index.data(Qt::DisplayRole).toString(), Qt::WhiteSpaceNoWrap),
                viewport(), visualRect(index));
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

void CellTable::setEmptyText(const QString& text) {
    if (text == emptyText_) return;
    emptyText_ = text;
    viewport()->update();
}

void CellTable::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (emptyText_.isEmpty() || !model() || model()->rowCount() > 0) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, emptyText_);
}

QString CellTable::selectedCellsText() const {
    if (!selectionModel() || !model()) return {};
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return {};
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    std::set<std::pair<int, int>> cells;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
        cells.emplace(index.row(), index.column());
    }
    QString text;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            if (column > left) text += QLatin1Char('\t');
            if (cells.count({row, column})) text += model()->index(row, column).data().toString();
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void CellTable::copySelectedCells() const {
    const QString text = selectedCellsText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void CellTable::keyPressEvent(QKeyEvent* event) {
    // The view's own copy takes only the current cell.
    if (event->matches(QKeySequence::Copy)) {
        copySelectedCells();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace kavrel
