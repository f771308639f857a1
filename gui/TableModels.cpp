// Item models of the main window's tables: the unit list and the views of the selected unit.
#include "gui/TableModels.h"

#include "core/reports/CallReports.h"
#include "core/text/ByteText.h"
#include "gui/Application.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace kavrel {

namespace {

// Every cell is drawn as the table's texts are laid out in the reports: from the left.
const QVariant CellAlignment = QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
// Except the unit list's figures, which line up by their last digit.
const QVariant FigureAlignment = QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));

// An object rather than a literal, because unitAt returns a reference and what it refers to must
// outlive the call.
const std::string NoUnit;

// "1 variable", "2 variables": a count with its noun.
std::string CountText(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The widest text an address column shows for addresses up to `highest`: as many digits, each
// the widest of the hexadecimal ones, so that no address of the column is cut.
std::string WidestAddressText(std::uint64_t highest) {
    // The clamp comes before the cast: narrowed directly, 0x100000000 would wrap to 0 and measure
    // the column by the wrong address.
    std::string text = AddressText(std::uint32_t(std::min<std::uint64_t>(highest, UINT32_MAX)));
    for (char& c : text) {
        // Characters that are not hexadecimal digits stay as AddressText wrote them; a part
        // reading "1A3F" becomes "DDDD". The cast is needed because isxdigit is undefined for
        // negative char values.
        if (std::isxdigit(static_cast<unsigned char>(c))) c = 'D';
    }
    return text;
}

// Why a view of `noun`s shows no row, the likeliest reason first.
std::string EmptyViewText(const std::string& noun, bool listingHasSection, bool listingHasEntries,
                          bool unitHasEntries, const std::string& nameFilter) {
    // The order of the tests matters: a missing section has no entries either, and a section
    // without entries has none for the unit, so each test is meaningful only once those before it
    // have passed. The name filter is blamed last, when the unit does have rows. If nothing
    // applies the text is empty.
    if (!listingHasSection) return "This listing has no " + noun + "s section.";
    if (!listingHasEntries) return "The listing's " + noun + "s section has no entries.";
    if (!unitHasEntries) return "The " + noun + "s section has no entries for this unit.";
    if (!nameFilter.empty()) return "No " + noun + "'s name contains \"" + nameFilter + "\".";
    return "";
}

// A routine's stack as its cell shows it: "4", "\u2265 16" for a bound, "no bound"; "-" where its code is
// not in the listing.
QString StackCellText(const std::optional<StackFigure>& figure) {
    // No figure and no bound are different answers: the first means there is nothing to compute
    // from, the second that the computation found no limit.
    if (!figure) return QStringLiteral("-");
    switch (figure->Certainty) {
        case StackCertainty::Exact:
            return QString::number(figure->Value);
        case StackCertainty::Bound:
            return QStringLiteral("\u2265 ") + QString::number(figure->Value);
        case StackCertainty::Unbounded:
            break;
    }
    return QStringLiteral("no bound");
}

// The range is half-open: a variable at 0x100 of size 4 occupies 0x100 to 0x103, and one of size 0
// occupies nothing. The end is summed in 64 bits because a variable of size 2 at 0xFFFFFFFE ends
// at 0x100000000, which would wrap to 0 in 32 bits and match no address.
bool Occupies(const VariableItem& variable, std::uint32_t address) {
    return address >= variable.Address &&
           std::uint64_t(address) < std::uint64_t(variable.Address) + variable.Size;
}

}  // namespace

// The totals start as an empty table instead of null, and setProject keeps it so, which lets the
// other methods read totals_ without a test.
UnitListModel::UnitListModel(QObject* parent)
    : QAbstractTableModel(parent), totals_(std::make_shared<const UnitTotalsTable>()) {}

// Everything derived from the project is replaced between the begin and the end of one reset, so a
// view never sees the new unit list with the old totals. A null project is allowed and empties the
// table.
void UnitListModel::setProject(SharedProject project) {
    beginResetModel();
    project_ = std::move(project);
    // A project loaded has its listing and its totals, made from that listing's unit list.
    if (project_ && (!project_->listing || !project_->unitTotals)) project_.reset();
    // From here on a held project is known to have both its listing and its totals; units() and
    // data() dereference them on the strength of that.
    totals_ = project_ ? project_->unitTotals : std::make_shared<const UnitTotalsTable>();
    // Both maxima start again from 0, so a small project does not inherit the figures of a larger
    // one before it, and an empty table leaves them at 0.
    largestRam_ = largestRom_ = 0;
    for (const UnitTotals& row : totals_->Rows()) {
        largestRam_ = std::max(largestRam_, row.RamInUse);
        largestRom_ = std::max(largestRom_, UnitRom(row));
    }
    endResetModel();
}

// Returns a reference into the held project, or to a static empty list when there is none. Do not
// keep it across setProject, which may release the project it points into.
const std::vector<std::string>& UnitListModel::units() const {
    static const std::vector<std::string> none;
    return project_ ? project_->listing->unitList : none;
}

// A row outside the list reads as the empty name, so the -1 that rowOf gives for an unknown unit
// can be passed in as it is.
const std::string& UnitListModel::unitAt(int row) const {
    if (row < 0 || std::size_t(row) >= units().size()) return NoUnit;
    return units()[std::size_t(row)];
}

// The match is exact, including case, and the first one counts. The result is -1 when the unit is
// not in the list, as after a change of project.
int UnitListModel::rowOf(const std::string& unit) const {
    const auto& list = units();
    const auto found = std::find(list.begin(), list.end(), unit);
    return found == list.end() ? -1 : int(found - list.begin());
}

// Qt asks for the children of a cell with a valid parent. A table has none, so the answer there
// must be 0, or a view could take each cell for the root of another table.
int UnitListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(units().size());
}

int UnitListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// checkIndex turns away indexes that are invalid, out of range or from another model. The direct
// access to the totals' rows further down depends on it.
QVariant UnitListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) return column == NameColumn ? CellAlignment : FigureAlignment;
    // Only the ROM column has a tool tip, so this test lets through the display role for all
    // columns and the tool tip role for that one. The last line of the method therefore serves the
    // ROM column alone, in either role.
    if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && column == RomColumn)) return {};
    if (column == NameColumn) return ToQt(unitAt(index.row()));
    // Built with the same list, so the rows stand at the same indexes.
    const UnitTotals& totals = totals_->Rows()[std::size_t(index.row())];
    if (column == RamColumn) return QString::number(totals.RamInUse);
    return ToQt(role == Qt::ToolTipRole ? UnitRomToolTip(totals) : UnitRomText(totals));
}

QVariant UnitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::TextAlignmentRole) return section == NameColumn ? CellAlignment : FigureAlignment;
    if (role == Qt::ToolTipRole && section == RomColumn)
        return QStringLiteral(
            "Program memory of the routines and the constants, in the listing's units. The "
            "status bar's ROM used is the whole program as the compiler counts it: also the "
            "vectors, the start-up code and the copying of initial values");
    if (role != Qt::DisplayRole) return {};
    if (section == RamColumn) return QStringLiteral("RAM");
    if (section == RomColumn) return QStringLiteral("ROM");
    return ToQt(UnitListHeader);
}

Qt::ItemFlags UnitListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

VariableTableModel::VariableTableModel(QObject* parent) : UnitViewModel(parent) {}

// Sorting must come before filtering, since applyFilters copies the rows in the order it finds
// them. The order and the filters set earlier stay in force for the new unit. Until applyFilters
// runs its reset, shown_ still holds the former rows, so the model stays consistent for its views.
void VariableTableModel::show(SharedAnalysis analysis, const std::string& unit) {
    // The rows are made from the analysis given, whatever it holds: an analysis without
    // variables gives no rows, never the rows of the one before.
    unitRows_ = AnalysisRows<VariableRow>::Of(std::move(analysis), [&unit](const ListingAnalysis& shown) {
        return VariableRowsOf(shown.tables, unit);
    });
    sortUnitRows();
    applyFilters();
}

// The early return avoids a model reset, which would cost the view its selection and current cell
// for nothing. On a real change the filters must run again too, because shown_ is a separate set
// of rows that does not follow the sorting of unitRows_.
void VariableTableModel::setOrder(int column, bool reversed) {
    const VariableOrder order = OrderFromItemIndex(column);
    if (order == order_ && reversed == reversed_) return;
    order_ = order;
    reversed_ = reversed;
    sortUnitRows();
    applyFilters();
}

Qt::SortOrder VariableTableModel::usualDirection(int column) const {
    // Sizes run from the largest down; every other column from the least up.
    return column == SizeColumn ? Qt::DescendingOrder : Qt::AscendingOrder;
}

// An empty text lifts the filter. No sorting is needed here, as filtering leaves the order of the
// rows alone.
void VariableTableModel::setNameFilter(const std::string& text) {
    if (text == nameFilter_) return;
    nameFilter_ = text;
    applyFilters();
}

// No value lifts the filter. Address 0 is a filter like any other, which is why an optional is
// used and not a special number.
void VariableTableModel::setAddressFilter(std::optional<std::uint32_t> address) {
    if (address == addressFilter_) return;
    addressFilter_ = address;
    applyFilters();
}

void VariableTableModel::sortUnitRows() {
    const SharedAnalysis& analysis = unitRows_.analysis();
    unitRows_.reorder([this, &analysis](std::vector<VariableRow>& rows) {
        // With the analysis's ranks of the texts, where the rows have one.
        if (analysis) {
            SortVariableRows(rows, order_, analysis->tables);
        } else {
            SortVariableRows(rows, order_);
        }
        // The engine's order backwards: equal rows keep their places relative to each other.
        if (reversed_) std::reverse(rows.begin(), rows.end());
    });
}

// The one place where shown_ changes, and so the one that resets the model. It starts from the
// unit's full rows each time, not from those shown, so a loosened filter brings rows back.
// rowsChanged is emitted after the reset has ended, when listeners can already read the new rows
// and counts.
void VariableTableModel::applyFilters() {
    beginResetModel();
    if (nameFilter_.empty() && !addressFilter_) {
        shown_ = unitRows_;
    } else {
        // The rows keep the table's order; only those under both filters stay.
        const std::string upperFilter = UpperCase(nameFilter_);
        // One buffer serves all rows, to spare an allocation for each name. The upper-case text in
        // it lasts only until the next row, so it is searched at once. A filter "cnt" becomes
        // "CNT" and finds "rxCnt1".
        std::string upperName;
        shown_ = unitRows_.filtered([&](const VariableRow& row) {
            // Both filters must hold. The address is tested first because it costs two
            // comparisons, against a conversion and a search for the name; with an empty name
            // filter it decides alone.
            if (addressFilter_ && !Occupies(*row.variable, *addressFilter_)) return false;
            return upperFilter.empty() ||
                   UpperCaseInto(row.variable->Name, upperName).find(upperFilter) != std::string_view::npos;
        });
    }
    endResetModel();
    emit rowsChanged();
}

// Without an analysis there is no text at all, while an analysis with no rows for the unit gives
// "0 variables". The noun follows the total, not the rows shown: "1 of 12 variables", but "0 of 1
// variable".
std::string VariableTableModel::countText() const {
    if (!unitRows_.analysis()) return "";
    const std::string all = CountText(unitRows_.size(), "variable");
    if (nameFilter_.empty() && !addressFilter_) return all;
    return std::to_string(shown_.size()) + " of " + all;
}

// The report takes the rows as shown, so it follows the current order and both filters. The name
// filter is handed to the report's maker; the address filter is added here afterwards.
TextReport VariableTableModel::report(const std::string& projectFileName, const std::string& unit) const {
    TextReport report = VariablesReport(projectFileName, unit, shown_.rows(), nameFilter_);
    if (addressFilter_) {
        // The title, also the report's first line, says which rows the table shows.
        report.Title += ", at address " + AddressText(*addressFilter_);
        // The first line is a copy of the title and has to be replaced as well. front() on an
        // empty list would be undefined, hence the test.
        if (!report.Lines.empty()) report.Lines.front() = report.Title;
    }
    return report;
}

// Measures the unit's full rows, not the filtered ones, so the result stays the same while the
// user types a filter. It is empty when the unit has no rows or the column is not one of those
// handled.
std::string VariableTableModel::longestText(int column) const {
    if (column == SizeColumn || column == AddressColumn) {
        // Figures: the largest has the most digits.
        if (unitRows_.rows().empty()) return {};
        // For sizes 8, 120 and 16 the largest is 120 and the text "120". Addresses go through
        // WidestAddressText instead, since the digits of the highest address need not be the
        // widest to draw.
        std::uint64_t largest = 0;
        for (const VariableRow& row : unitRows_.rows())
            largest = std::max<std::uint64_t>(
                largest, column == SizeColumn ? row.variable->Size : row.variable->Address);
        return column == SizeColumn ? std::to_string(largest) : WidestAddressText(largest);
    }
    if (column != NameColumn && column != UnitColumn && column != ProcedureColumn) return {};
    // The most letters, counted on the tables' own texts: one cell's text made, not every row's.
    std::size_t longest = 0;
    // The strict comparison below keeps the first of equally long texts. If every text is empty
    // the pointer stays null and the result is empty. The pointer is good only while unitRows_ is
    // not reordered or replaced.
    const VariableRow* longestRow = nullptr;
    for (const VariableRow& row : unitRows_.rows()) {
        const std::size_t length = column == NameColumn   ? row.variable->Name.size()
                                   : column == UnitColumn ? row.variable->Module.size()
                                                          : ProcedureText(row.variable->Procedure).size();
        if (length > longest) {
            longest = length;
            longestRow = &row;
        }
    }
    return longestRow ? CellText(*longestRow, VariableColumn(column)) : std::string();
}

std::string VariableTableModel::emptyText() const {
    const SharedAnalysis& analysis = unitRows_.analysis();
    if (!analysis || !shown_.rows().empty()) return "";
    // The address filter is blamed only when the unit has variables it could have hidden. For a
    // unit without any, the more basic reasons of EmptyViewText apply, even with an address set.
    if (!unitRows_.rows().empty() && addressFilter_) {
        const std::string at = "No variable of this unit lies at " + AddressText(*addressFilter_);
        return nameFilter_.empty() ? at + "." : at + " with \"" + nameFilter_ + "\" in its name.";
    }
    return EmptyViewText("variable", analysis->tables.VariablesTitleFound,
                         !analysis->tables.Variables.empty(), !unitRows_.rows().empty(), nameFilter_);
}

// Compares pointers, not names, so two variables of the same name are told apart. The pointer must
// come from the analysis now shown; one from an earlier load is not found. A variable hidden by a
// filter also gives -1.
int VariableTableModel::rowOf(const VariableItem* variable) const {
    const auto& rows = shown_.rows();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [variable](const VariableRow& row) { return row.variable == variable; });
    return found == rows.end() ? -1 : int(found - rows.begin());
}

int VariableTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

int VariableTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : VariableColumnCount;
}

// Texts are made when a cell is asked for, from shown_, whose indexes are the model's rows.
// unitRows_ has other indexes as soon as a filter is set.
QVariant VariableTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role == Qt::DisplayRole) {
        return ToQt(CellText(shown_[std::size_t(index.row())], VariableColumn(index.column())));
    }
    if (role == Qt::TextAlignmentRole) return CellAlignment;
    return {};
}

QVariant VariableTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= VariableColumnCount) return {};
    if (role == Qt::DisplayRole) return ToQt(VariableTableHeaders[std::size_t(section)]);
    if (role == Qt::TextAlignmentRole) return CellAlignment;
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Order by this column; a second click reverses the order");
    return {};
}

Qt::ItemFlags VariableTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

ProgramTableModel::ProgramTableModel(ProgramTable table, QObject* parent)
    : UnitViewModel(parent), table_(table) {}

// Showing without a graph also drops the graph of the previous call, so the stack columns go empty
// instead of keeping figures from another load.
void ProgramTableModel::show(SharedAnalysis analysis, const std::string& unit) {
    show(std::move(analysis), nullptr, unit);
}

void ProgramTableModel::show(SharedAnalysis analysis, SharedCallGraph calls, const std::string& unit) {
    // The graph is of the same load as the analysis, and goes with it.
    calls_ = table_ == ProgramTable::Routines && analysis ? std::move(calls) : nullptr;
    // The analysis is moved away here, so the choice of the graph above, which tests it, has to
    // stay ahead of this statement.
    unitRows_ = AnalysisRows<ProgramRow>::Of(
        std::move(analysis),
        [this, &unit](const ListingAnalysis& shown) { return ProgramRowsOf(shown.tables, table_, unit); });
    sortUnitRows();
    applyFilter();
}

// The valid columns depend on the table: a stack column asked of the constants falls back to the
// name. The comparison is made on the column and not on order_, because sortUnitRows recognises
// the frame and stack orders by orderColumn_ and does not use order_ for them.
void ProgramTableModel::setOrder(int column, bool reversed) {
    if (column < 0 || column >= columnCount()) column = ProgramNameColumn;
    if (column == orderColumn_ && reversed == reversed_) return;
    orderColumn_ = column;
    order_ = ProgramOrderFromItemIndex(column);
    reversed_ = reversed;
    sortUnitRows();
    applyFilter();
}

Qt::SortOrder ProgramTableModel::usualDirection(int column) const {
    // As the variables: sizes (and frames, and the stack) from the largest down, everything else from
    // the least up.
    return column == ProgramSizeColumn || column == RoutineFrameColumn || column == RoutineStackColumn
               ? Qt::DescendingOrder
               : Qt::AscendingOrder;
}

void ProgramTableModel::setNameFilter(const std::string& text) {
    if (text == nameFilter_) return;
    nameFilter_ = text;
    applyFilter();
}

std::string ProgramTableModel::viewName() const {
    return table_ == ProgramTable::Routines ? "Routines" : "Constants";
}

void ProgramTableModel::sortUnitRows() {
    unitRows_.reorder([this](std::vector<ProgramRow>& rows) {
        // The stack's orders are the engine's too; without a graph the rows keep the order by name.
        if (orderColumn_ == RoutineFrameColumn || orderColumn_ == RoutineStackColumn) {
            SortProgramRows(rows, ProgramOrder::Name);
            if (calls_)
                SortRoutineRows(
                    rows, *calls_,
                    orderColumn_ == RoutineFrameColumn ? RoutineStackOrder::Frame : RoutineStackOrder::Stack);
        } else {
            SortProgramRows(rows, order_);
        }
        // Applies to whichever order was made above, including the order by name that stands in
        // for a stack order when there is no graph.
        if (reversed_) std::reverse(rows.begin(), rows.end());
    });
}

// Works as the variables' filters do: from the full rows each time, inside one reset, with the
// signal last.
void ProgramTableModel::applyFilter() {
    beginResetModel();
    if (nameFilter_.empty()) {
        shown_ = unitRows_;
    } else {
        // The name as the view shows it ("main", not "_main") is the one searched.
        const std::string upperFilter = UpperCase(nameFilter_);
        std::string upperName;
        shown_ = unitRows_.filtered([&](const ProgramRow& row) {
            return UpperCaseInto(row.Name, upperName).find(upperFilter) != std::string_view::npos;
        });
    }
    endResetModel();
    emit rowsChanged();
}

std::string ProgramTableModel::countText() const {
    if (!unitRows_.analysis()) return "";
    const std::string all =
        CountText(unitRows_.size(), table_ == ProgramTable::Routines ? "routine" : "constant");
    if (nameFilter_.empty()) return all;
    return std::to_string(shown_.size()) + " of " + all;
}

TextReport ProgramTableModel::report(const std::string& projectFileName, const std::string& unit) const {
    return ProgramReport(projectFileName, table_, unit, shown_.rows(), nameFilter_);
}

std::string ProgramTableModel::longestText(int column) const {
    // "no bound" is the widest text a stack cell has.
    if (column == RoutineStackColumn && calls_) {
        // One unbounded routine settles the answer. An empty result means only that no row reads
        // "no bound"; the cells may still hold numbers.
        for (const ProgramRow& row : unitRows_.rows()) {
            const std::optional<StackFigure> figure = RoutineStackFigure(*calls_, row);
            if (figure && figure->Certainty == StackCertainty::Unbounded) return "no bound";
        }
        return {};
    }
    if (column == ProgramSizeColumn || column == ProgramAddressColumn) {
        if (unitRows_.rows().empty()) return {};
        std::uint64_t largest = 0;
        bool unknown = false;
        for (const ProgramRow& row : unitRows_.rows()) {
            // The address is converted to a 64-bit optional so that both arms of the choice have
            // one type and the largest value is found the same way for either column.
            const std::optional<std::uint64_t> value =
                column == ProgramSizeColumn
                    ? row.Size
                    : (row.Address ? std::optional<std::uint64_t>(*row.Address) : std::nullopt);
            if (value) {
                largest = std::max(largest, *value);
            } else {
                unknown = true;
            }
        }
        // When no row has a known value, largest is still 0 and this is the text for 0; the text
        // for an unknown figure then replaces it if it is longer.
        std::string widest =
            column == ProgramSizeColumn ? std::to_string(largest) : WidestAddressText(largest);
        // A figure the listing does not give reads as such, and the column has room for it.
        const std::string unknownText =
            column == ProgramSizeColumn ? ProgramSizeText(std::nullopt) : ProgramAddressText(std::nullopt);
        if (unknown && unknownText.size() > widest.size()) widest = unknownText;
        return widest;
    }
    if (column != ProgramNameColumn && column != ProgramUnitColumn) return {};
    std::size_t longest = 0;
    const ProgramRow* longestRow = nullptr;
    for (const ProgramRow& row : unitRows_.rows()) {
        const std::size_t length = column == ProgramNameColumn ? row.Name.size() : row.Module.size();
        if (length > longest) {
            longest = length;
            longestRow = &row;
        }
    }
    return longestRow ? ProgramCellText(*longestRow, ProgramColumn(column)) : std::string();
}

// As there is no address filter here, the general reasons cover every case. Which section they
// speak of follows the table.
std::string ProgramTableModel::emptyText() const {
    const SharedAnalysis& analysis = unitRows_.analysis();
    if (!analysis || !shown_.rows().empty()) return "";
    const AnalysisTables& tables = analysis->tables;
    if (table_ == ProgramTable::Routines)
        return EmptyViewText("routine", tables.RoutinesTitleFound, !tables.Procedures.empty(),
                             !unitRows_.rows().empty(), nameFilter_);
    return EmptyViewText("constant", tables.ConstantsTitleFound, !tables.Constants.empty(),
                         !unitRows_.rows().empty(), nameFilter_);
}

// Compares where the characters lie, not what they say, so two routines of the same name remain
// distinct. The caller must pass a view taken from the same analysis; equal text stored elsewhere
// gives -1. The size is compared too, since a shorter view can begin at the same place.
int ProgramTableModel::rowOf(std::string_view name) const {
    const auto& rows = shown_.rows();
    const auto found = std::find_if(rows.begin(), rows.end(), [name](const ProgramRow& row) {
        return row.Name.data() == name.data() && row.Name.size() == name.size();
    });
    return found == rows.end() ? -1 : int(found - rows.begin());
}

// Where the stack is counted in bytes, frames count as shown even if all are 0. In other units at
// least one routine must have a frame. The whole graph is searched, not the unit's rows, so the
// answer does not change from unit to unit.
bool ProgramTableModel::showsFrames() const {
    if (!calls_) return false;
    if (calls_->Stack.Unit == StackUnit::Bytes) return true;
    return std::any_of(calls_->Nodes.begin(), calls_->Nodes.end(),
                       [](const CallNode& node) { return node.Frame > 0; });
}

// The row counts among the rows shown, so the same number can mean another routine after a sort or
// a filter. Keep the node, not the row, across such a change, and go back with rowOfNode.
std::optional<std::uint32_t> ProgramTableModel::nodeAt(int row) const {
    if (!calls_ || row < 0 || std::size_t(row) >= shown_.size()) return std::nullopt;
    return CallNodeOfRoutine(*calls_, shown_[std::size_t(row)]);
}

// Gives -1 without a graph, and also for a routine that exists but is hidden by the filter or
// belongs to another unit.
int ProgramTableModel::rowOfNode(std::uint32_t node) const {
    if (!calls_) return -1;
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        if (CallNodeOfRoutine(*calls_, shown_[row]) == node) return int(row);
    }
    return -1;
}

int ProgramTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

// setOrder and headerData take their limits from this count, and data does through checkIndex.
// That keeps the constants clear of the frame and stack columns.
int ProgramTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return table_ == ProgramTable::Routines ? int(RoutineColumnCount) : int(ProgramColumnCount);
}

QVariant ProgramTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const ProgramRow& row = shown_[std::size_t(index.row())];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) return CellAlignment;
    // Returns for every role, so the code below deals with the two stack columns alone.
    if (column < ProgramColumnCount)
        return role == Qt::DisplayRole ? ToQt(ProgramCellText(row, ProgramColumn(column))) : QVariant();
    // The stack's columns: empty without a call graph.
    if (!calls_) return {};
    if (column == RoutineFrameColumn) {
        if (role != Qt::DisplayRole) return {};
        // An unknown frame leaves the cell empty, while a frame of 0 is shown as "0".
        const std::optional<std::uint64_t> frame = RoutineFrame(*calls_, row);
        return frame ? QString::number(*frame) : QString();
    }
    const std::optional<StackFigure> figure = RoutineStackFigure(*calls_, row);
    if (role == Qt::DisplayRole) return StackCellText(figure);
    if (role == Qt::ToolTipRole)
        return figure ? ToQt(StackFigureText(*figure, calls_->Stack.Unit))
                      : QStringLiteral("Its code is not in the listing's code part");
    return {};
}

// Each stack column returns from its own branch for every role. Falling through would index
// ProgramTableHeaders, at the end, with a section beyond the columns the two tables share.
QVariant ProgramTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::TextAlignmentRole) return CellAlignment;
    if (section == RoutineFrameColumn) {
        if (role == Qt::DisplayRole) return QStringLiteral("Frame");
        if (role == Qt::ToolTipRole)
            return QStringLiteral(
                "What the routine's own instructions put on the stack at their deepest: bytes on "
                "dsPIC/PIC24 and PIC32, the levels of its PUSH instructions on PIC18 (routines of the "
                "hardware stack have no frame otherwise). A click orders by it");
        return {};
    }
    if (section == RoutineStackColumn) {
        if (role == Qt::DisplayRole) return QStringLiteral("Stack");
        if (role == Qt::ToolTipRole)
            return QStringLiteral(
                "The stack the routine needs at its deepest: in levels, the return addresses its deepest "
                "chain of calls pushes (0 for a routine that calls nothing); in bytes, its frame and the "
                "worst of its calls, each with its return address. \u2265 is a bound (a call through a "
                "pointer below it); no bound: a recursion or a rewrite of the return stack. A click "
                "orders by it, the deepest first");
        return {};
    }
    if (role == Qt::DisplayRole) return ToQt(ProgramTableHeaders[std::size_t(section)]);
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Order by this column; a second click reverses the order");
    return {};
}

Qt::ItemFlags ProgramTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace kavrel
