// Tests of reading a whole text file into lines and of testing that a file exists.
#include "core/text/TextFile.h"

#include "core/text/KavrelError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace kavrel;

namespace {

// The system's reasons differ between platforms; the file's name is always in the message.
#ifdef _WIN32
const char* const NoSuchFile = "";
const char* const IsAFolder = "";
#else
const char* const NoSuchFile = "No such file or directory";
const char* const IsAFolder = "Is a directory";
#endif

// One row of the split table. The text is a std::string, not a C string, so that a row can hold a
// zero byte; the title is printed when the row fails.
struct SplitCase {
    const char* title;
    std::string text;
    std::vector<std::string> lines;
};

TEST(SplitLinesTest, SplitsAtEveryKindOfLineEnd) {
    // The "bytes kept" row passes explicit lengths because a plain literal would end at its zero
    // byte: 13 bytes in all, of which 11 come before the LF and one, 0xFF, after it. Change the
    // text and both lengths must be counted again.
    const std::vector<SplitCase> cases = {
        {"CR LF", "a\r\nbb\r\nccc", {"a", "bb", "ccc"}},
        {"LF", "a\nbb\nccc", {"a", "bb", "ccc"}},
        {"CR", "a\rbb\rccc", {"a", "bb", "ccc"}},
        {"final CR LF adds no line", "a\r\nbb\r\n", {"a", "bb"}},
        {"final LF adds no line", "a\nbb\n", {"a", "bb"}},
        {"final CR adds no line", "a\rbb\r", {"a", "bb"}},
        {"empty text", "", {}},
        {"a lone break is one empty line", "\n", {""}},
        {"empty lines inside stay", "a\n\nb\r\n\r\nc\r\rd", {"a", "", "b", "", "c", "", "d"}},
        {"LF then CR are two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"mixed ends", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"bytes kept",
         std::string("\xE9t\xE9\t x \0y \x01\n\xFF", 13),
         {std::string("\xE9t\xE9\t x \0y \x01", 11), "\xFF"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.title;
    }
}

TEST(LoadTextFileTest, ReadsTheWholeFileAsLines) {
    TemporaryFolder folder;
    // All three kinds of line end in one file; the CR LF at the end must not add a fifth line.
    std::string path = folder.write("listing.lst", "first\r\nsecond\rthird\nlast\r\n");
    EXPECT_EQ(LoadTextFile(path), (std::vector<std::string>{"first", "second", "third", "last"}));
}

TEST(LoadTextFileTest, ReadsALargeFileWithBreaksAcrossEveryBoundary) {
    // Lines of 7 bytes plus CR LF: the breaks fall across any read buffer's boundary somewhere.
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 40000; ++i) {
        // Counting from 1000000 keeps every number at seven digits, so each line takes nine bytes.
        // Nine shares no factor with a power of two, so the boundaries of such a buffer drift
        // through the line: with 4096 bytes the eighth boundary, at 32768 = 9 * 3640 + 8, parts a
        // CR from its LF. The 360000 bytes are enough for this with 65536 bytes too, at the fifth
        // boundary.
        std::string line = std::to_string(1000000 + i);
        text += line + "\r\n";
        expected.push_back(line);
    }
    TemporaryFolder folder;
    std::string path = folder.write("big.lst", text);
    EXPECT_EQ(LoadTextFile(path), expected);
}

TEST(LoadTextFileTest, AnEmptyFileHasNoLines) {
    TemporaryFolder folder;
    EXPECT_TRUE(LoadTextFile(folder.write("empty.lst", "")).empty());
}

// Passes only if the load throws a KavrelError whose message holds the path in double quotes and,
// when a reason is given, that reason too. An exception of another type is not caught here and
// fails the calling test.
void ExpectLoadError(const std::string& path, const std::string& reason) {
    try {
        LoadTextFile(path);
        // Reached only when nothing was thrown. FAIL returns from this helper alone, so the
        // calling test goes on.
        FAIL() << "no error for " << path;
    } catch (const KavrelError& error) {
        std::string message = error.what();
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        if (!reason.empty()) {
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    }
}

TEST(LoadTextFileTest, AMissingFileNamesTheFileAndTheReason) {
    TemporaryFolder folder;
    ExpectLoadError((folder.path() / "missing.lst").string(), NoSuchFile);
}

TEST(LoadTextFileTest, AFolderCannotBeRead) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / "listing.lst");
    ExpectLoadError((folder.path() / "listing.lst").string(), IsAFolder);
}

TEST(LoadTextFileTest, AFileWithoutReadPermissionCannotBeRead) {
#ifdef _WIN32
    GTEST_SKIP() << "file permissions are POSIX ones";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser from reading";
#endif
    TemporaryFolder folder;
    std::string path = folder.write("locked.lst", "text\n");
    // Taken away after the write, since the file must have its content first. With perms::none the
    // owner cannot read it either.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    ExpectLoadError(path, "Permission denied");
}

TEST(LoadTextFileTest, AnErrorWhileReadingIsReported) {
#ifdef __linux__
    // The process's own memory file opens, but reading its first page fails with an I/O error.
    ExpectLoadError("/proc/self/mem", "Input/output error");
#else
    GTEST_SKIP() << "needs a file that opens but cannot be read";
#endif
}

TEST(FileExistsTest, OnlyAnExistingFileCounts) {
    TemporaryFolder folder;
    std::string file = folder.write("a.lst", "x");
    // The name exists but belongs to a folder, which must not count as a file.
    std::filesystem::create_directory(folder.path() / "folder.lst");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists((folder.path() / "folder.lst").string()));
    EXPECT_FALSE(FileExists((folder.path() / "missing.lst").string()));
    EXPECT_FALSE(FileExists(""));
}

TEST(FileExistsTest, AnEmptyFileExists) {
    TemporaryFolder folder;
    EXPECT_TRUE(FileExists(folder.write("empty.lst", "")));
}

// Up to the bound the whole file; past it its first and last halves of the bound.
TEST(ReadFileExcerptTest, WholeUpToTheBoundStartAndEndPastIt) {
    TemporaryFolder folder;
    std::string bytes;
    // The letters run on from a to z and start again, so an excerpt cut a few bytes off shows
    // other letters.
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>('a' + i % 26);
    struct Case {
        std::size_t size, limit;
        bool whole;
    };
    // The pairs sit on both sides of the bound: 10 bytes with bound 10 are whole, 11 are not, and
    // only the middle byte, f, is left out. An odd bound is halved downwards: for 100 bytes with
    // bound 11 the head is bytes 0 to 4, "abcde", and the tail bytes 95 to 99, "rstuv".
    for (const Case& c : {Case{0, 10, true}, Case{10, 10, true}, Case{11, 10, false}, Case{100, 11, false},
                          Case{100, 1000, true}}) {
        const std::string content = bytes.substr(0, c.size);
        const std::string path = folder.write("f.log", content);
        const FileExcerpt excerpt = ReadFileExcerpt(path, c.limit);
        SCOPED_TRACE(std::to_string(c.size) + " bytes, bound " + std::to_string(c.limit));
        EXPECT_EQ(excerpt.whole, c.whole);
        // The size is that of the file, even when the excerpt holds less.
        EXPECT_EQ(excerpt.size, c.size);
        if (c.whole) {
            EXPECT_EQ(excerpt.head, content);
            EXPECT_EQ(excerpt.tail, "");
        } else {
            EXPECT_EQ(excerpt.head, content.substr(0, c.limit / 2));
            EXPECT_EQ(excerpt.tail, content.substr(c.size - c.limit / 2));
        }
    }
    EXPECT_THROW(ReadFileExcerpt((folder.path() / "missing.log").string(), 10), KavrelError);
    std::filesystem::create_directory(folder.path() / "folder.log");
    EXPECT_THROW(ReadFileExcerpt((folder.path() / "folder.log").string(), 10), KavrelError);
}

TEST(FileModificationTimeTest, OfAFileAndOfNothing) {
    TemporaryFolder folder;
    const std::string path = folder.write("a.log", "x");
    // Whole seconds: every file system keeps them.
    const auto written = std::chrono::floor<std::chrono::seconds>(
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    // Set two hours back, so that the time of the write just made cannot pass for the expected
    // one.
    std::filesystem::last_write_time(path, written);
    EXPECT_EQ(FileModificationTime(path), written);
    // No file gives an empty optional, not an exception as the loading functions give.
    EXPECT_FALSE(FileModificationTime((folder.path() / "missing.log").string()).has_value());
    EXPECT_FALSE(FileModificationTime("").has_value());
}

#ifdef _WIN32
// Another program's open handle on the file: readers do not stop the load, a writer does,
// whatever sharing the writer grants.
TEST(LoadTextFileTest, AFileHeldOpenForWritingCannotBeRead) {
    // The access is what the other handle asks for, the sharing what it lets later opens do.
    // Windows checks both ways: a new open must also share what the handles already open are
    // using. A writer that shares reading therefore does not stop the load by its own sharing; the
    // refusal has to come from the load's side.
    struct Case {
        const char* title;
        DWORD access;
        DWORD sharing;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"reader sharing reads", GENERIC_READ, FILE_SHARE_READ, true},
        {"reader sharing everything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         true},
        {"writer sharing nothing", GENERIC_WRITE, 0, false},
        {"writer sharing reads", GENERIC_WRITE, FILE_SHARE_READ, false},
        {"writer sharing reads and writes", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    };
    TemporaryFolder folder;
    const std::string path = folder.write("held.lst", "a\r\nb\r\n");
    for (const Case& c : cases) {
        HANDLE held = CreateFileA(path.c_str(), c.access, c.sharing, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // Without the handle the row would test nothing, so the test stops here.
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.title;
        if (c.loads) {
            EXPECT_EQ(LoadTextFile(path), (std::vector<std::string>{"a", "b"})) << c.title;
        } else {
            ExpectLoadError(path, "");
        }
        // Existence must be reported even while the load is refused.
        EXPECT_TRUE(FileExists(path)) << c.title;
        // Closed before the next row: a handle left from the first one, which shares only reading,
        // would make the later opens for writing fail. The checks above are EXPECTs, which go on
        // after a failure and so still reach this line.
        CloseHandle(held);
    }
    // With the last writer gone the same file loads again, so the refusals came from the open
    // handle and not from the file.
    EXPECT_EQ(LoadTextFile(path), (std::vector<std::string>{"a", "b"}));
}
#endif

}  // namespace
