// What each fuzz target does with one input, shared by the libFuzzer entry points and the tests.
//
// Each function feeds raw bytes through the code that reads that kind of file and checks what
// must hold whatever the bytes are. An expected refusal (KavrelError) is fine; a broken
// property throws FuzzFinding, which a fuzzer turns into a crash and a test into a failure.
#pragma once

#include "core/compare/BuildComparison.h"
#include "core/listing/AnalysisTables.h"
#include "core/listing/Discovery.h"
#include "core/listing/ListingParser.h"
#include "core/listing/Progress.h"
#include "core/platform/IniFile.h"
#include "core/platform/RegistryWineFile.h"
#include "core/platform/WindowsPaths.h"
#include "core/reports/TextReports.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "core/text/KavrelError.h"
#include "core/text/ListingText.h"
#include "core/text/TextFile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace kavrel;

namespace kavrel_fuzz {

class FuzzFinding : public std::logic_error {
public:
    explicit FuzzFinding(const std::string& what) : std::logic_error(what) {}
};

inline void Require(bool holds, const std::string& what) {
    if (!holds) throw FuzzFinding(what);
}

// Hands out the input's bytes one choice at a time; an exhausted input gives zeros.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return used_ < size_ ? data_[used_++] : 0; }
    std::string rest() {
        std::string rest(reinterpret_cast<const char*>(data_) + used_, size_ - used_);
        used_ = size_;
        return rest;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// The rows as the variables they show, in a fixed order: what sorting must not change.
inline std::vector<const VariableItem*> RowSet(const std::vector<VariableRow>& rows) {
    std::vector<const VariableItem*> variables;
    for (const VariableRow& row : rows) variables.push_back(row.variable);
    std::sort(variables.begin(), variables.end());
    return variables;
}

// -1, 0 or +1 of the order's own column, read from the rows as the order's rule says.
inline int CompareByOrder(const VariableRow& a, const VariableRow& b, VariableOrder order) {
    auto values = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (order) {
        case VariableOrder::Name:
            return CompareOrderText(a.variable->name, b.variable->name);
        case VariableOrder::Size:
            return values(b.variable->size, a.variable->size);  // larger first
        case VariableOrder::Address:
            return values(a.variable->address, b.variable->address);
        case VariableOrder::Unit:
            return CompareOrderText(a.variable->unit, b.variable->unit);
        case VariableOrder::Routine:
            return CompareOrderText(RoutineText(a.variable->routine), RoutineText(b.variable->routine));
        case VariableOrder::Overlaid:
            // None first, then the percentages upwards.
            return values(a.overlaidPercent ? std::int64_t(*a.overlaidPercent) : -1,
                          b.overlaidPercent ? std::int64_t(*b.overlaidPercent) : -1);
    }
    return 0;
}

// After SortVariableRows: the same rows, each pair of neighbours in the order's rule (its column,
// then the name, then the procedure).
inline void CheckSorted(const std::vector<VariableRow>& rows, VariableOrder order,
                        const std::vector<const VariableItem*>& rowsBefore) {
    Require(RowSet(rows) == rowsBefore, "sorting changed the rows themselves");
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const VariableRow& previous = rows[row - 1];
        const VariableRow& current = rows[row];
        int result = CompareByOrder(previous, current, order);
        if (result == 0) result = CompareOrderText(previous.variable->name, current.variable->name);
        if (result == 0) {
            result = CompareOrderText(RoutineText(previous.variable->routine),
                                      RoutineText(current.variable->routine));
        }
        Require(result <= 0,
                "rows not in the order of " + VariableOrderNames[static_cast<std::size_t>(order)]);
    }
}

// The variables report laid out at its column ends: title, rule, header, rule, one line per row,
// rule; each cell at its column's start with blanks up to the next.
inline void CheckVariablesReport(const TextReport& report, const std::vector<VariableRow>& rows) {
    Require(report.lines.size() == rows.size() + 5, "variables report line count");
    const auto ends = VariablesReportColumnEnds(rows);
    const std::string rule(ends[VariableColumnCount - 1] - 4, '-');
    Require(report.lines[1] == rule && report.lines[3] == rule && report.lines.back() == rule,
            "variables report rules");
    auto checkLine = [&](const std::string& line, auto cellText) {
        for (std::size_t c = 0; c < VariableColumnCount; ++c) {
            const std::size_t start = c == 0 ? 0 : ends[c - 1] - 1;
            const std::string cell = cellText(VariableColumn(c));
            Require(line.size() >= start + cell.size() && line.compare(start, cell.size(), cell) == 0,
                    "a cell not at its column's start");
            const std::size_t blanksEnd = c + 1 < VariableColumnCount ? ends[c] - 1 : start + cell.size();
            Require(line.size() == start + cell.size() || c + 1 < VariableColumnCount,
                    "a line runs past its last cell");
            for (std::size_t i = start + cell.size(); i < blanksEnd; ++i) {
                Require(line[i] == ' ', "no blank between the cells");
            }
        }
        Require(line.size() <= rule.size(), "a variables report line runs past the rule");
    };
    checkLine(report.lines[2], [](VariableColumn c) { return VariableTableHeaders[c]; });
    for (std::size_t r = 0; r < rows.size(); ++r) {
        checkLine(report.lines[4 + r], [&](VariableColumn c) { return CellText(rows[r], c); });
    }
}

inline const std::vector<std::string>& FuzzRegisterNames() {
    static const std::vector<std::string> names = {"PORTA", "STATUS", "W0", "R0", "TMR1L"};
    return names;
}

// The listing analysis from raw bytes: held as the loader holds it, analysed, the unit list and
// the "All__" rows made, every order applied and both reports made. The first byte chooses the
// source extension and whether register names are known.
inline void FuzzListing(const std::uint8_t* data, std::size_t size) {
    static const char* const extensions[] = {".vpas", ".c", ".vbas", "", ".pas"};
    InputBytes input(data, size);
    const std::uint8_t choice = input.byte();
    const std::string sourceExtension = extensions[choice % 5];
    const std::vector<std::string> noNames;
    const std::vector<std::string>& registerNames = (choice / 5) % 2 ? FuzzRegisterNames() : noNames;
    const ListingText listing(input.rest());

    AnalysisTables tables;
    const AnalysisOptions options;
    ProgressTicker ticker(options);
    try {
        AnalyseListing(listing, registerNames, sourceExtension, tables, ticker);
    } catch (const KavrelError& error) {
        Require(std::string(error.what()).size() > 0, "an analysis error without a message");
        Require(tables.routines.empty() && tables.variables.empty() && tables.units.empty(),
                "a refused listing left tables behind");
        return;
    }

    // The tables' invariants.
    Require(tables.variables.size() <= AnalysisTables::MaxEntries, "too many variables");
    Require(tables.routines.size() <= AnalysisTables::MaxEntries, "too many routines");
    Require(tables.units.size() >= 4, "the pseudo-units are missing");
    Require(tables.realUnitCount == tables.units.size() - 4,
            "the count of real units differs from the units");
    std::unordered_set<std::string> moduleNames;
    for (const UnitItem& module : tables.units) {
        Require(moduleNames.insert(module.name).second, "a unit/module listed twice");
    }
    for (const VariableItem& variable : tables.variables) {
        Require(variable.size >= 1, "a variable of size 0");
        Require(variable.address <= 0x1FFFFFFFu, "an address with its high bits set");
        Require(variable.unit.empty() || moduleNames.count(variable.unit) || variable.unit == GlobalUnit ||
                    variable.unit == UnknownUnit,
                "a variable owned by an unknown unit/module");
        if (variable.unit.empty()) Require(!variable.routine.empty(), "a variable owned by nothing");
    }

    const std::vector<std::string> unitList = UnitListOf(tables);
    Require(unitList.size() == tables.units.size(), "unit list length");
    for (std::size_t row = 1; row < unitList.size(); ++row) {
        Require(CompareOrderText(unitList[row - 1], unitList[row]) <= 0, "unit list not in name order");
    }

    std::vector<VariableRow> rows = VariableRowsOf(tables, AllUnits);
    Require(rows.size() == tables.variables.size(), "All__ does not show every variable");
    const std::vector<const VariableItem*> rowsBefore = RowSet(rows);
    for (int order = 0; order < VariableOrderCount; ++order) {
        SortVariableRows(rows, VariableOrderAt(order));
        CheckSorted(rows, VariableOrderAt(order), rowsBefore);
    }

    const std::string project = "C:\\Projects\\Fuzz.vpxpi";
    const TextReport units = UnitsReport(project, unitList);
    Require(units.lines.size() == unitList.size() + 5, "units report line count");
    CheckVariablesReport(VariablesReport(project, AllUnits, rows), rows);

    // One other entry of the list, chosen by the input, in the order it chooses.
    const std::string& other = unitList[choice % unitList.size()];
    std::vector<VariableRow> otherRows = VariableRowsOf(tables, other);
    for (const VariableRow& row : otherRows) Require(IsShown(*row.variable, other), "a row of another unit");
    const VariableOrder order = VariableOrderAt(choice % VariableOrderCount);
    const std::vector<const VariableItem*> otherBefore = RowSet(otherRows);
    SortVariableRows(otherRows, order);
    CheckSorted(otherRows, order, otherBefore);
    CheckVariablesReport(VariablesReport(project, other, otherRows), otherRows);
}

// The register names of a definition file under each of the three languages.
inline void FuzzDefinition(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> lines =
        SplitLines(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* extension : {".vpas", ".c", ".vbas"}) {
        const std::vector<std::string> names = RegisterNamesFromDefinition(lines, extension);
        Require(names.size() <= lines.size(), "more register names than lines");
        for (const std::string& name : names) {
            Require(UpperCase(name) == name, "a register name not in upper case");
        }
    }
}

// A private folder for the INI target, made once per process, holding one file and removed
// when the process ends.
class IniScratchFolder {
public:
    IniScratchFolder() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() / ("kavrel-fuzz-ini-" + std::to_string(stamp));
        std::filesystem::create_directories(path_);
    }
    ~IniScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline const std::filesystem::path& IniFolder() {
    static const IniScratchFolder folder;
    return folder.path();
}

inline std::vector<std::string> FolderListing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a read gives back of a value written as it is: trimmed, without a matching pair of
// enclosing quotes, at most 2047 characters.
inline std::string ValueAsRead(const std::string& written) {
    std::string value = Trim(written);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.size() > 2047) value.resize(2047);
    return value;
}

// The INI layer: the fuzzed bytes as a file, read; then one key written and read back, while
// every other key read before keeps its value and no other file appears in the folder.
// The device name read from it must not lead out of the compiler's Defs folder.
inline void FuzzIni(const std::uint8_t* data, std::size_t size) {
    struct Probe {
        const char* section;
        const char* key;
    };
    static const Probe probes[] = {{"VariableOrder", "Index"},
                                   {"DEVICE", "Name"},
                                   {"DEVICE", "Clock"},
                                   {"Fuzz Section", "Some Key"},
                                   {"variableorder", "INDEX"}};
    InputBytes input(data, size);
    const std::uint8_t choice = input.byte();
    const std::uint8_t valueLength = input.byte();
    std::string valueText;
    for (std::uint8_t i = 0; i < valueLength % 64; ++i) valueText += static_cast<char>(input.byte());
    const std::string fileBytes = input.rest();

    const std::filesystem::path path = IniFolder() / "kavrel.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(fileBytes.data(), static_cast<std::streamsize>(fileBytes.size()));
    }
    IniFile ini(path.string());
    std::vector<std::string> before;
    for (const Probe& probe : probes) {
        std::string value = ini.readString(probe.section, probe.key, "\x01missing");
        Require(value == "\x01missing" || value.size() <= 2047, "a value longer than 2047 characters");
        before.push_back(value);
        ini.readInteger(probe.section, probe.key, -7);
        ini.readBool(probe.section, probe.key, true);
        std::vector<std::string> list;
        ini.readStrings(probe.section, probe.key, list);
    }
    // Case does not matter in section and key names.
    Require(before[0] == before[4], "section or key names matched with regard to case");

    // A device name from a project file never leads out of the Defs folder.
    const std::string device = before[1] == "\x01missing" ? std::string() : before[1];
    const std::string definition =
        DefinitionFilePath("c:\\program files\\vantorix\\vantopascal for pic", device, ".vpas");
    if (!definition.empty()) {
        const std::string defsFolder =
            NativePathForWindowsPath("c:\\program files\\vantorix\\vantopascal for pic\\Defs");
#ifdef _WIN32
        // Windows takes "/" as a folder delimiter too, and ":" as the start of a stream name.
        const std::string separator = "\\", separators = "\\/:";
#else
        const std::string separator = "/", separators = "/";
#endif
        Require(definition.size() > defsFolder.size() + 1 && StartsWith(definition, defsFolder + separator),
                "a definition file outside the Defs folder: " + definition);
        const std::string rest = definition.substr(defsFolder.size() + 1);
        Require(rest.find_first_of(separators) == std::string::npos,
                "a definition file below the Defs folder: " + definition);
    }

    // Write one key and read it back.
    const std::size_t written = choice % 4;
    const Probe& probe = probes[written];
    std::string expected;
    try {
        if (choice & 0x10) {
            const std::int64_t number =
                static_cast<std::int64_t>(std::hash<std::string>{}(valueText)) >> (choice % 64);
            ini.writeInteger(probe.section, probe.key, number);
            Require(ini.readInteger(probe.section, probe.key, number + 1) == number,
                    "an integer did not read back");
            expected = std::to_string(number);
        } else {
            ini.writeString(probe.section, probe.key, valueText);
            expected = ValueAsRead(valueText);
        }
    } catch (const KavrelError&) {
        // Refused: a value with a line break or a zero byte cannot be one line. Nothing changed.
        Require(valueText.find_first_of(std::string("\r\n\0", 3)) != std::string::npos,
                "a plain value was refused");
        std::ifstream in(path, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Require(now == fileBytes, "a refused write changed the file");
        return;
    }
    Require(ini.readString(probe.section, probe.key, "\x01missing") == expected,
            "a written value did not read back");
    for (std::size_t i = 0; i < 4; ++i) {
        if (i == written) continue;
        Require(ini.readString(probes[i].section, probes[i].key, "\x01missing") == before[i],
                std::string("writing one key changed another: ") + probes[i].section + "/" + probes[i].key);
    }
    Require(FolderListing(IniFolder()) == std::vector<std::string>{"kavrel.ini"},
            "a write left another file behind");
}

// The Wine system.reg reader: the maker's key in both views, its subkeys and default values,
// and the compiler folder search of every variant.
inline void FuzzWineRegistry(const std::uint8_t* data, std::size_t size) {
    const RegistryWineFile registry =
        RegistryWineFile::fromText(std::string(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"Software\\Vantorix", "Software\\Wow6432Node\\Vantorix", "Software", "",
                            "SOFTWARE\\VANTORIX\\", "Software\\\\Vantorix"}) {
        const std::vector<std::string> subkeys = registry.subkeyNames(key);
        for (std::size_t i = 0; i < subkeys.size(); ++i) {
            const std::string path = std::string(key) + "\\" + subkeys[i];
            Require(registry.defaultValue(path).has_value(), "a listed subkey cannot be opened: " + path);
            registry.subkeyNames(path);
            if (i > 0) {
                Require(LowerCase(subkeys[i - 1]) != LowerCase(subkeys[i]), "a subkey listed twice");
            }
        }
        registry.defaultValue(key);
    }
    for (const CompilerVariant& variant : CompilerVariants) {
        const std::string folder = FindCompilerFolder(registry, &variant);
        Require(LowerCase(folder) == folder, "a compiler folder not in lower case");
        if (!folder.empty()) Require(FamilyTestHolds(variant, folder), "a compiler folder of another family");
    }
}

// A JSON baseline, read as a comparison reads it: every problem is a refusal that names the
// file; a baseline that is read compares with itself without a change, in every format.
inline void FuzzBaseline(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    BuildSnapshot baseline;
    try {
        baseline = BaselineFromJson(text, "fuzz.json");
    } catch (const KavrelError& refusal) {
        Require(StartsWith(refusal.what(), "Baseline \"fuzz.json\" is not "), "a refusal names the file");
        return;
    }
    Require(baseline.units.find(AllUnits) != nullptr, "a baseline has the totals of All__");
    const BuildComparison self = CompareBuilds(baseline, baseline);
    Require(self.nothingChanged(), "a baseline compared with itself shows no change");
    std::ostringstream out;
    WriteComparisonCsv(self, out);
    WriteComparisonJson(self, out);
    Require(ComparisonTextReport(self).lines.size() == 1, "an unchanged build's report is one line");

    // The same build with some of its variables listed twice, as a listing lists some registers:
    // a repeat is the same variable, whichever side has it and however often.
    BuildSnapshot repeated = baseline;
    repeated.variables.clear();
    InputBytes choices(data, size);
    for (const BuildVariable& variable : baseline.variables) {
        repeated.variables.push_back(variable);
        if (choices.byte() % 2 == 0) repeated.variables.push_back(variable);
    }
    for (const auto& [before, after] : {std::pair{&repeated, &baseline}, std::pair{&baseline, &repeated},
                                        std::pair{&repeated, &repeated}}) {
        const BuildComparison comparison = CompareBuilds(*before, *after);
        Require(comparison.removed.empty() && comparison.added.empty(),
                "a variable repeated on one side is removed or added");
        Require(comparison.nothingChanged(),
                "a build with repeated variables compared with itself shows a change");
    }
}

}  // namespace kavrel_fuzz
