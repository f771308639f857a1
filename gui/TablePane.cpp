// The main window's right pane: the view of the selected unit's variables with its order, its
// filters, its count and its buttons.
#include "gui/TablePane.h"

#include "core/reports/VariableRows.h"
#include "gui/Application.h"
#include "gui/GridView.h"
#include "gui/PaneControls.h"
#include "gui/RadioGroup.h"
#include "gui/TableModels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace kavrel {

namespace {

// The order group's items with their mnemonics, in the orders' order.
const std::vector<std::string> OrderCaptions = {
    "&Name", "&Size", "&Address", "Unit/Mo&dule", "&Procedure/Function", "&Overlaid"};
// The least a column of units or procedures is narrowed to when the table is short of room.
constexpr int LeastTextColumnWidth = 60;
// The least the name column is narrowed to: below it the table scrolls sideways instead.
constexpr int LeastNameWidth = 160;

}  // namespace

TablePane::TablePane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tablePane"));
    variableModel_ = new VariableTableModel(this);
    view_ = variableModel_;

    variableTable_ = new GridView(this);
    variableTable_->setObjectName(QStringLiteral("variableTable"));
    variableTable_->setModel(variableModel_);
    variableTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    variableTable_->setMinimumSize(200, 60);
    QHeaderView* header = variableTable_->horizontalHeader();
    // A header click orders the rows; it does not select the column as a table's header does.
    disconnect(header, &QHeaderView::sectionPressed, variableTable_, &QTableView::selectColumn);
    disconnect(header, &QHeaderView::sectionEntered, variableTable_, nullptr);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    // Every column's width is fitted to the table (fitColumns); the user may still drag them.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(40);

    heading_ = PaneHeading("Var&iable", "variableHeading", variableTable_, this);

    // The address filter, shown only while it holds.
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

    orderGroup_ = new RadioGroup(QStringLiteral("Order by"), OrderCaptions, this);
    orderGroup_->setObjectName(QStringLiteral("orderGroup"));
    orderGroup_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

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
    filterLabel_->setBuddy(filterEdit_);
    filterLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    countLabel_ = FigureLabel("variableCountLabel", this);

    reportButton_ = PaneButton("&To ClipBoard", "variablesReportButton", this);
    reportButton_->setToolTip(QStringLiteral("Put the variables report on the clipboard and show it"));
    memoryMapButton_ = PaneButton("Memory &Map", "memoryMapButton", this);
    memoryMapButton_->setToolTip(QStringLiteral("Where the selected unit's variables lie in RAM (Ctrl+M)"));
    compareButton_ = PaneButton("&Compare...", "compareButton", this);
    compareButton_->setToolTip(QStringLiteral("Compare with an earlier build (Ctrl+D)"));
    for (QPushButton* button : {reportButton_, memoryMapButton_, compareButton_}) button->hide();

    auto* headingRow = new QHBoxLayout;
    headingRow->addWidget(heading_);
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
    bottom->addWidget(orderGroup_, 0, Qt::AlignTop);
    bottom->addLayout(middle, 1);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(headingRow);
    layout->addWidget(variableTable_, 1);
    layout->addLayout(bottom);

    setTabOrder(variableTable_, filterEdit_);
    setTabOrder(filterEdit_, orderGroup_->button(0));
    QWidget* last = orderGroup_->button(0);
    for (int item = 1; item < orderGroup_->itemCount(); ++item) {
        setTabOrder(last, orderGroup_->button(item));
        last = orderGroup_->button(item);
    }
    for (QWidget* next : std::initializer_list<QWidget*>{reportButton_, memoryMapButton_, compareButton_}) {
        setTabOrder(last, next);
        last = next;
    }

    setOrder(StoredOrder{});
    connect(header, &QHeaderView::sectionClicked, this, &TablePane::chooseOrder);
    connect(orderGroup_, &RadioGroup::itemClicked, this, [this] {
        if (orderGroup_->itemIndex() >= 0) chooseOrder(orderGroup_->itemIndex());
    });
    connect(filterEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { view_->setNameFilter(FromQt(text)); });
    connect(addressClear_, &QToolButton::clicked, this, &TablePane::clearAddressFilter);
    connect(view_, &UnitViewModel::rowsChanged, this, &TablePane::rowsShown);
    connect(variableTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit currentVariableChanged(currentVariable()); });
    connect(variableTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit currentVariableChanged(currentVariable()); });
    connect(reportButton_, &QPushButton::clicked, this, &TablePane::reportRequested);
    connect(memoryMapButton_, &QPushButton::clicked, this, &TablePane::memoryMapRequested);
    connect(compareButton_, &QPushButton::clicked, this, &TablePane::compareRequested);
    filterEdit_->installEventFilter(this);
    variableTable_->installEventFilter(this);
    variableTable_->viewport()->installEventFilter(this);
    fitColumns();
}

void TablePane::show(SharedAnalysis analysis, const std::string& unit) {
    view_->show(std::move(analysis), unit);
}

void TablePane::setOrder(const StoredOrder& order) {
    order_ = order;
    order_.column = std::clamp(order_.column, 0, VariableColumnCount - 1);
    applyOrder();
}

void TablePane::chooseOrder(int column) {
    if (column < 0 || column >= VariableColumnCount) return;
    // The same column again reverses its order; another starts in its usual direction.
    StoredOrder chosen{column, column == order_.column ? !order_.reversed : false};
    setOrder(chosen);
    emit orderChosen(order_);
}

void TablePane::applyOrder() {
    // The order group and the header show the same order; setting them tells nobody.
    {
        const QSignalBlocker blockGroup(orderGroup_);
        orderGroup_->setItemIndex(order_.column);
    }
    Qt::SortOrder direction = view_->usualDirection(order_.column);
    if (order_.reversed)
        direction = direction == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    QHeaderView* header = variableTable_->horizontalHeader();
    {
        const QSignalBlocker blockHeader(header);
        header->setSortIndicator(order_.column, direction);
    }
    view_->setOrder(order_.column, order_.reversed);
}

void TablePane::showVariablesAt(std::uint32_t address) {
    addressLabel_->setText(ToQt("Variables at " + AddressText(address)));
    addressChip_->show();
    view_->setAddressFilter(address);
}

void TablePane::clearAddressFilter() {
    addressChip_->hide();
    view_->setAddressFilter(std::nullopt);
}

std::optional<std::uint32_t> TablePane::addressFilter() const { return variableModel_->addressFilter(); }

bool TablePane::selectVariable(const VariableItem* variable) {
    const int row = variableModel_->rowOf(variable);
    if (row < 0) return false;
    const QModelIndex index = variableModel_->index(row, NameColumn);
    variableTable_->setCurrentIndex(index);
    variableTable_->scrollTo(index);
    return true;
}

const VariableItem* TablePane::currentVariable() const {
    const QModelIndex current = variableTable_->currentIndex();
    if (!current.isValid() || !variableTable_->selectionModel()->isSelected(current)) return nullptr;
    return variableModel_->rows()[std::size_t(current.row())].variable;
}

TextReport TablePane::report(const std::string& projectFileName) const {
    return view_->report(projectFileName);
}

void TablePane::updateButtons(bool busy) {
    reportButton_->setVisible(!busy && view_->rowCount() > 0);
    // A map or a comparison needs an analysis, not necessarily a row in the unit shown.
    memoryMapButton_->setVisible(!busy && view_->analysis() != nullptr);
    compareButton_->setVisible(!busy && view_->analysis() != nullptr);
}

void TablePane::measureContents() {
    // The longest text of each column of names among the unit's rows (not only those the filters
    // leave, so the columns do not jump while typing), measured in the table's font.
    std::array<std::size_t, VariableColumnCount> longest{};
    std::array<const VariableRow*, VariableColumnCount> longestRow{};
    for (const VariableRow& row : variableModel_->unitRows().rows()) {
        for (int column : {int(NameColumn), int(UnitColumn), int(ProcedureColumn)}) {
            const std::size_t length = column == NameColumn   ? row.variable->Name.size()
                                       : column == UnitColumn ? row.variable->Module.size()
                                                              : ProcedureText(row.variable->Procedure).size();
            if (length > longest[std::size_t(column)]) {
                longest[std::size_t(column)] = length;
                longestRow[std::size_t(column)] = &row;
            }
        }
    }
    const QFontMetrics metrics(variableTable_->font());
    const int padding =
        2 * (variableTable_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, variableTable_) +
             1) +
        2;
    for (std::size_t column = 0; column < VariableColumnCount; ++column) {
        contentWidths_[column] =
            longestRow[column]
                ? metrics.horizontalAdvance(ToQt(CellText(*longestRow[column], VariableColumn(column)))) +
                      padding
                : 0;
    }
}

void TablePane::fitColumns() {
    // Every column is as wide as its header; the name column takes the rest. When the table is
    // short of room, the columns of units and procedures give up what their texts do not need
    // before the names are cut, and the names keep enough to be read: the table scrolls sideways
    // rather than cutting them to a few letters.
    QHeaderView* header = variableTable_->horizontalHeader();
    std::array<int, VariableColumnCount> widths{};
    int others = 0;
    for (int column = SizeColumn; column < VariableColumnCount; ++column) {
        widths[std::size_t(column)] =
            std::max(header->sectionSizeHint(column), contentWidths_[std::size_t(column)]);
        others += widths[std::size_t(column)];
    }
    const int nameNeeds = std::max(header->sectionSizeHint(NameColumn), contentWidths_[NameColumn]);
    int shortOf = nameNeeds + others - variableTable_->viewport()->width();
    for (int column : {int(ProcedureColumn), int(UnitColumn)}) {
        if (shortOf <= 0) break;
        int& width = widths[std::size_t(column)];
        const int least = std::max(LeastTextColumnWidth, contentWidths_[std::size_t(column)]);
        const int given = std::clamp(width - least, 0, shortOf);
        width -= given;
        shortOf -= given;
    }
    int rest = variableTable_->viewport()->width();
    for (int column = SizeColumn; column < VariableColumnCount; ++column) rest -= widths[std::size_t(column)];
    widths[NameColumn] =
        std::max(rest, std::min(nameNeeds, std::max(LeastNameWidth, header->sectionSizeHint(NameColumn))));
    for (int column = 0; column < VariableColumnCount; ++column) {
        if (header->sectionSize(column) != widths[std::size_t(column)])
            header->resizeSection(column, widths[std::size_t(column)]);
    }
}

void TablePane::rowsShown() {
    measureContents();
    fitColumns();
    countLabel_->setText(ToQt(view_->countText()));
    updateButtons(!isEnabled());
    // A reset leaves no current row.
    emit currentVariableChanged(currentVariable());
    emit rowsChanged();
}

bool TablePane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == variableTable_->viewport() && event->type() == QEvent::Resize) fitColumns();
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // Escape empties the name filter first, then removes the address filter.
        if (watched == filterEdit_ && !filterEdit_->text().isEmpty()) {
            filterEdit_->clear();
            return true;
        }
        if ((watched == filterEdit_ || watched == variableTable_) && addressFilter()) {
            clearAddressFilter();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kavrel
