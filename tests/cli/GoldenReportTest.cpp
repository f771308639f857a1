// kavrel-report on the example project gives, byte for byte, the committed golden reports.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// A test name from the file's name: "variables-name.txt" gives "variables_name_txt".
std::string CaseName(const ::testing::TestParamInfo<GoldenCase>& info) {
    std::string name = info.param.file;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class GoldenReportTest : public ::testing::TestWithParam<GoldenCase> {};

}  // namespace

TEST_P(GoldenReportTest, IsWrittenByteForByte) {
#ifdef _WIN32
    GTEST_SKIP()
        << "the golden reports come from the example's Wine prefix, which a Windows build does not read "
           "(it reads the machine's registry)";
#else
    const GoldenCase& c = GetParam();
    const std::string source = KAVREL_SOURCE_DIR;
    TemporaryFolder folder;
    // As a user runs it: from the source folder, on the project's relative path.
    std::vector<std::string> arguments;
    std::istringstream words(c.options);
    for (std::string word; words >> word;) arguments.push_back(word);
    arguments.push_back("examples/Blink/Blink.vpxpi");
    const ProgramRun run = RunProgram(KAVREL_REPORT_EXE, arguments, folder.path(),
                                      {"WINEPREFIX=" + source + "/examples/wineprefix"}, source);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const std::string golden = ReadFileBytes(source + "/tests/golden/" + c.file);
    EXPECT_EQ(run.out, golden)
        << "kavrel-report " << c.options
        << ": after a deliberate change, scripts/update-golden.sh, then review the diff";
#endif
}

INSTANTIATE_TEST_SUITE_P(Example, GoldenReportTest, ::testing::ValuesIn(GoldenCases()), CaseName);

// Every golden file is made by a case, so that none is left behind unchecked; the baseline of
// the comparison case is an input, not an output.
TEST(GoldenFiles, EachHasItsCase) {
    std::vector<std::string> listed = {"cases.txt", ".gitattributes", "baseline-before.json"};
    for (const GoldenCase& c : GoldenCases()) listed.push_back(c.file);
    for (const auto& entry : fs::directory_iterator(fs::path(KAVREL_SOURCE_DIR) / "tests" / "golden")) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
            << name << " has no case in cases.txt";
    }
    EXPECT_FALSE(GoldenCases().empty());
}
