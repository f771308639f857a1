// The order group: a captioned column of radio buttons, one for each order of a view.
#include "gui/widgets/OrderGroup.h"

#include "gui/models/QtText.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kavrel {

OrderGroup::OrderGroup(const QString& caption, const std::vector<std::string>& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(0);
    group_->setExclusive(false);  // so that "no item chosen" can be shown
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(ToQt(items[i]), this);
        layout->addWidget(button);
        group_->addButton(button, static_cast<int>(i));
        buttons_.push_back(button);
    }
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        // A click on the chosen item checks it again; on another item it chooses that one.
        if (id == chosen_) {
            check(id);
            return;
        }
        choose(id);
    });
}

void OrderGroup::check(int index) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setChecked(static_cast<int>(i) == index);
    }
}

void OrderGroup::choose(int index) {
    if (index < -1) index = -1;
    if (index >= itemCount()) index = itemCount() - 1;
    check(index);
    if (index == chosen_) return;
    chosen_ = index;
    emit choiceChanged();
}

}  // namespace kavrel
