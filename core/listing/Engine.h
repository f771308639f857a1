// A listing's analysis: from the file a discovery names (LoadListing), or from listing bytes.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/Discovery.h"
#include "core/listing/Progress.h"
#include "core/text/KavrelError.h"
#include "core/text/ListingText.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavrel {

// What the analysis of one listing gives: its tables and the unit list in the list's order.
// VariableRows point into `tables`: a ListingAnalysis may be moved, never copied, while rows of
// it are alive.
struct ListingAnalysis {
    AnalysisTables tables;
    std::vector<std::string> unitList;
    // When the listing file was last written, as it was read (LoadListing); empty for bytes.
    std::optional<std::filesystem::file_time_type> listingModified;
};

// An analysis shared by whoever shows it (a project loaded, the window's views); never changed.
using SharedAnalysis = std::shared_ptr<const ListingAnalysis>;

// The listing could not be had: it does not exist, it cannot be opened or read, or it is no
// compiler listing at all (neither of its two section titles in it: an empty file, binary
// bytes, another text). what() is the message the user sees ("Listfile "<path>" does not
// exist.", "... could not be opened.", "... is not a compiler listing: ...").
class ListingUnavailable : public KavrelError {
public:
    enum class Reason { Missing, Unreadable, NotAListing };
    ListingUnavailable(Reason reason, const std::string& listingFileName);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Analyses listing bytes (for tests, fuzzing and benchmarks) with the given register names (left
// out of the tables) and the project's source extension, as LoadListing analyses a file: the same
// label scan and code part's count, after the lines are gathered at once. The working registers'
// lines are those named by workingRegisterNames (R followed by digits without them). Throws
// KavrelError when the listing cannot be analysed (the message names the listing line),
// AnalysisCancelled when options.cancel was set.
ListingAnalysis AnalyseListingBytes(std::string bytes, const std::vector<std::string>& registerNames,
                                    const std::string& sourceExtension, const AnalysisOptions& options = {},
                                    const std::vector<std::string>& workingRegisterNames = {});

// Reads and analyses the listing that a discovery found, with its register names and source
// extension (the one load of a project, core/project, calls it). Throws ListingUnavailable (also
// for a file with neither section title), FileTooLarge (a listing beyond ListingBound or
// ListingLineBound), KavrelError, AnalysisCancelled, or std::bad_alloc when memory runs out.
ListingAnalysis LoadListing(const DiscoveryResult& discovery, const AnalysisOptions& options = {});

}  // namespace kavrel
