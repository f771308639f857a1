// The edges of the machine-readable reports: CSV lines, and JSON with the names' Latin-1 bytes as UTF-8.
#include "core/reports/ReportFormats.h"

namespace kavrel {

// Text that needs no quotes comes back unchanged; otherwise it is wrapped in quotes and each quote
// inside is doubled, so a"b becomes "a""b".
std::string CsvField(const std::string& field) {
    // Blanks at either end are quoted too, since a reader that trims bare fields would lose them.
    // front() and back() are undefined on an empty string, hence the check before them.
    bool quote = field.find_first_of(",\"\r\n") != std::string::npos ||
                 (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void WriteCsvLine(const std::vector<std::string>& fields, std::ostream& out) {
    for (std::size_t column = 0; column < fields.size(); ++column) {
        if (column) out << ',';
        out << CsvField(fields[column]);
    }
    // The CR is written explicitly, so a stream in Windows text mode would turn this into CR CR
    // LF. An empty list of fields still gives a line end.
    out << "\r\n";
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char byte : latin1) {
        // Where char is signed, a byte such as 0xE9 is negative and would pass the ASCII test
        // below without this cast.
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            // The top two bits go into the lead byte and the low six into the next: 0xE9 becomes
            // C3 A9.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            latin1 += static_cast<char>(c);
            continue;
        }
        // Latin-1 beyond ASCII is exactly the two-byte sequences C2 80 to C3 BF.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // The reverse of Latin1ToUtf8: C3 A9 gives 0xC0 | 0x29 = 0xE9.
        latin1 += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
        // Steps over the continuation byte, which would be refused if taken as a lead byte.
        ++i;
    }
    return latin1;
}

namespace {

// Looks one level down only. Empty lists and objects give false, so WriteValue puts them on one
// line as [] or {}.
bool HoldsStructure(const Json& value) {
    if (!value.is_structured()) return false;
    for (const Json& child : value) {
        if (child.is_structured()) return true;
    }
    return false;
}

void WriteValue(const Json& value, std::ostream& out, int depth) {
    if (!HoldsStructure(value)) {
        if (!value.is_structured()) {
            // Strict handling throws on text that is not valid UTF-8, so Latin-1 texts must pass
            // through JsonText first.
            out << value.dump(-1, ' ', false, Json::error_handler_t::strict);
            return;
        }
        // On one line, with a blank after every ":" and ",".
        const bool object = value.is_object();
        out << (object ? '{' : '[');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out << ", ";
            first = false;
            if (object) out << Json(it.key()).dump() << ": ";
            out << it.value().dump(-1, ' ', false, Json::error_handler_t::strict);
        }
        out << (object ? '}' : ']');
        return;
    }
    // Children stand two blanks deeper than the closing bracket, which returns to this value's own
    // depth.
    const std::string indent(std::size_t(depth + 1) * 2, ' ');
    const bool object = value.is_object();
    out << (object ? '{' : '[');
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        out << (first ? "\n" : ",\n") << indent;
        first = false;
        if (object) out << Json(it.key()).dump() << ": ";
        WriteValue(it.value(), out, depth + 1);
    }
    out << '\n' << std::string(std::size_t(depth) * 2, ' ') << (object ? '}' : ']');
}

}  // namespace

Json TotalsJson(const UnitTotals& totals, bool withName) {
    Json json = Json::object();
    // Json keeps insertion order, so the name must be put in before the figures to come first.
    if (withName) json["name"] = JsonText(totals.name);
    json["variables"] = totals.variables;
    json["bytes"] = totals.bytes;
    json["ramInUse"] = totals.ramInUse;
    json["codeSize"] = totals.codeSize;
    json["constantsSize"] = totals.constantsSize;
    // Only where some routine's size is not known: the reports of every other listing stay as they were.
    if (totals.routinesOfUnknownSize != 0) json["routinesOfUnknownSize"] = totals.routinesOfUnknownSize;
    return json;
}

void WriteJsonDocument(const Json& document, std::ostream& out) {
    WriteValue(document, out, 0);
    out << '\n';
}

}  // namespace kavrel
