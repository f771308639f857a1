// A captioned group of radio buttons with an item index, like the original toolkit's radio group.
#pragma once

#include <QGroupBox>

#include <functional>
#include <string>
#include <vector>

class QRadioButton;
class QButtonGroup;

namespace kavrel {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const std::vector<std::string>& items, QWidget* parent = nullptr);

    int ItemIndex() const { return itemIndex_; }
    int ItemCount() const { return static_cast<int>(buttons_.size()); }
    // Clamps below -1 to -1 and at or above the count to the last item; when the index changes,
    // runs OnClick as a click by the user does.
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

    // The group's click event.
    std::function<void()> OnClick;

private:
    void Select(int index);
    std::vector<QRadioButton*> buttons_;
    QButtonGroup* group_;
    int itemIndex_ = -1;
};

}  // namespace kavrel
