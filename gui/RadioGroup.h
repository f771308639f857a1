// A captioned group of radio buttons with an item index, like the original toolkit's radio group.
#pragma once

#include <QGroupBox>

#include <string>
#include <vector>

class QRadioButton;
class QButtonGroup;

namespace kavrel {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const std::vector<std::string>& items, QWidget* parent = nullptr);

    int itemIndex() const { return itemIndex_; }
    int itemCount() const { return static_cast<int>(buttons_.size()); }
    // Clamps below -1 to -1 and at or above the count to the last item; when the index changes,
    // emits itemClicked as a click by the user does.
    void setItemIndex(int index);
    QRadioButton* button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

signals:
    // The group's click event: the item index changed, by the user or the program.
    void itemClicked();

private:
    void Select(int index);
    std::vector<QRadioButton*> buttons_;
    QButtonGroup* group_;
    int itemIndex_ = -1;
};

}  // namespace kavrel
