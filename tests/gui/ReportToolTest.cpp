// kavrel-report run as a program: its reports equal the window's, its CSV and JSON read back.
#include "cli/ReportTool.h"
#include "core/platform/IniFile.h"
#include "gui/viewer/ReportViewer.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/OrderGroup.h"
#include "gui/window/MainWindow.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

using namespace kavrel;

namespace {

using ToolRun = ProgramRun;

// Runs the report tool as a program of its own and holds what it prints against what the window
// shows for the same project. Text output is compared line by line with the report viewer and CSV
// cell by cell with the table model, while JSON is checked against totals added up again from its
// own rows. The tool gets its order as an option, but the window takes it from the settings file,
// which therefore has to be written before the window is made. Tests on corpus projects skip
// themselves when the corpus is missing; the one on exit codes writes its small projects into the
// temporary folder.
class ReportToolTest : public WindowTest {
protected:
    ToolRun Run(const std::vector<std::string>& arguments) {
        return RunProgram(KAVREL_REPORT_EXE, arguments, folder.path());
    }

    // The order a user chose in an earlier run, restored from the settings file at start.
    void rememberOrder(int order) {
        folder.write("kavrel.ini", "[VariableOrder]\nIndex=" + std::to_string(order) + "\n");
    }

    // The window started on a project, as the program starts, with the order remembered.
    std::vector<std::string> windowVariablesReport(const std::string& project, int order, bool units) {
        // Must come before openShown: the window reads the order while it starts, so a file
        // written later would leave it with another order.
        rememberOrder(order);
        MainWindow& opened = openShown(project);
        EXPECT_TRUE(startUp(opened));
        // Checked apart from the report, so that an order not restored shows up as such and not as
        // a puzzling difference in the lines.
        EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), order);
        if (units)
            opened.unitPane()->reportButton()->click();
        else
            opened.tablePane()->reportButton()->click();
        std::vector<std::string> lines = Child<ReportViewer>(opened, "reportViewer")->lines();
        // The lines are a copy and outlive the viewer. The window has to go here because the next
        // case needs a fresh start to pick up its own order.
        window.reset();
        return lines;
    }
};

// A line end at the very end adds no empty line: "a\nb\n" gives two lines, and so does "a\nb". The
// comparison therefore does not tell whether the last line was ended, while a '\r' would stay in
// its line and be noticed.
std::vector<std::string> SplitOutputLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A small RFC 4180 reader for the tool's CSV.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one: the field "a""b" reads as a"b. The
            // second is stepped over, or it would be taken for the end of the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            // Ends a row only outside quotes; within them CR and LF are ordinary characters of the
            // field. The field still being read has to be pushed first, since no comma follows the
            // last one.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Only rows ended by CR LF are returned. "a,b\r\n1,2" gives one row, so a missing last line
    // end shows in the caller as a row too few.
    return rows;
}

TEST_F(ReportToolTest, TextReportsEqualTheWindowsViewerOnTheCorpus) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    struct Case {
        const char* listing;
        int order;
        bool units;
    };
    // Between them the cases use each order from 0 to 5 once; the one with order 4 asks for the
    // units report instead of the variables.
    const Case cases[] = {
        {"pas-pic12-voltmeter", 0, false}, {"c-pic18-voltmeter", 1, false},   {"pas-pic18-minimal", 2, false},
        {"c-dspic33-adc-uart", 5, false},  {"pas-pic18-thermostat", 4, true}, {"c-pic32-voltmeter", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        std::string project = CorpusProjectFile(c.listing);
        std::vector<std::string> arguments = {"--order", std::to_string(c.order), project};
        // Put in front, so that the project file stays the last argument.
        if (c.units) arguments.insert(arguments.begin(), "--units");
        ToolRun run = Run(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(SplitOutputLines(run.out), windowVariablesReport(project, c.order, c.units));
        EXPECT_TRUE(messages.empty());
    }
}

// The tool is given the order by name and the window by number: "overlaid" and 5 have to mean the
// same order for the rows to match.
TEST_F(ReportToolTest, CsvReadsBackAsTheGrid) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    std::string project = CorpusProjectFile("c-pic24ep-voltmeter");
    ToolRun run = Run({"--format", "csv", "--order", "overlaid", project});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::vector<std::string>> rows = ParseCsv(run.out);

    rememberOrder(5);
    MainWindow& opened = openShown(project);
    ASSERT_TRUE(startUp(opened));
    EXPECT_EQ(opened.tablePane()->orderGroup()->chosen(), 5);
    // The header row, then the rows of the table.
    const VariableTableModel& model = *opened.tablePane()->variableModel();
    // Has to hold before the loop, which uses the CSV's row numbers to index the model.
    ASSERT_EQ(rows.size(), std::size_t(model.rowCount()) + 1);
    // Row 0 is compared with the model's headers. The model counts its data rows from 0, so CSV
    // row 3 is compared with model row 2.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 6u);
        for (int c = 0; c < 6; ++c) {
            const QVariant cell =
                r == 0 ? model.headerData(c, Qt::Horizontal) : model.index(int(r) - 1, c).data();
            EXPECT_EQ(rows[r][std::size_t(c)], FromQt(cell.toString())) << r << "," << c;
        }
    }
}

TEST_F(ReportToolTest, JsonParsesAndItsTotalsAgreeWithTheRows) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    for (const char* listing : {"pas-pic18-thermostat", "c-pic32-voltmeter", "bas-pic12-battery-guard"}) {
        SCOPED_TRACE(listing);
        std::string project = CorpusProjectFile(listing);
        ToolRun run = Run({"--format", "json", "--unit", "All__", project});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        QJsonObject root = document.object();
        EXPECT_EQ(root["unit"].toString(), "All__");
        EXPECT_EQ(root["project"].toString().toStdString(), project);
        EXPECT_TRUE(root["compilerFolder"].isNull());
        EXPECT_TRUE(root["units"].toArray().contains(QJsonValue("_Global__")));
        QJsonArray variables = root["variables"].toArray();
        std::uint64_t bytes = 0;
        std::set<std::uint64_t> addresses;
        for (const QJsonValue& value : variables) {
            QJsonObject variable = value.toObject();
            auto size = static_cast<std::uint64_t>(variable["size"].toDouble());
            auto address = static_cast<std::uint64_t>(variable["address"].toDouble());
            bytes += size;
            // A set, so bytes shared by several variables count once: 2 bytes at 0x20 and 1 byte
            // at 0x21 add 3 to the byte total, but only 2 addresses.
            for (std::uint64_t a = address; a < address + size; ++a) addresses.insert(a);
            // A reader of the JSON has to expect null here and not take it for 0: rows of this
            // unit carry no number, the others must.
            if (variable["unit"].toString() == "_Unknown__")
                EXPECT_TRUE(variable["overlaid"].isNull());
            else
                EXPECT_TRUE(variable["overlaid"].isDouble());
        }
        QJsonObject totals = root["totals"].toObject();
        EXPECT_EQ(totals["variables"].toInt(), variables.size());
        EXPECT_EQ(static_cast<std::uint64_t>(totals["bytes"].toDouble()), bytes);
        EXPECT_EQ(static_cast<std::uint64_t>(totals["addressesInUse"].toDouble()), addresses.size());
        // Without any rows the totals would agree as 0 with 0 and prove nothing.
        EXPECT_GT(variables.size(), 0);
    }
}

// Exit code 1 stands for a listing that is absent or cannot be read, 2 for wrong arguments and 0
// for a report or the help. In the failing runs standard output stays empty, so a script never
// takes a message for a report.
TEST_F(ReportToolTest, ExitCodesAndMessages) {
    std::string missing = (folder.path() / "gone" / "Blink.vpxpi").string();
    ToolRun run = Run({missing});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // The missing project file is said first, then why there is nothing to report.
    EXPECT_EQ(run.err, "kavrel-report: warning: Project file \"" + missing +
                           "\" does not exist: the device is not known.\nListfile \"" +
                           (folder.path() / "gone" / "Blink.lst").string() + "\" does not exist.\n");

    std::string project = folder.write("bad/Bad.vpxpi", "[DEVICE]\nName=P16F887\n");
    folder.write("bad/Bad.lst", ReadFileBytes(FixturePath("bad-size.lst")));
    run = Run({project});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("'abc' is not a valid integer value"), std::string::npos) << run.err;

    std::string good = folder.write("good/Blink.vpxpi", "[DEVICE]\nName=P16F887\n");
    folder.write("good/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    struct Usage {
        std::vector<std::string> arguments;
        const char* hint;
    };
    // Unit names are matched with their letter case: "motor" is refused, although "Motor" is
    // accepted further down. The empty argument list is a usage error as well.
    const Usage usages[] = {
        {{}, "no project file"},
        {{"--frobnicate", good}, "unknown option"},
        {{"--order", "7", good},
         "unknown order '7': give 0 to 5, or one of name, size, address, unit, procedure, overlaid"},
        {{"--format", "xml", good}, "unknown format"},
        {{"--unit", "motor", good},
         "unknown unit/module 'motor'; the listing has: All__ All__without_Unknown Blink Motor _Global__ "
         "_Unknown__"},
        {{good, good}, "one too many"},
    };
    for (const Usage& usage : usages) {
        run = Run(usage.arguments);
        EXPECT_EQ(run.exitCode, 2) << usage.hint;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(usage.hint), std::string::npos) << run.err;
        // Exactly one line end: the message is a single line, with no usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }

    run = Run({"--unit", "Motor", "--order", "size", good});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines = SplitOutputLines(run.out);
    // Stops the test here if lines are missing, because fixed positions are read next.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Variables of project \"Blink\", unit \"Motor\"");
    EXPECT_EQ(lines[4].substr(0, 5), "speed");

    run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Usage: kavrel-report"), std::string::npos);
    run = Run({"--version"});
    // The whole output is compared, so a new version number has to be entered here too.
    EXPECT_EQ(run.out, "kavrel-report 5.3\n");
}

}  // namespace
