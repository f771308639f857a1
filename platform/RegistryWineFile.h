// The HKEY_LOCAL_MACHINE of a Wine prefix, read from its system.reg.
#pragma once

#include "platform/Registry.h"

#include <map>
#include <string>
#include <vector>

// Reads the whole file once. A missing or unreadable file means no keys. The 32-bit view of
// "Software\..." is "Software\Wow6432Node\..." in a #arch=win64 prefix; when the first key of
// a path is missing from that view, the native view is read. Subkeys are listed in Wine's
// order (names compared without regard to case).
class RegistryWineFile : public Registry {
public:
    explicit RegistryWineFile(const std::string& systemRegPath);
    // Parses the text of a system.reg directly (tests, fuzzing).
    static RegistryWineFile FromText(const std::string& text);

    std::vector<std::string> SubkeyNames(const std::string& keyPath) const override;
    std::optional<std::string> DefaultValue(const std::string& keyPath) const override;

    bool IsWin64() const { return win64_; }

private:
    RegistryWineFile() = default;
    void Parse(const std::string& text);
    std::string ViewPath(const std::string& keyPath) const;

    struct Key {
        std::string name;                 // as written in the file
        std::optional<std::string> defaultValue;  // empty optional: no default value
        bool defaultIsText = true;
    };
    bool win64_ = false;
    std::map<std::string, Key> keys_;  // by upper-cased full path
};

// The folder of the Wine prefix: $WINEPREFIX, else $HOME/.wine.
std::string WinePrefixFolder();
