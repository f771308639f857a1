// A listing's analysis: from the file a discovery names (LoadListing), or from listing bytes.
#include "core/listing/Engine.h"

#include "core/listing/ListingParser.h"
#include "core/text/TextFile.h"

#include <atomic>
#include <new>
#include <string_view>

namespace kavrel {

namespace {

std::string UnavailableMessage(ListingUnavailable::Reason reason, const std::string& listingFileName) {
    const char* what = "";
    switch (reason) {
        case ListingUnavailable::Reason::Missing:
            what = "does not exist.";
            break;
        case ListingUnavailable::Reason::Unreadable:
            what = "could not be opened.";
            break;
        case ListingUnavailable::Reason::NotAListing:
            what = "is not a compiler listing: it has neither a routines nor a variables section.";
            break;
    }
    return "Listfile \"" + listingFileName + "\" " + what;
}

}  // namespace

// The base class is initialised before reason_, so the message is built from the parameter and not
// from the member.
ListingUnavailable::ListingUnavailable(Reason reason, const std::string& listingFileName)
    : KavrelError(UnavailableMessage(reason, listingFileName)), reason_(reason) {}

namespace {

ListingAnalysis AnalyseText(const ListingText& listing, const std::vector<std::string>& registerNames,
                            const std::string& sourceExtension, const AnalysisOptions& options,
                            ListingText* releaseWhenRead, const LabelLines* codeLabels = nullptr,
                            const std::vector<std::string>& workingRegisterNames = {}) {
    ProgressTicker ticker(options);
    ListingAnalysis analysis;
    AnalyseListing(listing, registerNames, sourceExtension, analysis.tables, ticker, releaseWhenRead,
                   codeLabels, workingRegisterNames);
    analysis.unitList = UnitListOf(analysis.tables);
    ticker.finish();
    return analysis;
}

}  // namespace

ListingAnalysis AnalyseListingBytes(std::string bytes, const std::vector<std::string>& registerNames,
                                    const std::string& sourceExtension, const AnalysisOptions& options,
                                    const std::vector<std::string>& workingRegisterNames) {
    ListingText listing(std::move(bytes));
    return AnalyseText(listing, registerNames, sourceExtension, options, &listing, nullptr,
                       workingRegisterNames);
}

ListingAnalysis LoadListing(const DiscoveryResult& discovery, const AnalysisOptions& options) {
    if (discovery.listingFileName.empty() || !FileExists(discovery.listingFileName)) {
        // A folder or a device of that name is there, but no file to read.
        const bool there = PathExists(discovery.listingFileName);
        throw ListingUnavailable(
            there ? ListingUnavailable::Reason::Unreadable : ListingUnavailable::Reason::Missing,
            discovery.listingFileName);
    }
    // Taken before the read: a listing rewritten meanwhile then looks older, never newer.
    const std::optional<std::filesystem::file_time_type> modified =
        FileModificationTime(discovery.listingFileName);
    // The code part is looked at for labels piece by piece as the file is read, and dropped behind
    // the read up to the first line that holds "//**" (a section's title, or whatever stands
    // there): the sections are read from the listing afterwards, the code part never again, so
    // that the whole file is never held at once.
    LabelLines labels(discovery.project.sourceExtension, options.codeLines);
    auto cancelled = [&options] {
        if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed))
            throw AnalysisCancelled();
    };
    auto linesRead = [&](std::string_view lines) -> std::optional<LineStart> {
        cancelled();
        return labels.add(lines);
    };
    // A large file is read in two halves at once, the second half's lines looked at by a pass of
    // their own joined to the first's; not with an observer, which sees the lines in their order.
    LabelLines following(discovery.project.sourceExtension, LabelLines::Following{});
    auto followingRead = [&](std::string_view lines) -> std::optional<LineStart> {
        cancelled();
        return following.add(lines);
    };
    ListingText listing;
    try {
        if (options.codeLines != nullptr) {
            listing = ReadListingText(discovery.listingFileName, linesRead);
        } else {
            listing = ReadListingTextInHalves(discovery.listingFileName, linesRead, followingRead,
                                              [&labels] { return labels.lineCount(); });
            if (following.lineCount() > 0) labels.join(following);
        }
    } catch (const AnalysisCancelled&) {
        throw;
    } catch (const FileTooLarge&) {
        throw;  // its own message, which names the listing
    } catch (const std::bad_alloc&) {
        throw;  // no memory is no fault of the file
    } catch (const std::exception&) {
        throw ListingUnavailable(ListingUnavailable::Reason::Unreadable, discovery.listingFileName);
    }
    ListingAnalysis analysis =
        AnalyseText(listing, discovery.registerNames, discovery.project.sourceExtension, options, &listing,
                    &labels, discovery.workingRegisterNames);
    // Neither title: an empty file, binary bytes or another text, never a listing with nothing in
    // it. Told apart from an empty program so that a broken build cannot pass for one.
    if (!analysis.tables.routinesTitleFound && !analysis.tables.variablesTitleFound) {
        throw ListingUnavailable(ListingUnavailable::Reason::NotAListing, discovery.listingFileName);
    }
    // Every listing the compiler writes ends with its variables section (its title even where
    // there are no variables): without it the file was cut short, by a build that stopped or is
    // still writing it, and its variables are not there to be shown.
    if (!analysis.tables.variablesTitleFound) {
        analysis.tables.warnings.push_back(
            "Listfile \"" + discovery.listingFileName +
            "\" has no variables section: it may have been cut short (by a build "
            "that stopped or is still writing it), and no variable is shown.");
    }
    analysis.listingModified = modified;
    return analysis;
}

}  // namespace kavrel
