// Start-up discovery: compiler variant, listing path, compiler folder, register names.
#pragma once

#include "core/listing/DeviceFamily.h"
#include "core/listing/ProjectFile.h"

#include <array>
#include <string>
#include <vector>

namespace kavrel {

class Registry;

// The family test of a variant on a lower-case folder text: "for pic" without "for pic32",
// "for dspic", or "for pic32".
bool FamilyTestHolds(const CompilerVariant& variant, const std::string& folderText);

// The project path with the extension ".lst" (appended when it has none; ".lst" for "").
std::string ListingFileNameFor(const std::string& projectFileName);

// The key whose subkeys name the installed compilers.
inline constexpr const char* CompilerMakerKey = "Software\\Vantorix";

// The lower-case installation folder of the compiler that built the project (the one its
// project file's extension names; none for null), from the subkeys of
// HKEY_LOCAL_MACHINE\Software\Vantorix in the registry's order: the first subkey whose folder
// text passes the test of the project's row wins; a subkey that cannot be opened is passed over.
// Empty when none.
std::string FindCompilerFolder(const Registry& registry, const CompilerVariant* compiler);

// False for a device name that would lead out of the Defs folder: empty or "." or ".." after
// trimming, or holding "/", "\", ":" or a zero byte.
bool IsSafeDeviceName(const std::string& deviceName);

// The definition file's path, "<folder>\Defs\<device><ext>" made native (through the Wine
// prefix's drives, $WINEPREFIX, on Linux). Empty when the device name is not safe, or when the
// folder is not on a drive letter where a drive is needed.
std::string DefinitionFilePath(const std::string& compilerFolder, const std::string& deviceName,
                               const std::string& sourceExtension);

// Register names, upper case and in file order, from the lines of a definition file: the lines
// between the "Working space registers" line and the next "// start " line, by the rule of the
// language of SourceExtension (".vpas", ".c", ".vbas"; another extension collects nothing).
std::vector<std::string> RegisterNamesFromDefinition(const std::vector<std::string>& lines,
                                                     const std::string& sourceExtension);

// The device's working registers among those names, upper case and in file order: the names
// of the lines right after the "Working space registers" line, up to the first line that
// declares none ("rx" lines in C: "rx unsigned short R0;"; "var R0 : byte; ..." in Pascal,
// "dim R0 as byte ..." in Basic, where a line marked "sfr" is a special function register).
std::vector<std::string> WorkingRegisterNamesFromDefinition(const std::vector<std::string>& lines,
                                                            const std::string& sourceExtension);

// Reads the device definition file and appends its register names to RegisterNames (and its
// working registers' to WorkingRegisterNames, when given). Does nothing when DeviceName or
// CompilerFolder is empty, or the device name is not safe. A definition file that is missing,
// beyond DefinitionFileBound or cannot be read appends nothing and gives the message to show
// (naming the file and the system's reason, or its size); otherwise the result is empty.
std::string CollectRegisterNames(const std::string& compilerFolder, const std::string& deviceName,
                                 const std::string& sourceExtension, std::vector<std::string>& registerNames,
                                 std::vector<std::string>* workingRegisterNames = nullptr);

// What the start-up discovery finds for a project.
struct DiscoveryResult {
    // The project file (its device name and source extension among its parts), as read once.
    ProjectFile project;
    DeviceFamily family = DeviceFamily::Unknown;  // from the project's chip line and the device name
    std::string listingFileName;
    bool listingExists = false;  // false: the registry and the definition file were not read
    std::string compilerFolder;
    std::vector<std::string> registerNames;
    // The definition file's working registers (R0, R1, ...); empty without one, and the listing's
    // own R<n> lines tell them then.
    std::vector<std::string> workingRegisterNames;
    // A definition file that is missing, too large or cannot be read, or a registry too large to
    // be read (which leads to none): the message, the analysis going on without register names.
    std::string definitionError;
    std::string buildLogFileName;  // "<project without its extension>.log", whether it exists or not
};

// The whole discovery of a project file read (ReadProjectFile), in the start-up's order: the
// family, the listing path, the build log path; then, only when the listing exists, the compiler
// folder and the register names. Without a registry the machine's is opened, and only when it is
// needed.
DiscoveryResult DiscoverProject(ProjectFile project, const Registry* registry = nullptr);

}  // namespace kavrel
