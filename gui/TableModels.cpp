// Item models of the main window's two tables: the unit list and the variable table.
#include "gui/TableModels.h"

#include "gui/Application.h"

#include <algorithm>

namespace kavrel {

namespace {

// Every cell is drawn as the table's texts are laid out in the reports: from the left.
const QVariant CellAlignment = QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
// Except the unit list's figures, which line up by their last digit.
const QVariant FigureAlignment = QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));

const std::string NoUnit;

}  // namespace

UnitListModel::UnitListModel(QObject* parent) : QAbstractTableModel(parent) {}

void UnitListModel::setAnalysis(SharedAnalysis analysis) {
    beginResetModel();
    analysis_ = std::move(analysis);
    totals_ = analysis_ ? UnitTotalsTable(analysis_->tables, analysis_->unitList) : UnitTotalsTable();
    endResetModel();
}

const std::string& UnitListModel::unitAt(int row) const {
    if (!analysis_ || row < 0 || std::size_t(row) >= analysis_->unitList.size()) return NoUnit;
    return analysis_->unitList[std::size_t(row)];
}

int UnitListModel::rowOf(const std::string& unit) const {
    if (!analysis_) return -1;
    const auto& units = analysis_->unitList;
    const auto found = std::find(units.begin(), units.end(), unit);
    return found == units.end() ? -1 : int(found - units.begin());
}

int UnitListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !analysis_ ? 0 : int(analysis_->unitList.size());
}

int UnitListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant UnitListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) return column == NameColumn ? CellAlignment : FigureAlignment;
    if (role != Qt::DisplayRole) return {};
    if (column == NameColumn) return ToQt(unitAt(index.row()));
    // Built with the same list, so the rows stand at the same indexes.
    const UnitTotals& totals = totals_.Rows()[std::size_t(index.row())];
    return QString::number(column == RamColumn ? totals.RamInUse : totals.CodeSize);
}

QVariant UnitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::TextAlignmentRole) return section == NameColumn ? CellAlignment : FigureAlignment;
    if (role != Qt::DisplayRole) return {};
    if (section == RamColumn) return QStringLiteral("RAM");
    if (section == CodeColumn) return QStringLiteral("Code");
    return ToQt(UnitListHeader);
}

Qt::ItemFlags UnitListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

VariableTableModel::VariableTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void VariableTableModel::setRows(SharedAnalysis analysis, std::vector<VariableRow> rows) {
    beginResetModel();
    // The new analysis is held before the old one goes: rows never outlive their tables.
    analysis_ = std::move(analysis);
    rows_ = std::move(rows);
    endResetModel();
}

int VariableTableModel::rowOf(const VariableItem* variable) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [variable](const VariableRow& row) { return row.variable == variable; });
    return found == rows_.end() ? -1 : int(found - rows_.begin());
}

int VariableTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int VariableTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : VariableColumnCount;
}

QVariant VariableTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role == Qt::DisplayRole) {
        return ToQt(CellText(rows_[std::size_t(index.row())], VariableColumn(index.column())));
    }
    if (role == Qt::TextAlignmentRole) return CellAlignment;
    return {};
}

QVariant VariableTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= VariableColumnCount) return {};
    if (role == Qt::DisplayRole) return ToQt(VariableTableHeaders[std::size_t(section)]);
    if (role == Qt::TextAlignmentRole) return CellAlignment;
    return {};
}

Qt::ItemFlags VariableTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace kavrel
