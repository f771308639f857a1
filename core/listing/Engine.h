// The one way from a project file, or from listing bytes, to a typed analysis.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/BuildLog.h"
#include "core/listing/Discovery.h"
#include "core/listing/Progress.h"
#include "core/text/KavrelError.h"
#include "core/text/ListingText.h"

#include <filesystem>
#include <optional>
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
    // When the listing file was last written, as it was read (LoadListing); empty for bytes.
    std::optional<std::filesystem::file_time_type> listingModified;
};

// A project analysed: what its discovery found, the problems met on the way that did not stop
// the analysis (a definition file that cannot be read, a build log that cannot be used), its
// listing, and the compiler's build log beside it when there is one.
struct ProjectAnalysis {
    std::string projectFileName;
    DiscoveryResult discovery;
    std::vector<std::string> warnings;
    ListingAnalysis listing;
    std::optional<BuildLog> buildLog;
};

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

// Reads and analyses the listing that a discovery found, with its register names; the
// discovery is not repeated (a reload after the next build). Throws ListingUnavailable (also
// for a file with neither section title), KavrelError or AnalysisCancelled.
ListingAnalysis LoadListing(const DiscoveryResult& discovery, const AnalysisOptions& options = {});

// The build log that a discovery names, read; no log is no problem, a log that cannot be used
// gives its message. Never throws: the log never stops an analysis.
BuildLogReading ReadProjectBuildLog(const DiscoveryResult& discovery);

// The listing (as LoadListing) and then the build log of a discovered project; the discovery's
// and the log's problems become warnings. Throws as LoadListing does.
ProjectAnalysis LoadProject(const std::string& projectFileName, DiscoveryResult discovery,
                            const AnalysisOptions& options = {});

// The whole way from a project file: discovery (device, compiler, registry, definition file),
// then the listing and the build log (LoadProject). The second form reads the machine's registry (Wine's
// system.reg on Linux). Throws as LoadListing does; warnings are kept in the result.
ProjectAnalysis AnalyseProject(const std::string& projectFileName, const Registry& registry,
                               const AnalysisOptions& options = {});
ProjectAnalysis AnalyseProject(const std::string& projectFileName, const AnalysisOptions& options = {});

}  // namespace kavrel
