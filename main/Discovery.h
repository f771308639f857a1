// Start-up discovery: compiler variant, listing path, compiler folder, register names.
#pragma once

#include <array>
#include <string>
#include <vector>

class Registry;

struct CompilerVariant {
    const char* ProjectExtension;  // upper case, e.g. ".VPXPI"
    const char* Language;          // "Pascal", "C", "Basic"
    const char* Family;            // "PIC", "dsPIC", "PIC32"
    const char* SourceExtension;   // ".vpas", ".c", ".vbas"
    const char* ProductWord;       // "vantopascal", "vantoc", "vantobasic"
};

extern const std::array<CompilerVariant, 9> CompilerVariants;

// The family test of a variant on a lower-case folder text.
bool FamilyTestHolds(const CompilerVariant& variant, const std::string& folderText);

// The project's extension, replaced by the variant's source extension when it is one of nine.
std::string SourceExtensionFor(const std::string& ProjectFileName);
// The project path with the extension ".lst".
std::string ListingFileNameFor(const std::string& ProjectFileName);
// Section "DEVICE", key "Name" of the project file; empty when absent or unreadable.
std::string ReadDeviceName(const std::string& ProjectFileName);

// The lower-case installation folder of the compiler that built the project, from the
// subkeys of HKEY_LOCAL_MACHINE\Software\Vantorix in the registry's order; empty when none.
std::string FindCompilerFolder(const Registry& registry, const std::string& ProjectFileName);

// The definition file's path, "<folder>\Defs\<device><ext>" made native (through the Wine prefix
// on Linux). Empty when the device name would leave the Defs folder (a delimiter, a drive, "..").
std::string DefinitionFilePath(const std::string& CompilerFolder, const std::string& DeviceName,
                               const std::string& SourceExtension);

// Register names, upper case and in file order, from the lines of a definition file: the lines
// between the "Working space registers" line and the next "// start " line, by the language's rule.
std::vector<std::string> RegisterNamesFromDefinition(const std::vector<std::string>& lines,
                                                     const std::string& SourceExtension);
