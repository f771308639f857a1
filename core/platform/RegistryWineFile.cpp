// The HKEY_LOCAL_MACHINE of a Wine prefix, read from its system.reg.
#include "core/platform/RegistryWineFile.h"

#include "core/text/ByteText.h"
#include "core/text/KavrelError.h"
#include "core/text/TextFile.h"

#include <algorithm>
#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace kavrel {

namespace {

// Reads the text of a Wine system.reg once, while the object is built, into a map from lower-case
// key path to key, and answers lookups from that map alone. The constructor first notes which keys
// to keep, then parse() walks the lines, unescapes each section name, and lets makeKey() add the
// kept ones with their parents. Of the values under a key, just the default one is stored. Lookups
// go through viewPath(), which depends on the win64_ flag and the keys that parsing left behind,
// so parsing has to be finished first.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One UTF-16 code unit as the 8-bit byte it stands for: Latin-1 where it fits, "?" beyond.
void AppendCodeUnit(std::string& out, unsigned value) { out += value < 256 ? static_cast<char>(value) : '?'; }

// Wine's escaped text from text[pos] up to the unescaped closing character; none when the text
// ends before it (a line cut short).
// Escapes as Wine writes them: \\ \" \[ \] (any other character after a backslash stands for
// itself), \a \b \t \n \v \f \r \e, \x with up to four hex digits, \ with up to three octal digits.
std::optional<std::string> ReadEscaped(std::string_view text, std::size_t pos, char closing) {
    std::string out;
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == closing) return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the very last character escapes nothing, so the text counts as cut short.
        if (pos >= text.size()) return std::nullopt;
        char e = text[pos++];
        switch (e) {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'v':
                out += '\v';
                break;
            case 'f':
                out += '\f';
                break;
            case 'r':
                out += '\r';
                break;
            case 'e':
                out += '\x1b';
                break;
            case 'x': {
                unsigned value = 0;
                int digits = 0;
                // Takes as many digits as follow, up to four: \x41 gives 65, "A", while \x20ac
                // gives 8364, which becomes "?". A hex digit right after a shorter escape is read
                // as part of it.
                while (digits < 4 && pos < text.size() && HexDigitValue(text[pos]) >= 0) {
                    value = value * 16 + static_cast<unsigned>(HexDigitValue(text[pos++]));
                    ++digits;
                }
                if (digits == 0)
                    out += 'x';
                else
                    AppendCodeUnit(out, value);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // The first digit is already in e, so two more may follow: \101 goes 1, 8, 65
                    // and gives "A". Three digits can reach 511, and AppendCodeUnit turns what is
                    // above 255 into "?".
                    unsigned value = static_cast<unsigned>(e - '0');
                    int digits = 1;
                    while (digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7') {
                        value = value * 8 + static_cast<unsigned>(text[pos++] - '0');
                        ++digits;
                    }
                    AppendCodeUnit(out, value);
                } else {
                    out += e;
                }
        }
    }
    return std::nullopt;
}

// Bytes written as "xx,xx,..." (blanks and line joins allowed between them).
std::string HexBytes(std::string_view text, std::size_t pos) {
    std::string bytes;
    // Holds the first digit of a pair, or -1 between pairs. Any other character resets it, so the
    // two digits of a byte must touch and a lone digit is dropped: "41,0,42" gives the two bytes
    // 0x41 and 0x42.
    int high = -1;
    for (; pos < text.size(); ++pos) {
        int digit = HexDigitValue(text[pos]);
        if (digit < 0) {
            high = -1;
            continue;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    return bytes;
}

// A string value stored as UTF-16LE bytes, up to its terminating zero.
std::string TextFromUtf16(const std::string& bytes) {
    std::string out;
    // Steps by whole code units, low byte first, so an odd byte at the end is ignored. The bytes
    // 41 00 42 00 00 00 give "AB".
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned value = static_cast<unsigned char>(bytes[i]) |
                         (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8);
        if (value == 0) break;
        AppendCodeUnit(out, value);
    }
    return out;
}

// Empty components are dropped, so leading, trailing or doubled backslashes make no difference to
// the key a path names.
std::vector<std::string> SplitKeyPath(const std::string& path) {
    std::vector<std::string> components;
    std::string current;
    for (char c : path) {
        if (c == '\\') {
            if (!current.empty()) components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) components.push_back(current);
    return components;
}

// Builds the form in which keys_ and keptKeys_ hold paths. Lookups must use it too, or a
// difference in case would hide a key.
std::string JoinLowerPath(const std::vector<std::string>& components, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count && i < components.size(); ++i) {
        if (i > 0) path += '\\';
        path += LowerCase(components[i]);
    }
    return path;
}

// Wine keeps subkeys ordered by their names compared in lower case, a name that is the start
// of another coming first.
bool WineOrderLess(const std::string& a, const std::string& b) {
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Folds ASCII letters alone and compares unsigned bytes, so bytes above 127 sort after all
        // ASCII ones whether or not char is signed.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

}  // namespace

RegistryWineFile::RegistryWineFile(const std::string& systemRegPath,
                                   const std::vector<std::string>& keptKeys) {
    // Has to come before parse(), which filters by keptKeys_ while it reads. With no keys given
    // the list stays empty, and kept() then accepts every path.
    for (const std::string& key : keptKeys) {
        const std::vector<std::string> components = SplitKeyPath(key);
        keptKeys_.push_back(JoinLowerPath(components, components.size()));
        // "Software\<maker>" lies at "Software\Wow6432Node\<maker>" in a win64 prefix's 32-bit view.
        if (components.size() >= 2 && EqualsIgnoringCase(components[0], "Software")) {
            // Both places are kept because the file's architecture is not known yet:
            // "Software\Abc" also keeps "software\wow6432node\abc", which viewPath() may choose
            // later.
            std::vector<std::string> redirected = components;
            redirected.insert(redirected.begin() + 1, "Wow6432Node");
            keptKeys_.push_back(JoinLowerPath(redirected, redirected.size()));
        }
    }
    // Read as the listing is: only a regular file, never a pipe or a device that has no end, and
    // not one beyond the bound of a registry.
    try {
        // The bytes last just until this statement ends, so parse() must copy whatever it stores
        // and keep no view into them.
        parse(ReadWholeFileBytes(systemRegPath, WineRegistryBound, nullptr).view());
    } catch (const FileTooLarge& error) {
        // An oversized file leaves its message here, unlike a missing one, which passes silently
        // as a registry without keys.
        problem_ = error.what();
    } catch (const KavrelError&) {
        // A missing or unreadable file means no keys.
    }
}

// No kept keys are set here, so every key in the text is stored.
RegistryWineFile RegistryWineFile::fromText(const std::string& text) {
    RegistryWineFile registry;
    registry.parse(text);
    return registry;
}

// Walks down from the root entry "" and creates each missing level, so a key whose parents have no
// section of their own can still be reached through subkeyNames(). Such parents have no default
// value.
RegistryWineFile::Key& RegistryWineFile::makeKey(const std::vector<std::string>& components) {
    Key* key = &keys_[""];
    std::string path;
    for (const std::string& component : components) {
        std::string childPath = path.empty() ? LowerCase(component) : path + '\\' + LowerCase(component);
        auto found = keys_.find(childPath);
        if (found == keys_.end()) {
            // Done just when the child is new, so a section that appears twice, even in different
            // case, is listed once. Its name keeps the spelling met first.
            key->children.push_back(childPath);
            found = keys_.emplace(childPath, Key{}).first;
            found->second.name = component;
        }
        key = &found->second;
        path = std::move(childPath);
    }
    return *key;
}

void RegistryWineFile::parse(std::string_view text) {
    // The lines are looked at where they lie, one after the other: a file of a great many lines
    // costs no string per line.
    std::size_t next = 0;
    // Gives the next line without its break and moves past it; false at the end of the text.
    // "\r\n" counts as one break: in "a\r\nb" the line ends at 1 and the next starts at 3. A blank
    // line comes back as an empty view.
    auto nextLine = [&](std::string_view& line) {
        if (next >= text.size()) return false;
        std::size_t end = text.find_first_of("\r\n", next);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(next, end - next);
        next = end == text.size()
                   ? end
                   : end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        return true;
    };
    std::string_view header;
    // Without this exact first line nothing is stored, not even the root, and every lookup finds
    // its key missing.
    if (!nextLine(header) || Trim(header) != "WINE REGISTRY Version 2") return;
    // Makes the root even if no section is kept, so the empty path names an existing key.
    keys_[""];

    Key* current = nullptr;
    std::string_view view;
    std::string line;
    while (nextLine(view)) {
        if (view.empty()) continue;
        if (view[0] == '[') {
            // Cleared before the name is checked, so that values under an unreadable or unwanted
            // section are skipped and not credited to the key before it. What follows the closing
            // bracket on the line is ignored.
            current = nullptr;
            const std::optional<std::string> name = ReadEscaped(view, 1, ']');
            if (!name) continue;
            std::vector<std::string> components = SplitKeyPath(*name);
            if (components.empty() || !kept(JoinLowerPath(components, components.size()))) continue;
            current = &makeKey(components);
            continue;
        }
        if (view[0] == '#') {
            // Sets the flag that viewPath() needs; without such a line it keeps its earlier value.
            if (StartsWith(view, "#arch=")) win64_ = Trim(view.substr(6)) == "win64";
            continue;
        }
        if (view[0] == ';') continue;

        // A value written over several lines ends each but the last with a backslash.
        line.assign(view);
        // Joining happens before the line is judged, so the continuation lines of a skipped value
        // are used up with it and not read as entries. "hex(1):41,\" followed by "  00" becomes
        // "hex(1):41,00".
        while (!line.empty() && line.back() == '\\') {
            const std::size_t before = next;
            std::string_view more;
            // A blank line or a section header cannot continue a value. The position goes back so
            // that the outer loop sees it; otherwise a whole section could be lost.
            if (!nextLine(more) || more.empty() || more[0] == '[') {
                next = before;
                break;
            }
            line.pop_back();
            line += Trim(more);
        }
        // "@" is the key's default value; named values are not stored, as no lookup asks for them.
        if (current == nullptr || !StartsWith(line, "@=")) continue;

        const std::size_t pos = 2;
        if (pos < line.size() && line[pos] == '"') {
            std::optional<std::string> value = ReadEscaped(line, pos + 1, '"');
            if (!value) continue;
            current->defaultValue = std::move(*value);
            current->defaultIsText = true;
        } else if (StartsWith(std::string_view(line).substr(pos), "str(")) {
            // In @=str(2):"x" the parenthesis closes at 7, the type "2" lies at pos + 4, which is
            // 6, and the text starts at close + 3, which is 10.
            std::size_t close = line.find("):\"", pos);
            if (close == std::string::npos) continue;
            std::string type = line.substr(pos + 4, close - (pos + 4));
            std::optional<std::string> value = ReadEscaped(line, close + 3, '"');
            if (!value) continue;
            // Types 1 and 2 are REG_SZ and REG_EXPAND_SZ, the same two that the Windows reader
            // accepts as text. The text of another type is dropped, and the key reads as having an
            // empty default.
            bool isText = type == "1" || type == "2";
            current->defaultValue = isText ? std::move(*value) : std::string();
            current->defaultIsText = isText;
        } else if (StartsWith(std::string_view(line).substr(pos), "hex(1):") ||
                   StartsWith(std::string_view(line).substr(pos), "hex(2):")) {
            // A string value without its terminating zero is written as hex.
            current->defaultValue = TextFromUtf16(HexBytes(line, pos + 7));
            current->defaultIsText = true;
        } else {
            current->defaultValue = std::string();
            current->defaultIsText = false;
        }
    }
}

bool RegistryWineFile::kept(const std::string& lowerPath) const {
    if (keptKeys_.empty()) return true;
    for (const std::string& kept : keptKeys_) {
        // The match must end at a component boundary: "software\abc" keeps itself and
        // "software\abc\x", but not "software\abcd".
        if (StartsWith(lowerPath, kept) &&
            (lowerPath.size() == kept.size() || lowerPath[kept.size()] == '\\'))
            return true;
    }
    return false;
}

std::string RegistryWineFile::viewPath(const std::string& keyPath) const {
    std::vector<std::string> components = SplitKeyPath(keyPath);
    // A path that already names Wow6432Node is taken as it stands, so it is never redirected
    // twice.
    if (win64_ && components.size() >= 2 && EqualsIgnoringCase(components[0], "Software") &&
        !EqualsIgnoringCase(components[1], "Wow6432Node")) {
        std::string maker32 = "software\\wow6432node\\" + LowerCase(components[1]);
        // The choice is made on the first two components alone. Once the 32-bit key exists, a
        // deeper key found just in the native view is reported missing; if it does not exist, the
        // native path is used.
        if (keys_.count(maker32) != 0) components.insert(components.begin() + 1, "Wow6432Node");
    }
    return JoinLowerPath(components, components.size());
}

std::vector<std::string> RegistryWineFile::subkeyNames(const std::string& keyPath) const {
    std::vector<std::string> names;
    auto found = keys_.find(viewPath(keyPath));
    if (found == keys_.end()) return names;
    for (const std::string& childPath : found->second.children) {
        auto child = keys_.find(childPath);
        if (child != keys_.end()) names.push_back(child->second.name);
    }
    // The children lie in the order the file first named them, so they are sorted into Wine's
    // order here.
    std::sort(names.begin(), names.end(), WineOrderLess);
    return names;
}

std::optional<std::string> RegistryWineFile::defaultValue(const std::string& keyPath) const {
    auto found = keys_.find(viewPath(keyPath));
    if (found == keys_.end()) return std::nullopt;
    const Key& key = found->second;
    // An existing key without a text default gives an empty string, which callers can tell from
    // the nullopt of a missing key.
    if (!key.defaultValue || !key.defaultIsText) return std::string();
    return *key.defaultValue;
}

std::string WinePrefixFolder() {
    std::string folder;
    // A variable that is set but empty counts as unset, here and for HOME below.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
        folder = prefix;
    } else {
        std::string home;
        if (const char* value = std::getenv("HOME"); value != nullptr && *value != '\0') home = value;
#ifndef _WIN32
        // The user database is asked when HOME gives nothing. If that fails too, the folder
        // becomes "/.wine".
        if (home.empty()) {
            if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
                home = entry->pw_dir;
            }
        }
#endif
        folder = home + "/.wine";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Trailing slashes are gone by now, since OpenMachineRegistry() appends "/system.reg"; a
    // folder of "/" alone keeps its slash.
    return folder;
}

}  // namespace kavrel
