// The edges of the machine-readable reports: CSV lines, and JSON with the names' Latin-1 bytes as UTF-8.
#pragma once

#include "core/reports/UnitTotals.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// A JSON value whose objects keep their keys in the order they were put in.
using Json = nlohmann::ordered_json;

// CSV field quoting (RFC 4180), bytes kept as they are; fields joined with ",", line ended with CR LF.
std::string CsvField(const std::string& field);
void WriteCsvLine(const std::vector<std::string>& fields, std::ostream& out);

// The program's texts are the listing's bytes, Latin-1; JSON texts are UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);
// None for text that is not UTF-8 or holds a character beyond Latin-1 (U+00FF).
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);
// A JSON string from one of the program's texts.
inline Json JsonText(std::string_view latin1) { return Json(Latin1ToUtf8(latin1)); }

// Writes a document with one key or element per line wherever a value holds objects or arrays,
// and every value that holds none on one line, a blank after each ":" and "," (a variable, a
// totals object, a list of names), so that reports stay short and a line-by-line diff of two of
// them reads well. Ends with "\n".
void WriteJsonDocument(const Json& document, std::ostream& out);

// {"variables", "bytes", "ramInUse", "codeSize", "constantsSize"} of a unit, with "name" first when withName.
Json TotalsJson(const UnitTotals& totals, bool withName);

}  // namespace kavrel
