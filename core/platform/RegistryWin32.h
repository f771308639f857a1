// The HKEY_LOCAL_MACHINE of Windows itself, read through the registry functions (Windows only).
#pragma once

#include "core/platform/Registry.h"

namespace kavrel {

#ifdef _WIN32

// Read-only, on the 32-bit view (KEY_WOW64_32KEY): the compilers are 32-bit programs and their
// installers write there. When the maker's key ("Software\<maker>") is missing from that view,
// the native view is read.
class RegistryWin32 : public Registry {
public:
    std::vector<std::string> subkeyNames(const std::string& keyPath) const override;
    std::optional<std::string> defaultValue(const std::string& keyPath) const override;
};

#endif

}  // namespace kavrel
