// The one load of a project: from its project file to everything kavrel-report and the window show.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/calls/CallTargets.h"
#include "core/listing/BuildLog.h"
#include "core/listing/Capacity.h"
#include "core/listing/Discovery.h"
#include "core/listing/Engine.h"
#include "core/listing/Progress.h"
#include "core/reports/UnitTotals.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavrel {

class Registry;

// Why a load has no analysis of its listing.
struct ListingFailure {
    enum class Kind {
        Missing,      // no listing file (its message: "Listfile "<path>" does not exist.")
        Unreadable,   // it cannot be opened or read
        NotAListing,  // neither section title in it
        Unanalysable  // the analysis stopped (a number that cannot be read, a limit passed, no memory)
    };
    Kind kind = Kind::Missing;
    std::string message;  // the user's
};

// What a load is given besides the project file.
struct ProjectLoadOptions {
    // A reload: what the discovery of a load before found (the project file read, the compiler
    // folder, the register names). Neither the project file, nor the registry, nor the definition
    // file is read again; the listing and the build log are those it names.
    std::optional<DiscoveryResult> discovered = std::nullopt;
    // Where the compiler is looked up; the machine's registry (Wine's system.reg on Linux) when
    // null, opened only when the listing exists.
    const Registry* registry = nullptr;
    // Progress, cancel flag and a code part's observer of the caller's own, for the listing's
    // analysis (the load's call graph sees the code part's lines whether one is given or not).
    AnalysisOptions analysis = {};
    // Named targets of calls through pointers besides those of the project's .calls file
    // (kavrel-report's --call-target), which come after the file's.
    std::vector<CallTarget> callTargets = {};
    // Whether the call graph is made: a caller that shows no stack (kavrel-report's variables
    // report) leaves it out, as it leaves out the unit totals; the code part's lines then go to no
    // builder and Calls() is null.
    bool callGraph = true;
    // Whether the unit list's totals are made: a caller that shows none (kavrel-report's variables
    // report) leaves them out, since they cost a sort of every variable.
    bool unitTotals = true;
};

// A project loaded, made once and never changed: what its discovery found, the analysis of its
// listing (shared with every view of it), the build log beside it, the chip's fill, whether the
// listing is the last build's, the unit list's totals, and what was wrong on the way.
struct ProjectAnalysis {
    std::string projectFileName;
    DiscoveryResult discovery;
    bool discoveredAnew = false;  // false for a reload given its discovery
    // Set when there is no analysis; then nothing below is either.
    std::optional<ListingFailure> failure;
    SharedAnalysis listing;
    std::optional<BuildLog> buildLog;
    // What was wrong with the build log (a log that cannot be used is no error).
    std::vector<std::string> buildLogProblems;
    CapacitySummary capacity;
    ListingStaleness staleness = ListingStaleness::Current;
    // Made with the listing unless the load was asked for none.
    std::shared_ptr<const UnitTotalsTable> unitTotals;
    // The project's .calls file ("<project>.calls" beside it; none is no problem), what was wrong
    // with its lines, and how many targets were named there and on the command line.
    std::string callTargetsFileName;
    std::vector<std::string> callTargetProblems;
    std::size_t namedCallTargets = 0;
    // The program's call graph and its stack: gathered from the code part as the listing was read
    // (on a thread of its own), and finished with the tables, the family, the device, the log's
    // dynamic RAM and the named targets on a thread of its own too, while the caller goes on with
    // what needs no graph. Calls() waits for it. None when the load was asked for none.
    std::shared_future<SharedCallGraph> callGraph;

    // The call graph finished (null without an analysis). Throws what the finish threw (no memory).
    const SharedCallGraph& calls() const;

    bool loaded() const { return listing != nullptr; }
    // Every problem that did not stop the load, in the order met: the project file's, the
    // definition file's (or the registry's), the listing's (a routine's number that cannot be
    // read), the build log's, the .calls file's, then the named targets that could not be used
    // (known once the call graph is finished: waited for only where targets were named).
    std::vector<std::string> warnings() const;
};

// A project loaded, shared by whoever shows it; never changed.
using SharedProject = std::shared_ptr<const ProjectAnalysis>;

// The whole load: the project file read (ReadProjectFile) and discovered (DiscoverProject), unless
// a discovery is given; the listing read and analysed (LoadListing); then the build log, the fill,
// the staleness and the unit totals (unless options.unitTotals is false), the named call targets read
// (the .calls file, then options.callTargets) and the call graph finished. A listing that cannot be had or
// analysed ends in `failure`, with the discovery and the warnings so far. Throws AnalysisCancelled when the
// cancel flag was set; what the discovery throws is passed on.
ProjectAnalysis LoadProject(const std::string& projectFileName, const ProjectLoadOptions& options = {});

}  // namespace kavrel
