// The JSON report of a unit's variables: written by kavrel-report, read back as a comparison's baseline.
#include "core/reports/ReportJson.h"

#include "core/listing/Capacity.h"
#include "core/listing/ProgramMemory.h"
#include "core/reports/CapacityTexts.h"
#include "core/reports/ProgramReports.h"
#include "core/reports/ProgramRows.h"
#include "core/text/ByteText.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace kavrel {

namespace {

// Builds the JSON report of a unit's variables, routines and constants, and reads such a report
// back for a comparison. Writing runs from ReportJsonDocument to WriteJsonDocument; reading runs
// from ReadReportJson to ContentOf, which checks required members and throws ReportJsonError at
// the first that does not fit. The keys are spelled out on both sides, so a key renamed in one
// must be renamed in the other. Parts added to the format later are optional when read, so that
// older reports still load.
Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : JsonText(text); }

// A baseline is read into nlohmann's plain JSON: its objects are trees, so a member that holds a
// deeply nested value is never copied while the object grows (the ordered form copies a member
// whose key cannot move, one level of the machine stack per level of nesting).
using ReadJson = nlohmann::json;

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is for users.
std::string ReasonOf(const ReadJson::exception& error) {
    std::string reason = error.what();
    if (auto bracket = reason.find("] "); bracket != std::string::npos) reason.erase(0, bracket + 2);
    return reason;
}

// Returns the error instead of throwing it, so that the throw stays visible where the check fails.
ReportJsonError Shape(const std::string& reason) {
    return ReportJsonError(ReportJsonError::Kind::WrongShape, reason);
}

// A member of a JSON object, or the error that says what is missing.
const ReadJson& Member(const ReadJson& object, const char* key, const std::string& where) {
    auto found = object.find(key);
    if (found == object.end()) throw Shape(where + "has no \"" + key + "\"");
    return *found;
}

std::string TextMember(const ReadJson& object, const char* key, const std::string& where) {
    const ReadJson& value = Member(object, key, where);
    std::optional<std::string> text;
    if (value.is_string()) text = Utf8ToLatin1(value.get_ref<const std::string&>());
    if (!text) throw Shape(where + "has a \"" + key + "\" that is not a text of Latin-1 characters");
    return *text;
}

std::uint64_t NumberMember(const ReadJson& object, const char* key, const std::string& where,
                           std::uint64_t limit = UINT64_MAX) {
    const ReadJson& value = Member(object, key, where);
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > limit) {
        throw Shape(where + "has a \"" + key + "\" that is not a whole number from 0 to " +
                    std::to_string(limit));
    }
    return value.get<std::uint64_t>();
}

// A report nests its lists and objects three deep (the document, a list, its entries). Values
// nested much deeper are no report, and each level would cost the parse a value of its own: they
// are refused before the parse, by a look at the brackets outside the texts.
constexpr int MostNesting = 16;

void CheckNesting(std::string_view text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A text: up to its closing quote, a backslash taking the character after it along.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > MostNesting)
                throw Shape("it nests lists and objects more than " + std::to_string(MostNesting) +
                            " deep (a report nests them three deep)");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

// The routines and constants of a report written since they were reported, and its ROM used.
void ReadProgramMemory(const ReadJson& document, ReportJsonContent& content) {
    const bool routines = document.contains("routines"), constants = document.contains("constants");
    if (!routines && !constants) return;
    if (!routines || !constants)
        throw Shape(std::string("it has \"") + (routines ? "routines" : "constants") + "\" without \"" +
                    (routines ? "constants" : "routines") + "\"");
    content.hasProgramMemory = true;
    for (auto [key, label, items] : {std::tuple{"routines", "routine", &content.routines},
                                     std::tuple{"constants", "constant", &content.constants}}) {
        const ReadJson& list = document[key];
        if (!list.is_array()) throw Shape(std::string("its \"") + key + "\" is not a list");
        items->reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string where = std::string("its ") + label + " " + std::to_string(i + 1) + " ";
            if (!list[i].is_object()) throw Shape(where + "is not an object");
            // A size or address that the listing did not give is null.
            auto known = [&](const char* member, std::uint64_t limit) -> std::optional<std::uint64_t> {
                if (const auto found = list[i].find(member); found != list[i].end() && found->is_null())
                    return std::nullopt;
                return NumberMember(list[i], member, where, limit);
            };
            const std::optional<std::uint64_t> address = known("address", UINT32_MAX);
            items->push_back(ReportProgramItem{
                TextMember(list[i], "name", where), TextMember(list[i], "unit", where),
                known("size", UINT64_MAX),
                address ? std::optional<std::uint32_t>(std::uint32_t(*address)) : std::nullopt});
        }
    }
    const auto totals = document.find("totals");
    if (totals == document.end() || !totals->is_object()) return;
    const auto romUsed = totals->find("romUsed");
    if (romUsed == totals->end() || romUsed->is_null()) return;
    content.romUsed = NumberMember(*totals, "romUsed", "its totals ");
    content.romUnit = TextMember(*totals, "romUnit", "its totals ");
}

ReportJsonContent ContentOf(const ReadJson& document) {
    if (!document.is_object()) throw Shape("it is not an object");
    ReportJsonContent content;
    content.unit = TextMember(document, "unit", "it ");
    const ReadJson& variables = Member(document, "variables", "it ");
    const ReadJson& unitTotals = Member(document, "unitTotals", "it ");
    if (!variables.is_array()) throw Shape("its \"variables\" is not a list");
    if (!unitTotals.is_array()) throw Shape("its \"unitTotals\" is not a list");

    content.variables.reserve(variables.size());
    for (std::size_t i = 0; i < variables.size(); ++i) {
        const ReadJson& variable = variables[i];
        const std::string where = "its variable " + std::to_string(i + 1) + " ";
        if (!variable.is_object()) throw Shape(where + "is not an object");
        VariableItem item;
        item.name = TextMember(variable, "name", where);
        item.size = std::uint32_t(NumberMember(variable, "size", where, UINT32_MAX));
        item.address = std::uint32_t(NumberMember(variable, "address", where, UINT32_MAX));
        item.unit = TextMember(variable, "unit", where);
        // The report shows the procedure less one leading "_"; put one back so that the table's
        // order, which compares the shown text, sees the same text again.
        const std::string procedure = TextMember(variable, "procedure", where);
        item.routine = StartsWith(procedure, "_") ? "_" + procedure : procedure;
        content.variables.push_back(std::move(item));
    }
    content.unitTotals.reserve(unitTotals.size());
    for (std::size_t i = 0; i < unitTotals.size(); ++i) {
        const ReadJson& entry = unitTotals[i];
        const std::string where = "its unit total " + std::to_string(i + 1) + " ";
        if (!entry.is_object()) throw Shape(where + "is not an object");
        content.unitTotals.push_back(
            UnitTotals{TextMember(entry, "name", where), NumberMember(entry, "variables", where),
                       NumberMember(entry, "bytes", where), NumberMember(entry, "ramInUse", where),
                       NumberMember(entry, "codeSize", where)});
        // Written since constants were reported; an older report has none.
        if (entry.contains("constantsSize"))
            content.unitTotals.back().constantsSize = NumberMember(entry, "constantsSize", where);
        // Written only where some routine's size was not known.
        if (entry.contains("routinesOfUnknownSize"))
            content.unitTotals.back().routinesOfUnknownSize =
                NumberMember(entry, "routinesOfUnknownSize", where);
    }
    ReadProgramMemory(document, content);
    const auto order = document.find("order");
    if (order != document.end() && order->is_string())
        content.order = Utf8ToLatin1(order->get_ref<const std::string&>()).value_or("");
    // The build log and the working registers: absent from reports written before they were read.
    if (const auto log = document.find("buildLog"); log != document.end()) {
        try {
            content.buildLog = BuildLogFromJson(*log);
        } catch (const std::runtime_error& error) {
            throw Shape(std::string("its ") + error.what());
        }
    }
    if (const auto totals = document.find("totals");
        totals != document.end() && totals->is_object() && totals->contains("ramInWorkingRegisters")) {
        content.ramInWorkingRegisters = NumberMember(*totals, "ramInWorkingRegisters", "its \"totals\" ");
    }
    try {
        content.stack = StackTotalsFromJson(document);
    } catch (const std::runtime_error& error) {
        throw Shape(std::string("its ") + error.what());
    }
    return content;
}

// The totals' program memory: the shown unit's constants, as its code size; the program's ROM
// used and the code outside its routines, which belong to no unit.
void AddProgramMemory(const ReportJsonSource& source, Json& totals) {
    const UnitTotals* shown = source.unitTotals.find(source.unit);
    totals["constantsSize"] = shown ? shown->constantsSize : 0;
    AddProgramMemoryTotals(ProgramMemoryOf(source.listing.tables, source.discovery.family), totals);
}

}  // namespace

Json ReportJsonDocument(const ReportJsonSource& source) {
    const DiscoveryResult& discovered = source.discovery;
    Json document = Json::object();
    document["project"] = JsonText(source.projectFileName);
    document["device"] = JsonText(discovered.project.deviceName);
    document["compilerFolder"] = TextOrNull(discovered.compilerFolder);
    document["buildLog"] = BuildLogJson(source.buildLog);
    document["unit"] = JsonText(source.unit);
    document["order"] = JsonText(VariableOrderNames[static_cast<std::size_t>(source.order)]);
    Json& units = document["units"] = Json::array();
    for (const std::string& unit : source.listing.unitList) units.push_back(JsonText(unit));
    Json& variables = document["variables"] = Json::array();
    std::uint64_t bytes = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(source.rows.size());
    for (const VariableRow& row : source.rows) {
        const VariableItem& variable = *row.variable;
        Json json = Json::object();
        json["name"] = JsonText(variable.name);
        json["size"] = variable.size;
        json["address"] = variable.address;
        json["unit"] = JsonText(variable.unit);
        json["procedure"] = JsonText(RoutineText(variable.routine));
        json["overlaid"] = row.overlaidPercent ? Json(*row.overlaidPercent) : Json(nullptr);
        variables.push_back(std::move(json));
        bytes += variable.size;
        ranges.emplace_back(variable.address, std::uint64_t(variable.address) + variable.size);
    }
    // Distinct addresses that the shown variables occupy, those of "_Unknown__" included.
    std::sort(ranges.begin(), ranges.end());
    DistinctAddressCounter distinct;
    for (const auto& [begin, end] : ranges) distinct.add(begin, end);
    Json& totals = document["totals"] = Json::object();
    totals["variables"] = source.rows.size();
    totals["bytes"] = bytes;
    totals["addressesInUse"] = distinct.count();
    // RAM in use and code of the shown unit, by the one definition the unit totals use.
    const UnitTotals* shown = source.unitTotals.find(source.unit);
    totals["ramInUse"] = shown ? shown->ramInUse : 0;
    // Of those, the addresses in the device's working registers, which the compiler counts apart.
    totals["ramInWorkingRegisters"] =
        shown ? RamInWorkingRegisters(source.listing.tables, discovered.family, source.unit) : 0;
    totals["codeSize"] = shown ? shown->codeSize : 0;
    AddProgramMemory(source, totals);
    Json& unitRows = document["unitTotals"] = Json::array();
    for (const UnitTotals& unit : source.unitTotals.rows()) unitRows.push_back(TotalsJson(unit, true));
    for (ProgramTable table : {ProgramTable::Routines, ProgramTable::Constants}) {
        std::vector<ProgramRow> rows = ProgramRowsOf(source.listing.tables, table, source.unit);
        SortProgramRows(rows, ProgramOrder::Name);
        document[table == ProgramTable::Routines ? "routines" : "constants"] = ProgramRowsJson(rows);
    }
    document["stack"] = source.callGraph ? StackJson(*source.callGraph) : Json(nullptr);
    return document;
}

void WriteReportJson(const ReportJsonSource& source, std::ostream& out) {
    // The document is complete before writing starts, so an exception while it is built leaves the
    // stream untouched.
    WriteJsonDocument(ReportJsonDocument(source), out);
}

ReportJsonContent ReadReportJson(std::string_view text) {
    CheckNesting(text);
    ReadJson document;
    try {
        document = ReadJson::parse(text.begin(), text.end());
    } catch (const ReadJson::exception& error) {
        // A syntax error, and also a number beyond what a double holds ("1e400").
        throw ReportJsonError(ReportJsonError::Kind::NotJson, ReasonOf(error));
    }
    try {
        return ContentOf(document);
    } catch (const ReadJson::exception& error) {
        // Whatever the checks above let through to the library is a shape it cannot read.
        throw Shape(ReasonOf(error));
    }
}

}  // namespace kavrel
