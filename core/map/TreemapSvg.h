// The treemap of program memory as a standalone SVG 1.1 document, for kavrel-report and the map window's
// "Save as...".
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/DeviceFamily.h"
#include "core/map/MapScene.h"
#include "core/map/Treemap.h"

#include <ostream>
#include <string>

namespace kavrel {

// The treemap's frame in a picture (the SVG, and the PNG the window saves), under the page's header.
inline constexpr double TreemapPictureWidth = 960;
inline constexpr double TreemapPictureHeight = 600;
inline MapBox TreemapPictureFrame() {
    return {PicturePage::Margin, TreemapPage.drawingTop(), TreemapPictureWidth, TreemapPictureHeight};
}

// What a picture of the treemap says beside its rectangles.
// "Lighter, name in italics: a constant (string literals, tables)".
inline const std::string ConstantsCaption = "Lighter, name in italics: a constant (string literals, tables)";
// "Thick frame: a unit/module, around its routines and constants".
inline const std::string UnitFrameCaption = "Thick frame: a unit/module, around its routines and constants";

// Writes the treemap (laid out here in a frame of TreemapPictureWidth x TreemapPictureHeight)
// under the title: totals, then one <rect> per routine, constant, unit/module and the code outside
// routines, each with a <title> that gives its name, size and share; names where they fit; a
// legend of the units at the right. The only <rect>s are the items'.
void WriteTreemapSvg(Treemap treemap, const std::string& title, std::ostream& out);
// The treemap of a unit list entry of a listing, for a project of the family.
void WriteTreemapSvg(const AnalysisTables& tables, const std::string& unit,
                     const std::string& projectFileName, DeviceFamily family, std::ostream& out);

}  // namespace kavrel
