// Item models of the main window's tables: the unit list and the views of the selected unit.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/listing/Engine.h"
#include "core/project/ProjectLoad.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/TextReports.h"
#include "core/reports/UnitTotals.h"
#include "core/reports/VariableRows.h"
#include "gui/AnalysisRows.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// The unit list: the analysis's unit list in the list's order, header "Name", with each entry's
// RAM in use and program memory ("RAM", "ROM", right-aligned): ROM is its routines and its
// constants, and the cell's tooltip gives both.
class UnitListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, RamColumn, RomColumn, ColumnCount };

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

// One view of the selected unit in the table pane (the variables; routines and constants are
// views of their own). The model makes its rows itself from an analysis and a unit, in one of
// its orders (one per column, in the columns' order), under a name filter and an address filter;
// the rows it shows always belong to the analysis it holds.
class UnitViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The rows of `unit` of `analysis` (none for null), in the order, under the filters.
    virtual void show(SharedAnalysis analysis, const std::string& unit) = 0;
    // The order: a column, and whether its usual direction is reversed.
    virtual void setOrder(int column, bool reversed) = 0;
    // The direction in which a column's order runs when it is not reversed.
    virtual Qt::SortOrder usualDirection(int column) const = 0;
    // Only the rows whose name contains `text` (the letters a to z in either case); empty: all.
    virtual void setNameFilter(const std::string& text) = 0;
    // Only the rows that occupy `address`; none: all.
    virtual void setAddressFilter(std::optional<std::uint32_t> address) = 0;
    // The view's name ("Variables"), and the count the pane shows ("12 of 154 variables").
    virtual std::string viewName() const = 0;
    virtual std::string countText() const = 0;
    // The report of the rows shown, which are of `unit`, its title naming the filters in force.
    virtual TextReport report(const std::string& projectFileName, const std::string& unit) const = 0;
    virtual const SharedAnalysis& analysis() const = 0;
    // For the columns' widths: the longest text of a column among the unit's rows (all of them,
    // not only those the filters leave, so the columns do not jump while typing); for sizes and
    // addresses the widest their texts can be; empty where the header says enough. And the
    // columns of names after the first that give up room, in the order they do, when the table
    // is short of it.
    virtual std::string longestText(int column) const = 0;
    virtual std::vector<int> yieldingColumns() const = 0;
    // What an empty view says of itself: why it shows no row (the listing has no such section,
    // the section has no entries for the unit, the filter leaves none); empty while it shows
    // rows or has no analysis.
    virtual std::string emptyText() const = 0;

signals:
    // The rows shown changed (a new unit, analysis, order or filter); emitted after the reset.
    void rowsChanged();
};

// The variables of the selected unit: the six columns of the engine's rows, in one of the
// engine's six orders (the model itself never sorts otherwise; a reversed order is the same
// sequence backwards). The texts are made when a cell is asked for, so a reset costs the same
// for ten rows and for a hundred thousand.
class VariableTableModel : public UnitViewModel {
    Q_OBJECT
public:
    // The columns of the engine's rows: VariableColumn (NameColumn ... OverlaidColumn).
    explicit VariableTableModel(QObject* parent = nullptr);

    void show(SharedAnalysis analysis, const std::string& unit) override;
    void setOrder(int column, bool reversed) override;
    Qt::SortOrder usualDirection(int column) const override;
    void setNameFilter(const std::string& text) override;
    void setAddressFilter(std::optional<std::uint32_t> address) override;
    std::string viewName() const override { return "Variables"; }
    std::string countText() const override;
    TextReport report(const std::string& projectFileName, const std::string& unit) const override;
    const SharedAnalysis& analysis() const override { return unitRows_.analysis(); }
    std::string longestText(int column) const override;
    std::vector<int> yieldingColumns() const override { return {ProcedureColumn, UnitColumn}; }
    std::string emptyText() const override;

    // The unit's rows in the order, and the rows shown (those under the filters).
    const AnalysisRows<VariableRow>& unitRows() const { return unitRows_; }
    const AnalysisRows<VariableRow>& shownRows() const { return shown_; }
    const std::vector<VariableRow>& rows() const { return shown_.rows(); }
    VariableOrder order() const { return order_; }
    bool reversed() const { return reversed_; }
    const std::string& nameFilter() const { return nameFilter_; }
    std::optional<std::uint32_t> addressFilter() const { return addressFilter_; }
    // The row that shows `variable`; -1 when none does.
    int rowOf(const VariableItem* variable) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void sortUnitRows();
    void applyFilters();

    VariableOrder order_ = VariableOrder::Name;
    bool reversed_ = false;
    std::string nameFilter_;
    std::optional<std::uint32_t> addressFilter_;
    AnalysisRows<VariableRow> unitRows_;
    AnalysisRows<VariableRow> shown_;
};

// The Routines view's columns after those of the engine's rows: the routine's own frame and the stack
// its deepest calls need, from the program's call graph.
enum RoutineStackColumns { RoutineFrameColumn = ProgramColumnCount, RoutineStackColumn, RoutineColumnCount };

// The routines or the constants of the selected unit: the four columns of the engine's rows (the
// routines' with their frame and stack beside them), in one of the engine's orders (a reversed order
// is the same sequence backwards), under a name filter. They lie in program memory, so the address
// filter (a RAM address) leaves them all.
class ProgramTableModel : public UnitViewModel {
    Q_OBJECT
public:
    // The columns of the engine's rows: ProgramColumn (ProgramNameColumn ... ProgramUnitColumn), and
    // for the routines RoutineFrameColumn and RoutineStackColumn.
    explicit ProgramTableModel(ProgramTable table, QObject* parent = nullptr);

    // The rows of `unit` of `analysis`; the routines' stack columns from `calls`, the graph of the
    // same load (empty without one).
    void show(SharedAnalysis analysis, const std::string& unit) override;
    void show(SharedAnalysis analysis, SharedCallGraph calls, const std::string& unit);
    void setOrder(int column, bool reversed) override;
    Qt::SortOrder usualDirection(int column) const override;
    void setNameFilter(const std::string& text) override;
    void setAddressFilter(std::optional<std::uint32_t>) override {}
    // "Routines" or "Constants"; the count reads "12 routines" or "3 of 12 constants".
    std::string viewName() const override;
    std::string countText() const override;
    TextReport report(const std::string& projectFileName, const std::string& unit) const override;
    const SharedAnalysis& analysis() const override { return unitRows_.analysis(); }
    std::string longestText(int column) const override;
    std::vector<int> yieldingColumns() const override { return {ProgramUnitColumn}; }
    std::string emptyText() const override;

    ProgramTable table() const { return table_; }
    const SharedCallGraph& callGraph() const { return calls_; }
    // Whether the routines have frames to show: on dsPIC/PIC24 and PIC32, and on PIC18 where a routine
    // pushes onto the return stack itself; the hardware stack's routines have none otherwise.
    bool showsFrames() const;
    // The call graph's node of a row shown; the row that shows a node (-1 when none does).
    std::optional<std::uint32_t> nodeAt(int row) const;
    int rowOfNode(std::uint32_t node) const;
    const AnalysisRows<ProgramRow>& unitRows() const { return unitRows_; }
    const std::vector<ProgramRow>& rows() const { return shown_.rows(); }
    ProgramOrder order() const { return order_; }
    bool reversed() const { return reversed_; }
    // The row shown whose name is this very view of the tables (not only an equal text); -1 when
    // none is.
    int rowOf(std::string_view name) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void sortUnitRows();
    void applyFilter();

    ProgramTable table_;
    ProgramOrder order_ = ProgramOrder::Name;
    int orderColumn_ = ProgramNameColumn;  // the order's column: one of the engine's four, or frame or stack
    bool reversed_ = false;
    std::string nameFilter_;
    AnalysisRows<ProgramRow> unitRows_;
    AnalysisRows<ProgramRow> shown_;
    SharedCallGraph calls_;
};

}  // namespace kavrel
