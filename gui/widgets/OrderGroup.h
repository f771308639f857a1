// The order group: a captioned column of radio buttons, one for each order of a view.
#pragma once

#include <QGroupBox>

#include <string>
#include <vector>

class QRadioButton;
class QButtonGroup;

namespace kavrel {

// One item or none is chosen (none: -1). A click on an item chooses it; a click on the chosen one
// checks it again.
class OrderGroup : public QGroupBox {
    Q_OBJECT
public:
    OrderGroup(const QString& caption, const std::vector<std::string>& items, QWidget* parent = nullptr);

    int chosen() const { return chosen_; }
    int itemCount() const { return static_cast<int>(buttons_.size()); }
    // Chooses an item: below -1 is -1 (none), at or above the count the last item; when the choice
    // changes, emits choiceChanged as a click by the user does.
    void choose(int index);
    QRadioButton* button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

signals:
    // Another item was chosen, by the user or the program.
    void choiceChanged();

private:
    void check(int index);
    std::vector<QRadioButton*> buttons_;
    QButtonGroup* group_;
    int chosen_ = -1;
};

}  // namespace kavrel
