// The one load of a project: from its project file to everything kavrel-report and the window show.
#include "core/project/ProjectLoad.h"

#include "core/calls/CallGraphBuilder.h"
#include "core/calls/CodeLineRelay.h"
#include "core/listing/ProjectFile.h"

#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

namespace kavrel {

namespace {

// The build log that a discovery names, read; no log is no problem, a log that cannot be used
// gives its message. Never throws: the log never stops a load.
BuildLogReading ReadProjectBuildLog(const DiscoveryResult& discovery) {
    try {
        BuildLogReading reading = ReadBuildLog(discovery.buildLogFileName);
        // Only a project file of a compiler's is compared: a listing given as the project names none.
        if (discovery.project.compiler != nullptr)
            KeepOnlyTheProjectsLog(reading, discovery.project.extension, discovery.project.deviceName);
        return reading;
    } catch (const std::exception& error) {
        // Out of memory on a log, or the like: the analysis goes on without it.
        BuildLogReading reading;
        reading.problems.push_back(std::string("The build log could not be read: ") + error.what());
        return reading;
    }
}

ListingFailure::Kind KindOf(ListingUnavailable::Reason reason) {
    switch (reason) {
        case ListingUnavailable::Reason::Missing:
            return ListingFailure::Kind::Missing;
        case ListingUnavailable::Reason::Unreadable:
            return ListingFailure::Kind::Unreadable;
        case ListingUnavailable::Reason::NotAListing:
            break;
    }
    return ListingFailure::Kind::NotAListing;
}

// Hands each code line to two observers: the load's call graph and the caller's own.
class BothObservers final : public CodeLineObserver {
public:
    BothObservers(CodeLineObserver& first, CodeLineObserver& second) : first_(first), second_(second) {}
    void codeLine(std::string_view line) override {
        first_.codeLine(line);
        second_.codeLine(line);
    }
    void codeLines(const ListingText& listing, std::size_t from, std::size_t to) override {
        first_.codeLines(listing, from, to);
        second_.codeLines(listing, from, to);
    }

private:
    CodeLineObserver& first_;
    CodeLineObserver& second_;
};

// The call graph of one load: its builder, fed by a relay on a thread of its own (the reading thread
// only copies the lines), then finished with the rest of the load on a thread of its own.
struct CallGraphLoad {
    CallGraphBuilder builder;
    CodeLineRelay relay{builder};
    CallGraphContext context;
    SharedAnalysis listing;  // holds the routines the context points to

    SharedCallGraph finish() {
        relay.close();
        context.routines = &listing->tables.routines;
        return std::make_shared<const CallGraph>(builder.finish(context));
    }
};

// Starts the finish of the call graph: the family (the code lines' shape where the project's does
// not tell), the device, the log's dynamic RAM, the named targets of the .calls file and then those
// given. Its result is had through the future; without a thread to be had it is made here.
std::shared_future<SharedCallGraph> FinishCallGraph(std::shared_ptr<CallGraphLoad> calls,
                                                    ProjectAnalysis& project,
                                                    const std::vector<CallTarget>& given) {
    CallGraphContext& context = calls->context;
    calls->listing = project.listing;
    context.family = project.discovery.family;
    if (context.family == DeviceFamily::Unknown)
        context.family = project.listing->tables.codePart.shapeFamily;
    context.deviceName = project.discovery.project.deviceName;
    if (project.buildLog) context.dynamicRam = project.buildLog->dynamicRam;
    project.callTargetsFileName = CallTargetsFileNameFor(project.projectFileName);
    CallTargetsReading file = ReadCallTargets(project.callTargetsFileName);
    context.namedTargets = std::move(file.targets);
    context.namedTargets.insert(context.namedTargets.end(), given.begin(), given.end());
    project.namedCallTargets = context.namedTargets.size();
    project.callTargetProblems = std::move(file.warnings);
    try {
        return std::async(std::launch::async, [calls] { return calls->finish(); }).share();
    } catch (const std::system_error&) {
        std::promise<SharedCallGraph> made;
        made.set_value(calls->finish());
        return made.get_future().share();
    }
}

}  // namespace

const SharedCallGraph& ProjectAnalysis::calls() const {
    static const SharedCallGraph none;
    return callGraph.valid() ? callGraph.get() : none;
}

std::vector<std::string> ProjectAnalysis::warnings() const {
    std::vector<std::string> warnings;
    if (!discovery.project.problemText.empty()) warnings.push_back(discovery.project.problemText);
    if (!discovery.definitionError.empty()) warnings.push_back(discovery.definitionError);
    if (listing)
        warnings.insert(warnings.end(), listing->tables.warnings.begin(), listing->tables.warnings.end());
    warnings.insert(warnings.end(), buildLogProblems.begin(), buildLogProblems.end());
    warnings.insert(warnings.end(), callTargetProblems.begin(), callTargetProblems.end());
    if (namedCallTargets > 0 && calls()) {
        const std::vector<std::string>& unused = calls()->warnings;
        warnings.insert(warnings.end(), unused.begin(), unused.end());
    }
    return warnings;
}

ProjectAnalysis LoadProject(const std::string& projectFileName, const ProjectLoadOptions& options) {
    ProjectAnalysis project;
    project.projectFileName = projectFileName;
    if (options.discovered) {
        project.discovery = *options.discovered;
    } else {
        // The registry and the definition file are read only for a listing that exists.
        project.discovery = DiscoverProject(ReadProjectFile(projectFileName), options.registry);
        project.discoveredAnew = true;
    }
    // The call graph sees every line of the code part as the listing is read.
    std::shared_ptr<CallGraphLoad> calls = options.callGraph ? std::make_shared<CallGraphLoad>() : nullptr;
    AnalysisOptions analysis = options.analysis;
    std::optional<BothObservers> both;
    if (calls && analysis.codeLines != nullptr) {
        both.emplace(calls->relay, *analysis.codeLines);
        analysis.codeLines = &*both;
    } else if (calls) {
        analysis.codeLines = &calls->relay;
    }
    try {
        project.listing = std::make_shared<const ListingAnalysis>(LoadListing(project.discovery, analysis));
    } catch (const AnalysisCancelled&) {
        throw;
    } catch (const ListingUnavailable& unavailable) {
        project.failure = ListingFailure{KindOf(unavailable.reason()), unavailable.what()};
        return project;
    } catch (const std::bad_alloc&) {
        project.failure = ListingFailure{ListingFailure::Kind::Unanalysable,
                                         OutOfMemoryMessage("the project \"" + projectFileName + "\"")};
        return project;
    } catch (const std::exception& error) {
        // A conversion or range error naming its listing line, or memory that ran out.
        project.failure = ListingFailure{ListingFailure::Kind::Unanalysable, error.what()};
        return project;
    }
    const ListingAnalysis& listing = *project.listing;
    // The log is read after the listing (the engine bounds it): a log that cannot be used leaves
    // its message, never an error of the load.
    BuildLogReading log = ReadProjectBuildLog(project.discovery);
    project.buildLog = std::move(log.log);
    project.buildLogProblems = std::move(log.problems);
    project.capacity = SummariseCapacity(project.discovery, listing, project.buildLog);
    project.capacity.logNotUsed = log.notUsed;
    project.staleness = StalenessOf(project.buildLog, listing.listingModified);
    // Finished meanwhile: the unit totals, and whatever the caller does next without the graph.
    if (calls) project.callGraph = FinishCallGraph(std::move(calls), project, options.callTargets);
    if (options.unitTotals)
        project.unitTotals = std::make_shared<const UnitTotalsTable>(listing.tables, listing.unitList);
    return project;
}

}  // namespace kavrel
