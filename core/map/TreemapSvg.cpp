// The treemap of program memory as a standalone SVG 1.1 document, for kavrel-report and the map window's
// "Save as...".
#include "core/map/TreemapSvg.h"

#include "core/map/MapScene.h"
#include "core/map/MemoryMap.h"
#include "core/map/MemoryMapSvg.h"

#include <algorithm>
#include <charconv>

namespace kavrel {

namespace {

// Geometry in SVG user units (pixels at 100 %), the page laid out as in the PNG.
constexpr double LegendLine = PicturePage::LegendLine;

// A number with at most two decimals, independent of the C locale: small rectangles keep their share.
std::string Num(double value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // to_chars writes no terminating null, so the string's length comes from result.ptr.
    std::string text(buffer, result.ptr);
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    // Fixed notation with two decimals puts a point in the text, so stripping zeros stops there at
    // the latest: 12.50 becomes "12.5", and 100.00 becomes "100." and here "100", keeping the
    // zeros of the whole part.
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative value, or the negated width of an empty box, comes out as "-0.00" and is
    // "-0" by now.
    if (text == "-0") text = "0";
    return text;
}

std::string Rect(const MapBox& box) {
    return "x=\"" + Num(box.x) + "\" y=\"" + Num(box.y) + "\" width=\"" + Num(box.width) + "\" height=\"" +
           Num(box.height) + "\"";
}

// A filled square or badge that is no item: a path, so that every <rect> is an item.
std::string BoxPath(const MapBox& box) {
    // Only the corner is absolute, the sides are relative moves: a box at 10, 20 of 12 by 12 gives
    // "M10 20h12v12h-12z".
    return "d=\"M" + Num(box.x) + " " + Num(box.y) + "h" + Num(box.width) + "v" + Num(box.height) + "h" +
           Num(-box.width) + "z\"";
}

// Joins the lines with line breaks into one title element, which viewers show as the tooltip of
// the shape it is nested in. Each line is escaped by itself, before it goes between the tags.
std::string Title(const std::vector<std::string>& lines) {
    std::string text = "<title>";
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + XmlText(lines[i]);
    return text + "</title>";
}

void WriteLabel(const TreemapLabel& label, std::ostream& out) {
    // The y of an SVG text is its baseline, not its middle, so the text is lowered by about a
    // third of the font size to look centred. A box at y 100 of height 20 with a font of 10 gives
    // 110 + 3.5 = 113.5.
    const double baseline = label.box.y + label.box.height / 2 + label.style.size * 0.35;
    out << "<text x=\"" << Num(label.box.x) << "\" y=\"" << Num(baseline) << "\" font-size=\""
        << Num(label.style.size) << '"';
    if (label.style.bold) out << " font-weight=\"bold\"";
    if (label.style.italic) out << " font-style=\"italic\"";
    if (label.kind == TreemapLabelKind::Size) out << " fill=\"#333333\"";
    out << '>' << XmlText(label.text) << "</text>\n";
}

}  // namespace

// Takes the treemap by value, as layOut changes the boxes: a caller's own layout stays as it was.
// The copied names are still views, so the tables must live until the call returns.
void WriteTreemapSvg(Treemap treemap, const std::string& title, std::ostream& out) {
    const TextWidth measure = EstimatedTextWidth;
    const MapBox frame = TreemapPictureFrame();
    // Must come before the boxes are read below and before TreemapLabels, which places the labels
    // in them.
    treemap.layOut(frame);
    const std::vector<TreemapItem>& items = treemap.items();
    const TreemapTotals& totals = treemap.totals();
    const double legendX = TreemapPage.legendLeft(frame.right());
    const double width = TreemapPage.width(frame.right());
    const bool anyConstant = totals.constants > 0;
    // Rows to reserve: the heading, one per top-level item, two more with constants, and two for
    // the gap and the unit frame's mark. Three top-level items with constants give 8, enough for
    // the 7 rows advanced below. Keep it in step with the legend code.
    const std::size_t legendLines = 1 + treemap.topLevelCount() + (anyConstant ? 2 : 0) + 2;
    // The page grows with a legend longer than the frame, so that its last rows are not cut off.
    const double height =
        std::max(frame.bottom(), frame.y + double(legendLines) * LegendLine + 8) + PicturePage::Margin;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
        << Num(width) << "\" height=\"" << Num(height) << "\" viewBox=\"0 0 " << Num(width) << ' '
        << Num(height) << "\">\n";
    out << "<title>" << XmlText(title) << "</title>\n";
    out << "<path class=\"background\" " << BoxPath({0, 0, width, height}) << " fill=\"#ffffff\"/>\n";
    out << "<g font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" font-size=\"11\" fill=\"#000000\">\n";
    out << "<text x=\"" << Num(PicturePage::Margin) << "\" y=\"" << Num(PicturePage::TitleBaseline)
        << "\" font-size=\"16\" font-weight=\"bold\">" << XmlText(title) << "</text>\n";
    out << "<text class=\"totals\" x=\"" << Num(PicturePage::Margin) << "\" y=\""
        << Num(PicturePage::TotalsBaseline) << "\" font-size=\"12\">" << XmlText(TreemapTotalsText(totals))
        << "</text>\n";

    // The legend at the right: the units (and the code outside routines), then what the marks mean.
    double y = frame.y;
    out << "<g class=\"legend\">\n";
    out << "<text x=\"" << Num(legendX) << "\" y=\"" << Num(y + 11)
        << "\" font-weight=\"bold\">Unit/Module</text>\n";
    y += LegendLine;
    // The top-level items are the first ones in the list, so t indexes it directly.
    for (std::size_t t = 0; t < treemap.topLevelCount(); ++t) {
        const TreemapItem& item = items[t];
        out << "<path " << BoxPath({legendX, y, 12, 12}) << " fill=\"" << ColourHex(FillColour(item))
            << "\" stroke=\"#555555\" stroke-width=\"0.6\"/><text x=\"" << Num(legendX + 18) << "\" y=\""
            << Num(y + 10) << "\">" << XmlText(ItemName(item) + ": " + TreemapLegendText(item, totals))
            << "</text>\n";
        y += LegendLine;
    }
    // An empty row parts the units from the explanation of the marks.
    y += LegendLine;
    if (anyConstant) {
        out << "<path " << BoxPath({legendX, y, 12, 12})
            << " fill=\"#ffffff\" stroke=\"#555555\" stroke-width=\"0.6\"/><text x=\"" << Num(legendX + 18)
            << "\" y=\"" << Num(y + 10) << "\" font-style=\"italic\">" << XmlText(ConstantsCaption)
            << "</text>\n";
        y += LegendLine;
    }
    out << "<path " << BoxPath({legendX, y, 12, 12})
        << " fill=\"none\" stroke=\"#202020\" stroke-width=\"2\"/><text x=\"" << Num(legendX + 18)
        << "\" y=\"" << Num(y + 10) << "\">" << XmlText(UnitFrameCaption) << "</text>\n";
    out << "</g>\n";

    // The title, totals and legend are already written; this closes the font group and the
    // document itself, since the return skips the closing tags at the end.
    if (treemap.empty()) {
        out << "<text x=\"" << Num(frame.x) << "\" y=\"" << Num(frame.y + 16)
            << "\">No routines or constants shown</text>\n</g>\n</svg>\n";
        return;
    }

    // Each unit's items, then the unit's frame over them (its <title> shows on the frame).
    out << "<g class=\"treemap\">\n";
    for (std::size_t t = 0; t < treemap.topLevelCount(); ++t) {
        const TreemapItem& top = items[t];
        for (std::size_t c = top.firstChild; c < top.firstChild + top.childCount; ++c) {
            const TreemapItem& item = items[c];
            out << "<rect class=\"" << (item.kind == TreemapItemKind::Routine ? "routine" : "constant")
                << "\" " << Rect(item.box) << " fill=\"" << ColourHex(FillColour(item))
                << "\" stroke=\"#505050\" stroke-width=\"0.5\">" << Title(TreemapHoverLines(treemap, c))
                << "</rect>\n";
        }
        // Without a fill, only the unit's outline reacts to the pointer, so the items painted
        // beneath it keep their own tooltips.
        if (top.kind == TreemapItemKind::Unit) {
            out << "<rect class=\"unit\" " << Rect(top.box)
                << " fill=\"none\" stroke=\"#202020\" stroke-width=\"2\">"
                << Title(TreemapHoverLines(treemap, t)) << "</rect>\n";
        } else {
            // Filled, unlike a unit's frame, so the tooltip shows over the whole area.
            out << "<rect class=\"outside\" " << Rect(top.box) << " fill=\"" << ColourHex(FillColour(top))
                << "\" stroke=\"#202020\" stroke-width=\"2\" stroke-dasharray=\"6 3\">"
                << Title(TreemapHoverLines(treemap, t)) << "</rect>\n";
        }
    }
    // The labels come last because SVG paints in document order. They ignore the pointer,
    // otherwise a name would block the tooltip of the rectangle under it.
    out << "</g>\n<g class=\"labels\" pointer-events=\"none\">\n";
    for (const TreemapLabel& label : TreemapLabels(treemap, measure)) {
        // The badge has to be written before its text, or it would cover it.
        if (label.kind == TreemapLabelKind::Unit) {
            out << "<path " << BoxPath(BadgeOf(label))
                << " fill=\"#ffffff\" fill-opacity=\"0.9\" stroke=\"#202020\" stroke-width=\"0.8\"/>";
        }
        WriteLabel(label, out);
    }
    out << "</g>\n</g>\n</svg>\n";
}

void WriteTreemapSvg(const AnalysisTables& tables, const std::string& unit,
                     const std::string& projectFileName, DeviceFamily family, std::ostream& out) {
    WriteTreemapSvg(Treemap(tables, unit, family), TreemapTitle(projectFileName, unit), out);
}

}  // namespace kavrel
