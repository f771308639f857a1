// Tests of turning Windows paths into paths of a Wine prefix's drives.
#include "core/platform/WindowsPaths.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kavrel;

namespace {

#ifdef _WIN32

// Called without a prefix, and the mixed-case path must come back unchanged, backslashes included.
TEST(WindowsPathsTest, AWindowsPathStaysAsItIs) {
    EXPECT_EQ(NativePathForWindowsPath("c:\\program files (x86)\\x\\Defs\\P16F887.vpas"),
              "c:\\program files (x86)\\x\\Defs\\P16F887.vpas");
}

#else

namespace fs = std::filesystem;

// A prefix whose drive C: holds a compiler folder written in mixed case.
class WindowsPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefix = folder.path().string();
        definition =
            folder.write("drive_c/Program Files (x86)/Vantorix/VantoPascal PRO for PIC/Defs/P16F887.vpas",
                         "// definitions\n");
        fs::create_directories(folder.path() / "dosdevices");
        // The link's target is relative to the folder holding the link, so "../drive_c" leads from
        // dosdevices to the drive_c beside it.
        fs::create_directory_symlink("../drive_c", folder.path() / "dosdevices" / "c:");
    }

    // Expected paths go through the "c:" link, since the results name the link and not the drive_c
    // behind it. The rest is empty or starts with a slash.
    std::string drive(const std::string& rest) const { return prefix + "/dosdevices/c:" + rest; }

    TemporaryFolder folder;
    std::string prefix;
    std::string definition;
};

TEST_F(WindowsPathsTest, MatchesEveryComponentWithoutRegardToCase) {
    std::string path = NativePathForWindowsPath(
        "c:\\program files (x86)\\vantorix\\vantopascal pro for pic\\DEFS\\p16f887.VPAS", prefix);
    EXPECT_EQ(path, drive("/Program Files (x86)/Vantorix/VantoPascal PRO for PIC/Defs/P16F887.vpas"));
    // The two strings differ, one going through dosdevices and the other through drive_c, so this
    // compares the files they lead to.
    EXPECT_TRUE(fs::equivalent(path, definition));
}

TEST_F(WindowsPathsTest, KeepsAsWrittenWhatDoesNotExist) {
    // Matching corrects the case as far as folders exist: "PROGRAM FILES (X86)" takes the name on
    // disk, while "Nobody" and what follows it stay as written. The drive letter becomes lower
    // case.
    EXPECT_EQ(NativePathForWindowsPath("C:\\PROGRAM FILES (X86)\\Nobody\\Defs\\X.vpas", prefix),
              drive("/Program Files (x86)/Nobody/Defs/X.vpas"));
    // SetUp links no "d:", so there is nothing to match against and only the slashes change.
    EXPECT_EQ(NativePathForWindowsPath("d:\\Tools\\x", prefix), prefix + "/dosdevices/d:/Tools/x");
}

TEST_F(WindowsPathsTest, AcceptsEitherSlashAndReducesDots) {
    // "nothing" does not exist, yet the ".." after it still cancels it. The doubled and trailing
    // slashes vanish too.
    EXPECT_EQ(NativePathForWindowsPath(
                  "c:/program files (x86)//vantorix/.\\nothing\\..\\vantopascal pro for pic\\", prefix),
              drive("/Program Files (x86)/Vantorix/VantoPascal PRO for PIC"));
    // Never above the drive's root.
    EXPECT_EQ(NativePathForWindowsPath("c:\\..\\..\\program files (x86)", prefix),
              drive("/Program Files (x86)"));
    EXPECT_EQ(NativePathForWindowsPath("c:", prefix), drive(""));
}

TEST_F(WindowsPathsTest, PrefersTheExactNameAmongCaseVariants) {
    // Needs a file system that tells case apart; otherwise both calls would name one folder.
    fs::create_directories(folder.path() / "drive_c" / "tools" / "defs");
    fs::create_directories(folder.path() / "drive_c" / "tools" / "DEFS");
    EXPECT_EQ(NativePathForWindowsPath("c:\\tools\\defs", prefix), drive("/tools/defs"));
    EXPECT_EQ(NativePathForWindowsPath("c:\\tools\\DEFS", prefix), drive("/tools/DEFS"));
    // Neither exact: the first in name order, whatever order the folder lists them in.
    EXPECT_EQ(NativePathForWindowsPath("c:\\tools\\Defs", prefix), drive("/tools/DEFS"));
}

TEST(WindowsPathsWithoutDriveTest, APathWithoutADriveLetterGivesNothing) {
    // "1:\x" and "::x" have the colon in the right place but no letter before it.
    for (const char* path :
         {"", "c", "\\\\server\\share\\x", "\\program files", "relative\\x", "1:\\x", "::x"}) {
        EXPECT_EQ(NativePathForWindowsPath(path, "/prefix"), "") << path;
    }
}

#endif

}  // namespace
