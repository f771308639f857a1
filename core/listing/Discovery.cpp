// Start-up discovery: compiler variant, listing path, compiler folder, register names.
#include "core/listing/Discovery.h"

#include "core/listing/BuildLog.h"

#include "core/platform/Registry.h"
#include "core/platform/WindowsPaths.h"
#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/KavrelError.h"
#include "core/text/TextFile.h"

#include <memory>
#include <optional>

namespace kavrel {

namespace {

// Deletes the first occurrence of part in text, once, ignoring the case of the letters.
std::string RemoveFirstIgnoringCase(const std::string& text, const std::string& part) {
    // The position is found in a lower-case copy but used on the original text, so this relies on
    // LowerCase keeping the length unchanged.
    std::size_t found = LowerCase(text).find(LowerCase(part));
    if (found == std::string::npos) return text;
    return text.substr(0, found) + text.substr(found + part.size());
}

// The name a Pascal definition line declares: "var PORTB: byte; ..." gives "portb".
std::optional<std::string> PascalName(const std::string& line) {
    if (!Contains(line, ":") || Contains(line, "const")) return std::nullopt;
    std::string name = Trim(RemoveFirstIgnoringCase(Trim(line.substr(0, line.find(':'))), "var"));
    if (name.empty()) return std::nullopt;
    return name;
}

// The name a C definition line declares: "sfr unsigned short volatile PORTB absolute 0x0006;"
// gives "portb". Empty names count too.
std::optional<std::string> CName(const std::string& line) {
    if (!StartsWith(line, "rx ") && !StartsWith(line, "sfr") && !StartsWith(line, "sbit"))
        return std::nullopt;
    std::string text = line;
    for (const char* word :
         {"rx ", "sfr ", "sbit ", "unsigned ", "int ", "short ", "volatile ", "register ", ";"}) {
        text = RemoveFirstIgnoringCase(text, word);
    }
    text = Trim(text);
    std::size_t blank = text.find(' ');
    if (blank != std::string::npos) text.erase(blank, 255);
    return text;
}

// The name a Basic definition line declares: "dim PORTB as byte absolute 0x0006" gives "portb".
std::optional<std::string> BasicName(const std::string& line) {
    std::size_t as = line.find(" as ");
    if (as == std::string::npos) return std::nullopt;
    std::string name = Trim(RemoveFirstIgnoringCase(Trim(line.substr(0, as)), "dim"));
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace

bool FamilyTestHolds(const CompilerVariant& variant, const std::string& folderText) {
    std::string family = variant.family;
    if (family == "PIC") return Contains(folderText, "for pic") && !Contains(folderText, "for pic32");
    if (family == "dsPIC") return Contains(folderText, "for dspic");
    if (family == "PIC32") return Contains(folderText, "for pic32");
    return false;
}

std::string ListingFileNameFor(const std::string& projectFileName) {
    return WithExtension(projectFileName, ".lst");
}

std::string FindCompilerFolder(const Registry& registry, const CompilerVariant* compiler) {
    std::vector<std::string> subkeys = registry.subkeyNames(CompilerMakerKey);
    // The project's row of the nine is the one its extension named; another extension has none.
    if (compiler == nullptr) return {};
    for (const std::string& subkey : subkeys) {
        std::optional<std::string> value =
            registry.defaultValue(std::string(CompilerMakerKey) + "\\" + subkey);
        if (!value) continue;
        std::string folderText = LowerCase(*value);
        if (Contains(folderText, compiler->productWord) && FamilyTestHolds(*compiler, folderText))
            return folderText;
    }
    return {};
}

bool IsSafeDeviceName(const std::string& deviceName) {
    std::string trimmed = Trim(deviceName);
    if (trimmed.empty() || trimmed == "." || trimmed == "..") return false;
    return deviceName.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

namespace {

// "<folder>\Defs\<device><ext>" as the Windows path the compiler knows.
std::string WindowsDefinitionPath(const std::string& compilerFolder, const std::string& deviceName,
                                  const std::string& sourceExtension) {
    std::string folder = compilerFolder;
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder + "Defs\\" + deviceName + sourceExtension;
}

}  // namespace

std::string DefinitionFilePath(const std::string& compilerFolder, const std::string& deviceName,
                               const std::string& sourceExtension) {
    if (!IsSafeDeviceName(deviceName)) return {};
    return NativePathForWindowsPath(WindowsDefinitionPath(compilerFolder, deviceName, sourceExtension));
}

namespace {

// The two readings of a definition file's lines, whether they are strings (a file split into
// lines) or views into its text; forEachLine(visit) calls visit(line) until it returns false.
template <class ForEachLine>
std::vector<std::string> RegisterNamesIn(const ForEachLine& forEachLine, const std::string& sourceExtension) {
    std::string language = UpperCase(sourceExtension);
    // Each rule gives the name the line declares, if any; the C rule also takes an empty one.
    std::optional<std::string> (*rule)(const std::string&) = nullptr;
    if (language == ".VPAS")
        rule = PascalName;
    else if (language == ".C")
        rule = CName;
    else if (language == ".VBAS")
        rule = BasicName;

    std::vector<std::string> names;
    bool started = false;
    forEachLine([&](std::string_view line) {
        if (started) {
            std::string text = LowerCase(Trim(line));
            if (StartsWith(text, "// start ")) return false;
            if (const std::optional<std::string> name = rule ? rule(text) : std::nullopt)
                names.push_back(UpperCase(*name));
        }
        // The marker line itself is never read for a name; a second one is read like any other.
        if (Contains(LowerCase(line), "working space registers")) started = true;
        return true;
    });
    return names;
}

template <class ForEachLine>
std::vector<std::string> WorkingRegisterNamesIn(const ForEachLine& forEachLine,
                                                const std::string& sourceExtension) {
    const std::string language = UpperCase(sourceExtension);
    std::vector<std::string> names;
    bool started = false;
    forEachLine([&](std::string_view line) {
        if (!started) {
            started = Contains(LowerCase(line), "working space registers");
            return true;
        }
        const std::string text = LowerCase(Trim(line));
        std::optional<std::string> name;
        if (language == ".C") {
            if (StartsWith(text, "rx ")) name = CName(text);
            if (name && name->empty()) name.reset();
        } else if (language == ".VPAS") {
            // The special function registers that may follow are marked so: "...; volatile; sfr;".
            if (StartsWith(text, "var ") && !Contains(text, "sfr")) name = PascalName(text);
        } else if (language == ".VBAS") {
            if (StartsWith(text, "dim ") && !Contains(text, "sfr")) name = BasicName(text);
        }
        if (!name) return false;
        names.push_back(UpperCase(*name));
        return true;
    });
    return names;
}

auto LinesOf(const std::vector<std::string>& lines) {
    return [&lines](const auto& visit) {
        for (const std::string& line : lines) {
            if (!visit(std::string_view(line))) return;
        }
    };
}

auto LinesOf(std::string_view text) {
    return [text](const auto& visit) { ForEachLine(text, visit); };
}

}  // namespace

std::vector<std::string> RegisterNamesFromDefinition(const std::vector<std::string>& lines,
                                                     const std::string& sourceExtension) {
    return RegisterNamesIn(LinesOf(lines), sourceExtension);
}

std::vector<std::string> WorkingRegisterNamesFromDefinition(const std::vector<std::string>& lines,
                                                            const std::string& sourceExtension) {
    return WorkingRegisterNamesIn(LinesOf(lines), sourceExtension);
}

std::string CollectRegisterNames(const std::string& compilerFolder, const std::string& deviceName,
                                 const std::string& sourceExtension, std::vector<std::string>& registerNames,
                                 std::vector<std::string>* workingRegisterNames) {
    if (deviceName.empty() || compilerFolder.empty()) return {};
    // A device name from the project file that would lead out of the Defs folder reads nothing.
    if (!IsSafeDeviceName(deviceName)) return {};
    std::string path = DefinitionFilePath(compilerFolder, deviceName, sourceExtension);
    if (path.empty()) {
        return "Cannot open file \"" + WindowsDefinitionPath(compilerFolder, deviceName, sourceExtension) +
               "\". The folder is not on a drive letter.";
    }
    // Read within its bound and looked at line by line where it lies: a file of a great many short
    // lines costs no string per line.
    FileBytes bytes;
    try {
        bytes = ReadWholeFileBytes(path, DefinitionFileBound, nullptr);
    } catch (const KavrelError& error) {
        return error.what();
    }
    const std::string_view text = bytes.view();
    std::vector<std::string> names = RegisterNamesIn(LinesOf(text), sourceExtension);
    registerNames.insert(registerNames.end(), names.begin(), names.end());
    if (workingRegisterNames != nullptr) {
        std::vector<std::string> working = WorkingRegisterNamesIn(LinesOf(text), sourceExtension);
        workingRegisterNames->insert(workingRegisterNames->end(), working.begin(), working.end());
    }
    return {};
}

DiscoveryResult DiscoverProject(ProjectFile project, const Registry* registry) {
    DiscoveryResult result;
    result.project = std::move(project);
    const ProjectFile& file = result.project;
    if (!file.path.empty()) result.family = DeviceFamilyOf(file.line(), file.deviceName);
    result.listingFileName = file.listingFileName();
    result.buildLogFileName = file.buildLogFileName();
    result.listingExists = FileExists(result.listingFileName);
    if (!result.listingExists) return result;

    std::unique_ptr<Registry> machineRegistry;
    if (registry == nullptr) {
        machineRegistry = OpenMachineRegistry({CompilerMakerKey});
        registry = machineRegistry.get();
    }
    result.compilerFolder = FindCompilerFolder(*registry, file.compiler);
    result.definitionError =
        CollectRegisterNames(result.compilerFolder, file.deviceName, file.sourceExtension,
                             result.registerNames, &result.workingRegisterNames);
    // A registry that could not be read leads to no definition file: that is why there is none.
    if (result.definitionError.empty()) result.definitionError = registry->readProblem();
    return result;
}

}  // namespace kavrel
