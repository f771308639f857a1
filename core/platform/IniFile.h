// IniFile: an INI file (settings and project files) read and written with the profile-file rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavrel {

// Path of the settings file: the working directory at start plus the executable's file name
// with the extension ".ini". The program computes it once at start and hands it to its window.
std::string ComputeDefaultIniFileName(const std::string& workingDirectory, const std::string& executablePath);

// Section and key names match without regard to case; a missing file, section or key gives the
// caller's default; a value in a matching pair of single or double quotes comes back without
// them; at most 2047 characters of a value are returned. Every write reaches the file at once;
// a write that fails throws KavrelError("Unable to write to <path>"). A file of more than
// `byteBound` bytes is read as a missing one, and refused to a write, whose every byte it must keep.
class IniFile {
public:
    explicit IniFile(const std::string& fileName, std::uint64_t byteBound = UINT64_MAX);
    ~IniFile();

    const std::string& fileName() const { return fileName_; }

    std::string readString(const std::string& section, const std::string& ident,
                           const std::string& fallback) const;
    void writeString(const std::string& section, const std::string& ident, const std::string& value);
    std::int64_t readInteger(const std::string& section, const std::string& ident,
                             std::int64_t fallback) const;
    void writeInteger(const std::string& section, const std::string& ident, std::int64_t value);
    bool readBool(const std::string& section, const std::string& ident, bool fallback) const;
    void writeBool(const std::string& section, const std::string& ident, bool value);

    // A string list stored as one value: its comma text in single quotes.
    void writeStrings(const std::string& section, const std::string& ident,
                      const std::vector<std::string>& list);
    void readStrings(const std::string& section, const std::string& ident,
                     std::vector<std::string>& list) const;

private:
    std::string fileName_;
    std::uint64_t byteBound_;
};

// What the text of an INI file holds for one key, by the rules of IniFile::readString: whether it
// has the section, and the key's value there (without enclosing quotes, at most 2047 characters).
// For a file read once (a project file).
struct IniLookup {
    bool sectionFound = false;
    std::optional<std::string> value;
};
IniLookup LookUpIniValue(const std::string& bytes, const std::string& section, const std::string& ident);

// Comma text of a string list and back, with the quoting rules of the settings file.
std::string QuotedListText(const std::vector<std::string>& list);
std::vector<std::string> SplitQuotedList(const std::string& text);

}  // namespace kavrel
