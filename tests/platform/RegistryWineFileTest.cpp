// Tests of reading the HKEY_LOCAL_MACHINE of a Wine prefix from its system.reg.
#include "core/platform/RegistryWineFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace kavrel;

namespace {

using Names = std::vector<std::string>;

// A system.reg as Wine writes it: a win64 prefix, the compilers in the 32-bit view, one
// native-view key, escapes and values of several kinds.
const std::string Win64Registry = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Classes\\.txt] 1797372317
#time=1d9e4a3b2c1f000
@="txtfile"

[Software\\Wow6432Node\\Vantorix\\VantoPascal PRO for PIC] 1797372317
#time=1d9e4a3b2c1f000
@="c:\\Program Files (x86)\\Vantorix\\VantoPascal PRO for PIC"
"Version"="7.1.0"
"Build"=dword:00000123

[Software\\Wow6432Node\\Vantorix\\VantoC PRO for dsPIC] 1797372317
#time=1d9e4a3b2c1f000
@=str(2):"c:\\Program Files (x86)\\Vantorix\\VantoC PRO for dsPIC"

[Software\\Wow6432Node\\Vantorix\\Escapes] 1797372317
@="a \"quoted\" word, caf\xe9, tab\tend, back\\slash, \x0100"

[Software\\Wow6432Node\\Vantorix\\Number] 1797372317
@=dword:00000001

[Software\\Wow6432Node\\Vantorix\\Binary] 1797372317
@=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\
  19,1a

[Software\\Wow6432Node\\Vantorix\\List] 1797372317
@=str(7):"one\0two\0"

[Software\\Wow6432Node\\Vantorix\\Unterminated] 1797372317
@=hex(2):63,00,3a,00,5c,00,56,00,61,00,6e,00,74,00,6f,00,42,00,61,00,73,00,69,\
  00,63,00

[Software\\Wow6432Node\\Vantorix\\NoDefault] 1797372317
"Other"="not the default"

[Software\\Vantorix\\Native Only] 1797372317
@="c:\\program files\\vantorix\\native"
)";

TEST(RegistryWineFileTest, ReadsTheThirtyTwoBitViewOfAWin64Prefix) {
    RegistryWineFile registry = RegistryWineFile::fromText(Win64Registry);
    EXPECT_TRUE(registry.isWin64());
    EXPECT_EQ(registry.subkeyNames("Software\\Vantorix"),
              (Names{"Binary", "Escapes", "List", "NoDefault", "Number", "Unterminated",
                     "VantoC PRO for dsPIC", "VantoPascal PRO for PIC"}));
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\VantoPascal PRO for PIC"),
              "c:\\Program Files (x86)\\Vantorix\\VantoPascal PRO for PIC");
    // The native view's key is not seen while the maker's key exists in the 32-bit view.
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\Native Only"), std::nullopt);
    // The redirected key can also be named as it is.
    EXPECT_EQ(registry.subkeyNames("Software\\Wow6432Node\\Vantorix").size(), 8u);
}

TEST(RegistryWineFileTest, FallsBackToTheNativeViewWhenTheMakerIsMissingThere) {
    const std::string text =
        "WINE REGISTRY Version 2\n#arch=win64\n"
        "[Software\\\\Wow6432Node\\\\Other Maker\\\\Tool] 1\n@=\"x\"\n"
        "[Software\\\\Vantorix\\\\VantoBasic PRO for PIC32] 1\n"
        "@=\"c:\\\\vantobasic for pic32\"\n";
    RegistryWineFile registry = RegistryWineFile::fromText(text);
    EXPECT_EQ(registry.subkeyNames("Software\\Vantorix"), (Names{"VantoBasic PRO for PIC32"}));
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\VantoBasic PRO for PIC32"),
              "c:\\vantobasic for pic32");
}

TEST(RegistryWineFileTest, AWin32PrefixHasNoRedirection) {
    const std::string text =
        "WINE REGISTRY Version 2\n#arch=win32\n"
        "[Software\\\\Wow6432Node\\\\Vantorix\\\\Redirected] 1\n@=\"32\"\n"
        "[Software\\\\Vantorix\\\\Plain] 1\n@=\"plain\"\n";
    RegistryWineFile registry = RegistryWineFile::fromText(text);
    EXPECT_FALSE(registry.isWin64());
    EXPECT_EQ(registry.subkeyNames("Software\\Vantorix"), (Names{"Plain"}));
}

TEST(RegistryWineFileTest, UnescapesStrings) {
    RegistryWineFile registry = RegistryWineFile::fromText(Win64Registry);
    // \x0100 is beyond 8 bits and reads as "?"; \xe9 is the Latin-1 byte.
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\Escapes"),
              "a \"quoted\" word, caf\xE9, tab\tend, back\\slash, ?");
    // A string of another kind than text, such as a list, reads as empty.
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\List"), "");
}

TEST(RegistryWineFileTest, ADefaultThatIsNotTextReadsAsEmpty) {
    RegistryWineFile registry = RegistryWineFile::fromText(Win64Registry);
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\Number"), "");
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\Binary"), "");
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\NoDefault"), "");
    // Text written as hex, over a continued line, because its terminating zero is missing.
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\Unterminated"), "c:\\VantoBasic");
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\VantoC PRO for dsPIC"),
              "c:\\Program Files (x86)\\Vantorix\\VantoC PRO for dsPIC");
}

TEST(RegistryWineFileTest, AMissingKeyHasNoSubkeysAndCannotBeOpened) {
    RegistryWineFile registry = RegistryWineFile::fromText(Win64Registry);
    EXPECT_TRUE(registry.subkeyNames("Software\\Nobody").empty());
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\Nobody"), std::nullopt);
}

TEST(RegistryWineFileTest, KeysWrittenOnlyAsPartOfLongerPathsExist) {
    // Wine writes only keys that hold values or have no subkeys.
    RegistryWineFile registry = RegistryWineFile::fromText(Win64Registry);
    EXPECT_EQ(registry.subkeyNames("Software"), (Names{"Classes", "Vantorix", "Wow6432Node"}));
    EXPECT_EQ(registry.defaultValue("Software\\Wow6432Node"), "");
}

TEST(RegistryWineFileTest, KeyPathsIgnoreCase) {
    RegistryWineFile registry = RegistryWineFile::fromText(Win64Registry);
    EXPECT_EQ(registry.defaultValue("SOFTWARE\\VANTORIX\\vantopascal pro for pic"),
              "c:\\Program Files (x86)\\Vantorix\\VantoPascal PRO for PIC");
    EXPECT_EQ(registry.subkeyNames("software\\vantorix").size(), 8u);
}

TEST(RegistryWineFileTest, ListsSubkeysInWineOrder) {
    // Wine orders names compared in lower case ("_" before letters), a shorter name before a
    // longer one that starts with it; the file's order does not matter.
    const std::string text =
        "WINE REGISTRY Version 2\n#arch=win32\n"
        "[Software\\\\Vantorix\\\\zeta] 1\n"
        "[Software\\\\Vantorix\\\\AlphaB] 1\n"
        "[Software\\\\Vantorix\\\\alpha_2] 1\n"
        "[Software\\\\Vantorix\\\\Alpha] 1\n"
        "[Software\\\\Vantorix\\\\Beta] 1\n";
    RegistryWineFile registry = RegistryWineFile::fromText(text);
    EXPECT_EQ(registry.subkeyNames("Software\\Vantorix"),
              (Names{"Alpha", "alpha_2", "AlphaB", "Beta", "zeta"}));
}

TEST(RegistryWineFileTest, AKeyWrittenTwiceIsOneKey) {
    const std::string text =
        "WINE REGISTRY Version 2\n"
        "[Software\\\\Vantorix\\\\Tool] 1\n@=\"first\"\n"
        "[software\\\\vantorix\\\\TOOL] 1\n@=\"second\"\n";
    RegistryWineFile registry = RegistryWineFile::fromText(text);
    EXPECT_EQ(registry.subkeyNames("Software\\Vantorix"), (Names{"Tool"}));
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\Tool"), "second");
}

TEST(RegistryWineFileTest, AMissingOrUnreadableFileHasNoKeys) {
    TemporaryFolder folder;
    RegistryWineFile missing((folder.path() / "system.reg").string());
    EXPECT_TRUE(missing.subkeyNames("Software").empty());
    std::filesystem::create_directory(folder.path() / "folder.reg");
    RegistryWineFile aFolder((folder.path() / "folder.reg").string());
    EXPECT_TRUE(aFolder.subkeyNames("Software").empty());
}

// Asked only for the maker's keys, the registry keeps those (in both views) and no other: a
// prefix of a great many keys costs no memory for them.
TEST(RegistryWineFileTest, KeepsOnlyTheKeysAskedFor) {
    TemporaryFolder folder;
    const std::string path = folder.write("system.reg", Win64Registry);
    const RegistryWineFile registry(path, {"Software\\Vantorix"});
    EXPECT_EQ(registry.subkeyNames("Software\\Vantorix").size(), 8u);
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\VantoPascal PRO for PIC"),
              "c:\\Program Files (x86)\\Vantorix\\VantoPascal PRO for PIC");
    EXPECT_EQ(registry.subkeyNames("Software"), (Names{"Vantorix", "Wow6432Node"}));  // no Classes
    EXPECT_EQ(registry.defaultValue("Software\\Classes\\.txt"), std::nullopt);
    // The native view's key is kept too, for a prefix whose 32-bit view lacks the maker.
    const std::string native = folder.write("native.reg",
                                            "WINE REGISTRY Version 2\n#arch=win64\n"
                                            "[Software\\\\Vantorix\\\\Tool] 1\n@=\"x\"\n"
                                            "[Software\\\\VantorixOther] 1\n@=\"y\"\n");
    const RegistryWineFile nativeOnly(native, {"Software\\Vantorix"});
    EXPECT_EQ(nativeOnly.subkeyNames("Software\\Vantorix"), (Names{"Tool"}));
    EXPECT_EQ(nativeOnly.defaultValue("Software\\VantorixOther"), std::nullopt);
}

TEST(RegistryWineFileTest, ReadsAFileFromDisk) {
    TemporaryFolder folder;
    std::string path = folder.write("system.reg", Win64Registry);
    RegistryWineFile registry(path);
    EXPECT_EQ(registry.subkeyNames("Software\\Vantorix").size(), 8u);
}

TEST(RegistryWineFileTest, ATextWithoutTheHeaderHasNoKeys) {
    RegistryWineFile registry =
        RegistryWineFile::fromText("REGEDIT4\n[Software\\\\Vantorix\\\\Tool] 1\n@=\"x\"\n");
    EXPECT_TRUE(registry.subkeyNames("Software").empty());
}

TEST(RegistryWineFileTest, AFileCutAnywhereKeepsWhatParsed) {
    // Cut after every byte: no crash, and every key whose default line is complete keeps it.
    const std::string complete = "@=\"c:\\\\Program Files (x86)\\\\Vantorix\\\\VantoPascal PRO for PIC\"\n";
    std::size_t completeEnd = Win64Registry.find(complete) + complete.size();
    for (std::size_t length = 0; length <= Win64Registry.size(); ++length) {
        RegistryWineFile registry = RegistryWineFile::fromText(Win64Registry.substr(0, length));
        std::optional<std::string> value =
            registry.defaultValue("Software\\Vantorix\\VantoPascal PRO for PIC");
        if (length >= completeEnd - 1) {  // the closing quote is enough
            EXPECT_EQ(value, "c:\\Program Files (x86)\\Vantorix\\VantoPascal PRO for PIC") << length;
        } else if (value) {
            // A default cut inside its string is not taken at all.
            EXPECT_EQ(*value, "") << length;
        }
    }
}

TEST(RegistryWineFileTest, GarbageLinesArePassedOver) {
    const std::string text =
        "WINE REGISTRY Version 2\n#arch=win64\n"
        "@=\"a default before any key\"\n"
        "[Software\\\\Wow6432Node\\\\Vantorix\\\\Good] 1\n@=\"kept\"\n"
        "\x01\x02\xff garbage ]]] [[[ \"\"\"\n"
        "@=str(2\n@=str(2):\"unterminated\n@=\"trailing backslash\\\n"
        "[Software\\\\Wow6432Node\\\\Vantorix\\\\Broken header\n@=\"lost\"\n"
        "[]\n@=\"no name\"\n"
        "[Software\\\\Wow6432Node\\\\Vantorix\\\\Other] 1\n@=\"\\x\"\n";
    RegistryWineFile registry = RegistryWineFile::fromText(text);
    EXPECT_EQ(registry.subkeyNames("Software\\Vantorix"), (Names{"Good", "Other"}));
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\Good"), "kept");
    // A bare \x stands for "x".
    EXPECT_EQ(registry.defaultValue("Software\\Vantorix\\Other"), "x");
}

#ifndef _WIN32
TEST(WinePrefixFolderTest, ComesFromWINEPREFIXElseTheHomeFolder) {
    const char* savedPrefix = std::getenv("WINEPREFIX");
    const char* savedHome = std::getenv("HOME");
    std::string prefix = savedPrefix ? savedPrefix : "";
    std::string home = savedHome ? savedHome : "";

    ::setenv("WINEPREFIX", "/somewhere/prefix/", 1);
    EXPECT_EQ(WinePrefixFolder(), "/somewhere/prefix");
    ::unsetenv("WINEPREFIX");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(WinePrefixFolder(), "/home/someone/.wine");
    ::setenv("WINEPREFIX", "", 1);
    EXPECT_EQ(WinePrefixFolder(), "/home/someone/.wine");

    if (savedPrefix)
        ::setenv("WINEPREFIX", prefix.c_str(), 1);
    else
        ::unsetenv("WINEPREFIX");
    if (savedHome)
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");
}
#endif

}  // namespace
