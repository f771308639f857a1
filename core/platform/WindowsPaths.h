// Turning a Windows path (such as one read from the registry) into a path this platform can open.
#pragma once

#include <string>

namespace kavrel {

// On Windows the path is returned as it is. Elsewhere a path "<drive>:\a\b" maps through
// $WINEPREFIX/dosdevices/<drive>: and each component is matched without regard to case, as Wine
// does; a component that does not exist is kept as written. Returns empty for a path that has
// no drive letter.
std::string NativePathForWindowsPath(const std::string& windowsPath);
std::string NativePathForWindowsPath(const std::string& windowsPath, const std::string& winePrefix);

}  // namespace kavrel
