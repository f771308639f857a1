// The one way from a project file, or from listing bytes, to a typed analysis.
#include "core/listing/Engine.h"

#include "core/listing/ListingParser.h"
#include "core/platform/Registry.h"
#include "core/text/TextFile.h"

#include <atomic>
#include <string_view>

namespace kavrel {

namespace {

// Runs the analysis of a listing that comes from a project file, a finished discovery, a byte
// string or a ready ListingText. The project forms discover first and pass through Analyse to
// LoadListing, which reads the file piece by piece and collects label lines on the way. All of
// them end in AnalyseText, which fills the tables and then builds the unit list from them. A
// listing that is missing or cannot be read is reported as ListingUnavailable, with its text built
// here, while a definition file problem only becomes a warning.
std::string UnavailableMessage(ListingUnavailable::Reason reason, const std::string& listingFileName) {
    return "Listfile \"" + listingFileName + "\" " +
           (reason == ListingUnavailable::Reason::Missing ? "does not exist." : "could not be opened.");
}

ProjectAnalysis Analyse(const std::string& projectFileName, DiscoveryResult discovery,
                        const AnalysisOptions& options) {
    ProjectAnalysis result;
    result.projectFileName = projectFileName;
    // Has to come before the move below, which leaves discovery without dependable contents; from
    // then on result.discovery is the one to use.
    if (!discovery.DefinitionError.empty()) result.warnings.push_back(discovery.DefinitionError);
    result.discovery = std::move(discovery);
    result.listing = LoadListing(result.discovery, options);
    return result;
}

}  // namespace

// The base class is initialised before reason_, so the message is built from the parameter and not
// from the member.
ListingUnavailable::ListingUnavailable(Reason reason, const std::string& listingFileName)
    : KavrelError(UnavailableMessage(reason, listingFileName)), reason_(reason) {}

namespace {

ListingAnalysis AnalyseText(const ListingText& listing, const std::vector<std::string>& registerNames,
                            const std::string& sourceExtension, const AnalysisOptions& options,
                            ListingText* releaseWhenRead, const LabelLines* codeLabels = nullptr) {
    ProgressTicker ticker(options);
    ListingAnalysis analysis;
    AnalyseListing(listing, registerNames, sourceExtension, analysis.tables, ticker, releaseWhenRead,
                   codeLabels);
    // The unit list is derived from the tables, so it can only be built once AnalyseListing has
    // filled them.
    analysis.unitList = UnitListOf(analysis.tables);
    ticker.Finish();
    return analysis;
}

}  // namespace

ListingAnalysis AnalyseListingText(const ListingText& listing, const std::vector<std::string>& registerNames,
                                   const std::string& sourceExtension, const AnalysisOptions& options) {
    // The text belongs to the caller and is const here, so null is passed and nothing is offered
    // for release.
    return AnalyseText(listing, registerNames, sourceExtension, options, nullptr);
}

ListingAnalysis AnalyseListingBytes(std::string bytes, const std::vector<std::string>& registerNames,
                                    const std::string& sourceExtension, const AnalysisOptions& options) {
    ListingText listing(std::move(bytes));
    // This listing is a local, so it is passed a second time as the object that may be released
    // once read.
    return AnalyseText(listing, registerNames, sourceExtension, options, &listing);
}

ListingAnalysis LoadListing(const DiscoveryResult& discovery, const AnalysisOptions& options) {
    if (discovery.ListingFileName.empty() || !FileExists(discovery.ListingFileName)) {
        throw ListingUnavailable(ListingUnavailable::Reason::Missing, discovery.ListingFileName);
    }
    // The code part is looked at for labels piece by piece as the file is read, and given back
    // behind the read up to the first line that holds "//**" (a section's title, or whatever
    // stands there): the sections are read from the listing afterwards, the code part never again,
    // so that the whole file is never held at once.
    LabelLines labels(discovery.SourceExtension);
    bool sectionsReached = false;
    std::size_t keepFrom = 0;
    auto linesRead = [&](const ListingText& text, std::size_t from, std::size_t to) -> std::size_t {
        // Tested once per piece, so cancelling takes effect at the next piece. Relaxed order is
        // enough for a flag that only says stop; a null pointer means the read cannot be
        // cancelled.
        if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed))
            throw AnalysisCancelled();
        // Must run before the return, because lines before the returned one may be given back
        // afterwards.
        labels.Add(text, from, to);
        if (!sectionsReached) {
            const std::string_view last = text.Line(to - 1);
            const char* const begin = text.Line(from).data();
            // One view from the start of the first line to the end of the last, so a single search
            // covers the piece. It needs the lines to lie next to each other in the text's bytes.
            const std::string_view piece(begin, std::size_t(last.data() + last.size() - begin));
            const std::size_t marker = piece.find("//**");
            sectionsReached = marker != std::string_view::npos;
            // The marker's position counts from the start of the piece, while LineOfOffset is
            // given one from the start of Bytes(): a piece at offset 4000 with the marker at 250
            // asks for 4250.
            keepFrom =
                sectionsReached ? text.LineOfOffset(std::size_t(begin - text.Bytes().data()) + marker) : to;
        }
        return keepFrom;
    };
    ListingText listing;
    try {
        // Handlers are tried in order, so a cancellation leaves as itself, while any other
        // std::exception from the read or from the callback is reported as an unreadable file.
        listing = ReadListingText(discovery.ListingFileName, linesRead);
    } catch (const AnalysisCancelled&) {
        throw;
    } catch (const std::exception&) {
        throw ListingUnavailable(ListingUnavailable::Reason::Unreadable, discovery.ListingFileName);
    }
    // Stands outside the try, so errors of the analysis itself keep their own type and message.
    return AnalyseText(listing, discovery.RegisterNames, discovery.SourceExtension, options, &listing,
                       &labels);
}

ProjectAnalysis AnalyseProject(const std::string& projectFileName, const Registry& registry,
                               const AnalysisOptions& options) {
    return Analyse(projectFileName, DiscoverProject(projectFileName, registry), options);
}

ProjectAnalysis AnalyseProject(const std::string& projectFileName, const AnalysisOptions& options) {
    return Analyse(projectFileName, DiscoverProject(projectFileName), options);
}

}  // namespace kavrel
