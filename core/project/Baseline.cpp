// A comparison's baseline read through the one load, and a loaded project compared with one.
#include "core/project/Baseline.h"

#include "core/listing/ProjectFile.h"
#include "core/text/ByteText.h"
#include "core/text/FileNames.h"
#include "core/text/KavrelError.h"
#include "core/text/TextFile.h"

namespace kavrel {

namespace {

// A baseline's listing loaded, or the message that says why it cannot be: the names are those the
// messages have always given (the listing's where its contents are wrong).
BuildSnapshot SnapshotOfLoad(const std::string& path, const ProjectAnalysis& loaded) {
    if (!loaded.failure) {
        BuildSnapshot snapshot = SnapshotOf(loaded);
        snapshot.fileName = path;
        return snapshot;
    }
    const std::string& listing = loaded.discovery.listingFileName;
    switch (loaded.failure->kind) {
        case ListingFailure::Kind::NotAListing:
            throw KavrelError(BaselineName(listing) +
                              " is not a listing: it has no routines or variables section.");
        case ListingFailure::Kind::Unanalysable:
            throw KavrelError(BaselineName(listing) + ": " + loaded.failure->message);
        case ListingFailure::Kind::Missing:
        case ListingFailure::Kind::Unreadable:
            break;
    }
    throw KavrelError(BaselineName(path) + ": " + loaded.failure->message);
}

}  // namespace

BuildSnapshot SnapshotOf(const ProjectAnalysis& project) {
    BuildSnapshot snapshot = SnapshotOf(project.projectFileName, *project.listing, project.discovery.family,
                                        project.unitTotals.get());
    snapshot.capacity = project.capacity;
    if (project.calls()) snapshot.stack = StackTotalsOf(*project.calls());
    return snapshot;
}

BuildSnapshot ReadBaseline(const std::string& path, const DiscoveryResult& project) {
    if (path.empty() || !FileExists(path)) throw KavrelError(BaselineName(path) + " does not exist.");
    if (IsJsonBaseline(path)) return ReadJsonBaseline(path);
    if (EqualsIgnoringCase(FileExtension(path), ".lst")) {
        // Read as the project's own listing would be, with the build log beside it.
        ProjectLoadOptions options;
        options.discovered = project;
        options.discovered->listingFileName = path;
        options.discovered->buildLogFileName = BuildLogFileNameFor(path);
        return SnapshotOfLoad(path, LoadProject(path, options));
    }
    if (CompilerVariantOf(path) == nullptr) throw KavrelError(NoKindOfBaselineMessage(path));
    // A project file: its own discovery (device, compiler, register names), then its listing.
    return SnapshotOfLoad(path, LoadProject(path));
}

TextReport ComparisonReport(const std::string& baselinePath, const ProjectAnalysis& project) {
    return ComparisonTextReport(
        CompareBuilds(ReadBaseline(baselinePath, project.discovery), SnapshotOf(project)));
}

}  // namespace kavrel
