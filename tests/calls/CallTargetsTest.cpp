// The named targets of calls through pointers, and the hardware stack's depth per device.
#include "core/calls/CallTargets.h"
#include "core/calls/HardwareStack.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kavrel;

// Checks how text naming the targets of pointer calls becomes caller and target pairs, and how a
// device name becomes a stack depth. The same ROUTINE=TARGET form is tried from three sources: a
// whole text, a single command-line argument and a file on disk. Bad input is expected to come
// back as warnings or an error string beside whatever could be read, so one bad line does not lose
// the good ones. The tests share no state, and the file test works in its own temporary folder.
TEST(CallTargetsTest, ReadsPairsCommentsAndBadLines) {
    const CallTargetsReading reading = ParseCallTargets(
        "# pointer calls of the display\r\nDrawAll = DrawButton\r\n\r\n  UART_Write=UART1_Write # the only "
        "port\n"
        "no equals sign\n=Target\nRoutine=\nA=B=C\nTwo words=X\n",
        "Project.calls");
    // Spaces around the names, the CR of a CR LF break and a trailing # comment must all be gone
    // from the stored names.
    EXPECT_EQ(reading.targets,
              (std::vector<CallTarget>{{"DrawAll", "DrawButton"}, {"UART_Write", "UART1_Write"}}));
    EXPECT_EQ(
        reading.warnings,
        (std::vector<std::string>{
            "Project.calls, line 5: \"no equals sign\" is not ROUTINE=TARGET; the line is passed over.",
            "Project.calls, line 6: \"=Target\" names no routine; the line is passed over.",
            "Project.calls, line 7: \"Routine=\" names no target; the line is passed over.",
            "Project.calls, line 8: \"A=B=C\" is not ROUTINE=TARGET (one name each side); the line is passed "
            "over.",
            "Project.calls, line 9: \"Two words=X\" is not ROUTINE=TARGET (one name each side); the line is "
            "passed over."}));
}

TEST(CallTargetsTest, CommandLinePair) {
    CallTarget target;
    std::string error;
    // ASSERT rather than EXPECT, since the comparison below means nothing if the pair was not
    // parsed.
    ASSERT_TRUE(ParseCallTarget("Dispatch=Handler", target, error));
    EXPECT_EQ(target, (CallTarget{"Dispatch", "Handler"}));
    EXPECT_FALSE(ParseCallTarget("Dispatch", target, error));
    EXPECT_EQ(error, "\"Dispatch\" is not ROUTINE=TARGET");
}

TEST(CallTargetsTest, FileBesideTheProject) {
    EXPECT_EQ(CallTargetsFileNameFor("C:\\Work\\Project.vcxpi"), "C:\\Work\\Project.calls");
    // With no project path there is no folder to look in, so the result is empty and not a bare
    // ".calls".
    EXPECT_EQ(CallTargetsFileNameFor(""), "");
    TemporaryFolder folder;
    // No file: nothing named, nothing to say.
    const CallTargetsReading none = ReadCallTargets((folder.path() / "Project.calls").string());
    EXPECT_TRUE(none.targets.empty());
    EXPECT_TRUE(none.warnings.empty());
    const std::string file = folder.write("Project.calls", "A=B\n");
    EXPECT_EQ(ReadCallTargets(file).targets, (std::vector<CallTarget>{{"A", "B"}}));
    // Beyond the bound: not read at all, and said.
    const CallTargetsReading large = ReadCallTargets(folder.write("Large.calls", std::string(100, '#')), 64);
    EXPECT_TRUE(large.targets.empty());
    // The size is asserted first because the next line indexes the warning. The 100 bytes exceed
    // the limit of 64; as they are all one # comment, only this warning tells a refused file from
    // one read.
    ASSERT_EQ(large.warnings.size(), 1u);
    EXPECT_NE(large.warnings[0].find("is not read"), std::string::npos);
    // A folder in its place cannot be read.
    folder.write("Folder.calls/x", "");
    const CallTargetsReading folderInstead = ReadCallTargets((folder.path() / "Folder.calls").string());
    EXPECT_TRUE(folderInstead.targets.empty());
}

TEST(CallTargetsTest, HardwareStackPerDevice) {
    struct Case {
        DeviceFamily family;
        const char* device;
        std::optional<unsigned> levels;
    };
    // Prefix alone does not settle the depth: P12F508 has 2 levels, P12F529T39A 4, P12F683 8 and
    // P12F1840 16. Lower case must match too. Without a device name PIC18 still gives 31, while
    // PIC16 gives no value.
    for (const Case& c : std::vector<Case>{
             {DeviceFamily::Pic18, "P18F4550", 31},
             {DeviceFamily::Pic18, "", 31},
             {DeviceFamily::Pic16, "P16F1827", 16},
             {DeviceFamily::Pic16, "p16lf1459", 16},
             {DeviceFamily::Pic16, "P12F1840", 16},
             {DeviceFamily::Pic16, "P12LF1552", 16},
             {DeviceFamily::Pic16, "P12F529T39A", 4},
             {DeviceFamily::Pic16, "P16F527", 4},
             {DeviceFamily::Pic16, "P16F570", 4},
             {DeviceFamily::Pic16, "P10F200", 2},
             {DeviceFamily::Pic16, "P12F508", 2},
             {DeviceFamily::Pic16, "P16F54", 2},
             {DeviceFamily::Pic16, "P16F505", 2},
             {DeviceFamily::Pic16, "P10F322", 8},
             {DeviceFamily::Pic16, "P12F683", 8},
             {DeviceFamily::Pic16, "P16F887", 8},
             {DeviceFamily::Pic16, "", std::nullopt},
             {DeviceFamily::Dspic, "P33FJ12GP202", std::nullopt},
             {DeviceFamily::Pic32, "P32MX795F512L", std::nullopt},
         }) {
        EXPECT_EQ(HardwareStackLevels(c.family, c.device), c.levels) << c.device;
    }
    // Both PIC16 parts share a family, so the device name must choose the effect.
    EXPECT_EQ(StackOverflowEffectOf(DeviceFamily::Pic16, "P16F887"), StackOverflowEffect::WrapsSilently);
    EXPECT_EQ(StackOverflowEffectOf(DeviceFamily::Pic16, "P16F1827"), StackOverflowEffect::ResetsOrWraps);
    EXPECT_EQ(StackOverflowEffectOf(DeviceFamily::Pic18, "P18F4550"), StackOverflowEffect::ResetsOrSaturates);
}
