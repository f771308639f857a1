// The map window's page of program memory: the treemap of the selected unit with its totals and legend.
#include "gui/map/TreemapPane.h"

#include "core/map/MemoryMap.h"
#include "core/map/TreemapSvg.h"
#include "gui/map/TreemapView.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/PaneControls.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <sstream>

namespace kavrel {

namespace {

// Narrower than this, the legend leaves out its column of sizes.
constexpr int NarrowLegend = 250;

}  // namespace

// Sets the treemap beside its legend in a splitter, with the totals above, and passes the view's
// choices on as the pane's own signal. The pane stays without data until setTreemap is called; the
// legend's share of the width comes from resizeEvent until the user drags the handle.
TreemapPane::TreemapPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("treemapPane"));
    view_ = new TreemapView(this);
    view_->setObjectName(QStringLiteral("treemapView"));
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("treemapTotals"));
    totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    totals_->setWordWrap(true);
    legend_ = new QTreeWidget(this);
    legend_->setObjectName(QStringLiteral("treemapLegend"));
    legend_->setRootIsDecorated(false);
    legend_->setHeaderLabels(
        {QStringLiteral("Unit/Module"), QStringLiteral("Size"), QStringLiteral("Share")});
    // The figures keep their width; a long name is elided where the legend is narrow.
    legend_->header()->setStretchLastSection(false);
    legend_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    legend_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    legend_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    legend_->setTextElideMode(Qt::ElideMiddle);
    // With collapsing switched off below, this minimum is what stops the handle from squeezing the
    // legend away.
    legend_->setMinimumWidth(140);
    auto* constantsNote = new QLabel(ToQt(ConstantsCaption), this);
    constantsNote->setWordWrap(true);
    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(legend_, 1);
    sideLayout->addWidget(constantsNote);

    // The treemap takes most of the width; the legend may be dragged wider or narrower.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("treemapSplitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(view_);
    splitter_->addWidget(side);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(totals_);
    layout->addWidget(splitter_, 1);

    connect(view_, &TreemapView::choiceChanged, this, &TreemapPane::choiceChanged);
    // Qt sends splitterMoved for a dragged handle, not for setSizes, so the flag records the
    // user's own choice. From then on resizeEvent leaves the widths alone, and the column of sizes
    // follows the dragged width here.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        legendDragged_ = true;
        legend_->setColumnHidden(1, splitter_->sizes().value(1) < NarrowLegend);
    });
}

void TreemapPane::setTreemap(std::shared_ptr<const ListingAnalysis> analysis, const std::string& unit,
                             DeviceFamily family) {
    // Noted before the pointer is moved into the view, after which analysis is null and could no
    // longer answer this.
    const bool shown = analysis != nullptr;
    view_->setTreemap(std::move(analysis), unit, family);
    const Treemap& treemap = view_->treemap();
    totals_->setText(shown ? ToQt(TreemapTotalsText(treemap.totals())) : QString());
    legend_->clear();
    QList<QTreeWidgetItem*> rows;
    const TreemapTotals& totals = treemap.totals();
    // Shares are taken of the ROM used where that is known and above 0, otherwise of what is
    // drawn. An item of 1000 is a quarter of 4000 used; with that figure unknown and 2000 drawn,
    // it is a half.
    const std::uint64_t whole = totals.romUsed && *totals.romUsed > 0 ? *totals.romUsed : totals.drawn;
    // The top-level items are the first topLevelCount() entries of items(), so the loop stops
    // there and leaves out the entries after them.
    for (std::size_t t = 0; t < treemap.topLevelCount(); ++t) {
        const TreemapItem& item = treemap.items()[t];
        auto* row = new QTreeWidgetItem(
            {ToQt(ItemName(item)), ToQt(GroupedNumber(item.size)), ToQt(ShareText(item.size, whole))});
        const MapColour colour = FillColour(item);
        row->setIcon(0, ColourSwatch(QColor(colour.red, colour.green, colour.blue)));
        // Holds the full name, which may be elided in the row, and the legend text for when the
        // column of sizes is hidden.
        row->setToolTip(0, ToQt(ItemName(item) + ": " + TreemapLegendText(item, totals)));
        for (int column = 1; column < 3; ++column)
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        rows.append(row);
    }
    legend_->addTopLevelItems(rows);
}

void TreemapPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (legendDragged_) return;
    // A quarter of the width for the legend, within what its names and figures need.
    const int total = splitter_->width();
    // A width of 1000 gives 250, just enough to keep the sizes; 800 gives 200 and hides them. The
    // limits turn 400 into 150 rather than 100, and 2000 into 330 rather than 500.
    const int legend = std::clamp(total / 4, 150, 330);
    splitter_->setSizes({std::max(0, total - legend), legend});
    // A narrow legend keeps the names and the shares; the sizes are in the rows' tooltips.
    legend_->setColumnHidden(1, legend < NarrowLegend);
}

// Returns an empty string on success and otherwise the error's text, which the window builds into
// its message. Both formats are written from the treemap the view holds now.
QString TreemapPane::saveTo(const QString& fileName, const std::string& title) const {
    const Treemap& treemap = view_->treemap();
    if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        std::ostringstream svg;
        WriteTreemapSvg(treemap, title, svg);
        const std::string bytes = svg.str();
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
        // A short write and a failed flush both count as errors, since buffered bytes may fail
        // only when they are flushed.
        if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.flush())
            return file.errorString();
        return {};
    }
    QImageWriter writer(fileName, "png");
    if (!writer.write(RenderTreemapImage(treemap, title))) return writer.errorString();
    return {};
}

}  // namespace kavrel
