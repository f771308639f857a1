// IniFile: an INI file (settings and project files) read and written with the profile-file rules.
//
// The file is read and edited as bytes, line by line: a write changes or inserts the one line
// of its key and keeps every other byte of the file (other sections, comments, lines that are
// no key at all, the line-break style). The new content goes to a temporary file in the same
// folder that then replaces the old one, so a refused write leaves the old file as it was.
#include "core/platform/IniFile.h"

#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/KavrelError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

namespace kavrel {

namespace fs = std::filesystem;

std::string ComputeDefaultIniFileName(const std::string& workingDirectory,
                                      const std::string& executablePath) {
#ifdef _WIN32
    const char delimiter = '\\';
#else
    const char delimiter = '/';
#endif
    std::string result = workingDirectory;
    if (result.empty() || result.back() != delimiter) result += delimiter;
    return result + WithExtension(FileNameOf(executablePath), ".ini");
}

namespace {

constexpr std::size_t MaximumValueLength = 2047;

// One line of the file: its text without the line break, and where the next line starts.
struct IniLine {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
    bool hasBreak;
};

std::vector<IniLine> SplitIniLines(const std::string& bytes) {
    std::vector<IniLine> lines;
    std::size_t position = 0;
    // A UTF-8 byte order mark in front of the first line is not part of it.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) position = 3;
    while (position < bytes.size()) {
        const std::size_t newline = bytes.find('\n', position);
        IniLine line;
        line.begin = position;
        line.hasBreak = newline != std::string::npos;
        line.next = line.hasBreak ? newline + 1 : bytes.size();
        line.end = line.hasBreak ? newline : bytes.size();
        if (line.end > line.begin && bytes[line.end - 1] == '\r') --line.end;
        lines.push_back(line);
        position = line.next;
    }
    return lines;
}

// "[name]" gives the section name between the brackets, trimmed.
std::optional<std::string> ParseSectionHeader(std::string_view text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    const std::size_t close = trimmed.rfind(']');
    if (close == std::string::npos || close == 0) return std::nullopt;
    return Trim(std::string_view(trimmed).substr(1, close - 1));
}

struct KeyLine {
    std::string key;
    std::string value;
};

// "key=value" gives both, trimmed; comment lines (";") and lines without "=" hold no key.
std::optional<KeyLine> ParseKeyLine(std::string_view text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return std::nullopt;
    return KeyLine{Trim(std::string_view(trimmed).substr(0, equals)),
                   Trim(std::string_view(trimmed).substr(equals + 1))};
}

// Where a key lives in the file: the first section of that name, and the key's line in it.
struct KeyLocation {
    std::optional<std::size_t> sectionLine;  // index of the section's header line
    std::size_t lastEntryLine = 0;           // header or last key line of the section
    std::optional<std::size_t> keyLine;
    std::string keyAsWritten;
    std::string value;
};

KeyLocation FindKey(const std::string& bytes, const std::vector<IniLine>& lines, const std::string& section,
                    const std::string& ident) {
    KeyLocation location;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text(bytes.data() + lines[i].begin, lines[i].end - lines[i].begin);
        if (const std::optional<std::string> name = ParseSectionHeader(text)) {
            if (location.sectionLine) break;  // only the first section of the name counts
            if (EqualsIgnoringCase(*name, section)) {
                location.sectionLine = i;
                location.lastEntryLine = i;
            }
            continue;
        }
        if (!location.sectionLine) continue;
        std::optional<KeyLine> entry = ParseKeyLine(text);
        if (!entry) continue;
        location.lastEntryLine = i;
        if (!location.keyLine && EqualsIgnoringCase(entry->key, ident)) {
            location.keyLine = i;
            location.keyAsWritten = std::move(entry->key);
            location.value = std::move(entry->value);
        }
    }
    return location;
}

// The whole file, or nothing when it is missing, cannot be read or holds more than `bound` bytes.
std::optional<std::string> ReadWholeFile(const std::string& path, std::uint64_t bound) {
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > bound) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return content.str();
}

std::optional<std::string> RawValue(const std::string& path, std::uint64_t bound, const std::string& section,
                                    const std::string& ident) {
    const std::optional<std::string> bytes = ReadWholeFile(path, bound);
    if (!bytes) return std::nullopt;
    KeyLocation location = FindKey(*bytes, SplitIniLines(*bytes), section, ident);
    if (!location.keyLine) return std::nullopt;
    return location.value;
}

bool EnclosedIn(const std::string& value, char quote) {
    return value.size() >= 2 && value.front() == quote && value.back() == quote;
}

// What a read returns of a stored value: without a matching pair of enclosing quotes, cut
// to the longest value the profile functions hand over.
std::string ReturnedValue(const std::string& raw) {
    std::string value = raw;
    if (EnclosedIn(value, '"') || EnclosedIn(value, '\'')) value = value.substr(1, value.size() - 2);
    if (value.size() > MaximumValueLength) value.resize(MaximumValueLength);
    return value;
}

std::string LineBreakOf(const std::string& bytes) {
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string::npos) {
#ifdef _WIN32
        return "\r\n";
#else
        return "\n";
#endif
    }
    return newline > 0 && bytes[newline - 1] == '\r' ? "\r\n" : "\n";
}

bool HoldsLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The file's content after setting section/ident to value.
std::string WithValue(const std::string& bytes, const std::string& section, const std::string& ident,
                      const std::string& value) {
    const std::vector<IniLine> lines = SplitIniLines(bytes);
    const KeyLocation location = FindKey(bytes, lines, section, ident);
    const std::string lineBreak = LineBreakOf(bytes);
    std::string result = bytes;
    if (location.keyLine) {
        const IniLine& line = lines[*location.keyLine];
        result.replace(line.begin, line.end - line.begin, location.keyAsWritten + "=" + value);
    } else if (location.sectionLine) {
        const IniLine& after = lines[location.lastEntryLine];
        const std::string entry = ident + "=" + value;
        result.insert(after.next, after.hasBreak ? entry + lineBreak : lineBreak + entry);
    } else {
        if (!result.empty() && result.back() != '\n') result += lineBreak;
        if (!lines.empty()) {
            const IniLine& last = lines.back();
            if (!Trim(std::string_view(bytes.data() + last.begin, last.end - last.begin)).empty()) {
                result += lineBreak;
            }
        }
        result += "[" + section + "]" + lineBreak + ident + "=" + value + lineBreak;
    }
    return result;
}

std::atomic<unsigned> temporaryCounter{0};

}  // namespace

IniFile::IniFile(const std::string& fileName, std::uint64_t byteBound)
    : fileName_(fileName), byteBound_(byteBound) {}

// Every write is already in the file; there is nothing left to flush.
IniFile::~IniFile() = default;

std::string IniFile::readString(const std::string& section, const std::string& ident,
                                const std::string& fallback) const {
    const std::optional<std::string> raw = RawValue(fileName_, byteBound_, section, ident);
    return raw ? ReturnedValue(*raw) : fallback;
}

IniLookup LookUpIniValue(const std::string& bytes, const std::string& section, const std::string& ident) {
    const KeyLocation location = FindKey(bytes, SplitIniLines(bytes), section, ident);
    IniLookup lookup;
    lookup.sectionFound = location.sectionLine.has_value();
    if (location.keyLine) lookup.value = ReturnedValue(location.value);
    return lookup;
}

void IniFile::writeString(const std::string& section, const std::string& ident, const std::string& value) {
    const KavrelError refused("Unable to write to " + fileName_);
    // A line break would split the entry and plant other keys; such names cannot be stored.
    if (fileName_.empty() || HoldsLineBreakOrNul(section) || HoldsLineBreakOrNul(ident) ||
        HoldsLineBreakOrNul(value) || section.find(']') != std::string::npos ||
        ident.find('=') != std::string::npos) {
        throw refused;
    }

    std::error_code error;
    fs::path target(fileName_);
    // Through a link the file it names is rewritten, not the link.
    if (fs::is_symlink(target, error)) {
        target = fs::weakly_canonical(target, error);
        if (error) throw refused;
    }

    std::string bytes;
    const fs::file_status status = fs::status(target, error);
    const bool exists = fs::exists(status);
    if (exists) {
        // A read-only file is refused even where the user could replace it.
        if (!fs::is_regular_file(status) ||
            (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
            throw refused;
        }
        const std::optional<std::string> current = ReadWholeFile(target.string(), byteBound_);
        if (!current) throw refused;  // its content could not be kept
        bytes = *current;
    }
    const std::string content = WithValue(bytes, section, ident, value);

    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".kavrel-" +
                                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                                "-" + std::to_string(temporaryCounter++) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw refused;
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            throw refused;
        }
    }
    if (exists) {
        fs::permissions(temporary, status.permissions(), error);
        error.clear();
    }
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw refused;
    }
}

namespace {

// Decimal, or hexadecimal behind "0x", "0X" or "$", with an optional sign.
std::optional<std::int64_t> ParseProfileInteger(const std::string& text) {
    std::size_t afterSign = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (afterSign < text.size() && (text[afterSign] == 'x' || text[afterSign] == 'X')) return std::nullopt;
    std::int64_t value = 0;
    if (!TryParseInteger(text, value)) return std::nullopt;
    return value;
}

}  // namespace

std::int64_t IniFile::readInteger(const std::string& section, const std::string& ident,
                                  std::int64_t fallback) const {
    const std::optional<std::string> raw = RawValue(fileName_, byteBound_, section, ident);
    if (!raw) return fallback;
    return ParseProfileInteger(ReturnedValue(*raw)).value_or(fallback);
}

void IniFile::writeInteger(const std::string& section, const std::string& ident, std::int64_t value) {
    writeString(section, ident, std::to_string(value));
}

bool IniFile::readBool(const std::string& section, const std::string& ident, bool fallback) const {
    return readInteger(section, ident, fallback ? 1 : 0) != 0;
}

void IniFile::writeBool(const std::string& section, const std::string& ident, bool value) {
    writeString(section, ident, value ? "1" : "0");
}

void IniFile::writeStrings(const std::string& section, const std::string& ident,
                           const std::vector<std::string>& list) {
    std::string quoted = "'";
    for (char c : QuotedListText(list)) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    quoted += '\'';
    writeString(section, ident, quoted);
}

void IniFile::readStrings(const std::string& section, const std::string& ident,
                          std::vector<std::string>& list) const {
    const std::optional<std::string> raw = RawValue(fileName_, byteBound_, section, ident);
    std::string value = raw ? ReturnedValue(*raw) : std::string();
    // A value that writeStrings enclosed in single quotes gets its doubled single quotes back
    // as single ones, so that an item with a single quote comes back unchanged.
    if (raw && EnclosedIn(*raw, '\'')) {
        std::string undoubled;
        for (std::size_t i = 0; i < value.size(); ++i) {
            undoubled += value[i];
            if (value[i] == '\'' && i + 1 < value.size() && value[i + 1] == '\'') ++i;
        }
        value = undoubled;
    }
    list = SplitQuotedList(value);
}

std::string QuotedListText(const std::vector<std::string>& list) {
    if (list.size() == 1 && list[0].empty()) return "\"\"";
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) text += ',';
        const std::string& item = list[i];
        bool needsQuotes = false;
        for (char c : item) {
            const unsigned char byte = static_cast<unsigned char>(c);
            if ((byte >= 1 && byte <= 32) || c == ',' || c == '"') {
                needsQuotes = true;
                break;
            }
        }
        if (!needsQuotes) {
            text += item;
            continue;
        }
        text += '"';
        for (char c : item) {
            text += c;
            if (c == '"') text += '"';
        }
        text += '"';
    }
    return text;
}

std::vector<std::string> SplitQuotedList(const std::string& text) {
    // A zero byte ends the text, as it ends a string of the profile functions.
    const std::string_view value(text.data(), std::min(text.size(), text.find('\0')));
    auto isBlank = [&](std::size_t at) {
        return at < value.size() && static_cast<unsigned char>(value[at]) >= 1 &&
               static_cast<unsigned char>(value[at]) <= 32;
    };
    std::vector<std::string> list;
    std::size_t p = 0;
    while (isBlank(p)) ++p;
    while (p < value.size()) {
        std::string item;
        if (value[p] == '"') {
            ++p;
            while (p < value.size()) {
                if (value[p] == '"') {
                    if (p + 1 < value.size() && value[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += value[p++];
            }
        } else {
            const std::size_t begin = p;
            while (p < value.size() && static_cast<unsigned char>(value[p]) > 32 && value[p] != ',') ++p;
            item.assign(value.substr(begin, p - begin));
        }
        list.push_back(item);
        while (isBlank(p)) ++p;
        if (p < value.size() && value[p] == ',') {
            if (p + 1 == value.size()) list.emplace_back();
            do ++p;
            while (isBlank(p));
        }
    }
    return list;
}

}  // namespace kavrel
