// Taking the listing apart: its routines section, the code part before it and its variables section.
#include "core/listing/ListingParser.h"

#include "core/text/ByteText.h"
#include "core/text/KavrelError.h"
#include "core/text/Prefetch.h"
#include "core/text/QuickSortScheme.h"
#include "core/text/SortKeys.h"
#include "core/text/TwoThreads.h"

#include <algorithm>
#include <array>
#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace kavrel {

namespace {

// Positions on a line are kept in a byte by the listing's own format rules.
constexpr std::size_t MaxLinePosition = 255;
constexpr std::size_t MaxNameLength = 255;
constexpr std::size_t MaxLabelLineLength = 65535;
constexpr std::int64_t MaxStoredNumber = 4294967295;

// The parts of a section data line: both "[" and "]" present, L and R their 1-based positions.
struct DataLine {
    std::size_t l = 0;
    std::size_t r = 0;
};

bool ReadDataLine(std::string_view line, DataLine& data) {
    std::size_t open = line.find('[');
    if (open == std::string::npos) return false;
    std::size_t close = line.find(']');
    if (close == std::string::npos) return false;
    data.l = open + 1;
    data.r = close + 1;
    if (data.l > MaxLinePosition || data.r > MaxLinePosition) {
        throw KavrelError("A bracket of a section line stands beyond position 255.");
    }
    return true;
}

// At most 255 characters after "]", trimmed.
std::string_view DataLineName(std::string_view line, const DataLine& data) {
    return TrimView(line.substr(data.r, MaxNameLength));
}

std::string_view DataLineSizeText(std::string_view line, const DataLine& data) {
    if (data.r <= data.l + 1) return std::string_view();
    return TrimView(line.substr(data.l, data.r - data.l - 1));
}

std::string_view DataLineAddressText(std::string_view line, const DataLine& data) {
    return TrimView(line.substr(0, data.l - 1));
}

// The number a size or address text gives, or the conversion error its text deserves.
std::int64_t NumberOf(std::string_view text) {
    std::int64_t value = 0;
    if (TryParseInteger(text, value)) return value;
    return ParseInteger(std::string(text));  // throws the message that names the text
}

bool IsSourceFileLine(std::string_view line, const std::string& sourceExtension) {
    if (!sourceExtension.empty() && sourceExtension[0] != '.') {
        return Contains(line, sourceExtension) || Contains(line, ".vpas") || Contains(line, ".c") ||
               Contains(line, ".vbas") || Contains(line, ".pas");
    }
    // Every extension looked for begins with ".": only a "." can start one.
    for (std::size_t dot = line.find('.'); dot != std::string_view::npos; dot = line.find('.', dot + 1)) {
        const std::string_view rest = line.substr(dot);
        if (rest.size() > 1 && rest[1] == 'c') return true;  // ".c"
        if ((!sourceExtension.empty() && StartsWith(rest, sourceExtension)) || StartsWith(rest, ".vpas") ||
            StartsWith(rest, ".vbas") || StartsWith(rest, ".pas"))
            return true;
    }
    return false;
}

// Whether the line can be a label at all: its last byte above a blank is ":". Most lines of the
// code part are instructions, and this settles them without trimming.
bool MayBeLabel(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
    return end > 0 && line[end - 1] == ':';
}

// Upper-cased names and the index of the first entry with each; lookups ignore letter case.
// The names stand one after the other in one buffer, and the index is a table of slots probed in
// a row (each a part of the name's hash and its entry): a look-up touches one slot and one name
// where a table of nodes would follow pointers for each.
class FirstIndexByUpperName {
public:
    // nameOf(i, text) appends the name of entry i to text.
    template <class NameOf>
    FirstIndexByUpperName(std::size_t count, NameOf nameOf) {
        ends_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t begin = text_.size();
            nameOf(i, text_);
            UpperCaseInPlace(text_.data() + begin, text_.size() - begin);
            ends_.push_back(text_.size());
        }
        std::size_t slots = 16;
        while (slots < 2 * count) slots *= 2;
        slots_.assign(slots, 0);
        mask_ = slots - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view name = nameAt(i);
            if (name.size() >= lengths_.size()) lengths_.resize(name.size() + 1, false);
            lengths_[name.size()] = true;
            const std::uint64_t hash = hashOf(name);
            for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
                if (slots_[slot] == 0) {
                    slots_[slot] = (hash & HashPart) | (std::uint64_t(i) + 1);
                    break;
                }
                if ((slots_[slot] & HashPart) == (hash & HashPart) && nameAt(entryOf(slots_[slot])) == name)
                    break;  // keeps the first
            }
        }
    }
    // Whether a name of `length` bytes is among them.
    bool mayHold(std::size_t length) const { return length < lengths_.size() && lengths_[length]; }
    // The index of the first entry whose upper-cased name equals upperName, or -1.
    std::ptrdiff_t find(std::string_view upperName) const {
        // No name of that length: no need to hash the text.
        if (upperName.size() >= lengths_.size() || !lengths_[upperName.size()]) return -1;
        const std::uint64_t hash = hashOf(upperName);
        for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
            const std::uint64_t entry = slots_[slot];
            if (entry == 0) return -1;
            if ((entry & HashPart) == (hash & HashPart) && nameAt(entryOf(entry)) == upperName)
                return std::ptrdiff_t(entryOf(entry));
        }
    }

private:
    // A slot: the hash's upper 32 bits, and the entry plus one in the lower 32 (0: an empty slot).
    static constexpr std::uint64_t HashPart = 0xFFFFFFFF00000000u;
    static std::size_t entryOf(std::uint64_t slot) { return std::size_t(slot & 0xFFFFFFFFu) - 1; }
    std::string_view nameAt(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    // Eight bytes at a time, multiplied and folded; the low bits pick the slot, the high ones are
    // kept in it.
    static std::uint64_t hashOf(std::string_view text) {
        constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
        std::uint64_t hash = std::uint64_t(text.size()) * multiplier;
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            hash = (hash ^ word) * multiplier;
            hash ^= hash >> 29;
        }
        std::uint64_t tail = 0;
        for (std::size_t shift = 0; i < text.size(); ++i, shift += 8)
            tail |= std::uint64_t(static_cast<unsigned char>(text[i])) << shift;
        hash = (hash ^ tail) * multiplier;
        hash ^= hash >> 32;
        return hash * multiplier;
    }

    std::string text_;               // the upper-cased names, one after the other
    std::vector<std::size_t> ends_;  // where each name ends in text_
    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
    std::vector<bool> lengths_;  // lengths_[n]: a name of n bytes is among them
};

// The longest prefix of upperText that is a known name followed by "_": the length of the name
// and its entry, or length 0 when none. Only the prefixes ending before an "_" can match, so
// those are looked up, longest first.
std::size_t LongestPrefixMatch(const FirstIndexByUpperName& names, std::string_view upperText,
                               std::size_t& entry) {
    for (std::size_t p = upperText.size(); p-- > 1;) {
        if (upperText[p] != '_') continue;
        std::ptrdiff_t found = names.find(upperText.substr(0, p));
        if (found >= 0) {
            entry = std::size_t(found);
            return p;
        }
    }
    return 0;
}

// The key of a routine among those of its unit/module, appended to `key`: the unit's index in
// Units, a byte that no name holds, then the routine's Q. Routines without a unit have none.
void AppendUnitRoutineKey(std::size_t moduleIndex, std::string_view q, std::string& key) {
    char digits[24];
    const char* const end = std::to_chars(digits, digits + sizeof digits, moduleIndex).ptr;
    key.append(digits, std::size_t(end - digits));
    key += '\x01';
    key += q;
}

// The longest prefix of upperText that is, followed by "_", the Q of a routine of the unit/module
// at moduleIndex (see AppendUnitRoutineKey): the length of the Q and the routine, or length 0 when none.
std::size_t LongestUnitRoutineMatch(const FirstIndexByUpperName& routinesOfUnits, std::size_t moduleIndex,
                                    std::string_view upperText, std::size_t& entry, std::string& key) {
    key.clear();
    AppendUnitRoutineKey(moduleIndex, {}, key);
    const std::size_t prefix = key.size();
    for (std::size_t p = upperText.size(); p-- > 1;) {
        if (upperText[p] != '_') continue;
        key.resize(prefix);
        key.append(upperText.substr(0, p));
        const std::ptrdiff_t found = routinesOfUnits.find(key);
        if (found >= 0) {
            entry = std::size_t(found);
            return p;
        }
    }
    return 0;
}

std::string WithListingLine(const std::string& message, std::size_t lineIndex) {
    std::string text = message;
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text + " (listing line " + std::to_string(lineIndex + 1) + ")";
}

}  // namespace

void FindSection(const ListingText& listing, std::string_view title, std::uint32_t& first,
                 std::uint32_t& last) {
    first = 0;
    last = 0;
    const std::size_t count = listing.lineCount();
    // Looks at one line: a title line moves First (a later title too); after First, the next
    // line with "//**" ends the section. Returns true when the section has ended.
    auto examine = [&](std::size_t i) {
        const std::string_view line = listing.line(i);
        if (TrimView(line) == title) first = std::uint32_t(i + 3);
        if (first != 0 && first < i && Contains(line, "//**")) {
            last = std::uint32_t(i - 1);
            return true;
        }
        return false;
    };
    constexpr std::string_view marker = "//**";
    if (title.find(marker) == std::string_view::npos) {
        for (std::size_t i = listing.firstKeptLine(); i < count; ++i) {
            if (examine(i)) break;
        }
    } else {
        // Only lines that hold "//**" can be a title or end a section: they are found with a
        // search over the whole buffer instead of a look at every line.
        const std::string_view bytes = listing.bytes();
        const std::size_t kept = listing.firstKeptLine();
        std::size_t from =
            kept < count ? std::size_t(listing.line(kept).data() - bytes.data()) : bytes.size();
        while (from < bytes.size()) {
            const std::size_t offset = bytes.find(marker, from);
            if (offset == std::string_view::npos) break;
            const std::size_t line = listing.lineOfOffset(offset);
            if (examine(line)) break;
            if (line + 1 >= count) break;
            // On to the next line: the rest of this one cannot change anything.
            from = offset + marker.size();
            const std::string_view rest = bytes.substr(from);
            const std::size_t lineEnd = rest.find_first_of("\r\n");
            if (lineEnd == std::string_view::npos) break;
            from += lineEnd;
        }
    }
    if (first != 0 && last == 0) last = std::uint32_t(count - 1);
}

namespace {

// The order in which the listing's quicksort leaves `count` names, bytes compared as unsigned
// values: place i of the result holds the index of the name that goes there. The names' ranks are
// found first (TextRanks: equal names share one, and ranks compare as the names do), so that the
// scheme compares integers, each a rank in the upper half of a word and its name's index in the
// lower, which the swaps carry along. nameOf(i) must allow calls from two threads at once.
template <class NameOf>
std::vector<std::uint32_t> NameOrder(std::size_t count, NameOf nameOf) {
    const std::vector<std::uint32_t> ranks = TextRanks(count, nameOf, false);
    // No two names alike: the scheme leaves them in the order of their ranks.
    if (count == 0 || *std::max_element(ranks.begin(), ranks.end()) == count - 1) {
        std::vector<std::uint32_t> indexes(count);
        for (std::size_t i = 0; i < count; ++i) indexes[ranks[i]] = std::uint32_t(i);
        return indexes;
    }
    std::vector<std::uint64_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = (std::uint64_t(ranks[i]) << 32) | i;
    auto compare = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
        const std::uint64_t x = order[std::size_t(a)] >> 32;
        const std::uint64_t y = order[std::size_t(b)] >> 32;
        return int(x > y) - int(x < y);
    };
    auto swap = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
        std::swap(order[std::size_t(a)], order[std::size_t(b)]);
    };
    if (count > 1) QuickSortSchemeOnTwoThreads(0, std::ptrdiff_t(count) - 1, compare, swap);
    std::vector<std::uint32_t> indexes(count);
    for (std::size_t i = 0; i < count; ++i) indexes[i] = std::uint32_t(order[i]);
    return indexes;
}

}  // namespace

std::vector<std::uint32_t> VariableNameOrder(const std::vector<std::string_view>& names) {
    return NameOrder(names.size(), [&names](std::size_t i) { return names[i]; });
}

void RewriteVariableNameInto(std::string_view name, std::string& rewritten) {
    rewritten.clear();
    if (StartsWith(name, "FARG_")) {
        rewritten.append(name.substr(5)).append(" (FARG)");
    } else if (StartsWith(name, "FLOC_")) {
        rewritten.append(name.substr(5)).append("_FLOC");
        if (rewritten[0] == '_') rewritten.erase(0, 1);
    } else if (StartsWith(name, "?lstr") && name.find('_') != std::string_view::npos) {
        const std::size_t underscore = name.find('_');
        if (underscore + 1 > MaxLinePosition) {
            throw KavrelError("The first \"_\" of a ?lstr name stands beyond position 255.");
        }
        rewritten.append(name.substr(underscore + 1)).append("_").append(name.substr(0, underscore));
    } else {
        rewritten.assign(name);
    }
}

std::string RewriteVariableName(std::string_view name) {
    std::string rewritten;
    RewriteVariableNameInto(name, rewritten);
    return rewritten;
}

std::string RewriteConstantName(std::string_view name) {
    constexpr std::string_view initialValue = "?ICS";
    if (!StartsWith(name, initialValue) || name.size() == initialValue.size())
        return RewriteVariableName(name);
    return RewriteVariableName(name.substr(initialValue.size())) + " (ICS)";
}

namespace {

// The value of each byte as a hexadecimal digit, or -1: one look-up per byte of a code line, as
// there is one code line for most lines of a listing.
constexpr std::array<signed char, 256> HexDigits = [] {
    std::array<signed char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[std::size_t(c)] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                                : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                                : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                                       : static_cast<signed char>(-1);
    }
    return table;
}();

int HexDigitAt(std::string_view line, std::size_t at) {
    return at < line.size() ? HexDigits[static_cast<unsigned char>(line[at])] : -1;
}

// The length of the run of hexadecimal digits that starts at `at`.
std::size_t HexRunLength(std::string_view line, std::size_t at) {
    std::size_t end = at;
    while (HexDigitAt(line, end) >= 0) ++end;
    return end - at;
}

// The families by how much a code line of theirs tells: a sign of a later one outweighs one of
// an earlier one.
constexpr int ShapeRank(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::Pic32:
            return 4;
        case DeviceFamily::Dspic:
            return 3;
        case DeviceFamily::Pic18:
            return 2;
        case DeviceFamily::Pic16:
            return 1;
        case DeviceFamily::Unknown:
            break;
    }
    return 0;
}

}  // namespace

namespace {

// The code lines counted in a pass, held apart from CodePartCounts so that they can stay in the
// processor's registers: the families that the lines' shapes told, as bits, instead of the most
// telling one so far (the most telling of them all is the same, whatever the order).
struct CodeTally {
    std::uint64_t instructionLines = 0;
    std::uint64_t dataLines = 0;
    std::uint64_t instructionDigits = 0;
    std::uint64_t dataDigits = 0;
    std::uint64_t bootDigits = 0;
    unsigned shapes = 0;  // bit ShapeRank(family) for each family told

    // Counts a code line whose parts were found: its address of `addressDigits` digits, its
    // opcode of `digits` digits, and whether a data comment (";") stands in place of an
    // instruction.
    __attribute__((always_inline)) void add(std::string_view line, std::size_t addressDigits,
                                            std::size_t digits, bool data) {
        dataLines += data;
        instructionLines += !data;
        (data ? dataDigits : instructionDigits) += digits;
        // The shape of the line tells the family, the most telling sign winning: eight-digit
        // addresses only on PIC32, 24-bit words only on dsPIC/PIC24, two-word (eight-digit)
        // instructions at four-digit addresses only on PIC18, and an instruction at an odd address
        // only on PIC10/12/16 (PIC18 instructions stand at even byte addresses).
        DeviceFamily shape = DeviceFamily::Unknown;
        if (addressDigits == 8) {
            // PIC32 boot flash: physical addresses 0x1FC00000 and up (0xBFC00000, 0x9FC00000 in
            // the listing).
            // (address & 0x1FFFFFFF) >= 0x1FC00000: bit 28 of the first digit, the second digit
            // all ones and the third at least C.
            if ((HexDigitAt(line, 2) & 1) != 0 && HexDigitAt(line, 3) == 15 && HexDigitAt(line, 4) >= 12)
                bootDigits += digits;
            shape = DeviceFamily::Pic32;
        } else if (!data) {
            if (digits == 6 || digits == 12)
                shape = DeviceFamily::Dspic;
            else if (digits == 8)
                shape = DeviceFamily::Pic18;
            else if ((HexDigitAt(line, 1 + addressDigits) & 1) != 0)
                shape = DeviceFamily::Pic16;
        }
        shapes |= 1u << ShapeRank(shape);
    }
    // Adds what was counted to `counts`.
    void into(CodePartCounts& counts) const {
        counts.instructionLines += instructionLines;
        counts.dataLines += dataLines;
        counts.instructionDigits += instructionDigits;
        counts.dataDigits += dataDigits;
        counts.bootDigits += bootDigits;
        for (const DeviceFamily family :
             {DeviceFamily::Pic16, DeviceFamily::Pic18, DeviceFamily::Dspic, DeviceFamily::Pic32}) {
            if ((shapes >> ShapeRank(family) & 1) != 0 && ShapeRank(family) > ShapeRank(counts.shapeFamily))
                counts.shapeFamily = family;
        }
    }
};

// CountCodeLine's reading, into a tally.
bool CountCodeLineInto(std::string_view line, CodeTally& tally) {
    if (line.size() < 3 || line[0] != '0' || line[1] != 'x') return false;
    const std::size_t addressDigits = HexRunLength(line, 2);
    std::size_t at = 2 + addressDigits;
    if (addressDigits == 0 || at >= line.size() || (line[at] != '\t' && line[at] != ' ')) return false;
    while (at < line.size() && (line[at] == '\t' || line[at] == ' ')) ++at;
    if (at + 2 >= line.size() || line[at] != '0' || line[at + 1] != 'x') return false;
    const std::size_t digits = HexRunLength(line, at + 2);
    if (digits == 0) return false;
    at += 2 + digits;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    tally.add(line, addressDigits, digits, at < line.size() && line[at] == ';');
    return true;
}

// The same for a line whose hexadecimal digits and blanks among its first 32 bytes are the set bits
// of `hex` and `blank` (bit i for byte i, none at or past the line's end): its parts are runs of
// set bits; where a part runs up to the 32 bytes' end, the line is read byte by byte.
__attribute__((always_inline)) inline bool CountCodeLineFromMasks(std::string_view line, std::uint64_t hex,
                                                                  std::uint64_t blank, CodeTally& tally) {
    const std::size_t size = line.size();
    if (size < 3 || line[0] != '0' || line[1] != 'x') return false;
    constexpr std::size_t window = 32;
    // The length of the run of set bits of `mask` from `at` on (at most 32: the bits above are 0).
    auto run = [](std::uint64_t mask, std::size_t at) { return std::size_t(__builtin_ctzll(~(mask >> at))); };
    // A run that reaches the window's end may go on in the line.
    const bool longer = size > window;
    const std::size_t addressDigits = run(hex, 2);
    std::size_t at = 2 + addressDigits;
    if (longer && at >= window) return CountCodeLineInto(line, tally);
    if (addressDigits == 0 || at >= size || ((blank >> at) & 1) == 0) return false;
    at += run(blank, at);
    if (longer && at + 2 >= window) return CountCodeLineInto(line, tally);
    if (at + 2 >= size || line[at] != '0' || line[at + 1] != 'x') return false;
    const std::size_t digits = run(hex, at + 2);
    if (digits == 0) return false;
    at += 2 + digits;
    if (longer && at >= window) return CountCodeLineInto(line, tally);
    at += run(blank, at);
    if (longer && at >= window) return CountCodeLineInto(line, tally);
    tally.add(line, addressDigits, digits, at < size && line[at] == ';');
    return true;
}

// The bits of the first `size` of 32 bytes.
inline std::uint64_t FirstBits(std::size_t size) {
    return size >= 32 ? 0xFFFFFFFFu : (std::uint64_t(1) << size) - 1;
}

// CountCodeLine for a line of which 32 bytes may be read from its start (the bytes past its end
// are not looked at): its digits and blanks are found sixteen bytes at a time.
inline bool CountCodeLineInWindow(std::string_view line, CodeTally& tally) {
#if defined(__SSE2__)
    if (line.size() < 3 || line[0] != '0' || line[1] != 'x') return false;
    auto classify = [](const char* bytes, std::uint32_t& hex, std::uint32_t& blank) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        // Bytes from 0x80 up are negative here and fall outside every range.
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('0' - 1)),
                                            _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), block));
        const __m128i lower = _mm_or_si128(block, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                             _mm_cmpgt_epi8(_mm_set1_epi8('f' + 1), lower));
        const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')),
                                           _mm_cmpeq_epi8(block, _mm_set1_epi8('\t')));
        hex = std::uint32_t(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
        blank = std::uint32_t(_mm_movemask_epi8(space));
    };
    std::uint32_t hexLow = 0, blankLow = 0, hexHigh = 0, blankHigh = 0;
    classify(line.data(), hexLow, blankLow);
    classify(line.data() + 16, hexHigh, blankHigh);
    const std::uint64_t inLine = FirstBits(line.size());
    return CountCodeLineFromMasks(line, (std::uint64_t(hexLow) | (std::uint64_t(hexHigh) << 16)) & inLine,
                                  (std::uint64_t(blankLow) | (std::uint64_t(blankHigh) << 16)) & inLine,
                                  tally);
#else
    return CountCodeLineInto(line, tally);
#endif
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KAVREL_PASS_WITH_AVX2 1
const bool PassWithAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");

bool IsRoutinesTitle(std::string_view line);

// The line breaks (LF or CR) among 32 bytes, as bits.
__attribute__((target("avx2"))) inline std::uint32_t BreaksAmong(const __m256i& block) {
    return std::uint32_t(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\r')))));
}

// The code part's pass over whole lines, 64 bytes at a time from each line's start where the
// processor has AVX2: the first line break among them ends the line (a longer line's break is
// looked for further), and the digits and blanks among its first 32 make the code line's masks,
// with no step per byte. The counts, the line's index and whether the code part has ended stay in
// registers; look(line, index, marked, start) looks at the few lines that may be more (labels,
// lines that source lines may be waited for in, while waiting() says so, and the line with the
// "//**" at `marker`). The pass stops where fewer than 65 bytes are left, and returns the start of
// the first line not looked at.
template <class Waiting, class Look>
__attribute__((target("avx2,bmi"))) std::size_t PassOverLinesWithAvx2(
    std::string_view lines, std::size_t marker, bool& endedSoFar, std::size_t& indexSoFar,
    CodeTally& tallySoFar, const Waiting& waiting, const Look& look) {
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    bool ended = endedSoFar;
    std::size_t index = indexSoFar;
    CodeTally tally = tallySoFar;
    std::size_t start = 0;
    while (start + 64 < size) {
        const char* const line = data + start;
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 32));
        const std::uint64_t breaks =
            std::uint64_t(BreaksAmong(first)) | (std::uint64_t(BreaksAmong(second)) << 32);
        std::size_t length = 0;
        if (breaks != 0) {
            length = std::size_t(__builtin_ctzll(breaks));
        } else {
            // A long line: its break further on, 32 bytes at a time.
            std::size_t at = start + 64;
            std::uint32_t more = 0;
            for (; at + 32 < size; at += 32) {
                more = BreaksAmong(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at)));
                if (more != 0) break;
            }
            if (more == 0) break;  // near the end: the careful loop goes on from here
            length = at - start + std::size_t(__builtin_ctz(more));
        }
        // After its break: an LF, a CR alone, or a CR LF.
        const std::size_t next =
            start + length + 1 + (line[length] == '\r' && line[length + 1] == '\n' ? 1 : 0);
        const std::string_view text(line, length);
        if (!ended) {
            bool code = false;
            if (line[0] == '0' && line[1] == 'x') {
                const __m256i lower = _mm256_or_si256(first, _mm256_set1_epi8(0x20));
                // Bytes from 0x80 up are negative here and fall outside every range.
                const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(first, _mm256_set1_epi8('0' - 1)),
                                                       _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), first));
                const __m256i letter = _mm256_and_si256(_mm256_cmpgt_epi8(lower, _mm256_set1_epi8('a' - 1)),
                                                        _mm256_cmpgt_epi8(_mm256_set1_epi8('f' + 1), lower));
                const __m256i space = _mm256_or_si256(_mm256_cmpeq_epi8(first, _mm256_set1_epi8(' ')),
                                                      _mm256_cmpeq_epi8(first, _mm256_set1_epi8('\t')));
                const std::uint64_t inLine = FirstBits(length);
                code = CountCodeLineFromMasks(
                    text,
                    std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_or_si256(digit, letter)))) &
                        inLine,
                    std::uint64_t(std::uint32_t(_mm256_movemask_epi8(space))) & inLine, tally);
            }
            // Only the lines that begin with a blank or "/" can be the section's title.
            if (!code && length > 0 && (line[0] == '/' || static_cast<unsigned char>(line[0]) <= 32) &&
                IsRoutinesTitle(text))
                ended = true;
        }
        const bool marked = start <= marker && marker < start + length;
        if (marked || waiting() ||
            (length > 0 && (line[length - 1] == ':' || static_cast<unsigned char>(line[length - 1]) <= 32)))
            look(text, index, marked, start);
        ++index;
        start = next;
    }
    endedSoFar = ended;
    indexSoFar = index;
    tallySoFar = tally;
    return start;
}
#endif

}  // namespace

bool CountCodeLine(std::string_view line, CodePartCounts& counts) {
    CodeTally tally;
    if (!CountCodeLineInto(line, tally)) return false;
    tally.into(counts);
    return true;
}

bool SourceLineModule(std::string_view line, const std::string& sourceExtension, std::string& module) {
    if (!IsSourceFileLine(line, sourceExtension)) return false;
    std::string_view rest = line.substr(line.empty() ? 0 : 1);
    // The first extension of the five, in this order, that occurs at all: Pascal sources named
    // ".pas" come last, so that ";Unit.vpas,12" still gives "Unit".
    std::size_t position = std::string_view::npos;
    for (std::string_view extension :
         {std::string_view(sourceExtension), std::string_view(".vpas"), std::string_view(".c"),
          std::string_view(".vbas"), std::string_view(".pas")}) {
        if (extension.empty()) continue;
        position = rest.find(extension);
        if (position != std::string_view::npos) break;
    }
    std::string text(rest);
    if (position != std::string_view::npos) {
        if (position + 1 > MaxLinePosition) {
            throw KavrelError("The source file extension of a code line stands beyond position 255.");
        }
        text.erase(position, 255);
    }
    module = std::string(TrimView(text));
    return true;
}

bool LabelName(std::string_view line, std::string& name) {
    std::string_view text = TrimView(line);
    // A line this long cannot be a label; it is passed over like any other non-label line.
    if (text.empty() || text.size() > MaxLabelLineLength) return false;
    if (text.front() == ';' || text.back() != ':') return false;
    if (text.find("::") != std::string_view::npos) return false;
    if (text.substr(0, 2) == "L_") return false;
    name.assign(text.substr(0, text.size() - 1));
    return true;
}

namespace {

// Whether a line is the routines section's title, where the code part ends. Lines of the code part
// seldom begin with "/", which settles most of them.
bool IsRoutinesTitle(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= 32) ++first;
    return first < line.size() && line[first] == '/' && TrimView(line) == RoutinesTitle;
}

}  // namespace

void LabelLines::add(const ListingText& listing, std::size_t from, std::size_t to) {
    if (from < to) add(listing.linesBytes(from, to));
}

std::optional<LineStart> LabelLines::add(std::string_view lines) {
    // Apart, so that the pass costs nothing more without an observer.
    return observer_ != nullptr ? addLines<true>(lines) : addLines<false>(lines);
}

void LabelLines::join(const LabelLines& following) {
    const std::size_t lineBase = lines_;
    const std::uint32_t sourceBase = std::uint32_t(sources_.size());
    // The labels waiting here take the following lines' first source file line, which the
    // following pass noted whether or not a label of its own waited for it.
    if (!following.sources_.empty()) {
        for (; waiting_ < labels_.size(); ++waiting_) labels_[waiting_].source = sourceBase;
    }
    const std::size_t textBase = texts_.size();
    texts_ += following.texts_;
    for (const Source& source : following.sources_) {
        sources_.push_back(source);
        sources_.back().line += std::uint32_t(lineBase);
        sources_.back().text.begin += textBase;
    }
    const std::size_t labelBase = labels_.size();
    for (const Label& label : following.labels_) {
        labels_.push_back(label);
        labels_.back().line += std::uint32_t(lineBase);
        labels_.back().name.begin += textBase;
        if (label.source != NoSource) labels_.back().source += sourceBase;
    }
    if (!following.sources_.empty()) waiting_ = labelBase + following.waiting_;
    // The following lines' code lines count while the code part went on up to them.
    if (!codePartEnded_) {
        codePart_.instructionLines += following.codePart_.instructionLines;
        codePart_.dataLines += following.codePart_.dataLines;
        codePart_.instructionDigits += following.codePart_.instructionDigits;
        codePart_.dataDigits += following.codePart_.dataDigits;
        codePart_.bootDigits += following.codePart_.bootDigits;
        if (ShapeRank(following.codePart_.shapeFamily) > ShapeRank(codePart_.shapeFamily))
            codePart_.shapeFamily = following.codePart_.shapeFamily;
        codePartEnded_ = following.codePartEnded_;
    }
    markerFound_ = markerFound_ || following.markerFound_;
    lines_ += following.lines_;
}

template <bool Observed>
std::optional<LineStart> LabelLines::addLines(std::string_view lines) {
    std::optional<LineStart> firstMarked;
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    // Held here during the pass, so that they stay in registers.
    CodeTally tally;
    bool ended = codePartEnded_;
    std::size_t index = lines_;
    std::size_t start = 0;  // the first byte of the next line
    // The first "//**" among these bytes, found at once: the line that holds it is the first such
    // line of them.
    const std::size_t marker = markerFound_ ? std::string_view::npos : lines.find("//**");
    // Looks at the line of `length` bytes from `start` that the code line count or the section's
    // title (`code`: counted as a code line) have been looked for in, up to the next line's start.
    auto looked = [&](std::size_t length, std::size_t next, bool code) {
        const std::string_view line(data + start, length);
        if (!ended) {
            // Only the lines that begin with a blank or "/" can be the section's title.
            if (!code && length > 0 && (line[0] == '/' || static_cast<unsigned char>(line[0]) <= 32) &&
                IsRoutinesTitle(line))
                ended = true;
            else if constexpr (Observed)
                observer_->codeLine(line);
        }
        // Labels waiting for a source line, lines that may be labels (their last byte above a
        // blank is ":") and the line with the "//**" are few.
        const bool marked = marker != std::string_view::npos && start <= marker && marker < start + length;
        if (waiting_ < labels_.size() || sourceWanted_ || marked ||
            (length > 0 && (line[length - 1] == ':' || static_cast<unsigned char>(line[length - 1]) <= 32)))
            look(line, index, marked, start, firstMarked);
        ++index;
        start = next;
    };
    // The line from `start` up to `end`, the last byte of its line break (its LF, or a CR alone).
    auto lineTo = [&](std::size_t end) {
        std::size_t length = end - start;
        if (data[end] == '\n' && length > 0 && data[end - 1] == '\r') --length;  // a CR LF
        const std::string_view line(data + start, length);
        // Most lines of the code part are code lines: read 32 bytes at once where the bytes allow.
        const bool code = !ended && (start + 32 <= size ? CountCodeLineInWindow(line, tally)
                                                        : CountCodeLineInto(line, tally));
        looked(length, end + 1, code);
    };
#if defined(KAVREL_PASS_WITH_AVX2)
    if constexpr (!Observed) {
        if (PassWithAvx2) {
            start = PassOverLinesWithAvx2(
                lines, marker, ended, index, tally,
                [this] { return waiting_ < labels_.size() || sourceWanted_; },
                [&](std::string_view line, std::size_t lineIndex, bool marked, std::size_t lineStart) {
                    look(line, lineIndex, marked, lineStart, firstMarked);
                });
        }
    }
#endif
    std::size_t i = start;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a bit mask of the line breaks' ends among them (every LF, and every
    // CR that no LF follows), then one step per line.
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i carriageReturns = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const unsigned lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeeds)));
        const unsigned cr = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriageReturns)));
        if ((lf | cr) == 0) continue;
        const unsigned nextIsLf = (lf >> 1) | (i + 16 < size && data[i + 16] == '\n' ? 0x8000u : 0u);
        for (unsigned mask = lf | (cr & ~nextIsLf); mask != 0; mask &= mask - 1) {
            const std::size_t at = i + unsigned(__builtin_ctz(mask));
            if (at < start) continue;  // a break the pass before has passed (its CR LF's LF)
            lineTo(at);
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] != '\n' && data[i] != '\r') continue;
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;  // ends at its LF
        if (i < start) continue;
        lineTo(i);
    }
    // The file's last line, without a line break.
    if (start < size) {
        const std::string_view line(data + start, size - start);
        looked(size - start, size, !ended && CountCodeLineInto(line, tally));
    }
    tally.into(codePart_);
    codePartEnded_ = ended;
    lines_ = index;
    return firstMarked;
}

void LabelLines::look(std::string_view line, std::size_t index, bool marked, std::size_t offset,
                      std::optional<LineStart>& firstMarked) {
    // The labels waiting take the first source file line after them, this one.
    if ((waiting_ < labels_.size() || sourceWanted_) && IsSourceFileLine(line, sourceExtension_)) {
        sourceWanted_ = false;
        Source source;
        source.line = std::uint32_t(index);
        try {
            SourceLineModule(line, sourceExtension_, name_);
        } catch (const KavrelError& error) {
            source.failed = true;
            name_ = error.what();
        }
        source.text = Text{texts_.size(), name_.size()};
        texts_ += name_;
        sources_.push_back(source);
        for (; waiting_ < labels_.size(); ++waiting_)
            labels_[waiting_].source = std::uint32_t(sources_.size() - 1);
    }
    if (MayBeLabel(line) && LabelName(line, name_)) {
        labels_.push_back(Label{std::uint32_t(index), NoSource, Text{texts_.size(), name_.size()}});
        texts_ += name_;
    }
    if (marked && !markerFound_) {
        markerFound_ = true;
        firstMarked = LineStart{offset, index};
    }
}

namespace {

// At most one entry per line of a section, and never more than a listing may hold: a table is
// allocated once at this bound instead of growing by doubling (a large table's old and new
// storage would stand side by side).
std::size_t EntryBound(const ListingText& listing, std::uint32_t first, std::uint32_t last) {
    const std::size_t sectionLines = last >= first ? std::size_t(last - first) + 1 : 0;
    return std::min(std::min(sectionLines, listing.lineCount()), AnalysisTables::MaxEntries);
}

// The address of a routines or constants line: like the sizes there, a text that is no number in
// range gives 0 rather than stopping the parse.
std::uint32_t ProgramAddressOf(std::string_view line, const DataLine& data) {
    std::int64_t address = 0;
    if (!TryParseInteger(DataLineAddressText(line, data), address) || address < 0 ||
        address > MaxStoredNumber)
        return 0;
    return std::uint32_t(address);
}

// The most warnings of the routines section told one by one; the rest are counted.
constexpr std::size_t MostRoutineWarnings = 10;

// A routine's size or address, read by the variables' number rules; a text that is no number,
// or one out of range, is unknown and told as a warning that names the listing line. Only the
// routines' names are needed to attribute the variables: this never stops the analysis.
template <class Number>
std::optional<Number> RoutineNumber(std::string_view text, const char* what, std::string_view routine,
                                    std::size_t lineIndex, std::vector<std::string>& warnings,
                                    std::size_t& untold) {
    std::int64_t value = 0;
    std::string problem;
    if (!TryParseInteger(text, value)) {
        problem = "'" + std::string(text) + "' is not a valid integer value";
    } else if (value < 0 || value > MaxStoredNumber) {
        problem = "The " + std::string(what) + " " + std::string(text) + " is out of range (0 to 4294967295)";
    } else {
        return Number(value);
    }
    if (warnings.size() < MostRoutineWarnings) {
        warnings.push_back(WithListingLine(
            problem + ": the " + what + " of routine " + std::string(routine) + " is unknown", lineIndex));
    } else {
        ++untold;
    }
    return std::nullopt;
}

void ReadRoutines(const ListingText& listing, std::uint32_t first, std::uint32_t last, AnalysisTables& tables,
                  std::size_t& currentLine, ProgressTicker& ticker) {
    tables.routines.reserve(EntryBound(listing, first, last));
    std::size_t untold = 0;
    for (std::size_t i = first; i <= last && i < listing.lineCount(); ++i) {
        ticker.step(i - first);
        currentLine = i;
        const std::string_view line = listing.line(i);
        DataLine data;
        if (!ReadDataLine(line, data)) continue;
        if (tables.routines.size() >= AnalysisTables::MaxEntries) {
            throw KavrelError("The listing has more than 65536 routines.");
        }
        const std::string_view name = DataLineName(line, data);
        const std::optional<std::uint64_t> size = RoutineNumber<std::uint64_t>(
            DataLineSizeText(line, data), "size", name, i, tables.warnings, untold);
        const std::optional<std::uint32_t> address = RoutineNumber<std::uint32_t>(
            DataLineAddressText(line, data), "address", name, i, tables.warnings, untold);
        tables.routines.push_back(RoutineItem{std::string(name), std::string(), size, address});
    }
    if (untold > 0) {
        tables.warnings.push_back("And " + std::to_string(untold) + " more " +
                                  (untold == 1 ? "size or address" : "sizes or addresses") +
                                  " of routines that cannot be read: unknown too.");
    }
}

// The code part's labels of routines, each with the unit/module of the first source file line after
// it, from the label lines gathered (LabelLines): a label's way to its source line passes over the
// labels between, which are not looked at.
void ScanGatheredLabels(const ListingText& listing, std::uint32_t first, const LabelLines& labelLines,
                        const std::vector<std::string>& routineNames, AnalysisTables& tables,
                        std::size_t& currentLine, ProgressTicker& ticker) {
    if (listing.empty()) return;
    const FirstIndexByUpperName routineIndex(
        routineNames.size(), [&](std::size_t i, std::string& text) { text += routineNames[i]; });
    const std::size_t lastLine = listing.lineCount() - 1;
    const std::size_t limit = std::min<std::size_t>(first, lastLine);
    std::string upperLabel;
    std::size_t next = 0;  // the first line not passed over
    for (const LabelLines::Label& label : labelLines.labels()) {
        if (label.line < next) continue;
        if (label.line >= first || label.line > lastLine) break;
        ticker.step(label.line);
        currentLine = label.line;
        const std::ptrdiff_t routine =
            routineIndex.find(UpperCaseInto(labelLines.textOf(label.name), upperLabel));
        if (routine < 0) continue;
        // No source file line up to the limit: the scan ends here.
        if (label.source == LabelLines::NoSource) break;
        const LabelLines::Source& source = labelLines.sources()[label.source];
        if (source.line > limit) break;
        currentLine = source.line;
        const std::string_view module = labelLines.textOf(source.text);
        if (source.failed) throw KavrelError(std::string(module));
        RoutineItem& procedure = tables.routines[std::size_t(routine)];
        procedure.unit = module;
        tables.addUnit(procedure.unit);
        if (!module.empty() && StartsWith(procedure.name, module)) {
            procedure.name.erase(0, module.size());
        }
        next = std::size_t(source.line) + 1;
    }
}

// Which names of the variables section are the device's working registers: the definition
// file's names where it gave some, otherwise R followed by digits (R0, R1, ...), as the
// compilers name them.
class WorkingRegisterNames {
public:
    explicit WorkingRegisterNames(const std::vector<std::string>& names)
        : given_(!names.empty()),
          names_(names.size(), [&](std::size_t i, std::string& text) { text += names[i]; }) {}
    bool holds(std::string_view name, std::string& upperName) const {
        if (!given_) {
            if (name.size() < 2 || (name[0] != 'R' && name[0] != 'r')) return false;
            return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
        }
        return names_.mayHold(name.size()) && names_.find(UpperCaseInto(name, upperName)) >= 0;
    }

private:
    bool given_;
    FirstIndexByUpperName names_;
};

// A working register's addresses, when its line's numbers read; a line that does not read is
// left to the variables' own rules.
void RecordWorkingRegister(std::string_view line, const DataLine& data, std::vector<AddressRange>& ranges) {
    std::int64_t size = 0, address = 0;
    if (!TryParseInteger(DataLineSizeText(line, data), size) || size <= 0 || size > MaxStoredNumber) return;
    if (!TryParseInteger(DataLineAddressText(line, data), address) || address < 0 ||
        address > MaxStoredNumber)
        return;
    if (ranges.size() >= AnalysisTables::MaxEntries) return;
    const std::uint64_t begin = std::uint64_t(address) & 0x1FFFFFFFu;
    ranges.push_back(AddressRange{begin, begin + std::uint64_t(size)});
}

// The variables section as read, before any unit/module or routine is known: each entry's
// rewritten name (the names one after the other in one buffer), size and address, in the
// section's order, and the order of their names.
struct VariableRecords {
    struct Record {
        std::uint32_t nameBegin = 0;
        std::uint32_t nameLength = 0;
        std::uint32_t size = 0;
        std::uint32_t address = 0;  // the listing's value AND 0x1FFFFFFF
    };
    std::string names;
    std::vector<Record> records;
    std::vector<std::uint32_t> byName;  // the records' indexes, their names in the listing's order

    std::string_view nameOf(const Record& record) const {
        return std::string_view(names).substr(record.nameBegin, record.nameLength);
    }
    void clear() {
        names.clear();
        records.clear();
        byName.clear();
    }
};

void ReadVariables(const ListingText& listing, std::uint32_t first, std::uint32_t last,
                   const std::vector<std::string>& registerNames,
                   const WorkingRegisterNames& workingRegisters, VariableRecords& variables,
                   std::vector<AddressRange>& workingRegisterLines, std::size_t& currentLine,
                   ProgressTicker& ticker) {
    // The device's registers, looked up without regard to letter case: most names have a length
    // no register has, and are passed over without a look at their bytes.
    const FirstIndexByUpperName registers(
        registerNames.size(), [&](std::size_t i, std::string& text) { text += registerNames[i]; });
    const std::size_t bound = EntryBound(listing, first, last);
    variables.records.reserve(bound);
    variables.names.reserve(bound * 24);

    std::string upperName;
    std::string rewritten;
    for (std::size_t i = first; i <= last && i < listing.lineCount(); ++i) {
        ticker.step(i - first);
        currentLine = i;
        const std::string_view line = listing.line(i);
        DataLine data;
        if (!ReadDataLine(line, data)) continue;
        const std::string_view name = DataLineName(line, data);
        if (workingRegisters.holds(name, upperName)) RecordWorkingRegister(line, data, workingRegisterLines);
        if (registers.mayHold(name.size()) && registers.find(UpperCaseInto(name, upperName)) >= 0) continue;

        const std::string_view sizeText = DataLineSizeText(line, data);
        const std::int64_t size = NumberOf(sizeText);
        if (size <= 0) continue;
        if (size > MaxStoredNumber) {
            throw KavrelError("The size " + std::string(sizeText) + " is out of range (1 to 4294967295).");
        }
        const std::string_view addressText = DataLineAddressText(line, data);
        const std::int64_t address = NumberOf(addressText);
        if (address < 0 || address > MaxStoredNumber) {
            throw KavrelError("The address " + std::string(addressText) +
                              " is out of range (0 to 4294967295).");
        }
        if (variables.records.size() >= AnalysisTables::MaxEntries) {
            throw KavrelError("The listing has more than 65536 variables.");
        }
        RewriteVariableNameInto(name, rewritten);
        variables.records.push_back(
            VariableRecords::Record{std::uint32_t(variables.names.size()), std::uint32_t(rewritten.size()),
                                    std::uint32_t(size), std::uint32_t(address) & 0x1FFFFFFFu});
        variables.names += rewritten;
    }
}

// The unit/module and routine names that a variable's or constant's name may start with.
struct PrefixIndexes {
    explicit PrefixIndexes(const AnalysisTables& tables) : PrefixIndexes(tables, unitIndexes(tables)) {}
    FirstIndexByUpperName modules;
    FirstIndexByUpperName routines;
    // Each routine's Q under its unit/module (AppendUnitRoutineKey), for the routines named after their
    // unit: "_DS1820_TempToString" of unit DS1820 owns "DS1820_TempToString_Minus".
    FirstIndexByUpperName routinesOfUnits;

private:
    using UnitIndexMap = std::unordered_map<std::string_view, std::size_t>;
    // The index in Units of each name: every routine's unit is among them (the label scan adds it).
    static UnitIndexMap unitIndexes(const AnalysisTables& tables) {
        UnitIndexMap indexes;
        for (std::size_t i = 0; i < tables.units.size(); ++i) indexes.emplace(tables.units[i].name, i);
        return indexes;
    }
    PrefixIndexes(const AnalysisTables& tables, const UnitIndexMap& units)
        : modules(tables.units.size(),
                  [&](std::size_t i, std::string& text) { text += tables.units[i].name; }),
          // A routine's Q is its Name less the first character; one of one character never matches.
          routines(tables.routines.size(),
                   [&](std::size_t i, std::string& text) {
                       const std::string& name = tables.routines[i].name;
                       if (!name.empty()) text.append(name, 1);
                   }),
          routinesOfUnits(tables.routines.size(), [&](std::size_t i, std::string& text) {
              const RoutineItem& procedure = tables.routines[i];
              if (procedure.name.size() < 2 || procedure.unit.empty()) return;
              const auto unit = units.find(procedure.unit);
              if (unit != units.end())
                  AppendUnitRoutineKey(unit->second, std::string_view(procedure.name).substr(1), text);
          }) {}
};

// The variables of the tables, made from the records in the order of their names: a unit/module
// prefix of the name gives the unit (and leaves the name), then a routine prefix gives the routine
// (and its unit, where there was none); with neither, a leading "_" or "?" makes it a global, and
// anything else is "_Unknown__"'s.
void AttributeVariables(AnalysisTables& tables, const VariableRecords& read, const PrefixIndexes& indexes) {
    tables.variables.resize(read.byName.size());
    // Each variable on its own: the tables above are only read.
    InTwoHalves(tables.variables.size(), [&](std::size_t begin, std::size_t end) {
        std::string upperBuffer;
        std::string keyBuffer;
        for (std::size_t i = begin; i < end; ++i) {
            // The records are visited in the order of their names, not where they lie: each one,
            // and then its name, is asked for some places ahead.
            if (i + 16 < end) AskForMemory(&read.records[read.byName[i + 16]]);
            if (i + 8 < end) AskForMemory(read.names.data() + read.records[read.byName[i + 8]].nameBegin);
            const VariableRecords::Record& record = read.records[read.byName[i]];
            const std::string_view name = read.nameOf(record);
            VariableItem& variable = tables.variables[i];
            variable.size = record.size;
            variable.address = record.address;
            std::string_view upper = UpperCaseInto(name, upperBuffer);
            const std::string_view wholeUpper = upper;
            std::size_t shownFrom = 0;
            std::size_t entry = 0;
            std::size_t length = LongestPrefixMatch(indexes.modules, upper, entry);
            const bool unitTaken = length > 0;
            if (unitTaken) {
                variable.unit = tables.units[entry].name;
                shownFrom = length + 1;
                upper.remove_prefix(length + 1);
            }
            std::size_t routine = 0;
            length = LongestPrefixMatch(indexes.routines, upper, routine);
            if (length > 0) {
                variable.routine.assign(tables.routines[routine].name, 1);
                shownFrom += length + 1;
                if (variable.unit.empty()) variable.unit = tables.routines[routine].unit;
            } else if (unitTaken) {
                // A routine named after its unit ("_DS1820_TempToString" of unit DS1820) keeps its
                // locals: its Q begins the whole name.
                length =
                    LongestUnitRoutineMatch(indexes.routinesOfUnits, entry, wholeUpper, routine, keyBuffer);
                if (length > 0) {
                    variable.routine.assign(tables.routines[routine].name, 1);
                    shownFrom = length + 1;
                }
            }
            if (variable.unit.empty() && variable.routine.empty()) {
                if (shownFrom < name.size() && (name[shownFrom] == '_' || name[shownFrom] == '?')) {
                    ++shownFrom;
                    variable.unit = GlobalUnit;
                } else {
                    variable.unit = UnknownUnit;
                }
            }
            variable.name.assign(name.substr(shownFrom));
        }
    });
}

// The constants section: data lines shaped like the routines section's, read as leniently
// (a size or address that is no number gives 0).
void ReadConstants(const ListingText& listing, std::uint32_t first, std::uint32_t last,
                   AnalysisTables& tables, std::size_t& currentLine) {
    tables.constants.reserve(EntryBound(listing, first, last));
    for (std::size_t i = first; i <= last && i < listing.lineCount(); ++i) {
        currentLine = i;
        const std::string_view line = listing.line(i);
        DataLine data;
        if (!ReadDataLine(line, data)) continue;
        if (tables.constants.size() >= AnalysisTables::MaxEntries) {
            throw KavrelError("The listing has more than 65536 constants.");
        }
        std::int64_t size = 0;
        if (!TryParseInteger(DataLineSizeText(line, data), size) || size < 0 || size > MaxStoredNumber)
            size = 0;
        tables.constants.push_back(ConstantItem{RewriteConstantName(DataLineName(line, data)),
                                                std::uint32_t(size), ProgramAddressOf(line, data),
                                                std::string()});
    }
}

// Constants are attributed as variables are: a unit/module prefix of the rewritten name gives the
// unit (and leaves the name), else a routine prefix gives the routine's unit (the name keeps the
// routine, as the constants table has no routine column), else a leading "_" or "?" makes it a
// global. Where the name carries no unit this cannot be done: the initial values of library
// globals ("?ICS_vref_mask") become "_Global__" although the code part's line that introduces
// their data names the library's source file, and names with neither prefix stay "_Unknown__".
void AttributeConstants(AnalysisTables& tables, const PrefixIndexes& indexes) {
    const FirstIndexByUpperName& moduleIndex = indexes.modules;
    const FirstIndexByUpperName& routineIndex = indexes.routines;
    std::string upperBuffer;
    for (ConstantItem& constant : tables.constants) {
        const std::string_view upper = UpperCaseInto(constant.name, upperBuffer);
        std::size_t entry = 0;
        std::size_t length = LongestPrefixMatch(moduleIndex, upper, entry);
        if (length > 0) {
            constant.unit = tables.units[entry].name;
            constant.name.erase(0, length + 1);
            continue;
        }
        length = LongestPrefixMatch(routineIndex, upper, entry);
        if (length > 0 && !tables.routines[entry].unit.empty()) {
            constant.unit = tables.routines[entry].unit;
            continue;
        }
        if (!constant.name.empty() && (constant.name[0] == '_' || constant.name[0] == '?')) {
            constant.name.erase(0, 1);
            constant.unit = GlobalUnit;
        } else {
            constant.unit = UnknownUnit;
        }
    }
}

// The constants section, after the sections before it: FindSection's rules, looked for from
// line `from` on (the sections that follow the code part are short), and never among the lines
// given back (which hold no "//**").
void FindSectionAfter(const ListingText& listing, std::string_view title, std::size_t from,
                      std::uint32_t& first, std::uint32_t& last) {
    first = 0;
    last = 0;
    const std::size_t count = listing.lineCount();
    for (std::size_t i = std::max(from, listing.firstKeptLine()); i < count; ++i) {
        const std::string_view line = listing.line(i);
        if (!Contains(line, "//**")) continue;
        if (TrimView(line) == title) first = std::uint32_t(i + 3);
        if (first != 0 && first < i) {
            last = std::uint32_t(i - 1);
            return;
        }
    }
    if (first != 0) last = std::uint32_t(count - 1);
}

// The variables section, read and ordered by name on a thread of its own while the calling
// thread takes the routines and the code part apart: the two need nothing of each other until
// the variables are attributed. An error is kept, with its listing line, until the join.
class VariablesReader {
public:
    // The section's data lines run from `first` to `last`; first == 0 or last == 0: no section.
    VariablesReader(const ListingText& listing, std::uint32_t first, std::uint32_t last,
                    const std::vector<std::string>& registerNames,
                    const std::vector<std::string>& workingRegisterNames, const AnalysisOptions& options)
        : options_{nullptr, options.cancel},
          workingRegisters_(workingRegisterNames),
          thread_(
              [this, &listing, first, last, &registerNames] { run(listing, first, last, registerNames); }) {}
    ~VariablesReader() {
        if (thread_.joinable()) thread_.join();
    }
    // Waits until the section is read (the records are then ordered by name meanwhile): the
    // number of its records, 0 when the read failed (Take tells why). The listing's lines are not
    // looked at after it.
    std::size_t recordCount() {
        std::unique_lock<std::mutex> lock(mutex_);
        read_.wait(lock, [this] { return recordCount_.has_value(); });
        return *recordCount_;
    }
    // Waits for the thread; rethrows what stopped it.
    VariableRecords take() {
        thread_.join();
        if (error_) std::rethrow_exception(error_);
        return std::move(variables_);
    }
    // After Take: the working registers' lines.
    std::vector<AddressRange> takeWorkingRegisterLines() { return std::move(workingRegisterLines_); }

private:
    void run(const ListingText& listing, std::uint32_t first, std::uint32_t last,
             const std::vector<std::string>& registerNames) {
        constexpr std::size_t noLine = std::numeric_limits<std::size_t>::max();
        std::size_t currentLine = noLine;
        struct Told {
            VariablesReader& reader;
            std::size_t count = 0;
            ~Told() { reader.tellRecordCount(count); }
        } told{*this};
        try {
            ProgressTicker ticker(options_);  // the cancel flag only: progress is the caller's
            if (first != 0 && last != 0) {
                ticker.beginPhase(0, 1, last >= first ? last - first + 1 : 1);
                ReadVariables(listing, first, last, registerNames, workingRegisters_, variables_,
                              workingRegisterLines_, currentLine, ticker);
            }
            currentLine = noLine;
            told.count = variables_.records.size();
            tellRecordCount(told.count);
            variables_.byName = NameOrder(variables_.records.size(), [this](std::size_t i) {
                return variables_.nameOf(variables_.records[i]);
            });
        } catch (const KavrelError& error) {
            variables_.clear();
            workingRegisterLines_.clear();
            error_ = currentLine == noLine
                         ? std::current_exception()
                         : std::make_exception_ptr(KavrelError(WithListingLine(error.what(), currentLine)));
        } catch (...) {
            variables_.clear();
            error_ = std::current_exception();
        }
    }

    // Once: the section is read (or its read failed, with count 0).
    void tellRecordCount(std::size_t count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (recordCount_) return;
            recordCount_ = count;
        }
        read_.notify_all();
    }

    AnalysisOptions options_;
    WorkingRegisterNames workingRegisters_;
    VariableRecords variables_;
    std::vector<AddressRange> workingRegisterLines_;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable read_;
    std::optional<std::size_t> recordCount_;
    std::thread thread_;  // last: it starts once everything above is there
};

}  // namespace

void AnalyseListing(const ListingText& listing, const std::vector<std::string>& registerNames,
                    const std::string& sourceExtension, AnalysisTables& tables, ProgressTicker& ticker,
                    ListingText* releaseWhenRead, const LabelLines* codeLabels,
                    const std::vector<std::string>& workingRegisterNames) {
    tables.clear();
    // Shares of the progress: most of the time goes into the code part's label scan.
    const std::size_t lines = listing.lineCount();
    constexpr std::size_t noLine = std::numeric_limits<std::size_t>::max();
    std::size_t currentLine = noLine;
    try {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        ticker.beginPhase(0.0, 0.05, 1);
        // Both sections are found before any line is given back.
        std::uint32_t variablesFirst = 0;
        std::uint32_t variablesLast = 0;
        FindSection(listing, VariablesTitle, variablesFirst, variablesLast);
        VariablesReader variablesReader(listing, variablesFirst, variablesLast, registerNames,
                                        workingRegisterNames, ticker.options());
        FindSection(listing, RoutinesTitle, first, last);
        const bool haveRoutines = first != 0 && last != 0;
        tables.routinesTitleFound = first != 0;
        tables.variablesTitleFound = variablesFirst != 0;
        if (haveRoutines) {
            ticker.beginPhase(0.05, 0.05, last >= first ? last - first + 1 : 1);
            ReadRoutines(listing, first, last, tables, currentLine, ticker);
        }
        currentLine = noLine;

        // The pseudo-units come first and are not counted, with or without a routines section,
        // so that the variables of a listing without one can still be reached.
        tables.addUnit(UnknownUnit);
        tables.addUnit(GlobalUnit);
        tables.addUnit(AllUnits);
        tables.addUnit(AllWithoutUnknown);
        tables.realUnitCount = 0;

        // Listing bytes have their label lines gathered now, as a read file has them while it is
        // read: one pass, the same for both.
        std::optional<LabelLines> gathered;
        if (codeLabels == nullptr) {
            gathered.emplace(sourceExtension, ticker.options().codeLines);
            ticker.beginPhase(0.1, 0.6, lines);
            constexpr std::size_t piece = 1024;
            for (std::size_t from = 0; from < lines; from += piece) {
                const std::size_t to = std::min(lines, from + piece);
                gathered->add(listing, from, to);
                ticker.steps(to - from, to);
            }
            codeLabels = &*gathered;
        }
        if (haveRoutines) {
            std::vector<std::string> routineNames;
            routineNames.reserve(tables.routines.size());
            for (const RoutineItem& procedure : tables.routines) routineNames.push_back(procedure.name);
            if (gathered)
                ticker.beginPhase(0.7, 0.1, std::min<std::size_t>(first, lines));
            else
                ticker.beginPhase(0.1, 0.7, std::min<std::size_t>(first, lines));
            ScanGatheredLabels(listing, first, *codeLabels, routineNames, tables, currentLine, ticker);
            currentLine = noLine;
        }

        // The variables section's problems come after those of the parts above, as they are met
        // in the listing's order of work.
        FindSectionAfter(listing, ConstantsTitle, haveRoutines ? last : 0, first, last);
        tables.constantsTitleFound = first != 0;
        if (first != 0 && last != 0) ReadConstants(listing, first, last, tables, currentLine);
        currentLine = noLine;

        ticker.beginPhase(0.8, 0.2, 1);
        // Once the variables section is read, nothing reads the listing's lines: its bytes go
        // before the tables grow further. While the records are ordered by name, the names that
        // variables' and constants' names may start with are indexed, and the variables' table is
        // made.
        const std::size_t recordCount = variablesReader.recordCount();
        if (releaseWhenRead != nullptr) *releaseWhenRead = ListingText();
        std::optional<PrefixIndexes> indexes;
        if (recordCount > 0 || !tables.constants.empty()) indexes.emplace(tables);
        tables.variables.resize(recordCount);
        // The records, once their variables are made, go before the tables grow further.
        VariableRecords variables = variablesReader.take();
        tables.workingRegisterLines = variablesReader.takeWorkingRegisterLines();
        tables.codePart = codeLabels->codePart();
        if (!variables.records.empty()) AttributeVariables(tables, variables, *indexes);
        if (!tables.constants.empty()) AttributeConstants(tables, *indexes);
        variables = VariableRecords();
        // The address use and the ranks of the variables' texts need nothing of each other.
        BothAtOnceFor(
            tables.variables.size(), [&tables] { tables.addressUse.build(tables.variables); },
            [&tables] { tables.rankVariableTexts(); });
    } catch (const KavrelError& error) {
        tables.clear();
        if (currentLine == noLine) throw;
        throw KavrelError(WithListingLine(error.what(), currentLine));
    } catch (...) {
        tables.clear();
        throw;
    }
}

}  // namespace kavrel
