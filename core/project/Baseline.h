// A comparison's baseline read through the one load, and a loaded project compared with one.
#pragma once

#include "core/compare/BuildComparison.h"
#include "core/project/ProjectLoad.h"
#include "core/reports/TextReports.h"

#include <string>

namespace kavrel {

// A loaded project (Loaded()) as a comparison sees it: its variables, unit totals, routines,
// constants, ROM used and the fill of the chip with its build log.
BuildSnapshot SnapshotOf(const ProjectAnalysis& project);

// A baseline file: a project file (loaded as a project is), a listing (.lst, loaded with the
// register names, source extension and family of the project it is compared with, and the build
// log beside it), or the JSON report of `kavrel-report --unit All__ --format json`. Throws
// KavrelError with the user's message when the file is missing, unreadable, not a listing, or JSON
// of another shape.
BuildSnapshot ReadBaseline(const std::string& path, const DiscoveryResult& project);

// The comparison report the viewer shows: the baseline read and compared with the project as it
// was loaded (its build log too). Throws KavrelError with the user's message for a baseline that
// cannot be used.
TextReport ComparisonReport(const std::string& baselinePath, const ProjectAnalysis& project);

}  // namespace kavrel
