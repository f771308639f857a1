// The memory map's SVG read back as XML: well-formed, one bar per piece with its details, and kavrel-report
// --format svg.
#include "core/map/MemoryMap.h"
#include "core/map/MemoryMapSvg.h"
#include "support/TestSupport.h"

#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace kavrel;

namespace {

// What the test reads back from an SVG document.
struct ParsedSvg {
    QString error;  // empty when the document is well-formed
    QString rootVersion;
    std::vector<QString> pieceTitles;  // the <title> of every bar, in document order
    // Counts each rect filled with url(#shared), the legend's swatch included, so a map with one
    // shared strip gives 2.
    int sharedMarks = 0;
    int bankLines = 0;                  // lines along the rows where a bank starts
    std::vector<QString> sharedTitles;  // the <title> of every shared strip
    std::vector<QString> texts;         // every <text>
};

// Reads the document once as a stream and sorts what it meets by element name and class. At
// malformed XML the reader's atEnd() turns true, so the loop ends and the result holds what came
// before the error; callers check error first, as the lists may be cut short.
ParsedSvg Parse(const std::string& svg) {
    ParsedSvg parsed;
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    // A title does not say whose it is, so these remember what is open. The two rect flags are set
    // at a rect's start and cleared at its end, so only a title nested in the rect counts.
    bool inPiece = false, inStrip = false, inBanks = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (xml.name() == u"svg") parsed.rootVersion = attributes.value("version").toString();
            if (xml.name() == u"rect" && attributes.value("class") == u"piece") inPiece = true;
            if (xml.name() == u"rect" && attributes.value("fill") == u"url(#shared)") ++parsed.sharedMarks;
            if (xml.name() == u"rect" && attributes.value("class") == u"shared") inStrip = true;
            // An opening g sets this anew and a closing g clears it, so a line counts only while
            // no other group has opened or closed since the banks group began.
            if (xml.name() == u"g") inBanks = attributes.value("class") == u"banks";
            if (xml.name() == u"line" && inBanks) ++parsed.bankLines;
            // readElementText() consumes the title's end tag but not the rect's, so the rect's own
            // end still arrives below and clears the flag. A child element inside the title would
            // show as a parse error.
            if (xml.name() == u"title" && inPiece) parsed.pieceTitles.push_back(xml.readElementText());
            if (xml.name() == u"title" && inStrip) parsed.sharedTitles.push_back(xml.readElementText());
            if (xml.name() == u"text") parsed.texts.push_back(xml.readElementText());
        } else if (xml.isEndElement() && xml.name() == u"rect") {
            inPiece = inStrip = false;
        } else if (xml.isEndElement() && xml.name() == u"g") {
            inBanks = false;
        }
    }
    // A document that breaks off early is an error too, so an empty error means it was read to its
    // proper end.
    if (xml.hasError()) parsed.error = xml.errorString() + " at line " + QString::number(xml.lineNumber());
    return parsed;
}

// Compares whole texts: "Table" does not match "Table: 192 bytes, $0090 to $014F". Captions that
// may wrap need HasWords.
bool HasText(const ParsedSvg& parsed, const QString& text) {
    return std::find(parsed.texts.begin(), parsed.texts.end(), text) != parsed.texts.end();
}

// Whether the texts, one after another with a blank between, hold the words (a caption wrapped over lines).
bool HasWords(const ParsedSvg& parsed, const std::string& words) {
    QStringList texts;
    for (const QString& text : parsed.texts) texts << text;
    return texts.join(' ').contains(QString::fromStdString(words));
}

// The addresses are picked so that one map shows all the cases. With rows of 32, C at $003E to
// $0041 crosses the row start $0040 and gets two bars, the rows used by A to D end at $005F, and E
// sits in the row at $0400.
TEST(MemoryMapSvgTest, WellFormedWithOneBarPerPieceAndItsDetails) {
    // C wraps over two rows of 32, A and B share two bytes, a band stands for the gap before E.
    const AnalysisTables tables = TablesOf({
        {"A", 4, 0x20, GlobalUnit, ""},
        {"B", 2, 0x22, "Unit1", "_Work"},
        {"C", 4, 0x3E, "Unit1", ""},
        {"D", 1, 0x22, UnknownUnit, ""},
        {"E", 1, 0x400, "Unit2", ""},
    });
    const MemoryMap map = MemoryMapOf(tables, AllUnits, SvgRowWidth);
    std::ostringstream out;
    WriteMemoryMapSvg(map, "Memory map of project \"P\", unit \"All__\"", out);
    const ParsedSvg parsed = Parse(out.str());
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.rootVersion, "1.1");

    const std::vector<MapPiece> pieces = map.piecesInRows(0, map.rowCount());
    ASSERT_EQ(pieces.size(), 6u);  // A, B, D, C twice, E
    ASSERT_EQ(parsed.pieceTitles.size(), pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string details;
        // Rebuilds the title's text: the lines joined by newlines, with none before the first.
        // Both bars of C carry the details of the whole variable.
        for (const std::string& line : map.detailsOf(*pieces[i].variable))
            details += (details.empty() ? "" : "\n") + line;
        EXPECT_EQ(parsed.pieceTitles[i].toStdString(), details);
    }
    EXPECT_EQ(parsed.sharedMarks, 1 + 1);  // the marked bytes, and the legend's swatch
    // A ends at $0023 and B fills $0022 to $0023, so two bytes have two counted sharers. D also
    // lies at $0022 but is of the unknown unit, which the count leaves out.
    EXPECT_TRUE(HasText(parsed, "2")) << "the sharers' number fits in two bytes of 24 units";
    ASSERT_EQ(parsed.sharedTitles.size(), 1u);
    EXPECT_EQ(
        parsed.sharedTitles[0].toStdString(),
        "$0022: shared by 2 variables (and 1 of _Unknown__, not counted)\nA: 4 bytes at $0020, _Global__\n"
        "B: 2 bytes at $0022, Work in Unit1\n"
        "D: 1 byte at $0022, _Unknown__");
    EXPECT_TRUE(HasWords(parsed, SharedCaption)) << "the caption, wrapped over lines";
    EXPECT_EQ(parsed.bankLines, 0) << "no family, no banks";
    // The rows in use end before $0060 and go on at $0400, so the band stands for $03A0, that is
    // 928 bytes.
    EXPECT_TRUE(HasText(parsed, QString::fromStdString(BandText(0x400 - 0x60))));
    EXPECT_TRUE(HasText(parsed, "$0020"));
    EXPECT_TRUE(HasText(parsed, "Memory map of project \"P\", unit \"All__\""));
    EXPECT_TRUE(HasText(parsed, QString::fromStdString(TotalsText(map.totals()))));
    // B's 2 bytes and C's 4 add up to 6, and as the two do not overlap they also take 6 addresses.
    EXPECT_TRUE(HasText(parsed, "Unit1: 2 variables, 6 bytes, 6 addresses"));
}

TEST(MemoryMapSvgTest, NamesAreLatin1AndBytesXmlForbidsBecomeReplacementCharacters) {
    // The NUL is added as a char because a literal passed as a C string would end at it and lose
    // the rest.
    const std::string name = std::string("a\x01") + '\0' + "b\xE9<&>\"'\x7F";
    const AnalysisTables tables = TablesOf({{name, 8, 0x100, "Unit\xFC", ""}});
    std::ostringstream out;
    WriteMemoryMapSvg(tables, "Unit\xFC", "/p/Pr\xF6ject.vpxpi", DeviceFamily::Unknown, out);
    const ParsedSvg parsed = Parse(out.str());
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    ASSERT_EQ(parsed.pieceTitles.size(), 1u);
    // Only $01 and NUL are forbidden in XML 1.0 and become U+FFFD, one each. $E9 becomes the
    // letter of the same code point, the markup characters come back from their escapes, and $7F
    // is allowed and stays.
    const QString expected = QString::fromUtf8("a\uFFFD\uFFFDb\u00E9<&>\"'\x7F");
    EXPECT_EQ(parsed.pieceTitles[0].section('\n', 0, 0), expected);
    EXPECT_TRUE(
        HasText(parsed, QString::fromUtf8("Memory map of project \"Pr\u00F6ject\", unit \"Unit\u00FC\"")));
    EXPECT_TRUE(HasText(parsed, expected)) << "the name on its bar (8 bytes of 20 units)";
}

// Table takes $0090 to $014F, so it starts in the middle of the row at $0080 and shares the row at
// $0140 with tail. Those two are drawn as rows; the 5 between them form the band.
TEST(MemoryMapSvgTest, BanksAndVariableBandsAreDrawnAsInTheWindow) {
    // PIC16: 128-byte banks; "Table" holds the rows $00A0 to $013F alone.
    const AnalysisTables tables = TablesOf({
        {"head", 4, 0x20, "U", ""},
        {"Table", 0xC0, 0x90, "U", ""},
        {"tail", 2, 0x150, "U", ""},
    });
    std::ostringstream pic16, dspic;
    WriteMemoryMapSvg(tables, AllUnits, "P.vpxpi", DeviceFamily::Pic16, pic16);
    WriteMemoryMapSvg(tables, AllUnits, "P.vpxds", DeviceFamily::Dspic, dspic);
    const ParsedSvg banked = Parse(pic16.str()), plain = Parse(dspic.str());
    ASSERT_TRUE(banked.error.isEmpty()) << banked.error.toStdString();
    ASSERT_TRUE(plain.error.isEmpty()) << plain.error.toStdString();
    // Bank 1 starts at $0080, a row of its own; bank 2 at $0100, inside Table's band.
    EXPECT_EQ(banked.bankLines, 1);
    // Bank 2 gets its label although no line marks its start.
    for (const char* label : {"Bank 0", "Bank 1", "Bank 2"}) EXPECT_TRUE(HasText(banked, label)) << label;
    EXPECT_TRUE(HasWords(banked, BankCaption(128))) << "the legend says what the lines are";
    EXPECT_FALSE(HasWords(plain, BankCaption(128)));
    EXPECT_TRUE(HasWords(banked, VariableBandCaption));
    EXPECT_EQ(plain.bankLines, 0);
    EXPECT_FALSE(HasText(plain, "Bank 0"));
    for (const ParsedSvg* parsed : {&banked, &plain}) {
        EXPECT_TRUE(HasText(*parsed, "Table: 192 bytes, $0090 to $014F"));
        // The band's own text begins with the name but is longer, so the exact comparison leaves
        // it out.
        EXPECT_EQ(std::count(parsed->texts.begin(), parsed->texts.end(), QStringLiteral("Table")), 2)
            << "its first and its last row";
    }
}

TEST(MemoryMapSvgTest, EmptyMapIsADocumentToo) {
    const AnalysisTables tables;
    std::ostringstream out;
    WriteMemoryMapSvg(tables, AllUnits, "Empty.vpxpi", DeviceFamily::Pic18, out);
    const ParsedSvg parsed = Parse(out.str());
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    EXPECT_TRUE(parsed.pieceTitles.empty());
    EXPECT_TRUE(HasText(parsed, "No variables shown"));
}

using ToolRun = ProgramRun;

ToolRun RunReportTool(const TemporaryFolder& folder, const std::vector<std::string>& arguments) {
    return RunProgram(KAVREL_REPORT_EXE, arguments, folder.path(),
                      {"WINEPREFIX=" KAVREL_SOURCE_DIR "/examples/wineprefix"});
}

TEST(MemoryMapSvgTest, ReportToolWritesTheMapOrFailsAsTheOtherFormatsDo) {
    TemporaryFolder folder;
    const std::string example = KAVREL_SOURCE_DIR "/examples/Blink/Blink.vpxpi";
    // No listing file to read: a folder in its place.
    folder.write("Unreadable.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
    // Reading a folder as a file fails for root too, which taking away the read permission would
    // not ensure.
    std::filesystem::create_directory(folder.path() / "Unreadable.lst");
    // Exit code 1 stands for a project that cannot be read, 2 for arguments that cannot be used,
    // such as an unknown unit or no project at all.
    const struct {
        std::vector<std::string> arguments;  // --format svg comes first
        int exitCode;
        std::string errContains;
    } cases[] = {
        {{"--unit", "All__", example}, 0, ""},
        {{example}, 0, ""},  // the first unit
        {{(folder.path() / "Missing.vpxpi").string()}, 1, "does not exist"},
        {{(folder.path() / "Unreadable.vpxpi").string()}, 1, "Unreadable.lst"},
        {{"--unit", "NoSuchUnit", example}, 2, "unknown unit/module"},
        {{}, 2, "no project file given"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--format", "svg"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(JoinLines(arguments));
        const ToolRun run = RunReportTool(folder, arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.exitCode == 0) {
            const ParsedSvg parsed = Parse(run.out);
            EXPECT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
            EXPECT_FALSE(parsed.pieceTitles.empty());
            EXPECT_TRUE(run.err.empty()) << run.err;
        } else {
            EXPECT_TRUE(run.out.empty()) << run.out.substr(0, 200);
            EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
            // The same as the text format gets.
            arguments[1] = "text";
            // arguments[1] is the word after --format, so the second run differs in the format
            // alone and must fail with the same code and the same message.
            const ToolRun text = RunReportTool(folder, arguments);
            EXPECT_EQ(text.exitCode, run.exitCode);
            EXPECT_EQ(text.err, run.err);
        }
    }
    // The family comes from the project: the example is a PIC16 (P16F887), its map starts in bank 0.
    const ParsedSvg blink = Parse(RunReportTool(folder, {"--format", "svg", "--unit", "All__", example}).out);
    EXPECT_TRUE(HasText(blink, "Bank 0"));

    // svgz starts with a valid name, so this also shows that the format is compared whole.
    const ToolRun wrongFormat = RunReportTool(folder, {"--format", "svgz", example});
    EXPECT_EQ(wrongFormat.exitCode, 2);
    EXPECT_NE(wrongFormat.err.find("give text, csv, json or svg"), std::string::npos) << wrongFormat.err;
}

}  // namespace
