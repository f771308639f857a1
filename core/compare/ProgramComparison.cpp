// What changed in program memory between two builds: routines and constants paired, added, removed, resized.
#include "core/compare/ProgramComparison.h"

#include "core/compare/ItemPairing.h"

#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"

namespace kavrel {

namespace {

std::string SignedText(std::int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

std::int64_t Change(std::uint64_t before, std::uint64_t after) {
    return std::int64_t(after) - std::int64_t(before);
}

std::vector<BuildProgramItem> ItemsOf(const std::vector<ProgramRow>& rows) {
    std::vector<BuildProgramItem> items;
    items.reserve(rows.size());
    for (const ProgramRow& row : rows)
        items.push_back(
            BuildProgramItem{std::string(row.Unit), std::string(row.Name), row.Size, row.Address});
    return items;
}

const std::vector<std::string> ItemHeader = {"Name", "Size", "Address", "Unit/Module"};
std::vector<std::string> ItemCells(const BuildProgramItem& item) {
    return {item.Name, ProgramSizeText(item.Size), ProgramAddressText(item.Address), item.Unit};
}

// The change of a size, "-" where one of them is unknown.
std::string SizeChangeText(const ProgramItemChange& c) {
    return c.Before.Size && c.After.Size ? SignedText(Change(*c.Before.Size, *c.After.Size)) : "-";
}

Json OptionalJson(const std::optional<std::uint64_t>& value) { return value ? Json(*value) : Json(nullptr); }

const std::vector<std::string> ResizedHeader = {"Name", "Unit/Module", "Size before", "Size after", "Change"};
std::vector<std::string> ResizedCells(const ProgramItemChange& c) {
    return {c.After.Name, c.After.Unit, ProgramSizeText(c.Before.Size), ProgramSizeText(c.After.Size),
            SizeChangeText(c)};
}

const char* const NotInBaseline =
    "Routines and constants were not in the baseline (a JSON report written before they were "
    "reported): only the variables are compared.";

}  // namespace

BuildProgramMemory ProgramMemoryOfBuild(const AnalysisTables& tables, DeviceFamily projectFamily) {
    BuildProgramMemory memory;
    for (auto [table, items] : {std::pair{ProgramTable::Routines, &memory.Routines},
                                std::pair{ProgramTable::Constants, &memory.Constants}}) {
        std::vector<ProgramRow> rows = ProgramRowsOf(tables, table, AllUnits);
        SortProgramRows(rows, ProgramOrder::Name);
        *items = ItemsOf(rows);
    }
    const ProgramMemoryUse use = ProgramMemoryOf(tables, projectFamily);
    memory.RomUsed = use.RomUsed;
    memory.RomUnit = std::string(use.RomUnit);
    return memory;
}

std::vector<BuildProgramItem> InViewOrder(std::vector<BuildProgramItem> items) {
    std::vector<ProgramRow> rows;
    rows.reserve(items.size());
    for (const BuildProgramItem& item : items)
        rows.push_back(ProgramRow{item.Name, item.Unit, item.Size, item.Address});
    SortProgramRows(rows, ProgramOrder::Name);
    return ItemsOf(rows);
}

ProgramItemChanges CompareProgramItems(const std::vector<BuildProgramItem>& baseline,
                                       const std::vector<BuildProgramItem>& project) {
    ProgramItemChanges changes;
    // Unit and name first; then a name unique among the leftovers of each side (the same item
    // in another unit/module). Either way only a new size is a change.
    auto key = [](const BuildProgramItem& item) {
        return std::to_string(item.Unit.size()) + ':' + item.Unit + item.Name;
    };
    const ItemPairing pairing =
        PairItems(baseline, project, key, [](const BuildProgramItem& item) { return item.Name; });
    for (const auto* pairs : {&pairing.byKey, &pairing.byName}) {
        for (const auto& [i, j] : *pairs) {
            if (baseline[i].Size != project[j].Size)
                changes.Resized.push_back(ProgramItemChange{baseline[i], project[j]});
        }
    }
    for (std::size_t i : pairing.removed) changes.Removed.push_back(baseline[i]);
    for (std::size_t j : pairing.added) changes.Added.push_back(project[j]);
    return changes;
}

bool ProgramComparison::NothingChanged() const {
    return InBaseline && Routines.Empty() && Constants.Empty() && RomBefore == RomAfter;
}

std::optional<std::int64_t> ProgramComparison::RomGrowth() const {
    if (!RomBefore || !RomAfter) return std::nullopt;
    return Change(*RomBefore, *RomAfter);
}

ProgramComparison CompareProgramMemory(const std::optional<BuildProgramMemory>& baseline,
                                       const BuildProgramMemory& project) {
    ProgramComparison comparison;
    comparison.RomAfter = project.RomUsed;
    comparison.RomUnit = project.RomUnit;
    if (!baseline) {
        comparison.InBaseline = false;
        return comparison;
    }
    // Figures in two units (a baseline of another family) are not compared.
    if (baseline->RomUnit == project.RomUnit) comparison.RomBefore = baseline->RomUsed;
    comparison.Routines = CompareProgramItems(baseline->Routines, project.Routines);
    comparison.Constants = CompareProgramItems(baseline->Constants, project.Constants);
    return comparison;
}

std::vector<std::vector<std::string>> ProgramTotalsRows(const ProgramComparison& comparison) {
    auto text = [](const std::optional<std::uint64_t>& value) {
        return value ? std::to_string(*value) : std::string("-");
    };
    const std::optional<std::int64_t> growth = comparison.RomGrowth();
    const std::string label =
        comparison.RomUnit.empty() ? std::string("ROM used") : "ROM used (" + comparison.RomUnit + ")";
    return {
        {label, text(comparison.RomBefore), text(comparison.RomAfter), growth ? SignedText(*growth) : "-"}};
}

std::vector<std::string> ProgramComparisonSections(const ProgramComparison& comparison, TableLayout table) {
    std::vector<std::string> lines;
    if (!comparison.InBaseline) {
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
         {std::pair{"Routines", &comparison.Routines}, std::pair{"Constants", &comparison.Constants}}) {
        // Named, not bound: a lambda below uses them.
        const char* const what = entry.first;
        const auto* const changes = entry.second;
        auto items = [&](const char* verb, const std::vector<BuildProgramItem>& list) {
            if (list.empty()) return;
            std::vector<std::vector<std::string>> rows;
            for (const BuildProgramItem& item : list) rows.push_back(ItemCells(item));
            section(std::string(what) + " " + verb, table(ItemHeader, rows, {false, true, false, false}));
        };
        items("added", changes->Added);
        items("removed", changes->Removed);
        if (!changes->Resized.empty()) {
            std::vector<std::vector<std::string>> rows;
            for (const ProgramItemChange& change : changes->Resized) rows.push_back(ResizedCells(change));
            section(std::string(what) + " resized",
                    table(ResizedHeader, rows, {false, false, true, true, true}));
        }
    }
    return lines;
}

void WriteProgramComparisonCsv(const ProgramComparison& comparison, std::ostream& out) {
    if (!comparison.InBaseline) {
        out << "\r\n";
        WriteCsvLine({"Note"}, out);
        WriteCsvLine({NotInBaseline}, out);
    }
    for (const auto& entry :
         {std::pair{"routine", &comparison.Routines}, std::pair{"constant", &comparison.Constants}}) {
        // Named, not bound: a lambda below uses them.
        const char* const what = entry.first;
        const auto* const changes = entry.second;
        auto items = [&](const char* verb, const std::vector<BuildProgramItem>& list) {
            out << "\r\n";
            std::vector<std::string> header = ItemHeader;
            header[0] = std::string(verb) + " " + what;
            WriteCsvLine(header, out);
            for (const BuildProgramItem& item : list) WriteCsvLine(ItemCells(item), out);
        };
        items("Added", changes->Added);
        items("Removed", changes->Removed);
        out << "\r\n";
        std::vector<std::string> header = ResizedHeader;
        header[0] = std::string("Resized ") + what;
        WriteCsvLine(header, out);
        for (const ProgramItemChange& change : changes->Resized) WriteCsvLine(ResizedCells(change), out);
    }
}

void AddProgramTotalsJson(const ProgramComparison& comparison, Json& totals) {
    auto value = [](const std::optional<std::uint64_t>& figure) {
        return figure ? Json(*figure) : Json(nullptr);
    };
    totals["before"]["romUsed"] = value(comparison.RomBefore);
    totals["after"]["romUsed"] = value(comparison.RomAfter);
    const std::optional<std::int64_t> growth = comparison.RomGrowth();
    totals["change"]["romUsed"] = growth ? Json(*growth) : Json(nullptr);
    totals["romUnit"] = comparison.RomUnit.empty() ? Json(nullptr) : Json(comparison.RomUnit);
}

void AddProgramComparisonJson(const ProgramComparison& comparison, Json& document) {
    auto item = [](const BuildProgramItem& programItem) {
        Json json = Json::object();
        json["name"] = JsonText(programItem.Name);
        json["size"] = OptionalJson(programItem.Size);
        json["address"] = programItem.Address ? Json(*programItem.Address) : Json(nullptr);
        json["unit"] = JsonText(programItem.Unit);
        return json;
    };
    for (auto [key, changes] :
         {std::pair{"routines", &comparison.Routines}, std::pair{"constants", &comparison.Constants}}) {
        if (!comparison.InBaseline) {
            document[key] = nullptr;
            continue;
        }
        Json json = Json::object();
        json["added"] = Json::array();
        for (const BuildProgramItem& added : changes->Added) json["added"].push_back(item(added));
        json["removed"] = Json::array();
        for (const BuildProgramItem& removed : changes->Removed) json["removed"].push_back(item(removed));
        json["resized"] = Json::array();
        // As it is now, with its size before and after.
        for (const ProgramItemChange& c : changes->Resized) {
            Json resized = item(c.After);
            resized.erase("size");
            resized["sizeBefore"] = OptionalJson(c.Before.Size);
            resized["sizeAfter"] = OptionalJson(c.After.Size);
            json["resized"].push_back(std::move(resized));
        }
        document[key] = std::move(json);
    }
}

}  // namespace kavrel
