// Tests of the start directory record.
#include "app/StartDirectory.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kavrel;

namespace fs = std::filesystem;

TEST(StartDirectory, RecordsTheWorkingDirectoryAndKeepsItAfterAChange) {
    TemporaryFolder folder;
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    const std::string start = WorkingDirectory();
    // The working directory belongs to the whole process, so tests run later would inherit the
    // temporary one.
    fs::current_path(previous);
    // Compares the directories themselves, not their spelling: a path through a symbolic link
    // still matches.
    EXPECT_TRUE(fs::equivalent(start, folder.path())) << start;
}
