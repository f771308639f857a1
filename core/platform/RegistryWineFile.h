// The HKEY_LOCAL_MACHINE of a Wine prefix, read from its system.reg.
#pragma once

#include "core/platform/Registry.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// Reads the whole file once. A missing or unreadable file, one beyond WineRegistryBound (which
// readProblem() tells), or one without the "WINE REGISTRY Version 2" header, means no keys; a
// file cut short or holding garbage keeps what parsed before and around the damage. The 32-bit view of
// "Software\<maker>\..." is "Software\Wow6432Node\<maker>\..." in a #arch=win64 prefix; when the maker's key
// is missing from that view, the native view is read. Subkeys are listed in Wine's order (names compared
// without regard to case, a shorter name before a longer one that begins with it).
class RegistryWineFile : public Registry {
public:
    // Keeps only `keptKeys` and their subkeys (each also in its 32-bit view) where some are given:
    // a prefix's other keys, however many, cost nothing but their read.
    explicit RegistryWineFile(const std::string& systemRegPath,
                              const std::vector<std::string>& keptKeys = {});
    // Parses the text of a system.reg directly (tests, fuzzing).
    static RegistryWineFile fromText(const std::string& text);

    std::vector<std::string> subkeyNames(const std::string& keyPath) const override;
    std::optional<std::string> defaultValue(const std::string& keyPath) const override;

    bool isWin64() const { return win64_; }
    // A system.reg beyond WineRegistryBound is not read: its message; empty otherwise.
    std::string readProblem() const override { return problem_; }

private:
    RegistryWineFile() = default;
    void parse(std::string_view text);
    // Whether a key of this lower-case full path is kept.
    bool kept(const std::string& lowerPath) const;
    // The lower-case full path of the key that a path of the 32-bit view reads.
    std::string viewPath(const std::string& keyPath) const;
    // The key of a lower-case full path, made with its parents when missing.
    struct Key;
    Key& makeKey(const std::vector<std::string>& components);

    struct Key {
        std::string name;                         // the last component, as written in the file
        std::optional<std::string> defaultValue;  // empty optional: no default value
        bool defaultIsText = true;
        std::vector<std::string> children;  // lower-case full paths of the direct subkeys
    };
    bool win64_ = false;
    std::string problem_;
    std::vector<std::string> keptKeys_;  // lower-case full paths; none: every key
    std::map<std::string, Key> keys_;    // by lower-case full path; the root is ""
};

// The folder of the Wine prefix: $WINEPREFIX, else $HOME/.wine.
std::string WinePrefixFolder();

}  // namespace kavrel
