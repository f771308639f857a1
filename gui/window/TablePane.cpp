// The main window's right pane: the views of the selected unit (its variables, routines or
// constants) with their tab bar, orders, filters, count and buttons.
#include "gui/window/TablePane.h"

#include "core/reports/CallReports.h"
#include "core/reports/ProgramRows.h"
#include "core/reports/VariableRows.h"
#include "gui/models/UnitListModel.h"
#include "gui/models/UnitViewModel.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/CellTable.h"
#include "gui/widgets/OrderGroup.h"
#include "gui/widgets/PaneControls.h"
#include "gui/window/CallsPane.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace kavrel {

namespace {

// An order group's items: the orders' names, each with its mnemonic at the first of its letter.
template <typename... Names>
std::vector<std::string> OrderCaptions(std::string_view mnemonics, const Names&... names) {
    // All the name lists are joined first, and then letter i of the mnemonics goes to caption i.
    // The search minds letter case: with 'd', "End" becomes "En&d". A caption without its letter,
    // or beyond the last letter, stays unmarked.
    std::vector<std::string> captions;
    (captions.insert(captions.end(), names.begin(), names.end()), ...);
    for (std::size_t i = 0; i < captions.size() && i < mnemonics.size(); ++i) {
        const std::size_t at = captions[i].find(mnemonics[i]);
        if (at != std::string::npos) captions[i].insert(at, "&");
    }
    return captions;
}
const std::vector<std::string> VariableOrderCaptions = OrderCaptions("NSAdPO", VariableOrderNames);
const std::vector<std::string> ProgramOrderCaptions = OrderCaptions("NSAd", ProgramOrderNames);
// The letters run on over the joined list, so the stack orders take theirs after the program
// orders have used up their own.
const std::vector<std::string> RoutineOrderCaptions =
    OrderCaptions("NSAdek", ProgramOrderNames, RoutineStackOrderNames);
// Listed in the order of the TableView values, which serve as the index here and in the arrays of
// models, tables, widths and orders.
const char* const TableNames[TableViewCount] = {"variableTable", "routineTable", "constantTable"};
// The least a column of units or procedures is narrowed to when the table is short of room.
constexpr int LeastTextColumnWidth = 60;

// Builds one view's table. The model is set here, before the constructor connects to the table's
// selection model, since setting a model is what creates the selection model those connections
// need.
CellTable* ViewTable(const char* name, UnitViewModel* model, QWidget* parent) {
    auto* table = new CellTable(parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setModel(model);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setMinimumSize(200, 60);
    QHeaderView* header = table->horizontalHeader();
    // A header click orders the rows; it does not select the column as a table's header does.
    QObject::disconnect(header, &QHeaderView::sectionPressed, table, &QTableView::selectColumn);
    // Without this, dragging the pressed mouse across the headers would still select columns.
    QObject::disconnect(header, &QHeaderView::sectionEntered, table, nullptr);
    // Only clickable sections send sectionClicked, the signal that brings a header click to
    // chooseOrder.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // A stretched last section would take the spare room that fitColumns gives to the name column.
    header->setStretchLastSection(false);
    // Every column's width is fitted to the table (fitColumns); the user may still drag them.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(40);
    return table;
}

// An order group on a page of its own, at the top: the groups have different heights.
QWidget* OrderPage(OrderGroup* group, QWidget* parent) {
    // The stretch below the group takes up the spare height when a taller group sets the height of
    // the stack.
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

}  // namespace

TablePane::TablePane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tablePane"));
    variableModel_ = new VariableTableModel(this);
    routineModel_ = new ProgramTableModel(ProgramTable::Routines, this);
    constantModel_ = new ProgramTableModel(ProgramTable::Constants, this);
    // The position of each model is its view's TableView value; lookups by view depend on this
    // order.
    models_ = {variableModel_, routineModel_, constantModel_};

    viewBar_ = new QTabBar(this);
    viewBar_->setObjectName(QStringLiteral("viewBar"));
    viewBar_->setExpanding(false);
    viewBar_->setDrawBase(false);
    viewBar_->setAcceptDrops(false);
    tableStack_ = new QStackedWidget(this);
    tableStack_->setObjectName(QStringLiteral("tableStack"));
    // The routines share their page with the pane of the selected routine's calls, below them.
    routineSplit_ = new QSplitter(Qt::Vertical, tableStack_);
    routineSplit_->setObjectName(QStringLiteral("routineSplitter"));
    routineSplit_->setChildrenCollapsible(false);
    callsPane_ = new CallsPane(routineSplit_);
    for (TableView view : TableViews) {
        const std::size_t index = std::size_t(view);
        if (view == TableView::Routines) {
            tables_[index] = ViewTable(TableNames[index], models_[index], routineSplit_);
            // The calls pane was made first and so stands first in the splitter; inserting the
            // table at 0 moves the pane below it. From here on index 0 is the table and index 1
            // the pane, as the stretch factors and setSizes assume.
            routineSplit_->insertWidget(0, tables_[index]);
            routineSplit_->setStretchFactor(0, 1);
            routineSplit_->setStretchFactor(1, 0);
            tableStack_->addWidget(routineSplit_);
        } else {
            tables_[index] = ViewTable(TableNames[index], models_[index], tableStack_);
            tableStack_->addWidget(tables_[index]);
        }
        // Zero means nothing measured in the one list and no width chosen by the user in the
        // other. fitColumns tests for values above zero, and both lists keep one entry for each
        // column of the model.
        contentWidths_[index].assign(std::size_t(models_[index]->columnCount()), 0);
        chosenWidths_[index].assign(std::size_t(models_[index]->columnCount()), 0);
        // Tabs are added in the order of the views, so a tab's index can be cast straight back to
        // a TableView when the user picks it.
        viewBar_->addTab(ToQt(ViewName(view)));
        viewBar_->setTabToolTip(int(index), QStringLiteral("The selected unit's %1 (Ctrl+%2)")
                                                .arg(ToQt(ViewName(view)).toLower())
                                                .arg(int(index) + 1));
    }

    // The address filter, shown only while it holds and the variables are shown.
    addressChip_ = new QFrame(this);
    addressChip_->setObjectName(QStringLiteral("addressFilterChip"));
    addressChip_->setFrameShape(QFrame::StyledPanel);
    addressChip_->setAutoFillBackground(true);
    QPalette chipColours = addressChip_->palette();
    chipColours.setColor(QPalette::Window, chipColours.color(QPalette::Highlight).lighter(180));
    addressChip_->setPalette(chipColours);
    addressLabel_ = new QLabel(addressChip_);
    addressLabel_->setObjectName(QStringLiteral("addressFilterLabel"));
    addressClear_ = new QToolButton(addressChip_);
    addressClear_->setObjectName(QStringLiteral("addressFilterClearButton"));
    addressClear_->setText(QStringLiteral("\u2715"));
    addressClear_->setAutoRaise(true);
    addressClear_->setToolTip(QStringLiteral("Show the variables at every address (Esc)"));
    auto* chipLayout = new QHBoxLayout(addressChip_);
    chipLayout->setContentsMargins(6, 0, 0, 0);
    chipLayout->setSpacing(2);
    chipLayout->addWidget(addressLabel_);
    chipLayout->addWidget(addressClear_);
    addressChip_->hide();

    variableOrders_ = new OrderGroup(QStringLiteral("Order by"), VariableOrderCaptions, this);
    variableOrders_->setObjectName(QStringLiteral("orderGroup"));
    variableOrders_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    routineOrders_ = new OrderGroup(QStringLiteral("Order by"), RoutineOrderCaptions, this);
    routineOrders_->setObjectName(QStringLiteral("routineOrderGroup"));
    routineOrders_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    programOrders_ = new OrderGroup(QStringLiteral("Order by"), ProgramOrderCaptions, this);
    programOrders_->setObjectName(QStringLiteral("programOrderGroup"));
    programOrders_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    orderStack_ = new QStackedWidget(this);
    orderStack_->setObjectName(QStringLiteral("orderStack"));
    // The pages follow the order of the views, because setView uses the view's index as the page
    // number.
    orderStack_->addWidget(OrderPage(variableOrders_, orderStack_));
    orderStack_->addWidget(OrderPage(routineOrders_, orderStack_));
    orderStack_->addWidget(OrderPage(programOrders_, orderStack_));
    orderStack_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName(QStringLiteral("filterEdit"));
    filterEdit_->setPlaceholderText(QStringLiteral("part of a name"));
    filterEdit_->setClearButtonEnabled(true);
    // A project file dropped on the window opens it; its name is no filter.
    filterEdit_->setAcceptDrops(false);
    filterEdit_->setMinimumWidth(80);
    filterEdit_->setMaximumWidth(300);
    filterLabel_ = new QLabel(QStringLiteral("Fi&lter:"), this);
    filterLabel_->setObjectName(QStringLiteral("filterLabel"));
    // The buddy makes the label's mnemonic work: Alt+L puts the cursor into the filter field.
    filterLabel_->setBuddy(filterEdit_);
    filterLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    countLabel_ = FigureLabel("variableCountLabel", this);

    reportButton_ = PaneButton("&To ClipBoard", "viewReportButton", this);
    memoryMapButton_ = PaneButton("Memory &Map", "memoryMapButton", this);
    memoryMapButton_->setToolTip(QStringLiteral(
        "Where the selected unit's variables lie in RAM and its routines in program memory (Ctrl+M)"));
    compareButton_ = PaneButton("&Compare...", "compareButton", this);
    compareButton_->setToolTip(QStringLiteral("Compare with an earlier build (Ctrl+D)"));
    // They stay hidden until updateButtons finds an analysis or rows for them to work on.
    for (QPushButton* button : {reportButton_, memoryMapButton_, compareButton_}) button->hide();

    auto* headingRow = new QHBoxLayout;
    headingRow->addWidget(viewBar_);
    headingRow->addSpacing(12);
    headingRow->addWidget(addressChip_);
    headingRow->addStretch(1);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel_);
    filterRow->addWidget(filterEdit_, 1);
    filterRow->addStretch(0);
    auto* middle = new QVBoxLayout;
    middle->addLayout(filterRow);
    middle->addWidget(countLabel_);
    middle->addStretch(1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(reportButton_);
    buttons->addWidget(memoryMapButton_);
    buttons->addWidget(compareButton_);
    buttons->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(orderStack_, 0, Qt::AlignTop);
    bottom->addLayout(middle, 1);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(headingRow);
    layout->addWidget(tableStack_, 1);
    layout->addLayout(bottom);

    // The tab bar, the table shown, the filter, the orders shown, the buttons (hidden ones are
    // passed over).
    QWidget* last = viewBar_;
    // Each call places a widget after the previous one and then makes it the new end of the chain,
    // so the order of the calls below is the order of the Tab key.
    auto chain = [&last](QWidget* next) {
        QWidget::setTabOrder(last, next);
        last = next;
    };
    for (CellTable* table : tables_) chain(table);
    chain(filterEdit_);
    for (OrderGroup* group : {variableOrders_, routineOrders_, programOrders_}) {
        for (int item = 0; item < group->itemCount(); ++item) chain(group->button(item));
    }
    for (QPushButton* button : {reportButton_, memoryMapButton_, compareButton_}) chain(button);

    connect(viewBar_, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 when a tab bar has no current tab. setView blocks the bar's signals
        // while it sets the tab, so its own change does not come back here.
        if (index >= 0 && index < TableViewCount) setView(TableView(index));
    });
    for (TableView view : TableViews) {
        CellTable* table = tables_[std::size_t(view)];
        // chooseOrder works on the view shown, so a click from any other table's header is dropped
        // rather than ordering the wrong view.
        connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, view](int column) {
            if (view == view_) chooseOrder(column);
        });
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this, view](int column, int, int width) {
                    std::vector<int>& chosen = chosenWidths_[std::size_t(view)];
                    // fitColumns resizes sections too, and their signals arrive while fitting_ is
                    // set. Without this test the fitted widths would be stored as the user's
                    // choice and the columns would stop adapting.
                    if (fitting_ || column < 0 || std::size_t(column) >= chosen.size()) return;
                    chosen[std::size_t(column)] = width;
                    // The name column gives or takes what the user's column took or gave, once
                    // the header has finished with this resize.
                    QTimer::singleShot(0, this, [this, view] { fitColumns(view); });
                });
        // A model announces its new rows here after a fill, a filter or a change of order, and
        // rowsShown brings the widths, labels and buttons into line.
        connect(models_[std::size_t(view)], &UnitViewModel::rowsChanged, this,
                [this, view] { rowsShown(view); });
        table->installEventFilter(this);
        // Both are watched because the events differ in where they arrive: Escape reaches the
        // table, while a change of the room for columns reaches its viewport.
        table->viewport()->installEventFilter(this);
    }
    for (OrderGroup* group : {variableOrders_, routineOrders_, programOrders_}) {
        connect(group, &OrderGroup::choiceChanged, this, [this, group] {
            // Only the group of the view shown may set an order, and a group with nothing chosen
            // reports a negative index, which is no column.
            if (group == orderGroup() && group->chosen() >= 0) chooseOrder(group->chosen());
        });
    }
    connect(filterEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // One filter for every view: a name looked for stays looked for in the next view.
        const std::string filter = FromQt(text);
        // The models of hidden views take the filter as well, so they already have it when setView
        // fills them.
        for (UnitViewModel* model : models_) model->setNameFilter(filter);
    });
    connect(addressClear_, &QToolButton::clicked, this, &TablePane::clearAddressFilter);
    // This signal and the next are both needed: currentVariable depends on the current row and on
    // whether that row is selected, and either can change without the other. Receivers may
    // therefore get the same variable twice in a row.
    connect(variableTable()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit currentVariableChanged(currentVariable()); });
    connect(variableTable()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit currentVariableChanged(currentVariable()); });
    connect(table(TableView::Routines)->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TablePane::describeCurrentRoutine);
    connect(callsPane_, &CallsPane::nodeChosen, this, &TablePane::selectRoutineNode);
    // The splitter sends this when its handle is moved, not when setSizes is called, so the
    // automatic split in eventFilter does not switch itself off.
    connect(routineSplit_, &QSplitter::splitterMoved, this, [this] { splitMoved_ = true; });
    routineSplit_->installEventFilter(this);
    connect(reportButton_, &QPushButton::clicked, this, &TablePane::reportRequested);
    connect(memoryMapButton_, &QPushButton::clicked, this, &TablePane::memoryMapRequested);
    connect(compareButton_, &QPushButton::clicked, this, &TablePane::compareRequested);
    filterEdit_->installEventFilter(this);

    // Each model and header gets its starting order, and each table its starting widths, before
    // there is a row to show.
    for (TableView view : TableViews) {
        applyOrder(view);
        fitColumns(view);
    }
    current_.fill(true);  // no analysis yet, and every view shows none
    // With every view marked as current, this goes straight to rowsShown, which sets the count,
    // the empty text and the buttons without filling a model.
    setView(TableView::Variables);
}

// Takes a new analysis, unit and call graph, and marks which views have rows made from them. The
// name filter, address filter, orders and column widths are not touched, so they carry over to the
// new rows. A null analysis empties the tables.
void TablePane::show(SharedAnalysis analysis, const std::string& unit, SharedCallGraph calls) {
    analysis_ = std::move(analysis);
    // The test reads the analysis just stored: without one the call graph is dropped too, so the
    // calls pane cannot describe routines of a project no longer shown.
    calls_ = analysis_ ? std::move(calls) : nullptr;
    unit_ = unit;
    // The view shown makes its rows now; the others let go of the analysis they held and make
    // theirs when chosen, so a new unit or a reload costs one view's rows.
    for (TableView view : TableViews) {
        const std::size_t index = std::size_t(view);
        // With the variables shown the flags become true, false, false. Choosing the constants
        // later finds false, fills them once and sets the flag; going back to the variables fills
        // nothing again.
        current_[index] = view == view_;
        if (view == view_)
            showRows(view);
        else if (models_[index]->analysis())
            models_[index]->show(nullptr, unit_);
    }
}

void TablePane::showRows(TableView view) {
    // The routines have a call of their own because their model also needs the call graph, from
    // which nodeAt and rowOfNode serve the calls pane.
    if (view == TableView::Routines)
        routineModel_->show(analysis_, calls_, unit_);
    else
        models_[std::size_t(view)]->show(analysis_, unit_);
}

void TablePane::describeCurrentRoutine() {
    const QModelIndex current = table(TableView::Routines)->currentIndex();
    // Without a current row the pane is given no node and so drops the routine it described
    // before.
    callsPane_->showNode(calls_, current.isValid() ? routineModel_->nodeAt(current.row()) : std::nullopt);
}

// Goes to the routine of a call graph node, as a choice in the calls pane asks. True means its row
// is now current; false means that it has no row here and only the calls pane shows it.
bool TablePane::selectRoutineNode(std::uint32_t node) {
    // The view comes first: a view that is not current has its rows made in setView, and a search
    // before that would look through an empty or outdated model.
    if (view_ != TableView::Routines) setView(TableView::Routines);
    int row = routineModel_->rowOfNode(node);
    if (row < 0 && !filterEdit_->text().isEmpty()) {
        // Clearing the field runs its textChanged handler at once, so every model has lost the
        // name filter before the second search. The filter is not put back if that search fails
        // too.
        filterEdit_->clear();
        row = routineModel_->rowOfNode(node);
    }
    if (row < 0) {
        // A library label, code outside routines, or a routine of another unit: described all the same.
        table(TableView::Routines)->selectionModel()->clearCurrentIndex();
        // This must follow the clearing of the current row, which itself makes
        // describeCurrentRoutine empty the pane; in the other order the node would be wiped out
        // again.
        callsPane_->showNode(calls_, node);
        return false;
    }
    const QModelIndex index = routineModel_->index(row, ProgramNameColumn);
    // Making the row current also updates the calls pane, through currentRowChanged and
    // describeCurrentRoutine.
    table(TableView::Routines)->setCurrentIndex(index);
    table(TableView::Routines)->scrollTo(index);
    return true;
}

// Switches the tab, table page and order page together and makes the view's rows if they are out
// of date. Calling it for the view already shown is allowed: it refreshes the controls and sends
// no viewChanged.
void TablePane::setView(TableView view) {
    const std::size_t index = std::size_t(view);
    const bool changed = view != view_;
    // Stored before the steps below, since applyOrder, showAddressChip and rowsShown all compare
    // against it.
    view_ = view;
    {
        // Otherwise setting the tab would call setView again from within itself.
        const QSignalBlocker blockBar(viewBar_);
        viewBar_->setCurrentIndex(int(index));
    }
    tableStack_->setCurrentIndex(int(index));
    orderStack_->setCurrentIndex(int(index));
    // applyOrder sets the order group only for the view shown, so an order given while this view
    // was hidden reaches its group now.
    applyOrder(view);
    reportButton_->setToolTip(
        QStringLiteral("Put the %1 report on the clipboard and show it").arg(ToQt(ViewName(view)).toLower()));
    showAddressChip();
    if (!current_[index]) {
        // The flag is set before the fill, whose signals run other code, so a nested setView does
        // not fill the view a second time.
        current_[index] = true;
        showRows(view);  // rowsShown follows
    } else {
        // The rows are still good, but the count, the buttons and the listeners were last served
        // for another view.
        rowsShown(view);
    }
    // Sent last, when the rows, orders and labels already belong to the new view.
    if (changed) emit viewChanged(view);
}

OrderGroup* TablePane::orderGroup() const {
    switch (view_) {
        case TableView::Variables:
            return variableOrders_;
        case TableView::Routines:
            return routineOrders_;
        case TableView::Constants:
            break;
    }
    return programOrders_;
}

// Sets an order without emitting orderChosen, so an order that is handed in is not reported back
// as the user's choice. It works for hidden views as well.
void TablePane::setOrder(TableView view, const StoredOrder& order) {
    StoredOrder& kept = orders_[std::size_t(view)];
    kept = order;
    // A column out of range is moved to the nearest one: in a model with 6 columns, 9 becomes 5
    // and -1 becomes 0.
    kept.column = std::clamp(kept.column, 0, model(view)->columnCount() - 1);
    applyOrder(view);
}

// Serves both the header and the order group, whose items are numbered like the columns.
void TablePane::chooseOrder(int column) {
    if (column < 0 || column >= model(view_)->columnCount()) return;
    // The same column again reverses its order; another starts in its usual direction.
    const StoredOrder before = order(view_);
    // Choosing column 2 gives {2, false}, choosing it again {2, true}, and a third time {2,
    // false}; column 0 after that starts at {0, false}.
    const StoredOrder chosen{column, column == before.column ? !before.reversed : false};
    setOrder(view_, chosen);
    emit orderChosen(view_, chosen);
}

void TablePane::applyOrder(TableView view) {
    const StoredOrder& order = orders_[std::size_t(view)];
    UnitViewModel* viewModel = model(view);
    // The order group and the header show the same order; setting them tells nobody.
    if (view == view_) {
        // The group's choiceChanged would lead back into chooseOrder, which would take the same
        // column as a request to reverse it.
        const QSignalBlocker blockGroup(orderGroup());
        orderGroup()->choose(order.column);
    }
    // "Reversed" is relative to the column's usual direction: a column that usually runs
    // descending shows the ascending arrow when reversed. The header needs the resulting
    // direction, while the model is given the flag.
    Qt::SortOrder direction = viewModel->usualDirection(order.column);
    if (order.reversed)
        direction = direction == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    QHeaderView* header = table(view)->horizontalHeader();
    {
        const QSignalBlocker blockHeader(header);
        header->setSortIndicator(order.column, direction);
    }
    viewModel->setOrder(order.column, order.reversed);
}

void TablePane::showVariablesAt(std::uint32_t address) {
    addressLabel_->setText(ToQt("Variables at " + AddressText(address)));
    // Set before the view changes, so that if the variables still have to be filled, their rows
    // are made with the filter already in place.
    variableModel_->setAddressFilter(address);
    setView(TableView::Variables);
    showAddressChip();
}

void TablePane::clearAddressFilter() {
    variableModel_->setAddressFilter(std::nullopt);
    showAddressChip();
}

void TablePane::showAddressChip() {
    // The filter outlasts a change of view: the chip disappears with the routines or constants and
    // returns with the variables.
    addressChip_->setVisible(view_ == TableView::Variables && variableModel_->addressFilter().has_value());
}

std::optional<std::uint32_t> TablePane::addressFilter() const { return variableModel_->addressFilter(); }

// Looks only among the rows shown now. False means that the variable is null, in another unit or
// filtered out; the filters stay as they are, and revealVariable is the one that clears them.
bool TablePane::selectVariable(const VariableItem* variable) {
    if (!variable) return false;
    if (view_ != TableView::Variables) setView(TableView::Variables);
    const int row = variableModel_->rowOf(variable);
    if (row < 0) return false;
    const QModelIndex index = variableModel_->index(row, NameColumn);
    variableTable()->setCurrentIndex(index);
    variableTable()->scrollTo(index);
    return true;
}

// Unlike selectVariable, this gives up the name filter when it hides the item. The unit stays, so
// an item of another unit ends in false, with the view switched and the filter cleared.
bool TablePane::selectProgramItem(ProgramTable table, std::string_view name) {
    const TableView view = table == ProgramTable::Routines ? TableView::Routines : TableView::Constants;
    if (view_ != view) setView(view);
    ProgramTableModel* programModel = table == ProgramTable::Routines ? routineModel_ : constantModel_;
    int row = programModel->rowOf(name);
    if (row < 0 && !filterEdit_->text().isEmpty()) {
        filterEdit_->clear();
        row = programModel->rowOf(name);
    }
    if (row < 0) return false;
    const QModelIndex index = programModel->index(row, ProgramNameColumn);
    // After setView the current table is the one belonging to programModel, so the index fits it.
    currentTable()->setCurrentIndex(index);
    currentTable()->scrollTo(index);
    return true;
}

void TablePane::focusFilter() {
    if (!filterEdit_->isVisible() || !filterEdit_->isEnabled()) return;
    filterEdit_->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it.
    filterEdit_->selectAll();
}

// Clears filters one at a time and stops as soon as the row appears, so an address filter survives
// if the name filter alone was hiding the variable. The unit is not changed: a variable outside it
// gives false, with both filters gone.
bool TablePane::revealVariable(const VariableItem* variable) {
    if (selectVariable(variable)) return true;
    filterEdit_->clear();
    if (selectVariable(variable)) return true;
    clearAddressFilter();
    return selectVariable(variable);
}

const VariableItem* TablePane::currentVariable() const {
    const QModelIndex current = variableTable()->currentIndex();
    // A row can stay current after it is deselected, for instance by Ctrl+click; it then counts as
    // no variable. The validity test also protects the row lookup below.
    if (!current.isValid() || !variableTable()->selectionModel()->isSelected(current)) return nullptr;
    return variableModel_->rows()[std::size_t(current.row())].variable;
}

// Reports on the view shown, under the unit last given to show().
TextReport TablePane::report(const std::string& projectFileName) const {
    return model(view_)->report(projectFileName, unit_);
}

void TablePane::updateButtons(bool busy) {
    // A name filter that matches nothing hides this button but leaves the other two.
    reportButton_->setVisible(!busy && model(view_)->rowCount() > 0);
    // A map or a comparison needs an analysis, not necessarily a row in the unit shown.
    memoryMapButton_->setVisible(!busy && analysis_ != nullptr);
    compareButton_->setVisible(!busy && analysis_ != nullptr);
}

void TablePane::measureContents(TableView view) {
    // The longest text of each column of names, measured in the table's font.
    const CellTable* viewTable = table(view);
    const UnitViewModel* viewModel = model(view);
    const QFontMetrics metrics(viewTable->font());
    // Room for the focus margin and a pixel more on each side, plus 2: a margin of 2 gives 2 * (2
    // + 1) + 2 = 8 pixels.
    const int padding =
        2 * (viewTable->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, viewTable) + 1) + 2;
    std::vector<int>& widths = contentWidths_[std::size_t(view)];
    for (std::size_t column = 0; column < widths.size(); ++column) {
        const std::string longest = viewModel->longestText(int(column));
        // Zero tells fitColumns that the texts ask for nothing, so the header alone sets the
        // column's width.
        widths[column] = longest.empty() ? 0 : metrics.horizontalAdvance(ToQt(longest)) + padding;
    }
}

void TablePane::fitColumns(TableView view) {
    // Every column is as wide as its header; the name column takes the rest. When the table is
    // short of room, the other columns of names give up what their texts do not need before the
    // names are cut, and the names keep enough to be read: the table scrolls sideways rather
    // than cutting them to a few letters. A column whose width the user chose keeps it.
    CellTable* viewTable = table(view);
    QHeaderView* header = viewTable->horizontalHeader();
    const std::vector<int>& content = contentWidths_[std::size_t(view)];
    const std::vector<int>& chosen = chosenWidths_[std::size_t(view)];
    const int columns = int(content.size());
    std::vector<int> widths(content.size(), 0);
    int others = 0;
    for (int column = 1; column < columns; ++column) {
        // A hidden column keeps width 0, so it takes nothing from the name column in the sums
        // below.
        if (header->isSectionHidden(column)) continue;
        widths[std::size_t(column)] =
            chosen[std::size_t(column)] > 0
                ? chosen[std::size_t(column)]
                : std::max(header->sectionSizeHint(column), content[std::size_t(column)]);
        others += widths[std::size_t(column)];
    }
    const int nameNeeds = std::max(header->sectionSizeHint(0), content[0]);
    // Example: a viewport of 500, names needing 300, and other columns of 100 and 120 leave it 20
    // short. If the 120 column yields and its texts need 90, it can give 30, gives 20 and ends at
    // 100; the names then get exactly 500 - 200 = 300.
    int shortOf = nameNeeds + others - viewTable->viewport()->width();
    for (int column : model(view)->yieldingColumns()) {
        if (shortOf <= 0) break;
        if (chosen[std::size_t(column)] > 0) continue;
        int& width = widths[std::size_t(column)];
        const int least = std::max(LeastTextColumnWidth, content[std::size_t(column)]);
        // The lower bound of 0 covers a column already at or below its least width, and a hidden
        // one at 0. The break above keeps shortOf positive, as clamp needs its bounds in order.
        const int given = std::clamp(width - least, 0, shortOf);
        width -= given;
        shortOf -= given;
    }
    int rest = viewTable->viewport()->width();
    for (int column = 1; column < columns; ++column) rest -= widths[std::size_t(column)];
    // The floor applies when the other columns leave too little: names that need less than the
    // least width are held only to what they need, so short names do not force the table to
    // scroll.
    widths[0] =
        chosen[0] > 0
            ? chosen[0]
            : std::max(rest, std::min(nameNeeds, std::max(LeastNameWidth, header->sectionSizeHint(0))));
    // resizeSection sends sectionResized before it returns, so the flag has to cover the whole
    // loop and be cleared only after it.
    fitting_ = true;
    for (int column = 0; column < columns; ++column) {
        if (header->isSectionHidden(column)) continue;
        if (header->sectionSize(column) != widths[std::size_t(column)])
            header->resizeSection(column, widths[std::size_t(column)]);
    }
    fitting_ = false;
}

// Runs whenever a view's rows change, and from setView for rows that are still good. The first
// part serves the view's own table even while it is hidden; the part after the return serves the
// controls that all the views share.
void TablePane::rowsShown(TableView view) {
    if (view == TableView::Routines) {
        // Frames only where the program has them; without them their order has nothing to order by.
        const bool frames = routineModel_->showsFrames();
        // Hidden or shown before the measuring and fitting below, so the widths are shared out
        // among the columns really visible.
        table(view)->setColumnHidden(RoutineFrameColumn, !frames);
        routineOrders_->button(RoutineFrameColumn)->setEnabled(frames);
    }
    measureContents(view);
    fitColumns(view);
    table(view)->setEmptyText(ToQt(model(view)->emptyText()));
    // Done before the return, because new rows drop the current row even in a hidden table and the
    // calls pane would go on describing the old one.
    if (view == TableView::Routines) describeCurrentRoutine();
    if (view != view_) return;
    countLabel_->setText(ToQt(model(view)->countText()));
    // A disabled pane counts as busy here, so rows arriving while it is disabled do not bring the
    // buttons back early.
    updateButtons(!isEnabled());
    // A reset leaves no current row.
    if (view == TableView::Variables) emit currentVariableChanged(currentVariable());
    emit rowsChanged();
}

bool TablePane::eventFilter(QObject* watched, QEvent* event) {
    for (TableView view : TableViews) {
        // The viewport also shrinks when a vertical scroll bar appears, so the columns are fitted
        // again then and not only when the window is resized.
        if (watched == table(view)->viewport() && event->type() == QEvent::Resize) fitColumns(view);
    }
    // Until the user moves the split, the pane of calls takes a share of the page that leaves the
    // routines most of it: six lines in a tall window, down to two in a short one.
    if (watched == routineSplit_ && event->type() == QEvent::Resize && !splitMoved_) {
        // With hints of 40 and 130 pixels, a usable height of 400 gives the pane 100, a height of
        // 800 gives 130 rather than 200, and a height of 120 gives 40 rather than 30.
        const int height = routineSplit_->height() - routineSplit_->handleWidth();
        const int pane =
            std::clamp(height / 4, callsPane_->minimumSizeHint().height(), callsPane_->sizeHint().height());
        // Skipped when nothing would be left for the routines, as may happen before the page has
        // its real size.
        if (height > pane) routineSplit_->setSizes({height - pane, pane});
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // Escape empties the name filter first, then removes the address filter.
        if (watched == filterEdit_ && !filterEdit_->text().isEmpty()) {
            filterEdit_->clear();
            // Returning true ends the key press here, so one press clears one filter: with both
            // set, a second Escape in the field removes the address filter.
            return true;
        }
        // The address filter also answers to Escape in the variable table. With no filter to
        // remove, the key falls through and keeps its ordinary effect.
        if ((watched == filterEdit_ || watched == variableTable()) && addressFilter() &&
            view_ == TableView::Variables) {
            clearAddressFilter();
            return true;
        }
    }
    // Resize events end here too: they are acted on above but never swallowed, so the widgets
    // still lay themselves out.
    return QWidget::eventFilter(watched, event);
}

}  // namespace kavrel
