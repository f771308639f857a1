// The memory map as a standalone SVG 1.1 document, for kavrel-report and the map window's "Save as...".
#include "core/map/MemoryMapSvg.h"

#include <algorithm>
#include <charconv>

namespace kavrel {

namespace {

// Geometry in SVG user units (pixels at 100 %).
constexpr int Margin = 16;
constexpr int LabelWidth = 84;
constexpr int BytesWidth = 640;  // a row of any width
constexpr int RowHeight = 26;
constexpr int LegendGap = 28;
constexpr int LegendWidth = 400;
constexpr int LegendLine = 18;
constexpr int HeaderHeight = 78;         // title, totals, offsets above the rows
constexpr std::size_t RowsAtOnce = 512;  // rows laid out per pass: memory stays small on huge maps

// A number with at most one decimal, independent of the C locale.
std::string Num(double value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::string text(buffer, result.ptr);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text;
}

// The name as far as it fits into `width` units at about 6.6 units a character (11 units font).
std::string FittingName(const std::string& name, double width) {
    const std::size_t fits = width < 8 ? 0 : std::size_t((width - 4) / 6.6);
    if (name.size() <= fits) return name;
    if (fits < 3) return {};
    return name.substr(0, fits - 1) + "~";  // the cut shows
}

}  // namespace

std::string XmlText(std::string_view latin1) {
    std::string text;
    text.reserve(latin1.size());
    for (unsigned char c : latin1) {
        switch (c) {
            case '&':
                text += "&amp;";
                break;
            case '<':
                text += "&lt;";
                break;
            case '>':
                text += "&gt;";
                break;
            case '"':
                text += "&quot;";
                break;
            case '\'':
                text += "&apos;";
                break;
            default:
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    text += "\xEF\xBF\xBD";
                } else if (c < 0x80) {
                    text += char(c);
                } else {
                    text += char(0xC0 | (c >> 6));
                    text += char(0x80 | (c & 0x3F));
                }
        }
    }
    return text;
}

void WriteMemoryMapSvg(const MemoryMap& map, const std::string& title, std::ostream& out) {
    const double cell = double(BytesWidth) / map.RowWidth();
    const int mapX = Margin + LabelWidth;
    const int mapY = Margin + HeaderHeight;
    const int legendX = mapX + BytesWidth + LegendGap;
    const std::size_t legendLines = map.Legend().size() + 3;
    const std::uint64_t rowsHeight = std::uint64_t(map.RowCount()) * RowHeight;
    const std::uint64_t height =
        mapY + std::max<std::uint64_t>(rowsHeight, legendLines * LegendLine + 8) + Margin;
    const int width = legendX + LegendWidth + Margin;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
        << width << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n";
    out << "<title>" << XmlText(title) << "</title>\n";
    out << "<defs>\n"
           "<pattern id=\"cells\" width=\""
        << Num(cell) << "\" height=\"8\" patternUnits=\"userSpaceOnUse\" x=\"" << mapX
        << "\"><rect x=\"0\" y=\"0\" width=\"1\" height=\"8\" fill=\"#dddddd\"/></pattern>\n"
           "<pattern id=\"shared\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
           "patternTransform=\"rotate(45)\"><rect x=\"0\" y=\"0\" width=\"2\" height=\"6\" fill=\"#000000\" "
           "fill-opacity=\"0.45\"/></pattern>\n"
           "</defs>\n";
    out << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"#ffffff\"/>\n";
    out << "<g font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" font-size=\"11\" fill=\"#000000\">\n";
    out << "<text x=\"" << Margin << "\" y=\"" << Margin + 16 << "\" font-size=\"16\" font-weight=\"bold\">"
        << XmlText(title) << "</text>\n";
    out << "<text class=\"totals\" x=\"" << Margin << "\" y=\"" << Margin + 38 << "\" font-size=\"12\">"
        << XmlText(TotalsText(map.Totals())) << "</text>\n";

    // Legend, at the right of the rows.
    int y = mapY;
    out << "<g class=\"legend\">\n";
    out << "<text x=\"" << legendX << "\" y=\"" << y + 11 << "\" font-weight=\"bold\">Unit/Module</text>\n";
    y += LegendLine;
    for (const LegendEntry& entry : map.Legend()) {
        out << "<rect x=\"" << legendX << "\" y=\"" << y << "\" width=\"12\" height=\"12\" fill=\""
            << ColourHex(entry.colour) << "\" stroke=\"#555555\" stroke-width=\"0.6\"/>"
            << "<text x=\"" << legendX + 18 << "\" y=\"" << y + 10 << "\">"
            << XmlText((entry.unit.empty() ? std::string("(none)") : entry.unit) + ": " + LegendText(entry))
            << "</text>\n";
        y += LegendLine;
    }
    out << "<rect x=\"" << legendX << "\" y=\"" << y
        << "\" width=\"12\" height=\"12\" fill=\"url(#shared)\" "
           "stroke=\"#555555\" stroke-width=\"0.6\"/><text x=\""
        << legendX + 18 << "\" y=\"" << y + 10
        << "\">Hatched: shared by counted variables (their number)</text>\n";
    out << "</g>\n";

    if (map.Empty()) {
        out << "<text x=\"" << mapX << "\" y=\"" << mapY + 16
            << "\">No variables shown</text>\n</g>\n</svg>\n";
        return;
    }

    // Byte offsets above the rows.
    for (std::uint32_t offset = 0; offset < map.RowWidth(); offset += 8) {
        out << "<text x=\"" << Num(mapX + offset * cell + 2) << "\" y=\"" << mapY - 6
            << "\" fill=\"#666666\" font-family=\"DejaVu Sans Mono, monospace\">+" << offset << "</text>\n";
    }

    for (std::size_t first = 0; first < map.RowCount(); first += RowsAtOnce) {
        const std::size_t end = std::min(map.RowCount(), first + RowsAtOnce);
        out << "<g class=\"rows\">\n";
        for (std::size_t index = first; index < end; ++index) {
            const MapRow row = map.Row(index);
            const std::uint64_t rowY = mapY + std::uint64_t(index) * RowHeight;
            if (row.kind == MapRowKind::Band) {
                out << "<rect class=\"band\" x=\"" << mapX << "\" y=\"" << rowY + 1 << "\" width=\""
                    << BytesWidth << "\" height=\"" << RowHeight - 2
                    << "\" fill=\"#f0f0f0\" stroke=\"#b0b0b0\" stroke-dasharray=\"4 3\"/>"
                    << "<text x=\"" << mapX + BytesWidth / 2 << "\" y=\"" << rowY + RowHeight / 2 + 4
                    << "\" text-anchor=\"middle\" font-style=\"italic\" fill=\"#555555\">"
                    << XmlText(BandText(row.bytes)) << "</text>\n";
            } else {
                out << "<rect class=\"row\" x=\"" << mapX << "\" y=\"" << rowY + 1 << "\" width=\""
                    << BytesWidth << "\" height=\"" << RowHeight - 2
                    << "\" fill=\"url(#cells)\" stroke=\"#c8c8c8\" stroke-width=\"0.8\"/>";
            }
            out << "<text x=\"" << mapX - 6 << "\" y=\"" << rowY + RowHeight / 2 + 4
                << "\" text-anchor=\"end\" font-family=\"DejaVu Sans Mono, monospace\">"
                << XmlText(MapAddressText(row.address)) << "</text>\n";
        }
        out << "</g>\n<g class=\"pieces\">\n";
        for (const MapPiece& piece : map.PiecesInRows(first, end)) {
            const std::uint64_t rowAddress = map.Row(piece.row).address;
            const double laneHeight = double(RowHeight - 4) / piece.lanes;
            const double x = mapX + double(piece.begin - rowAddress) * cell + 1;
            const double w = double(piece.end - piece.begin) * cell - 2;
            const double pieceY =
                double(mapY + std::uint64_t(piece.row) * RowHeight + 2) + piece.lane * laneHeight;
            const VariableItem& variable = *piece.variable;
            out << "<rect class=\"piece\" x=\"" << Num(x) << "\" y=\"" << Num(pieceY) << "\" width=\""
                << Num(w) << "\" height=\"" << Num(std::max(laneHeight - 1, 1.0)) << "\" fill=\""
                << ColourHex(map.ColourOf(variable.Module))
                << "\" stroke=\"#404040\" stroke-width=\"0.6\"><title>";
            const std::vector<std::string> details = map.DetailsOf(variable);
            for (std::size_t i = 0; i < details.size(); ++i) out << (i ? "\n" : "") << XmlText(details[i]);
            out << "</title></rect>";
            const std::string name = laneHeight >= 10 ? FittingName(variable.Name, w) : std::string();
            if (!name.empty()) {
                const double fontSize = std::min(11.0, laneHeight - 2);
                out << "<text x=\"" << Num(x + 3) << "\" y=\""
                    << Num(pieceY + laneHeight / 2 + fontSize * 0.35) << "\" font-size=\"" << Num(fontSize)
                    << "\" pointer-events=\"none\">" << XmlText(name) << "</text>";
            }
            out << '\n';
        }
        out << "</g>\n<g class=\"shared\" pointer-events=\"none\">\n";
        for (const SharedRun& run : map.SharedInRows(first, end)) {
            const std::uint64_t rowAddress = map.Row(run.row).address;
            const double x = mapX + double(run.begin - rowAddress) * cell;
            const double w = double(run.end - run.begin) * cell;
            const std::uint64_t rowY = mapY + std::uint64_t(run.row) * RowHeight;
            out << "<rect x=\"" << Num(x) << "\" y=\"" << rowY + 1 << "\" width=\"" << Num(w)
                << "\" height=\"" << RowHeight - 2
                << "\" fill=\"url(#shared)\" stroke=\"#000000\" stroke-width=\"0.8\"/>";
            const std::string count = std::to_string(run.sharers);
            const double countWidth = 6.0 * count.size() + 4;
            if (countWidth <= w) {
                const double cx = x + w / 2;
                out << "<rect x=\"" << Num(cx - countWidth / 2) << "\" y=\"" << rowY + RowHeight / 2 - 6
                    << "\" width=\"" << Num(countWidth)
                    << "\" height=\"12\" rx=\"2\" fill=\"#ffffff\" "
                       "stroke=\"#000000\" stroke-width=\"0.6\"/><text x=\""
                    << Num(cx) << "\" y=\"" << rowY + RowHeight / 2 + 4
                    << "\" text-anchor=\"middle\" font-size=\"10\" font-weight=\"bold\">" << count
                    << "</text>";
            }
            out << '\n';
        }
        out << "</g>\n";
    }
    out << "</g>\n</svg>\n";
}

void WriteMemoryMapSvg(const AnalysisTables& tables, const std::string& unit,
                       const std::string& projectFileName, std::ostream& out) {
    WriteMemoryMapSvg(MemoryMapOf(tables, unit, SvgRowWidth), MemoryMapTitle(projectFileName, unit), out);
}

}  // namespace kavrel
