// Entry of the window tests: an offscreen KavrelApplication around GoogleTest.
#include "gui/widgets/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs this executable at build time, where there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    kavrel::KavrelApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
