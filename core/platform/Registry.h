// Read-only access to HKEY_LOCAL_MACHINE: Windows' registry, or a Wine prefix's system.reg.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavrel {

// Key paths are relative to HKEY_LOCAL_MACHINE, components separated by "\"
// (for example "Software\\Vantorix"). Nothing is ever created or written.
class Registry {
public:
    virtual ~Registry() = default;
    // The names of the key's direct subkeys, in the registry's order; empty when the key is missing.
    virtual std::vector<std::string> subkeyNames(const std::string& keyPath) const = 0;
    // The key's default value as text (empty when it has none or it is not text);
    // nullopt when the key cannot be opened.
    virtual std::optional<std::string> defaultValue(const std::string& keyPath) const = 0;
    // What kept the registry from being read (a file beyond its bound), for the user; empty when
    // nothing did. A registry that is simply not there is no problem.
    virtual std::string readProblem() const { return {}; }
};

// The registry of this platform: Windows' own, or the Wine prefix's ($WINEPREFIX, else ~/.wine).
// `keys` are the only keys that will be asked for, with their subkeys (and their 32-bit views):
// a registry read from a file keeps no other. Empty: every key.
std::unique_ptr<Registry> OpenMachineRegistry(const std::vector<std::string>& keys = {});

}  // namespace kavrel
