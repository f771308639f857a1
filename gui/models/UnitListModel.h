// The item model of the unit list: every entry of the listing's unit list with its RAM and ROM.
#pragma once

#include "core/project/ProjectLoad.h"
#include "core/reports/UnitTotals.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavrel {

// The unit list: the analysis's unit list in the list's order, header "Name", with each entry's
// RAM in use and program memory ("RAM", "ROM", right-aligned): ROM is its routines and its
// constants, and the cell's tooltip gives both.
class UnitListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { UnitNameColumn = 0, UnitRamColumn, UnitRomColumn, UnitColumnCount };

    explicit UnitListModel(QObject* parent = nullptr);

    // Shows the units of a project loaded (none for null), in one reset, with the totals its load
    // made (off the window's thread), so painting and scrolling cost nothing more than the names did.
    void setProject(SharedProject project);
    const SharedProject& project() const { return project_; }
    // The analysis of the project shown (null with it).
    SharedAnalysis analysis() const { return project_ ? project_->listing : nullptr; }
    // The unit of a row; the row of a unit name, -1 when the list has none of that name.
    const std::string& unitAt(int row) const;
    int rowOf(const std::string& unit) const;
    // The totals of every row, at the row's index.
    const UnitTotalsTable& totals() const { return *totals_; }
    // The largest RAM in use and ROM of the list, for the widths of their columns.
    std::uint64_t largestRam() const { return largestRam_; }
    std::uint64_t largestRom() const { return largestRom_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<std::string>& units() const;

    SharedProject project_;
    std::shared_ptr<const UnitTotalsTable> totals_;
    std::uint64_t largestRam_ = 0;
    std::uint64_t largestRom_ = 0;
};

}  // namespace kavrel
