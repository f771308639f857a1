// Turning a Windows path (such as one read from the registry) into a path this platform can open.
#include "core/platform/WindowsPaths.h"

#ifndef _WIN32
#include "core/platform/RegistryWineFile.h"
#include "core/text/ByteText.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>
#endif

namespace kavrel {

#ifdef _WIN32

std::string NativePathForWindowsPath(const std::string& windowsPath) { return windowsPath; }

std::string NativePathForWindowsPath(const std::string& windowsPath, const std::string&) {
    return windowsPath;
}

#else

namespace {

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool EntryExists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The entry of a folder whose name equals the component without regard to case, as Wine finds
// it: the exact name first, else the first of the case-insensitive matches in name order (so
// that the choice does not depend on the order the folder lists them in). Empty when none.
std::string MatchComponent(const std::string& folder, const std::string& component) {
    if (EntryExists(folder + "/" + component)) return component;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return {};
    std::string best;
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (EqualsIgnoringCase(name, component) && (best.empty() || name < best)) best = name;
    }
    ::closedir(directory);
    return best;
}

}  // namespace

std::string NativePathForWindowsPath(const std::string& windowsPath) {
    return NativePathForWindowsPath(windowsPath, WinePrefixFolder());
}

std::string NativePathForWindowsPath(const std::string& windowsPath, const std::string& winePrefix) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':') return {};
    char drive = windowsPath[0];
    if (drive >= 'A' && drive <= 'Z') drive = static_cast<char>(drive - 'A' + 'a');
    if (drive < 'a' || drive > 'z') return {};

    // The components after the drive, with "." dropped and ".." taking back the one before it
    // (never above the drive's root), as Windows reduces a full path before opening it.
    std::vector<std::string> components;
    std::string current;
    auto finish = [&]() {
        if (current == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!current.empty() && current != ".") {
            components.push_back(current);
        }
        current.clear();
    };
    for (std::size_t i = 2; i < windowsPath.size(); ++i) {
        char c = windowsPath[i];
        if (c == '\\' || c == '/')
            finish();
        else
            current += c;
    }
    finish();

    std::string path = winePrefix + "/dosdevices/" + drive + ":";
    bool searching = true;
    for (const std::string& component : components) {
        std::string name = component;
        if (searching) {
            std::string found = IsFolder(path) ? MatchComponent(path, component) : std::string();
            if (found.empty())
                searching = false;
            else
                name = found;
        }
        path += "/" + name;
    }
    return path;
}

#endif

}  // namespace kavrel
