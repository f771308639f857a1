// Tests of the device family: the project's extension and the device name together.
#include "core/listing/DeviceFamily.h"

#include "core/listing/ProjectFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavrel;

TEST(DeviceFamily, ComesFromTheExtensionAndWithinThePicCompilersFromTheDevice) {
    struct Case {
        std::string project, device;
        DeviceFamily expected;
    };
    const Case cases[] = {
        {"Project.vpxpi", "P18F4550", DeviceFamily::Pic18},
        {"Project.vcxpi", "P16F876A", DeviceFamily::Pic16},
        {"Project.vbxpi", "P12F683", DeviceFamily::Pic16},
        {"Project.VPXPI", "p10f200", DeviceFamily::Pic16},
        {"Project.vpxpi", "PIC18F87K22", DeviceFamily::Pic18},
        // A PIC project without a device: PIC10/12/16 or PIC18, nobody can tell.
        {"Project.vpxpi", "", DeviceFamily::Unknown},
        // A PIC compiler's project naming a dsPIC device: the compiler builds for PIC only.
        {"Project.vcxpi", "P33FJ12GP202", DeviceFamily::Unknown},
        {"Project.vcxds", "P33FJ12GP202", DeviceFamily::Dspic},
        {"Project.vpxds", "P30F4013", DeviceFamily::Dspic},
        {"Project.vcxds", "P24EP512GU810", DeviceFamily::Dspic},
        {"Project.vpxds", "", DeviceFamily::Dspic},
        {"Project.vpx32", "", DeviceFamily::Pic32},
        {"Project.vcx32", "P32MX795F512L", DeviceFamily::Pic32},
        // Another extension: the device name alone.
        {"Project.ppp", "P18F4550", DeviceFamily::Pic18},
        {"Project", "P24FJ256GB106", DeviceFamily::Dspic},
        {"Project", "", DeviceFamily::Unknown},
        {"Project.vpxpi", "X", DeviceFamily::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceFamilyOf(ProjectFileNamed(c.project).line(), c.device), c.expected)
            << c.project << " " << c.device;
    }
}

TEST(DeviceFamily, BanksAreThoseOfThePicFamiliesOnly) {
    EXPECT_EQ(RamBankSize(DeviceFamily::Pic16), 128u);
    EXPECT_EQ(RamBankSize(DeviceFamily::Pic18), 256u);
    EXPECT_EQ(RamBankSize(DeviceFamily::Dspic), 0u);
    EXPECT_EQ(RamBankSize(DeviceFamily::Pic32), 0u);
    EXPECT_EQ(RamBankSize(DeviceFamily::Unknown), 0u);
    EXPECT_EQ(DeviceFamilyName(DeviceFamily::Dspic), "dsPIC/PIC24");
}
