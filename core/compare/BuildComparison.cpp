// What changed between two builds: unit totals and variables paired across a baseline and the project now.
#include "core/compare/BuildComparison.h"

#include "core/compare/ItemPairing.h"

#include "core/listing/ProgramMemory.h"
#include "core/reports/CapacityTexts.h"
#include "core/reports/ReportFormats.h"
#include "core/reports/ReportJson.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/TextFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace kavrel {

namespace {

// The shape a JSON baseline must have, for the messages that refuse another one.
const std::string JsonBaselineShape =
    "a JSON report of \"kavrel-report --unit All__ --format json\" (the variables of All__ and "
    "\"unitTotals\")";

BuildVariable VariableOf(const VariableItem& item) {
    return BuildVariable{item.Unit, std::string(RoutineText(item.Routine)), item.Name, item.Size,
                         item.Address};
}

// The variables in the order of the "All__" table by name, from variables in any order.
std::vector<BuildVariable> InTableOrder(const std::vector<VariableItem>& items) {
    std::vector<VariableRow> rows;
    rows.reserve(items.size());
    for (const VariableItem& item : items) rows.push_back(VariableRow{&item, std::nullopt});
    SortVariableRows(rows, VariableOrder::Name);
    std::vector<BuildVariable> variables;
    variables.reserve(rows.size());
    for (const VariableRow& row : rows) variables.push_back(VariableOf(*row.variable));
    return variables;
}

std::string SignedText(std::int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

std::int64_t Change(std::uint64_t before, std::uint64_t after) {
    return std::int64_t(after) - std::int64_t(before);
}

// "12", or "12 -> 16 (+4)" when it changed.
std::string BeforeAfterText(std::uint64_t before, std::uint64_t after) {
    if (before == after) return std::to_string(before);
    return std::to_string(before) + " -> " + std::to_string(after) + " (" +
           SignedText(Change(before, after)) + ")";
}

std::string AddressChangeText(std::uint32_t before, std::uint32_t after) {
    return before == after ? AddressText(before) : AddressText(before) + " -> " + AddressText(after);
}

// Lines of a table: columns as wide as their longest text, 3 blanks apart; numbers right-aligned.
std::vector<std::string> TableLines(const std::vector<std::string>& header,
                                    const std::vector<std::vector<std::string>>& rows,
                                    const std::vector<bool>& rightAligned) {
    std::vector<std::size_t> width(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c) text += "   ";
            const std::string padding(width[c] - cells[c].size(), ' ');
            text += rightAligned[c] ? padding + cells[c] : cells[c] + padding;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    std::vector<std::string> lines;
    lines.reserve(rows.size() + 2);
    lines.push_back(line(header));
    std::size_t ruleLength = 0;
    for (std::size_t c = 0; c < width.size(); ++c) ruleLength += width[c] + (c ? 3 : 0);
    lines.push_back(std::string(ruleLength, '-'));
    for (const auto& row : rows) lines.push_back(line(row));
    return lines;
}

const std::vector<std::string> VariableHeader = {"Name", "Size", "Address", "Unit/Module",
                                                 "Procedure/Function"};

std::vector<std::string> VariableCells(const BuildVariable& v) {
    return {v.Name, std::to_string(v.Size), AddressText(v.Address), v.Unit, v.Routine};
}

const std::vector<std::string> ResizedHeader = {"Name",        "Unit/Module", "Procedure/Function",
                                                "Size before", "Size after",  "Change"};
std::vector<std::string> ResizedCells(const VariableChange& c) {
    return {c.After.Name,
            c.After.Unit,
            c.After.Routine,
            std::to_string(c.Before.Size),
            std::to_string(c.After.Size),
            SignedText(Change(c.Before.Size, c.After.Size))};
}

const std::vector<std::string> MovedHeader = {"Name", "Unit/Module", "Procedure/Function", "Address before",
                                              "Address after"};
std::vector<std::string> MovedCells(const VariableChange& c) {
    return {c.After.Name, c.After.Unit, c.After.Routine, AddressText(c.Before.Address),
            AddressText(c.After.Address)};
}

const std::vector<std::string> ReownedHeader = {"Name",
                                                "Unit/Module before",
                                                "Procedure/Function before",
                                                "Unit/Module after",
                                                "Procedure/Function after",
                                                "Size",
                                                "Address"};

const std::vector<std::string> UnitHeader = {"Unit/Module", "Variables", "Bytes",
                                             "RAM in use",  "Code",      "Constants"};

}  // namespace

std::string BaselineName(const std::string& path) { return "Baseline \"" + path + "\""; }

std::string NoKindOfBaselineMessage(const std::string& path) {
    return BaselineName(path) + " is neither a project file, a listing (.lst) nor " + JsonBaselineShape + ".";
}

BuildSnapshot SnapshotOf(const std::string& fileName, const ListingAnalysis& analysis, DeviceFamily family,
                         const UnitTotalsTable* units) {
    BuildSnapshot snapshot;
    snapshot.FileName = fileName;
    std::vector<VariableRow> rows = VariableRowsOf(analysis.tables, AllUnits);
    SortVariableRows(rows, VariableOrder::Name);
    snapshot.Variables.reserve(rows.size());
    for (const VariableRow& row : rows) snapshot.Variables.push_back(VariableOf(*row.variable));
    snapshot.Units = units != nullptr ? *units : UnitTotalsTable(analysis.tables, analysis.unitList);
    snapshot.Program = ProgramMemoryOfBuild(analysis.tables, family);
    snapshot.Capacity = SummariseCapacity(DiscoveryResult{}, analysis, std::nullopt);
    return snapshot;
}

BuildSnapshot BaselineFromJson(const std::string& text, const std::string& fileName) {
    ReportJsonContent content;
    try {
        content = ReadReportJson(text);
    } catch (const ReportJsonError& error) {
        if (error.kind() == ReportJsonError::Kind::NotJson) {
            throw KavrelError(BaselineName(fileName) + " is not valid JSON: " + error.what());
        }
        throw KavrelError(BaselineName(fileName) + " is not " + JsonBaselineShape + ": " + error.what() +
                          ".");
    }
    auto wrongShape = [&](const std::string& reason) {
        return KavrelError(BaselineName(fileName) + " is not " + JsonBaselineShape + ": " + reason + ".");
    };
    if (content.unit != AllUnits)
        throw wrongShape("it shows unit \"" + content.unit + "\", not \"" + AllUnits + "\"");
    // A unit's totals twice, or a variable twice with other figures, would be compared as
    // whichever came first: no report of Kavrel's holds either. A variable repeated as it was
    // (a real listing lists some registers twice) is kept: the comparison pairs repeats.
    std::unordered_set<std::string_view> unitNames;
    for (const UnitTotals& unit : content.unitTotals) {
        if (!unitNames.insert(unit.Name).second)
            throw wrongShape("its \"unitTotals\" names unit \"" + unit.Name + "\" twice");
    }
    std::unordered_map<std::string, const VariableItem*> variablesByKey;
    variablesByKey.reserve(content.variables.size());
    for (const VariableItem& item : content.variables) {
        const std::string key = std::to_string(item.Unit.size()) + ':' + item.Unit +
                                std::to_string(item.Routine.size()) + ':' + item.Routine + item.Name;
        const auto [first, added] = variablesByKey.emplace(key, &item);
        const VariableItem& other = *first->second;
        if (added || (other.Size == item.Size && other.Address == item.Address)) continue;
        const std::string procedure(RoutineText(item.Routine));
        throw wrongShape("its variables list \"" + item.Name + "\" (unit \"" + item.Unit + "\"" +
                         (procedure.empty() ? std::string() : ", procedure \"" + procedure + "\"") +
                         ") twice with different figures: size " + std::to_string(other.Size) + " at " +
                         AddressText(other.Address) + ", size " + std::to_string(item.Size) + " at " +
                         AddressText(item.Address));
    }
    BuildSnapshot snapshot;
    snapshot.FileName = fileName;
    snapshot.Units = UnitTotalsTable(std::move(content.unitTotals));
    const UnitTotals* all = snapshot.Units.Find(AllUnits);
    if (all == nullptr) throw wrongShape("its \"unitTotals\" has no All__");
    snapshot.Capacity = CapacityOfBuild(content.buildLog, all->RamInUse, content.ramInWorkingRegisters);
    snapshot.Stack = content.stack;
    // A report written since ROM used was counted holds Kavrel's count, as the other build shows it.
    if (content.romUsed) {
        SetRomUsed(snapshot.Capacity,
                   RomFigure{*content.romUsed,
                             content.romUnit == RomUnitWords ? RomUnit::ProgramWords : RomUnit::Bytes});
    }
    // A report in the order by name lists the variables exactly as the table does; another order
    // is put back into it.
    if (content.order == VariableOrderNames[0]) {
        snapshot.Variables.reserve(content.variables.size());
        for (const VariableItem& item : content.variables) snapshot.Variables.push_back(VariableOf(item));
    } else {
        snapshot.Variables = InTableOrder(content.variables);
    }
    if (content.hasProgramMemory) {
        BuildProgramMemory program;
        for (auto [items, read] : {std::pair{&program.Routines, &content.routines},
                                   std::pair{&program.Constants, &content.constants}}) {
            items->reserve(read->size());
            for (const ReportProgramItem& item : *read)
                items->push_back(BuildProgramItem{item.unit, item.name, item.size, item.address});
            *items = InViewOrder(std::move(*items));
        }
        program.RomUsed = content.romUsed;
        program.RomUnit = content.romUnit;
        snapshot.Program = std::move(program);
    }
    return snapshot;
}

bool IsJsonBaseline(const std::string& path) {
    if (EqualsIgnoringCase(FileExtension(path), ".json")) return true;
    // Only a regular file is looked into: a pipe would wait for a writer.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    // No further than a JSON baseline may be long: a file of nothing but blanks (or zeros, as a
    // disk image) is not read to its end.
    char piece[4096];
    for (std::uint64_t looked = 0; looked <= JsonBaselineBound.Bytes && in;) {
        in.read(piece, sizeof piece);
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            if (static_cast<unsigned char>(piece[i]) > 32) return piece[i] == '{';
        }
        looked += std::uint64_t(got);
    }
    return false;
}

BuildSnapshot ReadJsonBaseline(const std::string& path) {
    std::string bytes;
    try {
        bytes = ReadWholeTextFile(path, JsonBaselineBound);
    } catch (const FileTooLarge&) {
        throw;
    } catch (const KavrelError& error) {
        throw KavrelError(BaselineName(path) + " could not be read: " + error.what());
    }
    return BaselineFromJson(bytes, path);
}

bool BuildComparison::NothingChanged() const {
    if (!(Before == After && Units.empty() && Added.empty() && Removed.empty() && Resized.empty() &&
          Moved.empty() && Reowned.empty() && Program.NothingChanged())) {
        return false;
    }
    // The compiler's own figures may change where the listing shows no change.
    for (const FillChange& fill : FillChanges(CapacityBefore, CapacityAfter)) {
        if (fill.UsedBefore != fill.UsedAfter || fill.AvailableBefore != fill.AvailableAfter) return false;
    }
    return !StackBefore || !StackAfter || *StackBefore == *StackAfter;
}

BuildComparison CompareBuilds(const BuildSnapshot& baseline, const BuildSnapshot& project) {
    BuildComparison comparison;
    comparison.BaselineFileName = baseline.FileName;
    comparison.ProjectFileName = project.FileName;
    auto whole = [](const UnitTotalsTable& units) {
        const UnitTotals* all = units.Find(AllUnits);
        return all ? *all : UnitTotals{AllUnits};
    };
    comparison.Before = whole(baseline.Units);
    comparison.After = whole(project.Units);
    comparison.CapacityBefore = baseline.Capacity;
    comparison.CapacityAfter = project.Capacity;
    comparison.StackBefore = baseline.Stack;
    comparison.StackAfter = project.Stack;
    // Two reports written before routines were reported (a baseline compared with itself) have no
    // program memory to compare: nothing changed there.
    if (baseline.Program || project.Program) {
        comparison.Program =
            CompareProgramMemory(baseline.Program, project.Program ? *project.Program : BuildProgramMemory{});
    }
    // A baseline written before constants were reported has none: the project's are not a change.
    const bool constantsKnown = baseline.Program.has_value() || !project.Program.has_value();

    // Units/modules: those of the project, then those only the baseline has. "All__" and
    // "All__without_Unknown" are the totals and not listed again.
    auto addUnit = [&](const std::string& name, const UnitTotals* before, const UnitTotals* after) {
        if (name == AllUnits || name == AllWithoutUnknown) return;
        UnitChange change{name, before ? *before : UnitTotals{name}, after ? *after : UnitTotals{name}};
        UnitTotals compared = change.After;
        if (!constantsKnown) compared.ConstantsSize = change.Before.ConstantsSize;
        if (!(change.Before == compared)) comparison.Units.push_back(std::move(change));
    };
    for (const UnitTotals& after : project.Units.Rows())
        addUnit(after.Name, baseline.Units.Find(after.Name), &after);
    for (const UnitTotals& before : baseline.Units.Rows()) {
        if (!project.Units.Find(before.Name)) addUnit(before.Name, &before, nullptr);
    }
    std::sort(comparison.Units.begin(), comparison.Units.end(), [](const UnitChange& a, const UnitChange& b) {
        auto magnitude = [](const UnitChange& c) {
            const std::int64_t change = Change(c.Before.RamInUse, c.After.RamInUse);
            return change < 0 ? -change : change;
        };
        if (magnitude(a) != magnitude(b)) return magnitude(a) > magnitude(b);
        const int byName = CompareOrderText(a.Name, b.Name);
        return byName != 0 ? byName < 0 : a.Name < b.Name;
    });

    // A variable listed more than once as it was (a listing gives some registers twice) is one
    // variable repeated: each side's repeats are paired once, so that one more or one fewer repeat
    // is no change, and a repeat never stands alone as removed or added.
    auto key = [](const BuildVariable& v) {
        return std::to_string(v.Unit.size()) + ':' + v.Unit + std::to_string(v.Routine.size()) + ':' +
               v.Routine + v.Name;
    };
    auto withoutRepeats = [&key](const std::vector<BuildVariable>& variables) {
        std::vector<const BuildVariable*> distinct;
        distinct.reserve(variables.size());
        std::unordered_set<std::string> seen;
        seen.reserve(variables.size());
        for (const BuildVariable& v : variables) {
            if (seen.insert(key(v) + '\0' + std::to_string(v.Size) + ':' + std::to_string(v.Address)).second)
                distinct.push_back(&v);
        }
        return distinct;
    };
    const std::vector<const BuildVariable*> before = withoutRepeats(baseline.Variables);
    const std::vector<const BuildVariable*> after = withoutRepeats(project.Variables);
    // Variables with the same (unit, procedure, name) pair in table order; of the rest, those
    // whose name occurs once among the leftovers of each side changed their owner.
    const ItemPairing pairing = PairItems(
        before, after, [&key](const BuildVariable* v) { return key(*v); },
        [](const BuildVariable* v) { return v->Name; });
    for (const auto& [i, j] : pairing.byKey) {
        if (before[i]->Size != after[j]->Size)
            comparison.Resized.push_back(VariableChange{*before[i], *after[j]});
        if (before[i]->Address != after[j]->Address)
            comparison.Moved.push_back(VariableChange{*before[i], *after[j]});
    }
    for (const auto& [i, j] : pairing.byName)
        comparison.Reowned.push_back(VariableChange{*before[i], *after[j]});
    for (std::size_t i : pairing.removed) comparison.Removed.push_back(*before[i]);
    for (std::size_t j : pairing.added) comparison.Added.push_back(*after[j]);
    return comparison;
}

TextReport ComparisonTextReport(const BuildComparison& comparison) {
    TextReport report;
    report.Title = "Comparison of project \"" + ReportProjectName(comparison.ProjectFileName) +
                   "\" with baseline \"" + FileNameOf(comparison.BaselineFileName) + "\"";
    if (comparison.NothingChanged()) {
        report.Lines.push_back(
            "Nothing changed: project \"" + ReportProjectName(comparison.ProjectFileName) +
            "\" has the same variables, routines, constants, units/modules and sizes as baseline \"" +
            FileNameOf(comparison.BaselineFileName) + "\".");
        return report;
    }
    auto& lines = report.Lines;
    lines.push_back(report.Title);
    lines.push_back(std::string(report.Title.size(), '='));
    auto section = [&](const std::string& heading, std::vector<std::string> table) {
        lines.push_back("");
        lines.push_back(heading);
        lines.insert(lines.end(), table.begin(), table.end());
    };

    const UnitTotals& before = comparison.Before;
    const UnitTotals& after = comparison.After;
    auto totalsRow = [](const char* what, std::uint64_t b, std::uint64_t a) {
        return std::vector<std::string>{what, std::to_string(b), std::to_string(a), SignedText(Change(b, a))};
    };
    std::vector<std::vector<std::string>> totals = {totalsRow("Variables", before.Variables, after.Variables),
                                                    totalsRow("Bytes", before.Bytes, after.Bytes),
                                                    totalsRow("RAM in use", before.RamInUse, after.RamInUse),
                                                    totalsRow("Code", before.CodeSize, after.CodeSize)};
    const bool constantsKnown = comparison.Program.InBaseline;
    if (constantsKnown) {
        totals.push_back(totalsRow("Constants", before.ConstantsSize, after.ConstantsSize));
    } else {
        totals.push_back({"Constants", "-", std::to_string(after.ConstantsSize), "-"});
    }
    for (std::vector<std::string>& row : ProgramTotalsRows(comparison.Program))
        totals.push_back(std::move(row));
    section("Totals", TableLines({"", "Before", "After", "Change"}, totals, {false, true, true, true}));
    const std::vector<std::string> fill =
        FillChangeLines(comparison.CapacityBefore, comparison.CapacityAfter);
    if (!fill.empty()) section("Fill of the chip", fill);
    if (comparison.StackAfter)
        section("Worst case of the stack", StackChangeLines(comparison.StackBefore, *comparison.StackAfter));

    if (!comparison.Units.empty()) {
        std::vector<std::vector<std::string>> rows;
        for (const UnitChange& unit : comparison.Units) {
            rows.push_back({unit.Name, BeforeAfterText(unit.Before.Variables, unit.After.Variables),
                            BeforeAfterText(unit.Before.Bytes, unit.After.Bytes),
                            BeforeAfterText(unit.Before.RamInUse, unit.After.RamInUse),
                            BeforeAfterText(unit.Before.CodeSize, unit.After.CodeSize),
                            constantsKnown
                                ? BeforeAfterText(unit.Before.ConstantsSize, unit.After.ConstantsSize)
                                : "-"});
        }
        section("Units/modules whose totals changed",
                TableLines(UnitHeader, rows, {false, true, true, true, true, true}));
    }
    const std::vector<bool> variableAlignment = {false, true, false, false, false};
    auto variables = [&](const std::string& heading, const std::vector<BuildVariable>& list) {
        if (list.empty()) return;
        std::vector<std::vector<std::string>> rows;
        for (const BuildVariable& v : list) rows.push_back(VariableCells(v));
        section(heading, TableLines(VariableHeader, rows, variableAlignment));
    };
    variables("Variables added", comparison.Added);
    variables("Variables removed", comparison.Removed);
    auto changes = [&](const std::string& heading, const std::vector<VariableChange>& list,
                       const std::vector<std::string>& header, auto cells,
                       const std::vector<bool>& alignment) {
        if (list.empty()) return;
        std::vector<std::vector<std::string>> rows;
        for (const VariableChange& change : list) rows.push_back(cells(change));
        section(heading, TableLines(header, rows, alignment));
    };
    changes("Variables resized", comparison.Resized, ResizedHeader, ResizedCells,
            {false, false, false, true, true, true});
    changes("Variables moved", comparison.Moved, MovedHeader, MovedCells,
            {false, false, false, false, false});
    changes("Variables re-owned", comparison.Reowned, ReownedHeader,
            [](const VariableChange& c) {
                return std::vector<std::string>{c.After.Name,
                                                c.Before.Unit,
                                                c.Before.Routine,
                                                c.After.Unit,
                                                c.After.Routine,
                                                BeforeAfterText(c.Before.Size, c.After.Size),
                                                AddressChangeText(c.Before.Address, c.After.Address)};
            },
            {false, false, false, false, false, true, false});
    for (std::string& line : ProgramComparisonSections(comparison.Program, TableLines))
        lines.push_back(std::move(line));
    return report;
}

void WriteComparisonCsv(const BuildComparison& comparison, std::ostream& out) {
    // Every section is there, empty or not, so that a script finds each by its header.
    auto totalsRow = [](const char* what, std::uint64_t b, std::uint64_t a) {
        return std::vector<std::string>{what, std::to_string(b), std::to_string(a), SignedText(Change(b, a))};
    };
    const UnitTotals& before = comparison.Before;
    const UnitTotals& after = comparison.After;
    WriteCsvLine({"Total", "Before", "After", "Change"}, out);
    WriteCsvLine(totalsRow("Variables", before.Variables, after.Variables), out);
    WriteCsvLine(totalsRow("Bytes", before.Bytes, after.Bytes), out);
    WriteCsvLine(totalsRow("RAM in use", before.RamInUse, after.RamInUse), out);
    WriteCsvLine(totalsRow("Code", before.CodeSize, after.CodeSize), out);
    const bool constantsKnown = comparison.Program.InBaseline;
    WriteCsvLine(constantsKnown
                     ? totalsRow("Constants", before.ConstantsSize, after.ConstantsSize)
                     : std::vector<std::string>{"Constants", "-", std::to_string(after.ConstantsSize), "-"},
                 out);
    for (const std::vector<std::string>& row : ProgramTotalsRows(comparison.Program)) WriteCsvLine(row, out);

    out << "\r\n";
    WriteCsvLine({"Unit/Module", "Variables before", "Variables after", "Bytes before", "Bytes after",
                  "RAM in use before", "RAM in use after", "Code before", "Code after", "Constants before",
                  "Constants after"},
                 out);
    for (const UnitChange& unit : comparison.Units) {
        WriteCsvLine({unit.Name, std::to_string(unit.Before.Variables), std::to_string(unit.After.Variables),
                      std::to_string(unit.Before.Bytes), std::to_string(unit.After.Bytes),
                      std::to_string(unit.Before.RamInUse), std::to_string(unit.After.RamInUse),
                      std::to_string(unit.Before.CodeSize), std::to_string(unit.After.CodeSize),
                      constantsKnown ? std::to_string(unit.Before.ConstantsSize) : "-",
                      std::to_string(unit.After.ConstantsSize)},
                     out);
    }
    auto variables = [&](const char* first, const std::vector<BuildVariable>& list) {
        out << "\r\n";
        std::vector<std::string> header = VariableHeader;
        header[0] = first;
        WriteCsvLine(header, out);
        for (const BuildVariable& v : list) WriteCsvLine(VariableCells(v), out);
    };
    variables("Added variable", comparison.Added);
    variables("Removed variable", comparison.Removed);
    auto changes = [&](const char* first, const std::vector<VariableChange>& list,
                       std::vector<std::string> header, auto cells) {
        out << "\r\n";
        header[0] = first;
        WriteCsvLine(header, out);
        for (const VariableChange& change : list) WriteCsvLine(cells(change), out);
    };
    changes("Resized variable", comparison.Resized, ResizedHeader, ResizedCells);
    changes("Moved variable", comparison.Moved, MovedHeader, MovedCells);
    changes("Re-owned variable", comparison.Reowned,
            {"", "Unit/Module before", "Procedure/Function before", "Unit/Module after",
             "Procedure/Function after", "Size before", "Size after", "Address before", "Address after"},
            [](const VariableChange& c) {
                return std::vector<std::string>{c.After.Name,
                                                c.Before.Unit,
                                                c.Before.Routine,
                                                c.After.Unit,
                                                c.After.Routine,
                                                std::to_string(c.Before.Size),
                                                std::to_string(c.After.Size),
                                                AddressText(c.Before.Address),
                                                AddressText(c.After.Address)};
            });
    WriteProgramComparisonCsv(comparison.Program, out);

    // The fill of the chip: a row for RAM and one for ROM where both builds' logs give them.
    out << "\r\n";
    WriteCsvLine({"Fill", "Used before", "Available before", "Percent before", "Used after",
                  "Available after", "Percent after", "Unit"},
                 out);
    for (const FillChange& fill : FillChanges(comparison.CapacityBefore, comparison.CapacityAfter)) {
        WriteCsvLine({fill.What, std::to_string(fill.UsedBefore), std::to_string(fill.AvailableBefore),
                      std::to_string(fill.PercentBefore), std::to_string(fill.UsedAfter),
                      std::to_string(fill.AvailableAfter), std::to_string(fill.PercentAfter), fill.Unit},
                     out);
    }

    // The stack: one row where the project has one (the baseline's side empty where it has none).
    out << "\r\n";
    WriteCsvLine({"Stack unit", "Worst before", "Certainty before", "Capacity before", "Worst after",
                  "Certainty after", "Capacity after"},
                 out);
    if (comparison.StackAfter) {
        const std::optional<StackTotals>& b = comparison.StackBefore;
        const StackTotals& a = *comparison.StackAfter;
        auto capacity = [](const std::optional<std::uint64_t>& value) {
            return value ? std::to_string(*value) : std::string();
        };
        WriteCsvLine({a.Unit == StackUnit::Levels ? "levels" : "bytes",
                      b ? std::to_string(b->Worst.Value) : std::string(),
                      b ? std::string(StackCertaintyKey(b->Worst.Certainty)) : std::string(),
                      b ? capacity(b->Capacity) : std::string(), std::to_string(a.Worst.Value),
                      std::string(StackCertaintyKey(a.Worst.Certainty)), capacity(a.Capacity)},
                     out);
    }
}

void WriteComparisonJson(const BuildComparison& comparison, std::ostream& out) {
    auto change = [](const UnitTotals& before, const UnitTotals& after) {
        Json json = Json::object();
        json["variables"] = Change(before.Variables, after.Variables);
        json["bytes"] = Change(before.Bytes, after.Bytes);
        json["ramInUse"] = Change(before.RamInUse, after.RamInUse);
        json["codeSize"] = Change(before.CodeSize, after.CodeSize);
        json["constantsSize"] = Change(before.ConstantsSize, after.ConstantsSize);
        return json;
    };
    auto variable = [](const BuildVariable& v) {
        Json json = Json::object();
        json["name"] = JsonText(v.Name);
        json["size"] = v.Size;
        json["address"] = v.Address;
        json["unit"] = JsonText(v.Unit);
        json["procedure"] = JsonText(v.Routine);
        return json;
    };
    Json document = Json::object();
    document["formatVersion"] = 1;
    document["baseline"] = JsonText(comparison.BaselineFileName);
    document["project"] = JsonText(comparison.ProjectFileName);
    document["totals"] = Json::object();
    document["totals"]["before"] = TotalsJson(comparison.Before, false);
    document["totals"]["after"] = TotalsJson(comparison.After, false);
    document["totals"]["change"] = change(comparison.Before, comparison.After);
    AddProgramTotalsJson(comparison.Program, document["totals"]);
    if (!comparison.Program.InBaseline) {
        // A baseline written before constants were reported: their figure before is not known.
        document["totals"]["before"]["constantsSize"] = nullptr;
        document["totals"]["change"]["constantsSize"] = nullptr;
    }
    document["units"] = Json::array();
    for (const UnitChange& unit : comparison.Units) {
        Json json = Json::object();
        json["name"] = JsonText(unit.Name);
        json["before"] = TotalsJson(unit.Before, false);
        json["after"] = TotalsJson(unit.After, false);
        json["change"] = change(unit.Before, unit.After);
        if (!comparison.Program.InBaseline) {
            json["before"]["constantsSize"] = nullptr;
            json["change"]["constantsSize"] = nullptr;
        }
        document["units"].push_back(std::move(json));
    }
    Json& variables = document["variables"] = Json::object();
    variables["added"] = Json::array();
    for (const BuildVariable& v : comparison.Added) variables["added"].push_back(variable(v));
    variables["removed"] = Json::array();
    for (const BuildVariable& v : comparison.Removed) variables["removed"].push_back(variable(v));
    // A resized or moved variable: as it is now, with the field that changed as before and after.
    auto changes = [&](const char* list, const std::vector<VariableChange>& changed, const char* field,
                       std::uint32_t BuildVariable::*value) {
        Json& entries = variables[list] = Json::array();
        for (const VariableChange& c : changed) {
            Json json = variable(c.After);
            json.erase(field);
            json[std::string(field) + "Before"] = c.Before.*value;
            json[std::string(field) + "After"] = c.After.*value;
            entries.push_back(std::move(json));
        }
    };
    changes("resized", comparison.Resized, "size", &BuildVariable::Size);
    changes("moved", comparison.Moved, "address", &BuildVariable::Address);
    variables["reowned"] = Json::array();
    for (const VariableChange& c : comparison.Reowned) {
        Json json = Json::object();
        json["name"] = JsonText(c.After.Name);
        json["before"] = variable(c.Before);
        json["after"] = variable(c.After);
        json["before"].erase("name");
        json["after"].erase("name");
        variables["reowned"].push_back(std::move(json));
    }
    AddProgramComparisonJson(comparison.Program, document);
    // The fill of the chip where both builds' logs give it: null otherwise.
    Json& fill = document["fill"] = Json(nullptr);
    for (const FillChange& memory : FillChanges(comparison.CapacityBefore, comparison.CapacityAfter)) {
        if (fill.is_null()) fill = Json::object();
        auto side = [&](std::uint64_t used, std::uint64_t available, unsigned percent) {
            Json json = Json::object();
            json["used"] = used;
            json["available"] = available;
            json["percent"] = percent;
            return json;
        };
        Json& entry = fill[memory.What == "RAM" ? "ram" : "rom"] = Json::object();
        entry["unit"] = memory.Unit;
        entry["before"] = side(memory.UsedBefore, memory.AvailableBefore, memory.PercentBefore);
        entry["after"] = side(memory.UsedAfter, memory.AvailableAfter, memory.PercentAfter);
    }
    // The stack's worst of each build: null for a side without one.
    auto stack = [](const std::optional<StackTotals>& totals) {
        if (!totals) return Json(nullptr);
        Json json = Json::object();
        json["unit"] = totals->Unit == StackUnit::Levels ? "levels" : "bytes";
        json["capacity"] = totals->Capacity ? Json(*totals->Capacity) : Json(nullptr);
        json["worst"] = totals->Worst.Value;
        json["certainty"] = std::string(StackCertaintyKey(totals->Worst.Certainty));
        json["boundWithAddressTaken"] =
            totals->Worst.WithAddressTaken ? Json(*totals->Worst.WithAddressTaken) : Json(nullptr);
        return json;
    };
    Json& stackChange = document["stack"] = Json::object();
    stackChange["before"] = stack(comparison.StackBefore);
    stackChange["after"] = stack(comparison.StackAfter);
    WriteJsonDocument(document, out);
}

}  // namespace kavrel
