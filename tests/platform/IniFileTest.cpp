// Tests of the settings file: the profile-file rules of reading, safe writes, lists and the file name.
#include "core/platform/IniFile.h"

#include "core/text/KavrelError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kavrel;

namespace fs = std::filesystem;

namespace {

// A file the settings make afresh gets the platform's line breaks: CR LF on Windows.
std::string NewFileBytes(std::string text) {
#ifdef _WIN32
    // The search resumes two places on because the inserted CR moves the line feed to at + 1.
    // Starting again at at + 1 would find the same line feed forever. For "a\nb", at is 1, the
    // text becomes "a\r\nb" and the next search starts at index 3, the b.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, 1, '\r');
    }
#endif
    return text;
}

std::string FixtureBytes(const std::string& name) { return ReadFileBytes(FixturePath("IniFile/" + name)); }

// Directory order is unspecified, so the result is only fit for comparison as it stands when one
// entry is expected; sort it before comparing a longer list.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Expects the write to be refused with the file's path in the message.
template <typename Write>
void ExpectRefused(const std::string& path, Write write) {
    // ADD_FAILURE records the failure without throwing, so it cannot land in the handler below.
    // Another exception type passes through the catch and fails the test by itself.
    try {
        write();
        ADD_FAILURE() << "the write to " << path << " was not refused";
    } catch (const KavrelError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
}

}  // namespace

TEST(IniFile, ReadsStringsWithTheProfileRules) {
    const IniFile ini(FixturePath("IniFile/profile.ini"));
    struct Case {
        std::string section, key, expected;
    };
    // One pair of outer quotes is dropped only when both ends carry the same mark, so Mismatched
    // and LoneQuote come back whole. An entry with no text yields "", while an absent key or
    // section yields the default.
    const Case cases[] = {
        {"Values", "Plain", "abc"},        {"VALUES", "plain", "abc"},  // names match without regard to case
        {"Values", "Spaced", "a b c"},     {"Values", "Double", "in double"},
        {"Values", "Single", "in single"}, {"Values", "Mismatched", "\"abc'"},
        {"Values", "LoneQuote", "\""},     {"Values", "Inner", "a\"b\"c"},
        {"Values", "Empty", ""},  // present but empty: not the default
        {"Values", "OnlyQuotes", ""},      {"Values", "Commented", "default"},
        {"Values", "Missing", "default"},  {"NoSuchSection", "Plain", "default"},
        {"Integers", "Plain", "default"},  // the key belongs to another section
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.readString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
    }
}

TEST(IniFile, ReadsIntegersInDecimalOrHexadecimal) {
    const IniFile ini(FixturePath("IniFile/profile.ini"));
    struct Case {
        std::string key;
        std::int64_t expected;
    };
    // -99 is the default passed to readInteger and not the number any other case expects, so
    // seeing it means the text was rejected as a whole. Trailing shows that a number followed by
    // something else is not read up to that point.
    const Case cases[] = {
        {"Decimal", 42}, {"Negative", -7},        {"HexLower", 31}, {"HexUpper", 31},
        {"Dollar", 255}, {"NegativeDollar", -16}, {"Quoted", 5},    {"BareX", -99},
        {"Word", -99},   {"Trailing", -99},       {"Blank", -99},   {"Missing", -99},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.readInteger("Integers", c.key, -99), c.expected) << c.key;
}

TEST(IniFile, ReadsBooleansAsIntegers) {
    const IniFile ini(FixturePath("IniFile/profile.ini"));
    struct Case {
        std::string key;
        bool expectedWithFalse, expectedWithTrue;
    };
    // Reading with both defaults tells a stored value from a fallback: One gives true twice,
    // whereas Word and Missing follow whichever default is passed. Two and Minus show that a
    // number other than 1 also counts as true.
    const Case cases[] = {
        {"One", true, true},   {"Zero", false, false}, {"Two", true, true},
        {"Minus", true, true}, {"Word", false, true},  {"Missing", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.readBool("Booleans", c.key, false), c.expectedWithFalse) << c.key;
        EXPECT_EQ(ini.readBool("Booleans", c.key, true), c.expectedWithTrue) << c.key;
    }
}

TEST(IniFile, ReturnsAtMost2047Characters) {
    TemporaryFolder folder;
    const std::string longValue(3000, 'v');
    // Two quotes around 2049 characters make 2051 in the file. The quotes have to go before the
    // cut: cutting first would lose the closing quote, and the result would begin with a stray
    // opening one.
    const std::string quoted = "\"" + std::string(2049, 'q') + "\"";
    const std::string path = folder.write("long.ini", "[S]\nLong=" + longValue + "\nQuoted=" + quoted +
                                                          "\nExact=" + std::string(2047, 'e') + "\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString("S", "Long", ""), std::string(2047, 'v'));
    EXPECT_EQ(ini.readString("S", "Quoted", ""), std::string(2047, 'q'));
    EXPECT_EQ(ini.readString("S", "Exact", ""), std::string(2047, 'e'));
}

TEST(IniFile, UnusableFilesGiveTheDefaults) {
    TemporaryFolder folder;
    std::string binary;
    // 37 is odd, so 256 steps in a row give every byte value once, zero bytes, line breaks and
    // brackets included. The 4096 bytes repeat that run 16 times and are the same on each test
    // run.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    // In text.ini, Index=4 stands before any section header, so it must not answer for
    // VariableOrder; reading it would give 4 instead of the default 3.
    const std::string paths[] = {
        (folder.path() / "missing.ini").string(),
        folder.write("binary.ini", binary),
        folder.write("text.ini", "This is not an INI file at all.\nIndex=4\n= [\n[\n]\n"),
        folder.write("empty.ini", ""),
        folder.path().string(),  // a folder, not a file
        "",
    };
    for (const std::string& path : paths) {
        const IniFile ini(path);
        EXPECT_EQ(ini.readString("VariableOrder", "Index", "d"), "d") << path;
        EXPECT_EQ(ini.readInteger("VariableOrder", "Index", 3), 3) << path;
        EXPECT_TRUE(ini.readBool("VariableOrder", "Index", true)) << path;
        // The old item shows that readStrings replaces the list even when nothing is found, rather
        // than leaving it or adding to it.
        std::vector<std::string> list = {"old"};
        ini.readStrings("VariableOrder", "Index", list);
        EXPECT_TRUE(list.empty()) << path;
    }
}

TEST(IniFile, WritesKeepEveryOtherByteOfTheFile) {
    TemporaryFolder folder;
    const std::string original = FixtureBytes("settings.ini");
    const std::string path = folder.write("settings.ini", original);
    IniFile ini(path);

    // An existing key, found whatever the case of its names: only its line changes.
    ini.writeInteger("VariableOrder", "Index", 5);
    std::string expected = original;
    // "INDEX = 3" is 9 characters. The key keeps the spelling it has in the file, not the caller's
    // "Index", and the blanks around the equals sign go.
    expected.replace(expected.find("INDEX = 3"), 9, "INDEX=5");
    EXPECT_EQ(ReadFileBytes(path), expected);

    // A new key goes to the end of its section's entries.
    ini.writeString("VARIABLEORDER", "New", "x y");
    // The Tail line is 20 characters plus CR LF, so adding 22 lands just after it. The section
    // name in capitals must find the existing section and not start a second one.
    expected.insert(expected.find("Tail='single quoted'\r\n") + 22, "New=x y\r\n");
    EXPECT_EQ(ReadFileBytes(path), expected);

    // A new section goes to the end of the file, in the file's line-break style.
    ini.writeBool("Fresh", "Flag", true);
    expected += "\r\n[Fresh]\r\nFlag=1\r\n";
    EXPECT_EQ(ReadFileBytes(path), expected);

    // Each write is in the file at once: a second reader sees all of them.
    const IniFile reader(path);
    EXPECT_EQ(reader.readInteger("variableorder", "index", 0), 5);
    EXPECT_EQ(reader.readString("VariableOrder", "new", ""), "x y");
    EXPECT_TRUE(reader.readBool("fresh", "flag", false));
    // Index exists in Other too, so its 7 proves that the write of 5 stayed within its own
    // section.
    EXPECT_EQ(reader.readInteger("Other", "Index", 0), 7);
    EXPECT_EQ(reader.readString("Other", "Name", ""), "quoted value");
    // No temporary file is left behind.
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"settings.ini"});
}

TEST(IniFile, WritesStoredForms) {
    TemporaryFolder folder;
    // Only the path is made here; the first write has to create the file.
    const std::string path = (folder.path() / "new.ini").string();
    IniFile ini(path);
    ini.writeInteger("VariableOrder", "Index", -3);
    ini.writeBool("VariableOrder", "On", true);
    ini.writeBool("VariableOrder", "Off", false);
    ini.writeString("VariableOrder", "Text", "plain");
    // Writing Index again replaces its value where it stands, so the expected file has Index=4 as
    // its first entry and no trace of -3.
    ini.writeInteger("VariableOrder", "Index", 4);
    EXPECT_EQ(ReadFileBytes(path), NewFileBytes("[VariableOrder]\nIndex=4\nOn=1\nOff=0\nText=plain\n"));
}

TEST(IniFile, WriteToAFileWithoutLineBreaksOrWithBinaryContentKeepsIt) {
    TemporaryFolder folder;
    const std::string last = folder.write("last.ini", "[S]\nA=1");
    IniFile(last).writeString("S", "B", "2");
    // The new entry needs a line break before it, or it would run on as "A=1B=2". The file still
    // ends without one, as it did before.
    EXPECT_EQ(ReadFileBytes(last), "[S]\nA=1\nB=2");

    // The length must be given: without it the string would stop at the leading zero byte and be
    // empty. The nine bytes are three before the bracket, "[S]", a zero, a line feed and 0xFF's
    // neighbour 0xFE.
    std::string binary("\x00\x01\xFF[S]\x00\n\xFE", 9);
    const std::string garbage = folder.write("garbage.ini", binary);
    IniFile(garbage).writeInteger("VariableOrder", "Index", 2);
    const std::string after = ReadFileBytes(garbage);
    // Only the leading bytes are compared, which leaves open what separates them from the new
    // section; reading the value back shows that the section is usable.
    EXPECT_EQ(after.substr(0, binary.size()), binary);
    EXPECT_EQ(IniFile(garbage).readInteger("VariableOrder", "Index", 0), 2);
}

TEST(IniFile, ReadOnlyFileIsRefusedAndLeftAsItWas) {
    TemporaryFolder folder;
    const std::string original = FixtureBytes("settings.ini");
    const std::string path = folder.write("settings.ini", original);
    // The folder stays writable. On POSIX systems a rename over a file needs only that, so a write
    // that swaps in a new file must still respect the mode of the old one.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    IniFile ini(path);
    ExpectRefused(path, [&] { ini.writeInteger("VariableOrder", "Index", 1); });
    // The first write would change an existing section and this one would add a section, so both
    // paths are covered.
    ExpectRefused(path, [&] { ini.writeString("New", "Key", "v"); });
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"settings.ini"});
}

TEST(IniFile, MissingFolderIsRefused) {
    TemporaryFolder folder;
    const std::string path = (folder.path() / "no such folder" / "kavrel.ini").string();
    // Construction succeeds although the folder is absent; only the write is refused, and it must
    // not create the folder.
    IniFile ini(path);
    ExpectRefused(path, [&] { ini.writeInteger("VariableOrder", "Index", 1); });
    EXPECT_FALSE(fs::exists(folder.path() / "no such folder"));
}

TEST(IniFile, LineBreaksInNamesOrValuesAreRefused) {
    TemporaryFolder folder;
    const std::string original = "[S]\nA=1\n";
    const std::string path = folder.write("s.ini", original);
    IniFile ini(path);
    // Stored as given, this value would add a section Evil with B=3 to the file.
    ExpectRefused(path, [&] { ini.writeString("S", "A", "2\n[Evil]\nB=3"); });
    ExpectRefused(path, [&] { ini.writeString("S\r\nX", "A", "2"); });
    // In a line "A=B=2" nothing would mark where the key ends, so an equals sign in a key is
    // refused like a line break. The message is the same as for a file that cannot be written.
    ExpectRefused(path, [&] { ini.writeString("S", "A=B", "2"); });
    EXPECT_EQ(ReadFileBytes(path), original);
}

TEST(IniFile, TheDefaultFileNameIsTheFileWritten) {
    TemporaryFolder folder;
#ifdef _WIN32
    const std::string settings = ComputeDefaultIniFileName(folder.path().string(), "C:\\tools\\kavrel.exe");
#else
    const std::string settings = ComputeDefaultIniFileName(folder.path().string(), "/opt/tools/kavrel");
#endif
    const std::string expected = (folder.path() / "kavrel.ini").string();
    EXPECT_EQ(settings, expected);
    IniFile ini(settings);
    EXPECT_EQ(ini.fileName(), expected);
    ini.writeInteger("VariableOrder", "Index", 2);
    EXPECT_EQ(ReadFileBytes(expected), NewFileBytes("[VariableOrder]\nIndex=2\n"));
}

TEST(IniFile, DefaultFileNameIsTheExecutablesNameInTheWorkingDirectory) {
    struct Case {
        std::string workingDirectory, executable, expected;
    };
    // The executable gives only its base name, with the extension replaced, and its folder is
    // ignored. A working directory that already ends in a separator gets no second one.
    // Backslashes split the executable's path on other platforms as well.
    const Case cases[] = {
#ifdef _WIN32
        {"D:\\Work", "C:\\Tools\\Kavrel.exe", "D:\\Work\\Kavrel.ini"},
        {"D:\\", "C:\\Tools\\Kavrel.exe", "D:\\Kavrel.ini"},
        {"D:\\Work\\", "Kavrel", "D:\\Work\\Kavrel.ini"},
#else
        {"/home/me/work", "/usr/local/bin/kavrel", "/home/me/work/kavrel.ini"},
        {"/", "/usr/local/bin/kavrel", "/kavrel.ini"},
        {"/home/me/work/", "./kavrel", "/home/me/work/kavrel.ini"},
        {"/home/me", "C:\\Tools\\Kavrel.exe", "/home/me/Kavrel.ini"},
        {"/home/me", "/opt/kavrel.d/kavrel", "/home/me/kavrel.ini"},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeDefaultIniFileName(c.workingDirectory, c.executable), c.expected) << c.executable;
    }
}

TEST(QuotedListText, QuotesItemsThatNeedIt) {
    struct Case {
        std::vector<std::string> list;
        std::string expected;
    };
    // A single empty item is written as two quotes because empty text already stands for the empty
    // list; with two empty items the comma is enough. Blanks, commas, tabs and double quotes force
    // quoting, and inner double quotes are doubled. An apostrophe does not.
    const Case cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a b", "c"}, "\"a b\",c"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"x", "", "y"}, "x,,y"},
        {{"it's"}, "it's"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuotedListText(c.list), c.expected) << c.expected;
}

TEST(QuotedListText, SplitsFieldsAtCommasAndUnquotedBlanks) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // A comma promises another field, so "a," has an empty second one, while blanks around a comma
    // add none. A closing quote ends its field even with no separator after it, and control
    // characters count as blanks. The explicit length 6 carries the zero byte and the ",c" behind
    // it into the string.
    const Case cases[] = {
        {"", {}},
        {"\"\"", {""}},
        {",", {"", ""}},
        {"a b", {"a", "b"}},
        {"  a ,  b  ", {"a", "b"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {"\"a \"\"q\"\" b\",c", {"a \"q\" b", "c"}},
        {"\"unclosed, still", {"unclosed, still"}},
        {"\"a\"b", {"a", "b"}},
        {std::string("a,b\0,c", 6), {"a", "b"}},  // a zero byte ends the text
        {"\t\x01x", {"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitQuotedList(c.text), c.expected) << c.text;
}

TEST(IniFile, StringListsRoundTrip) {
    TemporaryFolder folder;
    const std::string path = (folder.path() / "lists.ini").string();
    IniFile ini(path);

    // The list text goes inside single quotes because readString drops one outer pair of quotes.
    // Without them the list {"a b"} would be stored as "a b" in double quotes, lose these on
    // reading and split into a and b.
    ini.writeStrings("S", "Pair", {"a b", "c"});
    EXPECT_EQ(ReadFileBytes(path), NewFileBytes("[S]\nPair='\"a b\",c'\n"));

    // The lists stress that outer pair: {""} must not come back as {}, apostrophes inside the text
    // must survive it, and bytes above 0x7F must pass unchanged.
    const std::vector<std::vector<std::string>> lists = {
        {"a b", "c"},
        {},
        {""},
        {"", ""},
        {"x", "", "y", ""},
        {"  padded  "},
        {"say \"hi\"", "a,b"},
        {"it's", "'quoted'", "''"},
        {"\xE9t\xE9", "\xFF"},
    };
    // The lists share one key, so each write must fully replace the one before; the empty list,
    // for instance, follows a list of two items.
    for (const auto& list : lists) {
        ini.writeStrings("S", "List", list);
        std::vector<std::string> readBack = {"stale"};
        ini.readStrings("s", "LIST", readBack);
        EXPECT_EQ(readBack, list) << QuotedListText(list);
    }
}
