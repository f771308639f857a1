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

// Copies the figures out, so a snapshot does not depend on the analysis or report that it was read
// from. The routine is stored as RoutineText gives it, and it is that text which the pairing key
// in CompareBuilds later compares.
BuildVariable VariableOf(const VariableItem& item) {
    return BuildVariable{item.unit, std::string(RoutineText(item.routine)), item.name, item.size,
                         item.address};
}

// The variables in the order of the "All__" table by name, from variables in any order.
std::vector<BuildVariable> InTableOrder(const std::vector<VariableItem>& items) {
    // The rows only point into `items`, so they are sorted cheaply and the variables are copied
    // once, already in their final order. `items` must stay unchanged until then.
    std::vector<VariableRow> rows;
    rows.reserve(items.size());
    for (const VariableItem& item : items) rows.push_back(VariableRow{&item, std::nullopt});
    SortVariableRows(rows, VariableOrder::Name);
    std::vector<BuildVariable> variables;
    variables.reserve(rows.size());
    for (const VariableRow& row : rows) variables.push_back(VariableOf(*row.variable));
    return variables;
}

// Gives "+4", "-4" and "0": to_string supplies the minus itself, and zero gets no sign.
std::string SignedText(std::int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

// Both figures are made signed before the subtraction: 16 to 12 gives -4, where the unsigned
// difference would wrap to a huge number.
std::int64_t Change(std::uint64_t before, std::uint64_t after) {
    return std::int64_t(after) - std::int64_t(before);
}

// "12", or "12 -> 16 (+4)" when it changed.
std::string BeforeAfterText(std::uint64_t before, std::uint64_t after) {
    if (before == after) return std::to_string(before);
    return std::to_string(before) + " -> " + std::to_string(after) + " (" +
           SignedText(Change(before, after)) + ")";
}

// One address when nothing moved, otherwise both with an arrow; unlike BeforeAfterText it gives no
// difference.
std::string AddressChangeText(std::uint32_t before, std::uint32_t after) {
    return before == after ? AddressText(before) : AddressText(before) + " -> " + AddressText(after);
}

// Lines of a table: columns as wide as their longest text, 3 blanks apart; numbers right-aligned.
std::vector<std::string> TableLines(const std::vector<std::string>& header,
                                    const std::vector<std::vector<std::string>>& rows,
                                    const std::vector<bool>& rightAligned) {
    // The header fixes the number of columns. A row may not have more cells than the header, and
    // `rightAligned` needs an entry for each column, as both are indexed without a check.
    std::vector<std::size_t> width(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c) text += "   ";
            // The widths were taken over the header and the rows before this runs, so a cell is at
            // most as wide as its column and the unsigned subtraction cannot wrap.
            const std::string padding(width[c] - cells[c].size(), ' ');
            text += rightAligned[c] ? padding + cells[c] : cells[c] + padding;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // Blanks at the end are gone by now, so a line whose last cell is short or empty may be
        // shorter than the rule under the header.
        return text;
    };
    std::vector<std::string> lines;
    lines.reserve(rows.size() + 2);
    lines.push_back(line(header));
    std::size_t ruleLength = 0;
    // Each column after the first adds its 3 blanks: widths 4, 6 and 5 give 4 + 9 + 8 = 21 dashes.
    for (std::size_t c = 0; c < width.size(); ++c) ruleLength += width[c] + (c ? 3 : 0);
    lines.push_back(std::string(ruleLength, '-'));
    for (const auto& row : rows) lines.push_back(line(row));
    return lines;
}

// The order must match the cells of VariableCells. The CSV uses this header too, with its first
// column renamed for each section.
const std::vector<std::string> VariableHeader = {"Name", "Size", "Address", "Unit/Module",
                                                 "Procedure/Function"};

std::vector<std::string> VariableCells(const BuildVariable& v) {
    return {v.name, std::to_string(v.size), AddressText(v.address), v.unit, v.routine};
}

const std::vector<std::string> ResizedHeader = {"Name",        "Unit/Module", "Procedure/Function",
                                                "Size before", "Size after",  "Change"};
// Takes the owner from the project's side; a resized pair was matched by unit, routine and name,
// so the baseline's side reads the same.
std::vector<std::string> ResizedCells(const VariableChange& c) {
    return {c.after.name,
            c.after.unit,
            c.after.routine,
            std::to_string(c.before.size),
            std::to_string(c.after.size),
            SignedText(Change(c.before.size, c.after.size))};
}

const std::vector<std::string> MovedHeader = {"Name", "Unit/Module", "Procedure/Function", "Address before",
                                              "Address after"};
std::vector<std::string> MovedCells(const VariableChange& c) {
    return {c.after.name, c.after.unit, c.after.routine, AddressText(c.before.address),
            AddressText(c.after.address)};
}

// Serves the text report, where size and address each share one column for before and after. The
// CSV has a header of its own that splits them.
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

// The common start of the messages that refuse a baseline, so that each of them names the file at
// fault.
std::string BaselineName(const std::string& path) { return "Baseline \"" + path + "\""; }

std::string NoKindOfBaselineMessage(const std::string& path) {
    return BaselineName(path) + " is neither a project file, a listing (.lst) nor " + JsonBaselineShape + ".";
}

// Builds the snapshot of an analysed build, for comparison with another. A caller that already has
// the unit totals passes them as `units`, and they are copied; with null they are computed here.
// The stack figures are not set here, so they stay empty unless the caller adds them.
BuildSnapshot SnapshotOf(const std::string& fileName, const ListingAnalysis& analysis, DeviceFamily family,
                         const UnitTotalsTable* units) {
    BuildSnapshot snapshot;
    snapshot.fileName = fileName;
    // Sorting by name matters beyond display: variables with the same key are paired in table
    // order, so both snapshots have to list them in the same order.
    std::vector<VariableRow> rows = VariableRowsOf(analysis.tables, AllUnits);
    SortVariableRows(rows, VariableOrder::Name);
    snapshot.variables.reserve(rows.size());
    for (const VariableRow& row : rows) snapshot.variables.push_back(VariableOf(*row.variable));
    snapshot.units = units != nullptr ? *units : UnitTotalsTable(analysis.tables, analysis.unitList);
    snapshot.program = ProgramMemoryOfBuild(analysis.tables, family);
    // The empty discovery result and the nullopt leave the analysis as the only source of these
    // figures.
    snapshot.capacity = SummariseCapacity(DiscoveryResult{}, analysis, std::nullopt);
    return snapshot;
}

// Turns a JSON report into the same kind of snapshot as SnapshotOf makes from a listing. The
// content is checked in full for its unit and for contradicting entries before the snapshot is
// filled, and whatever does not fit is thrown as a KavrelError that names the baseline.
BuildSnapshot BaselineFromJson(const std::string& text, const std::string& fileName) {
    ReportJsonContent content;
    try {
        content = ReadReportJson(text);
    } catch (const ReportJsonError& error) {
        // Text that is not JSON gets a message without the expected shape; JSON of another form is
        // told which report would do.
        if (error.kind() == ReportJsonError::Kind::NotJson) {
            throw KavrelError(BaselineName(fileName) + " is not valid JSON: " + error.what());
        }
        throw KavrelError(BaselineName(fileName) + " is not " + JsonBaselineShape + ": " + error.what() +
                          ".");
    }
    // Returns the error instead of throwing it, so that the `throw` stands at each place of use
    // and the end of the path is visible there.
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
        // The set holds views into the names in `content.unitTotals`; they stay valid because that
        // vector is moved away only after this loop.
        if (!unitNames.insert(unit.name).second)
            throw wrongShape("its \"unitTotals\" names unit \"" + unit.name + "\" twice");
    }
    std::unordered_map<std::string, const VariableItem*> variablesByKey;
    variablesByKey.reserve(content.variables.size());
    for (const VariableItem& item : content.variables) {
        // The lengths keep the parts apart: unit "A" with routine "BC" gives "1:A2:BC", unit "AB"
        // with routine "C" gives "2:AB1:C", where plain joining would make both "ABC". The name
        // comes last and needs no length.
        const std::string key = std::to_string(item.unit.size()) + ':' + item.unit +
                                std::to_string(item.routine.size()) + ':' + item.routine + item.name;
        const auto [first, added] = variablesByKey.emplace(key, &item);
        const VariableItem& other = *first->second;
        // emplace leaves an existing entry alone, so `other` is the first variable with this key.
        // Size 2 at one address listed again with the same figures passes; size 4 at that address
        // is refused below.
        if (added || (other.size == item.size && other.address == item.address)) continue;
        const std::string procedure(RoutineText(item.routine));
        throw wrongShape("its variables list \"" + item.name + "\" (unit \"" + item.unit + "\"" +
                         (procedure.empty() ? std::string() : ", procedure \"" + procedure + "\"") +
                         ") twice with different figures: size " + std::to_string(other.size) + " at " +
                         AddressText(other.address) + ", size " + std::to_string(item.size) + " at " +
                         AddressText(item.address));
    }
    BuildSnapshot snapshot;
    snapshot.fileName = fileName;
    snapshot.units = UnitTotalsTable(std::move(content.unitTotals));
    // Looked up after the totals have moved into the snapshot, so the pointer refers to the table
    // that is kept.
    const UnitTotals* all = snapshot.units.find(AllUnits);
    if (all == nullptr) throw wrongShape("its \"unitTotals\" has no All__");
    // A report has no listing to work from: the capacity comes from its build log and from the RAM
    // in use of the All__ row, which is why a report without that row is refused just above.
    snapshot.capacity = CapacityOfBuild(content.buildLog, all->ramInUse, content.ramInWorkingRegisters);
    snapshot.stack = content.stack;
    // A report written since ROM used was counted holds Kavrel's count, as the other build shows it.
    if (content.romUsed) {
        // Comes after CapacityOfBuild, whose result it amends; the other way round the assignment
        // above would discard this figure.
        SetRomUsed(snapshot.capacity,
                   RomFigure{*content.romUsed,
                             content.romUnit == RomUnitWords ? RomUnit::ProgramWords : RomUnit::Bytes});
    }
    // A report in the order by name lists the variables exactly as the table does; another order
    // is put back into it.
    if (content.order == VariableOrderNames[0]) {
        snapshot.variables.reserve(content.variables.size());
        for (const VariableItem& item : content.variables) snapshot.variables.push_back(VariableOf(item));
    } else {
        // Needed for the pairing as well as for display, since repeats of a key are matched by
        // their position in the table.
        snapshot.variables = InTableOrder(content.variables);
    }
    // Without this part `snapshot.program` stays empty, which CompareBuilds takes as "not known"
    // and not as a build without routines and constants.
    if (content.hasProgramMemory) {
        BuildProgramMemory program;
        // Routines and constants take the same path: the pairs couple the list to fill with the
        // list read.
        for (auto [items, read] : {std::pair{&program.routines, &content.routines},
                                   std::pair{&program.constants, &content.constants}}) {
            // The size is known beforehand, so the copies below cause no regrowth. The finished
            // list is moved through InViewOrder and back, which puts both kinds into the order
            // that the view uses.
            items->reserve(read->size());
            for (const ReportProgramItem& item : *read)
                items->push_back(BuildProgramItem{item.unit, item.name, item.size, item.address});
            *items = InViewOrder(std::move(*items));
        }
        program.romUsed = content.romUsed;
        program.romUnit = content.romUnit;
        snapshot.program = std::move(program);
    }
    return snapshot;
}

// Decides by the extension first and by the content second, so a report saved under another name
// is still recognised. It answers only whether the file looks like JSON; whether it is a usable
// report is settled in BaselineFromJson.
bool IsJsonBaseline(const std::string& path) {
    // Enough without opening the file: a missing or broken .json file is then reported by the
    // reading step, as a JSON baseline.
    if (EqualsIgnoringCase(FileExtension(path), ".json")) return true;
    // Only a regular file is looked into: a pipe would wait for a writer.
    std::error_code error;
    // The overload with an error code does not throw for a path that cannot be examined; such a
    // path simply counts as no JSON baseline.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    // No further than a JSON baseline may be long: a file of nothing but blanks (or zeros, as a
    // disk image) is not read to its end.
    char piece[4096];
    for (std::uint64_t looked = 0; looked <= JsonBaselineBound.bytes && in;) {
        // The last read usually comes up short and sets the stream's fail state, yet gcount still
        // tells how many bytes arrived. They are looked at before the loop condition ends the
        // loop.
        in.read(piece, sizeof piece);
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            // The first byte above 32, the blank, decides at once: "  {" gives true, "[" or a
            // letter gives false. Line breaks, tabs and zero bytes are at or below 32 and are
            // passed over. The cast keeps bytes from 128 up from counting as negative where char
            // is signed.
            if (static_cast<unsigned char>(piece[i]) > 32) return piece[i] == '{';
        }
        looked += std::uint64_t(got);
    }
    // Nothing but skipped bytes up to the bound, an empty file, or one that could not be opened.
    return false;
}

// Reads the file within the size bound and passes its text to BaselineFromJson. Errors about the
// file itself are worded here, errors about its content there.
BuildSnapshot ReadJsonBaseline(const std::string& path) {
    std::string bytes;
    try {
        bytes = ReadWholeTextFile(path, JsonBaselineBound);
    } catch (const FileTooLarge&) {
        // Goes on unchanged, so that a caller can still tell it by its type. It has to stand
        // before the KavrelError handler, as handlers are tried in order.
        throw;
    } catch (const KavrelError& error) {
        throw KavrelError(BaselineName(path) + " could not be read: " + error.what());
    }
    return BaselineFromJson(bytes, path);
}

// True only if the totals, each list of differences and the program memory show nothing, and the
// compiler's and the stack's figures agree as well. ComparisonTextReport then writes a single
// sentence in place of its tables.
bool BuildComparison::nothingChanged() const {
    if (!(before == after && units.empty() && added.empty() && removed.empty() && resized.empty() &&
          moved.empty() && reowned.empty() && program.nothingChanged())) {
        return false;
    }
    // The compiler's own figures may change where the listing shows no change.
    for (const FillChange& fill : FillChanges(capacityBefore, capacityAfter)) {
        // Compares the used and available amounts, not the percentages: a change from 1000 to 1001
        // bytes counts even if the percentage stays as it was.
        if (fill.usedBefore != fill.usedAfter || fill.availableBefore != fill.availableAfter) return false;
    }
    // The stack counts only where both sides have it. A baseline without stack figures does not by
    // itself make the builds differ.
    return !stackBefore || !stackAfter || *stackBefore == *stackAfter;
}

// Compares two snapshots in steps: the overall figures are copied, units are matched by name, and
// variables are paired by owner and name, then by name alone. The result holds copies, so the
// snapshots may go once this returns. Both must list their variables in table order, as SnapshotOf
// and BaselineFromJson deliver them.
BuildComparison CompareBuilds(const BuildSnapshot& baseline, const BuildSnapshot& project) {
    BuildComparison comparison;
    comparison.baselineFileName = baseline.fileName;
    comparison.projectFileName = project.fileName;
    // A table without the All__ row yields a row with that name and default figures, so the
    // comparison can go on.
    auto whole = [](const UnitTotalsTable& units) {
        const UnitTotals* all = units.find(AllUnits);
        return all ? *all : UnitTotals{AllUnits};
    };
    comparison.before = whole(baseline.units);
    comparison.after = whole(project.units);
    comparison.capacityBefore = baseline.capacity;
    comparison.capacityAfter = project.capacity;
    comparison.stackBefore = baseline.stack;
    comparison.stackAfter = project.stack;
    // Two reports written before routines were reported (a baseline compared with itself) have no
    // program memory to compare: nothing changed there.
    if (baseline.program || project.program) {
        // A project without program memory is compared as an empty one, while the baseline is
        // passed on as it is, so that "not known" remains distinct from "has none".
        comparison.program =
            CompareProgramMemory(baseline.program, project.program ? *project.program : BuildProgramMemory{});
    }
    // A baseline written before constants were reported has none: the project's are not a change.
    const bool constantsKnown = baseline.program.has_value() || !project.program.has_value();

    // Units/modules: those of the project, then those only the baseline has. "All__" and
    // "All__without_Unknown" are the totals and not listed again.
    auto addUnit = [&](const std::string& name, const UnitTotals* before, const UnitTotals* after) {
        if (name == AllUnits || name == AllWithoutUnknown) return;
        // A unit missing on one side is set against a row of its name with default figures, so a
        // new unit shows its whole size as the change.
        UnitChange change{name, before ? *before : UnitTotals{name}, after ? *after : UnitTotals{name}};
        UnitTotals compared = change.after;
        // Puts the baseline's constants into the copy used for the test alone. A unit that differs
        // in nothing but this unknown figure is then left out, while `change` keeps the project's
        // real figure for the reports.
        if (!constantsKnown) compared.constantsSize = change.before.constantsSize;
        if (!(change.before == compared)) comparison.units.push_back(std::move(change));
    };
    // Covers the units of both builds and the new ones; for a new unit find gives null for the
    // baseline's side.
    for (const UnitTotals& after : project.units.rows())
        addUnit(after.name, baseline.units.find(after.name), &after);
    for (const UnitTotals& before : baseline.units.rows()) {
        // Units that the project has too were handled by the loop above; without this test they
        // would be listed twice.
        if (!project.units.find(before.name)) addUnit(before.name, &before, nullptr);
    }
    // Largest change of RAM in use first, whichever its direction: changes of +4, -10 and 0 come
    // out as -10, +4, 0.
    std::sort(comparison.units.begin(), comparison.units.end(), [](const UnitChange& a, const UnitChange& b) {
        auto magnitude = [](const UnitChange& c) {
            const std::int64_t change = Change(c.before.ramInUse, c.after.ramInUse);
            return change < 0 ? -change : change;
        };
        if (magnitude(a) != magnitude(b)) return magnitude(a) > magnitude(b);
        // Units with an equal change go by name. Where CompareOrderText sees two different names
        // as equal, the plain comparison decides, so the order does not depend on what std::sort
        // does with ties.
        const int byName = CompareOrderText(a.name, b.name);
        return byName != 0 ? byName < 0 : a.name < b.name;
    });

    // A variable listed more than once as it was (a listing gives some registers twice) is one
    // variable repeated: each side's repeats are paired once, so that one more or one fewer repeat
    // is no change, and a repeat never stands alone as removed or added.
    auto key = [](const BuildVariable& v) {
        // Written like the key in BaselineFromJson. The lengths stop unit and routine from running
        // into each other: unit "Main", routine "Init" and name "i" give "4:Main4:Initi".
        return std::to_string(v.unit.size()) + ':' + v.unit + std::to_string(v.routine.size()) + ':' +
               v.routine + v.name;
    };
    // Drops a variable only if its key, size and address have all been seen before. The first of
    // the repeats stays, so the rest keep their table order.
    auto withoutRepeats = [&key](const std::vector<BuildVariable>& variables) {
        std::vector<const BuildVariable*> distinct;
        distinct.reserve(variables.size());
        std::unordered_set<std::string> seen;
        seen.reserve(variables.size());
        for (const BuildVariable& v : variables) {
            // The same key at another address, or with another size, makes a different text and
            // stays as an entry of its own, to be paired as such.
            if (seen.insert(key(v) + '\0' + std::to_string(v.size) + ':' + std::to_string(v.address)).second)
                distinct.push_back(&v);
        }
        return distinct;
    };
    // These are pointers into the snapshots' vectors, and the indices in `pairing` refer to these
    // shortened lists, not to the snapshots' own.
    const std::vector<const BuildVariable*> before = withoutRepeats(baseline.variables);
    const std::vector<const BuildVariable*> after = withoutRepeats(project.variables);
    // Variables with the same (unit, procedure, name) pair in table order; of the rest, those
    // whose name occurs once among the leftovers of each side changed their owner.
    const ItemPairing pairing = PairItems(
        before, after, [&key](const BuildVariable* v) { return key(*v); },
        [](const BuildVariable* v) { return v->name; });
    for (const auto& [i, j] : pairing.byKey) {
        // The two tests are independent: a variable that both grew and got a new address appears
        // in `resized` and in `moved`.
        if (before[i]->size != after[j]->size)
            comparison.resized.push_back(VariableChange{*before[i], *after[j]});
        if (before[i]->address != after[j]->address)
            comparison.moved.push_back(VariableChange{*before[i], *after[j]});
    }
    // These pairs share the name but not the owner. Size and address are not tested here; both
    // sides are kept whole, and the reports show whatever else changed.
    for (const auto& [i, j] : pairing.byName)
        comparison.reowned.push_back(VariableChange{*before[i], *after[j]});
    for (std::size_t i : pairing.removed) comparison.removed.push_back(*before[i]);
    for (std::size_t j : pairing.added) comparison.added.push_back(*after[j]);
    return comparison;
}

// Builds the text in a fixed order: totals, fill, stack, units, variables, then program memory.
// Unlike the CSV and JSON, it leaves out lists that are empty.
TextReport ComparisonTextReport(const BuildComparison& comparison) {
    TextReport report;
    report.title = "Comparison of project \"" + ReportProjectName(comparison.projectFileName) +
                   "\" with baseline \"" + FileNameOf(comparison.baselineFileName) + "\"";
    // The title is set before this, so it is there even when the single sentence is all that
    // follows.
    if (comparison.nothingChanged()) {
        report.lines.push_back(
            "Nothing changed: project \"" + ReportProjectName(comparison.projectFileName) +
            "\" has the same variables, routines, constants, units/modules and sizes as baseline \"" +
            FileNameOf(comparison.baselineFileName) + "\".");
        return report;
    }
    auto& lines = report.lines;
    lines.push_back(report.title);
    // As many signs as the title has bytes, to underline it.
    lines.push_back(std::string(report.title.size(), '='));
    // Starts each section with an empty line. It appends to `report.lines` through the reference,
    // so the order of the calls is the order on the page.
    auto section = [&](const std::string& heading, std::vector<std::string> table) {
        lines.push_back("");
        lines.push_back(heading);
        lines.insert(lines.end(), table.begin(), table.end());
    };

    const UnitTotals& before = comparison.before;
    const UnitTotals& after = comparison.after;
    // Formats one line of the totals: "Bytes" with 12 and 16 becomes "Bytes", "12", "16", "+4".
    auto totalsRow = [](const char* what, std::uint64_t b, std::uint64_t a) {
        return std::vector<std::string>{what, std::to_string(b), std::to_string(a), SignedText(Change(b, a))};
    };
    std::vector<std::vector<std::string>> totals = {totalsRow("Variables", before.variables, after.variables),
                                                    totalsRow("Bytes", before.bytes, after.bytes),
                                                    totalsRow("RAM in use", before.ramInUse, after.ramInUse),
                                                    totalsRow("Code", before.codeSize, after.codeSize)};
    const bool constantsKnown = comparison.program.inBaseline;
    if (constantsKnown) {
        totals.push_back(totalsRow("Constants", before.constantsSize, after.constantsSize));
    } else {
        // An unknown figure is shown as "-" and not as 0, which would make the project's constants
        // look newly added.
        totals.push_back({"Constants", "-", std::to_string(after.constantsSize), "-"});
    }
    // The rows come from a temporary that the loop keeps alive, so moving them out is fine.
    for (std::vector<std::string>& row : ProgramTotalsRows(comparison.program))
        totals.push_back(std::move(row));
    section("Totals", TableLines({"", "Before", "After", "Change"}, totals, {false, true, true, true}));
    const std::vector<std::string> fill =
        FillChangeLines(comparison.capacityBefore, comparison.capacityAfter);
    if (!fill.empty()) section("Fill of the chip", fill);
    // The project's stack decides whether the section appears; the baseline's may be empty and is
    // passed on as an optional.
    if (comparison.stackAfter)
        section("Worst case of the stack", StackChangeLines(comparison.stackBefore, *comparison.stackAfter));

    if (!comparison.units.empty()) {
        std::vector<std::vector<std::string>> rows;
        for (const UnitChange& unit : comparison.units) {
            // Unchanged figures are shown too, as a plain number, so a line gives the unit's full
            // state and marks the changes by their arrows.
            rows.push_back({unit.name, BeforeAfterText(unit.before.variables, unit.after.variables),
                            BeforeAfterText(unit.before.bytes, unit.after.bytes),
                            BeforeAfterText(unit.before.ramInUse, unit.after.ramInUse),
                            BeforeAfterText(unit.before.codeSize, unit.after.codeSize),
                            constantsKnown
                                ? BeforeAfterText(unit.before.constantsSize, unit.after.constantsSize)
                                : "-"});
        }
        section("Units/modules whose totals changed",
                TableLines(UnitHeader, rows, {false, true, true, true, true, true}));
    }
    // Only the size is a number to compare by eye and goes to the right; the entries follow the
    // columns of VariableHeader.
    const std::vector<bool> variableAlignment = {false, true, false, false, false};
    auto variables = [&](const std::string& heading, const std::vector<BuildVariable>& list) {
        if (list.empty()) return;
        std::vector<std::vector<std::string>> rows;
        for (const BuildVariable& v : list) rows.push_back(VariableCells(v));
        section(heading, TableLines(VariableHeader, rows, variableAlignment));
    };
    variables("Variables added", comparison.added);
    variables("Variables removed", comparison.removed);
    // One frame for three tables: `cells` turns a change into a row and must yield its values in
    // the order of `header`, with `alignment` of the same length.
    auto changes = [&](const std::string& heading, const std::vector<VariableChange>& list,
                       const std::vector<std::string>& header, auto cells,
                       const std::vector<bool>& alignment) {
        if (list.empty()) return;
        std::vector<std::vector<std::string>> rows;
        for (const VariableChange& change : list) rows.push_back(cells(change));
        section(heading, TableLines(header, rows, alignment));
    };
    changes("Variables resized", comparison.resized, ResizedHeader, ResizedCells,
            {false, false, false, true, true, true});
    changes("Variables moved", comparison.moved, MovedHeader, MovedCells,
            {false, false, false, false, false});
    // Here the two sides differ in owner, so both owners are listed, and size and address show an
    // arrow only if they changed as well.
    changes("Variables re-owned", comparison.reowned, ReownedHeader,
            [](const VariableChange& c) {
                return std::vector<std::string>{c.after.name,
                                                c.before.unit,
                                                c.before.routine,
                                                c.after.unit,
                                                c.after.routine,
                                                BeforeAfterText(c.before.size, c.after.size),
                                                AddressChangeText(c.before.address, c.after.address)};
            },
            {false, false, false, false, false, true, false});
    // Is given TableLines as the formatter, so that the program memory's tables look like those
    // above.
    for (std::string& line : ProgramComparisonSections(comparison.program, TableLines))
        lines.push_back(std::move(line));
    return report;
}

// Writes the comparison as a series of tables in one CSV stream, parted by empty lines. Numbers
// before and after get columns of their own instead of the arrows of the text report, so a script
// need not take texts apart.
void WriteComparisonCsv(const BuildComparison& comparison, std::ostream& out) {
    // Every section is there, empty or not, so that a script finds each by its header.
    auto totalsRow = [](const char* what, std::uint64_t b, std::uint64_t a) {
        return std::vector<std::string>{what, std::to_string(b), std::to_string(a), SignedText(Change(b, a))};
    };
    const UnitTotals& before = comparison.before;
    const UnitTotals& after = comparison.after;
    WriteCsvLine({"Total", "Before", "After", "Change"}, out);
    WriteCsvLine(totalsRow("Variables", before.variables, after.variables), out);
    WriteCsvLine(totalsRow("Bytes", before.bytes, after.bytes), out);
    WriteCsvLine(totalsRow("RAM in use", before.ramInUse, after.ramInUse), out);
    WriteCsvLine(totalsRow("Code", before.codeSize, after.codeSize), out);
    const bool constantsKnown = comparison.program.inBaseline;
    // The row stays in place with "-" for what is unknown, so the totals table keeps its rows and
    // its four columns.
    WriteCsvLine(constantsKnown
                     ? totalsRow("Constants", before.constantsSize, after.constantsSize)
                     : std::vector<std::string>{"Constants", "-", std::to_string(after.constantsSize), "-"},
                 out);
    for (const std::vector<std::string>& row : ProgramTotalsRows(comparison.program)) WriteCsvLine(row, out);

    // WriteCsvLine is bypassed for the empty line between sections, which holds no fields at all.
    out << "\r\n";
    WriteCsvLine({"Unit/Module", "Variables before", "Variables after", "Bytes before", "Bytes after",
                  "RAM in use before", "RAM in use after", "Code before", "Code after", "Constants before",
                  "Constants after"},
                 out);
    for (const UnitChange& unit : comparison.units) {
        WriteCsvLine({unit.name, std::to_string(unit.before.variables), std::to_string(unit.after.variables),
                      std::to_string(unit.before.bytes), std::to_string(unit.after.bytes),
                      std::to_string(unit.before.ramInUse), std::to_string(unit.after.ramInUse),
                      std::to_string(unit.before.codeSize), std::to_string(unit.after.codeSize),
                      constantsKnown ? std::to_string(unit.before.constantsSize) : "-",
                      std::to_string(unit.after.constantsSize)},
                     out);
    }
    auto variables = [&](const char* first, const std::vector<BuildVariable>& list) {
        out << "\r\n";
        std::vector<std::string> header = VariableHeader;
        // The first column's title names the section, such as "Added variable", and that is how
        // added and removed tables, otherwise alike, are told apart.
        header[0] = first;
        WriteCsvLine(header, out);
        for (const BuildVariable& v : list) WriteCsvLine(VariableCells(v), out);
    };
    variables("Added variable", comparison.added);
    variables("Removed variable", comparison.removed);
    // Takes the header by value, because its first cell is overwritten; the shared ResizedHeader
    // and MovedHeader are constants and must stay as they are.
    auto changes = [&](const char* first, const std::vector<VariableChange>& list,
                       std::vector<std::string> header, auto cells) {
        out << "\r\n";
        header[0] = first;
        WriteCsvLine(header, out);
        for (const VariableChange& change : list) WriteCsvLine(cells(change), out);
    };
    changes("Resized variable", comparison.resized, ResizedHeader, ResizedCells);
    changes("Moved variable", comparison.moved, MovedHeader, MovedCells);
    // The header's first cell is left empty here because `changes` fills it with the section's
    // title. The nine titles match the nine cells of the lambda below.
    changes("Re-owned variable", comparison.reowned,
            {"", "Unit/Module before", "Procedure/Function before", "Unit/Module after",
             "Procedure/Function after", "Size before", "Size after", "Address before", "Address after"},
            [](const VariableChange& c) {
                return std::vector<std::string>{c.after.name,
                                                c.before.unit,
                                                c.before.routine,
                                                c.after.unit,
                                                c.after.routine,
                                                std::to_string(c.before.size),
                                                std::to_string(c.after.size),
                                                AddressText(c.before.address),
                                                AddressText(c.after.address)};
            });
    WriteProgramComparisonCsv(comparison.program, out);

    // The fill of the chip: a row for RAM and one for ROM where both builds' logs give them.
    out << "\r\n";
    WriteCsvLine({"Fill", "Used before", "Available before", "Percent before", "Used after",
                  "Available after", "Percent after", "Unit"},
                 out);
    // With no figures to compare the loop writes nothing, and the header alone remains.
    for (const FillChange& fill : FillChanges(comparison.capacityBefore, comparison.capacityAfter)) {
        WriteCsvLine({fill.what, std::to_string(fill.usedBefore), std::to_string(fill.availableBefore),
                      std::to_string(fill.percentBefore), std::to_string(fill.usedAfter),
                      std::to_string(fill.availableAfter), std::to_string(fill.percentAfter), fill.unit},
                     out);
    }

    // The stack: one row where the project has one (the baseline's side empty where it has none).
    out << "\r\n";
    WriteCsvLine({"Stack unit", "Worst before", "Certainty before", "Capacity before", "Worst after",
                  "Certainty after", "Capacity after"},
                 out);
    if (comparison.stackAfter) {
        const std::optional<StackTotals>& b = comparison.stackBefore;
        const StackTotals& a = *comparison.stackAfter;
        // An unknown capacity becomes an empty cell, not 0, which would read as a stack without
        // any room.
        auto capacity = [](const std::optional<std::uint64_t>& value) {
            return value ? std::to_string(*value) : std::string();
        };
        // The unit is the project's. Each cell of the baseline's side tests `b` by itself, so a
        // missing stack leaves empty cells and the later columns stay in their places.
        WriteCsvLine({a.unit == StackUnit::Levels ? "levels" : "bytes",
                      b ? std::to_string(b->worst.value) : std::string(),
                      b ? std::string(StackCertaintyKey(b->worst.certainty)) : std::string(),
                      b ? capacity(b->capacity) : std::string(), std::to_string(a.worst.value),
                      std::string(StackCertaintyKey(a.worst.certainty)), capacity(a.capacity)},
                     out);
    }
}

// Builds the whole document in memory and writes it at the end. Keys stay present when there is
// nothing to tell: lists are then empty arrays, and figures that are not known are null.
void WriteComparisonJson(const BuildComparison& comparison, std::ostream& out) {
    // The differences are signed numbers, after minus before, so 16 to 12 is -4 and needs no
    // parsing of a "+".
    auto change = [](const UnitTotals& before, const UnitTotals& after) {
        Json json = Json::object();
        json["variables"] = Change(before.variables, after.variables);
        json["bytes"] = Change(before.bytes, after.bytes);
        json["ramInUse"] = Change(before.ramInUse, after.ramInUse);
        json["codeSize"] = Change(before.codeSize, after.codeSize);
        json["constantsSize"] = Change(before.constantsSize, after.constantsSize);
        return json;
    };
    // The common form of a variable; the lists below take it as it is or remove and add fields.
    auto variable = [](const BuildVariable& v) {
        Json json = Json::object();
        json["name"] = JsonText(v.name);
        json["size"] = v.size;
        json["address"] = v.address;
        json["unit"] = JsonText(v.unit);
        json["procedure"] = JsonText(v.routine);
        return json;
    };
    Json document = Json::object();
    document["formatVersion"] = 1;
    document["baseline"] = JsonText(comparison.baselineFileName);
    document["project"] = JsonText(comparison.projectFileName);
    document["totals"] = Json::object();
    document["totals"]["before"] = TotalsJson(comparison.before, false);
    document["totals"]["after"] = TotalsJson(comparison.after, false);
    document["totals"]["change"] = change(comparison.before, comparison.after);
    // Adds to the object that already holds before, after and change, so it has to run after these
    // are set.
    AddProgramTotalsJson(comparison.program, document["totals"]);
    if (!comparison.program.inBaseline) {
        // A baseline written before constants were reported: their figure before is not known.
        document["totals"]["before"]["constantsSize"] = nullptr;
        // A difference from an unknown figure is unknown too. Both nulls replace numbers written
        // above, so these lines must come after them; the project's own figure stays.
        document["totals"]["change"]["constantsSize"] = nullptr;
    }
    document["units"] = Json::array();
    for (const UnitChange& unit : comparison.units) {
        Json json = Json::object();
        json["name"] = JsonText(unit.name);
        json["before"] = TotalsJson(unit.before, false);
        json["after"] = TotalsJson(unit.after, false);
        json["change"] = change(unit.before, unit.after);
        // The same rule as for the totals: without it a unit would show constants of 0 before and
        // a growth that nobody measured.
        if (!comparison.program.inBaseline) {
            json["before"]["constantsSize"] = nullptr;
            json["change"]["constantsSize"] = nullptr;
        }
        document["units"].push_back(std::move(json));
    }
    // The reference is used for the lists that follow, so `document` gets no new key until the
    // last of them is filled.
    Json& variables = document["variables"] = Json::object();
    variables["added"] = Json::array();
    for (const BuildVariable& v : comparison.added) variables["added"].push_back(variable(v));
    variables["removed"] = Json::array();
    for (const BuildVariable& v : comparison.removed) variables["removed"].push_back(variable(v));
    // A resized or moved variable: as it is now, with the field that changed as before and after.
    auto changes = [&](const char* list, const std::vector<VariableChange>& changed, const char* field,
                       std::uint32_t BuildVariable::*value) {
        // The array is created before the loop, so the key exists even when no variable changed.
        Json& entries = variables[list] = Json::array();
        for (const VariableChange& c : changed) {
            Json json = variable(c.after);
            // The plain field gives way to two: a size of 2 that became 4 is written as
            // "sizeBefore": 2 and "sizeAfter": 4, without "size". The address of a resized
            // variable is the project's.
            json.erase(field);
            json[std::string(field) + "Before"] = c.before.*value;
            json[std::string(field) + "After"] = c.after.*value;
            entries.push_back(std::move(json));
        }
    };
    changes("resized", comparison.resized, "size", &BuildVariable::size);
    changes("moved", comparison.moved, "address", &BuildVariable::address);
    variables["reowned"] = Json::array();
    for (const VariableChange& c : comparison.reowned) {
        Json json = Json::object();
        json["name"] = JsonText(c.after.name);
        json["before"] = variable(c.before);
        json["after"] = variable(c.after);
        // Both sides have the same name, as they were paired by it, so it stands once beside them
        // and is taken out of each.
        json["before"].erase("name");
        json["after"].erase("name");
        variables["reowned"].push_back(std::move(json));
    }
    AddProgramComparisonJson(comparison.program, document);
    // The fill of the chip where both builds' logs give it: null otherwise.
    Json& fill = document["fill"] = Json(nullptr);
    for (const FillChange& memory : FillChanges(comparison.capacityBefore, comparison.capacityAfter)) {
        // The null turns into an object with the first memory that can be compared, so a reader
        // can test for null instead of for an empty object.
        if (fill.is_null()) fill = Json::object();
        auto side = [&](std::uint64_t used, std::uint64_t available, unsigned percent) {
            Json json = Json::object();
            json["used"] = used;
            json["available"] = available;
            json["percent"] = percent;
            return json;
        };
        // Any memory not called "RAM" goes under "rom"; a further kind would overwrite that entry.
        Json& entry = fill[memory.what == "RAM" ? "ram" : "rom"] = Json::object();
        entry["unit"] = memory.unit;
        entry["before"] = side(memory.usedBefore, memory.availableBefore, memory.percentBefore);
        entry["after"] = side(memory.usedAfter, memory.availableAfter, memory.percentAfter);
    }
    // The stack's worst of each build: null for a side without one.
    auto stack = [](const std::optional<StackTotals>& totals) {
        // Returns a Json null and not a bare nullptr, since each return of the lambda must have
        // the same type.
        if (!totals) return Json(nullptr);
        Json json = Json::object();
        json["unit"] = totals->unit == StackUnit::Levels ? "levels" : "bytes";
        // Both branches are wrapped in Json because the conditional operator needs a common type.
        // Null means that the capacity is not known, which differs from 0.
        json["capacity"] = totals->capacity ? Json(*totals->capacity) : Json(nullptr);
        json["worst"] = totals->worst.value;
        json["certainty"] = std::string(StackCertaintyKey(totals->worst.certainty));
        json["boundWithAddressTaken"] =
            totals->worst.withAddressTaken ? Json(*totals->worst.withAddressTaken) : Json(nullptr);
        return json;
    };
    // The object is written in either case, with null for a side without figures. Unlike the CSV,
    // it therefore keeps a baseline's stack even where the project has none.
    Json& stackChange = document["stack"] = Json::object();
    stackChange["before"] = stack(comparison.stackBefore);
    stackChange["after"] = stack(comparison.stackAfter);
    WriteJsonDocument(document, out);
}

}  // namespace kavrel
