// The item model of the unit list: every entry of the listing's unit list with its RAM and ROM.
#include "gui/models/UnitListModel.h"

#include "core/reports/ProgramRows.h"
#include "core/reports/VariableRows.h"
#include "gui/models/QtText.h"

#include <algorithm>

namespace kavrel {

namespace {

// The names are drawn as the reports lay texts out, from the left; the figures line up by their
// last digit.
const QVariant NameAlignment = QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
const QVariant FigureAlignment = QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));

const std::string NoUnit;

}  // namespace

UnitListModel::UnitListModel(QObject* parent)
    : QAbstractTableModel(parent), totals_(std::make_shared<const UnitTotalsTable>()) {}

void UnitListModel::setProject(SharedProject project) {
    beginResetModel();
    project_ = std::move(project);
    // A project loaded has its listing and its totals, made from that listing's unit list.
    if (project_ && (!project_->listing || !project_->unitTotals)) project_.reset();
    totals_ = project_ ? project_->unitTotals : std::make_shared<const UnitTotalsTable>();
    largestRam_ = largestRom_ = 0;
    for (const UnitTotals& row : totals_->rows()) {
        largestRam_ = std::max(largestRam_, row.ramInUse);
        largestRom_ = std::max(largestRom_, UnitRom(row));
    }
    endResetModel();
}

const std::vector<std::string>& UnitListModel::units() const {
    static const std::vector<std::string> none;
    return project_ ? project_->listing->unitList : none;
}

const std::string& UnitListModel::unitAt(int row) const {
    if (row < 0 || std::size_t(row) >= units().size()) return NoUnit;
    return units()[std::size_t(row)];
}

int UnitListModel::rowOf(const std::string& unit) const {
    const auto& list = units();
    const auto found = std::find(list.begin(), list.end(), unit);
    return found == list.end() ? -1 : int(found - list.begin());
}

int UnitListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(units().size());
}

int UnitListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : UnitColumnCount;
}

QVariant UnitListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) return column == UnitNameColumn ? NameAlignment : FigureAlignment;
    if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && column == UnitRomColumn)) return {};
    if (column == UnitNameColumn) return ToQt(unitAt(index.row()));
    // Built with the same list, so the rows stand at the same indexes.
    const UnitTotals& totals = totals_->rows()[std::size_t(index.row())];
    if (column == UnitRamColumn) return QString::number(totals.ramInUse);
    return ToQt(role == Qt::ToolTipRole ? UnitRomToolTip(totals) : UnitRomText(totals));
}

QVariant UnitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= UnitColumnCount) return {};
    if (role == Qt::TextAlignmentRole) return section == UnitNameColumn ? NameAlignment : FigureAlignment;
    if (role == Qt::ToolTipRole && section == UnitRomColumn)
        return QStringLiteral(
            "Program memory of the routines and the constants, in the listing's units. The "
            "status bar's ROM used is the whole program as the compiler counts it: also the "
            "vectors, the start-up code and the copying of initial values");
    if (role != Qt::DisplayRole) return {};
    if (section == UnitRamColumn) return QStringLiteral("RAM");
    if (section == UnitRomColumn) return QStringLiteral("ROM");
    return ToQt(UnitListHeader);
}

Qt::ItemFlags UnitListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace kavrel
