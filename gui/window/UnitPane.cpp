// The main window's left pane: the unit list with its count, its report button and Reload.
#include "gui/window/UnitPane.h"

#include "gui/models/UnitListModel.h"
#include "gui/models/UnitViewModel.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/CellTable.h"
#include "gui/widgets/PaneControls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrel {

UnitPane::UnitPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("unitPane"));
    unitModel_ = new UnitListModel(this);
    unitList_ = new CellTable(this);
    unitList_->setObjectName(QStringLiteral("unitList"));
    unitList_->setModel(unitModel_);
    unitList_->setSelectionMode(QAbstractItemView::SingleSelection);
    unitList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The columns share the list's width: no sideways scrolling, the names get what the figures
    // leave (fitColumns).
    unitList_->horizontalHeader()->setStretchLastSection(false);
    unitList_->horizontalHeader()->setSectionResizeMode(UnitListModel::UnitNameColumn, QHeaderView::Stretch);
    unitList_->setMinimumWidth(140);
    heading_ = PaneHeading("&Unit", "unitHeading", unitList_, this);
    countLabel_ = FigureLabel("unitCountLabel", this);
    reportButton_ = PaneButton("To Clip&Board", "unitsReportButton", this);
    reportButton_->setToolTip(QStringLiteral("Put the units report on the clipboard and show it"));
    reportButton_->hide();
    reloadButton_ = PaneButton("&Reload", "reloadButton", this);
    reloadButton_->setToolTip(QStringLiteral("Read the listing again (F5)"));
    reloadButton_->setEnabled(false);
    fitColumns();

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(countLabel_, 1);
    countRow->addWidget(reportButton_);
    auto* reloadRow = new QHBoxLayout;
    reloadRow->addWidget(reloadButton_);
    reloadRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading_);
    layout->addWidget(unitList_, 1);
    layout->addLayout(countRow);
    layout->addLayout(reloadRow);

    connect(unitList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (!filling_) emit unitSelected(ToQt(unitModel_->unitAt(current.row())));
            });
}

void UnitPane::setProject(SharedProject project) {
    filling_ = true;
    const bool hadFocus = unitList_->hasFocus();
    // A list emptied by an error keeps the unit for the next list of the same project.
    const std::string current = selectedUnit();
    if (!current.empty()) keptUnit_ = current;
    countLabel_->setText(project
                             ? ToQt(std::to_string(project->listing->tables.realUnitCount) + " units/modules")
                             : QString());
    unitModel_->setProject(std::move(project));
    fitColumns();
    const int row = keptUnit_.empty() ? 0 : std::max(0, unitModel_->rowOf(keptUnit_));
    if (unitModel_->rowCount() > 0)
        unitList_->setCurrentIndex(unitModel_->index(row, UnitListModel::UnitNameColumn));
    if (hadFocus) unitList_->setFocus();
    filling_ = false;
    emit unitSelected(ToQt(selectedUnit()));
}

void UnitPane::clear() {
    setProject(nullptr);
    keptUnit_.clear();
}

std::string UnitPane::selectedUnit() const { return unitModel_->unitAt(unitList_->currentIndex().row()); }

bool UnitPane::selectUnit(const std::string& unit) {
    const int row = unitModel_->rowOf(unit);
    if (row < 0) return false;
    unitList_->setCurrentIndex(unitModel_->index(row, UnitListModel::UnitNameColumn));
    return true;
}

void UnitPane::fitColumns() {
    // The figures' columns are as wide as their header or their widest figure, whichever is
    // more; the name column stretches over the rest. Digits are all as wide as each other, so
    // the widest figure is the largest one.
    QHeaderView* header = unitList_->horizontalHeader();
    const QFontMetrics metrics(unitList_->font());
    const int padding =
        2 * (unitList_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, unitList_) + 1) +
        unitList_->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, unitList_);
    for (int column : {int(UnitListModel::UnitRamColumn), int(UnitListModel::UnitRomColumn)}) {
        const std::uint64_t largest =
            column == UnitListModel::UnitRamColumn ? unitModel_->largestRam() : unitModel_->largestRom();
        const int width = std::max(header->sectionSizeHint(column),
                                   metrics.horizontalAdvance(QString::number(largest)) + padding);
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, width);
    }
}

}  // namespace kavrel
