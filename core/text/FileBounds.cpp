// The most of each kind of file that Kavrel reads, and the message of a file beyond it.
#include "core/text/FileBounds.h"

namespace kavrel {

std::string BoundText(std::uint64_t bytes) {
    if (bytes >= 1024 * MiB && bytes % (1024 * MiB) == 0)
        return std::to_string(bytes / (1024 * MiB)) + " GiB";
    if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string TooLargeMessage(const FileBound& bound, const std::string& path, std::uint64_t size,
                            const std::string& consequence) {
    return std::string(bound.kind) + " \"" + path + "\" is too large (" + std::to_string(size) +
           " bytes, more than " + BoundText(bound.bytes) + "): " + consequence + ".";
}

}  // namespace kavrel
