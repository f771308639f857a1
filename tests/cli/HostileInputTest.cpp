// Hostile inputs run end to end through kavrel-report: each ends in a clear message or a
// sensible report, within memory bounded by the input, and leaves every folder as it was.
#include "core/platform/RegistryWineFile.h"
#include "core/text/KavrelError.h"
#include "core/text/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifdef _WIN32
// These runs start kavrel-report with fork and exec, measure it with /usr/bin/time and hand it
// pipes, devices, links and Wine prefixes: POSIX throughout. The Windows build runs the report
// tool under Wine in scripts/windows-stage.sh instead.
TEST(HostileInputTest, RunsOnPosixSystemsOnly) {
    GTEST_SKIP() << "starts kavrel-report with fork and exec on POSIX files and Wine prefixes";
}
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
    long peakKilobytes = 0;
};

// Where the tool's standard output goes: a file (what `out` holds), a full disk, nowhere (closed),
// or a pipe whose reader takes the first bytes and goes (`out` holds what it read).
enum class Output { File, FullDisk, Closed, ReaderGoesEarly };

// Runs kavrel-report with the arguments in the folder, WINEPREFIX set to winePrefix; a run
// that takes longer than 60 seconds is killed and counts as a hang.
RunResult RunReport(const std::vector<std::string>& arguments, const fs::path& folder,
                    const fs::path& winePrefix, Output output = Output::File) {
    TemporaryFolder outputs;
    const std::string outPath = (outputs.path() / "out").string();
    const std::string errPath = (outputs.path() / "err").string();
    // The peak memory of a process counts what it held before exec: the forked copy of this
    // test. /usr/bin/time forks the tool from its own small process and reports the tool's alone.
    const std::string peakPath = (outputs.path() / "peak").string();
    // Not for a closed output: the file time writes would take the output's place.
    const bool timed = access("/usr/bin/time", X_OK) == 0 && output != Output::Closed;
    std::vector<std::string> argv;
    if (timed) argv = {"/usr/bin/time", "-q", "-f", "%M", "-o", peakPath};
    argv.push_back(KAVREL_REPORT_EXE);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (output == Output::ReaderGoesEarly && pipe(pipeEnds) != 0) return RunResult{};
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("WINEPREFIX", winePrefix.c_str(), 1);
        int out = -1;
        switch (output) {
            case Output::File:
                out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                break;
            case Output::FullDisk:
                out = open("/dev/full", O_WRONLY);
                break;
            case Output::Closed:
                break;
            case Output::ReaderGoesEarly:
                out = pipeEnds[1];
                close(pipeEnds[0]);
                break;
        }
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if ((out < 0 && output != Output::Closed) || err < 0) _exit(127);
        if (out >= 0)
            dup2(out, 1);
        else
            close(1);
        dup2(err, 2);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    RunResult result;
    if (output == Output::ReaderGoesEarly) {
        // Reads a little, as `head -c 100` would, and goes.
        close(pipeEnds[1]);
        char bytes[100];
        const ssize_t got = read(pipeEnds[0], bytes, sizeof bytes);
        if (got > 0) result.out.assign(bytes, std::size_t(got));
        close(pipeEnds[0]);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.peakKilobytes = timed ? std::atol(ReadFileBytes(peakPath).c_str()) : -1;
    if (output == Output::File) result.out = ReadFileBytes(outPath);
    result.err = ReadFileBytes(errPath);
    return result;
}

// Every entry below the folder with its kind, size, time and permissions: what a write would change.
std::map<std::string, std::string> FolderState(const fs::path& folder) {
    std::map<std::string, std::string> state;
    if (!fs::exists(fs::symlink_status(folder))) return state;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        struct stat status {};
        lstat(it->path().c_str(), &status);
        state[fs::relative(it->path(), folder).string()] =
            std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
            std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    }
    return state;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A listing with a code part, a routines section and a variables section.
std::string Listing(const std::vector<std::string>& variableLines,
                    const std::vector<std::string>& routineLines = {"0x0010      [16]    _main"},
                    const std::vector<std::string>& codeLines = {"_main:", ";Blink.vpas,5 :: \t\tbegin"}) {
    std::vector<std::string> lines = {";  LST file generated by vantoListExporter - v.2.0 ",
                                      ";Address Opcode \tASM"};
    lines.insert(lines.end(), codeLines.begin(), codeLines.end());
    lines.insert(lines.end(),
                 {"//** Routines locations **", "//ADDRESS    SIZE    PROCEDURE", "//----------"});
    lines.insert(lines.end(), routineLines.begin(), routineLines.end());
    lines.insert(lines.end(),
                 {"//** Variables locations **", "//ADDRESS    SIZE    VARIABLE", "//----------"});
    lines.insert(lines.end(), variableLines.begin(), variableLines.end());
    return Lines(lines);
}

std::string Hex(std::uint64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%04llX", static_cast<unsigned long long>(value));
    return buffer;
}

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = (folder.path() / "P.vpxpi").string();
        listing = (folder.path() / "P.lst").string();
    }

    void writeProject() const { folder.write("P.vpxpi", "[DEVICE]\r\nName=P16F887\r\n"); }

    // Runs the tool on the project and checks what every hostile input must give: an answer in
    // time, an exit code of 0 (report) or 1 (a message), a one-line message, memory in bounds,
    // and no folder changed.
    RunResult Run(const std::string& what, std::vector<std::string> options = {},
                  Output output = Output::File) {
        const auto before = FolderState(folder.path());
        const auto prefixBefore = FolderState(winePrefix.path());
        std::uintmax_t inputBytes = 0;
        std::error_code error;
        // A listing beyond its bound is not read: its bytes count for nothing.
        if (fs::is_regular_file(listing, error) && fs::file_size(listing) <= ListingBound.bytes)
            inputBytes = fs::file_size(listing);
        options.push_back(project);
        RunResult result = RunReport(options, folder.path(), winePrefix.path(), output);
        EXPECT_FALSE(result.timedOut) << what << ": no answer within 60 s";
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1)
            << what << ": exit " << result.exitCode << "\n"
            << result.err.substr(0, 2000);
        if (result.exitCode == 1) {
            EXPECT_FALSE(result.err.empty()) << what;
            EXPECT_LE(result.err.size(), 600u) << what << ": " << result.err.substr(0, 600);
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
                << what << ": " << result.err;
        }
        // The tool, its libraries (and the sanitizers in that build) plus a bounded multiple of the input.
        const long boundKilobytes = 160 * 1024 + static_cast<long>(inputBytes / 1024) * 40;
        EXPECT_LE(result.peakKilobytes, boundKilobytes) << what;  // -1 without /usr/bin/time
        EXPECT_EQ(FolderState(folder.path()), before) << what << ": the project folder changed";
        EXPECT_EQ(FolderState(winePrefix.path()), prefixBefore) << what << ": the Wine prefix changed";
        std::printf("[ hostile  ] %-45s exit %d, peak %ld kB, input %ju bytes\n", what.c_str(),
                    result.exitCode, result.peakKilobytes, inputBytes);
        return result;
    }

    TemporaryFolder folder;
    TemporaryFolder winePrefix;
    std::string project;
    std::string listing;
};

// A file with neither section title is no listing: its message and exit 1, whatever the
// report or budget asked, never an empty report that passes.
TEST_F(HostileInputTest, AFileThatIsNoListingEndsInItsMessage) {
    writeProject();
    const std::string fixture = Listing({"0x0020 [2] _v"});
    const std::string cut = fixture.substr(0, fixture.find("//** Routines locations **"));
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"1 byte", "x"},
        {"random bytes, 1 MB", BinaryBytes(1 << 20)},
        {"a text file", "Dear reader,\nthis file lists nothing.\n"},
        {"a listing cut before its first section title", cut},
    };
    for (const auto& [what, bytes] : cases) {
        folder.write("P.lst", bytes);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"--format", "json", "--max-ram", "100000"}, {"--units"}}) {
            RunResult result = Run(what, options);
            EXPECT_EQ(result.exitCode, 1) << what;
            EXPECT_EQ(result.out, "") << what;
            EXPECT_EQ(result.err,
                      "Listfile \"" + listing +
                          "\" is not a compiler listing: it has neither a routines nor a variables "
                          "section.\n")
                << what;
        }
    }
}

TEST_F(HostileInputTest, BinaryFilesAreReadAsBytes) {
    writeProject();

    // Bytes of every value inside the names of a real listing come through.
    const std::string odd = std::string("v\x01\x7F\xFF\xE9", 5);
    folder.write("P.lst", Listing({"0x0020 [1] _" + odd, "0x0021 [1] " + BinaryBytes(200)}));
    RunResult result = Run("listing with binary names");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find(odd), std::string::npos);

    folder.write("P.vpxpi", BinaryBytes(4096));
    EXPECT_EQ(Run("binary project file").exitCode, 0);
}

TEST_F(HostileInputTest, LinesOfAMillionCharacters) {
    writeProject();
    const std::string million(1000000, 'a');
    struct Case {
        const char* what;
        std::string listing;
        int exitCode;
        const char* expected;  // in the report or the message
    };
    const std::vector<Case> cases = {
        {"a name of a million characters", Listing({"0x0020 [2] _" + million}), 0, nullptr},
        {"a comment of a million characters", Listing({"0x0020 [2] _v", million}), 0, nullptr},
        // A code line this long cannot be a label: it is passed over.
        {"a code line of a million characters",
         Listing({"0x0020 [2] _v"}, {"0x0010 [16] _main"}, {million + ":"}), 0, nullptr},
        {"a source line of a million characters",
         Listing({"0x0020 [2] _v"}, {"0x0010 [16] _main"}, {"_main:", ";" + million + ".vpas,5 ::"}), 1,
         "beyond position 255"},
        {"a bracket after a million characters", Listing({million + " [2] v"}), 1, "beyond position 255"},
        {"a size of a million digits", Listing({"0x0020 [" + std::string(200, '9') + "] v" + million}), 1,
         "is not a valid integer value"},
    };
    for (const Case& c : cases) {
        folder.write("P.lst", c.listing);
        RunResult result = Run(c.what);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.err;
        if (c.expected) {
            EXPECT_NE(result.err.find(c.expected), std::string::npos) << c.what << ": " << result.err;
        }
    }
    // The name is cut to 255 characters.
    folder.write("P.lst", Listing({"0x0020 [2] _" + million}));
    RunResult result = Run("a name of a million characters (cut)");
    // The 255 characters after "]" are a blank, "_" and 253 letters.
    EXPECT_NE(result.out.find(std::string(253, 'a')), std::string::npos);
    EXPECT_EQ(result.out.find(std::string(254, 'a')), std::string::npos);
}

TEST_F(HostileInputTest, SectionsThatRepeatOrNest) {
    writeProject();
    const std::string routines = "//** Routines locations **";
    const std::string variables = "//** Variables locations **";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<const char*> shown;
        std::vector<const char*> notShown;
    };
    const std::vector<Case> cases = {
        {"the variables section twice",
         {routines, "", "", "0x10 [4] _main", variables, "", "", "0x20 [1] _first", variables, "", "",
          "0x21 [1] _second"},
         {"second"},
         {"first"}},  // a repeated title starts the section anew three lines further on
        {"the routines title inside the variables section",
         {variables, "", "", "0x20 [1] _first", routines, "", "", "0x10 [4] _main", "0x21 [1] _second"},
         {"first"},
         {"second"}},
        {"a title among the first data lines restarts the section",
         {variables, "", "", variables, "", "", "0x22 [1] _third"},
         {"third"},
         {}},
        {"the routines title twice",
         {routines, "", "", routines, "", "", "0x10 [4] _main", variables, "", "", "0x20 [1] _main_local"},
         {"local"},
         {}},
        {"the variables title as the last line",
         {routines, "", "", "0x10 [4] _main", variables},
         {},
         {"main"}},
        {"only titles", {routines, variables, routines, variables}, {}, {}},
        {"an end marker on the first data line",
         {variables, "", "", "0x20 [1] _x //**", "0x21 [1] _y", "//** end", "0x22 [1] _z"},
         {"x //**", "y"},
         {"z"}},
    };
    for (const Case& c : cases) {
        folder.write("P.lst", Lines(c.lines));
        RunResult result = Run(c.what);
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
        const std::string body = result.out.substr(std::min(result.out.size(), result.out.find("Overlaid")));
        for (const char* name : c.shown)
            EXPECT_NE(body.find(name), std::string::npos) << c.what << ": " << name;
        for (const char* name : c.notShown)
            EXPECT_EQ(body.find(name), std::string::npos) << c.what << ": " << name;
    }
}

TEST_F(HostileInputTest, NumbersAtAndPastEveryWidthLimit) {
    writeProject();
    struct Case {
        std::string line;
        int exitCode;
        const char* expected;  // in the report or the message
    };
    const std::string blanks248(248, ' ');
    const std::vector<Case> cases = {
        {"0x0000 [4294967295] _big", 0, "4294967295"},
        {"0x0000 [4294967296] _big", 1, "The size 4294967296 is out of range"},
        {"0x0000 [9223372036854775807] _big", 1, "out of range"},
        {"0x0000 [9223372036854775808] _big", 1, "'9223372036854775808' is not a valid integer value"},
        {"0x0000 [0x7FFFFFFFFFFFFFFF] _big", 1, "out of range"},
        {"0x0000 [0xFFFFFFFFFFFFFFFF] _minus_one", 0, nullptr},  // 16 digits: -1, a size that is skipped
        {"0x0000 [0x10000000000000000] _big", 1, "is not a valid integer value"},
        {"0x0000 [-9223372036854775808] _negative", 0, nullptr},
        {"0x0000 [-9223372036854775809] _negative", 1, "is not a valid integer value"},
        {"0xFFFFFFFF [1] _top", 0, "$1FFFFFFF"},
        {"0xE0000020 [1] _high", 0, "$0020"},
        {"0x100000000 [1] _past", 1, "The address 0x100000000 is out of range"},
        {"-1 [1] _negative", 1, "The address -1 is out of range"},
        {"0x1FFFFFFF [0xFFFFFFFF] _widest", 0, "4294967295"},
        {"$ [1] _empty_hex", 1, "'$' is not a valid integer value"},
        {"0x20 [] _no_size", 1, "'' is not a valid integer value"},
        {blanks248 + "0x20[1] _brackets_at_253_and_255", 0, "brackets_at_253_and_255"},
        {blanks248 + " 0x20[1] _bracket_at_256", 1, "beyond position 255"},
    };
    for (const Case& c : cases) {
        folder.write("P.lst", Listing({"0x0100 [1] _plain", c.line}));
        RunResult result = Run(c.line.substr(c.line.find_first_not_of(' ')));
        EXPECT_EQ(result.exitCode, c.exitCode) << c.line << ": " << result.err;
        if (c.expected) {
            const std::string& text = c.exitCode == 0 ? result.out : result.err;
            EXPECT_NE(text.find(c.expected), std::string::npos) << c.line << ": " << text.substr(0, 1000);
        }
        if (c.exitCode == 1) {
            EXPECT_NE(result.err.find("(listing line"), std::string::npos) << result.err;
        }
    }
}

TEST_F(HostileInputTest, SeventyThousandVariablesAreRefusedClearly) {
    writeProject();
    std::vector<std::string> lines;
    for (int i = 0; i < 70000; ++i)
        lines.push_back(Hex(0x20 + 2 * static_cast<unsigned>(i)) + " [2] _v" + std::to_string(i));
    folder.write("P.lst", Listing(lines));
    RunResult result = Run("70,000 variables");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("more than 65536 variables"), std::string::npos) << result.err;

    lines.resize(65536);
    folder.write("P.lst", Listing(lines));
    result = Run("65,536 variables (the limit)");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("v65535 "), std::string::npos);
}

// The 16-bit counts: routines (65,536 at most) and real units/modules (65,535 at most).
TEST_F(HostileInputTest, RoutineAndUnitCountsAtAndPastTheirLimits) {
    writeProject();
    struct Case {
        int routines;
        int units;
        int exitCode;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{{65536, 0, 0, nullptr},
                                           {65537, 0, 1, "more than 65536 routines"},
                                           {65535, 65535, 0, "65535 units/modules"},
                                           {65536, 65536, 1, "more than 65535 units/modules"}}) {
        std::vector<std::string> routines, code;
        for (int i = 0; i < c.routines; ++i) {
            routines.push_back("0x0010 [4] _r" + std::to_string(i));
            if (i < c.units) {
                code.push_back("_r" + std::to_string(i) + ":");
                code.push_back(";U" + std::to_string(i) + ".vpas,1 ::");
            }
        }
        folder.write("P.lst", Listing({"0x0020 [1] _v"}, routines, code));
        RunResult result = Run(
            std::to_string(c.routines) + " routines of " + std::to_string(c.units) + " units", {"--units"});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (c.exitCode == 1) {
            EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        } else {
            // Title, rule, header, rule, the four pseudo-units and the real ones, rule.
            EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 5 + 4 + c.units) << c.units;
        }
    }
}

TEST_F(HostileInputTest, EveryVariableAtTheSameAddress) {
    writeProject();
    std::vector<std::string> lines;
    for (int i = 0; i < 65536; ++i) lines.push_back("0x0020 [2] _v" + std::to_string(i));
    folder.write("P.lst", Listing(lines));
    RunResult result = Run("65,536 variables at one address");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find("  0%"), std::string::npos);
    std::size_t full = 0;
    for (std::size_t at = result.out.find("100%"); at != std::string::npos;
         at = result.out.find("100%", at + 1))
        ++full;
    EXPECT_EQ(full, 65536u);
}

TEST_F(HostileInputTest, FoldersAndLinksWhereFilesBelong) {
    const std::string good = Listing({"0x0020 [1] _v"});
    // A project file that is a folder: no device, the listing is still read.
    fs::create_directory(project);
    folder.write("P.lst", good);
    RunResult result = Run("a project file that is a folder");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    fs::remove(project);
    fs::remove(listing);

    writeProject();
    fs::create_directory(listing);
    result = Run("a listing that is a folder");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Listfile \"" + listing + "\" could not be opened.\n");
    fs::remove(listing);

    fs::create_symlink(folder.path() / "gone.lst", listing);
    result = Run("a listing that is a dangling link");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Listfile \"" + listing + "\" does not exist.\n");
    fs::remove(listing);
}

TEST_F(HostileInputTest, ListingsThatAreNoFilesAreNotRead) {
    writeProject();
    // A pipe would wait for a writer for ever; a device would never end.
    ASSERT_EQ(mkfifo(listing.c_str(), 0600), 0);
    RunResult result = Run("a listing that is a named pipe");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Listfile \"" + listing + "\" could not be opened.\n");
    fs::remove(listing);

    fs::create_symlink("/dev/zero", listing);
    result = Run("a listing that is a link to /dev/zero");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Listfile \"" + listing + "\" could not be opened.\n");
    fs::remove(listing);
}

// Files far beyond any real one of their kind (sparse here: they take no disk) are refused by
// their size before a byte is read. Without the listing or the baseline nothing can be shown or
// compared: the run ends with the message.
TEST_F(HostileInputTest, AListingOrBaselineBeyondItsBoundIsRefusedUnread) {
    writeProject();
    folder.write("P.lst", Listing({"0x0020 [1] _v"}));
    fs::resize_file(listing, std::uintmax_t(2) << 30);
    RunResult result = Run("a listing of 2 GiB");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Listfile \"" + listing +
                              "\" is too large (2147483648 bytes, more than 1 GiB): it is not read.\n");
    EXPECT_LE(result.peakKilobytes, 160 * 1024);

    // Lines of nothing after the first "//**", from which on the lines are kept and indexed: the
    // line index would take four bytes for every byte of the file.
    folder.write("P.lst", "//** Variables\n" + std::string(std::size_t(34) << 20, '\n'));
    result = Run("34 Mi empty lines");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Listfile \"" + listing + "\" is too large (more than 33554432 lines): it is not read.\n");
    // Before it, lines are counted and dropped as they are read: nothing grows with them.
    folder.write("P.lst", std::string(std::size_t(34) << 20, '\n'));
    result = Run("34 Mi empty lines and no section");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Listfile \"" + listing +
                  "\" is not a compiler listing: it has neither a routines nor a variables section.\n");
    EXPECT_LE(result.peakKilobytes, 160 * 1024);

    folder.write("P.lst", Listing({"0x0020 [1] _v"}));
    struct Baseline {
        const char* name;
        std::string start;  // the file's first bytes; zeros after them
        std::uintmax_t size;
        std::string message;  // after "kavrel-report: ", where <path> is the file's
    };
    const Baseline baselines[] = {
        {"baseline.json", "", std::uintmax_t(1) << 30,
         "Baseline \"<path>\" is too large (1073741824 bytes, more than 64 MiB): it is not read."},
        // Read as JSON for its first byte.
        {"report.txt", "{", (std::uintmax_t(64) << 20) + 1,
         "Baseline \"<path>\" is too large (67108865 bytes, more than 64 MiB): it is not read."},
        // Nothing but zeros: looked into no further than a JSON report may be long.
        {"zeros.txt", "", std::uintmax_t(4) << 30, "\"<path>\" is neither a project file, a listing"},
        // A listing is read as the project's own: its message names the listing.
        {"old.lst", "", std::uintmax_t(2) << 30,
         "Baseline \"<path>\": Listfile \"<path>\" is too large (2147483648 bytes, more than 1 GiB): it is "
         "not read."},
    };
    for (const Baseline& baseline : baselines) {
        const std::string path = folder.write(baseline.name, baseline.start);
        fs::resize_file(path, baseline.size);
        result = Run(std::string("a baseline of ") + std::to_string(baseline.size) + " bytes",
                     {"--compare", path});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        std::string message = baseline.message;
        for (std::size_t at = message.find("<path>"); at != std::string::npos; at = message.find("<path>"))
            message.replace(at, 6, path);
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        EXPECT_LE(result.peakKilobytes, 160 * 1024);
        fs::remove(path);
    }
}

// Standard output that takes no report (a full disk, a closed output) fails the run with the
// reason, so that a CI baseline written to a full disk is no success; a reader that stops early
// (a pipe into head) wanted no more and is no failure.
TEST_F(HostileInputTest, AReportThatCannotBeWrittenIsAnErrorAReaderThatGoesIsNone) {
    writeProject();
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) lines.push_back(Hex(0x20 + unsigned(i)) + " [1] _v" + std::to_string(i));
    folder.write("P.lst", Listing(lines));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--format", "json"}, {"--units"}, {"--help"}}) {
        const std::string what = options.empty() ? std::string("the report") : options.front();
        RunResult result = Run(what + " to a full disk", options, Output::FullDisk);
        EXPECT_EQ(result.exitCode, 1) << what;
        EXPECT_EQ(
            result.err,
            "kavrel-report: the report could not be written to standard output: No space left on device\n")
            << what;
        result = Run(what + " to a closed output", options, Output::Closed);
        EXPECT_EQ(result.exitCode, 1) << what;
        EXPECT_EQ(result.err,
                  "kavrel-report: the report could not be written to standard output: Bad file descriptor\n")
            << what;
    }
    // A report of some 2 MB: far more than a pipe holds, so that the reader's end is met.
    for (int i = 2000; i < 20000; ++i)
        lines.push_back(Hex(0x20 + unsigned(i)) + " [1] _v" + std::to_string(i));
    folder.write("P.lst", Listing(lines));
    RunResult result = Run("a reader that goes after 100 bytes", {}, Output::ReaderGoesEarly);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Variables of project \"P\"", 0), 0u) << result.out;
    // A budget that fails is told all the same: the reader's going changes no verdict.
    result =
        RunReport({"--max-ram", "10", project}, folder.path(), winePrefix.path(), Output::ReaderGoesEarly);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "kavrel-report: RAM in use is 20000 bytes, more than --max-ram 10\n");
}

// The routines section's numbers are read by the variables' rules; one that cannot be read is a
// warning that names its line, and unknown in the report, which goes on and compares with itself.
TEST_F(HostileInputTest, RoutineNumbersThatCannotBeReadAreWarningsAndUnknown) {
    writeProject();
    folder.write("P.lst",
                 Listing({"0x0020 [1] _v"}, {"0xFFFFFFFFFFFFFFFF [16] _main", "0x0040 [-5] _spare"}));
    RunResult result = Run("routine numbers out of range", {"--routines", "--unit", "All__"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(
        result.err,
        "kavrel-report: warning: The address 0xFFFFFFFFFFFFFFFF is out of range (0 to 4294967295): the "
        "address of routine _main is unknown (listing line 8)\n"
        "kavrel-report: warning: The size -5 is out of range (0 to 4294967295): the size of routine _spare "
        "is unknown (listing line 9)\n");
    EXPECT_NE(result.out.find("\nmain   16        unknown   Blink\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nspare  unknown   $0040     _Unknown__\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("$0000"), std::string::npos) << result.out;

    result = Run("their JSON report", {"--unit", "All__", "--format", "json"});
    ASSERT_EQ(result.exitCode, 0);
    const std::string kept = (winePrefix.path() / "kept.json").string();
    { std::ofstream(kept, std::ios::binary) << result.out; }
    result = Run("compared with its own report", {"--compare", kept});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind("Nothing changed", 0), 0u) << result.out;
}

// A project file that cannot be used: one warning on standard error that says what is wrong, and
// the report of the listing as for a project whose device is not known, exit 0.
TEST_F(HostileInputTest, AnUnusableProjectFileIsAWarningAndTheReportGoesOn) {
    folder.write("P.lst", Listing({"0x0020 [1] _v", "0x0021 [2] STATUS"}));
    folder.write("P.vpxpi", "[DEVICE]\r\nName=\r\n");
    const RunResult unknownDevice = Run("a project whose device is not known");
    ASSERT_EQ(unknownDevice.exitCode, 0) << unknownDevice.err;
    EXPECT_EQ(unknownDevice.err, "");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string says;
    };
    const Case cases[] = {
        {"no [DEVICE] section", [&] { folder.write("P.vpxpi", "[PROJECT]\r\nName=P16F887\r\n"); },
         "has no [DEVICE] section"},
        {"no Name", [&] { folder.write("P.vpxpi", "[DEVICE]\r\nClock=8000000\r\n"); },
         "gives no Name in its [DEVICE] section"},
        {"binary", [&] { folder.write("P.vpxpi", BinaryBytes(5000)); },
         "holds binary bytes, not the text of a project file"},
        {"missing", [] {}, "does not exist"},
        {"a folder", [&] { fs::create_directory(project); }, "is not a regular file but a folder"},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(project.c_str(), 0600), 0); }, "is not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", project); }, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(project);
        c.make();
        const RunResult result = Run(std::string("a project file: ") + c.what);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "kavrel-report: warning: Project file \"" + project + "\" " + c.says +
                                  ": the device is not known.\n");
        EXPECT_EQ(result.out, unknownDevice.out);
    }
}

// A listing that vanishes after the test that it exists: the read reports the file.
TEST(VanishingListingTest, ARemovedFileFailsTheReadWithItsName) {
    TemporaryFolder folder;
    const std::string path = folder.write("P.lst", Listing({"0x0020 [1] _v"}));
    ASSERT_TRUE(FileExists(path));
    fs::remove(path);
    try {
        LoadTextFile(path);
        FAIL() << "a removed file was read";
    } catch (const KavrelError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }

    // Replaced by a folder in between.
    fs::create_directory(path);
    EXPECT_THROW(LoadTextFile(path), KavrelError);
}

// Only a regular file is read: a pipe would wait for a writer, a device would never end.
TEST(NoRegularFileTest, PipesAndDevicesAreRefusedAtOnce) {
    TemporaryFolder folder;
    const std::string pipe = (folder.path() / "pipe.lst").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(FileExists(pipe));  // it exists; the read refuses it
    EXPECT_THROW(LoadTextFile(pipe), KavrelError);
    EXPECT_THROW(LoadTextFile("/dev/zero"), KavrelError);
    EXPECT_TRUE(RegistryWineFile(pipe).subkeyNames("Software").empty());
    EXPECT_TRUE(RegistryWineFile("/dev/zero").subkeyNames("Software").empty());
}

class WinePrefixTest : public HostileInputTest {
protected:
    // A Wine prefix with the Pascal compiler for PIC and the device's definition file.
    std::string systemRegText() const {
        return "WINE REGISTRY Version 2\n"
               ";; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
               "[Software\\\\Wow6432Node\\\\Vantorix\\\\vantoPascal PRO for PIC] 1700000000\n"
               "#time=1d9a0b0c0d0e0f0\n"
               "@=\"C:\\\\Program Files (x86)\\\\Vantorix\\\\vantoPascal PRO for PIC\"\n"
               "\"Version\"=\"7.1\"\n\n"
               "[Software\\\\Wow6432Node\\\\Vantorix\\\\vantoC PRO for PIC] 1700000000\n"
               "@=str(2):\"C:\\\\vantoC \\\"PRO\\\" for PIC\\x00e9\"\n";
    }
    void makePrefix() {
        const fs::path driveC = winePrefix.path() / "drive_c";
        fs::create_directories(winePrefix.path() / "dosdevices");
        fs::create_directories(driveC);
        fs::create_directory_symlink("../drive_c", winePrefix.path() / "dosdevices" / "c:");
        winePrefix.write("drive_c/Program Files (x86)/Vantorix/vantoPascal PRO for PIC/Defs/P16F887.vpas",
                         "// Working space registers\nvar R0 : byte; absolute 0x70;\n  STATUS : byte;\n");
        // A file outside the Defs folder that a device name must not reach.
        winePrefix.write("drive_c/Program Files (x86)/Vantorix/vantoPascal PRO for PIC/secret.vpas",
                         "// Working space registers\nvar TRAP : byte;\n");
        writeProject();
        folder.write("P.lst",
                     Listing({"0x0003 [1] STATUS", "0x0030 [1] R0", "0x0031 [1] TRAP", "0x0032 [1] _kept"}));
    }
    static bool shows(const RunResult& result, const std::string& name) {
        return result.out.find("\n" + name + " ") != std::string::npos;
    }
};

TEST_F(WinePrefixTest, TheWholeRegistryLeavesTheRegistersOut) {
    makePrefix();
    winePrefix.write("system.reg", systemRegText());
    RunResult result = Run("a complete system.reg");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(shows(result, "R0"));
    EXPECT_FALSE(shows(result, "STATUS"));
    EXPECT_TRUE(shows(result, "TRAP"));
}

TEST_F(WinePrefixTest, ASystemRegCutAnywhereStillGivesAReport) {
    makePrefix();
    const std::string full = systemRegText();
    for (std::size_t cut = 0; cut < full.size(); cut += 9) {
        winePrefix.write("system.reg", full.substr(0, cut));
        RunResult result = Run("system.reg cut at byte " + std::to_string(cut));
        ASSERT_EQ(result.exitCode, 0) << "cut at " << cut << ": " << result.err;
        EXPECT_TRUE(shows(result, "kept")) << "cut at " << cut;
        // Either the definition file was found and both registers are left out, or neither is.
        EXPECT_EQ(shows(result, "R0"), shows(result, "STATUS")) << "cut at " << cut;
    }
}

TEST_F(WinePrefixTest, ASystemRegOrDefinitionFileThatIsNoFileIsNotRead) {
    makePrefix();
    const fs::path systemReg = winePrefix.path() / "system.reg";
    ASSERT_EQ(mkfifo(systemReg.c_str(), 0600), 0);
    RunResult result = Run("a system.reg that is a named pipe");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(shows(result, "R0"));
    fs::remove(systemReg);

    fs::create_symlink("/dev/zero", systemReg);
    result = Run("a system.reg that is a link to /dev/zero");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(shows(result, "R0"));
    fs::remove(systemReg);

    // The definition file is a pipe: a warning, and the report without register names.
    winePrefix.write("system.reg", systemRegText());
    const fs::path definition =
        winePrefix.path() / "drive_c/Program Files (x86)/Vantorix/vantoPascal PRO for PIC/Defs/P16F887.vpas";
    fs::remove(definition);
    ASSERT_EQ(mkfifo(definition.c_str(), 0600), 0);
    result = Run("a definition file that is a named pipe");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(shows(result, "R0"));
    EXPECT_NE(result.err.find("P16F887.vpas"), std::string::npos) << result.err;
}

// A definition file or a system.reg beyond its bound is not read, and said so: the analysis goes
// on without it, as without a compiler installed (the registers stay variables).
TEST_F(WinePrefixTest, ADefinitionFileOrRegistryBeyondItsBoundIsNotRead) {
    makePrefix();
    winePrefix.write("system.reg", systemRegText());
    const fs::path definition =
        winePrefix.path() / "drive_c/Program Files (x86)/Vantorix/vantoPascal PRO for PIC/Defs/P16F887.vpas";
    fs::resize_file(definition, std::uintmax_t(3) << 30);
    RunResult result = Run("a definition file of 3 GiB");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(shows(result, "R0"));
    EXPECT_TRUE(shows(result, "STATUS"));
    EXPECT_EQ(result.err.rfind("kavrel-report: warning: The definition file \"", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(
                  "P16F887.vpas\" is too large (3221225472 bytes, more than 16 MiB): it is not read.\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_LE(result.peakKilobytes, 160 * 1024);

    const fs::path systemReg = winePrefix.path() / "system.reg";
    fs::resize_file(systemReg, std::uintmax_t(4) << 30);
    result = Run("a system.reg of 4 GiB");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(shows(result, "R0"));
    EXPECT_EQ(result.err, "kavrel-report: warning: Wine's registry \"" + systemReg.string() +
                              "\" is too large (4294967296 bytes, more than 128 MiB): it is not read.\n");
    EXPECT_LE(result.peakKilobytes, 160 * 1024);
}

TEST_F(WinePrefixTest, ADeviceNameCannotLeaveTheDefsFolder) {
    makePrefix();
    winePrefix.write("system.reg", systemRegText());
    for (const char* device : {"..\\secret", "../secret", "..",
                               "c:\\Program Files (x86)\\Vantorix\\vantoPascal PRO for PIC\\secret",
                               "/etc/passwd", "Defs\\..\\..\\secret"}) {
        folder.write("P.vpxpi", std::string("[DEVICE]\r\nName=") + device + "\r\n");
        RunResult result = Run(std::string("device name ") + device);
        EXPECT_EQ(result.exitCode, 0) << device << ": " << result.err;
        EXPECT_TRUE(shows(result, "TRAP")) << device << ": a file outside the Defs folder was read";
    }
}

}  // namespace
#endif
