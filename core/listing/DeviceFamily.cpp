// The device family of a project (PIC10/12/16, PIC18, dsPIC/PIC24, PIC32), from its chip line and device
// name.
#include "core/listing/DeviceFamily.h"

#include "core/listing/ProjectFile.h"
#include "core/text/ByteText.h"

namespace kavrel {

namespace {

// The family a device name gives: "P18F4550" (or "PIC18F4550", "18F4550") is PIC18.
DeviceFamily FamilyOfDeviceName(std::string_view deviceName) {
    std::string name = UpperCase(TrimView(deviceName));
    // "PIC" must be tested before the bare "P": in the other order "PIC18F4550" would become
    // "IC18F4550", whose first two characters match no series.
    if (StartsWith(name, "PIC")) {
        name.erase(0, 3);
    } else if (StartsWith(name, "DSPIC")) {
        name.erase(0, 5);
    } else if (StartsWith(name, "P")) {
        name.erase(0, 1);
    }
    // An empty device name ends here, and so does one with a single character left after its
    // prefix, such as "P1".
    if (name.size() < 2) return DeviceFamily::Unknown;
    // The view points into the local name, which must not change while series is in use. "P16F887"
    // has become "16F887" by now, so series is "16".
    const std::string_view series = std::string_view(name).substr(0, 2);
    if (series == "10" || series == "12" || series == "16") return DeviceFamily::Pic16;
    if (series == "18") return DeviceFamily::Pic18;
    if (series == "24" || series == "30" || series == "33") return DeviceFamily::Dspic;
    if (series == "32") return DeviceFamily::Pic32;
    return DeviceFamily::Unknown;
}

}  // namespace

DeviceFamily DeviceFamilyOf(ChipLine line, std::string_view deviceName) {
    const DeviceFamily byName = FamilyOfDeviceName(deviceName);
    switch (line) {
        case ChipLine::Dspic:
            return DeviceFamily::Dspic;
        case ChipLine::Pic32:
            return DeviceFamily::Pic32;
        case ChipLine::Pic:
            // The PIC compilers build for PIC10/12/16 and PIC18 alike: the device tells them apart.
            return byName == DeviceFamily::Pic16 || byName == DeviceFamily::Pic18 ? byName
                                                                                  : DeviceFamily::Unknown;
        case ChipLine::Unknown:
            break;
    }
    return byName;
}

std::string_view DeviceFamilyName(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::Pic16:
            return "PIC10/12/16";
        case DeviceFamily::Pic18:
            return "PIC18";
        case DeviceFamily::Dspic:
            return "dsPIC/PIC24";
        case DeviceFamily::Pic32:
            return "PIC32";
        case DeviceFamily::Unknown:
            break;
    }
    return "unknown";
}

std::uint32_t RamBankSize(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::Pic16:
            return 128;
        case DeviceFamily::Pic18:
            return 256;
        // A caller has to test for 0 before dividing an address by the result. With 128, address
        // 0x85 (133) lies in bank 1; with 256 it lies in bank 0.
        default:
            return 0;
    }
}

}  // namespace kavrel
