// The item model of the table pane's views of the selected unit: its variables, routines and constants.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/listing/Engine.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/TextReports.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "gui/models/AnalysisRows.h"
#include "gui/models/TableView.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// One column of a view: its header, whether its order runs from the largest down (sizes, frames,
// the stack) rather than from the least up, and its header's tooltip (none: the one of every order's
// column, "Order by this column; ...").
struct ViewColumn {
    std::string header;
    bool largestFirst = false;
    const char* toolTip = nullptr;
};

// One view of the selected unit in the table pane: its variables, its routines or its constants.
// The model makes its rows itself from an analysis and a unit, in one of its orders (one per
// column, in the columns' order), under a name filter and, for the variables, an address filter;
// the rows it shows always belong to the analysis it holds. What the views share is here: the
// order chosen, the filters, the count, the text of an empty view, the headers; the view gives
// its columns, and its rows (ViewRowsModel below) make, order, filter and show themselves.
class UnitViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    UnitViewModel(TableView view, std::vector<ViewColumn> columns, std::vector<int> yieldingColumns,
                  QObject* parent);

    TableView view() const { return view_; }
    // The rows of `unit` of `analysis` (none for null), in the order, under the filters.
    virtual void show(SharedAnalysis analysis, const std::string& unit) = 0;
    virtual const SharedAnalysis& analysis() const = 0;

    // The order: a column (outside the columns: the first), and whether its usual direction is
    // reversed; the direction in which a column's order runs when it is not.
    void setOrder(int column, bool reversed);
    int orderColumn() const { return orderColumn_; }
    bool reversed() const { return reversed_; }
    Qt::SortOrder usualDirection(int column) const;
    // Only the rows whose name contains `text` (the letters a to z in either case); empty: all.
    void setNameFilter(const std::string& text);
    const std::string& nameFilter() const { return nameFilter_; }
    // Only the variables that occupy `address`; none: all. The routines and the constants lie in
    // program memory, so the address filter (a RAM address) is for the variables only.
    void setAddressFilter(std::optional<std::uint32_t> address);
    std::optional<std::uint32_t> addressFilter() const { return addressFilter_; }

    // The view's name ("Variables"), and the count the pane shows ("12 of 154 variables").
    std::string viewName() const { return ViewName(view_); }
    std::string countText() const;
    // The report of the rows shown, which are of `unit`, its title naming the filters in force.
    virtual TextReport report(const std::string& projectFileName, const std::string& unit) const = 0;
    // For the columns' widths: the longest text of a column among the unit's rows (all of them,
    // not only those the filters leave, so the columns do not jump while typing); for sizes and
    // addresses the widest their texts can be; empty where the header says enough. And the
    // columns of names after the first that give up room, in the order they do, when the table
    // is short of it.
    virtual std::string longestText(int column) const = 0;
    const std::vector<int>& yieldingColumns() const { return yieldingColumns_; }
    // What an empty view says of itself: why it shows no row (the listing has no such section,
    // the section has no entries for the unit, the filter leaves none); empty while it shows
    // rows or has no analysis.
    std::string emptyText() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The rows shown changed (a new unit, analysis, order or filter); emitted after the reset.
    void rowsChanged();

protected:
    // The unit's rows, and those shown.
    virtual std::size_t unitRowCount() const = 0;
    virtual std::size_t shownRowCount() const = 0;
    // Puts the unit's rows into the order; takes the rows shown anew from them (within a reset).
    virtual void sortUnitRows() = 0;
    virtual void filterRows() = 0;
    // Sorts and filters the unit's rows anew, in one reset.
    void refill();
    void refilter();

private:
    TableView view_;
    std::vector<ViewColumn> columns_;
    std::vector<int> yieldingColumns_;
    int orderColumn_ = 0;
    bool reversed_ = false;
    std::string nameFilter_;
    std::optional<std::uint32_t> addressFilter_;
};

// A view's rows: those of the unit, in the order, and those the filters leave, with their
// analysis. `keeps` says whether a row stays under the name filter (upper case) and the address
// filter.
template <typename Row>
class ViewRowsModel : public UnitViewModel {
public:
    using UnitViewModel::UnitViewModel;

    const SharedAnalysis& analysis() const override { return unitRows_.analysis(); }
    // The unit's rows in the order, and the rows shown (those under the filters).
    const AnalysisRows<Row>& unitRows() const { return unitRows_; }
    const AnalysisRows<Row>& shownRows() const { return shown_; }
    const std::vector<Row>& rows() const { return shown_.rows(); }

protected:
    std::size_t unitRowCount() const override { return unitRows_.size(); }
    std::size_t shownRowCount() const override { return shown_.size(); }
    virtual bool keeps(const Row& row, const std::string& upperFilter, std::string& scratch) const = 0;
    void filterRows() override {
        if (nameFilter().empty() && !addressFilter()) {
            shown_ = unitRows_;
            return;
        }
        // The rows keep the unit's order; only those under the filters stay.
        const std::string upperFilter = UpperCase(nameFilter());
        std::string scratch;
        shown_ = unitRows_.filtered([&](const Row& row) { return keeps(row, upperFilter, scratch); });
    }

    // The unit's rows, for the view to make and to order (filterRows takes the rows shown from them).
    AnalysisRows<Row>& rowsOfUnit() { return unitRows_; }

private:
    AnalysisRows<Row> unitRows_;
    AnalysisRows<Row> shown_;
};

// The variables of the selected unit: the six columns of the engine's rows, in one of the
// engine's six orders (the model itself never sorts otherwise; a reversed order is the same
// sequence backwards). The texts are made when a cell is asked for, so a reset costs the same
// for ten rows and for a hundred thousand.
class VariableTableModel : public ViewRowsModel<VariableRow> {
public:
    // The columns of the engine's rows: VariableColumn (NameColumn ... OverlaidColumn).
    explicit VariableTableModel(QObject* parent = nullptr);

    void show(SharedAnalysis analysis, const std::string& unit) override;
    TextReport report(const std::string& projectFileName, const std::string& unit) const override;
    std::string longestText(int column) const override;
    VariableOrder order() const { return VariableOrderAt(orderColumn()); }
    // The row that shows `variable`; -1 when none does.
    int rowOf(const VariableItem* variable) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void sortUnitRows() override;
    bool keeps(const VariableRow& row, const std::string& upperFilter, std::string& scratch) const override;
};

// The Routines view's columns after those of the engine's rows: the routine's own frame and the stack
// its deepest calls need, from the program's call graph.
enum RoutineStackColumns { RoutineFrameColumn = ProgramColumnCount, RoutineStackColumn, RoutineColumnCount };

// The routines or the constants of the selected unit: the four columns of the engine's rows (the
// routines' with their frame and stack beside them), in one of the engine's orders (a reversed order
// is the same sequence backwards), under a name filter (on the name as the view shows it, "main"
// and not "_main").
class ProgramTableModel : public ViewRowsModel<ProgramRow> {
public:
    // The columns of the engine's rows: ProgramColumn (ProgramNameColumn ... ProgramUnitColumn), and
    // for the routines RoutineFrameColumn and RoutineStackColumn.
    explicit ProgramTableModel(ProgramTable table, QObject* parent = nullptr);

    // The rows of `unit` of `analysis`; the routines' stack columns from `calls`, the graph of the
    // same load (empty without one).
    void show(SharedAnalysis analysis, const std::string& unit) override;
    void show(SharedAnalysis analysis, SharedCallGraph calls, const std::string& unit);
    TextReport report(const std::string& projectFileName, const std::string& unit) const override;
    std::string longestText(int column) const override;

    ProgramTable table() const { return table_; }
    const SharedCallGraph& callGraph() const { return calls_; }
    // Whether the routines have frames to show: on dsPIC/PIC24 and PIC32, and on PIC18 where a routine
    // pushes onto the return stack itself; the hardware stack's routines have none otherwise.
    bool showsFrames() const;
    // The call graph's node of a row shown; the row that shows a node (-1 when none does).
    std::optional<std::uint32_t> nodeAt(int row) const;
    int rowOfNode(std::uint32_t node) const;
    ProgramOrder order() const { return ProgramOrderAt(orderColumn()); }
    // The row shown whose name is this very view of the tables (not only an equal text); -1 when
    // none is.
    int rowOf(std::string_view name) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void sortUnitRows() override;
    bool keeps(const ProgramRow& row, const std::string& upperFilter, std::string& scratch) const override;

    ProgramTable table_;
    SharedCallGraph calls_;
};

}  // namespace kavrel
