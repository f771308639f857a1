// The HKEY_LOCAL_MACHINE of Windows itself, read through the registry functions (Windows only).
#include "core/platform/RegistryWin32.h"

#ifdef _WIN32

#include <windows.h>

#include <algorithm>

namespace kavrel {

namespace {

// Closes an open key when it goes out of scope.
class OpenKey {
public:
    OpenKey(const std::string& keyPath, REGSAM view) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | view, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    ~OpenKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    bool isOpen() const { return key_ != nullptr; }
    HKEY handle() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The view a path is read in: the 32-bit one, unless the maker's key (the path's first two
// components, "Software\<maker>") is missing there.
REGSAM ViewFor(const std::string& keyPath) {
    std::size_t first = keyPath.find('\\');
    std::size_t second = first == std::string::npos ? std::string::npos : keyPath.find('\\', first + 1);
    std::string makerKey = keyPath.substr(0, second);
    OpenKey probe(makerKey, KEY_WOW64_32KEY);
    return probe.isOpen() ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

}  // namespace

std::vector<std::string> RegistryWin32::subkeyNames(const std::string& keyPath) const {
    std::vector<std::string> names;
    OpenKey key(keyPath, ViewFor(keyPath));
    if (!key.isOpen()) return names;
    DWORD count = 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyA(key.handle(), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        longest = 255;
    }
    std::string buffer(std::max<std::size_t>(256, static_cast<std::size_t>(longest) + 1), '\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(buffer.size());
        LONG result =
            RegEnumKeyExA(key.handle(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA) {
            // A subkey made meanwhile with a longer name: read the same index again.
            buffer.resize(buffer.size() * 2);
            length = static_cast<DWORD>(buffer.size());
            result = RegEnumKeyExA(key.handle(), index, buffer.data(), &length, nullptr, nullptr, nullptr,
                                   nullptr);
        }
        if (result != ERROR_SUCCESS) break;
        names.emplace_back(buffer.data(), length);
    }
    return names;
}

std::optional<std::string> RegistryWin32::defaultValue(const std::string& keyPath) const {
    OpenKey key(keyPath, ViewFor(keyPath));
    if (!key.isOpen()) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.handle(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return std::string();
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::string();
    std::string value(static_cast<std::size_t>(size) + 1, '\0');
    DWORD got = size;
    if (RegQueryValueExA(key.handle(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &got) != ERROR_SUCCESS) {
        return std::string();
    }
    value.resize(got);
    // The stored text may or may not end with its terminating zero.
    std::size_t end = value.find('\0');
    if (end != std::string::npos) value.resize(end);
    return value;
}

}  // namespace kavrel

#endif
