// Tests of the file-name parts and the path delimiters, and of their uses: titles, fileName, listing.
#include "core/text/FileNames.h"

#include "cli/ReportTool.h"
#include "core/listing/Discovery.h"
#include "core/reports/TextReports.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace kavrel;

// No case depends on the build's system, so a project path written on Windows must be split alike
// by a Linux build.
TEST(FileNames, TheDelimitersAreTheSameOnEveryPlatform) {
    EXPECT_TRUE(IsPathDelimiter('\\'));
    EXPECT_TRUE(IsPathDelimiter(':'));
    // Windows itself takes "/" as a folder delimiter.
    EXPECT_TRUE(IsPathDelimiter('/'));
    // A dot parts the extension from the name within the last part of a path; as a delimiter it
    // would cut "Kavrel.exe" down to "exe".
    EXPECT_FALSE(IsPathDelimiter('.'));
    EXPECT_FALSE(IsPathDelimiter(' '));
}

TEST(FileNames, PartsOfPathsWithEveryDelimiter) {
    struct Case {
        std::string path, name, ext, withoutExt, changed;
    };
    // The extension starts at the last dot after the last delimiter: "a.b.c" has ".c", while the
    // dot in "C:\dir.d\noext" belongs to a folder and gives none. A path that ends in a delimiter
    // has an empty name.
    const Case cases[] = {
        {"C:\\Tools\\Kavrel.exe", "Kavrel.exe", ".exe", "Kavrel", "C:\\Tools\\Kavrel.ini"},
        {"D:project.vpp", "project.vpp", ".vpp", "project", "D:project.ini"},
        {"C:\\My Projects\\led blink.mcppi", "led blink.mcppi", ".mcppi", "led blink",
         "C:\\My Projects\\led blink.ini"},
        {"C:\\dir.d\\noext", "noext", "", "noext", "C:\\dir.d\\noext.ini"},
        {"a.b.c", "a.b.c", ".c", "a.b", "a.b.ini"},
        {"C:\\folder\\", "", "", "", "C:\\folder\\.ini"},
        {"", "", "", "", ".ini"},
        {"name.", "name.", ".", "name", "name.ini"},
        // "/" as Windows and the other platforms take it.
        {"C:/work/Blink.vpxpi", "Blink.vpxpi", ".vpxpi", "Blink", "C:/work/Blink.ini"},
        {"C:/work.d/Blink", "Blink", "", "Blink", "C:/work.d/Blink.ini"},
        {"C:\\work/my.folder\\Blink.vpxpi", "Blink.vpxpi", ".vpxpi", "Blink",
         "C:\\work/my.folder\\Blink.ini"},
        {"//server/share/Blink.vpxpi", "Blink.vpxpi", ".vpxpi", "Blink", "//server/share/Blink.ini"},
        {"/usr/local/bin/kavrel", "kavrel", "", "kavrel", "/usr/local/bin/kavrel.ini"},
        {"/home/me/dir.v2/project", "project", "", "project", "/home/me/dir.v2/project.ini"},
        {"C:/folder/", "", "", "", "C:/folder/.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(FileExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(FileNameWithoutExtension(c.path), c.withoutExt) << c.path;
        // Only the extension is replaced and the folder part stays as written; where there is no
        // extension the new one is appended, so "name." gives "name.ini" and an empty path ".ini".
        EXPECT_EQ(WithExtension(c.path, ".ini"), c.changed) << c.path;
    }
}

// Where the delimiters show: the window's fileName, the report titles, the source extension and
// the listing's path.
TEST(FileNames, TheirUsesTakeEveryDelimiter) {
    struct Case {
        std::string project, fileName, title, sourceExtension, listing;
    };
    // "C:\my.work/Blink" mixes the delimiters and has no extension: its source extension is empty,
    // yet it still gets a listing name. "Blink.old.vpxpi" loses its last extension only, in the
    // title as in the listing.
    const Case cases[] = {
        {"C:/work/Blink.vpxpi", "Blink.vpxpi", "Units of project \"Blink\"", ".vpas", "C:/work/Blink.lst"},
        {"C:\\work\\Blink.vcx32", "Blink.vcx32", "Units of project \"Blink\"", ".c", "C:\\work\\Blink.lst"},
        {"C:\\my.work/Blink", "Blink", "Units of project \"Blink\"", "", "C:\\my.work/Blink.lst"},
        {"/home/dev/my.projects/Blink.vbxds", "Blink.vbxds", "Units of project \"Blink\"", ".vbas",
         "/home/dev/my.projects/Blink.lst"},
        {"D:Blink.old.vpxpi", "Blink.old.vpxpi", "Units of project \"Blink.old\"", ".vpas",
         "D:Blink.old.lst"},
    };
    for (const Case& c : cases) {
        // Adds the project path to each failure message below, as the expectations do not print it
        // themselves.
        SCOPED_TRACE(c.project);
        EXPECT_EQ(FileNameOf(c.project), c.fileName);
        // The title needs the project path alone, so an empty list of units will do.
        EXPECT_EQ(UnitsReport(c.project, {}).title, c.title);
        EXPECT_EQ(ProjectFileNamed(c.project).sourceExtension, c.sourceExtension);
        EXPECT_EQ(ListingFileNameFor(c.project), c.listing);
    }
}

#ifdef _WIN32
namespace {

// The folder's path as a user may type it on Windows: with "/" between the folders.
std::string WithSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

// A Linux path of the build as Wine shows it: drive Z: is "/".
std::string WindowsPathOf(std::string path) {
    // "/build/tool.exe" becomes "Z:/build/tool.exe" here and "Z:\build\tool.exe" after the loop.
    if (!path.empty() && path.front() == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// Runs a program with its standard output into a file, as a shell's ">" does; its exit code.
DWORD RunWithOutputTo(const std::string& program, const std::string& arguments,
                      const std::string& outputFile) {
    // The TRUE makes the file's handle inheritable; without it the child process could not write
    // to its standard output.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // CREATE_ALWAYS empties a file that is there already, so a second run into the same file
    // leaves only its own bytes.
    HANDLE output = ::CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    // The same value, 4294967295, stands for a program that could not be started, so a caller
    // expecting 0 sees both failures.
    if (output == INVALID_HANDLE_VALUE) return DWORD(-1);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles are ignored. With it all three are used, so the error
    // output and the input are passed on from this process as well.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // The program's path is quoted here because it may hold blanks; the arguments go in as they
    // are, so the caller quotes its own.
    std::string commandLine = "\"" + program + "\" " + arguments;
    DWORD exitCode = DWORD(-1);
    // With no separate program name, Windows takes it from the start of the command line. The TRUE
    // lets the child inherit the output handle.
    if (::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(output);
    return exitCode;
}

}  // namespace

// "kavrel-report C:/work/Blink.vpxpi" finds C:/work/Blink.lst and titles its report "Blink".
TEST(FileNamesOnWindows, AProjectPathWithSlashesFindsItsListingAndTitlesItsReport) {
    TemporaryFolder folder;
    folder.write("work/Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
    folder.write("work/Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    // Only the path given to the tool has slashes; the files were written under the system's own
    // form of it.
    const std::string project = WithSlashes((folder.path() / "work" / "Blink.vpxpi").string());
    // Makes sure that the path really has a drive followed by "/"; otherwise the test could pass
    // without trying one.
    ASSERT_NE(project.find(":/"), std::string::npos) << project;
    std::ostringstream out, err;
    EXPECT_EQ(RunReportTool({"--units", project}, out, err), ReportWritten) << err.str();
    // Compares the first line only, without its line break.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), "Units of project \"Blink\"");
    // Fresh streams, since the first report is still in the others and the first line would be
    // that one's title.
    std::ostringstream variables, variablesErr;
    EXPECT_EQ(RunReportTool({"--unit", "Motor", project}, variables, variablesErr), ReportWritten);
    EXPECT_EQ(variables.str().substr(0, variables.str().find('\n')),
              "Variables of project \"Blink\", unit \"Motor\"");
}

// kavrel-report's standard output is binary: a CSV's CR LF stays CR LF, a text report's LF stays LF.
TEST(FileNamesOnWindows, TheReportToolWritesItsBytesUnchanged) {
    TemporaryFolder folder;
    folder.write("Blink.vpxpi", "[DEVICE]\r\nName=P16F887\r\n");
    folder.write("Blink.lst", ReadFileBytes(FixturePath("two-units.lst")));
    const std::string project = (folder.path() / "Blink.vpxpi").string();
    const std::string output = (folder.path() / "out.csv").string();
    // Run as a process of its own: RunReportTool writes to the streams it is given, so calling it
    // would not show what the program's real standard output does to line breaks.
    ASSERT_EQ(
        RunWithOutputTo(WindowsPathOf(KAVREL_REPORT_EXE), "--units --format csv \"" + project + "\"", output),
        0u);
    // A translating output would turn each CR LF into CR CR LF. The totals follow from the rows:
    // All__ has 8 + 3 + 4 + 2 = 17 bytes, and 15 without the 2 of _Unknown__.
    EXPECT_EQ(ReadFileBytes(output),
              "Name,Variables,Bytes,RAM in "
              "use,Code,Constants\r\nAll__,6,17,14,28,0\r\nAll__without_Unknown,4,15,14,28,0\r\n"
              "Blink,1,8,8,12,0\r\nMotor,2,3,2,16,0\r\n_Global__,1,4,4,0,0\r\n_Unknown__,2,2,2,0,0\r\n");
    ASSERT_EQ(RunWithOutputTo(WindowsPathOf(KAVREL_REPORT_EXE), "--units \"" + project + "\"", output), 0u);
    const std::string text = ReadFileBytes(output);
    // The text report ends its lines with LF alone, so a single CR anywhere would mean that the
    // output was translated.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Units of project \"Blink\"");
}
#endif
