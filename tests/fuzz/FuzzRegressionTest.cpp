// Every seed and every input a fuzz target ever crashed on, fed through the same code again.
#include "fuzz/FuzzBuildLog.h"
#include "fuzz/FuzzCalls.h"
#include "fuzz/FuzzTargets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

using Target = std::function<void(const std::uint8_t*, std::size_t)>;

// Pairs a target's code with the name that serves both as its folder name under the seeds and the
// fixtures and as the label in a failure.
struct TargetFolders {
    const char* name;
    Target run;
};

// The tests below pick entries by position, so a new target goes at the end with a test of its
// own; inserting or reordering entries would run a test on another target's inputs.
const std::vector<TargetFolders> Targets = {
    {"listing", kavrel_fuzz::FuzzListing},   {"definition", kavrel_fuzz::FuzzDefinition},
    {"ini", kavrel_fuzz::FuzzIni},           {"wine_registry", kavrel_fuzz::FuzzWineRegistry},
    {"baseline", kavrel_fuzz::FuzzBaseline}, {"build_log", kavrel_fuzz::FuzzBuildLog},
    {"calls", kavrel_fuzz::FuzzCalls},
};

// The committed seeds and the regression inputs of a target.
std::vector<fs::path> Inputs(const std::string& target) {
    std::vector<fs::path> inputs;
    for (const fs::path& folder : {fs::path(KAVREL_SOURCE_DIR) / "fuzz" / "seeds" / target,
                                   fs::path(KAVREL_SOURCE_DIR) / "tests" / "fixtures" / "fuzz" / target}) {
        // Either folder may be absent: directory_iterator would throw on a missing one, so it is
        // skipped, and RunAll fails only when both yield nothing.
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
    }
    return inputs;
}

// An exception is caught per input and recorded with ADD_FAILURE, which does not return, so one
// bad input does not hide those after it.
void RunAll(const TargetFolders& target) {
    const std::vector<fs::path> inputs = Inputs(target.name);
    // Without this a misspelt name or a missing folder would pass, since the loop would have
    // nothing to run.
    EXPECT_FALSE(inputs.empty()) << target.name;
    for (const fs::path& input : inputs) {
        const std::string bytes = ReadFileBytes(input.string());
        try {
            target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        } catch (const std::exception& error) {
            ADD_FAILURE() << input << ": " << error.what();
        }
    }
}

TEST(FuzzRegressionTest, Listing) { RunAll(Targets[0]); }
TEST(FuzzRegressionTest, Definition) { RunAll(Targets[1]); }
TEST(FuzzRegressionTest, Ini) { RunAll(Targets[2]); }
TEST(FuzzRegressionTest, WineRegistry) { RunAll(Targets[3]); }
TEST(FuzzRegressionTest, Baseline) { RunAll(Targets[4]); }
TEST(FuzzRegressionTest, BuildLog) { RunAll(Targets[5]); }
TEST(FuzzRegressionTest, Calls) { RunAll(Targets[6]); }

// The checks themselves catch what they are there for.
TEST(FuzzRegressionTest, TheChecksFail) {
    EXPECT_THROW(kavrel_fuzz::Require(false, "x"), kavrel_fuzz::FuzzFinding);
    EXPECT_EQ(kavrel_fuzz::ValueAsRead("  \"quoted\"  "), "quoted");
    // Quotes that do not match stay part of the value.
    EXPECT_EQ(kavrel_fuzz::ValueAsRead("'a\""), "'a\"");
    // A value of 3000 characters is cut to 2047.
    EXPECT_EQ(kavrel_fuzz::ValueAsRead(std::string(3000, 'v')).size(), 2047u);
}

}  // namespace
