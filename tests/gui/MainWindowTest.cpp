// The main window driven the way clicks and the start-up timer drive it, offscreen.
#include "gui/MainForm.h"

#include "gui/Application.h"
#include "gui/RadioGroup.h"
#include "gui/StringGridView.h"
#include "core/IniFile.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "gui/ContentScreen.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace kavrel;

namespace {

std::string Text(QLabel* label) {
    return FromQt(label->text());
}

class MainFormTest : public WindowTest {
protected:
    TForm1& Open(const std::string& commandLine) {
        form = std::make_unique<TForm1>(commandLine);
        Form1 = form.get();
        return *form;
    }
    // Shows the window without letting the start-up timer run on its own.
    TForm1& OpenShown(const std::string& commandLine) {
        TForm1& window = Open(commandLine);
        window.show();
        window.Timer1->stop();
        return window;
    }
    std::string SettingsText() {
        std::string path = (folder.Path() / "kavrel.ini").string();
        return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
    }

};

TEST_F(MainFormTest, CaptionShowsTheProjectFileNameOnly) {
    TForm1& window = Open("\"/usr/bin/kavrel\" \"/some folder/Blink.vpxpi\"");
    EXPECT_EQ(FromQt(window.windowTitle()), "Kavrel (v5.3),   Project: Blink.vpxpi");
    EXPECT_EQ(window.ProjectFileName, "/some folder/Blink.vpxpi");

    TForm1& empty = Open("\"/usr/bin/kavrel\"");
    EXPECT_EQ(FromQt(empty.windowTitle()), "Kavrel (v5.3),   Project: ");
    EXPECT_EQ(empty.ProjectFileName, "");
}

TEST_F(MainFormTest, FirstShowWritesHeadersAndStartsTheTimerWithControlsInDesignState) {
    TForm1& window = Open("kavrel /p/Blink.vpxpi");
    window.show();
    EXPECT_TRUE(window.Timer1->isActive());
    window.Timer1->stop();
    EXPECT_EQ(window.ModuleGrid.Cell(0, 0), "Name");
    EXPECT_EQ(window.VariableGrid.Cell(3, 0), "local to Unit/Module");
    EXPECT_EQ(window.VariableGrid.Cell(5, 0), "Overlaid");
    EXPECT_EQ(window.ModuleGrid.RowCount(), 1u);
    EXPECT_EQ(window.RadioGroup2->ItemIndex(), 0);
    EXPECT_TRUE(window.RadioGroup2->Button(0)->isChecked());
    EXPECT_FALSE(window.ReloadButton->isEnabled());
    EXPECT_FALSE(window.ToClipBoardButton1->isVisible());
    EXPECT_FALSE(window.ToClipBoardButton2->isVisible());
    EXPECT_FALSE(window.ProcessButton->isVisible());
    EXPECT_EQ(window.width(), 1008);
    EXPECT_EQ(window.height(), 519);
}

TEST_F(MainFormTest, UnitListButtonStaysRightAlignedWithTheUnitGrid) {
    TForm1& window = OpenShown("kavrel x.vpxpi");
    EXPECT_EQ(window.ToClipBoardButton1->x(), 182);
    for (QSize size : {QSize(1300, 700), QSize(900, 450)}) {
        window.resize(size);
        EXPECT_EQ(window.ToClipBoardButton1->geometry().right(), window.ModuleStringGrid->geometry().right());
        EXPECT_EQ(window.StringGrid1->geometry().right(), size.width() - 1 - 8);
        EXPECT_EQ(window.ToClipBoardButton2->geometry().right(), size.width() - 1 - 8);
        EXPECT_EQ(window.ReloadButton->y(), size.height() - 519 + 484);
    }
}

TEST_F(MainFormTest, BusyProtocolHidesButtonsAndDisablesControls) {
    TForm1& window = OpenShown("kavrel x.vpxpi");
    window.ModuleGrid.SetRowCount(3);
    window.VariableGrid.SetRowCount(2);
    Busy = true;
    window.UpdateControlState();
    EXPECT_FALSE(window.ReloadButton->isEnabled());
    EXPECT_FALSE(window.RadioGroup2->isEnabled());
    EXPECT_FALSE(window.ToClipBoardButton1->isVisible());
    EXPECT_FALSE(window.ToClipBoardButton2->isVisible());
    Busy = false;
    window.UpdateControlState();
    EXPECT_TRUE(window.ReloadButton->isEnabled());
    EXPECT_TRUE(window.StringGrid1->isEnabled());
    EXPECT_TRUE(window.ToClipBoardButton1->isVisible());
    EXPECT_TRUE(window.ToClipBoardButton2->isVisible());
    window.VariableGrid.SetRowCount(1);
    window.UpdateControlState();
    EXPECT_FALSE(window.ToClipBoardButton2->isVisible());
}

class LoadedFormTest : public MainFormTest {
protected:
    TForm1& Analysed() {
        TForm1& window = OpenShown("kavrel /p/Blink.vpxpi");
        window.ListingLines = SplitFixture(ReadFileBytes(FixturePath("two-units.lst")));
        window.RegisterNames = {"STATUS", "R0"};
        window.SourceExtension = ".vpas";
        window.ProcessButtonClick();
        return window;
    }
    static std::vector<std::string> SplitFixture(const std::string& text) {
        std::vector<std::string> lines;
        std::string line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> Column(const StringGrid& grid, std::size_t column) {
        std::vector<std::string> cells;
        for (std::size_t row = 1; row < grid.RowCount(); ++row) cells.push_back(grid.Cell(column, row));
        return cells;
    }
};

TEST_F(LoadedFormTest, AnalysisFillsBothGridsAndTheTotals) {
    TForm1& window = Analysed();
    EXPECT_EQ(Text(window.Label5), "2 units/modules");
    EXPECT_EQ(Column(window.ModuleGrid, 0),
              (std::vector<std::string>{"All__", "All__without_Unknown", "Blink", "Motor", "_Global__", "_Unknown__"}));
    EXPECT_EQ(window.ModuleGrid.Row(), 1u);
    EXPECT_EQ(SelectedModuleName, "All__");
    EXPECT_EQ(Text(window.Label4), "4 variables");
    EXPECT_EQ(Column(window.VariableGrid, 0), (std::vector<std::string>{"buffer", "counter", "i", "speed"}));
    EXPECT_FALSE(Busy);
    EXPECT_TRUE(window.ModuleStringGrid->isEnabled());
    EXPECT_TRUE(window.ToClipBoardButton1->isVisible());
    EXPECT_TRUE(window.ToClipBoardButton2->isVisible());
    EXPECT_EQ(Text(window.Label1), "");
    EXPECT_TRUE(window.ModuleStringGrid->Model()->HeaderIsFixed());
}

TEST_F(LoadedFormTest, SelectingAUnitShowsItsVariables) {
    TForm1& window = Analysed();
    window.ModuleGrid.SetRow(4);  // Motor
    window.ModuleStringGridClick();
    EXPECT_EQ(SelectedModuleName, "Motor");
    EXPECT_EQ(Column(window.VariableGrid, 0), (std::vector<std::string>{"i", "speed"}));
    EXPECT_EQ(Column(window.VariableGrid, 4), (std::vector<std::string>{"Start", ""}));
    EXPECT_EQ(Text(window.Label4), "2 variables");

    window.ModuleGrid.SetRow(6);  // _Unknown__: no variable
    window.ModuleStringGridClick();
    EXPECT_EQ(window.VariableGrid.RowCount(), 1u);
    EXPECT_EQ(Text(window.Label4), "0 variables");
    EXPECT_FALSE(window.ToClipBoardButton2->isVisible());
}

TEST_F(LoadedFormTest, OrderClickResortsAndIsRemembered) {
    TForm1& window = Analysed();
    window.RadioGroup2->Button(1)->click();  // Size
    EXPECT_EQ(Column(window.VariableGrid, 0), (std::vector<std::string>{"buffer", "counter", "speed", "i"}));
    EXPECT_NE(SettingsText().find("Index=1"), std::string::npos);
    EXPECT_FALSE(Busy);
    EXPECT_TRUE(window.RadioGroup2->isEnabled());

    window.RadioGroup2->Button(2)->click();  // Address
    EXPECT_EQ(Column(window.VariableGrid, 2), (std::vector<std::string>{"$0020", "$0021", "$0024", "$0031"}));
    EXPECT_NE(SettingsText().find("Index=2"), std::string::npos);

    // The chosen order holds for the next unit shown.
    window.ModuleGrid.SetRow(4);
    window.ModuleStringGridClick();
    EXPECT_EQ(Column(window.VariableGrid, 2), (std::vector<std::string>{"$0020", "$0021"}));
}

TEST_F(LoadedFormTest, AParseErrorLeavesAnEmptyUsableWindow) {
    TForm1& window = Analysed();
    window.ListingLines[23] = "0x0020       [abc]    Motor_speed";
    EXPECT_THROW(window.ProcessButtonClick(), std::exception);
    EXPECT_FALSE(Busy);
    EXPECT_TRUE(window.ReloadButton->isEnabled());
    EXPECT_TRUE(window.RadioGroup2->isEnabled());
    EXPECT_EQ(window.ModuleGrid.RowCount(), 1u);
    EXPECT_EQ(window.VariableGrid.RowCount(), 1u);
    EXPECT_TRUE(window.Tables.Variables.empty());
    EXPECT_FALSE(window.ToClipBoardButton1->isVisible());
    EXPECT_FALSE(IsWaitCursor());
}

TEST_F(LoadedFormTest, ReportsFillTheViewer) {
    TForm1& window = Analysed();
    window.ToClipBoardButton1Click();
    EXPECT_EQ(FromQt(ContentForm->windowTitle()), "Units of project \"Blink\"");
    EXPECT_TRUE(ContentForm->isVisible());
    std::vector<std::string> lines = ContentForm->Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Name");

    window.ToClipBoardButton2Click();
    EXPECT_EQ(FromQt(ContentForm->windowTitle()), "Variables of project \"Blink\", unit \"All__\"");
    lines = ContentForm->Lines();
    ASSERT_EQ(lines.size(), 4u + 4u + 1u);
    EXPECT_EQ(lines[2].substr(0, 4), "Name");
}

// A project on disk, started the way the program starts.
class StartUpTest : public MainFormTest {
protected:
    std::string WriteProject(const std::string& listing) {
        std::string project = folder.Write("proj/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        if (!listing.empty()) folder.Write("proj/Blink.lst", listing);
        return project;
    }
};

TEST_F(StartUpTest, StartUpLoadsTheListingWithoutUserAction) {
    std::string project = WriteProject(ReadFileBytes(FixturePath("two-units.lst")));
    TForm1& window = OpenShown("kavrel " + project);
    window.Timer1Timer();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window.DeviceName, "P16F887");
    EXPECT_EQ(window.SourceExtension, ".vpas");
    EXPECT_EQ(window.ListingFileName, folder.Path().string() + "/proj/Blink.lst");
    EXPECT_EQ(Text(window.Label5), "2 units/modules");
    // Without a compiler installation no register names are known: STATUS and R0 stay.
    EXPECT_EQ(Text(window.Label4), "6 variables");
    EXPECT_TRUE(window.ReloadButton->isEnabled());
    EXPECT_EQ(Text(window.Label1), "");
    EXPECT_FALSE(IsWaitCursor());
}

TEST_F(StartUpTest, StoredOrderIsRestoredAtStart) {
    folder.Write("kavrel.ini", "[VariableOrder]\r\nIndex=2\r\n");
    std::string project = WriteProject(ReadFileBytes(FixturePath("two-units.lst")));
    TForm1& window = OpenShown("kavrel " + project);
    window.Timer1Timer();
    EXPECT_EQ(window.RadioGroup2->ItemIndex(), 2);
    std::vector<std::string> addresses;
    for (std::size_t row = 1; row < window.VariableGrid.RowCount(); ++row) addresses.push_back(window.VariableGrid.Cell(2, row));
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
}

TEST_F(StartUpTest, MissingListingIsReportedAndReloadKeepsThePreviousGrids) {
    std::string project = WriteProject("");
    TForm1& missing = OpenShown("kavrel " + project);
    missing.Timer1Timer();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Listfile \"" + folder.Path().string() + "/proj/Blink.lst\" does not exist.");
    EXPECT_TRUE(missing.ReloadButton->isEnabled());

    messages.clear();
    std::string listing = folder.Write("proj/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    missing.ReloadButtonClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Text(missing.Label4), "6 variables");

    std::filesystem::remove(listing);
    missing.ReloadButtonClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("does not exist."), std::string::npos);
    EXPECT_EQ(missing.VariableGrid.RowCount(), 7u);  // the previous grids stay
    EXPECT_FALSE(missing.ToClipBoardButton1->isVisible());
    EXPECT_FALSE(missing.ToClipBoardButton2->isVisible());
    EXPECT_EQ(Text(missing.Label4), "");
    EXPECT_EQ(Text(missing.Label5), "");
}

TEST_F(StartUpTest, NoProjectReportsTheBareListingName) {
    TForm1& window = OpenShown("kavrel");
    window.Timer1Timer();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Listfile \".lst\" does not exist.");
}

}  // namespace
