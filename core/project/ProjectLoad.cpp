// The one load of a project: from its project file to everything kavrel-report and the window show.
#include "core/project/ProjectLoad.h"

#include "core/listing/ProjectFile.h"

#include <exception>
#include <new>

namespace kavrel {

namespace {

// The build log that a discovery names, read; no log is no problem, a log that cannot be used
// gives its message. Never throws: the log never stops a load.
BuildLogReading ReadProjectBuildLog(const DiscoveryResult& discovery) {
    try {
        return ReadBuildLog(discovery.BuildLogFileName);
    } catch (const std::exception& error) {
        // Out of memory on a log, or the like: the analysis goes on without it.
        BuildLogReading reading;
        reading.Problems.push_back(std::string("The build log could not be read: ") + error.what());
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

}  // namespace

std::vector<std::string> ProjectAnalysis::Warnings() const {
    std::vector<std::string> warnings;
    if (!discovery.Project.ProblemText.empty()) warnings.push_back(discovery.Project.ProblemText);
    if (!discovery.DefinitionError.empty()) warnings.push_back(discovery.DefinitionError);
    if (listing)
        warnings.insert(warnings.end(), listing->tables.Warnings.begin(), listing->tables.Warnings.end());
    warnings.insert(warnings.end(), buildLogProblems.begin(), buildLogProblems.end());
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
    try {
        project.listing =
            std::make_shared<const ListingAnalysis>(LoadListing(project.discovery, options.analysis));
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
    project.buildLog = std::move(log.Log);
    project.buildLogProblems = std::move(log.Problems);
    project.capacity = SummariseCapacity(project.discovery, listing, project.buildLog);
    project.capacity.LogNotUsed = log.NotUsed;
    project.staleness = StalenessOf(project.buildLog, listing.listingModified);
    if (options.unitTotals)
        project.unitTotals = std::make_shared<const UnitTotalsTable>(listing.tables, listing.unitList);
    return project;
}

}  // namespace kavrel
