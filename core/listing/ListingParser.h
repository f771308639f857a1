// Taking the listing apart: its routines section, the code part before it and its variables section.
#pragma once

#include "core/listing/AnalysisTables.h"
#include "core/listing/CodeLineObserver.h"
#include "core/listing/Progress.h"
#include "core/text/ListingText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel {

inline constexpr std::string_view RoutinesTitle = "//** Routines locations **";
inline constexpr std::string_view VariablesTitle = "//** Variables locations **";
inline constexpr std::string_view ConstantsTitle = "//** Constants locations **";

// First and Last data line (0-based line numbers) of the section whose trimmed title line
// equals Title; both 0 when the title does not occur. Last < First: no data lines. Lines given
// back (before listing.FirstKeptLine()) are not looked at: they must hold no "//**".
void FindSection(const ListingText& listing, std::string_view title, std::uint32_t& first,
                 std::uint32_t& last);

// The order of the variables table: the order in which the listing's own quicksort leaves these
// names, bytes compared as unsigned values. Place i holds the index of the name that goes there.
std::vector<std::uint32_t> VariableNameOrder(const std::vector<std::string_view>& names);

// The rewriting of a variable's name as read from its data line (FARG_, FLOC_, ?lstr).
std::string RewriteVariableName(std::string_view name);
// The same into `rewritten`, whose room is reused.
void RewriteVariableNameInto(std::string_view name, std::string& rewritten);

// The unit/module that a source file line of the code part names, or false when the line is
// not a source file line.
bool SourceLineModule(std::string_view line, const std::string& sourceExtension, std::string& module);

// The name of a constants section entry as the constants table shows it, before its unit/module
// prefix is taken off: "?ICS" (an initial value the start-up code copies into RAM) becomes the
// suffix " (ICS)", and the rest is rewritten as a variable's name ("?ICS?lstr1_Main" gives
// "Main_?lstr1 (ICS)").
std::string RewriteConstantName(std::string_view name);

// Adds one code line of the code part ("0x<address><TAB>0x<opcode>...") to the counts; false
// (and nothing counted) when the line is not a code line.
bool CountCodeLine(std::string_view line, CodePartCounts& counts);

// Routine label of a code-part line ("_main:" gives "_main"), or false when it is no label.
bool LabelName(std::string_view line, std::string& name);

// The code part's lines that may be routine labels, each with the first source file line after it,
// and the code part's code lines counted, gathered in one pass over the lines in their order
// (while the file is read, see LoadListing, or over listing bytes at once): the label scan then
// needs the lines no more. Errors of a source line are kept for the scan, which meets them where a
// scan of the lines would. The code part ends at the routines section's title (the first line that,
// trimmed, is that title); without one it is the whole listing.
class LabelLines {
public:
    // `observer`, when given, sees each line of the code part (CodeLineObserver).
    explicit LabelLines(std::string sourceExtension, CodeLineObserver* observer = nullptr)
        : sourceExtension_(std::move(sourceExtension)), observer_(observer) {}
    // Looks at the lines [from, to), which follow those looked at before.
    void add(const ListingText& listing, std::size_t from, std::size_t to);
    // The same for the bytes of whole lines as a file is read (see LinesRead), which follow those
    // looked at before. Returns the first line of the listing that holds "//**" (a section's title,
    // or whatever stands there), when it is among these: the lines from there on are the sections.
    std::optional<LineStart> add(std::string_view lines);
    // A pass over the lines that follow another pass's (a file's second half, looked at while the
    // other pass looks at the first), to be joined to it (Join): its first source file line is
    // noted even where no label of its own waits for it, for the other's waiting labels.
    struct Following {};
    LabelLines(std::string sourceExtension, Following) : LabelLines(std::move(sourceExtension)) {
        sourceWanted_ = true;
    }
    // Adds what a following pass found, as this pass would have found it going on over its lines.
    void join(const LabelLines& following);
    // The lines looked at.
    std::size_t lineCount() const { return lines_; }

    // The texts of labels and sources stand one after the other in one buffer (TextOf): no string
    // for each.
    struct Text {
        std::size_t begin = 0;
        std::size_t length = 0;
    };
    struct Source {
        std::uint32_t line = 0;
        bool failed = false;  // its unit/module could not be had
        Text text;            // its unit/module, or why it could not be had
    };
    struct Label {
        std::uint32_t line = 0;
        std::uint32_t source = NoSource;  // index into Sources(), or NoSource: none after it
        Text name;
    };
    static constexpr std::uint32_t NoSource = 0xFFFFFFFFu;
    const std::vector<Label>& labels() const { return labels_; }
    const std::vector<Source>& sources() const { return sources_; }
    std::string_view textOf(const Text& text) const {
        return std::string_view(texts_).substr(text.begin, text.length);
    }
    // The code lines of the code part.
    const CodePartCounts& codePart() const { return codePart_; }

private:
    template <bool Observed>
    std::optional<LineStart> addLines(std::string_view lines);
    // Looks at line `index`, which begins at `offset` of the bytes looked at, for a source line
    // and a label; `marked`: it holds the bytes' first "//**".
    void look(std::string_view line, std::size_t index, bool marked, std::size_t offset,
              std::optional<LineStart>& firstMarked);

    std::string sourceExtension_;
    CodeLineObserver* observer_ = nullptr;
    std::vector<Label> labels_;
    std::vector<Source> sources_;
    std::string texts_;  // the labels' names and the sources' units/modules or errors
    CodePartCounts codePart_;
    std::size_t lines_ = 0;       // the lines looked at
    bool codePartEnded_ = false;  // the routines section's title was met
    bool markerFound_ = false;    // a line that holds "//**" was met
    std::size_t waiting_ = 0;     // labels_ from here on wait for a source line
    // The first source file line is wanted as if a label waited for it (a following pass).
    bool sourceWanted_ = false;
    std::string name_;
};

// Rebuilds tables from the listing: routines, pseudo-units, label scan, variables, constants,
// attribution, address use and the code part's counts. Throws KavrelError (conversion or range,
// naming the listing line) and then leaves tables empty; AnalysisCancelled when the ticker sees the
// cancel flag. Without a routines section the four pseudo-units are still added. A
// `releaseWhenRead` (the listing itself, when the caller has no further use for it) is emptied as
// soon as every line is read. `codeLabels`, when given, holds the label lines of every line of the
// listing (gathered with SourceExtension as the file was read); otherwise they are gathered here
// first, with the ticker's code-line observer, in the same way. The variables section's lines named
// by WorkingRegisterNames (R followed by digits when it is empty) give tables.WorkingRegisterLines.
void AnalyseListing(const ListingText& listing, const std::vector<std::string>& registerNames,
                    const std::string& sourceExtension, AnalysisTables& tables, ProgressTicker& ticker,
                    ListingText* releaseWhenRead = nullptr, const LabelLines* codeLabels = nullptr,
                    const std::vector<std::string>& workingRegisterNames = {});

}  // namespace kavrel
