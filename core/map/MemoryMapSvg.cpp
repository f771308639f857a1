// The memory map as a standalone SVG 1.1 document, for kavrel-report and the map window's "Save as...".
#include "core/map/MemoryMapSvg.h"

#include "core/map/MapScene.h"

#include <algorithm>
#include <charconv>

namespace kavrel {

namespace {

// Geometry in SVG user units (pixels at 100 %); the page and the rows are laid out as in the PNG.
constexpr PicturePage Page = MemoryMapPage;
// The height estimate and the drawing of the legend both advance by this step, so the page ends
// where the legend does.
constexpr double LegendLine = PicturePage::LegendLine;
constexpr std::size_t RowsAtOnce = 512;  // rows laid out per pass: memory stays small on huge maps
const char* const BankBlue = "#2f5fb3";

// A number with at most one decimal, independent of the C locale.
std::string Num(double value) {
    // Values are rounded to one decimal, which keeps the document small and the coordinates
    // readable.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::string text(buffer, result.ptr);
    // Whole numbers lose their decimal: 12.0 is written as "12", while 12.5 stays. The length test
    // keeps at least one character before the cut.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    // A small negative value such as -0.04 rounds to "-0.0", which the line above cuts to "-0". It
    // is written as a plain zero.
    if (text == "-0") text = "0";
    return text;
}

// A band's fill: the tint of what it holds; grey where it holds no one kind (or the RAM is not known).
std::string BandFill(MapBandKind band) {
    // There is no default label, so a compiler that checks enum switches can point here when a new
    // band kind is added. NoVariable leaves the switch and takes the grey after it.
    switch (band) {
        case MapBandKind::FreeRam:
            return ColourHex(AreaColour(RamKind::Free));
        case MapBandKind::Registers:
            return ColourHex(AreaColour(RamKind::Registers));
        case MapBandKind::Missing:
            return ColourHex(AreaColour(RamKind::Missing));
        case MapBandKind::Mirror:
            return ColourHex(AreaColour(RamKind::Mirror));
        case MapBandKind::WorkingRegisters:
            return ColourHex(AreaColour(RamKind::WorkingRegisters));
        case MapBandKind::Reserved:
            return ColourHex(AreaColour(RamKind::Reserved));
        case MapBandKind::NoVariable:
            break;
    }
    return "#f0f0f0";
}

// Gives the four geometry attributes without a space before or after them: callers write the
// spaces around them and add the fill and stroke themselves.
std::string Rect(const MapBox& box) {
    return "x=\"" + Num(box.x) + "\" y=\"" + Num(box.y) + "\" width=\"" + Num(box.width) + "\" height=\"" +
           Num(box.height) + "\"";
}

// Each line is escaped on its own and the lines are joined with a newline, none after the last, so
// the result can stand directly inside a <title> element. An empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + XmlText(lines[i]);
    return text;
}

void WriteText(const SceneText& text, const char* fill, std::ostream& out) {
    const double baseline = text.box.y + text.box.height / 2 + text.style.size * 0.35;
    out << "<text x=\"" << Num(text.box.x) << "\" y=\"" << Num(baseline) << "\" font-size=\""
        << Num(text.style.size) << '"';
    if (text.style.bold) out << " font-weight=\"bold\"";
    if (text.style.italic) out << " font-style=\"italic\"";
    if (text.style.mono) out << " font-family=\"DejaVu Sans Mono, monospace\"";
    if (fill) out << " fill=\"" << fill << '"';
    out << '>' << XmlText(text.text) << "</text>";
}

}  // namespace

// Each byte is taken as one Latin-1 character, so text that is already UTF-8 must not be passed
// in: its bytes above 0x7F would be encoded a second time.
std::string XmlText(std::string_view latin1) {
    std::string text;
    // This is only a lower bound: escapes and bytes above 0x7F make the result longer than the
    // input, and the string then grows.
    text.reserve(latin1.size());
    for (const char byte : latin1) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below. The conversion keeps them in 128 to 255.
        const auto c = static_cast<unsigned char>(byte);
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
                    // These three bytes are U+FFFD in UTF-8. One is written for each forbidden
                    // byte, so the number of characters is kept.
                    text += "\xEF\xBF\xBD";
                } else if (c < 0x80) {
                    text += char(c);
                } else {
                    // Code points 0x80 to 0xFF take two bytes in UTF-8: the top two bits go into
                    // the first, the low six into the second. 0xE9 (é) becomes 0xC3 0xA9.
                    text += char(0xC0 | (c >> 6));
                    text += char(0x80 | (c & 0x3F));
                }
        }
    }
    return text;
}

// The legend is wrapped and counted before anything is written, because the page height stands in
// the opening <svg> element. After that the document is streamed from top to bottom: header,
// patterns, titles, legend, then the rows in batches. SVG paints in document order, so the order
// of the writes is also the order of the layers.
void WriteMemoryMapSvg(const MemoryMap& map, const std::string& title, std::ostream& out) {
    // The same estimate serves the geometry and the wrapping of the notes, so no font has to be
    // loaded to write the file.
    const TextWidth measure = EstimatedTextWidth;
    const MapSceneGeometry g = PictureGeometry(map, measure);
    const double cellWidth = g.cellWidth, rowHeight = g.rowHeight;
    const double bytesWidth = cellWidth * map.rowWidth();
    const double legendX = Page.legendLeft(g.bytesLeft() + bytesWidth);
    const double width = Page.width(g.bytesLeft() + bytesWidth);

    // The legend's lines: units, then what the marks mean.
    const TextStyle legendStyle{11, false, false, false};
    // One explained mark of the legend: the kind chooses the symbol, the lines are its caption
    // already wrapped to the column. The area is read for the kind Area only and gives the tint of
    // the symbol.
    struct Note {
        enum Kind { Hatched, BankLine, VariableBand, Area } kind;
        std::vector<std::string> lines;
        RamKind area = RamKind::Free;
    };
    std::vector<Note> notes;
    // The note on shared bytes is added for every map, also for one without any; the others depend
    // on what the map has.
    notes.push_back({Note::Hatched, WrappedLines(SharedCaption, legendStyle, Page.noteWidth(), measure)});
    if (map.bankSize() != 0)
        notes.push_back({Note::BankLine,
                         WrappedLines(BankCaption(map.bankSize()), legendStyle, Page.noteWidth(), measure)});
    if (map.hasVariableBands())
        notes.push_back(
            {Note::VariableBand, WrappedLines(VariableBandCaption, legendStyle, Page.noteWidth(), measure)});
    const std::vector<RamKind> areaKinds = map.areaKindsShown();
    // With a known RAM the tint of free RAM is explained first, whether or not the map draws a
    // free area. The other kinds follow from the list the map gives.
    if (map.ram().known())
        notes.push_back(
            {Note::Area, WrappedLines(AreaCaption(RamKind::Free), legendStyle, Page.noteWidth(), measure)});
    for (RamKind kind : areaKinds)
        notes.push_back(
            {Note::Area, WrappedLines(AreaCaption(kind), legendStyle, Page.noteWidth(), measure), kind});
    // One line for the heading and one per legend entry; below, each note adds its own lines and
    // an empty one before it. With 3 entries and one note of 2 lines that is 1 + 3 + 3 = 7. The
    // drawing loops advance y by the same steps, so a change to one needs the same change in the
    // other.
    std::size_t legendLines = 1 + map.legend().size();
    for (const Note& note : notes) legendLines += note.lines.size() + 1;
    // The page is as high as the taller of the rows and the legend, so a small map with many units
    // does not cut its legend off.
    const double rowsHeight = double(map.rowCount()) * rowHeight;
    const double height =
        g.top + std::max(rowsHeight, double(legendLines) * LegendLine + 8) + PicturePage::Margin;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
        << Num(width) << "\" height=\"" << Num(height) << "\" viewBox=\"0 0 " << Num(width) << ' '
        << Num(height) << "\">\n";
    out << "<title>" << XmlText(title) << "</title>\n";
    // The "cells" pattern draws a thin line at the left of every byte. It repeats at the cell
    // width and starts at the left edge of the bytes, in page coordinates, so one fill gives all
    // rows a grid that lines up with the bars. The "shared" pattern is a dark stripe turned by 45
    // degrees, partly transparent so that the bars below still show.
    out << "<defs>\n"
           "<pattern id=\"cells\" width=\""
        << Num(cellWidth) << "\" height=\"8\" patternUnits=\"userSpaceOnUse\" x=\"" << Num(g.bytesLeft())
        << "\"><rect x=\"0\" y=\"0\" width=\"1\" height=\"8\" fill=\"#e4e4e4\"/></pattern>\n"
           "<pattern id=\"shared\" width=\"5\" height=\"5\" patternUnits=\"userSpaceOnUse\" "
           "patternTransform=\"rotate(45)\"><rect x=\"0\" y=\"0\" width=\"1.6\" height=\"5\" "
           "fill=\"#000000\" "
           "fill-opacity=\"0.55\"/></pattern>\n"
           "</defs>\n";
    // An SVG has no background of its own; without this rectangle the page would be transparent.
    out << "<rect x=\"0\" y=\"0\" width=\"" << Num(width) << "\" height=\"" << Num(height)
        << "\" fill=\"#ffffff\"/>\n";
    // This group stays open to the end of the document. Its font, size and black fill are what
    // later texts inherit when they set none themselves.
    out << "<g font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" font-size=\"11\" fill=\"#000000\">\n";
    out << "<text x=\"" << Num(PicturePage::Margin) << "\" y=\"" << Num(PicturePage::TitleBaseline)
        << "\" font-size=\"16\" font-weight=\"bold\">" << XmlText(title) << "</text>\n";
    out << "<text class=\"totals\" x=\"" << Num(PicturePage::Margin) << "\" y=\""
        << Num(PicturePage::TotalsBaseline) << "\" font-size=\"12\">" << XmlText(TotalsText(map.totals()))
        << "</text>\n";

    // Legend, at the right of the rows.
    double y = g.top;
    out << "<g class=\"legend\">\n";
    out << "<text x=\"" << Num(legendX) << "\" y=\"" << Num(y + 11)
        << "\" font-weight=\"bold\">Unit/Module</text>\n";
    y += LegendLine;
    for (const LegendEntry& entry : map.legend()) {
        // The swatch is 12 wide and the text starts 18 from its left, which leaves a gap of 6. The
        // baseline is 10 below the top of the swatch.
        out << "<rect x=\"" << Num(legendX) << "\" y=\"" << Num(y) << "\" width=\"12\" height=\"12\" fill=\""
            << ColourHex(entry.colour) << "\" stroke=\"#555555\" stroke-width=\"0.6\"/>"
            << "<text x=\"" << Num(legendX + 18) << "\" y=\"" << Num(y + 10) << "\">"
            << XmlText((entry.unit.empty() ? std::string("(none)") : entry.unit) + ": " + LegendText(entry))
            << "</text>\n";
        y += LegendLine;
    }
    for (const Note& note : notes) {
        // This is the empty line before each note, counted above as the 1 added to the note's
        // lines.
        y += LegendLine;
        switch (note.kind) {
            case Note::Hatched:
                out << "<rect x=\"" << Num(legendX) << "\" y=\"" << Num(y)
                    << "\" width=\"12\" height=\"12\" fill=\"url(#shared)\" stroke=\"#000000\" "
                       "stroke-width=\"0.8\"/>";
                break;
            case Note::BankLine:
                // The line runs through the middle of the space the other symbols take, 6 of 12
                // units down.
                out << "<line x1=\"" << Num(legendX) << "\" y1=\"" << Num(y + 6) << "\" x2=\""
                    << Num(legendX + 12) << "\" y2=\"" << Num(y + 6) << "\" stroke=\"" << BankBlue
                    << "\" stroke-width=\"2\"/>";
                break;
            case Note::VariableBand:
                out << "<rect x=\"" << Num(legendX) << "\" y=\"" << Num(y)
                    << "\" width=\"12\" height=\"12\" fill=\"#ffffff\" stroke=\"#404040\" "
                       "stroke-width=\"0.8\" "
                       "stroke-dasharray=\"3 2\"/>";
                break;
            case Note::Area:
                out << "<rect x=\"" << Num(legendX) << "\" y=\"" << Num(y)
                    << "\" width=\"12\" height=\"12\" fill=\"" << ColourHex(AreaColour(note.area))
                    << "\" stroke=\"#808080\" stroke-width=\"0.8\"/>";
                break;
        }
        // The symbol stands beside the first line only. y advances after each line, so it ends
        // below the note, where the next one starts.
        for (const std::string& line : note.lines) {
            out << "<text x=\"" << Num(legendX + 18) << "\" y=\"" << Num(y + 10) << "\">" << XmlText(line)
                << "</text>";
            y += LegendLine;
        }
        out << '\n';
    }
    out << "</g>\n";

    // An empty map still gives a complete document with its title, totals and legend. The outer
    // group and the <svg> element have to be closed here, as the end of the function is not
    // reached.
    if (map.empty()) {
        out << "<text x=\"" << Num(g.bytesLeft()) << "\" y=\"" << Num(g.top + 16)
            << "\">No variables shown</text>\n</g>\n</svg>\n";
        return;
    }

    // Byte offsets above the rows.
    for (std::uint32_t offset = 0; offset < map.rowWidth(); offset += 8) {
        out << "<text x=\"" << Num(g.bytesLeft() + offset * cellWidth + 2) << "\" y=\"" << Num(g.top - 6)
            << "\" fill=\"#666666\" font-family=\"DejaVu Sans Mono, monospace\">+" << offset << "</text>\n";
    }

    // Each pass lays out and writes its own set of groups, and its scene is released before the
    // next. 1100 rows give the passes 0 to 512, 512 to 1024 and 1024 to 1100, the end not
    // included. The layering of rows, areas, bars, hatching, bank lines and texts therefore holds
    // within a pass.
    for (std::size_t first = 0; first < map.rowCount(); first += RowsAtOnce) {
        const std::size_t end = std::min(map.rowCount(), first + RowsAtOnce);
        const MapScene scene = PictureScene(map, first, end);
        out << "<g class=\"rows\">\n";
        for (const SceneRow& row : scene.rows) {
            switch (row.mapRow.kind) {
                case MapRowKind::Bytes:
                    out << "<rect class=\"row\" " << Rect(row.box)
                        << " fill=\"url(#cells)\" stroke=\"#c8c8c8\" stroke-width=\"0.8\"/>\n";
                    break;
                case MapRowKind::Band:
                    // The title names the last address of the band, not the one after it: 16 bytes
                    // from address 32 read as 32 to 47.
                    out << "<rect class=\"band\" " << Rect(row.box) << " fill=\"" << BandFill(row.mapRow.band)
                        << "\" stroke=\"#b0b0b0\" stroke-dasharray=\"4 3\"><title>"
                        << XmlText(MapAddressText(row.mapRow.address) + " to " +
                                   MapAddressText(row.mapRow.address + row.mapRow.bytes - 1) + ": " +
                                   BandText(row.mapRow))
                        << "</title></rect>\n";
                    break;
                // The variable is followed without a test for null, so a row of these kinds must
                // carry one.
                case MapRowKind::VariableBand:
                case MapRowKind::Heading:  // only a window expands a band: the SVG has none
                    out << "<rect class=\"variable-band\" " << Rect(row.box) << " fill=\""
                        << ColourHex(row.colour)
                        << "\" stroke=\"#404040\" stroke-width=\"0.8\" stroke-dasharray=\"6 3\"><title>"
                        << XmlText(VariableBandText(*row.mapRow.variable)) << "\n"
                        << Lines(map.detailsOf(*row.mapRow.variable)) << "</title></rect>\n";
                    break;
            }
        }
        // The closing tag belongs to the rows group. Without areas nothing is written here, and
        // the next closing tag ends the rows group instead, so the groups stay balanced either
        // way.
        if (!scene.areas.empty()) {
            out << "</g>\n<g class=\"areas\">\n";
            for (const SceneArea& area : scene.areas) {
                // The end of an area is exclusive, so the last address shown is one less.
                out << "<rect class=\"area\" " << Rect(area.box) << " fill=\""
                    << ColourHex(AreaColour(area.kind)) << "\"><title>"
                    << XmlText(MapAddressText(area.begin) + " to " + MapAddressText(area.end - 1) + ": " +
                               std::string(RamKindName(area.kind)))
                    << "</title></rect>\n";
            }
        }
        out << "</g>\n<g class=\"pieces\">\n";
        // A variable drawn in several pieces gives each of them the details of the whole variable,
        // so the hover text is the same wherever it is pointed at.
        for (const SceneBar& bar : scene.bars) {
            out << "<rect class=\"piece\" " << Rect(bar.box) << " fill=\"" << ColourHex(bar.colour)
                << "\" stroke=\"#404040\" stroke-width=\"0.6\"><title>" << Lines(map.detailsOf(*bar.variable))
                << "</title></rect>\n";
        }
        out << "</g>\n<g class=\"shared\">\n";
        // The hover text is taken at the strip's first byte and stands for the whole strip.
        for (const SceneShared& strip : scene.shared) {
            out << "<rect class=\"shared\" " << Rect(strip.box)
                << " fill=\"url(#shared)\" stroke=\"#000000\" stroke-width=\"0.8\"><title>"
                << Lines(map.hoverLines(strip.begin)) << "</title></rect>\n";
        }
        out << "</g>\n<g class=\"banks\">\n";
        for (const SceneBankLine& line : scene.bankLines) {
            out << "<line x1=\"" << Num(line.x1) << "\" y1=\"" << Num(line.y) << "\" x2=\"" << Num(line.x2)
                << "\" y2=\"" << Num(line.y) << "\" stroke=\"" << BankBlue << "\" stroke-width=\"2\"/>\n";
        }
        // The texts lie on top of the bars. Without pointer events the mouse passes through them,
        // and the <title> of the shape below is still shown.
        out << "</g>\n<g class=\"texts\" pointer-events=\"none\">\n";
        for (const SceneText& text : scene.texts) {
            switch (text.kind) {
                // The badge must be written before its number, or it would cover it. It is 2 units
                // wider than the text on each side.
                case SceneTextKind::Count:
                    // A white badge under the number, so that it reads on the hatching.
                    out << "<rect x=\"" << Num(text.box.x - 2) << "\" y=\"" << Num(text.box.y)
                        << "\" width=\"" << Num(text.box.width + 4) << "\" height=\"" << Num(text.box.height)
                        << "\" rx=\"2\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"0.5\"/>";
                    WriteText(text, nullptr, out);
                    break;
                case SceneTextKind::Bank:
                    WriteText(text, BankBlue, out);
                    break;
                case SceneTextKind::Band:
                    // Italic band texts are dimmed to grey; the others inherit black.
                    WriteText(text, text.style.italic ? "#555555" : nullptr, out);
                    break;
                case SceneTextKind::Address:
                case SceneTextKind::Name:
                    WriteText(text, nullptr, out);
                    break;
            }
            out << '\n';
        }
        out << "</g>\n";
    }
    out << "</g>\n</svg>\n";
}

// The unit is used twice: it selects what the map holds and it appears in the title.
void WriteMemoryMapSvg(const AnalysisTables& tables, const std::string& unit,
                       const std::string& projectFileName, DeviceFamily family, std::ostream& out,
                       const DeviceRam& ram) {
    WriteMemoryMapSvg(MemoryMapOf(tables, unit, MapOptionsFor(family, ram, SvgRowWidth)),
                      MemoryMapTitle(projectFileName, unit), out);
}

}  // namespace kavrel
