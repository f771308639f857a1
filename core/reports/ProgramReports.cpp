// The Routines and Constants views as CSV and JSON, and the program-memory figures of the JSON totals.
#include "core/reports/ProgramReports.h"

namespace kavrel {

void WriteProgramCsv(const std::vector<ProgramRow>& rows, std::ostream& out) {
    WriteCsvLine(std::vector<std::string>(ProgramTableHeaders.begin(), ProgramTableHeaders.end()), out);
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
        json["name"] = JsonText(row.Name);
        json["size"] = row.Size;
        json["address"] = row.Address;
        json["unit"] = JsonText(row.Module);
        list.push_back(std::move(json));
    }
    return list;
}

void AddProgramMemoryTotals(const ProgramMemoryUse& use, Json& totals) {
    totals["romUsed"] = use.RomUsed ? Json(*use.RomUsed) : Json(nullptr);
    totals["romUnit"] = use.RomUnit.empty() ? Json(nullptr) : Json(std::string(use.RomUnit));
    totals["constantsSize"] = use.ConstantsSize;
    totals["codeOutsideRoutines"] = use.CodeOutsideRoutines;
}

}  // namespace kavrel
