// Tests of the command line: rebuilding it from argv and taking the project file name from it.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kavrel;

TEST(CommandLine, ProjectFileNameAfterTheProgramPath) {
    struct Case {
        std::string line, expected;
    };
    const Case cases[] = {
        // Quoted program path, quoted project path holding blanks.
        {"\"C:\\Program Files\\Kavrel.exe\" \"D:\\My Work\\led blink.vpp\"", "D:\\My Work\\led blink.vpp"},
        // Quoted program path, unquoted project path.
        {"\"C:\\Tools\\Kavrel.exe\" D:\\Work\\p.vpp", "D:\\Work\\p.vpp"},
        // Program path without quotes and blanks.
        {"C:\\Tools\\Kavrel.exe D:\\Work\\p.vpp", "D:\\Work\\p.vpp"},
        // Quoted program path and nothing after it.
        {"\"C:\\Program Files\\Kavrel.exe\"", ""},
        {"\"C:\\Program Files\\Kavrel.exe\"   ", ""},
        // Blanks around are trimmed; further words stay part of the name.
        {"\"C:\\Tools\\Kavrel.exe\"    D:\\Work\\p.vpp  extra words   ", "D:\\Work\\p.vpp  extra words"},
        // Two pairs of quotes around the project path.
        {"\"C:\\Tools\\Kavrel.exe\" \"\"D:\\My Work\\p.vpp\"\"", "D:\\My Work\\p.vpp"},
        // A program path with a blank and without quotes ends at that blank.
        {"C:\\Program Files\\Kavrel.exe D:\\p.vpp", "Files\\Kavrel.exe D:\\p.vpp"},
        // Control characters are trimmed like blanks.
        {"\"C:\\Tools\\Kavrel.exe\"\t D:\\p.vpp\r\n", "D:\\p.vpp"},
        // The program path alone, quoted or not, is no project.
        {"C:\\Tools\\Kavrel.exe", ""},
        {"./kavrel", ""},
        {"\"C:\\Tools\\Kavrel.exe", ""},
        {"", ""},
        {"kavrel ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProjectFileNameFromCommandLine(c.line), c.expected) << c.line;
    }
}

TEST(CommandLine, JoinRebuildsTheRawLine) {
    struct Case {
        std::vector<const char*> argv;
        std::string expected;
    };
    const Case cases[] = {
        {{"/opt/kavrel/kavrel", "/home/me/p.vpp"}, "/opt/kavrel/kavrel /home/me/p.vpp"},
        {{"/opt/my tools/kavrel", "/home/me/p.vpp"}, "\"/opt/my tools/kavrel\" /home/me/p.vpp"},
        {{"/opt/my tools/kavrel"}, "\"/opt/my tools/kavrel\""},
        {{"kavrel", "/home/me/my project.vpp", "more"}, "kavrel /home/me/my project.vpp more"},
        {{"kavrel", ""}, "kavrel "},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.expected);
    }
}

TEST(CommandLine, JoinedLineGivesTheProjectBack) {
    struct Case {
        std::vector<const char*> argv;
        std::string expected;
    };
    const Case cases[] = {
        {{"/opt/my tools/kavrel", "/home/me/my project.vpp"}, "/home/me/my project.vpp"},
        {{"/opt/kavrel", "/home/me/my project.vpp"}, "/home/me/my project.vpp"},
        {{"/opt/my tools/kavrel"}, ""},
        {{"/opt/kavrel"}, ""},
        {{"kavrel", "C:\\a b\\p.vpp", "x"}, "C:\\a b\\p.vpp x"},
    };
    for (const Case& c : cases) {
        const std::string line = JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(ProjectFileNameFromCommandLine(line), c.expected) << line;
    }
}
