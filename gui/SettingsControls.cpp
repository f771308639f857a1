// Saving and restoring a control's state in a section of a IniFile.
#include "gui/SettingsControls.h"

#include "gui/Application.h"

#include "core/text/ByteText.h"
#include "gui/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <climits>
#include <vector>

namespace kavrel {

// Each kind is tested on its own; a control of any other kind is left alone.
void SaveControl(IniFile& ini, const std::string& Section, QObject* Control) {
    if (!Control) return;
    const std::string name = FromQt(Control->objectName());
    if (auto* checkBox = qobject_cast<QCheckBox*>(Control)) {
        ini.WriteBool(Section, name, checkBox->isChecked());
    }
    // The plain, masked and labelled edits of the original toolkit are all one QLineEdit here.
    if (auto* edit = qobject_cast<QLineEdit*>(Control)) {
        if (edit->isModified()) ini.WriteString(Section, name, FromQt(edit->text()));
        edit->setModified(false);
    }
    if (auto* comboBox = qobject_cast<QComboBox*>(Control)) {
        ini.WriteString(Section, name, FromQt(comboBox->currentText()));
        std::vector<std::string> items;
        items.reserve(static_cast<std::size_t>(comboBox->count()));
        for (int i = 0; i < comboBox->count(); ++i) items.push_back(FromQt(comboBox->itemText(i)));
        ini.WriteStrings(Section, name + "_list", items);
    }
    if (auto* radioGroup = qobject_cast<RadioGroup*>(Control)) {
        ini.WriteInteger(Section, "Index", radioGroup->itemIndex());
    }
}

void RestoreControl(const IniFile& ini, const std::string& Section, QObject* Control) {
    if (!Control) return;
    const std::string name = FromQt(Control->objectName());
    if (auto* checkBox = qobject_cast<QCheckBox*>(Control)) {
        checkBox->setChecked(ini.ReadBool(Section, name, false));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(Control)) {
        edit->setText(ToQt(ini.ReadString(Section, name, "")));
        edit->setModified(false);
    }
    if (auto* comboBox = qobject_cast<QComboBox*>(Control)) {
        const std::string text = ini.ReadString(Section, name, "");
        std::vector<std::string> items;
        ini.ReadStrings(Section, name + "_list", items);
        comboBox->clear();
        for (const std::string& item : items) comboBox->addItem(ToQt(item));
        // The item that matches the text, trimmed and ignoring case; none when nothing matches.
        const std::string wanted = Trim(text);
        int index = -1;
        for (std::size_t i = 0; i < items.size() && index < 0; ++i) {
            if (EqualsIgnoringCase(items[i], wanted)) index = static_cast<int>(i);
        }
        comboBox->setCurrentIndex(index);
        if (index < 0 && comboBox->isEditable()) comboBox->setEditText(ToQt(text));
    }
    if (auto* radioGroup = qobject_cast<RadioGroup*>(Control)) {
        // The group's own setter clamps the index and runs the click event on a change.
        std::int64_t stored = ini.ReadInteger(Section, "Index", 0);
        if (stored < INT_MIN) stored = INT_MIN;
        if (stored > INT_MAX) stored = INT_MAX;
        radioGroup->setItemIndex(static_cast<int>(stored));
    }
}

}  // namespace kavrel
