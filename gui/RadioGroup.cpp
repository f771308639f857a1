// A captioned group of radio buttons with an item index, like the original toolkit's radio group.
#include "gui/RadioGroup.h"

#include "gui/Application.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kavrel {

RadioGroup::RadioGroup(const QString& caption, const std::vector<std::string>& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(0);
    group_->setExclusive(false);  // so that "no item selected" can be shown
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(ToQt(items[i]), this);
        layout->addWidget(button);
        group_->addButton(button, static_cast<int>(i));
        buttons_.push_back(button);
    }
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        // A click on the selected item selects it again; on another item it changes the index.
        if (id == itemIndex_) {
            Select(id);
            return;
        }
        setItemIndex(id);
    });
}

void RadioGroup::Select(int index) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setChecked(static_cast<int>(i) == index);
    }
}

void RadioGroup::setItemIndex(int index) {
    if (index < -1) index = -1;
    if (index >= itemCount()) index = itemCount() - 1;
    Select(index);
    if (index == itemIndex_) return;
    itemIndex_ = index;
    emit itemClicked();
}

}  // namespace kavrel
