// kavrel-report on the example project gives, byte for byte, the committed golden reports.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct GoldenCase {
    std::string file;     // below tests/golden/
    std::string options;  // kavrel-report's options, words separated by blanks
};

// tests/golden/cases.txt, which scripts/update-golden.sh reads as well.
std::vector<GoldenCase> GoldenCases() {
    std::vector<GoldenCase> cases;
    std::ifstream in(fs::path(KAVREL_SOURCE_DIR) / "tests" / "golden" / "cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t blank = line.find(' ');
        cases.push_back({line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1)});
    }
    return cases;
}

}  // namespace

TEST(GoldenReportTest, TheExampleProjectsReportsAreTheGoldenOnes) {
#ifdef _WIN32
    GTEST_SKIP()
        << "the golden reports come from the example's Wine prefix, which a Windows build does not read "
           "(it reads the machine's registry)";
#else
    const std::vector<GoldenCase> cases = GoldenCases();
    // The units report and the six orders in three formats, two maps and a comparison in three.
    ASSERT_EQ(cases.size(), 3u + 6u * 3u + 2u + 3u) << "tests/golden/cases.txt";
    const std::string source = KAVREL_SOURCE_DIR;
    TemporaryFolder folder;
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.file + ": kavrel-report " + c.options);
        // As a user runs it: from the source folder, on the project's relative path.
        std::vector<std::string> arguments;
        std::istringstream words(c.options);
        for (std::string word; words >> word;) arguments.push_back(word);
        arguments.push_back("examples/Blink/Blink.vpxpi");
        const ProgramRun run = RunProgram(KAVREL_REPORT_EXE, arguments, folder.Path(),
                                          {"WINEPREFIX=" + source + "/examples/wineprefix"}, source);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        const std::string golden = ReadFileBytes(source + "/tests/golden/" + c.file);
        EXPECT_EQ(run.out, golden) << "a deliberate change: scripts/update-golden.sh, then review the diff";
    }
#endif
}
