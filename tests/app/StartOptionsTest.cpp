// Tests of the window program's --help and --version: only the whole command line is an option.
#include "app/StartOptions.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavrel;

TEST(StartOptions, OnlyTheWholeCommandLineIsAnOption) {
    struct Case {
        std::string line;
        std::string expectedStart;
    };  // empty: a project file name
    const Case cases[] = {
        {"kavrel --help", "Usage: kavrel"},
        {"/usr/bin/kavrel --version", std::string("kavrel ") + KAVREL_VERSION + "\n"},
        // Windows' raw command line: quoted program path, blanks around.
        {"\"C:\\Program Files\\Kavrel\\kavrel.exe\"  --version ", std::string("kavrel ") + KAVREL_VERSION},
        // Anything more, or anything else, stays the project file name.
        {"kavrel --help me.vpxpi", ""},
        {"kavrel /home/me/--version", ""},
        {"kavrel -h", ""},
        {"kavrel --Help", ""},
        {"kavrel", ""},
        {"--help", ""},  // the program path alone
    };
    for (const Case& c : cases) {
        std::optional<std::string> text = StartOptionText(c.line);
        if (c.expectedStart.empty()) {
            EXPECT_FALSE(text) << c.line;
        } else {
            ASSERT_TRUE(text) << c.line;
            EXPECT_EQ(text->substr(0, c.expectedStart.size()), c.expectedStart) << c.line;
        }
    }
}
