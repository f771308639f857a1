// Hostile listings and settings files met by the window: a clear message, a usable window, and
// nothing written but the one key of the settings file.
#include "gui/window/MainWindow.h"

#include "core/platform/IniFile.h"
#include "core/text/ByteText.h"
#include "gui/session/LoadWorker.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/OrderGroup.h"
#include "gui/window/ChipFill.h"
#include "gui/window/TablePane.h"
#include "gui/window/WindowSettings.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <new>

#include <sys/stat.h>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The settings file less the recent projects' section that opening `project` added to its end.
std::string WithoutRecentProject(std::string text, const std::string& project) {
    const std::size_t section = text.find("[Recent]");
    const std::string entry = "Project1=" + project;
    const std::size_t line = text.find(entry, section);
    if (section == std::string::npos || line == std::string::npos) return text;
    std::size_t end = line + entry.size();
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    text.erase(section, end - section);
    return text;
}

class HostileWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        settings = (folder.path() / "kavrel.ini").string();
    }
    void TearDown() override {
        WindowTest::TearDown();
        chmod(settings.c_str(), 0600);
    }

    // Starts the window on a project whose listing holds the given bytes, as the timer does.
    MainWindow& start(const std::string& listingBytes) {
        const std::string project = folder.write("proj/P.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        if (!fs::exists(folder.path() / "proj" / "P.lst")) folder.write("proj/P.lst", listingBytes);
        MainWindow& opened = openShown(project);
        EXPECT_TRUE(startUp(opened));
        return opened;
    }

    std::map<std::string, std::string> folderState() const {
        std::map<std::string, std::string> state;
        for (auto it = fs::recursive_directory_iterator(folder.path());
             it != fs::recursive_directory_iterator(); ++it) {
            struct stat status {};
            lstat(it->path().c_str(), &status);
            state[fs::relative(it->path(), folder.path()).string()] =
                std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
                std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
        }
        return state;
    }

    std::string settings;
};

TEST_F(HostileWindowTest, HostileListingsEndInAMessageOrAResultAndAUsableWindow) {
    std::string seventyThousand =
        ";\r\n//** Routines locations **\r\n\r\n\r\n0x10 [4] _main\r\n//** Variables locations "
        "**\r\n\r\n\r\n";
    for (int i = 0; i < 70000; ++i) seventyThousand += "0x0020 [2] _v" + std::to_string(i) + "\r\n";
    const std::string fixture = ReadFileBytes(FixturePath("two-units.lst"));
    struct Case {
        const char* what;
        std::string listing;
        const char* message;  // a part of the one message expected, or null for none
    };
    const std::vector<Case> cases = {
        // No listing at all: said so, as for a listing that cannot be read.
        {"empty", "", "\" is not a compiler listing: it has neither a routines nor a variables section."},
        {"binary", BinaryBytes(1 << 20, 4711),
         "\" is not a compiler listing: it has neither a routines nor a variables section."},
        {"a bad size", ReadFileBytes(FixturePath("bad-size.lst")), "is not a valid integer value"},
        {"70,000 variables", seventyThousand, "more than 65536 variables"},
        {"a bracket after a million characters", fixture + std::string(1000000, ' ') + "0x40 [1] far\r\n",
         "beyond position 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder.path() / "proj" / "P.lst");
        messages.clear();
        MainWindow& started = start(c.listing);
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
            EXPECT_EQ(started.tablePane()->variableModel()->rowCount(), 0);
        } else {
            EXPECT_TRUE(messages.empty()) << messages[0];
        }
        expectUsable(started, c.what);
        started.tablePane()->orderGroup()->button(1)->click();
        expectUsable(started, c.what);
        window.reset();
    }
}

TEST_F(HostileWindowTest, AListingThatIsAPipeIsReportedNotWaitedFor) {
    fs::create_directories(folder.path() / "proj");
    ASSERT_EQ(mkfifo((folder.path() / "proj" / "P.lst").c_str(), 0600), 0);
    MainWindow& started = start("");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Listfile \"" + (folder.path() / "proj" / "P.lst").string() + "\" could not be opened.");
    expectUsable(started, "pipe");
}

// A settings file that is no valid INI file keeps every byte; only the started's keys are added or
// changed: the project opened, and the order chosen.
TEST_F(HostileWindowTest, ASettingsFileThatIsNoIniFileKeepsItsContent) {
    const std::string listing = ReadFileBytes(FixturePath("two-units.lst"));
    struct Case {
        const char* what;
        std::string content;
        std::string expected;  // after choosing the order Address; empty: content + the new section
    };
    const std::vector<Case> cases = {
        {"binary", BinaryBytes(3000, 4711), ""},
        {"no sections", "not an ini file\n= = =\n[[[\nIndex=5\n", ""},
        {"the key among garbage",
         std::string("garbage") + '\0' +
             "\xFF\r\n[VariableOrder]\r\n  Index = oops  \r\n; note\r\n\xE9t\xE9\r\n[Other]\r\nkey=value",
         std::string("garbage") + '\0' +
             "\xFF\r\n[VariableOrder]\r\nIndex=2\r\n; note\r\n\xE9t\xE9\r\n[Other]\r\nkey=value"},
        {"the section twice", "[VariableOrder]\nx=1\n[VariableOrder]\nIndex=4\n",
         "[VariableOrder]\nx=1\nIndex=2\n[VariableOrder]\nIndex=4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        folder.write("kavrel.ini", c.content);
        MainWindow& started = start(listing);
        EXPECT_TRUE(messages.empty()) << messages[0];
        const auto before = folderState();
        started.tablePane()->orderGroup()->button(2)->click();  // Address
        EXPECT_TRUE(messages.empty()) << messages[0];
        expectUsable(started, c.what);
        const std::string project = (folder.path() / "proj" / "P.vpxpi").string();
        EXPECT_EQ(WindowSettings(settings).recentProjects(), std::vector<std::string>{project});
        const std::string now = WithoutRecentProject(ReadFileBytes(settings), project);
        if (c.expected.empty()) {
            ASSERT_EQ(now.substr(0, c.content.size()), c.content);
            EXPECT_EQ(Trim(WithoutCarriageReturns(now.substr(c.content.size()))), "[VariableOrder]\nIndex=2");
        } else {
            EXPECT_EQ(Trim(now), Trim(c.expected));
        }
        EXPECT_EQ(IniFile(settings).readInteger("VariableOrder", "Index", -1), 2);
        // Nothing else in the folder changed, and no file was left beside the settings file.
        auto after = folderState();
        after.erase("kavrel.ini");
        auto beforeOthers = before;
        beforeOthers.erase("kavrel.ini");
        EXPECT_EQ(after, beforeOthers);
        window.reset();
    }
}

// A listing beyond its bound is not read: its message, and a started that goes on without it.
TEST_F(HostileWindowTest, AListingBeyondItsBoundIsAMessageAndAUsableWindow) {
    folder.write("proj/P.lst", ReadFileBytes(FixturePath("two-units.lst")));
    const fs::path listing = folder.path() / "proj" / "P.lst";
    fs::resize_file(listing, std::uintmax_t(2) << 30);
    MainWindow& started = start("");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Listfile \"" + listing.string() +
                               "\" is too large (2147483648 bytes, more than 1 GiB): it is not read.");
    EXPECT_EQ(started.tablePane()->variableModel()->rowCount(), 0);
    expectUsable(started, "a listing of 2 GiB");
    started.tablePane()->orderGroup()->button(1)->click();
    expectUsable(started, "a listing of 2 GiB");
}

// A routine's size or address that cannot be read is told in the strip above the tables (a reload
// would repeat a message box), and shown as unknown in the Routines view.
TEST_F(HostileWindowTest, RoutineNumbersThatCannotBeReadAreInTheStripAndUnknownInTheView) {
    std::string listing = ReadFileBytes(FixturePath("two-units.lst"));
    const std::size_t routines = listing.find("//** Routines locations **");
    ASSERT_NE(routines, std::string::npos);
    const std::size_t line = listing.find('\n', listing.find('\n', listing.find('\n', routines) + 1) + 1) + 1;
    listing.insert(line, "0xFFFFFFFFFFFFFFFF [-5] _Broken\r\n");
    MainWindow& started = start(listing);
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(Child<BuildLogStrip>(started, "buildLogStrip")->isVisibleTo(&started));
    const std::string strip = text(Child<BuildLogStrip>(started, "buildLogStrip")->textLabel());
    EXPECT_NE(
        strip.find("The size -5 is out of range (0 to 4294967295): the size of routine _Broken is unknown"),
        std::string::npos)
        << strip;
    EXPECT_NE(strip.find("the address of routine _Broken is unknown"), std::string::npos) << strip;
    QTest::keyClick(&started, Qt::Key_2, Qt::ControlModifier);  // the Routines view
    const QAbstractItemModel& model = *started.tablePane()->model(TableView::Routines);
    bool shown = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, ProgramNameColumn).data().toString() != QStringLiteral("Broken")) continue;
        shown = true;
        EXPECT_EQ(model.index(row, ProgramSizeColumn).data().toString(), QStringLiteral("unknown"));
        EXPECT_EQ(model.index(row, ProgramAddressColumn).data().toString(), QStringLiteral("unknown"));
    }
    EXPECT_TRUE(shown);
    expectUsable(started, "routine numbers");
}

// Memory that runs out in a load ends it with a message, as any failed load: the started stays.
TEST_F(HostileWindowTest, MemoryThatRunsOutInALoadIsAFailedLoadWithAMessage) {
    const std::string project = folder.write("proj/P.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
    folder.write("proj/P.lst", ReadFileBytes(FixturePath("two-units.lst")));
    AnalysisOptions options;
    options.progress = [](double) { throw std::bad_alloc(); };
    const LoadOutcome outcome = OutcomeOfLoad(project, std::nullopt, options);
    EXPECT_EQ(outcome.kind, LoadOutcome::Kind::Failed);
    EXPECT_EQ(outcome.message,
              "Out of memory: the project \"" + project + "\" needs more memory than the system gives.");
    EXPECT_TRUE(outcome.project == nullptr || !outcome.project->loaded());
}

// A settings file far beyond any real one (here 100 MB of zeros) is neither read nor written: the
// window says so once, starts with its defaults, keeps nothing, and never goes through the file.
TEST_F(HostileWindowTest, ASettingsFileBeyondItsBoundIsNeitherReadNorWritten) {
    folder.write("kavrel.ini", "[VariableOrder]\r\nIndex=3\r\n");
    fs::resize_file(settings, 100u << 20);
    const auto before = folderState();
    MainWindow& started = start(ReadFileBytes(FixturePath("two-units.lst")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "The settings file \"" + settings +
                  "\" is too large (104857600 bytes, more than 1 MiB): it is neither read nor written.");
    EXPECT_EQ(started.tablePane()->orderGroup()->chosen(), 0);  // the default, not the file's 3
    messages.clear();
    started.tablePane()->orderGroup()->button(2)->click();
    EXPECT_TRUE(messages.empty()) << messages.front();
    expectUsable(started, "a settings file of 100 MB");
    window.reset();  // closing keeps no place or size either
    auto after = folderState();
    after.erase("proj/P.lst");
    after.erase("proj/P.vpxpi");
    after.erase("proj");
    EXPECT_EQ(after, before);
    EXPECT_EQ(fs::file_size(settings), 100u << 20);
}

TEST_F(HostileWindowTest, ASettingsFileThatCannotBeWrittenGivesAMessageAndAUsableWindow) {
    const std::string listing = ReadFileBytes(FixturePath("two-units.lst"));
    const std::string readOnly = "[VariableOrder]\r\nIndex=1\r\n";
    folder.write("kavrel.ini", readOnly);
    ASSERT_EQ(chmod(settings.c_str(), 0444), 0);
    MainWindow& started = start(listing);
    EXPECT_EQ(started.tablePane()->orderGroup()->chosen(), 1);
    // The project could not be kept among the recent ones: said once, at the start.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unable to write to " + settings);
    messages.clear();
    const auto before = folderState();
    started.tablePane()->orderGroup()->button(2)->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unable to write to " + settings);
    expectUsable(started, "read-only");
    EXPECT_EQ(started.tablePane()->variableModel()->index(0, AddressColumn).data().toString(),
              "$0003");  // the new order holds all the same
    EXPECT_EQ(ReadFileBytes(settings), readOnly);
    EXPECT_EQ(folderState(), before);
    window.reset();

    // A folder where the settings file belongs.
    chmod(settings.c_str(), 0600);
    fs::remove(settings);
    fs::create_directory(settings);
    messages.clear();
    MainWindow& again = start(listing);
    ASSERT_EQ(messages.size(), 1u);
    messages.clear();
    again.tablePane()->orderGroup()->button(3)->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unable to write to " + settings);
    expectUsable(again, "folder");
    EXPECT_TRUE(fs::is_directory(settings));
    EXPECT_TRUE(fs::is_empty(settings));
}

}  // namespace
