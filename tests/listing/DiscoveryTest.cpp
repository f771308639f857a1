// Tests of the start-up discovery: variants, compiler folder, definition file, register names.
#include "core/listing/Discovery.h"

#include "core/platform/Registry.h"
#include "core/platform/RegistryWineFile.h"
#include "core/text/ByteText.h"
#include "core/text/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace kavrel;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A registry made of the maker's subkeys, in the order given; a subkey without a value cannot
// be opened. It counts every access.
class FakeRegistry : public Registry {
public:
    // The order of this vector is the order subkeyNames returns, unsorted. A pair with nullopt is
    // listed by name but has no value to read, while a pair with "" has one that is empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> subkeys;
    // Mutable because both overrides are const. A test compares it with 0 to show that a discovery
    // never turned to the registry, even for a lookup that would have found nothing.
    mutable int accesses = 0;

    // A path other than the maker's key gives an empty list, as a key without subkeys would, but
    // the call is still counted.
    std::vector<std::string> subkeyNames(const std::string& keyPath) const override {
        ++accesses;
        Names names;
        if (keyPath == CompilerMakerKey) {
            for (const auto& subkey : subkeys) names.push_back(subkey.first);
        }
        return names;
    }
    // The full path is rebuilt from the maker's key, a backslash and the subkey's name and
    // compared exactly, case included. A subkey held with nullopt and an unknown path therefore
    // give the same answer.
    std::optional<std::string> defaultValue(const std::string& keyPath) const override {
        ++accesses;
        for (const auto& subkey : subkeys) {
            if (keyPath == std::string(CompilerMakerKey) + "\\" + subkey.first) return subkey.second;
        }
        return std::nullopt;
    }
};

// The system.reg of a win64 prefix whose 32-bit view holds the given subkeys of the maker.
std::string SystemReg(const std::vector<std::pair<std::string, std::string>>& compilers) {
    // The first line is the signature that RegistryWineFile is also given in the tests of an empty
    // registry. The arch line marks the prefix as 64-bit, which is why the sections below lie
    // under Wow6432Node.
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    for (const auto& [name, folder] : compilers) {
        // Backslashes between key names are doubled in the file, so four in the literal give two
        // in the text. The subkey's name goes in unescaped and must hold no backslash, quote or
        // bracket. "@" stands for the key's default value, the one that holds the compiler's
        // folder.
        text +=
            "[Software\\\\Wow6432Node\\\\Vantorix\\\\" + name + "] 1773484800\n#time=1dcb3a1f6e2c000\n@=\"";
        // Within a quoted value a backslash or a quote needs a backslash before it: c:\two is
        // written as c:\\two. Without this the parser would take the backslash as the start of an
        // escape and the folder would come out changed.
        for (char c : folder) {
            if (c == '\\' || c == '"') text += '\\';
            text += c;
        }
        text += "\"\n\n";
    }
    return text;
}

std::string FindFolder(const std::vector<std::pair<std::string, std::string>>& compilers,
                       const std::string& project) {
    // The text goes through the real Wine parser, so the subkeys come in Wine's order and not in
    // that of the vector. Only the project's name counts here; the file need not exist.
    return FindCompilerFolder(RegistryWineFile::fromText(SystemReg(compilers)), CompilerVariantOf(project));
}

// The discovery of a project file as the load makes it: the file read, then discovered.
DiscoveryResult Discover(const std::string& project, const Registry& registry) {
    // The registry is passed by address and used within this call, so a temporary such as the
    // fixture's registry() lives long enough.
    return DiscoverProject(ReadProjectFile(project), &registry);
}
#ifndef _WIN32
// The same with the machine's own registry: Wine's, which only the tests off Windows set up.
DiscoveryResult Discover(const std::string& project) { return DiscoverProject(ReadProjectFile(project)); }
#endif

// One installed compiler of each kind. The subkey names put each PIC32 compiler before the
// PIC compiler of its language in Wine's order ("... PIC32" sorts before "... PRO ...").
const std::vector<std::pair<std::string, std::string>> AllNine = {
    {"VantoPascal PRO for PIC", "C:\\Program Files (x86)\\Vantorix\\VantoPascal PRO for PIC"},
    {"VantoPascal PRO for dsPIC", "C:\\Program Files (x86)\\Vantorix\\VantoPascal PRO for dsPIC"},
    {"VantoPascal PIC32", "C:\\Program Files (x86)\\Vantorix\\VantoPascal PRO for PIC32"},
    {"VantoC PRO for PIC", "C:\\Program Files (x86)\\Vantorix\\VantoC PRO for PIC"},
    {"VantoC PRO for dsPIC", "C:\\Program Files (x86)\\Vantorix\\VantoC PRO for dsPIC"},
    {"VantoC PIC32", "C:\\Program Files (x86)\\Vantorix\\VantoC PRO for PIC32"},
    {"VantoBasic PRO for PIC", "C:\\Program Files (x86)\\Vantorix\\VantoBasic PRO for PIC"},
    {"VantoBasic PRO for dsPIC", "C:\\Program Files (x86)\\Vantorix\\VantoBasic PRO for dsPIC"},
    {"VantoBasic PIC32", "C:\\Program Files (x86)\\Vantorix\\VantoBasic PRO for PIC32"},
};

// Three spellings are tried for each variant: as in the table, all lower case, and mixed. The
// mixed one keeps the first three characters, so ".VPXPI" becomes ".VPxpi", and it also sits
// behind a path with backslashes.
TEST(CompilerVariantsTest, EachProjectExtensionSelectsItsSourceExtensionInAnyCase) {
    const std::map<std::string, std::string> expected = {
        {".VPXPI", ".vpas"}, {".VPXDS", ".vpas"}, {".VPX32", ".vpas"}, {".VCXPI", ".c"},    {".VCXDS", ".c"},
        {".VCX32", ".c"},    {".VBXPI", ".vbas"}, {".VBXDS", ".vbas"}, {".VBX32", ".vbas"},
    };
    // Equal sizes together with the at() lookups below tie the table to the map: an extension that
    // the map lacks throws, and a variant added to the table without an entry here stops the test.
    ASSERT_EQ(CompilerVariants.size(), expected.size());
    for (const CompilerVariant& variant : CompilerVariants) {
        std::string extension = variant.projectExtension;
        EXPECT_EQ(ProjectFileNamed("/work/Blink" + extension).sourceExtension, expected.at(extension));
        EXPECT_EQ(ProjectFileNamed("/work/Blink" + LowerCase(extension)).sourceExtension,
                  expected.at(extension));
        EXPECT_EQ(
            ProjectFileNamed("C:\\work\\Blink" + extension.substr(0, 3) + LowerCase(extension.substr(3)))
                .sourceExtension,
            expected.at(extension));
    }
}

// An unknown extension keeps its capitals, whereas a known one is replaced by the source extension
// of its language. The remaining cases have a dot in a folder's name, which must not be taken for
// the start of the file's extension.
TEST(CompilerVariantsTest, AnotherExtensionIsKeptAsWritten) {
    EXPECT_EQ(ProjectFileNamed("/work/Blink.Vpxpx").sourceExtension, ".Vpxpx");
    EXPECT_EQ(ProjectFileNamed("/work/Blink").sourceExtension, "");
    // "/" delimits folders on every platform, as Windows itself takes it.
    EXPECT_EQ(ProjectFileNamed("/work.d/Blink").sourceExtension, "");
    EXPECT_EQ(ProjectFileNamed("C:/work.d/Blink").sourceExtension, "");
    EXPECT_EQ(ProjectFileNamed("C:/work/Blink.vpxpi").sourceExtension, ".vpas");
    EXPECT_EQ(ProjectFileNamed("C:\\work.d\\Blink").sourceExtension, "");
    EXPECT_EQ(ProjectFileNamed("").sourceExtension, "");
}

// The extension is replaced where there is one and ".lst" is added where there is none. Cutting at
// the last dot of the whole path would turn "/work.d/Blink" into "/work.lst". An empty name gives
// ".lst", which the discovery without a project relies on.
TEST(CompilerVariantsTest, TheListingIsTheProjectWithTheExtensionLst) {
    EXPECT_EQ(ListingFileNameFor("/work/Blink.vpxpi"), "/work/Blink.lst");
    EXPECT_EQ(ListingFileNameFor("/work/Blink"), "/work/Blink.lst");
    EXPECT_EQ(ListingFileNameFor("/work.d/Blink"), "/work.d/Blink.lst");
    EXPECT_EQ(ListingFileNameFor("C:/work.d/Blink"), "C:/work.d/Blink.lst");
    EXPECT_EQ(ListingFileNameFor("C:\\work.d\\Blink"), "C:\\work.d\\Blink.lst");
    EXPECT_EQ(ListingFileNameFor(""), ".lst");
}

TEST(CompilerVariantsTest, FamilyTests) {
    struct Case {
        const char* folder;
        bool pic, dspic, pic32;
    };
    // "for pic" is also the beginning of "for pic32", so the PIC test needs the exclusion, while
    // "for pic16" still counts as PIC. "for dspic" needs none, as "ds" stands between "for " and
    // "pic".
    const std::vector<Case> cases = {
        {"c:\\vantoc pro for pic", true, false, false},
        {"c:\\vantoc pro for pic32", false, false, true},
        {"c:\\vantoc pro for dspic", false, true, false},
        {"c:\\vantoc pro for pic16\\x", true, false, false},
        {"c:\\for pic\\vantoc for pic32", false, false, true},  // "for pic32" anywhere excludes PIC
        {"c:\\vantoc pro for PIC", false, false, false},        // the text is compared as given
        {"c:\\vantoc pro", false, false, false},
    };
    for (const Case& c : cases) {
        // The three positions rest on the table's order: PIC, dsPIC and PIC32 of the first
        // language. The language has no part in this test: the folders all say "vantoc" whatever
        // variant is asked.
        EXPECT_EQ(FamilyTestHolds(CompilerVariants[0], c.folder), c.pic) << c.folder;
        EXPECT_EQ(FamilyTestHolds(CompilerVariants[1], c.folder), c.dspic) << c.folder;
        EXPECT_EQ(FamilyTestHolds(CompilerVariants[2], c.folder), c.pic32) << c.folder;
    }
}

// The PIC32 subkeys are named "VantoC PIC32" and the like, without "PRO for", while their folders
// have it. A match must therefore come from the folder in the default value, not from the subkey's
// name.
TEST(FindCompilerFolderTest, EachOfTheNineFindsItsOwnCompiler) {
    for (const CompilerVariant& variant : CompilerVariants) {
        std::string family = variant.family;
        std::string product = variant.productWord;
        // The folder is returned in lower case although the registry holds it with capitals. The
        // product word is joined as it stands because the table already has it in lower case; the
        // family needs lowering.
        std::string expected =
            "c:\\program files (x86)\\vantorix\\" + product + " pro for " + LowerCase(family);
        EXPECT_EQ(FindFolder(AllNine, "/work/Blink" + std::string(variant.projectExtension)), expected)
            << variant.projectExtension;
        EXPECT_EQ(FindFolder(AllNine, "/work/Blink" + LowerCase(variant.projectExtension)), expected)
            << variant.projectExtension;
    }
}

TEST(FindCompilerFolderTest, APicProjectNeverTakesThePic32CompilerWhateverTheOrder) {
    const std::pair<std::string, std::string> pic = {"B", "c:\\vantobasic for pic"};
    const std::pair<std::string, std::string> pic32 = {"A", "c:\\vantobasic for pic32"};
    // Subkey "A" comes first in Wine's order and its folder contains "for pic" as part of "for
    // pic32". A plain search for the text would stop there and return the PIC32 folder.
    EXPECT_EQ(FindFolder({pic32, pic}, "x.vbxpi"), "c:\\vantobasic for pic");
    EXPECT_EQ(FindFolder({{"A", pic.second}, {"B", pic32.second}}, "x.vbxpi"), "c:\\vantobasic for pic");
    // With no compiler of the family installed the answer is empty; the nearest other one of the
    // same language is not taken instead. The last line checks the same the other way round.
    EXPECT_EQ(FindFolder({pic32}, "x.vbxpi"), "");
    EXPECT_EQ(FindFolder({pic32, pic}, "x.vbx32"), "c:\\vantobasic for pic32");
    EXPECT_EQ(FindFolder({pic}, "x.vbx32"), "");
}

TEST(FindCompilerFolderTest, TheFirstMatchingSubkeyInTheRegistrysOrderWins) {
    // Wine lists "Alpha" before "beta" whatever the order of the file.
    EXPECT_EQ(FindFolder({{"beta", "c:\\two\\vantoc for dspic"}, {"Alpha", "c:\\one\\vantoc for dspic"}},
                         "x.vcxds"),
              "c:\\one\\vantoc for dspic");
    // This registry lists Z before A, and Z wins. The search thus takes the order it is given and
    // does no sorting of its own; the order in the case above came from the Wine reader.
    FakeRegistry registry;
    registry.subkeys = {{"Z", "c:\\z\\vantoc for dspic"}, {"A", "c:\\a\\vantoc for dspic"}};
    EXPECT_EQ(FindCompilerFolder(registry, CompilerVariantOf("x.vcxds")), "c:\\z\\vantoc for dspic");
}

TEST(FindCompilerFolderTest, ASubkeyThatCannotBeOpenedIsPassedOver) {
    FakeRegistry registry;
    // "Broken" has no value at all and "Empty" has one that holds neither the product word nor the
    // family. Both must be stepped over without ending the search, or "Good" would not be reached.
    registry.subkeys = {{"Broken", std::nullopt}, {"Empty", ""}, {"Good", "c:\\vantopascal for pic"}};
    EXPECT_EQ(FindCompilerFolder(registry, CompilerVariantOf("x.vpxpi")), "c:\\vantopascal for pic");
}

TEST(FindCompilerFolderTest, TheProductWordMustMatchTheLanguage) {
    EXPECT_EQ(FindFolder({{"A", "c:\\vantoc for pic"}}, "x.vpxpi"), "");
    // Both folders pass the family test for PIC, so it is the product word that rejects "A" and
    // lets the search go on to "B".
    EXPECT_EQ(FindFolder({{"A", "c:\\vantobasic for pic"}, {"B", "c:\\vantopascal for pic"}}, "x.vpxpi"),
              "c:\\vantopascal for pic");
}

TEST(FindCompilerFolderTest, NothingForAnotherExtensionOrWithoutTheMakersKey) {
    // ".vpas" is the extension of a Pascal source, not of a project, so it selects no variant even
    // with all nine compilers installed.
    EXPECT_EQ(FindFolder(AllNine, "x.vpas"), "");
    EXPECT_EQ(FindFolder(AllNine, "x"), "");
    EXPECT_EQ(FindCompilerFolder(RegistryWineFile::fromText("WINE REGISTRY Version 2\n"),
                                 CompilerVariantOf("x.vpxpi")),
              "");
}

TEST(FindCompilerFolderTest, TheExtensionIsTakenFromTheFileNameItself) {
    // A folder named like a project does not count; the file's own extension does.
    EXPECT_EQ(FindFolder(AllNine, "/work/old.vpxpi/Blink"), "");
    // The folder's extension would select Pascal for PIC and the file's own selects C for PIC32,
    // so the expected folder shows which one was used. The mixed case adds that the choice ignores
    // capitals.
    EXPECT_EQ(FindFolder(AllNine, "/work/old.vpxpi/Blink.VcX32"),
              "c:\\program files (x86)\\vantorix\\vantoc pro for pic32");
}

TEST(DeviceNameTest, ANameThatWouldLeaveTheDefsFolderIsNotSafe) {
    // The name becomes part of a path below Defs, so separators, a drive's colon and the names "."
    // and ".." are refused. " .. " shows that surrounding blanks do not hide the dots.
    // DefinitionFilePath has to answer such a name with an empty path.
    for (const char* name : {"", "   ", ".", "..", " .. ", "..\\..\\Windows\\win", "../../etc/passwd", "a/b",
                             "a\\b", "c:x", "\\x", "/x"}) {
        EXPECT_FALSE(IsSafeDeviceName(name)) << name;
        EXPECT_EQ(DefinitionFilePath("c:\\vantopascal for pic", name, ".vpas"), "") << name;
    }
    // The length of 9 takes in the NUL and the "x" after it. Without it the string would end at
    // the NUL and be the ordinary "P16F887". A name with a NUL inside would be cut short by a
    // system call that takes C strings.
    EXPECT_FALSE(IsSafeDeviceName(std::string("P16F887\0x", 9)));
    // Dots within a name do not make it a step to another folder, and blanks around it are
    // allowed, so these are accepted.
    for (const char* name : {"P16F887", "P16F887..x", "dsPIC33FJ12GP202", " P16F887 "}) {
        EXPECT_TRUE(IsSafeDeviceName(name)) << name;
    }
}

#ifndef _WIN32
TEST(DeviceNameTest, TheDefinitionFileIsFoundThroughTheWinePrefix) {
    TemporaryFolder prefix;
    std::string file = prefix.write("drive_c/Tools/VantoC PRO for PIC/Defs/P12F683.c", "x\n");
    fs::create_directories(prefix.path() / "dosdevices");
    // As in a real prefix, the drive is a link in dosdevices. Its target is relative and resolves
    // from dosdevices itself, hence the "..".
    fs::create_directory_symlink("../drive_c", prefix.path() / "dosdevices" / "c:");
    // DefinitionFilePath has no parameter for the prefix, so this must be in force before it is
    // called.
    ScopedWinePrefix scoped(prefix.path().string());
    // The folder comes in lower case, as FindCompilerFolder returns it, while the disk has
    // capitals. The path must be matched without regard to case. The ending backslash of the
    // second form must not change the result.
    for (const char* folder : {"c:\\tools\\vantoc pro for pic", "c:\\tools\\vantoc pro for pic\\"}) {
        std::string path = DefinitionFilePath(folder, "P12F683", ".c");
        EXPECT_EQ(path, prefix.path().string() + "/dosdevices/c:/Tools/VantoC PRO for PIC/Defs/P12F683.c");
        // The path goes through dosdevices and the file was written through drive_c. The strings
        // differ, but equivalent follows the link and compares the files themselves.
        EXPECT_TRUE(fs::equivalent(path, file));
    }
}
#endif

struct RuleCase {
    const char* line;
    // An empty string is not the same as nullopt: it means that the line adds a name and that this
    // name is empty, as "rx ;" does under the C rule.
    std::optional<std::string> name;  // nullopt: the line adds nothing
};

// Runs each line alone between the markers.
void ExpectRule(const std::string& extension, const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        // The marker is written with "//" for each language, Basic included, so it has to be found
        // by its words. A case line that itself begins with "// start" would end the section and
        // test nothing of the rule.
        Names names = RegisterNamesFromDefinition({"// Working space registers", c.line}, extension);
        Names expected;
        if (c.name) expected.push_back(*c.name);
        EXPECT_EQ(names, expected) << extension << ": " << c.line;
    }
}

TEST(RegisterNamesTest, PascalRule) {
    // The text before the first colon is taken, the first "var" removed wherever it is, and the
    // rest trimmed and put in capitals. "variable: byte" gives "variable", then "iable", then
    // "IABLE". A line with "const", without a colon or with nothing left adds no name.
    ExpectRule(".vpas", {
                            {"var PORTB : byte; absolute 0x0006; volatile; sfr;", "PORTB"},
                            {"   VAR   TrisB:byte;   ", "TRISB"},
                            {"STATUS: byte", "STATUS"},
                            {"const W : byte = 0;", std::nullopt},
                            {"var X : byte; // constant", std::nullopt},  // "const" anywhere
                            {"variable: byte", "IABLE"},  // the first "var" goes even inside a word
                            {"var varx: byte", "VARX"},   // only the first one
                            {"var RB0_bit : sbit at PORTB.B0;", "RB0_BIT"},
                            {"sbit RB1_bit : sbit at PORTB.B1;", "SBIT RB1_BIT"},
                            {": byte", std::nullopt},
                            {"var : byte", std::nullopt},
                            {"no colon here", std::nullopt},
                            {"", std::nullopt},
                            {"a:b:c", "A"},
                        });
}

TEST(RegisterNamesTest, CRule) {
    // Longer than the 254 characters that can go after the blank, so that a remainder shows in the
    // last case.
    std::string longTail(300, 'x');
    // A line must begin with "rx ", "sfr" or "sbit". The known words are then taken out one after
    // another, and what is left is cut at its first blank. For PRINT this gives "short print
    // absolute 0x10", then "short prabsolute 0x10" without "int ", then "prabsolute 0x10" without
    // "short ", and at last "PRABSOLUTE". The order of the removals therefore shows in the result.
    ExpectRule(".c", {
                         {"rx unsigned short R0 ;", "R0"},
                         {"rx unsigned short R10;", "R10"},
                         {"sfr unsigned short volatile PORTA absolute 0x0005;", "PORTA"},
                         {"sfr unsigned int   volatile CCPR1            absolute 0x0013;", "CCPR1"},
                         {"sbit  RA0_bit at PORTA.B0;", "RA0_BIT"},
                         {"\tSFR unsigned short volatile INTCON absolute 0x000B;  ", "INTCON"},
                         {"sfr;", "SFR"},
                         {"sbitx", "SBITX"},
                         {"rx ;", ""},           // an empty name is added all the same
                         {"rx ", std::nullopt},  // trimmed to "rx", which does not begin with "rx "
                         {"sfr short PRINT absolute 0x10",
                          "PRABSOLUTE"},  // "int " goes before "short ", wherever it is
                         {"const register unsigned short int W = 0;", std::nullopt},
                         {"register unsigned short *FSRPTR absolute 0x0004;", std::nullopt},
                         {"rxfoo bar", std::nullopt},
                         {"// sfr PORTB", std::nullopt},
                     });
    // Only 255 characters from the first blank go: the blank and 254 after it.
    Names names = RegisterNamesFromDefinition({"// Working space registers", "sfr a " + longTail}, ".C");
    // With "sfr " gone, "a", a blank and 300 x are left. The blank and 254 x are deleted, and 300
    // - 254 = 46 remain right behind the "a". The extension ".C" selects the same rule as ".c".
    EXPECT_EQ(names, (Names{"A" + std::string(46, 'X')}));
}

TEST(RegisterNamesTest, BasicRule) {
    // The name is what stands before the first " as ", less the first "dim". Both blanks count: a
    // tab before "as" does not match, nor does an "as" that trimming has left at the line's start
    // or end. "dimmer as byte" loses its "dim" and gives "MER"; "dim as byte" leaves nothing and
    // adds nothing.
    ExpectRule(".vbas", {
                            {"dim PORTB as byte absolute 0x0006 volatile sfr", "PORTB"},
                            {"  Dim   TRISB   as byte", "TRISB"},
                            {"symbol LED as PORTB.0", "SYMBOL LED"},
                            {"dimmer as byte", "MER"},
                            {"dim as byte", std::nullopt},
                            {"portc as byte", "PORTC"},
                            {"as byte", std::nullopt},
                            {"dim x as", std::nullopt},  // trimmed: no " as " left
                            {"dim x\tas byte", std::nullopt},
                            {"dim R0 as byte as word", "R0"},
                        });
}

TEST(RegisterNamesTest, MarkersBoundTheLinesRead) {
    const Names lines = {
        "var BEFORE : byte;",                             // before the start marker: not read
        "// start of something",                          // an end marker before the start does not count
        "var MARKED : byte; // WORKING SPACE registers",  // the marker line itself adds nothing
        "var R0 : byte;",
        "var AGAIN : byte; // Working Space Registers",  // a second marker is an ordinary line
        "//start without a blank : x",
        "var R1 : byte;",
        "   // START of the tables",  // trimmed and lower-cased: the end
        "var AFTER : byte;",
    };
    // AGAIN is here because, once the section is open, a line with the marker's words is read like
    // the others. "//start" has no blank before "start", so it does not end the section, and its
    // text up to the colon passes the Pascal rule as a name.
    EXPECT_EQ(RegisterNamesFromDefinition(lines, ".vpas"),
              (Names{"R0", "AGAIN", "//START WITHOUT A BLANK", "R1"}));
}

TEST(RegisterNamesTest, WithoutStartMarkerNothingWithoutEndMarkerAllToTheEnd) {
    // A file without the marker yields no names, instead of being read from its first line.
    EXPECT_TRUE(RegisterNamesFromDefinition({"var R0 : byte;", "var R1 : byte;"}, ".vpas").empty());
    EXPECT_EQ(RegisterNamesFromDefinition({"// working space registers", "var R0 : byte;", "var R0 : byte;"},
                                          ".VPAS"),
              (Names{"R0", "R0"}));  // duplicates kept
    // The marker is found here, but ".pas" belongs to no rule, so the line cannot be read as a
    // declaration.
    EXPECT_TRUE(
        RegisterNamesFromDefinition({"// working space registers", "var R0 : byte;"}, ".pas").empty());
}

TEST(RegisterNamesTest, TheCorpusDefinitionFilesGiveTheirRegisters) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    // The definition file is read straight from the corpus folder; neither the registry nor a Wine
    // prefix takes part.
    std::vector<std::string> lines = LoadTextFile(std::string(KAVREL_CORPUS_DIR) + "/defs/P12F683.c");
    Names names = RegisterNamesFromDefinition(lines, ".c");
    // An ASSERT, because the lines below index up to names[15] and would read past the end of a
    // shorter list.
    ASSERT_GE(names.size(), 16u);
    EXPECT_EQ(names[0], "R0");
    EXPECT_EQ(names[15], "R15");
    for (const char* name : {"STATUS", "GPIO", "TRISIO", "ANSEL", "INTCON"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

// The working registers: the block of declarations right after the marker, in each language.
TEST(RegisterNamesTest, WorkingRegistersAreTheBlockAfterTheMarker) {
    struct Case {
        const char* extension;
        Names lines;
        Names expected;
    };
    // The block ends at the first line that is not a plain declaration: an "sfr" line, a blank
    // line or an empty name. In the first case R9 is left out although it is declared like R0,
    // because PORTA's "sfr" line has already closed the block. RegisterNamesFromDefinition would
    // go on and collect them all.
    const Case cases[] = {
        {".c",
         {"// Working space registers", "rx unsigned short R0;", "rx unsigned short R1 ;",
          "sfr unsigned short volatile PORTA absolute 0x0005;", "rx unsigned short R9;"},
         {"R0", "R1"}},
        {".vpas",
         {"const B0 = 0;", "// Working space registers", "var R0 : byte; absolute 0x0070; volatile;",
          "var R1 : byte; absolute 0x0071; volatile;", "",
          "var INDF : byte; absolute 0x0000; volatile; sfr;"},
         {"R0", "R1"}},
        {".vpas",
         {"// Working space registers", "var R0 : byte; absolute 0x0070; volatile;",
          "var INDF : byte; absolute 0x0000; volatile; sfr;"},
         {"R0"}},
        {".vbas",
         {"' Working space registers", "dim R0 as byte absolute 0x70", "dim R1 as byte absolute 0x71",
          "dim PORTA as byte absolute 0x05 volatile sfr"},
         {"R0", "R1"}},
        {".c", {"rx unsigned short R0;"}, {}},                                    // no marker
        {".c", {"// Working space registers", "", "rx unsigned short R0;"}, {}},  // not right after it
        {".c", {"// Working space registers", "rx ;"}, {}},                       // an empty name ends it
        {".pas", {"// Working space registers", "var R0 : byte;"}, {}},           // no language
    };
    for (const Case& c : cases) {
        // The extension and the lines are printed because several cases share an extension and
        // would otherwise look alike in a failure.
        EXPECT_EQ(WorkingRegisterNamesFromDefinition(c.lines, c.extension), c.expected)
            << c.extension << ": " << JoinLines(c.lines);
    }
}

TEST(RegisterNamesTest, TheCorpusDefinitionFilesGiveTheirWorkingRegisters) {
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    // The first element spells out its type so that the type of the list can be deduced; the
    // braces after it take that type over. The counts are the 16 and 21 working registers that the
    // RAM tests also expect for PIC10/12/16 and PIC18.
    for (const auto& [device, count] :
         {std::pair<const char*, std::size_t>{"P12F683", 16}, {"P18F4550", 21}, {"P18F87K22", 21}}) {
        const Names names = WorkingRegisterNamesFromDefinition(
            LoadTextFile(std::string(KAVREL_CORPUS_DIR) + "/defs/" + device + ".c"), ".c");
        // The count is asserted before the loop, which indexes by it. The loop then demands R0, R1
        // and so on without a gap, so a wrong name within a block of the right length is found
        // too.
        ASSERT_EQ(names.size(), count) << device;
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(names[i], "R" + std::to_string(i)) << device;
    }
}

// A Wine prefix with one Pascal compiler for PIC, and a project beside it.
class DiscoveryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the mapping through the prefix's drives needs the link (not made on Windows).
        fs::create_directories(prefix.path() / "dosdevices");
        std::error_code error;
        // This form reports a failure in error instead of throwing, so a system that refuses the
        // link does not stop the tests that map no path.
        fs::create_directory_symlink("../drive_c", prefix.path() / "dosdevices" / "c:", error);
        // The folder is in lower case here but has capitals on disk below, so the tests that read
        // the definition file also pass through the search that ignores case.
        prefix.write("system.reg",
                     SystemReg({{"VantoPascal PRO for PIC",
                                 "c:\\program files (x86)\\vantorix\\vantopascal pro for pic"}}));
        // Neither line has an "sfr" mark, so both count as working registers as well as register
        // names. The path kept is the one through drive_c, for tests that remove or replace the
        // file.
        definition =
            prefix.write("drive_c/Program Files (x86)/Vantorix/VantoPascal PRO for PIC/Defs/P16F887.vpas",
                         "// Working space registers\r\nvar R0 : byte;\r\nvar PORTB : byte;\r\n");
        project = projectFolder.write("Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
        // This is the path alone. No listing is written here, and a test that wants the discovery
        // to go beyond the project file has to create Blink.lst first.
        listing = (projectFolder.path() / "Blink.lst").string();
    }

    // The file is opened by its own path, so this works without a ScopedWinePrefix. Mapping the
    // compiler's "c:" folder to the disk still needs one.
    RegistryWineFile registry() const { return RegistryWineFile((prefix.path() / "system.reg").string()); }

    TemporaryFolder prefix;
    TemporaryFolder projectFolder;
    std::string definition;
    std::string project;
    std::string listing;
};

TEST_F(DiscoveryFixture, ReadsTheDeviceNameFromTheProjectFile) {
    EXPECT_EQ(ReadProjectFile(project).deviceName, "P16F887");
    // A project without a Name entry, a missing file and an empty path all give an empty device
    // name; none of them makes the reading fail.
    EXPECT_EQ(
        ReadProjectFile(projectFolder.write("NoName.vpxpi", "[DEVICE]\r\nClock=8000000\r\n")).deviceName, "");
    EXPECT_EQ(ReadProjectFile((projectFolder.path() / "Missing.vpxpi").string()).deviceName, "");
    EXPECT_EQ(ReadProjectFile("").deviceName, "");
}

TEST_F(DiscoveryFixture, WithoutTheListingNoRegistryIsRead) {
    FakeRegistry registry;
    // This compiler matches the project, so it would be found if anyone asked. The empty folder
    // below thus comes from not asking, and not from a search without a match.
    registry.subkeys = {
        {"VantoPascal PRO for PIC", "c:\\program files (x86)\\vantorix\\vantopascal pro for pic"}};
    DiscoveryResult result = Discover(project, registry);
    EXPECT_EQ(result.project.deviceName, "P16F887");
    EXPECT_EQ(result.project.sourceExtension, ".vpas");
    EXPECT_EQ(result.listingFileName, listing);
    EXPECT_FALSE(result.listingExists);
    EXPECT_EQ(result.compilerFolder, "");
    EXPECT_TRUE(result.registerNames.empty());
    // The count runs on through the second discovery below. Staying at 0 there shows that the
    // folder in the listing's place did not open the way to the registry either.
    EXPECT_EQ(registry.accesses, 0);

    // A folder with the listing's name is not a listing.
    fs::create_directory(listing);
    EXPECT_FALSE(Discover(project, registry).listingExists);
    EXPECT_EQ(registry.accesses, 0);
}

TEST_F(DiscoveryFixture, WithoutAProjectOnlyTheListingNameIsSet) {
    FakeRegistry registry;
    // ".lst" is what the name of an empty project turns into. It is a relative name, so it would
    // be looked for in the current folder.
    DiscoveryResult result = Discover("", registry);
    EXPECT_EQ(result.listingFileName, ".lst");
    EXPECT_EQ(result.project.deviceName, "");
    EXPECT_EQ(result.project.sourceExtension, "");
    EXPECT_EQ(registry.accesses, 0);
}

#ifndef _WIN32
TEST_F(DiscoveryFixture, WithTheListingFindsTheCompilerAndTheRegisterNames) {
    projectFolder.write("Blink.lst", "listing\n");
    ScopedWinePrefix scoped(prefix.path().string());
    // The registry is handed in, but the definition file is reached through the prefix, so both
    // the argument and the scoped prefix are needed.
    DiscoveryResult result = Discover(project, registry());
    EXPECT_TRUE(result.listingExists);
    EXPECT_EQ(result.compilerFolder, "c:\\program files (x86)\\vantorix\\vantopascal pro for pic");
    EXPECT_EQ(result.registerNames, (Names{"R0", "PORTB"}));
    EXPECT_EQ(result.workingRegisterNames, (Names{"R0", "PORTB"}));  // no "sfr" mark to end the block
    EXPECT_EQ(result.definitionError, "");
    EXPECT_EQ(result.buildLogFileName, (projectFolder.path() / "Blink.log").string());
    // The form that opens the machine's registry reads the same prefix.
    EXPECT_EQ(Discover(project).registerNames, (Names{"R0", "PORTB"}));
}

TEST_F(DiscoveryFixture, AMissingDefinitionFileIsReportedAndTheDiscoveryGoesOn) {
    projectFolder.write("Blink.lst", "listing\n");
    // The registry still names the compiler, so the folder is found and the failure comes later,
    // at the definition file. The result keeps what was found before it and carries the error as
    // text.
    fs::remove(definition);
    ScopedWinePrefix scoped(prefix.path().string());
    DiscoveryResult result = Discover(project, registry());
    EXPECT_TRUE(result.listingExists);
    EXPECT_EQ(result.compilerFolder, "c:\\program files (x86)\\vantorix\\vantopascal pro for pic");
    EXPECT_TRUE(result.registerNames.empty());
    // The closing quote is part of the search: the message has to give the file's path in quotes,
    // up to its extension.
    EXPECT_NE(result.definitionError.find("P16F887.vpas\""), std::string::npos) << result.definitionError;
    EXPECT_NE(result.definitionError.find("No such file or directory"), std::string::npos)
        << result.definitionError;
}

TEST_F(DiscoveryFixture, AnUnreadableDefinitionFileIsReportedAndTheDiscoveryGoesOn) {
    projectFolder.write("Blink.lst", "listing\n");
    // A folder in the file's place cannot be read, also by the superuser.
    fs::remove(definition);
    fs::create_directory(definition);
    ScopedWinePrefix scoped(prefix.path().string());
    DiscoveryResult result = Discover(project, registry());
    EXPECT_TRUE(result.listingExists);
    EXPECT_TRUE(result.registerNames.empty());
    // The message must name the path as it was opened, through dosdevices and with the capitals
    // found on disk, not the lower-case Windows path from the registry.
    EXPECT_NE(result.definitionError.find(
                  "\"" + prefix.path().string() +
                  "/dosdevices/c:/Program Files (x86)/Vantorix/VantoPascal PRO for PIC/Defs/"
                  "P16F887.vpas\""),
              std::string::npos)
        << result.definitionError;
    EXPECT_NE(result.definitionError.find("Is a directory"), std::string::npos) << result.definitionError;
}

TEST_F(DiscoveryFixture, ADefinitionFileWithoutReadPermissionIsReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser from reading";
    fs::permissions(definition, fs::perms::none);
    // A name already in the list shows that a failed read leaves the caller's names as they were,
    // neither cleared nor added to.
    Names names = {"KEPT"};
    ScopedWinePrefix scoped(prefix.path().string());
    std::string error = CollectRegisterNames("c:\\program files (x86)\\vantorix\\vantopascal pro for pic",
                                             "P16F887", ".vpas", names);
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_EQ(names, (Names{"KEPT"}));
}

TEST_F(DiscoveryFixture, ADeviceNameLeavingDefsReadsNothing) {
    // A file the name would reach: Defs\..\Leak.vpas.
    prefix.write("drive_c/Program Files (x86)/Vantorix/VantoPascal PRO for PIC/Leak.vpas",
                 "// Working space registers\nvar LEAKED : byte;\n");
    projectFolder.write("Blink.lst", "listing\n");
    // This replaces the project file from SetUp; "..\Leak" joined to the Defs folder would lead to
    // the file written above.
    projectFolder.write("Blink.vpxpi", "[DEVICE]\r\nName=..\\Leak\r\n");
    ScopedWinePrefix scoped(prefix.path().string());
    DiscoveryResult result = Discover(project, registry());
    EXPECT_EQ(result.project.deviceName, "..\\Leak");
    EXPECT_EQ(result.compilerFolder, "c:\\program files (x86)\\vantorix\\vantopascal pro for pic");
    // LEAKED would be here if the file had been read. With the empty error below it shows that the
    // name is dropped before anything is opened: a refused name counts like no device, not like a
    // missing file. The project's device name itself is still given as written.
    EXPECT_TRUE(result.registerNames.empty());
    EXPECT_EQ(result.definitionError, "");
}

TEST_F(DiscoveryFixture, CollectingAppendsToTheNamesAlreadyThere) {
    ScopedWinePrefix scoped(prefix.path().string());
    Names names = {"PORTB"};
    const std::string folder = "c:\\program files (x86)\\vantorix\\vantopascal pro for pic";
    EXPECT_EQ(CollectRegisterNames(folder, "P16F887", ".vpas", names), "");
    // The old name stays in front and the file's names follow in their order. PORTB appears twice
    // because nothing is merged.
    EXPECT_EQ(names, (Names{"PORTB", "R0", "PORTB"}));
    // Without a device or a folder nothing is read, and nothing is reported.
    EXPECT_EQ(CollectRegisterNames(folder, "", ".vpas", names), "");
    EXPECT_EQ(CollectRegisterNames("", "P16F887", ".vpas", names), "");
    EXPECT_EQ(names.size(), 3u);
    // A folder that is not on a drive cannot be reached through the prefix.
    std::string error = CollectRegisterNames("\\\\server\\vantopascal for pic", "P16F887", ".vpas", names);
    // No path on disk exists for a network folder, so the message gives the Windows path, with
    // Defs and the file name joined by backslashes.
    EXPECT_NE(error.find("\\\\server\\vantopascal for pic\\Defs\\P16F887.vpas"), std::string::npos) << error;
}

// The names of the variables section of a listing, as written.
Names ListingVariableNames(const std::string& listing) {
    Names names;
    bool inSection = false;
    for (const std::string& line : LoadTextFile(listing)) {
        if (Trim(line) == "//** Variables locations **")
            inSection = true;
        else if (inSection && StartsWith(line, "//**"))
            break;
        else if (inSection && line.find('[') != std::string::npos)
            names.push_back(Trim(line.substr(line.find(']') + 1)));
    }
    return names;
}

TEST(ExampleProjectTest, IsDiscoveredEndToEnd) {
    const std::string examples = std::string(KAVREL_SOURCE_DIR) + "/examples";
    ScopedWinePrefix scoped(examples + "/wineprefix");
    // The form without a registry argument is used, so the registry comes from the example's own
    // prefix, as does the definition file. The prefix has to be set before this line.
    DiscoveryResult result = Discover(examples + "/Blink/Blink.vpxpi");
    EXPECT_EQ(result.project.deviceName, "P16F887");
    EXPECT_EQ(result.project.sourceExtension, ".vpas");
    EXPECT_TRUE(result.listingExists);
    // The PIC32 compiler comes first in the registry and is passed over.
    EXPECT_EQ(result.compilerFolder, "c:\\program files (x86)\\vantorix\\vantopascal pro for pic");
    EXPECT_EQ(result.definitionError, "");

    // A set drops duplicates, so count answers 0 or 1 in the checks below, and the lookups for the
    // listing's names need no search through the vector.
    std::set<std::string> registers(result.registerNames.begin(), result.registerNames.end());
    for (const char* name : {"R0", "R15", "STATUS", "PORTB", "TRISB", "INTCON", "TMR0", "OPTION_REG", "ANSEL",
                             "ANSELH", "RB7_BIT"}) {
        EXPECT_EQ(registers.count(name), 1u) << name;
    }
    for (const char* name : {"B0", "W", "PORT_TO_TRIS_OFFSET", "__CODE_PAGE_SIZE", "P16F887;"}) {
        EXPECT_EQ(registers.count(name), 0u) << name;
    }

    // What the listing keeps once the device's registers are left out: the program's own.
    Names kept;
    for (const std::string& name : ListingVariableNames(result.listingFileName)) {
        // The definition rules put register names in capitals and the listing keeps its own
        // spelling. Without UpperCase a register written with small letters, such as a "_bit"
        // name, would be kept as one of the program's variables.
        if (registers.count(UpperCase(name)) == 0) kept.push_back(name);
    }
    // Sorting frees the comparison from the listing's order. The order is by byte value, where "_"
    // comes after the capitals, so "_pattern" stands behind "Wait_Ticks_start".
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (Names{"FARG_Rotate_Left_value", "FARG_Show_Pattern_value", "FARG_Wait_Ticks_count",
                           "FLOC__main", "Leds_Heartbeat_Pin", "Leds_Phase", "Rotate_Left_carry",
                           "Rotate_Left_local_result", "Show_Pattern_bits", "Wait_Ticks_start", "_pattern",
                           "_speed", "_tick_count"}));
}
#endif

}  // namespace
