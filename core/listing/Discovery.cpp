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
    std::size_t found = LowerCase(text).find(LowerCase(part));
    if (found == std::string::npos) return text;
    return text.substr(0, found) + text.substr(found + part.size());
}

// The name a Pascal definition line declares: "var PORTB: byte; ..." gives "portb".
bool PascalName(const std::string& line, std::string& name) {
    if (!Contains(line, ":") || Contains(line, "const")) return false;
    name = Trim(RemoveFirstIgnoringCase(Trim(line.substr(0, line.find(':'))), "var"));
    return !name.empty();
}

// The name a C definition line declares: "sfr unsigned short volatile PORTB absolute 0x0006;"
// gives "portb". Empty names count too.
bool CName(const std::string& line, std::string& name) {
    if (!StartsWith(line, "rx ") && !StartsWith(line, "sfr") && !StartsWith(line, "sbit")) return false;
    std::string text = line;
    for (const char* word :
         {"rx ", "sfr ", "sbit ", "unsigned ", "int ", "short ", "volatile ", "register ", ";"}) {
        text = RemoveFirstIgnoringCase(text, word);
    }
    text = Trim(text);
    std::size_t blank = text.find(' ');
    if (blank != std::string::npos) text.erase(blank, 255);
    name = text;
    return true;
}

// The name a Basic definition line declares: "dim PORTB as byte absolute 0x0006" gives "portb".
bool BasicName(const std::string& line, std::string& name) {
    std::size_t as = line.find(" as ");
    if (as == std::string::npos) return false;
    name = Trim(RemoveFirstIgnoringCase(Trim(line.substr(0, as)), "dim"));
    return !name.empty();
}

}  // namespace

bool FamilyTestHolds(const CompilerVariant& variant, const std::string& folderText) {
    std::string family = variant.Family;
    if (family == "PIC") return Contains(folderText, "for pic") && !Contains(folderText, "for pic32");
    if (family == "dsPIC") return Contains(folderText, "for dspic");
    if (family == "PIC32") return Contains(folderText, "for pic32");
    return false;
}

std::string ListingFileNameFor(const std::string& ProjectFileName) {
    return WithExtension(ProjectFileName, ".lst");
}

std::string FindCompilerFolder(const Registry& registry, const CompilerVariant* compiler) {
    std::vector<std::string> subkeys = registry.SubkeyNames(CompilerMakerKey);
    // The project's row of the nine is the one its extension named; another extension has none.
    if (compiler == nullptr) return {};
    for (const std::string& subkey : subkeys) {
        std::optional<std::string> value =
            registry.DefaultValue(std::string(CompilerMakerKey) + "\\" + subkey);
        if (!value) continue;
        std::string folderText = LowerCase(*value);
        if (Contains(folderText, compiler->ProductWord) && FamilyTestHolds(*compiler, folderText))
            return folderText;
    }
    return {};
}

bool IsSafeDeviceName(const std::string& DeviceName) {
    std::string trimmed = Trim(DeviceName);
    if (trimmed.empty() || trimmed == "." || trimmed == "..") return false;
    return DeviceName.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

namespace {

// "<folder>\Defs\<device><ext>" as the Windows path the compiler knows.
std::string WindowsDefinitionPath(const std::string& CompilerFolder, const std::string& DeviceName,
                                  const std::string& SourceExtension) {
    std::string folder = CompilerFolder;
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder + "Defs\\" + DeviceName + SourceExtension;
}

}  // namespace

std::string DefinitionFilePath(const std::string& CompilerFolder, const std::string& DeviceName,
                               const std::string& SourceExtension) {
    if (!IsSafeDeviceName(DeviceName)) return {};
    return NativePathForWindowsPath(WindowsDefinitionPath(CompilerFolder, DeviceName, SourceExtension));
}

namespace {

// The two readings of a definition file's lines, whether they are strings (a file split into
// lines) or views into its text; forEachLine(visit) calls visit(line) until it returns false.
template <class ForEachLine>
std::vector<std::string> RegisterNamesIn(const ForEachLine& forEachLine, const std::string& SourceExtension) {
    std::string language = UpperCase(SourceExtension);
    // Each rule tells whether the line gives a name; the C rule also takes an empty one.
    bool (*rule)(const std::string&, std::string&) = nullptr;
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
            std::string name;
            if (rule != nullptr && rule(text, name)) names.push_back(UpperCase(name));
        }
        // The marker line itself is never read for a name; a second one is read like any other.
        if (Contains(LowerCase(line), "working space registers")) started = true;
        return true;
    });
    return names;
}

template <class ForEachLine>
std::vector<std::string> WorkingRegisterNamesIn(const ForEachLine& forEachLine,
                                                const std::string& SourceExtension) {
    const std::string language = UpperCase(SourceExtension);
    std::vector<std::string> names;
    bool started = false;
    forEachLine([&](std::string_view line) {
        if (!started) {
            started = Contains(LowerCase(line), "working space registers");
            return true;
        }
        const std::string text = LowerCase(Trim(line));
        std::string name;
        bool declares = false;
        if (language == ".C") {
            declares = StartsWith(text, "rx ") && CName(text, name) && !name.empty();
        } else if (language == ".VPAS") {
            // The special function registers that may follow are marked so: "...; volatile; sfr;".
            declares = StartsWith(text, "var ") && !Contains(text, "sfr") && PascalName(text, name);
        } else if (language == ".VBAS") {
            declares = StartsWith(text, "dim ") && !Contains(text, "sfr") && BasicName(text, name);
        }
        if (!declares) return false;
        names.push_back(UpperCase(name));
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
                                                     const std::string& SourceExtension) {
    return RegisterNamesIn(LinesOf(lines), SourceExtension);
}

std::vector<std::string> WorkingRegisterNamesFromDefinition(const std::vector<std::string>& lines,
                                                            const std::string& SourceExtension) {
    return WorkingRegisterNamesIn(LinesOf(lines), SourceExtension);
}

std::string CollectRegisterNames(const std::string& CompilerFolder, const std::string& DeviceName,
                                 const std::string& SourceExtension, std::vector<std::string>& RegisterNames,
                                 std::vector<std::string>* WorkingRegisterNames) {
    if (DeviceName.empty() || CompilerFolder.empty()) return {};
    // A device name from the project file that would lead out of the Defs folder reads nothing.
    if (!IsSafeDeviceName(DeviceName)) return {};
    std::string path = DefinitionFilePath(CompilerFolder, DeviceName, SourceExtension);
    if (path.empty()) {
        return "Cannot open file \"" + WindowsDefinitionPath(CompilerFolder, DeviceName, SourceExtension) +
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
    std::vector<std::string> names = RegisterNamesIn(LinesOf(text), SourceExtension);
    RegisterNames.insert(RegisterNames.end(), names.begin(), names.end());
    if (WorkingRegisterNames != nullptr) {
        std::vector<std::string> working = WorkingRegisterNamesIn(LinesOf(text), SourceExtension);
        WorkingRegisterNames->insert(WorkingRegisterNames->end(), working.begin(), working.end());
    }
    return {};
}

DiscoveryResult DiscoverProject(ProjectFile project, const Registry* registry) {
    DiscoveryResult result;
    result.Project = std::move(project);
    const ProjectFile& file = result.Project;
    if (!file.Path.empty()) result.Family = DeviceFamilyOf(file.Line(), file.DeviceName);
    result.ListingFileName = file.ListingFileName();
    result.BuildLogFileName = file.BuildLogFileName();
    result.ListingExists = FileExists(result.ListingFileName);
    if (!result.ListingExists) return result;

    std::unique_ptr<Registry> machineRegistry;
    if (registry == nullptr) {
        machineRegistry = OpenMachineRegistry({CompilerMakerKey});
        registry = machineRegistry.get();
    }
    result.CompilerFolder = FindCompilerFolder(*registry, file.Compiler);
    result.DefinitionError =
        CollectRegisterNames(result.CompilerFolder, file.DeviceName, file.SourceExtension,
                             result.RegisterNames, &result.WorkingRegisterNames);
    // A registry that could not be read leads to no definition file: that is why there is none.
    if (result.DefinitionError.empty()) result.DefinitionError = registry->ReadProblem();
    return result;
}

}  // namespace kavrel
