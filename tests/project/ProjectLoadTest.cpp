// The one load of a project: the whole way from its project file, its warnings, a listing that
// cannot be had, a reload that repeats no discovery, cancelling.
#include "core/project/ProjectLoad.h"

#include "core/calls/CallGraphBuilder.h"
#include "core/listing/ListingParser.h"
#include "core/listing/ProjectFile.h"
#include "core/platform/RegistryWineFile.h"
#include "core/text/ByteText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

using namespace kavrel;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Names VariableNames(const ListingAnalysis& analysis) {
    Names names;
    for (const VariableItem& variable : analysis.tables.variables) names.push_back(variable.name);
    return names;
}

// A project folder without a compiler installed: the load reads the project file and the listing.
class ProjectFolderTest : public ::testing::Test {
protected:
    ProjectAnalysis load() const {
        const RegistryWineFile noCompiler = RegistryWineFile::fromText("WINE REGISTRY Version 2\n");
        ProjectLoadOptions options;
        options.registry = &noCompiler;
        return LoadProject(project, options);
    }

    TemporaryFolder projectFolder;
    std::string project = projectFolder.write("Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
    std::string listing = (projectFolder.path() / "Blink.lst").string();
};

// A project file that gives no device: its warning comes first, and the listing is analysed as
// it would be without a device (the family not known, the registers under "_Unknown__").
TEST_F(ProjectFolderTest, AnUnusableProjectFileIsAWarningAndTheAnalysisGoesOn) {
    projectFolder.write("Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    projectFolder.write("Blink.vpxpi", "[PROJECT]\r\nName=P16F887\r\n");
    const ProjectAnalysis analysis = load();
    EXPECT_EQ(analysis.discovery.project.problem, ProjectFileProblem::NoDeviceSection);
    EXPECT_EQ(analysis.warnings(),
              (Names{"Project file \"" + project + "\" has no [DEVICE] section: the device is not known."}));
    ASSERT_TRUE(analysis.loaded());
    EXPECT_EQ(analysis.discovery.family, DeviceFamily::Unknown);
    EXPECT_EQ(VariableNames(*analysis.listing), (Names{"buffer", "i", "speed", "R0", "STATUS", "counter"}));
}

// No listing, or one that cannot be analysed: no analysis, but the discovery and the warnings so
// far, and the message that says why.
TEST_F(ProjectFolderTest, AListingThatCannotBeHadOrAnalysedEndsInAFailure) {
    projectFolder.write("Blink.vpxpi", "[DEVICE]\r\nClock=8000000\r\n");
    const ProjectAnalysis missing = load();
    ASSERT_TRUE(missing.failure.has_value());
    EXPECT_EQ(missing.failure->kind, ListingFailure::Kind::Missing);
    EXPECT_EQ(missing.failure->message, "Listfile \"" + listing + "\" does not exist.");
    EXPECT_FALSE(missing.loaded());
    EXPECT_FALSE(missing.discovery.listingExists);
    EXPECT_EQ(missing.warnings().size(), 1u);  // the project file's

    struct Case {
        std::string bytes;
        ListingFailure::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {ReadFileBytes(FixturePath("bad-size.lst")), ListingFailure::Kind::Unanalysable,
         "'abc' is not a valid integer value (listing line 10)"},
        {"no sections here\n", ListingFailure::Kind::NotAListing,
         "Listfile \"" + listing +
             "\" is not a compiler listing: it has neither a routines nor a variables section."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        projectFolder.write("Blink.lst", c.bytes);
        const ProjectAnalysis failed = load();
        ASSERT_TRUE(failed.failure.has_value());
        EXPECT_EQ(failed.failure->kind, c.kind);
        EXPECT_EQ(failed.failure->message, c.message);
        EXPECT_EQ(failed.listing, nullptr);
        EXPECT_EQ(failed.unitTotals, nullptr);
        EXPECT_TRUE(failed.discovery.listingExists);
    }
}

#ifndef _WIN32
// A Wine prefix with the Pascal compiler for PIC and its definition file for the P16F887, and
// a project of that device beside it.
class ProjectLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(prefix.path() / "dosdevices");
        fs::create_directory_symlink("../drive_c", prefix.path() / "dosdevices" / "c:");
        prefix.write("system.reg",
                     "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                     "[Software\\\\Wow6432Node\\\\Vantorix\\\\VantoPascal PRO for PIC] 1773484800\n"
                     "@=\"c:\\\\program files (x86)\\\\vantorix\\\\vantopascal pro for pic\"\n\n");
        definition =
            prefix.write("drive_c/Program Files (x86)/Vantorix/VantoPascal PRO for PIC/Defs/P16F887.vpas",
                         "// Working space registers\r\nvar R0 : byte;\r\nvar STATUS : byte;\r\n");
        project = projectFolder.write("Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        listing = (projectFolder.path() / "Blink.lst").string();
    }

    // The load with the prefix's registry.
    ProjectAnalysis load(AnalysisOptions analysis = {}) const {
        const RegistryWineFile registry((prefix.path() / "system.reg").string());
        ProjectLoadOptions options;
        options.registry = &registry;
        options.analysis = analysis;
        return LoadProject(project, options);
    }

    TemporaryFolder prefix;
    TemporaryFolder projectFolder;
    std::string definition;
    std::string project;
    std::string listing;
};

TEST_F(ProjectLoadTest, TheWholeWayFromTheProjectFile) {
    projectFolder.write("Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    ScopedWinePrefix scoped(prefix.path().string());
    // With the registry given, and with the machine's (the prefix's system.reg).
    for (const ProjectAnalysis& analysis : {load(), LoadProject(project)}) {
        EXPECT_EQ(analysis.projectFileName, project);
        EXPECT_TRUE(analysis.discoveredAnew);
        EXPECT_FALSE(analysis.failure.has_value());
        EXPECT_EQ(analysis.discovery.project.path, project);
        EXPECT_EQ(analysis.discovery.project.deviceName, "P16F887");
        EXPECT_EQ(analysis.discovery.project.line(), ChipLine::Pic);
        EXPECT_EQ(analysis.discovery.family, DeviceFamily::Pic16);
        EXPECT_EQ(analysis.discovery.registerNames, (Names{"R0", "STATUS"}));
        EXPECT_TRUE(analysis.warnings().empty());
        ASSERT_TRUE(analysis.loaded());
        EXPECT_EQ(VariableNames(*analysis.listing), (Names{"buffer", "i", "speed", "counter"}));
        EXPECT_EQ(analysis.listing->unitList,
                  (Names{"All__", "All__without_Unknown", "Blink", "Motor", "_Global__", "_Unknown__"}));
        // The totals, the fill and the staleness are those of this listing.
        ASSERT_NE(analysis.unitTotals, nullptr);
        ASSERT_EQ(analysis.unitTotals->rows().size(), analysis.listing->unitList.size());
        EXPECT_EQ(analysis.unitTotals->find("All__")->ramInUse,
                  analysis.listing->tables.addressUse.addressesInUse());
        EXPECT_EQ(analysis.capacity.device, "P16F887");
        EXPECT_EQ(analysis.capacity.ramInUse, analysis.listing->tables.addressUse.addressesInUse());
        EXPECT_EQ(analysis.staleness, ListingStaleness::Current);
    }
}

// The log beside the project comes with its analysis; one that cannot be used is a warning, and
// the listing is analysed all the same.
TEST_F(ProjectLoadTest, TheBuildLogComesWithTheAnalysis) {
    projectFolder.write("Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    ScopedWinePrefix scoped(prefix.path().string());
    const std::string log = (projectFolder.path() / "Blink.log").string();
    {
        const ProjectAnalysis analysis = load();
        EXPECT_EQ(analysis.discovery.buildLogFileName, log);
        EXPECT_FALSE(analysis.buildLog.has_value());
        EXPECT_FALSE(analysis.capacity.log.has_value());
        EXPECT_TRUE(analysis.warnings().empty());
        EXPECT_TRUE(analysis.listing->listingModified.has_value());
    }
    projectFolder.write("Blink.log",
                        "hint: 0\t1144\tUsed RAM (bytes): 9 (4%)  Free RAM (bytes): 215 (96%)\t \n"
                        "diagnostics: 0\t103\tFinished successfully: 1 Jan 2026, 10:00:00\tx\n");
    {
        const ProjectAnalysis analysis = load();
        ASSERT_TRUE(analysis.buildLog.has_value());
        EXPECT_EQ(analysis.buildLog->fileName, log);
        EXPECT_EQ(analysis.buildLog->ramUsed, 9u);
        EXPECT_EQ(analysis.buildLog->succeeded, true);
        EXPECT_EQ(analysis.capacity.log->ramUsed, 9u);
        EXPECT_TRUE(analysis.warnings().empty());
    }
    for (const std::string& bytes : {std::string(), BinaryBytes(3000)}) {
        projectFolder.write("Blink.log", bytes);
        const ProjectAnalysis analysis = load();
        EXPECT_FALSE(analysis.buildLog.has_value());
        EXPECT_EQ(analysis.warnings(),
                  (Names{"The build log \"" + log + "\" holds no compiler message: it is not used."}));
        EXPECT_EQ(analysis.listing->unitList.size(), 6u);
    }
    // A folder in the log's place is no log at all.
    fs::remove(log);
    fs::create_directory(log);
    const ProjectAnalysis analysis = load();
    EXPECT_FALSE(analysis.buildLog.has_value());
    EXPECT_TRUE(analysis.warnings().empty());
}

TEST_F(ProjectLoadTest, ADefinitionFileThatCannotBeReadIsAWarningAndTheListingStillLoads) {
    projectFolder.write("Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    // A folder in the file's place cannot be read, also by the superuser.
    fs::remove(definition);
    fs::create_directory(definition);
    ScopedWinePrefix scoped(prefix.path().string());
    const ProjectAnalysis analysis = load();
    const Names warnings = analysis.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], analysis.discovery.definitionError);
    EXPECT_NE(warnings[0].find("P16F887.vpas\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("Is a directory"), std::string::npos) << warnings[0];
    // Without register names the registers are variables of "_Unknown__".
    EXPECT_EQ(VariableNames(*analysis.listing), (Names{"buffer", "i", "speed", "R0", "STATUS", "counter"}));
}

// A reload is given the discovery of the load before: neither the project file nor the
// definition file is read again, and the listing is read anew.
TEST_F(ProjectLoadTest, AReloadRepeatsNoDiscovery) {
    projectFolder.write("Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    ScopedWinePrefix scoped(prefix.path().string());
    const ProjectAnalysis first = load();
    projectFolder.write("Blink.vpxpi", "[DEVICE]\r\nName=P18F4550\r\n");
    fs::remove(definition);
    projectFolder.write("Blink.lst", ReadFileBytes(FixturePath("two-units.lst")) + "0x0050 [1] _extra\r\n");
    ProjectLoadOptions options;
    options.discovered = first.discovery;
    const ProjectAnalysis reloaded = LoadProject(project, options);
    EXPECT_FALSE(reloaded.discoveredAnew);
    EXPECT_EQ(reloaded.discovery.project.deviceName, "P16F887");
    EXPECT_EQ(reloaded.discovery.registerNames, (Names{"R0", "STATUS"}));
    EXPECT_TRUE(reloaded.warnings().empty());
    EXPECT_EQ(VariableNames(*reloaded.listing), (Names{"buffer", "i", "speed", "counter", "extra"}));
}

TEST_F(ProjectLoadTest, ACancelledLoadGivesNothing) {
    projectFolder.write("Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    ScopedWinePrefix scoped(prefix.path().string());
    std::atomic<bool> cancel{true};
    AnalysisOptions options;
    options.cancel = &cancel;
    EXPECT_THROW(load(options), AnalysisCancelled);

    // Its progress, as that of bytes, ends at 1.
    std::vector<double> shares;
    options.cancel = nullptr;
    options.progress = [&](double share) { shares.push_back(share); };
    load(options);
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1.0);
}
#endif

}  // namespace

namespace {

// The graph the builder gives when it sees the listing's code part directly, line by line.
CallGraph DirectGraph(const std::string& listingBytes, const ListingAnalysis& analysis, DeviceFamily family,
                      const std::string& device, std::vector<CallTarget> targets = {}) {
    CallGraphBuilder builder;
    const ListingText text(listingBytes);
    for (std::size_t i = 0; i < text.lineCount() && TrimView(text.line(i)) != RoutinesTitle; ++i)
        builder.codeLine(text.line(i));
    CallGraphContext context;
    context.routines = &analysis.tables.routines;
    context.family = family;
    context.deviceName = device;
    context.namedTargets = std::move(targets);
    return builder.finish(context);
}

std::vector<std::pair<std::string, std::uint64_t>> Worsts(const CallGraph& graph) {
    std::vector<std::pair<std::string, std::uint64_t>> worsts;
    for (const CallNode& node : graph.nodes) worsts.emplace_back(node.name, node.worst);
    return worsts;
}

}  // namespace

// The load's call graph: the code part's lines reach the builder through the read (on threads of their
// own), and the graph is the one the builder gives over the same lines; the project's .calls file names
// targets (its problems are warnings with their line numbers), the options' come after it, and a reload
// reads the file again.
TEST_F(ProjectFolderTest, TheCallGraphOfTheLoadWithItsNamedTargets) {
    const std::string bytes = ReadFileBytes(FixturePath("calls/calls-pic18.lst"));
    projectFolder.write("Blink.vpxpi", "[DEVICE]\r\nName=P18F4550\r\n");
    projectFolder.write("Blink.lst", bytes);
    ProjectAnalysis analysis = load();
    ASSERT_TRUE(analysis.loaded());
    ASSERT_TRUE(analysis.calls());
    const CallGraph direct = DirectGraph(bytes, *analysis.listing, DeviceFamily::Pic18, "P18F4550");
    EXPECT_EQ(Worsts(*analysis.calls()), Worsts(direct));
    EXPECT_EQ(analysis.calls()->stack.worst, direct.stack.worst);
    EXPECT_EQ(analysis.calls()->stack.capacity, 31u);
    EXPECT_EQ(analysis.warnings(), Names{});

    projectFolder.write("Blink.calls",
                        "# the dispatcher's pointer\nDispatch=Leaf\nDispatch Leaf\n  \nNobody=Leaf\n");
    analysis = load();
    EXPECT_EQ(analysis.callTargetsFileName, (projectFolder.path() / "Blink.calls").string());
    EXPECT_EQ(analysis.warnings(),
              (Names{"Blink.calls, line 3: \"Dispatch Leaf\" is not ROUTINE=TARGET; the line is passed over.",
                     "Nobody=Leaf: the listing has no routine Nobody."}));
    const CallGraph named = DirectGraph(bytes, *analysis.listing, DeviceFamily::Pic18, "P18F4550",
                                        {CallTarget{"Dispatch", "Leaf"}, CallTarget{"Nobody", "Leaf"}});
    EXPECT_EQ(analysis.calls()->stack.pointerCalls, named.stack.pointerCalls);
    EXPECT_TRUE(analysis.calls()->stack.pointerCalls.empty());

    // The options' targets, after the file's; a file gone names nothing.
    fs::remove(projectFolder.path() / "Blink.calls");
    const RegistryWineFile noCompiler = RegistryWineFile::fromText("WINE REGISTRY Version 2\n");
    ProjectLoadOptions options;
    options.registry = &noCompiler;
    options.callTargets = {CallTarget{"Dispatch", "Leaf"}};
    analysis = LoadProject(project, options);
    EXPECT_EQ(analysis.warnings(), Names{});
    EXPECT_TRUE(analysis.calls()->stack.pointerCalls.empty());
    EXPECT_FALSE(load().calls()->stack.pointerCalls.empty());
}

// A listing large enough to be read on two threads, and whose code part fills many of the relay's pieces,
// gives the graph of its lines seen one by one.
TEST_F(ProjectFolderTest, ALargeListingGivesTheCallGraphOfItsLines) {
    std::string bytes = ReadFileBytes(FixturePath("calls/calls-pic18.lst"));
    // Routines of their own before the fixture's, each calling the next, and enough lines to pass the
    // two-thread read's bound.
    std::string code;
    const std::size_t routines = 3000;
    for (std::size_t r = 0; r < routines; ++r) {
        code += "_Chain" + std::to_string(r) + ":\r\n";
        for (int i = 0; i < 20; ++i) code += "0x1000\t0x0E01      \tMOVLW       1\r\n";
        if (r + 1 < routines)
            code += "0x1002\t0xEC00F000  \tCALL        _Chain" + std::to_string(r + 1) + ", 0\r\n";
        code += "0x1006\t0x0012      \tRETURN      0\r\n; end of _Chain" + std::to_string(r) + "\r\n";
    }
    const std::size_t at = bytes.find("_high_isr:");
    ASSERT_NE(at, std::string::npos);
    bytes.insert(at, code);
    ASSERT_GT(bytes.size(), std::size_t(2) << 20);
    projectFolder.write("Blink.vpxpi", "[DEVICE]\r\nName=P18F4550\r\n");
    projectFolder.write("Blink.lst", bytes);
    const ProjectAnalysis analysis = load();
    ASSERT_TRUE(analysis.loaded());
    const CallGraph direct = DirectGraph(bytes, *analysis.listing, DeviceFamily::Pic18, "P18F4550");
    EXPECT_EQ(Worsts(*analysis.calls()), Worsts(direct));
    EXPECT_EQ(analysis.calls()->edges.size(), direct.edges.size());
}
