// The one way from a project file, or from listing bytes, to a typed analysis.
#include "core/listing/Engine.h"

#include "core/listing/ListingParser.h"
#include "core/platform/Registry.h"
#include "core/text/TextFile.h"

namespace kavrel {

namespace {

std::string UnavailableMessage(ListingUnavailable::Reason reason, const std::string& listingFileName) {
    return "Listfile \"" + listingFileName + "\" " +
           (reason == ListingUnavailable::Reason::Missing ? "does not exist." : "could not be opened.");
}

ProjectAnalysis Analyse(const std::string& projectFileName, DiscoveryResult discovery,
                        const AnalysisOptions& options) {
    ProjectAnalysis result;
    result.projectFileName = projectFileName;
    if (!discovery.DefinitionError.empty()) result.warnings.push_back(discovery.DefinitionError);
    result.discovery = std::move(discovery);
    result.listing = LoadListing(result.discovery, options);
    return result;
}

}  // namespace

ListingUnavailable::ListingUnavailable(Reason reason, const std::string& listingFileName)
    : KavrelError(UnavailableMessage(reason, listingFileName)), reason_(reason) {}

namespace {

ListingAnalysis AnalyseText(const ListingText& listing, const std::vector<std::string>& registerNames,
                            const std::string& sourceExtension, const AnalysisOptions& options,
                            ListingText* releaseWhenRead) {
    ProgressTicker ticker(options);
    ListingAnalysis analysis;
    AnalyseListing(listing, registerNames, sourceExtension, analysis.tables, ticker, releaseWhenRead);
    analysis.unitList = UnitListOf(analysis.tables);
    ticker.Finish();
    return analysis;
}

}  // namespace

ListingAnalysis AnalyseListingText(const ListingText& listing, const std::vector<std::string>& registerNames,
                                   const std::string& sourceExtension, const AnalysisOptions& options) {
    return AnalyseText(listing, registerNames, sourceExtension, options, nullptr);
}

ListingAnalysis AnalyseListingBytes(std::string bytes, const std::vector<std::string>& registerNames,
                                    const std::string& sourceExtension, const AnalysisOptions& options) {
    ListingText listing(std::move(bytes));
    return AnalyseText(listing, registerNames, sourceExtension, options, &listing);
}

ListingAnalysis LoadListing(const DiscoveryResult& discovery, const AnalysisOptions& options) {
    if (discovery.ListingFileName.empty() || !FileExists(discovery.ListingFileName)) {
        throw ListingUnavailable(ListingUnavailable::Reason::Missing, discovery.ListingFileName);
    }
    ListingText listing;
    try {
        listing = ReadListingText(discovery.ListingFileName);
    } catch (const std::exception&) {
        throw ListingUnavailable(ListingUnavailable::Reason::Unreadable, discovery.ListingFileName);
    }
    return AnalyseText(listing, discovery.RegisterNames, discovery.SourceExtension, options, &listing);
}

ProjectAnalysis AnalyseProject(const std::string& projectFileName, const Registry& registry,
                               const AnalysisOptions& options) {
    return Analyse(projectFileName, DiscoverProject(projectFileName, registry), options);
}

ProjectAnalysis AnalyseProject(const std::string& projectFileName, const AnalysisOptions& options) {
    return Analyse(projectFileName, DiscoverProject(projectFileName), options);
}

}  // namespace kavrel
