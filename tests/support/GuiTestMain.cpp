// Entry of the window tests: an offscreen KavrelApplication around GoogleTest.
#include "platform/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Test discovery runs this executable at build time, where there is no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    KavrelApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
