// The project file as one typed value: its name, the compiler its extension names, its device, and
// what is wrong with it; read once and handed on.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace kavrel {

// The chip line a compiler builds for; within the PIC line the device tells PIC10/12/16 from PIC18.
enum class ChipLine { Unknown, Pic, Dspic, Pic32 };

struct CompilerVariant {
    const char* projectExtension;  // upper case, e.g. ".VPXPI"
    const char* language;          // "Pascal", "C", "Basic"
    const char* family;            // "PIC", "dsPIC", "PIC32"
    const char* sourceExtension;   // ".vpas", ".c", ".vbas"
    const char* productWord;       // "vantopascal", "vantoc", "vantobasic"
    ChipLine line;
};

// The nine compilers, in the order the compiler-folder search tests them.
extern const std::array<CompilerVariant, 9> CompilerVariants;

// The compiler whose project extension the file name has (compared in upper case), or null: the one
// place where a project file's extension is told.
const CompilerVariant* CompilerVariantOf(const std::string& fileName);

// What makes a project file unusable: its device cannot be had from it.
enum class ProjectFileProblem {
    None,
    Missing,
    NotARegularFile,  // a folder, a pipe, a device: never opened, so a pipe cannot block the load
    Unreadable,
    TooLarge,  // beyond MaxProjectFileBytes: no project file is
    Binary,    // holds a zero byte
    NoDeviceSection,
    NoDeviceName,  // a [DEVICE] section without a Name key ("Name=" names no device, and is no problem)
};

// Project files are a few hundred bytes of INI text; beyond this one is not read.
inline constexpr std::size_t MaxProjectFileBytes = std::size_t(1) << 20;

struct ProjectFile {
    std::string path;
    // From the name's last "." to its end, as written; empty when the name has none.
    std::string extension;
    // The compiler the extension names; null for another extension.
    const CompilerVariant* compiler = nullptr;
    // The compiler's source extension (".vpas", ".c", ".vbas"), else the extension as written.
    std::string sourceExtension;
    // Section "DEVICE", key "Name"; empty when the file does not give it.
    std::string deviceName;
    ProjectFileProblem problem = ProjectFileProblem::None;
    // What is wrong, as the user reads it ("Project file "<path>" has no [DEVICE] section: the
    // device is not known."); empty with no problem.
    std::string problemText;

    ChipLine line() const { return compiler ? compiler->line : ChipLine::Unknown; }
    const char* language() const { return compiler ? compiler->language : ""; }
    // The listing and the build log the project's compiler writes beside it: the path with ".lst"
    // and ".log" in place of its extension.
    std::string listingFileName() const;
    std::string buildLogFileName() const;
};

// The parts of a project file that its name gives, without reading it.
ProjectFile ProjectFileNamed(const std::string& path);
// The name's parts and the device, read from the file once, with what is wrong with it. Never
// throws for the file (only when memory runs out); an empty path reads nothing and has no problem.
ProjectFile ReadProjectFile(const std::string& path);

}  // namespace kavrel
