// Tests of the file-name parts and the path delimiters.
#include "core/FileNames.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavrel;

// Checks the file-name helpers on fixed paths. The first test settles which characters delimit a
// path, and the others rest on it: a name starts behind the last delimiter, and an extension is
// sought in that name alone. Backslash and colon delimit on every platform, the slash only outside
// Windows, so the slash cases are compiled there alone.
TEST(FileNames, DelimitersOfThePlatform) {
    EXPECT_TRUE(IsPathDelimiter('\\'));
    EXPECT_TRUE(IsPathDelimiter(':'));
    EXPECT_FALSE(IsPathDelimiter('.'));
    EXPECT_FALSE(IsPathDelimiter(' '));
#ifdef _WIN32
    EXPECT_FALSE(IsPathDelimiter('/'));
#else
    EXPECT_TRUE(IsPathDelimiter('/'));
#endif
}

TEST(FileNames, PartsOfWindowsStylePaths) {
    struct Case { std::string path, name, ext, withoutExt, changed; };
    // A dot in a folder name starts no extension, so "C:\\dir.d\\noext" gains ".ini" at its end. A
    // lone trailing dot does count as one: "name." has the extension "." and becomes "name.ini".
    const Case cases[] = {
        {"C:\\Tools\\Kavrel.exe", "Kavrel.exe", ".exe", "Kavrel", "C:\\Tools\\Kavrel.ini"},
        {"D:project.vpp", "project.vpp", ".vpp", "project", "D:project.ini"},
        {"C:\\My Projects\\led blink.mcppi", "led blink.mcppi", ".mcppi", "led blink", "C:\\My Projects\\led blink.ini"},
        {"C:\\dir.d\\noext", "noext", "", "noext", "C:\\dir.d\\noext.ini"},
        {"a.b.c", "a.b.c", ".c", "a.b", "a.b.ini"},
        {"C:\\folder\\", "", "", "", "C:\\folder\\.ini"},
        {"", "", "", "", ".ini"},
        {"name.", "name.", ".", "name", "name.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(FileNameWithoutExtension(c.path), c.withoutExt) << c.path;
        EXPECT_EQ(ChangeFileExt(c.path, ".ini"), c.changed) << c.path;
    }
}

#ifndef _WIN32
TEST(FileNames, SlashSeparatesFoldersOutsideWindows) {
    EXPECT_EQ(ExtractFileName("/usr/local/bin/kavrel"), "kavrel");
    EXPECT_EQ(ChangeFileExt("/usr/local/bin/kavrel", ".ini"), "/usr/local/bin/kavrel.ini");
    EXPECT_EQ(ExtractFileExt("/home/me/dir.v2/project"), "");
    EXPECT_EQ(ChangeFileExt("/home/me/dir.v2/project", ".lst"), "/home/me/dir.v2/project.lst");
}
#endif
