// The named targets of calls through pointers: the project's "<project>.calls" file and --call-target pairs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// One pair: the pointer calls of Routine may go to Target. Both as the tables show a routine
// ("Lcd_Out"), or as the listing labels it ("_Lcd_Out").
struct CallTarget {
    std::string routine;
    std::string target;
    bool operator==(const CallTarget&) const = default;
};

// What a .calls file gave: its pairs, in its order, and a warning for each line that is none.
struct CallTargetsReading {
    std::vector<CallTarget> targets;
    std::vector<std::string> warnings;
};

// One "ROUTINE=TARGET" (blanks around either are dropped); false, with the reason in `error`,
// for anything else.
bool ParseCallTarget(std::string_view text, CallTarget& target, std::string& error);

// The text of a .calls file: one "ROUTINE=TARGET" a line; "#" starts a comment to the line's end;
// blank lines are passed over. A line that holds anything else gives a warning
// ("<file name>, line 3: ...") and is passed over.
CallTargetsReading ParseCallTargets(std::string_view text, std::string_view fileName);

// The file of a project's named targets: "<project file without its extension>.calls"; empty for an
// empty name.
std::string CallTargetsFileNameFor(const std::string& projectFileName);

// The most of a .calls file that is read: a larger one is not read at all.
inline constexpr std::size_t CallTargetsReadLimit = std::size_t(1) << 20;

// Reads a .calls file. No file is no problem (nothing named); one that cannot be read or is
// beyond the bound gives a warning and nothing. Never throws.
CallTargetsReading ReadCallTargets(const std::string& fileName, std::size_t limit = CallTargetsReadLimit);

}  // namespace kavrel
