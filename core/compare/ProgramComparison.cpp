// What changed in program memory between two builds: routines and constants paired, added, removed, resized.
#include "core/compare/ProgramComparison.h"

#include "core/compare/ItemPairing.h"

#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"

namespace kavrel {

namespace {

// Only a growth needs its sign added, since std::to_string already writes the minus: 5 gives "+5",
// -3 gives "-3" and 0 stays "0".
std::string SignedText(std::int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

// Both figures become signed before the subtraction, so a shrink comes out negative instead of
// wrapping round: 100 to 60 gives -40. This holds for figures below 2^63.
std::int64_t Change(std::uint64_t before, std::uint64_t after) {
    return std::int64_t(after) - std::int64_t(before);
}

// Copies the names into strings of the items' own, keeping the order of the rows. The fields are
// filled by position, unit before name here, while a ProgramRow takes its name first.
std::vector<BuildProgramItem> ItemsOf(const std::vector<ProgramRow>& rows) {
    std::vector<BuildProgramItem> items;
    items.reserve(rows.size());
    for (const ProgramRow& row : rows)
        items.push_back(
            BuildProgramItem{std::string(row.unit), std::string(row.name), row.size, row.address});
    return items;
}

// The columns must stay in the order of ItemCells. The CSV writer replaces the first heading, so
// the name has to remain in column 0.
const std::vector<std::string> ItemHeader = {"Name", "Size", "Address", "Unit/Module"};
std::vector<std::string> ItemCells(const BuildProgramItem& item) {
    return {item.name, ProgramSizeText(item.size), ProgramAddressText(item.address), item.unit};
}

// The change of a size, "-" where one of them is unknown.
std::string SizeChangeText(const ProgramItemChange& c) {
    // This tests whether a size is known, not its value: a known 0 growing to 12 still gives
    // "+12".
    return c.before.size && c.after.size ? SignedText(Change(*c.before.size, *c.after.size)) : "-";
}

// An unknown figure becomes null, which keeps it apart from a known 0.
Json OptionalJson(const std::optional<std::uint64_t>& value) { return value ? Json(*value) : Json(nullptr); }

const std::vector<std::string> ResizedHeader = {"Name", "Unit/Module", "Size before", "Size after", "Change"};
// Name and unit are the project's, so an item paired by name alone appears under its new unit.
std::vector<std::string> ResizedCells(const ProgramItemChange& c) {
    return {c.after.name, c.after.unit, ProgramSizeText(c.before.size), ProgramSizeText(c.after.size),
            SizeChangeText(c)};
}

const char* const NotInBaseline =
    "Routines and constants were not in the baseline (a JSON report written before they were "
    "reported): only the variables are compared.";

}  // namespace

// Builds one side of the comparison from the analysis tables: both item lists over all units,
// sorted by name, and the ROM figure.
BuildProgramMemory ProgramMemoryOfBuild(const AnalysisTables& tables, DeviceFamily projectFamily) {
    BuildProgramMemory memory;
    // Each pair carries a pointer to a member of memory, so the assignment at the end of the loop
    // body fills that member directly.
    for (auto [table, items] : {std::pair{ProgramTable::Routines, &memory.routines},
                                std::pair{ProgramTable::Constants, &memory.constants}}) {
        std::vector<ProgramRow> rows = ProgramRowsOf(tables, table, AllUnits);
        // The order matters later: pairing matches items with equal keys first come, first served,
        // and the added and removed lists keep the order of these lists.
        SortProgramRows(rows, ProgramOrder::Name);
        *items = ItemsOf(rows);
    }
    // Figure and unit come from the same call and are kept together, because CompareProgramMemory
    // needs the unit to tell whether two figures are comparable.
    const ProgramMemoryUse use = ProgramMemoryOf(tables, projectFamily);
    memory.romUsed = use.romUsed;
    memory.romUnit = std::string(use.romUnit);
    return memory;
}

// Applies the same sort as ProgramMemoryOfBuild to items that are already built. The parameter is
// taken by value and lives until the return, so the rows may refer to its strings until ItemsOf
// has copied them.
std::vector<BuildProgramItem> InViewOrder(std::vector<BuildProgramItem> items) {
    std::vector<ProgramRow> rows;
    rows.reserve(items.size());
    for (const BuildProgramItem& item : items)
        rows.push_back(ProgramRow{item.name, item.unit, item.size, item.address});
    SortProgramRows(rows, ProgramOrder::Name);
    return ItemsOf(rows);
}

ProgramItemChanges CompareProgramItems(const std::vector<BuildProgramItem>& baseline,
                                       const std::vector<BuildProgramItem>& project) {
    ProgramItemChanges changes;
    // Unit and name first; then a name unique among the leftovers of each side (the same item
    // in another unit/module). Either way only a new size is a change.
    auto key = [](const BuildProgramItem& item) {
        // The length in front marks where the unit ends, so different pairs cannot share a key:
        // unit "AB" with name "C" gives "2:ABC", unit "A" with name "BC" gives "1:ABC".
        return std::to_string(item.unit.size()) + ':' + item.unit + item.name;
    };
    const ItemPairing pairing =
        PairItems(baseline, project, key, [](const BuildProgramItem& item) { return item.name; });
    for (const auto* pairs : {&pairing.byKey, &pairing.byName}) {
        // In each pair i is a baseline position and j a project position. Pairs by key come first,
        // so items that changed unit follow at the end of the resized list.
        for (const auto& [i, j] : *pairs) {
            // The sizes are compared as optionals: unknown on both sides is equal, unknown on one
            // side only counts as resized and is shown with "-" as its change. A new address or
            // unit alone is not recorded.
            if (baseline[i].size != project[j].size)
                changes.resized.push_back(ProgramItemChange{baseline[i], project[j]});
        }
    }
    for (std::size_t i : pairing.removed) changes.removed.push_back(baseline[i]);
    for (std::size_t j : pairing.added) changes.added.push_back(project[j]);
    return changes;
}

// A missing baseline is never reported as unchanged. The ROM figures are compared as optionals, so
// two unknown ones are equal, while one known and one unknown count as a change.
bool ProgramComparison::nothingChanged() const {
    return inBaseline && routines.empty() && constants.empty() && romBefore == romAfter;
}

// Gives no value, rather than 0, when either figure is unknown. With both known, 1200 before and
// 1150 after give -50.
std::optional<std::int64_t> ProgramComparison::romGrowth() const {
    if (!romBefore || !romAfter) return std::nullopt;
    return Change(*romBefore, *romAfter);
}

ProgramComparison CompareProgramMemory(const std::optional<BuildProgramMemory>& baseline,
                                       const BuildProgramMemory& project) {
    ProgramComparison comparison;
    // The project's figures are set before the early return, so they can be shown even without a
    // baseline to compare with.
    comparison.romAfter = project.romUsed;
    comparison.romUnit = project.romUnit;
    if (!baseline) {
        // The item lists stay empty on this path, so this flag is what tells "not compared" from
        // "no changes".
        comparison.inBaseline = false;
        return comparison;
    }
    // Figures in two units (a baseline of another family) are not compared.
    if (baseline->romUnit == project.romUnit) comparison.romBefore = baseline->romUsed;
    comparison.routines = CompareProgramItems(baseline->routines, project.routines);
    comparison.constants = CompareProgramItems(baseline->constants, project.constants);
    return comparison;
}

// Returns a single row of label, before, after and change, with "-" for whatever is unknown.
// Figures of 1200 and 1150 give "1200", "1150" and "-50".
std::vector<std::vector<std::string>> ProgramTotalsRows(const ProgramComparison& comparison) {
    auto text = [](const std::optional<std::uint64_t>& value) {
        return value ? std::to_string(*value) : std::string("-");
    };
    const std::optional<std::int64_t> growth = comparison.romGrowth();
    const std::string label =
        comparison.romUnit.empty() ? std::string("ROM used") : "ROM used (" + comparison.romUnit + ")";
    return {
        {label, text(comparison.romBefore), text(comparison.romAfter), growth ? SignedText(*growth) : "-"}};
}

// Each section starts with an empty line, and a table without rows gets no section. A comparison
// without item changes therefore returns no lines, even if the ROM figure changed.
std::vector<std::string> ProgramComparisonSections(const ProgramComparison& comparison, TableLayout table) {
    std::vector<std::string> lines;
    if (!comparison.inBaseline) {
        lines.push_back("");
        lines.push_back(NotInBaseline);
        return lines;
    }
    auto section = [&](const std::string& heading, std::vector<std::string> tableLines) {
        lines.push_back("");
        lines.push_back(heading);
        lines.insert(lines.end(), tableLines.begin(), tableLines.end());
    };
    for (const auto& entry :
         {std::pair{"Routines", &comparison.routines}, std::pair{"Constants", &comparison.constants}}) {
        // Named, not bound: a lambda below uses them.
        const char* const what = entry.first;
        const auto* const changes = entry.second;
        auto items = [&](const char* verb, const std::vector<BuildProgramItem>& list) {
            if (list.empty()) return;
            std::vector<std::vector<std::string>> rows;
            for (const BuildProgramItem& item : list) rows.push_back(ItemCells(item));
            // The flags go by column and must follow ItemHeader: only the size column is true.
            section(std::string(what) + " " + verb, table(ItemHeader, rows, {false, true, false, false}));
        };
        items("added", changes->added);
        items("removed", changes->removed);
        if (!changes->resized.empty()) {
            std::vector<std::vector<std::string>> rows;
            for (const ProgramItemChange& change : changes->resized) rows.push_back(ResizedCells(change));
            section(std::string(what) + " resized",
                    table(ResizedHeader, rows, {false, false, true, true, true}));
        }
    }
    return lines;
}

// Unlike the text sections, every table is written with its header even when it has no rows.
// Without a baseline the note comes first and the tables still follow.
void WriteProgramComparisonCsv(const ProgramComparison& comparison, std::ostream& out) {
    if (!comparison.inBaseline) {
        out << "\r\n";
        WriteCsvLine({"Note"}, out);
        WriteCsvLine({NotInBaseline}, out);
    }
    for (const auto& entry :
         {std::pair{"routine", &comparison.routines}, std::pair{"constant", &comparison.constants}}) {
        // Named, not bound: a lambda below uses them.
        const char* const what = entry.first;
        const auto* const changes = entry.second;
        auto items = [&](const char* verb, const std::vector<BuildProgramItem>& list) {
            out << "\r\n";
            // The header is copied because its first cell is replaced, giving "Added routine" for
            // example, while the shared one must stay as it is for the next table.
            std::vector<std::string> header = ItemHeader;
            header[0] = std::string(verb) + " " + what;
            WriteCsvLine(header, out);
            for (const BuildProgramItem& item : list) WriteCsvLine(ItemCells(item), out);
        };
        items("Added", changes->added);
        items("Removed", changes->removed);
        out << "\r\n";
        std::vector<std::string> header = ResizedHeader;
        header[0] = std::string("Resized ") + what;
        WriteCsvLine(header, out);
        for (const ProgramItemChange& change : changes->resized) WriteCsvLine(ResizedCells(change), out);
    }
}

// Writes into the before, after and change entries of totals. Unknown figures are written as null,
// so the keys are present in either case.
void AddProgramTotalsJson(const ProgramComparison& comparison, Json& totals) {
    auto value = [](const std::optional<std::uint64_t>& figure) {
        return figure ? Json(*figure) : Json(nullptr);
    };
    totals["before"]["romUsed"] = value(comparison.romBefore);
    totals["after"]["romUsed"] = value(comparison.romAfter);
    const std::optional<std::int64_t> growth = comparison.romGrowth();
    totals["change"]["romUsed"] = growth ? Json(*growth) : Json(nullptr);
    totals["romUnit"] = comparison.romUnit.empty() ? Json(nullptr) : Json(comparison.romUnit);
}

void AddProgramComparisonJson(const ProgramComparison& comparison, Json& document) {
    auto item = [](const BuildProgramItem& programItem) {
        Json json = Json::object();
        json["name"] = JsonText(programItem.name);
        json["size"] = OptionalJson(programItem.size);
        json["address"] = programItem.address ? Json(*programItem.address) : Json(nullptr);
        json["unit"] = JsonText(programItem.unit);
        return json;
    };
    for (auto [key, changes] :
         {std::pair{"routines", &comparison.routines}, std::pair{"constants", &comparison.constants}}) {
        if (!comparison.inBaseline) {
            // Null means the items were not compared; an object with three empty arrays means they
            // were compared and nothing changed.
            document[key] = nullptr;
            continue;
        }
        Json json = Json::object();
        // Each array is created before its loop, so an empty list is written as an empty array.
        json["added"] = Json::array();
        for (const BuildProgramItem& added : changes->added) json["added"].push_back(item(added));
        json["removed"] = Json::array();
        for (const BuildProgramItem& removed : changes->removed) json["removed"].push_back(item(removed));
        json["resized"] = Json::array();
        // As it is now, with its size before and after.
        for (const ProgramItemChange& c : changes->resized) {
            // Name, address and unit come from the project's item; its single size is then dropped
            // in favour of the two sizes below.
            Json resized = item(c.after);
            resized.erase("size");
            resized["sizeBefore"] = OptionalJson(c.before.size);
            resized["sizeAfter"] = OptionalJson(c.after.size);
            json["resized"].push_back(std::move(resized));
        }
        document[key] = std::move(json);
    }
}

}  // namespace kavrel
