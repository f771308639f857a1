// The project session: loads, another project while one loads, discovery made again, and
// comparisons that run off the window's thread.
#include "gui/session/ProjectSession.h"

#include "cli/ReportTool.h"
#include "gui/widgets/Application.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

class ProjectSessionTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("WINEPREFIX", (folder.path() / "no-prefix").c_str(), 1); }

    std::string makeProject(const std::string& name, const std::string& listing) {
        const std::string project = folder.write("proj/" + name + ".vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        if (!listing.empty()) folder.write("proj/" + name + ".lst", listing);
        return project;
    }
    // A listing that takes a while: many variables at one address.
    static std::string largeListing() {
        std::string big =
            ";\r\n//** Routines locations **\r\n\r\n\r\n0x10 [4] _main\r\n//** Variables locations "
            "**\r\n\r\n\r\n";
        for (int i = 0; i < 60000; ++i) big += "0x0020 [2] _v" + std::to_string(i) + "\r\n";
        return big;
    }
    // Waits for the end of the load that is running.
    static bool loadEnds(QSignalSpy& finished) { return finished.count() > 0 || finished.wait(30000); }
    static LoadOutcome outcome(const QSignalSpy& finished, int index) {
        return finished.at(index).at(0).value<LoadOutcome>();
    }

    TemporaryFolder folder;
};

TEST_F(ProjectSessionTest, OpeningLoadsOffTheWindowsThreadAndAnotherProjectReplacesIt) {
    ProjectSession session;
    QSignalSpy changed(&session, &ProjectSession::analysisChanged);
    QSignalSpy finished(&session, &ProjectSession::loadFinished);
    QSignalSpy projects(&session, &ProjectSession::projectChanged);
    const std::string slow = makeProject("Slow", largeListing());
    const std::string quick = makeProject("Quick", ReadFileBytes(FixturePath("two-units.lst")));

    session.open(slow);
    EXPECT_TRUE(session.isLoading());
    EXPECT_EQ(finished.count(), 0);  // nothing ran on this thread yet
    // Another project while the first loads: only the second one's result ever arrives.
    session.open(quick);
    ASSERT_TRUE(loadEnds(finished));
    // The first load's outcome never comes: a tenth of a second for it to show if it did.
    EXPECT_FALSE(finished.wait(100));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(outcome(finished, 0).kind, LoadOutcome::Kind::Loaded);
    EXPECT_FALSE(session.isLoading());
    EXPECT_EQ(session.projectFileName(), quick);
    EXPECT_EQ(session.discovery().listingFileName, folder.path().string() + "/proj/Quick.lst");
    ASSERT_NE(session.analysis(), nullptr);
    EXPECT_EQ(session.analysis()->tables.variables.size(), 6u);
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
    const std::string project = makeProject("Later", "");
    session.open(project);
    ASSERT_TRUE(loadEnds(finished));
    EXPECT_EQ(outcome(finished, 0).kind, LoadOutcome::Kind::Missing);
    EXPECT_EQ(outcome(finished, 0).message,
              "Listfile \"" + folder.path().string() + "/proj/Later.lst\" does not exist.");
    EXPECT_FALSE(session.discovery().listingExists);
    EXPECT_EQ(session.analysis(), nullptr);

    folder.write("proj/Later.lst", ReadFileBytes(FixturePath("two-units.lst")));
    finished.clear();
    ASSERT_TRUE(session.reload());
    EXPECT_FALSE(session.reload());  // one load at a time
    ASSERT_TRUE(loadEnds(finished));
    EXPECT_EQ(outcome(finished, 0).kind, LoadOutcome::Kind::Loaded);
    EXPECT_TRUE(outcome(finished, 0).project->discoveredAnew);
    EXPECT_TRUE(session.discovery().listingExists);
    ASSERT_NE(session.analysis(), nullptr);

    // The next reload uses the discovery it has.
    finished.clear();
    ASSERT_TRUE(session.reload());
    ASSERT_TRUE(loadEnds(finished));
    EXPECT_FALSE(outcome(finished, 0).project->discoveredAnew);
}

// With a project open, another one is loaded beside it and opened only once its listing was read:
// one whose listing cannot be had leaves the project open as it was.
TEST_F(ProjectSessionTest, AnotherProjectIsOpenedOnlyOnceItsListingWasRead) {
    ProjectSession session;
    QSignalSpy finished(&session, &ProjectSession::loadFinished);
    const std::string quick = makeProject("Quick", ReadFileBytes(FixturePath("two-units.lst")));
    const std::string missing = makeProject("Missing", "");
    const std::string other =
        makeProject("Other", ReadFileBytes(FixturePath("two-units.lst")) + "0x0050 [1] _extra\r\n");
    session.open(quick);
    ASSERT_TRUE(loadEnds(finished));
    const SharedProject first = session.project();
    ASSERT_NE(first, nullptr);

    QSignalSpy projects(&session, &ProjectSession::projectChanged);
    QSignalSpy changed(&session, &ProjectSession::analysisChanged);
    finished.clear();
    session.open(missing);
    EXPECT_TRUE(session.isLoading());
    EXPECT_EQ(session.openingProjectFileName(), missing);
    EXPECT_EQ(session.projectFileName(), quick);
    ASSERT_TRUE(loadEnds(finished));
    EXPECT_EQ(outcome(finished, 0).kind, LoadOutcome::Kind::Missing);
    EXPECT_EQ(outcome(finished, 0).message,
              "Listfile \"" + folder.path().string() + "/proj/Missing.lst\" does not exist.");
    EXPECT_EQ(projects.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(session.openingProjectFileName(), "");
    EXPECT_EQ(session.projectFileName(), quick);
    EXPECT_EQ(session.project(), first);
    EXPECT_EQ(session.discovery().listingFileName, folder.path().string() + "/proj/Quick.lst");
    EXPECT_EQ(session.listingProblem(), "");
    // Reloads are still the project open's.
    finished.clear();
    ASSERT_TRUE(session.reload());
    ASSERT_TRUE(loadEnds(finished));
    EXPECT_TRUE(outcome(finished, 0).project != nullptr && !outcome(finished, 0).project->discoveredAnew);

    // One that loads becomes the project, with its analysis.
    finished.clear();
    session.open(other);
    ASSERT_TRUE(loadEnds(finished));
    ASSERT_EQ(projects.count(), 1);
    EXPECT_EQ(FromQt(projects.at(0).at(0).toString()), other);
    EXPECT_EQ(session.projectFileName(), other);
    ASSERT_NE(session.analysis(), nullptr);
    EXPECT_EQ(session.analysis()->tables.variables.size(), 7u);
    EXPECT_EQ(session.discovery().listingFileName, folder.path().string() + "/proj/Other.lst");
    // Its reload is a reload.
    QSignalSpy started(&session, &ProjectSession::loadStarted);
    finished.clear();
    ASSERT_TRUE(session.reload());
    ASSERT_TRUE(loadEnds(finished));
    ASSERT_EQ(started.count(), 1);
    EXPECT_TRUE(started.at(0).at(0).value<LoadCause>().reload);
}

// A load the program started before the window: the session takes it over for its project, and
// only for its project.
TEST_F(ProjectSessionTest, AnEarlyLoadIsTakenOverForItsOwnProject) {
    const std::string quick = makeProject("Quick", ReadFileBytes(FixturePath("two-units.lst")));
    const std::string other =
        makeProject("Other", ReadFileBytes(FixturePath("two-units.lst")) + "0x0050 [1] _extra\r\n");
    {
        ProjectSession session;
        QSignalSpy finished(&session, &ProjectSession::loadFinished);
        session.open(quick, EarlyLoad::start(quick));
        ASSERT_TRUE(loadEnds(finished));
        EXPECT_EQ(outcome(finished, 0).kind, LoadOutcome::Kind::Loaded);
        EXPECT_TRUE(outcome(finished, 0).project->discoveredAnew);
        ASSERT_NE(session.analysis(), nullptr);
        EXPECT_EQ(session.analysis()->tables.variables.size(), 6u);
        ASSERT_NE(session.project(), nullptr);
        EXPECT_EQ(session.project()->unitTotals->rows().size(), session.analysis()->unitList.size());
    }
    {
        // Another project's early load is not this one's.
        ProjectSession session;
        QSignalSpy finished(&session, &ProjectSession::loadFinished);
        session.open(other, EarlyLoad::start(quick));
        ASSERT_TRUE(loadEnds(finished));
        ASSERT_NE(session.analysis(), nullptr);
        EXPECT_EQ(session.analysis()->tables.variables.size(), 7u);
    }
    {
        // Given up with the project: it ends, and says nothing.
        const std::string slow = makeProject("Slow", largeListing());
        ProjectSession session;
        QSignalSpy finished(&session, &ProjectSession::loadFinished);
        session.open(slow, EarlyLoad::start(slow));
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
        project = makeProject("Blink", ReadFileBytes(FixturePath("two-units.lst")));
        QSignalSpy finished(&session, &ProjectSession::loadFinished);
        session.open(project);
        ASSERT_TRUE(loadEnds(finished));
        ASSERT_NE(session.analysis(), nullptr);
    }
    std::string jsonBaseline() {
        std::ostringstream out, err;
        EXPECT_EQ(RunReportTool({"--unit", "All__", "--format", "json", project}, out, err), 0) << err.str();
        return folder.write("baselines/main.json", out.str());
    }

    ProjectSession session;
    std::string project;
};

TEST_F(SessionComparisonTest, AComparisonRunsOffTheWindowsThreadAndHoldsItsAnalysis) {
    const std::string baseline = jsonBaseline();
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
    EXPECT_EQ(report.title, "Comparison of project \"Blink\" with baseline \"main.json\"");
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines.back().rfind("Nothing changed", 0), 0u) << report.lines.back();
    ASSERT_TRUE(loadEnds(finished));
    EXPECT_TRUE(compared.expired());  // neither the session nor the comparison holds it any more

    // A baseline that cannot be used: its message.
    ASSERT_TRUE(session.compare((folder.path() / "baselines" / "gone.json").string()));
    ASSERT_TRUE(failed.wait(30000));
    EXPECT_NE(FromQt(failed.at(0).at(0).toString()).find("does not exist."), std::string::npos);
}

TEST_F(SessionComparisonTest, AComparisonOfAProjectNoLongerOpenSaysNothing) {
    const std::string baseline = jsonBaseline();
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
