// The registry of this platform: Windows' own, or the Wine prefix's system.reg.
#include "core/Registry.h"

#ifdef _WIN32
#include "core/RegistryWin32.h"
#else
#include "core/RegistryWineFile.h"
#endif

namespace kavrel {

std::unique_ptr<Registry> OpenMachineRegistry() {
#ifdef _WIN32
    return std::make_unique<RegistryWin32>();
#else
    return std::make_unique<RegistryWineFile>(WinePrefixFolder() + "/system.reg");
#endif
}

}  // namespace kavrel
