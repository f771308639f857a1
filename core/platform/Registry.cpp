// The registry of this platform: Windows' own, or the Wine prefix's system.reg.
#include "core/platform/Registry.h"

#ifdef _WIN32
#include "core/platform/RegistryWin32.h"
#else
#include "core/platform/RegistryWineFile.h"
#endif

namespace kavrel {

std::unique_ptr<Registry> OpenMachineRegistry(const std::vector<std::string>& keys) {
#ifdef _WIN32
    (void)keys;
    return std::make_unique<RegistryWin32>();
#else
    return std::make_unique<RegistryWineFile>(WinePrefixFolder() + "/system.reg", keys);
#endif
}

}  // namespace kavrel
