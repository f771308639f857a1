// The project session: loads, another project while one loads, discovery made again, and
// comparisons that run off the window's thread.
#include "gui/ProjectSession.h"

#include "cli/ReportTool.h"
#include "gui/Application.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

class ProjectSessionTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("WINEPREFIX", (folder.Path() / "no-prefix").c_str(), 1); }

    std::string Project(const std::string& name, const std::string& listing) {
        const std::string project = folder.Write("proj/" + name + ".vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        if (!listing.empty()) folder.Write("proj/" + name + ".lst", listing);
        return project;
    }
    // A listing that takes a while: many variables at one address.
    static std::string LargeListing() {
        std::string big =
            ";\r\n//** Routines locations **\r\n\r\n\r\n0x10 [4] _main\r\n//** Variables locations "
            "**\r\n\r\n\r\n";
        for (int i = 0; i < 60000; ++i) big += "0x0020 [2] _v" + std::to_string(i) + "\r\n";
        return big;
    }
    // Waits for the end of the load that is running.
    static bool LoadEnds(QSignalSpy& finished) { return finished.count() > 0 || finished.wait(30000); }
    static LoadOutcome Outcome(const QSignalSpy& finished, int index) {
        return finished.at(index).at(0).value<LoadOutcome>();
    }

    TemporaryFolder folder;
};

TEST_F(ProjectSessionTest, OpeningLoadsOffTheWindowsThreadAndAnotherProjectReplacesIt) {
    ProjectSession session;
    QSignalSpy changed(&session, &ProjectSession::analysisChanged);
    QSignalSpy finished(&session, &ProjectSession::loadFinished);
    QSignalSpy projects(&session, &ProjectSession::projectChanged);
    const std::string slow = Project("Slow", LargeListing());
    const std::string quick = Project("Quick", ReadFileBytes(FixturePath("two-units.lst")));

    session.open(slow);
    EXPECT_TRUE(session.isLoading());
    EXPECT_EQ(finished.count(), 0);  // nothing ran on this thread yet
    // Another project while the first loads: only the second one's result ever arrives.
    session.open(quick);
    ASSERT_TRUE(LoadEnds(finished));
    QThread::msleep(100);
    QCoreApplication::processEvents();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(Outcome(finished, 0).kind, LoadOutcome::Kind::Loaded);
    EXPECT_FALSE(session.isLoading());
    EXPECT_EQ(session.projectFileName(), quick);
    EXPECT_EQ(session.discovery().ListingFileName, folder.Path().string() + "/proj/Quick.lst");
    ASSERT_NE(session.analysis(), nullptr);
    EXPECT_EQ(session.analysis()->tables.Variables.size(), 6u);
    ASSERT_EQ(projects.count(), 2);
    EXPECT_EQ(FromQt(projects.at(1).at(0).toString()), quick);

    // No project: the analysis goes, nothing loads.
    changed.clear();
    session.open("");
    EXPECT_FALSE(session.hasProject());
    EXPECT_EQ(session.analysis(), nullptr);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(session.reload());
}

TEST_F(ProjectSessionTest, AListingThatAppearsLaterIsDiscoveredAgain) {
    ProjectSession session;
    QSignalSpy finished(&session, &ProjectSession::loadFinished);
    const std::string project = Project("Later", "");
    session.open(project);
    ASSERT_TRUE(LoadEnds(finished));
    EXPECT_EQ(Outcome(finished, 0).kind, LoadOutcome::Kind::Missing);
    EXPECT_EQ(Outcome(finished, 0).message,
              "Listfile \"" + folder.Path().string() + "/proj/Later.lst\" does not exist.");
    EXPECT_FALSE(session.discovery().ListingExists);
    EXPECT_EQ(session.analysis(), nullptr);

    folder.Write("proj/Later.lst", ReadFileBytes(FixturePath("two-units.lst")));
    finished.clear();
    ASSERT_TRUE(session.reload());
    EXPECT_FALSE(session.reload());  // one load at a time
    ASSERT_TRUE(LoadEnds(finished));
    EXPECT_EQ(Outcome(finished, 0).kind, LoadOutcome::Kind::Loaded);
    EXPECT_TRUE(Outcome(finished, 0).project->discoveredAnew);
    EXPECT_TRUE(session.discovery().ListingExists);
    ASSERT_NE(session.analysis(), nullptr);

    // The next reload uses the discovery it has.
    finished.clear();
    ASSERT_TRUE(session.reload());
    ASSERT_TRUE(LoadEnds(finished));
    EXPECT_FALSE(Outcome(finished, 0).project->discoveredAnew);
}

// With a project open, another one is loaded beside it and opened only once its listing was read:
// one whose listing cannot be had leaves the project open as it was.
TEST_F(ProjectSessionTest, AnotherProjectIsOpenedOnlyOnceItsListingWasRead) {
    ProjectSession session;
    QSignalSpy finished(&session, &ProjectSession::loadFinished);
    const std::string quick = Project("Quick", ReadFileBytes(FixturePath("two-units.lst")));
    const std::string missing = Project("Missing", "");
    const std::string other =
        Project("Other", ReadFileBytes(FixturePath("two-units.lst")) + "0x0050 [1] _extra\r\n");
    session.open(quick);
    ASSERT_TRUE(LoadEnds(finished));
    const SharedProject first = session.project();
    ASSERT_NE(first, nullptr);

    QSignalSpy projects(&session, &ProjectSession::projectChanged);
    QSignalSpy changed(&session, &ProjectSession::analysisChanged);
    finished.clear();
    session.open(missing);
    EXPECT_TRUE(session.isLoading());
    EXPECT_EQ(session.openingProjectFileName(), missing);
    EXPECT_EQ(session.projectFileName(), quick);
    ASSERT_TRUE(LoadEnds(finished));
    EXPECT_EQ(Outcome(finished, 0).kind, LoadOutcome::Kind::Missing);
    EXPECT_EQ(Outcome(finished, 0).message,
              "Listfile \"" + folder.Path().string() + "/proj/Missing.lst\" does not exist.");
    EXPECT_EQ(projects.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(session.openingProjectFileName(), "");
    EXPECT_EQ(session.projectFileName(), quick);
    EXPECT_EQ(session.project(), first);
    EXPECT_EQ(session.discovery().ListingFileName, folder.Path().string() + "/proj/Quick.lst");
    EXPECT_EQ(session.listingProblem(), "");
    // Reloads are still the project open's.
    finished.clear();
    ASSERT_TRUE(session.reload());
    ASSERT_TRUE(LoadEnds(finished));
    EXPECT_TRUE(Outcome(finished, 0).project != nullptr && !Outcome(finished, 0).project->discoveredAnew);

    // One that loads becomes the project, with its analysis.
    finished.clear();
    session.open(other);
    ASSERT_TRUE(LoadEnds(finished));
    ASSERT_EQ(projects.count(), 1);
    EXPECT_EQ(FromQt(projects.at(0).at(0).toString()), other);
    EXPECT_EQ(session.projectFileName(), other);
    ASSERT_NE(session.analysis(), nullptr);
    EXPECT_EQ(session.analysis()->tables.Variables.size(), 7u);
    EXPECT_EQ(session.discovery().ListingFileName, folder.Path().string() + "/proj/Other.lst");
    // Its reload is a reload.
    QSignalSpy started(&session, &ProjectSession::loadStarted);
    finished.clear();
    ASSERT_TRUE(session.reload());
    ASSERT_TRUE(LoadEnds(finished));
    ASSERT_EQ(started.count(), 1);
    EXPECT_TRUE(started.at(0).at(0).value<LoadCause>().reload);
}

// A load the program started before the window: the session takes it over for its project, and
// only for its project.
TEST_F(ProjectSessionTest, AnEarlyLoadIsTakenOverForItsOwnProject) {
    const std::string quick = Project("Quick", ReadFileBytes(FixturePath("two-units.lst")));
    const std::string other =
        Project("Other", ReadFileBytes(FixturePath("two-units.lst")) + "0x0050 [1] _extra\r\n");
    {
        ProjectSession session;
        QSignalSpy finished(&session, &ProjectSession::loadFinished);
        session.open(quick, EarlyLoad::Start(quick));
        ASSERT_TRUE(LoadEnds(finished));
        EXPECT_EQ(Outcome(finished, 0).kind, LoadOutcome::Kind::Loaded);
        EXPECT_TRUE(Outcome(finished, 0).project->discoveredAnew);
        ASSERT_NE(session.analysis(), nullptr);
        EXPECT_EQ(session.analysis()->tables.Variables.size(), 6u);
        ASSERT_NE(session.project(), nullptr);
        EXPECT_EQ(session.project()->unitTotals->Rows().size(), session.analysis()->unitList.size());
    }
    {
        // Another project's early load is not this one's.
        ProjectSession session;
        QSignalSpy finished(&session, &ProjectSession::loadFinished);
        session.open(other, EarlyLoad::Start(quick));
        ASSERT_TRUE(LoadEnds(finished));
        ASSERT_NE(session.analysis(), nullptr);
        EXPECT_EQ(session.analysis()->tables.Variables.size(), 7u);
    }
    {
        // Given up with the project: it ends, and says nothing.
        const std::string slow = Project("Slow", LargeListing());
        ProjectSession session;
        QSignalSpy finished(&session, &ProjectSession::loadFinished);
        session.open(slow, EarlyLoad::Start(slow));
        session.open("");
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.count(), 0);
        EXPECT_FALSE(session.isLoading());
    }
}

class SessionComparisonTest : public ProjectSessionTest {
protected:
    void SetUp() override {
        ProjectSessionTest::SetUp();
        project = Project("Blink", ReadFileBytes(FixturePath("two-units.lst")));
        QSignalSpy finished(&session, &ProjectSession::loadFinished);
        session.open(project);
        ASSERT_TRUE(LoadEnds(finished));
        ASSERT_NE(session.analysis(), nullptr);
    }
    std::string JsonBaseline() {
        std::ostringstream out, err;
        EXPECT_EQ(RunReportTool({"--unit", "All__", "--format", "json", project}, out, err), 0) << err.str();
        return folder.Write("baselines/main.json", out.str());
    }

    ProjectSession session;
    std::string project;
};

TEST_F(SessionComparisonTest, AComparisonRunsOffTheWindowsThreadAndHoldsItsAnalysis) {
    const std::string baseline = JsonBaseline();
    QSignalSpy done(&session, &ProjectSession::comparisonFinished);
    QSignalSpy failed(&session, &ProjectSession::comparisonFailed);
    std::weak_ptr<const ListingAnalysis> compared = session.analysis();

    ASSERT_TRUE(session.compare(baseline));
    EXPECT_TRUE(session.isComparing());
    EXPECT_FALSE(session.compare(baseline));  // one at a time
    EXPECT_EQ(done.count(), 0);               // the result arrives through the event loop
    // A reload meanwhile replaces the session's analysis; the comparison keeps its own.
    QSignalSpy finished(&session, &ProjectSession::loadFinished);
    ASSERT_TRUE(session.reload());
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(session.isComparing());
    const TextReport report = done.at(0).at(0).value<TextReport>();
    EXPECT_EQ(report.Title, "Comparison of project \"Blink\" with baseline \"main.json\"");
    ASSERT_FALSE(report.Lines.empty());
    EXPECT_EQ(report.Lines.back().rfind("Nothing changed", 0), 0u) << report.Lines.back();
    ASSERT_TRUE(LoadEnds(finished));
    EXPECT_TRUE(compared.expired());  // neither the session nor the comparison holds it any more

    // A baseline that cannot be used: its message.
    ASSERT_TRUE(session.compare((folder.Path() / "baselines" / "gone.json").string()));
    ASSERT_TRUE(failed.wait(30000));
    EXPECT_NE(FromQt(failed.at(0).at(0).toString()).find("does not exist."), std::string::npos);
}

TEST_F(SessionComparisonTest, AComparisonOfAProjectNoLongerOpenSaysNothing) {
    const std::string baseline = JsonBaseline();
    QSignalSpy done(&session, &ProjectSession::comparisonFinished);
    QSignalSpy failed(&session, &ProjectSession::comparisonFailed);
    ASSERT_TRUE(session.compare(baseline));
    session.open("");
    QTRY_VERIFY_WITH_TIMEOUT(!session.isComparing(), 30000);
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(session.compare(baseline));  // no analysis
}

}  // namespace
