// The item model of the table pane's views of the selected unit: its variables, routines and constants.
#include "gui/models/UnitViewModel.h"

#include "core/reports/CallReports.h"
#include "gui/models/QtText.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace kavrel {

namespace {

// Every cell is drawn as the table's texts are laid out in the reports: from the left.
const QVariant CellAlignment = QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));

// "1 variable", "2 variables": a count with its noun.
std::string CountText(std::size_t count, const char* noun) {
    // Only 1 takes the singular, so an empty view reads "0 variables".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The widest text an address column shows for addresses up to `highest`: as many digits, each
// the widest of the hexadecimal ones, so that no address of the column is cut.
std::string WidestAddressText(std::uint64_t highest) {
    // The limit comes before the cast: 0x100000004 would otherwise wrap to 4 and give a text with
    // too few digits.
    std::string text = AddressText(std::uint32_t(std::min<std::uint64_t>(highest, UINT32_MAX)));
    for (char& c : text) {
        // Characters that are not hexadecimal digits stay as they are. The cast is needed because
        // isxdigit() is undefined for a negative char.
        if (std::isxdigit(static_cast<unsigned char>(c))) c = 'D';
    }
    return text;
}

// Why a view of `noun`s shows no row, the likeliest reason first.
std::string EmptyViewText(const std::string& noun, bool listingHasSection, bool listingHasEntries,
                          bool unitHasEntries, const std::string& nameFilter) {
    // Each test assumes that the ones before it passed, so the text names the outermost reason: a
    // missing section is reported as such and not as a unit without entries. An empty result means
    // that none of the reasons applies.
    if (!listingHasSection) return "This listing has no " + noun + "s section.";
    if (!listingHasEntries) return "The listing's " + noun + "s section has no entries.";
    if (!unitHasEntries) return "The " + noun + "s section has no entries for this unit.";
    if (!nameFilter.empty()) return "No " + noun + "'s name contains \"" + nameFilter + "\".";
    return "";
}

// A routine's stack as its cell shows it: "4", "\u2265 16" for a bound, "no bound"; "-" where its code is
// not in the listing.
QString StackCellText(const std::optional<StackFigure>& figure) {
    // No figure and no bound are different answers: the first means that the routine's code is not
    // there to be measured, the second that it was and no limit was found.
    if (!figure) return QStringLiteral("-");
    switch (figure->certainty) {
        case StackCertainty::Exact:
            return QString::number(figure->value);
        case StackCertainty::Bound:
            return QStringLiteral("\u2265 ") + QString::number(figure->value);
        case StackCertainty::Unbounded:
            // The value has no meaning without a bound, so it is not shown; the return below gives
            // the text.
            break;
    }
    return QStringLiteral("no bound");
}

bool Occupies(const VariableItem& variable, std::uint32_t address) {
    // The range is half open: a variable at 0x100 of size 4 holds 0x100 to 0x103, and one of size
    // 0 holds no address. The sum is made in 64 bits because 0xFFFFFFFC + 8 would wrap to 4 in 32
    // and the variable would seem to hold nothing.
    return address >= variable.address &&
           std::uint64_t(address) < std::uint64_t(variable.address) + variable.size;
}

// The columns of a view whose headers are the engine's.
template <std::size_t Count>
std::vector<ViewColumn> ColumnsOf(const std::array<std::string, Count>& headers, int sizeColumn) {
    std::vector<ViewColumn> columns;
    // Of these columns just the size one starts with the largest value. They carry no tooltip of
    // their own, so headerData() gives them the general one about ordering.
    for (std::size_t c = 0; c < Count; ++c) columns.push_back({headers[c], int(c) == sizeColumn});
    return columns;
}

std::vector<ViewColumn> ProgramColumns(ProgramTable table) {
    // The common columns come first and the stack's are appended, so an index from
    // ProgramColumnCount on means a stack column. data() relies on this.
    std::vector<ViewColumn> columns = ColumnsOf(ProgramTableHeaders, ProgramSizeColumn);
    if (table == ProgramTable::Constants) return columns;
    // The frame column must be added before the stack column, as RoutineFrameColumn and
    // RoutineStackColumn are used as indexes into this list.
    columns.push_back({RoutineStackOrderNames[0], true,
                       "What the routine's own instructions put on the stack at their deepest: bytes on "
                       "dsPIC/PIC24 and PIC32, the levels of its PUSH instructions on PIC18 (routines of the "
                       "hardware stack have no frame otherwise). A click orders by it"});
    columns.push_back(
        {RoutineStackOrderNames[1], true,
         "The stack the routine needs at its deepest: in levels, the return addresses its deepest "
         "chain of calls pushes (0 for a routine that calls nothing); in bytes, its frame and the "
         "worst of its calls, each with its return address. \u2265 is a bound (a call through a "
         "pointer below it); no bound: a recursion or a rewrite of the return stack. A click "
         "orders by it, the deepest first"});
    return columns;
}

}  // namespace

std::string ViewName(TableView view) {
    switch (view) {
        case TableView::Variables:
            return "Variables";
        case TableView::Routines:
            return "Routines";
        case TableView::Constants:
            return "Constants";
    }
    // Reached just for a value that is not one of the enumerators, which a cast from an integer
    // can produce.
    return "";
}

std::string RowNoun(TableView view) {
    switch (view) {
        case TableView::Variables:
            return "variable";
        case TableView::Routines:
            return "routine";
        case TableView::Constants:
            return "constant";
    }
    return "";
}

UnitViewModel::UnitViewModel(TableView view, std::vector<ViewColumn> columns,
                             std::vector<int> yieldingColumns, QObject* parent)
    : QAbstractTableModel(parent),
      view_(view),
      columns_(std::move(columns)),
      yieldingColumns_(std::move(yieldingColumns)) {}

// A column the view does not have falls back to the first one. An unchanged order returns early,
// which spares the sort and the model reset.
void UnitViewModel::setOrder(int column, bool reversed) {
    if (column < 0 || column >= int(columns_.size())) column = 0;
    if (column == orderColumn_ && reversed == reversed_) return;
    orderColumn_ = column;
    reversed_ = reversed;
    refill();
}

Qt::SortOrder UnitViewModel::usualDirection(int column) const {
    // A column outside the view counts as an ordinary one and gives the ascending direction.
    const bool largestFirst =
        column >= 0 && column < int(columns_.size()) && columns_[std::size_t(column)].largestFirst;
    return largestFirst ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void UnitViewModel::setNameFilter(const std::string& text) {
    if (text == nameFilter_) return;
    nameFilter_ = text;
    // A new filter leaves the order of the unit's rows alone, so filtering again is enough and
    // nothing is sorted.
    refilter();
}

void UnitViewModel::setAddressFilter(std::optional<std::uint32_t> address) {
    // Views of routines and constants ignore the call, so their address filter stays empty; the
    // shared countText() and emptyText() can test it without asking which view they serve.
    if (view_ != TableView::Variables || address == addressFilter_) return;
    addressFilter_ = address;
    refilter();
}

// To be called when the unit's rows or their order changed. Sorting comes first because the shown
// rows are picked from the unit's rows in the order these have.
void UnitViewModel::refill() {
    sortUnitRows();
    refilter();
}

void UnitViewModel::refilter() {
    // The number of rows and their places may both change, so the model is reset as a whole; views
    // lose their selection and persistent indexes by it and have to find their row again, for
    // example with rowOf().
    beginResetModel();
    filterRows();
    endResetModel();
    // Sent after the reset has ended, so that a listener asking for counts or rows gets the new
    // ones.
    emit rowsChanged();
}

std::string UnitViewModel::countText() const {
    if (!analysis()) return "";
    const std::string all = CountText(unitRowCount(), RowNoun(view_).c_str());
    // Without a filter the text is "12 variables", with one "3 of 12 variables". A filter that
    // keeps every row still reads "12 of 12 variables", which shows that it is set.
    if (nameFilter_.empty() && !addressFilter_) return all;
    return std::to_string(shownRowCount()) + " of " + all;
}

std::string UnitViewModel::emptyText() const {
    const SharedAnalysis& shown = analysis();
    // Empty when there is nothing to explain: no analysis, or rows on show.
    if (!shown || shownRowCount() > 0) return "";
    // The address is blamed just when the unit has rows that it could have hidden. For a unit
    // without rows the reasons below, about the section and the unit, are the true ones.
    if (unitRowCount() > 0 && addressFilter_) {
        const std::string at = "No variable of this unit lies at " + AddressText(*addressFilter_);
        return nameFilter_.empty() ? at + "." : at + " with \"" + nameFilter_ + "\" in its name.";
    }
    const AnalysisTables& tables = shown->tables;
    const bool unitHasEntries = unitRowCount() > 0;
    switch (view_) {
        case TableView::Variables:
            return EmptyViewText("variable", tables.variablesTitleFound, !tables.variables.empty(),
                                 unitHasEntries, nameFilter_);
        case TableView::Routines:
            return EmptyViewText("routine", tables.routinesTitleFound, !tables.routines.empty(),
                                 unitHasEntries, nameFilter_);
        case TableView::Constants:
            // Constants share the return after the switch, which also serves as the function's
            // closing one.
            break;
    }
    return EmptyViewText("constant", tables.constantsTitleFound, !tables.constants.empty(), unitHasEntries,
                         nameFilter_);
}

int UnitViewModel::rowCount(const QModelIndex& parent) const {
    // A table has no rows below a cell, so a valid parent gives 0, as Qt expects of a flat model.
    return parent.isValid() ? 0 : int(shownRowCount());
}

int UnitViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant UnitViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
    const ViewColumn& column = columns_[std::size_t(section)];
    if (role == Qt::DisplayRole) return ToQt(column.header);
    if (role == Qt::TextAlignmentRole) return CellAlignment;
    if (role == Qt::ToolTipRole)
        return column.toolTip ? QString::fromUtf8(column.toolTip)
                              : QStringLiteral("Order by this column; a second click reverses the order");
    return {};
}

Qt::ItemFlags UnitViewModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

VariableTableModel::VariableTableModel(QObject* parent)
    : ViewRowsModel(TableView::Variables, ColumnsOf(VariableTableHeaders, SizeColumn),
                    {RoutineColumn, UnitColumn}, parent) {}

void VariableTableModel::show(SharedAnalysis analysis, const std::string& unit) {
    // The rows are made from the analysis given, whatever it holds: an analysis without
    // variables gives no rows, never the rows of the one before.
    rowsOfUnit() = AnalysisRows<VariableRow>::of(std::move(analysis), [&unit](const ListingAnalysis& shown) {
        // The rows point into the tables of this analysis, which the AnalysisRows value keeps
        // alive with them. The lambda runs within of(), so holding the unit by reference is fine.
        return VariableRowsOf(shown.tables, unit);
    });
    // Until this resets the model, the shown rows are still those of the previous unit. They hold
    // their own analysis, so the assignment above does not leave them dangling.
    refill();
}

// Sorts every row of the unit, hidden ones included, so that a later change of filter finds them
// in order.
void VariableTableModel::sortUnitRows() {
    // A reference is enough, since reorder() hands out just the vector of rows and leaves the
    // analysis in its place.
    const SharedAnalysis& analysis = unitRows().analysis();
    const VariableOrder sortOrder = order();
    rowsOfUnit().reorder([this, &analysis, sortOrder](std::vector<VariableRow>& rows) {
        // With the analysis's ranks of the texts, where the rows have one.
        if (analysis) {
            SortVariableRows(rows, sortOrder, analysis->tables);
        } else {
            SortVariableRows(rows, sortOrder);
        }
        // The engine's order backwards: equal rows keep their places relative to each other.
        if (reversed()) std::reverse(rows.begin(), rows.end());
    });
}

bool VariableTableModel::keeps(const VariableRow& row, const std::string& upperFilter,
                               std::string& scratch) const {
    // Both filters must let the row pass. The address test comes first, as it is cheaper than
    // making the name upper case.
    if (addressFilter() && !Occupies(*row.variable, *addressFilter())) return false;
    // The filter arrives in upper case, so the search ignores case. The scratch string is shared
    // by the rows to save an allocation for each; its content lasts until the next call, so the
    // result is searched at once and not kept.
    return upperFilter.empty() ||
           UpperCaseInto(row.variable->name, scratch).find(upperFilter) != std::string_view::npos;
}

TextReport VariableTableModel::report(const std::string& projectFileName, const std::string& unit) const {
    // Made from the model's rows and name filter; this report takes no address, which is why the
    // title is completed below.
    TextReport report = VariablesReport(projectFileName, unit, rows(), nameFilter());
    if (addressFilter()) {
        // The title, also the report's first line, says which rows the table shows.
        report.title += ", at address " + AddressText(*addressFilter());
        if (!report.lines.empty()) report.lines.front() = report.title;
    }
    return report;
}

std::string VariableTableModel::longestText(int column) const {
    // The unit's rows are measured, not the shown ones, so that a column keeps its width while the
    // user types a filter. An empty result means that no text of the column asks for room.
    if (column == SizeColumn || column == AddressColumn) {
        // Figures: the largest has the most digits.
        if (unitRows().rows().empty()) return {};
        std::uint64_t largest = 0;
        for (const VariableRow& row : unitRows().rows())
            largest = std::max<std::uint64_t>(
                largest, column == SizeColumn ? row.variable->size : row.variable->address);
        // Sizes 4, 128 and 64 give "128". An address needs the extra step because hexadecimal
        // digits differ in width, so the highest address need not be the widest text.
        return column == SizeColumn ? std::to_string(largest) : WidestAddressText(largest);
    }
    if (column != NameColumn && column != UnitColumn && column != RoutineColumn) return {};
    // The most letters, counted on the tables' own texts: one cell's text made, not every row's.
    std::size_t longest = 0;
    // Points into the unit's rows, which do not change during the loop. It stays null without rows
    // or when the texts are all empty, and the result is then empty too.
    const VariableRow* longestRow = nullptr;
    for (const VariableRow& row : unitRows().rows()) {
        const std::size_t length = column == NameColumn   ? row.variable->name.size()
                                   : column == UnitColumn ? row.variable->unit.size()
                                                          : RoutineText(row.variable->routine).size();
        // Among equally long texts the first is kept. Characters are counted, not pixels, so in a
        // proportional font the result is an estimate of the widest cell.
        if (length > longest) {
            longest = length;
            longestRow = &row;
        }
    }
    return longestRow ? CellText(*longestRow, VariableColumn(column)) : std::string();
}

int VariableTableModel::rowOf(const VariableItem* variable) const {
    const auto& rows = shownRows().rows();
    // Compared by address, so two variables of the same name are told apart. A variable that is
    // filtered out, or that belongs to another analysis, gives -1.
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [variable](const VariableRow& row) { return row.variable == variable; });
    return found == rows.end() ? -1 : int(found - rows.begin());
}

QVariant VariableTableModel::data(const QModelIndex& index, int role) const {
    // Turns away an invalid index or one of another model; the row can then be used as an index
    // without a further test.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role == Qt::DisplayRole) {
        return ToQt(CellText(shownRows()[std::size_t(index.row())], VariableColumn(index.column())));
    }
    if (role == Qt::TextAlignmentRole) return CellAlignment;
    return {};
}

ProgramTableModel::ProgramTableModel(ProgramTable table, QObject* parent)
    : ViewRowsModel(table == ProgramTable::Routines ? TableView::Routines : TableView::Constants,
                    ProgramColumns(table), {ProgramUnitColumn}, parent),
      table_(table) {}

void ProgramTableModel::show(SharedAnalysis analysis, const std::string& unit) {
    // Without a call graph the stack columns of the routines stay empty and ordering by them gives
    // the order by name.
    show(std::move(analysis), nullptr, unit);
}

void ProgramTableModel::show(SharedAnalysis analysis, SharedCallGraph calls, const std::string& unit) {
    // The graph is of the same load as the analysis, and goes with it.
    calls_ = table_ == ProgramTable::Routines && analysis ? std::move(calls) : nullptr;
    // The analysis is moved away here, so the test of it for calls_ has to come before: a
    // moved-from pointer is null, and the graph would be dropped each time.
    rowsOfUnit() = AnalysisRows<ProgramRow>::of(
        std::move(analysis),
        [this, &unit](const ListingAnalysis& shown) { return ProgramRowsOf(shown.tables, table_, unit); });
    refill();
}

void ProgramTableModel::sortUnitRows() {
    const int column = orderColumn();
    rowsOfUnit().reorder([this, column](std::vector<ProgramRow>& rows) {
        // The stack's orders are the engine's too; without a graph the rows keep the order by name.
        if (column == RoutineFrameColumn || column == RoutineStackColumn) {
            // Sorted by name first, whatever order the rows had before: it is the final order
            // without a graph, and otherwise gives SortRoutineRows() the same starting point each
            // time.
            SortProgramRows(rows, ProgramOrder::Name);
            if (calls_)
                SortRoutineRows(
                    rows, *calls_,
                    column == RoutineFrameColumn ? RoutineStackOrder::Frame : RoutineStackOrder::Stack);
        } else {
            SortProgramRows(rows, order());
        }
        // Applies to the stack orders as well, and to the order by name that stands in for them
        // when there is no graph.
        if (reversed()) std::reverse(rows.begin(), rows.end());
    });
}

bool ProgramTableModel::keeps(const ProgramRow& row, const std::string& upperFilter,
                              std::string& scratch) const {
    // No address is tested, since this view takes no address filter. An empty name filter needs no
    // case of its own: an empty text is found at position 0 of every name, so the row is kept.
    return UpperCaseInto(row.name, scratch).find(upperFilter) != std::string_view::npos;
}

TextReport ProgramTableModel::report(const std::string& projectFileName, const std::string& unit) const {
    return ProgramReport(projectFileName, table_, unit, rows(), nameFilter());
}

std::string ProgramTableModel::longestText(int column) const {
    // "no bound" is the widest text a stack cell has.
    if (column == RoutineStackColumn && calls_) {
        // One unbounded routine settles the width. If the unit has none, the result is empty and
        // the figures, being short, ask for no room of their own. The frame column ends in an
        // empty result too, further down.
        for (const ProgramRow& row : unitRows().rows()) {
            const std::optional<StackFigure> figure = RoutineStackFigure(*calls_, row);
            if (figure && figure->certainty == StackCertainty::Unbounded) return "no bound";
        }
        return {};
    }
    if (column == ProgramSizeColumn || column == ProgramAddressColumn) {
        if (unitRows().rows().empty()) return {};
        std::uint64_t largest = 0;
        // Rows without a figure do not take part in the maximum; they are noted here, as their
        // replacement text may be longer than the largest number.
        bool unknown = false;
        for (const ProgramRow& row : unitRows().rows()) {
            // The address is brought to the 64 bits of the size, so that one loop serves both
            // columns.
            const std::optional<std::uint64_t> value =
                column == ProgramSizeColumn
                    ? row.size
                    : (row.address ? std::optional<std::uint64_t>(*row.address) : std::nullopt);
            if (value) {
                largest = std::max(largest, *value);
            } else {
                unknown = true;
            }
        }
        std::string widest =
            column == ProgramSizeColumn ? std::to_string(largest) : WidestAddressText(largest);
        // A figure the listing does not give reads as such, and the column has room for it.
        const std::string unknownText =
            column == ProgramSizeColumn ? ProgramSizeText(std::nullopt) : ProgramAddressText(std::nullopt);
        // With sizes 12 and 900 and one unknown, the result is "900" unless the text for an
        // unknown size has more than three characters.
        if (unknown && unknownText.size() > widest.size()) widest = unknownText;
        return widest;
    }
    if (column != ProgramNameColumn && column != ProgramUnitColumn) return {};
    std::size_t longest = 0;
    const ProgramRow* longestRow = nullptr;
    for (const ProgramRow& row : unitRows().rows()) {
        const std::size_t length = column == ProgramNameColumn ? row.name.size() : row.unit.size();
        // Starts from 0 with a strict comparison, so a column of empty texts leaves the pointer
        // null and gives an empty result.
        if (length > longest) {
            longest = length;
            longestRow = &row;
        }
    }
    return longestRow ? ProgramCellText(*longestRow, ProgramColumn(column)) : std::string();
}

int ProgramTableModel::rowOf(std::string_view name) const {
    const auto& rows = shownRows().rows();
    const auto found = std::find_if(rows.begin(), rows.end(), [name](const ProgramRow& row) {
        // Place and length of the text are compared, not its letters. Equal names of different
        // entries stay apart this way, but the argument must be a view into the tables of the
        // analysis shown, as TreemapView::choiceChanged() sends it; a copy of the name finds
        // nothing and gives -1.
        return row.name.data() == name.data() && row.name.size() == name.size();
    });
    return found == rows.end() ? -1 : int(found - rows.begin());
}

bool ProgramTableModel::showsFrames() const {
    if (!calls_) return false;
    // In bytes a frame is a meaningful figure even when it is 0. In levels the column is worth
    // showing when at least one routine has a frame.
    if (calls_->stack.unit == StackUnit::Bytes) return true;
    // The whole graph is searched, not the rows of the unit, so the answer stays the same from
    // unit to unit of a project.
    return std::any_of(calls_->nodes.begin(), calls_->nodes.end(),
                       [](const CallNode& node) { return node.frame > 0; });
}

std::optional<std::uint32_t> ProgramTableModel::nodeAt(int row) const {
    // The row counts among the shown rows, so it is valid until the next order, filter or unit;
    // the node can be kept across those and turned back with rowOfNode().
    if (!calls_ || row < 0 || std::size_t(row) >= shownRows().size()) return std::nullopt;
    return CallNodeOfRoutine(*calls_, shownRows()[std::size_t(row)]);
}

int ProgramTableModel::rowOfNode(std::uint32_t node) const {
    if (!calls_) return -1;
    // Searches the shown rows one by one, so a routine that the filter hides or that lies in
    // another unit gives -1.
    for (std::size_t row = 0; row < shownRows().size(); ++row) {
        if (CallNodeOfRoutine(*calls_, shownRows()[row]) == node) return int(row);
    }
    return -1;
}

QVariant ProgramTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const ProgramRow& row = shownRows()[std::size_t(index.row())];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) return CellAlignment;
    // These columns come from the row itself; the ones after them need the call graph. The table
    // of constants has no columns beyond this point.
    if (column < ProgramColumnCount)
        return role == Qt::DisplayRole ? ToQt(ProgramCellText(row, ProgramColumn(column))) : QVariant();
    // The stack's columns: empty without a call graph.
    if (!calls_) return {};
    if (column == RoutineFrameColumn) {
        if (role != Qt::DisplayRole) return {};
        // No frame leaves the cell empty, while a frame of 0 is shown as "0".
        const std::optional<std::uint64_t> frame = RoutineFrame(*calls_, row);
        return frame ? QString::number(*frame) : QString();
    }
    const std::optional<StackFigure> figure = RoutineStackFigure(*calls_, row);
    if (role == Qt::DisplayRole) return StackCellText(figure);
    if (role == Qt::ToolTipRole)
        return figure ? ToQt(StackFigureText(*figure, calls_->stack.unit))
                      : QStringLiteral("Its code is not in the listing's code part");
    return {};
}

}  // namespace kavrel
