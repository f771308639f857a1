// Tests of saving and restoring control states in the settings file.
#include "gui/SettingsControls.h"

#include "core/text/KavrelError.h"
#include "gui/RadioGroup.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kavrel;

namespace {

// Drives SaveControl and RestoreControl with real Qt widgets against an INI file in a temporary
// folder. Saving is judged by the exact bytes of the file, restoring by the state of the widget
// afterwards, so the tests pin the file format as well as the round trip. The key is the control's
// object name, except for radio groups, which use Index. Widgets are therefore named before either
// call.
const std::vector<std::string> OrderItems = {
    "Name", "Size", "Address", "Unit/Module", "Procedure/Function", "Overlaid"};

class SettingsControlsTest : public ::testing::Test {
protected:
    // The file need not exist yet: several tests open this path in an empty folder and let the
    // first save create it.
    std::string Path() const { return (folder.Path() / "kavrel.ini").string(); }
    std::string FileBytes() const { return ReadFileBytes(Path()); }

    TemporaryFolder folder;
};

// A radio group with the order items whose click events are counted.
struct CountedGroup {
    // The connection captures this, so a group has to stay where it was built; the QObject member
    // already rules out copying.
    CountedGroup() : group(" Order by ", OrderItems) {
        group.setObjectName("orderGroup");
        QObject::connect(&group, &RadioGroup::itemClicked, [this] { ++clicks; });
    }
    RadioGroup group;
    int clicks = 0;
};

}  // namespace

TEST_F(SettingsControlsTest, RadioGroupIndexIsRestoredThroughTheClampingSetter) {
    struct Case {
        std::string stored;
        int initial;
        int expectedIndex;
        int expectedClicks;
    };
    // The six items have indexes 0 to 5, so 9 is clamped to 5 and -5 to -1. The last value is too
    // large for a 32-bit int and still has to end at 5, not at the default 0 that unreadable text
    // gives.
    const Case cases[] = {
        {"", 0, 0, 0},  // nothing stored: the first item, already selected, no click
        {"", 3, 0, 1},  // nothing stored, another item selected: one click
        {"4", 0, 4, 1},
        {"4", 4, 4, 0},     // the index already selected: no click
        {"9", 0, 5, 1},     // beyond the items: the last item
        {"-5", 2, -1, 1},   // below -1: no item
        {"-5", -1, -1, 0},  // no item stays no item: no click
        {"abc", 2, 0, 1},   // unreadable: the default 0
        {"99999999999", 1, 5, 1},
    };
    for (const Case& c : cases) {
        TemporaryFolder caseFolder;
        // With nothing stored, Index=3 is put in another section: a lookup that ignored the
        // section would select item 3 instead of 0.
        const std::string content = c.stored.empty() ? std::string("[Other]\nIndex=3\n")
                                                     : "[VariableOrder]\nIndex=" + c.stored + "\n";
        const IniFile ini(caseFolder.Write("kavrel.ini", content));
        CountedGroup counted;
        counted.group.setItemIndex(c.initial);
        // Selecting the initial item may itself count a click, so the count starts again just
        // before the restore.
        counted.clicks = 0;
        RestoreControl(ini, "VariableOrder", &counted.group);
        EXPECT_EQ(counted.group.itemIndex(), c.expectedIndex) << "stored " << c.stored;
        EXPECT_EQ(counted.clicks, c.expectedClicks) << "stored " << c.stored;
    }
}

TEST_F(SettingsControlsTest, RadioGroupsShareTheKeyIndex) {
    IniFile ini(Path());
    CountedGroup first, second;
    second.group.setObjectName("anotherGroup");
    first.group.setItemIndex(2);
    second.group.setItemIndex(4);
    SaveControl(ini, "VariableOrder", &first.group);
    EXPECT_EQ(FileBytes(), "[VariableOrder]\nIndex=2\n");
    // The object name plays no part in the key, so the second group overwrites the 2 of the first.
    // Two groups need two sections to keep both values.
    SaveControl(ini, "VariableOrder", &second.group);
    EXPECT_EQ(FileBytes(), "[VariableOrder]\nIndex=4\n");
}

TEST_F(SettingsControlsTest, CheckBoxIsAlwaysSavedAndRestoredByName) {
    IniFile ini(Path());
    QCheckBox box;
    box.setObjectName("CheckBox1");
    SaveControl(ini, "Options", &box);
    // An unchecked box is written as 0 and not left out, unlike an unmodified edit.
    EXPECT_EQ(FileBytes(), "[Options]\nCheckBox1=0\n");
    box.setChecked(true);
    SaveControl(ini, "Options", &box);
    EXPECT_EQ(FileBytes(), "[Options]\nCheckBox1=1\n");

    // Both the section and the key differ from the stored ones in case only, and the value must
    // still be found.
    QCheckBox other;
    other.setObjectName("checkbox1");
    RestoreControl(ini, "OPTIONS", &other);
    EXPECT_TRUE(other.isChecked());

    // The box starts checked to show that a missing key clears it instead of leaving its state
    // alone.
    QCheckBox missing;
    missing.setObjectName("CheckBox2");
    missing.setChecked(true);
    RestoreControl(ini, "Options", &missing);
    EXPECT_FALSE(missing.isChecked());
}

TEST_F(SettingsControlsTest, EditIsSavedOnlyWhenModified) {
    IniFile ini(Path());
    ini.WriteString("Options", "Edit1", "stored");
    const std::string before = FileBytes();

    QLineEdit edit;
    edit.setObjectName("Edit1");
    edit.setText("typed by the program");  // setText leaves the modified flag clear
    ASSERT_FALSE(edit.isModified());
    SaveControl(ini, "Options", &edit);
    EXPECT_EQ(FileBytes(), before);

    edit.setText("typed by the user");
    // This has to follow setText, which resets the flag; in the other order the save would skip
    // the edit.
    edit.setModified(true);
    SaveControl(ini, "Options", &edit);
    // A successful save clears the flag, so saving again without an edit writes nothing.
    EXPECT_FALSE(edit.isModified());
    EXPECT_EQ(ini.ReadString("Options", "Edit1", ""), "typed by the user");

    QLineEdit restored;
    restored.setObjectName("Edit1");
    restored.setModified(true);
    RestoreControl(ini, "Options", &restored);
    EXPECT_EQ(restored.text().toStdString(), "typed by the user");
    EXPECT_FALSE(restored.isModified());

    QLineEdit missing;
    missing.setObjectName("Edit2");
    // A missing key empties the edit; the old text is not kept as a default.
    missing.setText("old text");
    RestoreControl(ini, "Options", &missing);
    EXPECT_TRUE(missing.text().isEmpty());
}

TEST_F(SettingsControlsTest, ComboBoxKeepsTextAndItems) {
    IniFile ini(Path());
    QComboBox combo;
    combo.setObjectName("ComboBox1");
    combo.setEditable(true);
    combo.addItems({"first item", "Second", "third,with comma"});
    combo.setCurrentIndex(1);
    SaveControl(ini, "Options", &combo);
    // Items containing a space or a comma are put in double quotes, and the whole list in single
    // quotes.
    EXPECT_EQ(FileBytes(),
              "[Options]\nComboBox1=Second\nComboBox1_list='\"first item\",Second,\"third,with comma\"'\n");

    // The text matches an item when trimmed and compared without regard to case.
    ini.WriteString("Options", "ComboBox1", "\"  second  \"");
    QComboBox restored;
    restored.setObjectName("ComboBox1");
    restored.setEditable(true);
    // The stored list replaces the items already there: a count of 3, not 4, shows that the stale
    // one is gone.
    restored.addItems({"stale"});
    RestoreControl(ini, "Options", &restored);
    ASSERT_EQ(restored.count(), 3);
    EXPECT_EQ(restored.itemText(0).toStdString(), "first item");
    EXPECT_EQ(restored.itemText(2).toStdString(), "third,with comma");
    EXPECT_EQ(restored.currentIndex(), 1);

    // A text that matches no item selects none and stays the edit's text.
    ini.WriteString("Options", "ComboBox1", "something else");
    // The same box still has item 1 selected, so the restore must clear the selection and not just
    // set the text.
    RestoreControl(ini, "Options", &restored);
    EXPECT_EQ(restored.currentIndex(), -1);
    EXPECT_EQ(restored.currentText().toStdString(), "something else");
}

TEST_F(SettingsControlsTest, OtherControlsAreLeftAlone) {
    IniFile ini(Path());
    // Entries under both the object name and Index give a mistaken restore something to find.
    ini.WriteString("Options", "reloadButton", "1");
    ini.WriteString("Options", "Index", "1");
    const std::string before = FileBytes();

    QPushButton button("Reload");
    button.setObjectName("reloadButton");
    QTableWidget grid(2, 2);
    grid.setObjectName("variableTable");
    for (QObject* control : std::vector<QObject*>{&button, &grid}) {
        SaveControl(ini, "Options", control);
        RestoreControl(ini, "Options", control);
    }
    EXPECT_EQ(button.text().toStdString(), "Reload");
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(SettingsControlsTest, RefusedWriteReachesTheCaller) {
    const std::string path = (folder.Path() / "missing folder" / "kavrel.ini").string();
    IniFile ini(path);
    QLineEdit edit;
    edit.setObjectName("Edit1");
    edit.setText("x");
    edit.setModified(true);
    // The modified flag may be cleared only after the write succeeds; otherwise the next save
    // would skip text that was never stored.
    EXPECT_THROW(SaveControl(ini, "Options", &edit), KavrelError);
    EXPECT_TRUE(edit.isModified());  // not stored, so still modified
}
