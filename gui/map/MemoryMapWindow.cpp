// The memory map window: the map of one unit/module with its legend and totals, and "Save as..." (PNG, SVG).
#include "gui/map/MemoryMapWindow.h"

#include "core/map/MemoryMapSvg.h"
#include "core/map/Treemap.h"
#include "core/reports/TextReports.h"
#include "gui/map/MemoryMapView.h"
#include "gui/map/TreemapPane.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/PaneControls.h"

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
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <sstream>

namespace kavrel {

namespace {

// Shows one unit's RAM map and program memory treemap in two tabs, and draws the RAM map as a PNG
// picture with its own legend. New data, a new unit or the constructor leads to rebuild, which
// hands the analysis to both views first and then reads totals, notes and legend rows back from
// the map the view has laid out. fitLegend then sizes the legend from those rows, and again
// whenever the page is resized. Saving follows the page in front: the treemap pane writes its own
// file, while the RAM map is written here as SVG or PNG.
QString LegendUnitName(const LegendEntry& entry) {
    return entry.unit.empty() ? QStringLiteral("(none)") : ToQt(entry.unit);
}

// The legend beside the map: at most this wide, and folded away where it would be narrower
// than the least.
constexpr int MaxLegendWidth = 480;
constexpr int LeastLegendWidth = 170;
// The most of the page's width the legend takes: the map keeps the rest.
constexpr int LegendShare = 40;

// What a click on a variable's band does, said in the window's legend.
const std::string BandClickNote = VariableBandCaption + " Click it to show its rows.";

// The tints of a map whose device's RAM is known, one caption a line; empty where it is not.
std::string AreaNotes(const MemoryMap& map) {
    // The empty result matters to rebuild, which hides the note's label when its text is empty.
    // With known RAM the caption for free bytes comes first, and the kinds the map really shows
    // follow it.
    if (!map.ram().known()) return {};
    std::string notes = AreaCaption(RamKind::Free);
    for (RamKind kind : map.areaKindsShown()) notes += "\n" + AreaCaption(kind);
    return notes;
}

}  // namespace

// Measures everything before it paints: the wrapped notes give the legend's height, the legend and
// the rows give the picture's height, and only then is the image made. maxHeight limits the rows
// and the legend alike; both end with a line saying that something is left out.
QImage RenderMemoryMapImage(const MemoryMap& map, const std::string& title, int maxHeight) {
    constexpr PicturePage page = MemoryMapPage;
    constexpr int margin = int(PicturePage::Margin), legendLine = int(PicturePage::LegendLine);
    const TextWidth measure = QtTextWidth();
    // The page and the rows laid out as in the SVG, by the same measure of their texts.
    const MapSceneGeometry g = PictureGeometry(map);
    // The right edge of the byte cells fixes both the legend's left edge and the page's width, so
    // a map with wider rows pushes the legend to the right instead of running under it.
    const double bytesRight = g.bytesLeft() + g.cellWidth * map.rowWidth();
    const int legendX = int(page.legendLeft(bytesRight));
    const int width = int(page.width(bytesRight));

    // The legend's notes: what the hatching, the bank lines and the variables' bands mean.
    const TextStyle noteStyle{11, false, false, false};
    // 0 hatched, 1 bank line, 2 band, 3 + kind the tint of a kind of bytes.
    std::vector<std::pair<int, std::vector<std::string>>> notes;
    // The note on shared bytes is there for every map; the others are added only when the map has
    // banks, bands or known RAM. That makes the list of notes never empty, which the painting
    // below relies on for its last pen and font.
    notes.push_back({0, WrappedLines(SharedCaption, noteStyle, page.noteWidth(), measure)});
    if (map.bankSize() != 0)
        notes.push_back({1, WrappedLines(BankCaption(map.bankSize()), noteStyle, page.noteWidth(), measure)});
    if (map.hasVariableBands())
        notes.push_back({2, WrappedLines(VariableBandCaption, noteStyle, page.noteWidth(), measure)});
    if (map.ram().known()) {
        // Kinds of bytes are stored shifted by 3 to stay clear of marks 0 to 2, and the painting
        // loop subtracts 3 again. Free is entered as a plain 3, which is read back as RamKind(0),
        // so Free has to be the enum's zero value.
        notes.push_back({3, WrappedLines(AreaCaption(RamKind::Free), noteStyle, page.noteWidth(), measure)});
        for (RamKind kind : map.areaKindsShown())
            notes.push_back(
                {3 + int(kind), WrappedLines(AreaCaption(kind), noteStyle, page.noteWidth(), measure)});
    }
    // One extra line for each note is the gap painted above it. Notes of 2 and 3 lines count as 3
    // + 4 = 7 lines.
    int noteLines = 0;
    for (const auto& note : notes) noteLines += int(note.second.size()) + 1;

    // Rows up to the cap, keeping room for the note that says where the picture stops.
    const int legendHeight = int(map.legend().size() + 1) * legendLine + noteLines * legendLine;
    // The 30 pixels for the closing note are kept back even when nothing is cut. With a limit of
    // 8192, a top of 80, a margin of 20 and rows of 16, (8192 - 80 - 20 - 30) / 16 gives 503 rows.
    // The lower bound of 0 is needed because a negative count would turn into a huge std::size_t.
    const std::size_t rowsThatFit =
        std::size_t(std::max(0, (maxHeight - int(g.top) - margin - 30) / int(g.rowHeight)));
    const std::size_t rows = std::min(map.rowCount(), rowsThatFit);
    const bool cut = rows < map.rowCount();
    // The taller of the rows and the legend decides the height, so a small map with many units
    // still gets its legend. Where the limit wins, the legend loop below shortens the list of
    // units.
    const int height =
        std::min(maxHeight,
                 int(g.top) + std::max(int(rows) * int(g.rowHeight) + (cut ? 30 : 0), legendHeight) + margin);

    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the page must be filled before anything is drawn on
    // it.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    painter.setFont(SceneFont({16, true, false, false}));
    painter.drawText(QPointF(margin, PicturePage::TitleBaseline), ToQt(title));
    painter.setFont(SceneFont({12, false, false, false}));
    painter.drawText(QPointF(margin, PicturePage::TotalsBaseline), ToQt(TotalsText(map.totals())));

    // The legend, at the right of the rows, as far as the picture goes.
    int y = int(g.top);
    painter.setFont(SceneFont({11, true, false, false}));
    painter.drawText(QPointF(legendX, y + 11), QStringLiteral("Unit/Module"));
    painter.setFont(SceneFont(noteStyle));
    y += legendLine;
    // Draws at the current y without moving it; the text call that follows puts its line beside
    // the box and moves y on. Each swatch therefore needs a text after it, or the next one is
    // drawn over it.
    auto swatch = [&](const QBrush& brush, const QPen& pen) {
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.drawRect(legendX, y, 12, 12);
    };
    auto text = [&](const QString& line) {
        painter.setPen(Qt::black);
        painter.drawText(QPointF(legendX + 18, y + 10), line);
        y += legendLine;
    };
    const int notesHeight = noteLines * legendLine;
    for (const LegendEntry& entry : map.legend()) {
        // The units give way so that the notes keep their place below them. With lines of 16,
        // notes of 112 and a height of 400, the last unit can start at y = 272; a longer list ends
        // in the line with the dots.
        if (y + legendLine + notesHeight > height) {
            text(QStringLiteral("... (the window's legend has them all)"));
            break;
        }
        swatch(QColor(entry.colour.red, entry.colour.green, entry.colour.blue), QPen(QColor(85, 85, 85)));
        text(LegendUnitName(entry) + ": " + ToQt(LegendText(entry)));
    }
    for (const auto& [kind, lines] : notes) {
        // This is the gap line that noteLines counted for each note; the two must change together.
        y += legendLine;
        if (kind == 0) {
            // A pattern brush paints only its strokes, so a plain white box goes under the hatched
            // one.
            painter.setPen(QPen(Qt::black, 0.8));
            painter.setBrush(Qt::white);
            painter.drawRect(legendX, y, 12, 12);
            swatch(QBrush(QColor(0, 0, 0, 150), Qt::BDiagPattern), QPen(Qt::black, 0.8));
        } else if (kind == 1) {
            painter.setPen(QPen(QColor(47, 95, 179), 2));
            painter.drawLine(legendX, y + 6, legendX + 12, y + 6);
        } else if (kind == 2) {
            swatch(Qt::white, QPen(QColor(64, 64, 64), 0.8, Qt::DashLine));
        } else {
            // Undoes the shift by 3 made when the notes were collected.
            const MapColour tint = AreaColour(RamKind(kind - 3));
            swatch(QColor(tint.red, tint.green, tint.blue), QPen(QColor(128, 128, 128), 0.8));
        }
        for (const std::string& line : lines) text(ToQt(line));
    }

    // An empty map keeps its title, totals and legend but gets no column offsets and no rows. The
    // text uses the pen and font left by the legend's last note.
    if (map.empty()) {
        painter.drawText(QPointF(g.bytesLeft(), g.top + 16), QStringLiteral("No variables shown"));
        return image;
    }
    painter.setFont(SceneFont(AddressStyle(g.rowHeight)));
    painter.setPen(QColor(102, 102, 102));
    // Marks every eighth byte above the rows: a row of 32 bytes gets +0, +8, +16 and +24. The
    // extra 2 pixels set the text just inside its cell.
    for (std::uint32_t offset = 0; offset < map.rowWidth(); offset += 8) {
        painter.drawText(QPointF(g.bytesLeft() + offset * g.cellWidth + 2, g.top - 6),
                         QStringLiteral("+%1").arg(offset));
    }
    // The scene holds only the rows that fit, and the null variable means that an outline shown in
    // the window is not carried into the picture.
    PaintMapScene(painter, map, PictureScene(map, 0, rows), g, nullptr);
    if (cut) {
        painter.setPen(Qt::black);
        painter.setFont(SceneFont(noteStyle));
        // Stands in the 30 pixels kept free under the last row. A map of 600 rows of which 503 fit
        // reports 97 more rows.
        painter.drawText(QPointF(g.left, g.top + double(rows) * g.rowHeight + 20),
                         QStringLiteral("... %1 more rows: save the map as SVG to have all of it")
                             .arg(ToQt(GroupedNumber(map.rowCount() - rows))));
    }
    return image;
}

// Builds both pages, connects them and ends with rebuild, which touches nearly every widget made
// here and so has to come last. There is no analysis yet at that point, so the window starts with
// the save button disabled.
MemoryMapWindow::MemoryMapWindow(QWidget* parent, MessageSink messages)
    : QWidget(parent, Qt::Window), messages_(messages ? std::move(messages) : MessageBoxSink(this)) {
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("mapPages"));
    pages_->setDocumentMode(true);
    auto* ramPage = new QWidget(pages_);
    ramPage->setObjectName(QStringLiteral("ramPage"));
    view_ = new MemoryMapView(ramPage);
    totals_ = new QLabel(ramPage);
    totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    totals_->setWordWrap(true);
    legend_ = new QTreeWidget(ramPage);
    legend_->setRootIsDecorated(false);
    legend_->setHeaderLabels({QStringLiteral("Unit/Module"), QStringLiteral("Variables"),
                              QStringLiteral("Bytes"), QStringLiteral("Addresses")});
    // The figures keep their width; a long name is elided where the legend is narrow.
    legend_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    legend_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    legend_->header()->setStretchLastSection(false);
    legend_->setTextElideMode(Qt::ElideMiddle);
    auto* sharedNote = new QLabel(ToQt(SharedCaption), ramPage);
    sharedNote->setWordWrap(true);
    bankNote_ = new QLabel(ramPage);
    bankNote_->setWordWrap(true);
    bandNote_ = new QLabel(ToQt(BandClickNote), ramPage);
    bandNote_->setWordWrap(true);
    areaNote_ = new QLabel(ramPage);
    areaNote_->setWordWrap(true);
    saveButton_ = new QPushButton(QStringLiteral("Save as..."), this);

    // Resize events of the page reach eventFilter from here on. side_ is still null at this
    // moment, which is why the filter tests it before calling fitLegend.
    ramPage->installEventFilter(this);
    side_ = new QWidget(ramPage);
    side_->setObjectName(QStringLiteral("mapLegendSide"));
    auto* side = new QVBoxLayout(side_);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(legend_, 1);
    // The notes scroll where the window is too low for them all (a small screen), rather than be
    // squeezed over one another.
    auto* notesArea = new QScrollArea(side_);
    notesArea->setObjectName(QStringLiteral("mapNotes"));
    notesArea->setFrameShape(QFrame::NoFrame);
    notesArea->setWidgetResizable(true);
    notesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* notes = new QWidget(notesArea);
    auto* notesLayout = new QVBoxLayout(notes);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    // The labels were created as children of the page; they move into the scrolled widget here so
    // that they scroll together. rebuild later hides those that do not apply to the map.
    for (QLabel* note : {sharedNote, bankNote_, bandNote_, areaNote_}) {
        note->setParent(notes);
        notesLayout->addWidget(note);
    }
    notesLayout->addStretch(1);
    notesArea->setWidget(notes);
    side->addWidget(notesArea);
    auto* middle = new QHBoxLayout;
    // Map and legend have equal stretch, but fitLegend sets a maximum width on the legend's side,
    // so the map receives whatever is left over.
    middle->addWidget(view_, 1);
    middle->addWidget(side_, 1);
    auto* ramLayout = new QVBoxLayout(ramPage);
    ramLayout->addWidget(totals_);
    ramLayout->addLayout(middle, 1);
    treemapPane_ = new TreemapPane(pages_);
    // The order of the tabs is fixed: page and showPage take index 0 as RAM and index 1 as program
    // memory.
    pages_->addTab(ramPage, QStringLiteral("&RAM"));
    pages_->addTab(treemapPane_, QStringLiteral("&Program memory"));
    pages_->setTabToolTip(0, QStringLiteral("Where the unit's variables lie in RAM"));
    pages_->setTabToolTip(1, QStringLiteral("What the unit's routines and constants take of program memory"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(bottom);

    connect(view_, &MemoryMapView::variableClicked, this, &MemoryMapWindow::variableClicked);
    connect(view_, &MemoryMapView::variablesAtAddressRequested, this,
            &MemoryMapWindow::variablesAtAddressRequested);
    connect(treemapPane_, &TreemapPane::choiceChanged, this, &MemoryMapWindow::programItemClicked);
    // Connected after the tabs are added, so adding them does not call showTitle; rebuild sets the
    // first title.
    connect(pages_, &QTabWidget::currentChanged, this, &MemoryMapWindow::showTitle);
    connect(saveButton_, &QPushButton::clicked, this, &MemoryMapWindow::chooseFileAndSave);
    resize(1100, 700);
    rebuild();
}

MemoryMapWindow::~MemoryMapWindow() = default;

void MemoryMapWindow::setAnalysis(std::shared_ptr<const ListingAnalysis> analysis,
                                  const QString& projectFileName, DeviceFamily family, const DeviceRam& ram) {
    analysis_ = std::move(analysis);
    family_ = family;
    ram_ = ram;
    projectFileName_ = FromQt(projectFileName);
    // A unit that the new listing lacks is replaced by the list's first, or by an empty name when
    // the list is empty. With units "main" and "uart", a former choice of "uart" stays while "adc"
    // becomes "main". Without an analysis the old name is kept, so it can be found again in the
    // next listing.
    if (analysis_) {
        const std::vector<std::string>& units = analysis_->unitList;
        if (std::find(units.begin(), units.end(), unit_) == units.end())
            unit_ = units.empty() ? "" : units.front();
    }
    rebuild();
}

// The name is taken as given, without a look at the unit list, and the whole window is rebuilt for
// it.
void MemoryMapWindow::setUnit(const QString& unit) {
    unit_ = FromQt(unit);
    rebuild();
}

QString MemoryMapWindow::unit() const { return ToQt(unit_); }

void MemoryMapWindow::highlightVariable(const VariableItem* variable) { view_->highlightVariable(variable); }

MapPage MemoryMapWindow::page() const {
    return pages_->currentIndex() == 1 ? MapPage::ProgramMemory : MapPage::Ram;
}

void MemoryMapWindow::showPage(MapPage page) {
    pages_->setCurrentIndex(page == MapPage::ProgramMemory ? 1 : 0);
}

// The title depends on the page, the project and the unit, so it is set both on a change of tab
// and in rebuild.
void MemoryMapWindow::showTitle() {
    setWindowTitle(ToQt(page() == MapPage::ProgramMemory ? TreemapTitle(projectFileName_, unit_)
                                                         : MemoryMapTitle(projectFileName_, unit_)));
}

// Refills the window from the current analysis, unit and family. The order counts: view_ must have
// the new map before its totals and legend are read, and the legend must have its rows before
// fitLegend measures them.
void MemoryMapWindow::rebuild() {
    showTitle();
    treemapPane_->setTreemap(analysis_, unit_, family_);
    view_->setMap(analysis_, unit_, family_, ram_);
    const MemoryMap& map = view_->map();
    totals_->setText(ToQt(TotalsText(map.totals())));
    // A size of 0 means that the family has no RAM banks to draw, and the note disappears with its
    // text.
    const std::uint32_t bankSize = RamBankSize(family_);
    bankNote_->setText(bankSize ? ToQt(BankCaption(bankSize)) : QString());
    bankNote_->setVisible(bankSize != 0);
    bandNote_->setVisible(map.hasVariableBands());
    areaNote_->setText(ToQt(AreaNotes(map)));
    areaNote_->setVisible(!areaNote_->text().isEmpty());
    legend_->clear();
    QList<QTreeWidgetItem*> items;
    for (const LegendEntry& entry : map.legend()) {
        auto* item =
            new QTreeWidgetItem({LegendUnitName(entry), ToQt(GroupedNumber(entry.variables)),
                                 ToQt(GroupedNumber(entry.bytes)), ToQt(GroupedNumber(entry.addresses))});
        item->setIcon(0, ColourSwatch(QColor(entry.colour.red, entry.colour.green, entry.colour.blue)));
        for (int column = 1; column < 4; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    legend_->addTopLevelItems(items);
    saveButton_->setEnabled(analysis_ != nullptr);
    fitLegend();
}

// Adds up the widest text of each column, then limits the sum by MaxLegendWidth and by the page's
// share. Take columns of 160, 70, 60 and 90 with a frame of 25, on 880 usable pixels with a
// spacing of 6: content is 405 but room is 346, so the addresses are hidden and the legend becomes
// 315 wide.
void MemoryMapWindow::fitLegend() {
    // The legend as wide as its names and figures, up to a limit; but the map keeps the larger
    // part of the page: a narrow legend leaves out its column of addresses (the hover tells
    // them), and where it would be too narrow to read it folds away.
    const QFontMetrics metrics(legend_->font());
    std::vector<int> columns;
    for (int column = 0; column < legend_->columnCount(); ++column) {
        // The texts are measured here rather than read from the column widths, because the first
        // column is stretched and its width only tells what the legend has now, not what its names
        // need.
        int widest = legend_->header()->sectionSizeHint(column);
        for (int row = 0; row < legend_->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = legend_->topLevelItem(row);
            const int icon = item->icon(column).isNull() ? 0 : legend_->iconSize().width() + 6;
            widest = std::max(widest, metrics.horizontalAdvance(item->text(column)) + icon + 12);
        }
        columns.push_back(widest);
    }
    const int frame = 2 * legend_->frameWidth() +
                      legend_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, legend_) + 4;
    int content = frame;
    for (int widest : columns) content += widest;
    const QWidget* page = side_->parentWidget();
    const QMargins margins = page->layout()->contentsMargins();
    // Depends only on the page, not on whether the legend is showing, so a folded legend comes
    // back once the page is wide enough. With 400 usable pixels and a spacing of 6 the room is
    // 154, below LeastLegendWidth, and the legend folds away.
    const int room =
        (page->width() - margins.left() - margins.right()) * LegendShare / 100 - page->layout()->spacing();
    const bool withoutAddresses = content > room && !columns.empty();
    legend_->setColumnHidden(legend_->columnCount() - 1, withoutAddresses);
    if (withoutAddresses) content -= columns.back();
    const int width = std::min({content, MaxLegendWidth, room});
    // The legend takes no more than it is given here, so that the window can still be made
    // narrower than what the two have now.
    side_->setVisible(width >= LeastLegendWidth);
    side_->setMinimumWidth(LeastLegendWidth);
    // The maximum is held at the minimum or above, even when the computed width is smaller and the
    // side is hidden.
    side_->setMaximumWidth(std::max(width, LeastLegendWidth));
}

bool MemoryMapWindow::eventFilter(QObject* watched, QEvent* event) {
    // The page's width, once its layout has given it, decides the legend's.
    if (side_ && watched == side_->parentWidget() && event->type() == QEvent::Resize) fitLegend();
    // The event is only observed: the base class's answer lets the page handle its own resize as
    // usual.
    return QWidget::eventFilter(watched, event);
}

// Each way of writing reports through a problem text, where empty means success. A failure goes to
// messages_ with the file's name, so callers need not report it again.
bool MemoryMapWindow::saveAs(const QString& fileName) {
    if (page() == MapPage::ProgramMemory) {
        const QString problem = treemapPane_->saveTo(fileName, TreemapTitle(projectFileName_, unit_));
        if (problem.isEmpty()) return true;
        messages_("The treemap could not be saved to \"" + FromQt(QDir::toNativeSeparators(fileName)) +
                  "\": " + FromQt(problem));
        return false;
    }
    const std::string title = MemoryMapTitle(projectFileName_, unit_);
    QString problem;
    if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        // Stands in for the tables when there is no analysis, so the SVG path needs no null check
        // further on.
        static const AnalysisTables none;
        std::ostringstream svg;
        // The SVG shows every band collapsed, whatever the window has expanded.
        WriteMemoryMapSvg(MemoryMapOf(analysis_ ? analysis_->tables : none, unit_,
                                      MapOptionsFor(family_, ram_, SvgRowWidth)),
                          title, svg);
        const std::string bytes = svg.str();
        QFile file(fileName);
        // A write may only fill QFile's buffer, so the flush is part of the test: an error such as
        // a full disk can first show there. The file is opened without text mode, so the bytes go
        // out unchanged.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            problem = file.errorString();
        } else if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.flush()) {
            problem = file.errorString();
        }
    } else {
        // The format is given outright, so any name not ending in .svg receives PNG data. The
        // picture comes from the view's own map and so has the window's present row width, unlike
        // the SVG with its fixed SvgRowWidth.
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
    // Goes in as the preselected filter and comes back as the one the user chose; it decides the
    // ending for a name that lacks one.
    QString filter = png;
    const bool treemap = page() == MapPage::ProgramMemory;
    // For a project name of "demo" and the unit "main" this suggests "demo-main.png" for RAM and
    // "demo-main-rom.png" for the treemap, so the two pictures do not share a name.
    const QString suggested =
        ToQt(ReportProjectName(projectFileName_) + "-" + unit_ + (treemap ? "-rom" : "") + ".png");
    QString fileName = QFileDialog::getSaveFileName(
        this, treemap ? QStringLiteral("Save treemap as") : QStringLiteral("Save memory map as"), suggested,
        png + QStringLiteral(";;") + svg, &filter);
    // An empty name means that the dialog was cancelled.
    if (fileName.isEmpty()) return;
    // Only png and svg count as endings, in either case of letters. "map.v2" has the suffix "v2",
    // so with the SVG filter it becomes "map.v2.svg".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg")) {
        fileName += filter == svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    }
    saveAs(fileName);
}

}  // namespace kavrel
