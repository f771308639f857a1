// The memory map window: the map of one unit/module with its legend and totals, and "Save as..." (PNG, SVG).
#include "gui/MemoryMapWindow.h"

#include "core/map/MemoryMapSvg.h"
#include "core/reports/TextReports.h"
#include "gui/Application.h"
#include "gui/MemoryMapView.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <sstream>

namespace kavrel {

namespace {

// Draws one unit's memory map as a picture and runs the window that shows the same map on screen.
// The window holds an analysis, a project file name and a unit name; a change to any of these goes
// through rebuild(), which hands them to the view and then reads the finished map back for the
// totals and the legend. Saving takes one of two paths: PNG renders the view's map through
// RenderMemoryMapImage, while SVG builds a fresh map from the analysis tables. The constructor
// creates the widgets first, because rebuild() writes to them without checking for null.
QIcon Swatch(const QBrush& brush) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(QColor(85, 85, 85));
    painter.setBrush(brush);
    painter.drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
}

// Variables without a unit would otherwise leave a blank name in the legend, so an empty name gets
// a visible text. Both the picture and the window's legend take their names from here.
QString LegendUnitName(const LegendEntry& entry) {
    return entry.unit.empty() ? QStringLiteral("(none)") : ToQt(entry.unit);
}

const QString SharedCaption = QStringLiteral("Hatched: shared by counted variables (their number)");

}  // namespace

QImage RenderMemoryMapImage(const MemoryMap& map, const std::string& title, int maxHeight) {
    constexpr int Margin = 16, HeaderHeight = 78, LegendGap = 28, LegendWidth = 420, LegendLine = 18;
    constexpr int BytesWidth = 896;
    MapPaintGeometry g;
    g.left = Margin;
    g.labelWidth = 84;
    // The rows stay 896 pixels wide whatever the row width; a map of 32 bytes a row, for example,
    // gets cells of 28 pixels. This keeps legendX and the picture's width constant.
    g.cellWidth = double(BytesWidth) / map.RowWidth();
    g.rowHeight = 24;
    g.top = Margin + HeaderHeight;
    const int legendX = int(g.left + g.labelWidth) + BytesWidth + LegendGap;
    const int width = legendX + LegendWidth + Margin;

    // Rows up to the cap, keeping room for the note that says where the picture stops.
    const int legendHeight = int(map.Legend().size() + 3) * LegendLine;
    // With maxHeight 8192 and top 94, this gives (8192 - 94 - 16 - 30) / 24 = 335 rows. The 30
    // pixels are the strip for the cut note. The clamp to 0 matters because a negative result,
    // from a very small maxHeight, would turn into a huge row count in the unsigned type.
    const std::size_t rowsThatFit =
        std::size_t(std::max(0, (maxHeight - int(g.top) - Margin - 30) / g.rowHeight));
    const std::size_t rows = std::min(map.RowCount(), rowsThatFit);
    const bool cut = rows < map.RowCount();
    // The taller of rows and legend decides the height, so a short map with many units still gets
    // room for its legend. maxHeight wins over both.
    const int height = std::min(
        maxHeight, int(g.top) + std::max(int(rows) * g.rowHeight + (cut ? 30 : 0), legendHeight) + Margin);

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(Margin, Margin + 16), ToQt(title));
    font.setPixelSize(12);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QPointF(Margin, Margin + 38), ToQt(TotalsText(map.Totals())));

    // The legend, at the right of the rows, as far as the picture goes.
    int y = int(g.top);
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QPointF(legendX, y + 11), QStringLiteral("Unit/Module"));
    font.setBold(false);
    painter.setFont(font);
    y += LegendLine;
    // Draws one legend line and advances y, which it captures by reference, so successive calls
    // stack downwards. The callers rely on that y, including the loop's check for remaining room.
    auto legendLine = [&](const QBrush& brush, const QString& text) {
        painter.setPen(QColor(85, 85, 85));
        painter.setBrush(brush);
        painter.drawRect(legendX, y, 12, 12);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(legendX + 18, y + 10), text);
        y += LegendLine;
    };
    for (const LegendEntry& entry : map.Legend()) {
        // Two lines must remain, one for this entry and one for what follows it. As legendHeight
        // counts three lines more than there are entries, this stops early only when maxHeight has
        // limited the picture.
        if (y + 2 * LegendLine > height) {
            legendLine(Qt::NoBrush, QStringLiteral("... (the window's legend has them all)"));
            break;
        }
        legendLine(QColor(entry.colour.red, entry.colour.green, entry.colour.blue),
                   LegendUnitName(entry) + ": " + ToQt(LegendText(entry)));
    }
    legendLine(QBrush(Qt::black, Qt::BDiagPattern), SharedCaption);

    // Checked after the title, totals and legend are drawn, so an empty map still yields a
    // complete picture with a note in place of the rows.
    if (map.Empty()) {
        painter.drawText(QPointF(g.left + g.labelWidth, g.top + 16), QStringLiteral("No variables shown"));
        return image;
    }
    painter.setPen(QColor(102, 102, 102));
    // Column captions at every eighth byte, +0, +8, +16 and so on, placed just above the first
    // row.
    for (std::uint32_t offset = 0; offset < map.RowWidth(); offset += 8) {
        painter.drawText(QPointF(g.left + g.labelWidth + offset * g.cellWidth + 2, g.top - 6),
                         QStringLiteral("+%1").arg(offset));
    }
    PaintMapRows(painter, map, g, 0, rows, nullptr);
    if (cut) {
        painter.setPen(Qt::black);
        painter.drawText(QPointF(g.left, g.top + double(rows) * g.rowHeight + 20),
                         QStringLiteral("... %1 more rows: save the map as SVG to have all of it")
                             .arg(ToQt(GroupedNumber(map.RowCount() - rows))));
    }
    return image;
}

MemoryMapWindow::MemoryMapWindow(QWidget* parent, MessageSink messages)
    : QWidget(parent, Qt::Window), messages_(messages ? std::move(messages) : MessageBoxSink(this)) {
    view_ = new MemoryMapView(this);
    totals_ = new QLabel(this);
    totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    legend_ = new QTreeWidget(this);
    legend_->setRootIsDecorated(false);
    legend_->setHeaderLabels({QStringLiteral("Unit/Module"), QStringLiteral("Variables"),
                              QStringLiteral("Bytes"), QStringLiteral("Addresses")});
    legend_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    legend_->header()->setStretchLastSection(false);
    legend_->setMinimumWidth(380);
    legend_->setMaximumWidth(480);
    auto* sharedNote = new QLabel(SharedCaption, this);
    sharedNote->setWordWrap(true);
    saveButton_ = new QPushButton(QStringLiteral("Save as..."), this);

    auto* side = new QVBoxLayout;
    side->addWidget(legend_, 1);
    side->addWidget(sharedNote);
    auto* middle = new QHBoxLayout;
    middle->addWidget(view_, 4);
    middle->addLayout(side, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(totals_);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    // Signal connected to signal: a click in the view is passed on unchanged as the window's own
    // variableClicked.
    connect(view_, &MemoryMapView::variableClicked, this, &MemoryMapWindow::variableClicked);
    connect(saveButton_, &QPushButton::clicked, this, &MemoryMapWindow::chooseFileAndSave);
    resize(1100, 700);
    // No analysis is set yet, so this first pass leaves "Save as..." disabled until setAnalysis
    // supplies one.
    rebuild();
}

MemoryMapWindow::~MemoryMapWindow() = default;

void MemoryMapWindow::setAnalysis(std::shared_ptr<const ListingAnalysis> analysis,
                                  const QString& projectFileName) {
    analysis_ = std::move(analysis);
    projectFileName_ = FromQt(projectFileName);
    // A unit name missing from the new list falls back to the first unit, or to an empty name when
    // the list is empty. With a null analysis the old name stays, so a later analysis that has the
    // unit picks it up again.
    if (analysis_) {
        const std::vector<std::string>& units = analysis_->unitList;
        if (std::find(units.begin(), units.end(), unit_) == units.end())
            unit_ = units.empty() ? "" : units.front();
    }
    rebuild();
}

void MemoryMapWindow::setUnit(const QString& unit) {
    // The name is taken as given, without a check against the unit list; the next setAnalysis
    // replaces it if it is not listed there.
    unit_ = FromQt(unit);
    rebuild();
}

QString MemoryMapWindow::unit() const { return ToQt(unit_); }

void MemoryMapWindow::highlightVariable(const VariableItem* variable) { view_->highlightVariable(variable); }

void MemoryMapWindow::rebuild() {
    setWindowTitle(ToQt(MemoryMapTitle(projectFileName_, unit_)));
    // Must come before the map is read below: totals and legend describe the map the view has just
    // built, not the previous one.
    view_->setMap(analysis_, unit_);
    const MemoryMap& map = view_->map();
    totals_->setText(ToQt(TotalsText(map.Totals())));
    legend_->clear();
    QList<QTreeWidgetItem*> items;
    for (const LegendEntry& entry : map.Legend()) {
        auto* item =
            new QTreeWidgetItem({LegendUnitName(entry), ToQt(GroupedNumber(entry.variables)),
                                 ToQt(GroupedNumber(entry.bytes)), ToQt(GroupedNumber(entry.addresses))});
        item->setIcon(0, Swatch(QColor(entry.colour.red, entry.colour.green, entry.colour.blue)));
        for (int column = 1; column < 4; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    // The tree takes ownership of the items here, and clear() above deletes those of the previous
    // map.
    legend_->addTopLevelItems(items);
    saveButton_->setEnabled(analysis_ != nullptr);
}

bool MemoryMapWindow::saveAs(const QString& fileName) {
    const std::string title = MemoryMapTitle(projectFileName_, unit_);
    QString problem;
    if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        // Stands in for the tables when there is no analysis, so saving then writes a map of empty
        // tables instead of dereferencing null.
        static const AnalysisTables none;
        std::ostringstream svg;
        // The SVG has its own row width, so it cannot reuse the view's map; it also has no height
        // cap.
        WriteMemoryMapSvg(MemoryMapOf(analysis_ ? analysis_->tables : none, unit_, SvgRowWidth), title, svg);
        const std::string bytes = svg.str();
        // QFile buffers its writes, so a full disk may show up only at the flush. Checking the
        // byte count and the flush reports that failure, which closing in the destructor would
        // not.
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            problem = file.errorString();
        } else if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.flush()) {
            problem = file.errorString();
        }
    } else {
        // The format is fixed to PNG, so a name with some other ending still receives PNG data.
        QImageWriter writer(fileName, "png");
        if (!writer.write(RenderMemoryMapImage(view_->map(), title))) problem = writer.errorString();
    }
    if (problem.isEmpty()) return true;
    messages_("The memory map could not be saved to \"" + FromQt(QDir::toNativeSeparators(fileName)) +
              "\": " + FromQt(problem));
    return false;
}

void MemoryMapWindow::chooseFileAndSave() {
    const QString png = QStringLiteral("PNG image (*.png)"), svg = QStringLiteral("SVG image (*.svg)");
    // Preselects PNG in the dialog, which then overwrites this with the filter the user chose.
    QString filter = png;
    const QString suggested = ToQt(ReportProjectName(projectFileName_) + "-" + unit_ + ".png");
    QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Save memory map as"), suggested,
                                                    png + QStringLiteral(";;") + svg, &filter);
    if (fileName.isEmpty()) return;
    // Lower-cased so that "map.SVG" is kept as typed. Another ending counts as part of the name:
    // "map.v2" with the SVG filter becomes "map.v2.svg", and saveAs then picks the format from
    // that ending.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg")) {
        fileName += filter == svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    }
    // The result can be ignored because saveAs reports a failure to the user itself.
    saveAs(fileName);
}

}  // namespace kavrel
