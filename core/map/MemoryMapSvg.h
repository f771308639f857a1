// The memory map as a standalone SVG 1.1 document, for kavrel-report and the map window's "Save as...".
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/DeviceFamily.h"
#include "core/map/MemoryMap.h"

#include <ostream>
#include <string>
#include <string_view>

namespace kavrel {

// The SVG's rows are always this wide.
inline constexpr std::uint32_t SvgRowWidth = 32;

// Writes the map (laid out in rows of any width; SvgRowWidth is the one kavrel-report uses) under
// the title: totals, legend, rows and bands, bank lines, a bar with a <title> per variable piece,
// shared bytes hatched with the number of their sharers, names where they fit.
void WriteMemoryMapSvg(const MemoryMap& map, const std::string& title, std::ostream& out);
// The map of a unit/module of a listing, in rows of SvgRowWidth bytes, with the banks of the
// project's family and the device's RAM where it is known.
void WriteMemoryMapSvg(const AnalysisTables& tables, const std::string& unit,
                       const std::string& projectFileName, DeviceFamily family, std::ostream& out,
                       const DeviceRam& ram = {});

// Text or attribute content from the listing's Latin-1 bytes: UTF-8, markup characters and
// quotes escaped, a byte XML does not allow (control characters but tab and line breaks) as U+FFFD.
std::string XmlText(std::string_view latin1);

}  // namespace kavrel
