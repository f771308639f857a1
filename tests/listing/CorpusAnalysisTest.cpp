// Analysis of every real listing of the corpus: what a user would notice, not a frozen output.
#include "core/listing/Engine.h"
#include "core/listing/ListingParser.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Lines ended by CR LF, LF or CR; a final line end adds no empty line.
Lines SplitLines(const std::string& bytes) { return ListingText(bytes).lines(); }

// The source extension of the compiler that a project file's extension names.
std::string SourceExtensionOf(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string extension = LowerCase(entry.path().extension().string());
        if (StartsWith(extension, ".vpx")) return ".vpas";
        if (StartsWith(extension, ".vcx")) return ".c";
        if (StartsWith(extension, ".vbx")) return ".vbas";
    }
    return "";
}

std::string DeviceOf(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".lst") continue;
        for (const std::string& line : SplitLines(ReadFileBytes(entry.path().string()))) {
            if (StartsWith(line, "Name=")) return Trim(line.substr(5));
        }
    }
    return "";
}

// Register names of a C definition file: after "Working space registers", the first name on
// each "sfr", "sbit" or "rx" line that is not a type word.
Lines RegisterNamesOf(const std::string& path) {
    static const std::set<std::string> typeWords = {"sfr",  "sbit", "rx",   "unsigned", "signed",   "short",
                                                    "int",  "long", "char", "volatile", "register", "far",
                                                    "near", "bit",  "sfr;", "const"};
    Lines names;
    bool inside = false;
    for (const std::string& line : SplitLines(ReadFileBytes(path))) {
        if (Contains(line, "Working space registers")) {
            inside = true;
            continue;
        }
        const std::string text = Trim(line);
        if (!inside || !(StartsWith(text, "sfr") || StartsWith(text, "sbit") || StartsWith(text, "rx ")))
            continue;
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            if (typeWords.count(word)) continue;
            while (!word.empty() && word[0] == '*') word.erase(0, 1);
            word = word.substr(0, word.find(';'));
            if (!word.empty()) names.push_back(UpperCase(word));
            break;
        }
    }
    return names;
}

// Data lines of the variables section read plainly: names of those with a size above 0.
Lines VariableNamesOf(const Lines& lines) {
    Lines names;
    std::size_t title = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Trim(lines[i]) == VariablesTitle) title = i;
    }
    for (std::size_t i = title + 3; i < lines.size(); ++i) {
        if (Contains(lines[i], "//**")) break;
        const std::size_t open = lines[i].find('['), close = lines[i].find(']');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (ParseInteger(Trim(lines[i].substr(open + 1, close - open - 1))) <= 0) continue;
        names.push_back(Trim(lines[i].substr(close + 1)));
    }
    return names;
}

// Base names of the files on source lines (";<file>.<ext>,<n> ::") of the code part, for the
// extensions of the three compilers and Pascal sources named ".pas".
std::set<std::string> SourceFileNamesOf(const Lines& lines) {
    std::set<std::string> files;
    for (const std::string& line : lines) {
        if (Trim(line) == RoutinesTitle) break;
        if (line.empty() || line[0] != ';' || !Contains(line, " ::")) continue;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const std::string file = line.substr(1, comma - 1);
        for (const std::string extension : {".vpas", ".c", ".vbas", ".pas"}) {
            if (EndsWith(file, extension)) files.insert(file.substr(0, file.size() - extension.size()));
        }
    }
    return files;
}

struct CorpusCase {
    std::string folder;
    std::string extension;
    std::string bytes;
    Lines lines;
    Lines registers;
};

CorpusCase Load(const std::string& name) {
    CorpusCase c;
    c.folder = CorpusListingFolder(name);
    c.extension = SourceExtensionOf(c.folder);
    c.bytes = ReadFileBytes(c.folder + "/Project.lst");
    c.lines = SplitLines(c.bytes);
    const std::string defs = std::string(KAVREL_CORPUS_DIR) + "/defs/" + DeviceOf(c.folder) + ".c";
    if (c.extension == ".c" && fs::exists(defs)) c.registers = RegisterNamesOf(defs);
    return c;
}

class CorpusAnalysisTest : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(CorpusAnalysisTest, AnalysesAndShowsEveryVariable) {
    const CorpusCase c = Load(GetParam());
    ASSERT_FALSE(c.lines.empty());
    ASSERT_FALSE(c.extension.empty());

    ListingAnalysis analysis;
    ASSERT_NO_THROW(analysis = AnalyseListingBytes(c.bytes, c.registers, c.extension));
    const AnalysisTables& tables = analysis.tables;
    EXPECT_EQ(analysis.unitList.size(), tables.units.size());

    // The unit list: the pseudo-units first, then real units, each a file of the code part.
    ASSERT_GE(tables.units.size(), 4u);
    EXPECT_EQ(tables.realUnitCount, tables.units.size() - 4);
    const std::set<std::string> files = SourceFileNamesOf(c.lines);
    std::set<std::string> units;
    for (std::size_t i = 4; i < tables.units.size(); ++i) units.insert(tables.units[i].name);
    for (const std::string& unit : units) EXPECT_EQ(files.count(unit), 1u) << "unit " << unit;
    // A file of constant data only (a descriptor table, resources) holds no routine and so
    // names no unit; at most one such file is in any listing of the corpus.
    EXPECT_GE(units.size() + 1, files.size());
    if (!files.empty()) {
        EXPECT_GT(tables.realUnitCount, 0u);
    }

    // No variable lost between the variables section and the "All__" table.
    std::set<std::string> registers(c.registers.begin(), c.registers.end());
    std::size_t expected = 0;
    std::size_t registersSeen = 0;
    for (const std::string& name : VariableNamesOf(c.lines)) {
        if (registers.count(UpperCase(name)))
            ++registersSeen;
        else
            ++expected;
    }
    std::vector<VariableRow> rows = VariableRowsOf(tables, AllUnits);
    EXPECT_EQ(rows.size(), expected);
    SortVariableRows(rows, VariableOrder::Size);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_GE(rows[r - 1].variable->size, rows[r].variable->size) << "larger sizes first";
    }
    if (!c.registers.empty()) {
        EXPECT_GT(registersSeen, 0u) << "the definition file names registers the listing holds";
        for (const VariableRow& row : rows) {
            if (CellText(row, UnitColumn) == UnknownUnit) {
                EXPECT_EQ(registers.count(UpperCase(CellText(row, NameColumn))), 0u)
                    << CellText(row, NameColumn);
            }
        }
    }
}

// Without the corpus beside the repository the suite above has no listing: this says so.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusAnalysisTest);

TEST(CorpusAnalysis, TheCorpusIsThere) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    EXPECT_FALSE(CorpusListingNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Listings, CorpusAnalysisTest, testing::ValuesIn(CorpusListingNames()),
                         [](const testing::TestParamInfo<std::string>& test) {
                             std::string name = test.param;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });
