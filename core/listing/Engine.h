// The one way from a project file, or from listing bytes, to a typed analysis.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/Discovery.h"
#include "core/listing/Progress.h"
#include "core/text/KavrelError.h"
#include "core/text/ListingText.h"

#include <string>
#include <vector>

namespace kavrel {

class Registry;

// What the analysis of one listing gives: its tables and the unit list in the list's order.
// VariableRows point into `tables`: a ListingAnalysis may be moved, never copied, while rows of
// it are alive.
struct ListingAnalysis {
    AnalysisTables tables;
    std::vector<std::string> unitList;
};

// A project analysed: what its discovery found, the problems met on the way that did not stop
// the analysis (for instance a definition file that cannot be read), and its listing.
struct ProjectAnalysis {
    std::string projectFileName;
    DiscoveryResult discovery;
    std::vector<std::string> warnings;
    ListingAnalysis listing;
};

// The listing could not be had: it does not exist, or it cannot be opened or read. what() is
// the message the user sees ("Listfile "<path>" does not exist." or "... could not be opened.").
class ListingUnavailable : public KavrelError {
public:
    enum class Reason { Missing, Unreadable };
    ListingUnavailable(Reason reason, const std::string& listingFileName);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Analyses listing bytes with the given register names (left out of the tables) and the
// project's source extension. Throws KavrelError when the listing cannot be analysed (the
// message names the listing line), AnalysisCancelled when options.cancel was set.
ListingAnalysis AnalyseListingBytes(std::string bytes, const std::vector<std::string>& registerNames,
                                    const std::string& sourceExtension, const AnalysisOptions& options = {});
ListingAnalysis AnalyseListingText(const ListingText& listing, const std::vector<std::string>& registerNames,
                                   const std::string& sourceExtension, const AnalysisOptions& options = {});

// Reads and analyses the listing that a discovery found, with its register names; the
// discovery is not repeated (a reload after the next build). Throws ListingUnavailable,
// KavrelError or AnalysisCancelled.
ListingAnalysis LoadListing(const DiscoveryResult& discovery, const AnalysisOptions& options = {});

// The whole way from a project file: discovery (device, compiler, registry, definition file),
// then the listing. The second form reads the machine's registry (Wine's system.reg on Linux).
// Throws as LoadListing does; warnings are kept in the result.
ProjectAnalysis AnalyseProject(const std::string& projectFileName, const Registry& registry,
                               const AnalysisOptions& options = {});
ProjectAnalysis AnalyseProject(const std::string& projectFileName, const AnalysisOptions& options = {});

}  // namespace kavrel
