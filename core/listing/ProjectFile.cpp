// The project file as one typed value: its name, the compiler its extension names, its device, and
// what is wrong with it; read once and handed on.
#include "core/listing/ProjectFile.h"

#include "core/listing/BuildLog.h"
#include "core/listing/Discovery.h"
#include "core/platform/IniFile.h"
#include "core/text/ByteText.h"
#include "core/text/FileNames.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace kavrel {

// Turns a project path into a filled ProjectFile: the extension is looked up in a fixed table, a
// bounded read fetches the bytes, and an INI lookup picks the device out of them. ReadProjectFile
// starts from ProjectFileNamed, so the parts given by the name are there even when the read fails.
// File failures travel back as a ProjectFileProblem plus a reason, which are turned into one
// sentence at the very end. ProjectFile::compiler points into this table, which lives as long as
// the program.
const std::array<CompilerVariant, 9> CompilerVariants = {{
    {".VPXPI", "Pascal", "PIC", ".vpas", "vantopascal", ChipLine::Pic},
    {".VPXDS", "Pascal", "dsPIC", ".vpas", "vantopascal", ChipLine::Dspic},
    {".VPX32", "Pascal", "PIC32", ".vpas", "vantopascal", ChipLine::Pic32},
    {".VCXPI", "C", "PIC", ".c", "vantoc", ChipLine::Pic},
    {".VCXDS", "C", "dsPIC", ".c", "vantoc", ChipLine::Dspic},
    {".VCX32", "C", "PIC32", ".c", "vantoc", ChipLine::Pic32},
    {".VBXPI", "Basic", "PIC", ".vbas", "vantobasic", ChipLine::Pic},
    {".VBXDS", "Basic", "dsPIC", ".vbas", "vantobasic", ChipLine::Dspic},
    {".VBX32", "Basic", "PIC32", ".vbas", "vantobasic", ChipLine::Pic32},
}};

namespace {

// Only the argument is upper-cased, so ".vpxpi" finds the first row, but a table entry holding
// lower-case letters would never match.
const CompilerVariant* VariantOfExtension(const std::string& extension) {
    const std::string upper = UpperCase(extension);
    // Must iterate by reference: the address of the element is returned, and that of a loop copy
    // would dangle.
    for (const CompilerVariant& variant : CompilerVariants) {
        if (upper == variant.projectExtension) return &variant;
    }
    return nullptr;
}

// The file's bytes, at most MaxProjectFileBytes of them, or the problem that keeps them from being
// read. Only a regular file is opened: a pipe would wait for a writer.
ProjectFileProblem ReadBytes(const std::string& path, std::string& bytes, std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before the error code, because a missing file can set that too and would then be
    // reported as Unreadable.
    if (status.type() == fs::file_type::not_found) return ProjectFileProblem::Missing;
    if (error) {
        reason = error.message();
        return ProjectFileProblem::Unreadable;
    }
    if (status.type() == fs::file_type::directory) {
        reason = "a folder";
        return ProjectFileProblem::NotARegularFile;
    }
    // The reason stays empty here, so the message ends at "is not a regular file" with no "but".
    if (status.type() != fs::file_type::regular) return ProjectFileProblem::NotARegularFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        return ProjectFileProblem::Unreadable;
    }
    // One byte beyond the limit tells a full file from an oversized one: 1,048,576 bytes pass,
    // while a larger file fills all 1,048,577 and is TooLarge.
    bytes.resize(MaxProjectFileBytes + 1);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // A file shorter than the buffer sets the eof and fail bits in normal use, so only the bad bit
    // counts as a failed read.
    if (in.bad()) {
        reason = "the read failed";
        return ProjectFileProblem::Unreadable;
    }
    // Drops the zero padding that the resize added; left in, it would make every short file look
    // Binary to the zero byte search.
    bytes.resize(std::size_t(in.gcount()));
    if (bytes.size() > MaxProjectFileBytes) return ProjectFileProblem::TooLarge;
    return ProjectFileProblem::None;
}

// The ending depends on deviceKnown, since a Binary file may still have given its device name.
std::string ProblemTextOf(ProjectFileProblem problem, const std::string& path, const std::string& reason,
                          bool deviceKnown) {
    std::string what;
    switch (problem) {
        case ProjectFileProblem::None:
            return {};
        case ProjectFileProblem::Missing:
            what = "does not exist";
            break;
        case ProjectFileProblem::NotARegularFile:
            what = reason.empty() ? "is not a regular file" : "is not a regular file but " + reason;
            break;
        case ProjectFileProblem::Unreadable:
            what = "cannot be read (" + reason + ")";
            break;
        case ProjectFileProblem::TooLarge:
            what = "is too large for a project file (more than " + std::to_string(MaxProjectFileBytes) +
                   " bytes)";
            break;
        case ProjectFileProblem::Binary:
            what = "holds binary bytes, not the text of a project file";
            break;
        case ProjectFileProblem::NoDeviceSection:
            what = "has no [DEVICE] section";
            break;
        case ProjectFileProblem::NoDeviceName:
            what = "gives no Name in its [DEVICE] section";
            break;
    }
    return "Project file \"" + path + "\" " + what + (deviceKnown ? "." : ": the device is not known.");
}

}  // namespace

const CompilerVariant* CompilerVariantOf(const std::string& fileName) {
    return VariantOfExtension(FileExtension(fileName));
}

std::string ProjectFile::listingFileName() const { return ListingFileNameFor(path); }

std::string ProjectFile::buildLogFileName() const { return BuildLogFileNameFor(path); }

ProjectFile ProjectFileNamed(const std::string& path) {
    ProjectFile project;
    project.path = path;
    project.extension = FileExtension(path);
    project.compiler = VariantOfExtension(project.extension);
    // "main.VPXPI" gives ".vpas", while "main.txt" keeps ".txt".
    project.sourceExtension = project.compiler ? project.compiler->sourceExtension : project.extension;
    return project;
}

ProjectFile ReadProjectFile(const std::string& path) {
    ProjectFile project = ProjectFileNamed(path);
    // Without this return an empty path would go on to the file check and come back with a
    // problem.
    if (path.empty()) return project;
    std::string bytes;
    std::string reason;
    project.problem = ReadBytes(path, bytes, reason);
    if (project.problem == ProjectFileProblem::None) {
        // A file with binary bytes is read like any other (what it gives is taken as before), and
        // said to be no project file.
        const IniLookup device = LookUpIniValue(bytes, "DEVICE", "Name");
        if (device.value) project.deviceName = *device.value;
        // The zero byte is looked for first, so a binary file without a [DEVICE] section is
        // reported as Binary.
        if (bytes.find('\0') != std::string::npos)
            project.problem = ProjectFileProblem::Binary;
        else if (!device.sectionFound)
            project.problem = ProjectFileProblem::NoDeviceSection;
        else if (!device.value)
            project.problem = ProjectFileProblem::NoDeviceName;
    }
    // Has to follow the device lookup, as the name found there decides how the sentence ends.
    project.problemText = ProblemTextOf(project.problem, path, reason, !project.deviceName.empty());
    return project;
}

}  // namespace kavrel
