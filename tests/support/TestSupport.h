// Helpers shared by the tests: temporary folders, writing and reading files, fixtures.
#pragma once

#include "core/listing/AnalysisTables.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to a file below the folder (folders made as needed); returns its full path.
    std::string write(const std::string& relativePath, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

std::string ReadFileBytes(const std::string& path);
// A file of tests/fixtures/.
std::string FixturePath(const std::string& name);
// A folder of ../shared/corpus/listings/, and the names of all of them (none without the corpus).
std::string CorpusListingFolder(const std::string& name);
std::vector<std::string> CorpusListingNames();
// The project file of a corpus folder (by its extension, one of the nine); empty when none.
std::string CorpusProjectFile(const std::string& name);
// The corpus of real listings lies beside the repository, not in it: a clone without it runs
// the tests that need it as skipped. Empty when it is there, else the line to skip with.
std::string CorpusMissing();
// Deterministic bytes of every value, zeros and line breaks included.
std::string BinaryBytes(std::size_t count, std::uint32_t seed = 12345);
// Tables that hold just these variables (in this order) and their address use.
kavrel::AnalysisTables TablesOf(std::vector<kavrel::VariableItem> variables);
// Lines joined with "\n" (for readable expectations).
std::string JoinLines(const std::vector<std::string>& lines);
// Replaces the one occurrence of `from` in `text`; a test failure when there is none or more.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to);

// Points $WINEPREFIX at a folder for the life of the object. On Windows the compiler is found in
// the system's own registry, which no variable moves: there it does nothing.
class ScopedWinePrefix {
public:
    explicit ScopedWinePrefix(const std::string& folder);
    ~ScopedWinePrefix();
    ScopedWinePrefix(const ScopedWinePrefix&) = delete;
    ScopedWinePrefix& operator=(const ScopedWinePrefix&) = delete;

private:
    std::optional<std::string> saved_;
};

#ifndef _WIN32
// What a program run by RunProgram left: its exit status (-1 when it did not exit) and its output.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs `program` with `arguments` through the shell, each quoted, standard input empty and both
// outputs caught in files of `scratch`. `environment` ("NAME=value") is set for the program only;
// it runs in `workingDirectory`, or in the current one when that is empty.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch, const std::vector<std::string>& environment = {},
                      const std::string& workingDirectory = {});

#endif
