// Helpers shared by the tests: temporary folders, writing and reading files, fixtures.
#include "support/TestSupport.h"

#include "core/listing/Discovery.h"
#include "core/text/ByteText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Goes into the names of temporary folders, so that test processes running side by side pick
// different ones.
int ProcessId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return ::getpid();
#endif
}

// The build's folders are Linux paths; a Windows build runs under Wine, whose drive Z: is "/".
std::string NativePath(std::string path) {
#ifdef _WIN32
    // "/home/x/tests" becomes "Z:/home/x/tests" here and "Z:\home\x\tests" on the next line; a
    // path that does not begin with "/" gets no drive.
    if (!path.empty() && path.front() == '/') path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

}  // namespace

// The process id keeps apart processes, the counter keeps apart objects of one process, and the
// random number avoids folders left by an earlier process with the same id.
TemporaryFolder::TemporaryFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() / ("kavrel-test-" + std::to_string(ProcessId()) + "-" +
                                         std::to_string(counter++) + "-" + std::to_string(device() % 100000));
        std::error_code error;
        // True only when the folder was made just now, not when it was there already: path_ must
        // name a folder of this object's own, since the destructor deletes it whole.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TemporaryFolder::~TemporaryFolder() {
    // Every file system call here reports through this code instead of throwing, as a destructor
    // must not throw; if the walk breaks off, the removal is still tried.
    std::error_code error;
    // Make everything writable again first, so that tests of unreadable files clean up.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Must come before the increment, which is what steps down into this entry when it is a
        // folder: without the added rights an unreadable folder could not be opened.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
}

std::string TemporaryFolder::write(const std::string& relativePath, const std::string& bytes) const {
    fs::path full = (path_ / relativePath).make_preferred();
    fs::create_directories(full.parent_path());
    // Binary, so that "\n" and "\r\n" reach the file as given on Windows too; a file already there
    // is replaced.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open as well, because writing to a stream that did not open leaves it
    // failed.
    if (!out) throw std::runtime_error("cannot write " + full.string());
    return full.string();
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    // For an empty file this sets the fail bit of content, as nothing was inserted; str() still
    // gives the empty string, so an empty file is no error.
    content << in.rdbuf();
    return content.str();
}

std::string FixturePath(const std::string& name) {
    return NativePath(std::string(KAVREL_SOURCE_DIR) + "/tests/fixtures/" + name);
}

std::string CorpusListingFolder(const std::string& name) {
    return NativePath(std::string(KAVREL_CORPUS_DIR) + "/listings/" + name);
}

std::vector<std::string> CorpusListingNames() {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code a missing folder gives an end iterator, so the loop does not run and the
    // list stays empty.
    for (const auto& entry :
         fs::directory_iterator(NativePath(std::string(KAVREL_CORPUS_DIR) + "/listings"), error)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting gives the tests the same order on every
    // machine.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CorpusProjectFile(const std::string& name) {
    // By its extension, one of the nine: the folder also holds the listing and, often, the log.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(CorpusListingFolder(name), error)) {
        // Upper-cased so that ".vpxpi" and ".VPXPI" count as one; the variant's extension is
        // compared as it stands.
        const std::string extension = kavrel::UpperCase(entry.path().extension().string());
        for (const kavrel::CompilerVariant& variant : kavrel::CompilerVariants) {
            if (extension == variant.projectExtension) return entry.path().string();
        }
    }
    return std::string();
}

std::string CorpusMissing() {
    const std::string folder = NativePath(std::string(KAVREL_CORPUS_DIR) + "/listings");
    std::error_code error;
    if (fs::is_directory(folder, error)) return std::string();
    return "the corpus of real listings is not there (no folder " + folder + "): the tests on it are skipped";
}

kavrel::AnalysisTables TablesOf(std::vector<kavrel::VariableItem> variables) {
    kavrel::AnalysisTables tables;
    tables.variables = std::move(variables);
    // Built from the tables' own list, and only after the move: the parameter no longer holds the
    // variables by then.
    tables.addressUse.build(tables.variables);
    return tables;
}

#ifndef _WIN32
namespace {

// Between single quotes the shell takes each character literally, except the quote itself: that
// one closes the text, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

// The files of scratch are opened by the shell after its "cd" but read back from the caller's
// current folder, so scratch must be an absolute path when workingDirectory is given.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch, const std::vector<std::string>& environment,
                      const std::string& workingDirectory) {
    std::string command;
    if (!workingDirectory.empty()) command += "cd " + ShellQuote(workingDirectory) + " && ";
    for (const std::string& assignment : environment) {
        // Split at the first "=", so "A=b=c" sets A to "b=c". Only the value is quoted: the shell
        // would not see an assignment if the name or the "=" were.
        const std::size_t equals = assignment.find('=');
        command += assignment.substr(0, equals) + "=" + ShellQuote(assignment.substr(equals + 1)) + " ";
    }
    command += ShellQuote(program);
    for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
    const std::string outPath = (scratch / "program.out").string();
    const std::string errPath = (scratch / "program.err").string();
    command += " > " + ShellQuote(outPath) + " 2> " + ShellQuote(errPath) + " < /dev/null";
    const int status = std::system(command.c_str());
    ProgramRun run;
    // The exit status has a meaning only if the process exited; otherwise exitCode keeps its -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

ScopedWinePrefix::ScopedWinePrefix(const std::string& folder) {
    // saved_ stays empty when the variable was not set, which the destructor needs to tell "unset"
    // from "set to nothing". The value is copied, since setenv may invalidate the pointer.
    if (const char* saved = std::getenv("WINEPREFIX")) saved_ = saved;
    ::setenv("WINEPREFIX", folder.c_str(), 1);
}

ScopedWinePrefix::~ScopedWinePrefix() {
    if (saved_) {
        ::setenv("WINEPREFIX", saved_->c_str(), 1);
    } else {
        ::unsetenv("WINEPREFIX");
    }
}
#else
ScopedWinePrefix::ScopedWinePrefix(const std::string&) {}
ScopedWinePrefix::~ScopedWinePrefix() = default;
#endif

// A failed ASSERT returns from this function only: the test is marked as failed, but its caller
// goes on with the text unchanged.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    // Searching from at + 1 also finds an overlapping occurrence: "aa" in "aaa" counts as two.
    ASSERT_EQ(text.find(from, at + 1), std::string::npos) << from;
    text.replace(at, from.size(), to);
}

std::string BinaryBytes(std::size_t count, std::uint32_t seed) {
    std::string bytes(count, '\0');
    std::uint32_t state = seed;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps.
        // With the default seed 12345 the first state is 3554416254, which gives the byte 0xD3.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Breaks stand between lines only: {"a", "b"} gives "a\nb", and no lines give an empty
        // string.
        if (i) joined += '\n';
        joined += lines[i];
    }
    return joined;
}
