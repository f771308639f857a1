// Item models of the main window's two tables: the unit list and the variable table.
#pragma once

#include "core/listing/Engine.h"
#include "core/reports/UnitTotals.h"
#include "core/reports/VariableRows.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace kavrel {

// The analysis the windows show. Rows point into its tables, so whoever holds rows holds it too.
using SharedAnalysis = std::shared_ptr<const ListingAnalysis>;

// The unit list: the analysis's unit list in the list's order, header "Name", with each entry's
// RAM in use and code size ("RAM", "Code", right-aligned).
class UnitListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, RamColumn, CodeColumn, ColumnCount };

    explicit UnitListModel(QObject* parent = nullptr);

    // Shows the units of `analysis` (none for null), in one reset. The totals are computed here,
    // once per analysis, so painting and scrolling cost nothing more than the names did.
    void setAnalysis(SharedAnalysis analysis);
    const SharedAnalysis& analysis() const { return analysis_; }
    // The unit of a row; the row of a unit name, -1 when the list has none of that name.
    const std::string& unitAt(int row) const;
    int rowOf(const std::string& unit) const;
    // The totals of every row, at the row's index.
    const UnitTotalsTable& totals() const { return totals_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    SharedAnalysis analysis_;
    UnitTotalsTable totals_;
};

// The variable table: the six columns of the rows it is given, in the order given (always one
// of the engine's six orders: the model itself never sorts). The texts are made when a cell is
// asked for, so a reset costs the same for ten rows and for a hundred thousand.
class VariableTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The columns of the engine's rows: VariableColumn (NameColumn ... OverlaidColumn).
    explicit VariableTableModel(QObject* parent = nullptr);

    // Shows `rows`, which point into `analysis`, in one reset.
    void setRows(SharedAnalysis analysis, std::vector<VariableRow> rows);
    const std::vector<VariableRow>& rows() const { return rows_; }
    // The row that shows `variable`; -1 when none does.
    int rowOf(const VariableItem* variable) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    SharedAnalysis analysis_;
    std::vector<VariableRow> rows_;
};

}  // namespace kavrel
