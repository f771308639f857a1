// The most of each kind of file that Kavrel reads: far above any real one, so that a file beyond it
// (a mistake, a device, a disk image) is refused before its bytes are held, never read to the
// end of the memory.
#pragma once

#include <cstdint>
#include <string>

namespace kavrel {

// A kind of file and its bound: how a message names such a file, and the most bytes it may have.
struct FileBound {
    const char* kind;  // "Listfile", "The definition file", ...: the start of the file's message
    std::uint64_t bytes;
};

inline constexpr std::uint64_t MiB = std::uint64_t(1) << 20;

// A listing of a million lines is some 50 MB, and one holds at most 65,536 variables and routines.
// Its code part is given back as it is read, but its line index (four bytes a line) is kept: a
// text of short lines is bounded by its lines too.
inline constexpr FileBound ListingBound{"Listfile", 1024 * MiB};
inline constexpr std::uint64_t ListingLineBound = std::uint64_t(32) << 20;
// A device's definition file: some hundred KB, a few MB for the largest PIC32.
inline constexpr FileBound DefinitionFileBound{"The definition file", 16 * MiB};
// Wine's registry (system.reg): a few MB, some tens of MB in a prefix with many programs.
inline constexpr FileBound WineRegistryBound{"Wine's registry", 128 * MiB};
// A JSON report used as a baseline: some 10 MB for a listing of 65,000 variables.
inline constexpr FileBound JsonBaselineBound{"Baseline", 64 * MiB};
// The window's settings file: a few hundred bytes.
inline constexpr FileBound SettingsFileBound{"The settings file", 1 * MiB};

// "16 MiB", "1 GiB": a bound as the messages and the README give it.
std::string BoundText(std::uint64_t bytes);

// "<kind> "<path>" is too large (<size> bytes, more than <bound>): <consequence>."
std::string TooLargeMessage(const FileBound& bound, const std::string& path, std::uint64_t size,
                            const std::string& consequence = "it is not read");

}  // namespace kavrel
