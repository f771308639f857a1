// The Routines and Constants views as CSV and JSON, and the program-memory figures of the JSON totals.
#include "core/reports/ProgramReports.h"

#include "core/reports/OrderNames.h"
#include "core/text/ByteText.h"

namespace kavrel {

std::optional<ProgramOrder> ProgramOrderFromText(std::string_view text) {
    // The index found is a position in ProgramOrderNames and becomes the enum value as it is, so
    // the names must stand in the order of ProgramOrder's values.
    const std::optional<int> index = OrderIndexFromText(text, ProgramOrderNames);
    return index ? std::optional<ProgramOrder>(ProgramOrderAt(*index)) : std::nullopt;
}

void WriteProgramCsv(const std::vector<ProgramRow>& rows, std::ostream& out) {
    WriteCsvLine(std::vector<std::string>(ProgramTableHeaders.begin(), ProgramTableHeaders.end()), out);
    // One buffer serves all rows: the inner loop overwrites every field before the line is
    // written, so nothing carries over from the row before.
    std::vector<std::string> fields(ProgramColumnCount);
    for (const ProgramRow& row : rows) {
        for (std::size_t c = 0; c < ProgramColumnCount; ++c)
            fields[c] = ProgramCellText(row, ProgramColumn(c));
        WriteCsvLine(fields, out);
    }
}

Json ProgramRowsJson(const std::vector<ProgramRow>& rows) {
    Json list = Json::array();
    for (const ProgramRow& row : rows) {
        Json json = Json::object();
        json["name"] = JsonText(row.name);
        // An unknown size is null rather than 0, so a reader can tell it from a size that is
        // really 0.
        json["size"] = row.size ? Json(*row.size) : Json(nullptr);
        json["address"] = row.address ? Json(*row.address) : Json(nullptr);
        json["unit"] = JsonText(row.unit);
        list.push_back(std::move(json));
    }
    return list;
}

Json ProgramViewJson(const std::string& project, const std::string& device, ProgramTable table,
                     const std::string& unit, ProgramOrder order, const std::vector<ProgramRow>& rows) {
    // The same word is the key of the rows in the document and of their count in the totals.
    const char* const list = table == ProgramTable::Routines ? "routines" : "constants";
    Json document = Json::object();
    document["project"] = JsonText(project);
    document["device"] = JsonText(device);
    document["unit"] = JsonText(unit);
    document["order"] = JsonText(ProgramOrderNames[std::size_t(order)]);
    document[list] = ProgramRowsJson(rows);
    // Sizes of 10, unknown and 30 give a "size" of 40, an "unknownSizes" of 1 and a row count of
    // 3.
    std::uint64_t size = 0, unknown = 0;
    for (const ProgramRow& row : rows) {
        if (row.size)
            size += *row.size;
        else
            ++unknown;
    }
    // `totals` refers into the document, so the assignments below fill the document itself.
    Json& totals = document["totals"] = Json::object();
    totals[list] = rows.size();
    totals["size"] = size;
    // The rows whose size is unknown, left out of "size"; only where there are some.
    if (unknown != 0) totals["unknownSizes"] = unknown;
    return document;
}

// Writes its keys into the caller's object and leaves the other keys there alone.
// "routinesOfUnknownSize" appears only when it is not zero, so readers must take its absence as
// none.
void AddProgramMemoryTotals(const ProgramMemoryUse& use, Json& totals) {
    totals["romUsed"] = use.romUsed ? Json(*use.romUsed) : Json(nullptr);
    totals["romUnit"] = use.romUnit.empty() ? Json(nullptr) : Json(std::string(use.romUnit));
    totals["codeOutsideRoutines"] = use.codeOutsideRoutines;
    if (use.routinesOfUnknownSize != 0) totals["routinesOfUnknownSize"] = use.routinesOfUnknownSize;
}

}  // namespace kavrel
