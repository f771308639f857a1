// The project file as one value: the parts its name gives, its device, and what makes it unusable.
#include "core/listing/ProjectFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kavrel;

namespace {

namespace fs = std::filesystem;

TEST(ProjectFileTest, TheNameGivesExtensionCompilerChipLineAndSourceExtension) {
    struct Case {
        std::string path, extension;
        const char* language;
        ChipLine line;
        std::string sourceExtension;
    };
    const Case cases[] = {
        {"/w/Blink.vpxpi", ".vpxpi", "Pascal", ChipLine::Pic, ".vpas"},
        {"C:\\w\\Blink.VCXDS", ".VCXDS", "C", ChipLine::Dspic, ".c"},
        {"/w/Blink.vBx32", ".vBx32", "Basic", ChipLine::Pic32, ".vbas"},
        // Another extension is kept as written and names no compiler.
        {"/w/Blink.Vpxpx", ".Vpxpx", "", ChipLine::Unknown, ".Vpxpx"},
        {"/w.d/Blink", "", "", ChipLine::Unknown, ""},
        {"", "", "", ChipLine::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ProjectFile project = ProjectFileNamed(c.path);
        EXPECT_EQ(project.path, c.path);
        EXPECT_EQ(project.extension, c.extension);
        EXPECT_EQ(project.compiler == nullptr, c.line == ChipLine::Unknown);
        EXPECT_STREQ(project.language(), c.language);
        EXPECT_EQ(project.line(), c.line);
        EXPECT_EQ(project.sourceExtension, c.sourceExtension);
        EXPECT_EQ(CompilerVariantOf(c.path), project.compiler);
        EXPECT_EQ(project.problem, ProjectFileProblem::None);
    }
}

// Every way a project file can be unusable is one warning that says what is wrong; the file gives
// what it can (a device read as before), and nothing else changes.
TEST(ProjectFileTest, AnUnusableProjectFileSaysWhatIsWrong) {
    TemporaryFolder folder;
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;  // written unless `make` makes the file
        ProjectFileProblem problem;
        std::string device;
        std::string says;  // after "Project file "<path>" "
    };
    const std::string tooLarge = "[DEVICE]\r\nName=P16F887\r\n" + std::string(MaxProjectFileBytes, ';');
    const Case cases[] = {
        {"a project file", "Good.vpxpi", "[DEVICE]\r\nName=P16F887\r\nClock=8000000\r\n",
         ProjectFileProblem::None, "P16F887", ""},
        {"names and section in other letter case, a byte order mark, quotes", "Case.vpxpi",
         "\xEF\xBB\xBF[device]\nNAME = \"P18F4550\"\n", ProjectFileProblem::None, "P18F4550", ""},
        {"missing", "Missing.vpxpi", "", ProjectFileProblem::Missing, "",
         "does not exist: the device is not known."},
        {"empty", "Empty.vpxpi", "", ProjectFileProblem::NoDeviceSection, "",
         "has no [DEVICE] section: the device is not known."},
        {"no [DEVICE] section", "Other.vpxpi", "[PROJECT]\r\nName=P16F887\r\n",
         ProjectFileProblem::NoDeviceSection, "", "has no [DEVICE] section: the device is not known."},
        {"no Name", "NoName.vpxpi", "[DEVICE]\r\nClock=8000000\r\n", ProjectFileProblem::NoDeviceName, "",
         "gives no Name in its [DEVICE] section: the device is not known."},
        // What a project whose device is not known holds: no problem of the file.
        {"an empty Name", "EmptyName.vpxpi", "[DEVICE]\r\nName=\r\n", ProjectFileProblem::None, "", ""},
        {"binary", "Binary.vpxpi", BinaryBytes(3000), ProjectFileProblem::Binary, "",
         "holds binary bytes, not the text of a project file: the device is not known."},
        {"binary around a device", "Mixed.vpxpi", std::string("[DEVICE]\nName=P16F887\n\0\x01", 24),
         ProjectFileProblem::Binary, "P16F887", "holds binary bytes, not the text of a project file."},
        {"too large", "Large.vpxpi", tooLarge, ProjectFileProblem::TooLarge, "",
         "is too large for a project file (more than 1048576 bytes): the device is not known."},
        {"a folder", "Folder.vpxpi", "", ProjectFileProblem::NotARegularFile, "",
         "is not a regular file but a folder: the device is not known."},
    };
    fs::create_directory(folder.path() / "Folder.vpxpi");
    folder.write("Empty.vpxpi", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder.path() / c.name).string();
        if (!c.bytes.empty()) folder.write(c.name, c.bytes);
        const ProjectFile project = ReadProjectFile(path);
        EXPECT_EQ(project.problem, c.problem);
        EXPECT_EQ(project.deviceName, c.device);
        EXPECT_EQ(project.problemText, c.says.empty() ? "" : "Project file \"" + path + "\" " + c.says);
        // The name's parts are there whatever the file holds.
        EXPECT_EQ(project.line(), ChipLine::Pic);
        EXPECT_EQ(project.sourceExtension, ".vpas");
    }
    // No project file, no problem: nothing is read.
    EXPECT_EQ(ReadProjectFile("").problem, ProjectFileProblem::None);
}

#ifndef _WIN32
// A named pipe in the project file's place is never opened: a read would wait for a writer.
TEST(ProjectFileTest, APipeIsNotRead) {
    TemporaryFolder folder;
    const std::string pipe = (folder.path() / "Pipe.vpxpi").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const ProjectFile piped = ReadProjectFile(pipe);
    EXPECT_EQ(piped.problem, ProjectFileProblem::NotARegularFile);
    EXPECT_EQ(piped.problemText,
              "Project file \"" + pipe + "\" is not a regular file: the device is not known.");
}

TEST(ProjectFileTest, AFileThatCannotBeOpenedSaysWhy) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    TemporaryFolder folder;
    const std::string locked = folder.write("Locked.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const ProjectFile unreadable = ReadProjectFile(locked);
    EXPECT_EQ(unreadable.problem, ProjectFileProblem::Unreadable);
    EXPECT_EQ(unreadable.deviceName, "");
    EXPECT_EQ(unreadable.problemText,
              "Project file \"" + locked + "\" cannot be read (Permission denied): the device is not known.");
}
#endif

}  // namespace
