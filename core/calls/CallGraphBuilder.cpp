// The call graph gathered from the code part's lines as they are read: blocks, calls, frames, vectors.
#include "core/calls/CallGraphBuilder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>

namespace kavrel {

namespace {

// Eight bytes a step: names are looked up on every call and every routine's label.
std::uint32_t HashOf(std::string_view text) {
    // The length goes into the seed because the tail below is padded with zero bytes: without it,
    // a name and the same name followed by a zero byte could end in one hash.
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        // A copy rather than a cast: the text may start at any address, and reading a 64-bit word
        // through a misaligned pointer is undefined.
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    // The 0 to 7 bytes left over are packed lowest first, so "ab" gives 0x6261. A text of fewer
    // than eight bytes, the empty one included, is hashed by this step alone.
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < left; ++i) tail |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
    // Every bit of the product into the low ones, which pick the slot: names that differ only in
    // their last bytes ("_Init0", "_Init1") differ only in the product's high bits.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return std::uint32_t(hash);
}

// Each byte's value as a hexadecimal digit, or -1: one look-up a digit on the lines' hot path.
constexpr std::array<std::int8_t, 256> HexDigits = [] {
    std::array<std::int8_t, 256> digits{};
    // Filled with -1 first, so that a byte the loops below leave alone reads as no digit; the
    // callers stop or fail on a negative value.
    digits.fill(-1);
    for (int c = 0; c < 10; ++c) digits[std::size_t('0' + c)] = std::int8_t(c);
    for (int c = 0; c < 6; ++c) {
        digits[std::size_t('A' + c)] = std::int8_t(10 + c);
        digits[std::size_t('a' + c)] = std::int8_t(10 + c);
    }
    return digits;
}();

// The cast keeps the index within 0 to 255: where char is signed, a byte beyond 127 would
// otherwise index before the table.
int HexValue(char c) { return HexDigits[static_cast<unsigned char>(c)]; }

// Eight bytes at once, for the spans below: the listing's blanks are short runs of varying length,
// and a loop of one test a byte would mispredict its end on nearly every line.
std::uint64_t Load8(const char* p) {
    // The caller must have eight readable bytes at p; both spans below test the distance to the
    // end before they load.
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The bytes from p that are no blank or control byte (above 32, or beyond 127).
inline std::size_t SpanNonBlank(const char* p, const char* end) {
    std::size_t n = 0;
    // The bit trick needs the text's first byte in the word's lowest bits, which holds on
    // little-endian machines alone. Elsewhere, and for the last 0 to 7 bytes, the byte loop below
    // does the work.
    if constexpr (std::endian::native == std::endian::little) {
        for (; end - p - std::ptrdiff_t(n) >= 8; n += 8) {
            const std::uint64_t word = Load8(p + n);
            // A byte of 32 or less below 128 sets its top bit here; the lowest one set is the first.
            const std::uint64_t blank = (word - 0x2121212121212121ull) & ~word & 0x8080808080808080ull;
            // The mark of byte k is bit 8k + 7, and a shift by 3 turns that into k. In
            // "BRA<TAB>L_xy" the TAB is byte 3, so its mark is bit 31 and 31 >> 3 gives 3. A
            // borrow may mark later bytes wrongly, which is harmless as the lowest mark decides.
            if (blank != 0) return n + std::size_t(std::countr_zero(blank) >> 3);
        }
    }
    while (p + n<end&& static_cast<unsigned char>(p[n])> 32) ++n;
    return n;
}

// The blanks and control bytes from p.
inline std::size_t SpanBlank(const char* p, const char* end) {
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; end - p - std::ptrdiff_t(n) >= 8; n += 8) {
            const std::uint64_t word = Load8(p + n);
            // A byte above 32 sets its top bit here (carries run only upwards, past the first one).
            const std::uint64_t text = (word | (word + 0x5F5F5F5F5F5F5F5Full)) & 0x8080808080808080ull;
            // Adding 0x5F takes 33 to 128 and leaves 32 at 127, so the top bit parts text from
            // blanks; or-ing in the word itself covers bytes beyond 127. With two blanks, a TAB
            // and then "M", byte 3 is the first marked and 3 is returned.
            if (text != 0) return n + std::size_t(std::countr_zero(text) >> 3);
        }
    }
    while (p + n < end && static_cast<unsigned char>(p[n]) <= 32) ++n;
    return n;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimRight(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return text.substr(0, end);
}

std::string_view TrimBoth(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
    return TrimRight(text.substr(begin));
}

// A number as the instructions write it: decimal, or hexadecimal after "0x"; a leading "-" or "+"
// is taken. False when anything else follows.
bool ReadNumber(std::string_view text, std::int64_t& value) {
    bool negative = false;
    // The sign stands before any "0x": "-0x10" reads as -16. A sign with nothing after it is
    // refused, and `value` is written only on success, so a caller's initial value survives a
    // failure.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    std::uint64_t number = 0;
    // "0x" with no digit after it has only two bytes, so it takes the decimal way and fails at its
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        if (text.empty() || text.size() > 8) return false;
        for (const char c : text) {
            const int digit = HexValue(c);
            if (digit < 0) return false;
            number = number * 16 + unsigned(digit);
        }
    } else {
        // Ten digits reach 9999999999, more than 32 bits hold but far below the 64 used here.
        // Narrower ranges are for the callers to test.
        if (text.size() > 10) return false;
        for (const char c : text) {
            if (!IsDigit(c)) return false;
            number = number * 10 + unsigned(c - '0');
        }
    }
    value = negative ? -std::int64_t(number) : std::int64_t(number);
    return true;
}

// The literal that "#n, W15" or "W15, #n, W15" (a SUB or an ADD to the stack pointer) moves the
// stack by, where it reads as one below 64 KiB.
std::optional<std::uint32_t> StackPointerAmount(std::string_view operands) {
    constexpr std::string_view toW15 = ", W15";
    if (operands.size() <= toW15.size() || operands.substr(operands.size() - toW15.size()) != toW15)
        return std::nullopt;
    std::string_view value;
    // The lengths taken off are those of the fixed text around the number. "#4, W15" has 7 bytes,
    // and 7 - 6 leaves the single byte "4"; "W15, #4, W15" has 12, and 12 - 11 leaves "4" as well.
    if (operands.size() > 6 && operands[0] == '#')
        value = operands.substr(1, operands.size() - 6);
    else if (operands.size() > 11 && operands.substr(0, 6) == "W15, #")
        value = operands.substr(6, operands.size() - 11);
    std::int64_t amount = 0;
    // Reading the middle as a number also turns down three-operand forms with another source
    // register: "#4, W10, W15" leaves "4, W10", which fails at its comma.
    if (value.empty() || !ReadNumber(value, amount) || amount < 0 || amount >= 0x10000) return std::nullopt;
    return std::uint32_t(amount);
}

// The first operand, up to a comma.
std::string_view FirstOperand(std::string_view operands) {
    // Without a comma, find gives npos and substr then takes the whole text, so a single operand
    // comes back entire.
    return TrimRight(operands.substr(0, operands.find(',')));
}

// What follows the first comma, trimmed.
std::string_view AfterComma(std::string_view operands) {
    const std::size_t comma = operands.find(',');
    // No comma gives an empty view, which the tests made on the result answer with false.
    if (comma == std::string_view::npos) return {};
    return TrimBoth(operands.substr(comma + 1));
}

// "W0" to "W15": a call or jump through a working register.
bool IsWorkingRegister(std::string_view text) {
    if (text.size() < 2 || text.size() > 3 || text[0] != 'W') return false;
    return IsDigit(text[1]) && (text.size() == 2 || IsDigit(text[2]));
}

// The return stack's registers, as the first bytes of an operand (TOSU, TOSH, TOSL, STKPTR).
bool IsStackRegister(std::string_view operand) {
    std::size_t length = 0;
    if (operand.size() >= 4 && operand.substr(0, 3) == "TOS" &&
        (operand[3] == 'U' || operand[3] == 'H' || operand[3] == 'L'))
        length = 4;
    else if (operand.size() >= 6 && operand.substr(0, 6) == "STKPTR")
        length = 6;
    if (length == 0) return false;
    // The name must end here, at a comma or at a blank, so that a longer symbol which merely
    // begins with "TOSU" is not taken for the register.
    return operand.size() == length || operand[length] == ',' || IsBlank(operand[length]);
}

// Compiler-made labels that only their own routine uses: "L_...", "L__..." and PIC32's "label<n>".
bool IsLocalLabel(std::string_view name) {
    if (name.size() >= 2 && name[0] == 'L' && name[1] == '_') return true;
    return name.size() > 5 && name.substr(0, 5) == "label" && IsDigit(name[5]);
}

// The mnemonics that matter to calls, frames and the return stack, by shape (PIC, dsPIC/PIC24, PIC32):
// for each first letter, a bit for each length (1 << length; 7 stands for 7 and more).
using LetterTable = std::array<std::uint8_t, 256>;
// Mnemonics with the same first letter and length share one bit, so a hit means "perhaps" and a
// miss means "surely not". "CALL" and "CLRF" both set bit 4 under 'C', and any other four-letter
// mnemonic in 'C' passes too; the handlers compare the full text.
constexpr LetterTable MnemonicTable(std::initializer_list<std::string_view> mnemonics) {
    LetterTable table{};
    for (const std::string_view mnemonic : mnemonics)
        table[static_cast<unsigned char>(mnemonic[0])] |=
            std::uint8_t(1u << (mnemonic.size() < 7 ? mnemonic.size() : 7));
    return table;
}
// codeInstruction indexes this array with the Shape, so the tables must stand in the order of its
// values. A mnemonic added to one of the handlers below needs an entry here as well, or its lines
// may be taken as ordinary before they get there.
constexpr std::array<LetterTable, 3> Candidates = {
    MnemonicTable({"CALL", "CLRF", "RCALL", "RETURN", "RETLW", "RETFIE", "GOTO", "BRA", "BZ",
                   "BNZ",  "BC",   "BNC",   "BN",     "BNN",   "BOV",    "BNOV", "BSF", "BCF",
                   "BTG",  "PUSH", "POP",   "MOVFF",  "MOVWF", "MOVLW",  "SETF"}),
    MnemonicTable({"CALL",   "CALL.L", "RCALL", "RETURN", "RETLW", "RETFIE", "REPEAT",
                   "GOTO",   "GOTO.L", "BRA",   "LNK",    "ULNK",  "PUSH",   "PUSH.D",
                   "PUSH.S", "POP",    "POP.D", "POP.S",  "MOV",   "SUB",    "ADD"}),
    MnemonicTable({"J", "JAL", "JALR", "JR", "B", "BAL", "BGEZAL", "BLTZAL", "BEQ", "BNE", "BGEZ", "BGTZ",
                   "BLEZ", "BLTZ", "ADDIU", "ERET", "LUI", "ORI"}),
};
// The mnemonics after which the next instruction may be skipped.
constexpr LetterTable SkipCandidates =
    MnemonicTable({"BTFSC", "BTFSS", "DECFSZ", "INCFSZ", "DCFSNZ", "INFSNZ", "CPFSEQ", "CPFSGT", "CPFSLT",
                   "TSTFSZ", "BTSC", "BTSS", "CPSEQ", "CPSNE", "CPSGT", "CPSLT"});

// The operand, after blanks, names a register of the return stack (TOSU, TOSH, TOSL, STKPTR).
bool StackOperandAt(const char* q, const char* end) {
    q += SpanBlank(q, end);
    // Three letters are enough for a quick filter; IsStackRegister compares the whole name later.
    // The length test keeps the reads inside the line.
    return end - q >= 4 &&
           ((q[0] == 'T' && q[1] == 'O' && q[2] == 'S') || (q[0] == 'S' && q[1] == 'T' && q[2] == 'K'));
}

// Whether the operands of a mnemonic the tables name may matter: the writes of a register are looked at
// only where the register is the return stack's, the loads of a constant only where they take an
// address ("lo_addr(", "hi_addr("), ADDIU only on SP. `q` is just after the mnemonic.
bool OperandsMayMatter(bool pic32, std::string_view mnemonic, const char* q, const char* end) {
    auto takesAddress = [&] { return std::memchr(q, '(', std::size_t(end - q)) != nullptr; };
    const char first = mnemonic[0];
    if (pic32) {
        if (first == 'A') {
            // The operand's start is looked at for "SP", which stands for a stack adjustment; any
            // other ADDIU counts only if it takes an address.
            const char* at = q + SpanBlank(q, end);
            return (end - at > 2 && at[0] == 'S' && at[1] == 'P') || takesAddress();
        }
        // Loads such as LBU share their letter and length with LUI and have a "(" too. They pass
        // this test and pic32Instruction then ignores them, which costs time but changes nothing.
        if (first == 'L' || first == 'O') return takesAddress();
        return true;
    }
    // From here on the mnemonic is PIC's: the caller does not ask for dsPIC/PIC24, whose operands
    // it must look at in any case.
    switch (first) {
        case 'C':
            return mnemonic.size() != 4 || mnemonic[1] != 'L' || StackOperandAt(q, end);  // CLRF
        case 'S':
            return StackOperandAt(q, end);  // SETF
        case 'B':
            if (mnemonic.size() == 3 && (mnemonic[1] == 'S' || (mnemonic[1] == 'C' && mnemonic[2] == 'F') ||
                                         (mnemonic[1] == 'T' && mnemonic[2] == 'G')))
                return StackOperandAt(q, end);  // BSF, BCF, BTG
            return true;
        case 'M':
            if (mnemonic == "MOVLW") return takesAddress();
            if (mnemonic == "MOVWF") return StackOperandAt(q, end);
            if (mnemonic == "MOVFF") {
                // MOVFF names its source first, and reading the return stack changes nothing, so
                // only the operand after the comma is tested.
                const void* comma = std::memchr(q, ',', std::size_t(end - q));
                return comma != nullptr && StackOperandAt(static_cast<const char*>(comma) + 1, end);
            }
            return true;
        default:
            return true;
    }
}

// A PIC32 word that holds a program-memory address (KSEG0 or KSEG1 program or boot flash).
bool IsPic32CodeAddress(std::uint32_t value) {
    const std::uint32_t top = value >> 24;
    return top == 0x9D || top == 0xBD || top == 0x9F || top == 0xBF;
}

// The mnemonics after which the next instruction may be skipped: a return there is conditional.
bool IsSkip(std::string_view mnemonic) {
    // Length and first letter rule out most texts before the sixteen comparisons. A skip added to
    // the list must also pass these two tests and be in SkipCandidates.
    if (mnemonic.size() < 4 || mnemonic.size() > 6) return false;
    const char first = mnemonic[0];
    if (first != 'B' && first != 'D' && first != 'I' && first != 'C' && first != 'T') return false;
    static constexpr std::string_view skips[] = {"BTFSC",  "BTFSS",  "DECFSZ", "INCFSZ", "DCFSNZ", "INFSNZ",
                                                 "CPFSEQ", "CPFSGT", "CPFSLT", "TSTFSZ", "BTSC",   "BTSS",
                                                 "CPSEQ",  "CPSNE",  "CPSGT",  "CPSLT"};
    for (const std::string_view skip : skips) {
        if (mnemonic == skip) return true;
    }
    return false;
}

// A dsPIC branch's condition codes ("BRA Z, L_x" is written "BRA Z<TAB>L_x").
bool HasCondition(std::string_view operands) {
    for (const char c : operands) {
        if (IsBlank(c) || c == ',') return true;
    }
    return false;
}

std::string_view LastWord(std::string_view operands) {
    // Walks back to the last blank or comma, so "R2, R3, L_x" and "Z<TAB>L_x" both give "L_x".
    // Operands that end in a comma give an empty view.
    std::size_t at = operands.size();
    while (at > 0 && !IsBlank(operands[at - 1]) && operands[at - 1] != ',') --at;
    return operands.substr(at);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// NameTable

std::uint32_t NameTable::find(std::string_view name) const {
    // Without slots the mask below would be 0 - 1, and the first probe would read outside the
    // table.
    if (slots_.empty()) return None;
    const std::uint32_t hash = HashOf(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        // A slot holds the name's id plus one, with 0 for a free slot. Names are not removed and
        // intern keeps at least half of the slots free, so the walk meets a free slot if the name
        // is missing.
        const std::uint32_t slot = slots_[at];
        if (slot == 0) return None;
        if (hashes_[slot - 1] == hash && nameAt(slot - 1) == name) return slot - 1;
    }
}

std::uint32_t NameTable::intern(std::string_view name) {
    // Grown before the search, so that the slot found below stays valid for the insertion. The
    // size starts at 64 and doubles, which keeps it a power of two as the mask requires; with 64
    // slots the 33rd name makes 66 > 64 and brings 128.
    if ((size() + 1) * 2 > slots_.size()) {
        std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t id = 0; id < size(); ++id) {
            // The stored hashes are enough to place the ids again, without reading the names. No
            // comparison is needed, since the names already held differ from each other.
            std::size_t at = hashes_[id] & mask;
            while (slots[at] != 0) at = (at + 1) & mask;
            slots[at] = id + 1;
        }
        slots_ = std::move(slots);
    }
    const std::uint32_t hash = HashOf(name);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0) break;
        if (hashes_[slot - 1] == hash && nameAt(slot - 1) == name) return slot - 1;
    }
    const std::uint32_t id = std::uint32_t(size());
    // The bytes go in first, because the offset pushed next is the end of this name, where the
    // following one will begin. The id is the count before the insertion, so ids run from 0
    // without gaps and can index other arrays such as addressTaken_.
    bytes_.append(name);
    starts_.push_back(std::uint32_t(bytes_.size()));
    hashes_.push_back(hash);
    slots_[at] = id + 1;
    return id;
}

std::size_t NameTable::bytesHeld() const {
    // Capacities rather than sizes: the sum tells the room reserved, not the room filled.
    return bytes_.capacity() +
           (starts_.capacity() + slots_.capacity() + hashes_.capacity()) * sizeof(std::uint32_t);
}

// ---------------------------------------------------------------------------------------------
// The lines

void CallGraphBuilder::codeLine(std::string_view line) {
    // The first bytes decide what a line is. Lines of fewer than two bytes are dropped before
    // anything else and so do not break a run of constant data.
    if (line.size() < 2) return;
    const char first = line[0];
    if (first == '0' && line[1] == 'x') {
        codeInstruction(line);
        return;
    }
    // A line that is no "0x" line ends the run of constant words: a table of addresses has to be
    // contiguous in the listing.
    if (runOpen_) endTableRun();
    if (first == ';') {
        if (line.size() >= 9 && std::memcmp(line.data(), "; end of ", 9) == 0) endBlock();
        return;
    }
    const bool labelStart = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
                            first == '_' || first == '?' || first == '$' || first == '.' || first == '@';
    if (!labelStart) return;
    const std::string_view text = TrimRight(line);
    if (text.size() < 2 || text.back() != ':') return;
    const std::string_view name = text.substr(0, text.size() - 1);
    // One word with a single colon at its end is a label, as in "_main:". A blank or a second
    // colon inside means other text that happens to end in a colon.
    if (SpanNonBlank(name.data(), name.data() + name.size()) != name.size() ||
        name.find(':') != std::string_view::npos)
        return;
    label(name);
}

// Finds the address, the opcode and the chip family from the columns, then sends the line to
// dataWord, to vectorWords_ or to one of the instruction paths. codeLine has checked that the line
// starts with "0x".
void CallGraphBuilder::codeInstruction(std::string_view line) {
    // "0x<address><TAB>0x<opcode>", then the instruction (after blanks and a TAB; after two blanks
    // on PIC32), " ;<name>+<offset>" for constant data, or a vector table's decimal word. Most lines
    // hold an instruction that matters to no call and no frame: they cost the spans below and a look-up
    // of the mnemonic's first letter and length.
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* p = begin + 2;
    std::size_t addressDigits = 0;
    // The usual widths of 4, 8 and 5 digits are recognised by the TAB after them. Each length test
    // also leaves room for the TAB and "0x" behind the address, so these reads stay inside the
    // line.
    if (end - p > 8 && p[4] == '\t') {
        addressDigits = 4;
    } else if (end - p > 12 && p[8] == '\t') {
        addressDigits = 8;
    } else if (end - p > 9 && p[5] == '\t') {
        addressDigits = 5;
    } else {
        // At most nine bytes are looked at: nine without a blank mean a longer address than the
        // supported eight digits, which sets the count to 0 and has the line refused below.
        addressDigits = SpanNonBlank(p, std::min(end, p + 9));
        if (addressDigits > 8 || p + addressDigits >= end || p[addressDigits] != '\t') addressDigits = 0;
    }
    if (addressDigits == 0 || end - (p + addressDigits) < 4 || p[addressDigits + 1] != '0' ||
        p[addressDigits + 2] != 'x') {
        if (runOpen_) endTableRun();
        return;
    }
    // Only the position of the address is kept, and lineAddress reads the digits if somebody asks.
    // The pointer goes into the caller's line, so it holds for this call alone.
    addressText_ = p;
    addressDigits_ = addressDigits;
    addressRead_ = false;
    const char* const opcodeStart = p + addressDigits + 3;
    // Opcodes have 4 or 8 hexadecimal digits (PIC, PIC32), 6 or 12 (dsPIC/PIC24).
    auto endsAt = [&](std::ptrdiff_t i) {
        return end - opcodeStart <= i || static_cast<unsigned char>(opcodeStart[i]) <= 32;
    };
    const std::size_t opcodeDigits = endsAt(4)    ? 4
                                     : endsAt(6)  ? 6
                                     : endsAt(8)  ? 8
                                     : endsAt(12) ? 12
                                                  : SpanNonBlank(opcodeStart, end);
    // Read on demand, as constant data and JAL are the only users of the value. It stops after
    // eight digits, which is what 32 bits hold.
    auto opcode = [opcodeStart, opcodeDigits] {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < opcodeDigits && i < 8; ++i) {
            const int digit = HexValue(opcodeStart[i]);
            if (digit < 0) break;
            value = value * 16 + unsigned(digit);
        }
        return value;
    };
    // The widths alone tell the family. An address of 8 digits is PIC32, then an opcode of 6 or 12
    // digits is dsPIC/PIC24, and the rest is PIC, so "0x0100" with "0xEF00F001" counts as PIC.
    const Shape shape = addressDigits >= 8                          ? Shape::Pic32
                        : (opcodeDigits == 6 || opcodeDigits == 12) ? Shape::Dspic
                                                                    : Shape::Pic;
    p = opcodeStart + opcodeDigits;
    p += SpanBlank(p, end);
    if (p >= end) return;
    if (*p == ';') {
        // The offset is cut off because every word of one constant must carry the same name for
        // dataWord to see a single run: "_tab+0" and "_tab+2" both become "_tab".
        std::string_view name(p + 1, std::size_t(end - p - 1));
        name = name.substr(0, name.find('+'));
        dataWord(shape, opcode(), TrimRight(name));
        return;
    }
    if (runOpen_) endTableRun();
    if (shape == Shape::Dspic && IsDigit(*p)) {
        // A word of the vector table, which holds a handler's address.
        std::int64_t handler = 0;
        const std::uint32_t address = lineAddress();
        // Words outside addresses 4 to 0x1FE, a handler of 0 and one beyond 24 bits are passed
        // over, and the list stops at 512 entries so that odd input cannot let it grow.
        if (address >= 4 && address <= 0x1FE &&
            ReadNumber(TrimRight(std::string_view(p, std::size_t(end - p))), handler) && handler > 0 &&
            handler <= 0xFFFFFF && vectorWords_.size() < 512)
            vectorWords_.push_back(VectorWord{address, std::uint32_t(handler)});
        return;
    }
    const std::size_t length = SpanNonBlank(p, end);
    const std::string_view mnemonic(p, length);

    // Code with no label before it still needs a block to hold its events; it gets one without a
    // name, which ends at its first path end.
    if (!inBlock_) startBlock(NameTable::None);
    Block& block = blocks_.back();
    // The first address is parsed at once. For later instructions just the digits are copied, each
    // over the one before, and endBlock parses the last copy, so a long routine costs two
    // conversions rather than one a line.
    if (!block.hasCode) {
        block.hasCode = true;
        block.firstAddress = block.minAddress = block.maxAddress = lineAddress();
    } else {
        // Eight bytes at once where the line has them (a copy of fixed size is no call).
        if (end - addressText_ >= 8)
            std::memcpy(lastAddressText_, addressText_, 8);
        else
            std::memcpy(lastAddressText_, addressText_, addressDigits);
        lastAddressDigits_ = addressDigits;
    }
    // Labels are read before the code they name, so those still waiting take the address of this
    // instruction. Several labels in a row get the same one.
    if (labelsWaiting_ < labels_.size()) {
        const std::uint32_t address = lineAddress();
        while (labelsWaiting_ < labels_.size()) labels_[labelsWaiting_++].address = address;
    }
    if (addressDigits == 4 && addressText_[0] == '0' && addressText_[1] == '0') {
        const std::uint32_t address = lineAddress();
        // The line is kept with its block and the index of the next event, so that what follows it
        // can be found again. endBlock corrects that index when it removes events.
        if (address == 0 || address == 4 || address == 8 || address == 0x18)
            vectorLines_.push_back(
                VectorLine{address, std::uint32_t(blocks_.size() - 1), std::uint32_t(events_.size())});
    }

    const unsigned char first = static_cast<unsigned char>(*p);
    const unsigned lengthBit = 1u << std::min<std::size_t>(length, 7);
    // A clear bit settles the line with one look-up. A set bit asks more of PIC and PIC32 lines,
    // whose operands can still rule them out.
    bool matters = (Candidates[std::size_t(shape)][first] & lengthBit) != 0;
    if (matters && shape != Shape::Dspic)
        matters = OperandsMayMatter(shape == Shape::Pic32, mnemonic, p + length, end);
    std::string_view operands;
    if (matters || shape == Shape::Dspic) {
        // Operands are cut out only for lines that need them: those that matter, and dsPIC lines,
        // where an operand can turn any mnemonic into a push or a pop. The test on brackets is
        // rough, and dspicInstruction looks for the exact text.
        const char* last = end;
        while (last > p + length && static_cast<unsigned char>(last[-1]) <= 32) --last;
        const char* const operandStart = p + length + SpanBlank(p + length, last);
        operands = std::string_view(operandStart, std::size_t(last - operandStart));
        // dsPIC/PIC24: any instruction may write through [W15++] or read through [--W15].
        if (shape == Shape::Dspic && !matters)
            matters =
                (last - operandStart >= 7 && last[-1] == ']') || (!operands.empty() && operands[0] == '[');
    }
    if (matters) {
        instruction(shape, lineAddress(), shape == Shape::Pic32 && mnemonic == "JAL" ? opcode() : 0, mnemonic,
                    operands);
    } else {
        ordinaryInstruction();
    }
    // The instruction before a return or a jump may skip it: such a return is conditional.
    previousMaySkip_ = shape != Shape::Pic32 && (SkipCandidates[first] & lengthBit) != 0;
    // Stored after the instruction has been handled, so that previousSkips, called from the
    // handlers, still sees the one before. The bytes are copied because the line may be gone by
    // the next call; a name too long for the buffer is cut.
    if (previousMaySkip_) {
        previousLength_ = std::min<std::size_t>(length, sizeof previous_);
        std::memcpy(previous_, p, previousLength_);
    }
}

std::uint32_t CallGraphBuilder::lineAddress() {
    // Read once a line and then remembered; codeInstruction clears addressRead_ whenever it sets a
    // new position.
    if (!addressRead_) {
        std::uint32_t address = 0;
        for (std::size_t i = 0; i < addressDigits_; ++i) {
            const int digit = HexValue(addressText_[i]);
            if (digit < 0) break;
            address = address * 16 + unsigned(digit);
        }
        address_ = address;
        addressRead_ = true;
    }
    return address_;
}

void CallGraphBuilder::ordinaryInstruction() {
    // Set by a PIC32 jump on the line before: this instruction is its delay slot and belongs to
    // the path that the jump ends.
    const bool delaySlot = pathEndAfterNext_;
    pathEndAfterNext_ = false;
    // Code after pops keeps them: they were no epilogue. A delay slot keeps the jump's path.
    if (popsPending_ && !delaySlot) {
        addEvent(lineAddress(), EventKind::Commit);
        popsPending_ = false;
    }
    // A REPEAT covers just the instruction after it, so its count is dropped here even though this
    // one had no use for it.
    if (repeat_ != 1 || repeatUnknown_) {
        repeat_ = 1;
        repeatUnknown_ = false;
    }
    // Last, because pathEnd may close the block and reset the very state used above.
    if (delaySlot) pathEnd(lineAddress());
}

void CallGraphBuilder::label(std::string_view name) {
    // Inside a named block a further label is an inner one. With no block open, or one without a
    // name, the label begins a new block, and startBlock closes the open one.
    if (!inBlock_ || !labelled_) {
        startBlock(names_.intern(name));
        return;
    }
    // The text goes to scratch_ and not to the name table, since most local labels are of no
    // interest once the block ends; endBlock interns those it keeps. The event index is that of
    // the first event after the label.
    ScratchLabel label;
    label.offset = std::uint32_t(scratch_.size());
    label.length = std::uint32_t(name.size());
    label.eventIndex = std::uint32_t(events_.size());
    scratch_.append(name);
    labels_.push_back(label);
}

void CallGraphBuilder::startBlock(std::uint32_t label) {
    // Closing comes first: endBlock resolves its references against labels_, which must not yet
    // hold the new block's label.
    if (inBlock_) endBlock();
    Block block;
    block.label = label;
    block.eventsBegin = block.eventsEnd = std::uint32_t(events_.size());
    blocks_.push_back(block);
    inBlock_ = true;
    labelled_ = label != NameTable::None;
    // The block's own label is entered like an inner one, marked as the start, so that a recursive
    // call or a jump back to the top is found by the same search.
    if (labelled_) {
        const std::string_view name = names_.nameAt(label);
        ScratchLabel start;
        start.offset = std::uint32_t(scratch_.size());
        start.length = std::uint32_t(name.size());
        start.eventIndex = block.eventsBegin;
        start.start = true;
        scratch_.append(name);
        labels_.push_back(start);
    }
}

// Settles what could not be known while the lines were read: which targets lie inside the block,
// which events drop out and where the labels then point. The steps depend on their order, and the
// scratch buffers may be cleared only after the last of them.
void CallGraphBuilder::endBlock() {
    if (!inBlock_) return;
    const std::uint32_t blockIndex = std::uint32_t(blocks_.size() - 1);
    // The block's addresses run from its first instruction's to its last one's.
    if (lastAddressDigits_ != 0) {
        Block& block = blocks_.back();
        std::uint32_t last = 0;
        for (std::size_t i = 0; i < lastAddressDigits_; ++i) {
            const int digit = HexValue(lastAddressText_[i]);
            if (digit < 0) break;
            last = last * 16 + unsigned(digit);
        }
        // Smallest and largest are taken rather than first and last, as the last line may have the
        // lower address. A block of one instruction has no copied digits and keeps the range set
        // with its first address.
        block.minAddress = std::min(block.firstAddress, last);
        block.maxAddress = std::max(block.firstAddress, last);
        lastAddressDigits_ = 0;
    }
    const std::uint32_t begin = blocks_.back().eventsBegin;
    auto textOf = [this](std::uint32_t offset, std::uint32_t length) {
        return std::string_view(scratch_).substr(offset, length);
    };
    // Makes the lasting entry for a label the first time it is asked for, and returns the same
    // index afterwards. An event index copied here during the search is provisional and is
    // corrected after the events have moved.
    auto innerOf = [&](ScratchLabel& label) {
        if (label.inner == NameTable::None) {
            label.inner = std::uint32_t(innerLabels_.size());
            innerLabels_.push_back(InnerLabel{names_.intern(textOf(label.offset, label.length)), blockIndex,
                                              label.eventIndex, label.address});
        }
        return label.inner;
    };

    // The block's labels by their text, for the references that stay inside it: a few are looked
    // through in a row, more through a table of slots.
    if (!references_.empty()) {
        // A power of two of at least twice the labels keeps the probing short and sure to meet a
        // free slot: 9 labels need 18, so 16 is doubled to 32.
        const bool table = labels_.size() > 8;
        std::size_t mask = 0;
        if (table) {
            std::size_t slots = 16;
            while (slots < labels_.size() * 2) slots *= 2;
            labelSlots_.assign(slots, 0);
            mask = slots - 1;
            for (std::size_t i = 0; i < labels_.size(); ++i) {
                std::size_t at = HashOf(textOf(labels_[i].offset, labels_[i].length)) & mask;
                while (labelSlots_[at] != 0) {
                    // The first of equal labels stays.
                    if (textOf(labels_[labelSlots_[at] - 1].offset, labels_[labelSlots_[at] - 1].length) ==
                        textOf(labels_[i].offset, labels_[i].length))
                        break;
                    at = (at + 1) & mask;
                }
                if (labelSlots_[at] == 0) labelSlots_[at] = std::uint32_t(i + 1);
            }
        }
        // Returns the label's index plus one, which leaves 0 for "not in this block".
        auto findLabel = [&](std::string_view target) -> std::uint32_t {
            if (!table) {
                for (std::size_t i = 0; i < labels_.size(); ++i) {
                    if (textOf(labels_[i].offset, labels_[i].length) == target) return std::uint32_t(i + 1);
                }
                return 0;
            }
            for (std::size_t at = HashOf(target) & mask; labelSlots_[at] != 0; at = (at + 1) & mask) {
                const ScratchLabel& label = labels_[labelSlots_[at] - 1];
                if (textOf(label.offset, label.length) == target) return labelSlots_[at];
            }
            return 0;
        };
        for (const ScratchReference& reference : references_) {
            const std::string_view target = textOf(reference.offset, reference.length);
            const std::uint32_t found = findLabel(target);
            // Jumps to local labels have no event yet. Found, they merely mark the label as gone
            // to; not found, their index is put aside, because an event added now would be caught
            // up in the compaction below.
            if (reference.event == NoEvent) {
                if (found != 0)
                    labels_[found - 1].referenced = true;
                else
                    strayJumps_.push_back(std::uint32_t(&reference - references_.data()));
                continue;
            }
            Event& event = events_[reference.event];
            // The target is another block, or a call left unresolved by the linker, which keeps
            // its name even if a label here matches. The flags grow along with the ids so that
            // each id in use can index them.
            if (found == 0 || event.kind == EventKind::UnlinkedCall) {
                event.form = TargetForm::Name;
                event.value = names_.intern(target);
                if (event.value >= addressTaken_.size()) addressTaken_.resize(event.value + 1, 0);
                continue;
            }
            ScratchLabel& label = labels_[found - 1];
            label.referenced = true;
            // A jump to a label of the same block turns out to be no tail jump, although only the
            // whole block shows it. Calls stay events: one to the start refers to the block, one
            // further in to an inner label.
            if (event.kind == EventKind::TailJump) {
                event.kind = EventKind::Ignored;  // a branch inside the block
            } else if (label.start) {
                event.form = TargetForm::Block;
                event.value = blockIndex;
            } else {
                event.form = TargetForm::Label;
                event.value = innerOf(label);
            }
        }
    }

    // A return from an interrupt after a dead end counts where a label before it is gone to (library
    // labels may be gone to from elsewhere).
    for (const auto& [first, last] : returnsAfterLabels_) {
        // This must follow the loop over the references, which sets `referenced`. The pair is a
        // half-open range of labels between the dead end and the return; one label that can be
        // reached is enough.
        for (std::uint32_t i = first; i < last && i < labels_.size(); ++i) {
            if (labels_[i].referenced || !IsLocalLabel(textOf(labels_[i].offset, labels_[i].length)))
                blocks_.back().returnsFromInterrupt = true;
        }
    }

    // The branches inside the block are no events: the events after them, and the labels and vector
    // lines that point at them, move down.
    std::uint32_t kept = begin;
    // Labels and vector lines were added as the lines came, so both are already sorted by event
    // index and one pass can move them with the events. The walk back finds the first vector line
    // of this block.
    std::size_t nextLabel = 0;
    std::size_t nextVector = vectorLines_.size();
    while (nextVector > 0 && vectorLines_[nextVector - 1].block == blockIndex) --nextVector;
    // With events 10, 11 and 12 of which 11 is ignored, event 12 moves to 11 and a label that
    // pointed at 12 gets 11 too. A label that pointed at 11 also ends there, on the next event
    // kept.
    for (std::uint32_t i = begin; i < events_.size(); ++i) {
        for (; nextLabel < labels_.size() && labels_[nextLabel].eventIndex <= i; ++nextLabel)
            labels_[nextLabel].eventIndex = kept;
        for (; nextVector < vectorLines_.size() && vectorLines_[nextVector].eventIndex <= i; ++nextVector)
            vectorLines_[nextVector].eventIndex = kept;
        if (events_[i].kind != EventKind::Ignored) events_[kept++] = events_[i];
    }
    // What pointed behind the last event now points at the new end of the list.
    for (; nextLabel < labels_.size(); ++nextLabel) labels_[nextLabel].eventIndex = kept;
    for (; nextVector < vectorLines_.size(); ++nextVector) vectorLines_[nextVector].eventIndex = kept;
    events_.resize(kept);
    // A jump to a local label that its block does not hold: kept, to be named as a target not found.
    for (const std::uint32_t stray : strayJumps_) {
        // Added after the compaction, so that no label or vector line needs moving again. These
        // events stand at the block's end whatever their address, so a block's events are not
        // strictly in address order.
        const ScratchReference& reference = references_[stray];
        addEvent(reference.address, EventKind::TailJump, TargetForm::Name,
                 names_.intern(textOf(reference.offset, reference.length)));
    }
    kept = std::uint32_t(events_.size());
    for (ScratchLabel& label : labels_) {
        if (label.inner != NameTable::None) innerLabels_[label.inner].eventIndex = label.eventIndex;
    }
    // Library labels may be targets from elsewhere; the compiler's local ones never are.
    for (ScratchLabel& label : labels_) {
        // After the correction above, so a label entered here already carries its final event
        // index. The block's start is left out, being known by the block itself.
        if (!label.start && !IsLocalLabel(textOf(label.offset, label.length))) innerOf(label);
    }
    if (names_.size() > addressTaken_.size()) addressTaken_.resize(names_.size(), 0);

    blocks_.back().eventsEnd = kept;
    // clear() keeps the room for the next block, which saves an allocation for each routine. A
    // buffer past the limit is swapped with an empty one below, since clear() alone would not
    // release it.
    scratch_.clear();
    labels_.clear();
    references_.clear();
    strayJumps_.clear();
    returnsAfterLabels_.clear();
    // A very long routine's room is given back: what is held stays with the calls, not the lines.
    constexpr std::size_t roomKept = 256 * 1024;
    if (scratch_.capacity() > roomKept) std::string().swap(scratch_);
    if (labels_.capacity() * sizeof(ScratchLabel) > roomKept) std::vector<ScratchLabel>().swap(labels_);
    if (references_.capacity() * sizeof(ScratchReference) > roomKept)
        std::vector<ScratchReference>().swap(references_);
    if (labelSlots_.capacity() * sizeof(std::uint32_t) > roomKept)
        std::vector<std::uint32_t>().swap(labelSlots_);
    // The next block starts afresh: reachable, with no frame, no repeat and no pops waiting. Any
    // new state that belongs to one routine needs its reset here.
    live_ = true;
    deadLabels_ = 0;
    labelsWaiting_ = 0;
    inBlock_ = false;
    labelled_ = false;
    lnk_ = 0;
    repeat_ = 1;
    repeatUnknown_ = false;
    popsPending_ = false;
    pathEndAfterNext_ = false;
    pathEndAfterThis_ = false;
    previousMaySkip_ = false;
}

// ---------------------------------------------------------------------------------------------
// The instructions

void CallGraphBuilder::addEvent(std::uint32_t address, EventKind kind, TargetForm form, std::uint32_t value) {
    events_.push_back(Event{address, kind, form, value});
}

void CallGraphBuilder::push(std::uint32_t address, std::uint32_t amount) {
    // The amount after a REPEAT of unknown count is not known either, so the frame is marked as
    // such before the push is counted once.
    if (repeatUnknown_) addEvent(address, EventKind::UnknownFrame);
    if (amount == 0) return;
    addEvent(address, EventKind::Push, TargetForm::None, amount);
    // Cleared because some callers report themselves as not neutral: instruction would otherwise
    // add a Commit behind this push for the pops before it.
    popsPending_ = false;
}

void CallGraphBuilder::pop(std::uint32_t address, std::uint32_t amount) {
    if (amount == 0) return;
    addEvent(address, EventKind::Pop, TargetForm::None, amount);
    // Whether the pops are an epilogue shows only later. A path end turns them into one with a
    // PathEnd event, while ordinary code after them brings a Commit.
    popsPending_ = true;
}

void CallGraphBuilder::pathEnd(std::uint32_t address) {
    // The event is needed only where pops wait for it; a path that ends without any leaves no
    // trace in the list.
    if (popsPending_) addEvent(address, EventKind::PathEnd);
    popsPending_ = false;
    live_ = false;
    // The number of labels at the dead end. If more have been added when a return from an
    // interrupt comes, one of them may make that code reachable. Until the block ends, live_ stays
    // false.
    deadLabels_ = labels_.size();
    // Code outside routines ends where its path does: what follows is another piece.
    if (!labelled_) endBlock();
}

void CallGraphBuilder::reference(std::uint32_t address, EventKind kind, std::string_view target) {
    // A call after pops settles them without a Commit, so the flag must go before instruction
    // looks at it.
    if (kind == EventKind::Call || kind == EventKind::UnlinkedCall) popsPending_ = false;
    if (target.empty()) {
        addEvent(address, kind);
        return;
    }
    // A numeric target needs no search and is final at once. A text that begins with a digit but
    // does not read as a 32-bit number goes on as a name.
    if (IsDigit(target[0])) {
        std::int64_t value = 0;
        if (ReadNumber(target, value) && value >= 0 && value <= 0xFFFFFFFFll) {
            addEvent(address, kind, TargetForm::Address, std::uint32_t(value));
            return;
        }
    }
    // "_f+0" and "_f" are the same place, and the search in endBlock compares plain text.
    if (target.size() > 2 && target.substr(target.size() - 2) == "+0") target.remove_suffix(2);
    // A jump to one of the compiler's local labels stays inside its routine: it is no event, only
    // looked for when the block ends.
    const bool local = kind == EventKind::TailJump && IsLocalLabel(target);
    // The reference and its event point at each other: the index stored is the one the event gets
    // three lines down, so nothing may be added to events_ in between. endBlock replaces the
    // pending value with the real target.
    references_.push_back(ScratchReference{std::uint32_t(scratch_.size()), std::uint32_t(target.size()),
                                           local ? NoEvent : std::uint32_t(events_.size()), address});
    scratch_.append(target);
    if (!local) addEvent(address, kind, TargetForm::Pending, std::uint32_t(references_.size() - 1));
}

void CallGraphBuilder::takeAddress(std::string_view operand) {
    const std::size_t at = operand.find("_addr(");
    if (at == std::string_view::npos) return;
    std::string_view name = operand.substr(at + 6);
    // The name ends at the offset or at the closing bracket, whichever is first:
    // "#lo_addr(_Isr+0), W0" gives "_Isr". If neither is there, both searches give npos and the
    // rest of the text is taken.
    name = name.substr(0, std::min(name.find(')'), name.find('+')));
    name = TrimBoth(name);
    if (name.empty()) return;
    const std::uint32_t id = names_.intern(name);
    if (id >= addressTaken_.size()) addressTaken_.resize(std::max<std::size_t>(id + 1, names_.size()), 0);
    addressTaken_[id] = 1;
}

void CallGraphBuilder::interruptReturn() {
    // Callers must come here before pathEnd, which clears live_. In reachable code the block is
    // marked at once; after a dead end the labels since then are noted for endBlock to judge, and
    // without any the return is passed over.
    if (live_)
        blocks_.back().returnsFromInterrupt = true;
    else if (deadLabels_ < labels_.size())
        returnsAfterLabels_.emplace_back(std::uint32_t(deadLabels_), std::uint32_t(labels_.size()));
}

void CallGraphBuilder::writeStack(std::uint32_t address) {
    Block& block = blocks_.back();
    // The first write's address is the one kept; later writes only set the flag again.
    if (!block.writesStack) block.stackWriteAddress = address;
    block.writesStack = true;
}

void CallGraphBuilder::instruction(Shape shape, std::uint32_t address, std::uint32_t opcode,
                                   std::string_view mnemonic, std::string_view operands) {
    // A PIC32 jump's delay slot runs before the jump: its path ends after it.
    pathEndAfterThis_ = pathEndAfterNext_;
    // Moved over before the handler runs, so that a jump can set the flag for the next instruction
    // without ending its own path too early.
    pathEndAfterNext_ = false;
    repeatSet_ = false;
    bool neutral = false;
    // Each handler returns whether the instruction is neutral, meaning that pops before it may
    // still be the epilogue: returns, jumps and further pops are, while most other code is not.
    switch (shape) {
        case Shape::Pic:
            neutral = picInstruction(address, mnemonic, operands);
            break;
        case Shape::Dspic:
            neutral = dspicInstruction(address, mnemonic, operands);
            break;
        case Shape::Pic32:
            neutral = pic32Instruction(address, opcode, mnemonic, operands);
            break;
    }
    // endBlock has already reset the state, and an event added now would fall outside the block's
    // range.
    if (!inBlock_) return;  // the instruction ended a piece of code outside routines
    // Code after pops keeps them: they were no epilogue. A delay slot keeps the jump's path.
    if (popsPending_ && !neutral && !pathEndAfterThis_) {
        addEvent(address, EventKind::Commit);
        popsPending_ = false;
    }
    // repeatSet_ tells the REPEAT itself from the instruction it covers: the count survives the
    // first and is dropped after the second.
    if (!repeatSet_ && (repeat_ != 1 || repeatUnknown_)) {
        repeat_ = 1;
        repeatUnknown_ = false;
    }
    // On PIC32 the stack is often released in the delay slot: for "JR RA" followed by "ADDIU SP,
    // SP, 24", the pop is recorded first and this path end then makes it an epilogue.
    if (pathEndAfterThis_) {
        pathEndAfterThis_ = false;
        pathEnd(address);
    }
}

bool CallGraphBuilder::previousSkips() const {
    // The exact comparison is left until a return or jump asks, as the flag alone only says that
    // letter and length fit.
    return previousMaySkip_ && IsSkip(std::string_view(previous_, previousLength_));
}

bool CallGraphBuilder::picInstruction(std::uint32_t address, std::string_view mnemonic,
                                      std::string_view operands) {
    if (mnemonic.empty()) return false;
    switch (mnemonic[0]) {
        case 'C':
            if (mnemonic == "CALL") {
                const std::string_view target = FirstOperand(operands);
                // The target behind this name is not known from the line, so the call is recorded
                // as one through a pointer. The pending pops are cleared here because reference,
                // which does it for other calls, is bypassed.
                if (target == "_____DoIFC") {
                    popsPending_ = false;
                    addEvent(address, EventKind::PointerCall);
                } else {
                    reference(address, EventKind::Call, target);
                }
            } else if (mnemonic == "CLRF" && IsStackRegister(operands)) {
                writeStack(address);
            }
            return false;
        case 'R':
            if (mnemonic == "RCALL") {
                const std::string_view target = FirstOperand(operands);
                if (target == "_____DoIFC") {
                    popsPending_ = false;
                    addEvent(address, EventKind::PointerCall);
                } else {
                    reference(address, EventKind::Call, target);
                }
                return false;
            }
            if (mnemonic == "RETURN" || mnemonic == "RETLW" || mnemonic == "RETFIE") {
                if (mnemonic == "RETFIE") interruptReturn();
                // After a skip such as BTFSC the return may be passed over, so the code behind it
                // is still on the path and any pops stay pending.
                if (!previousSkips()) pathEnd(address);
                return true;
            }
            return false;
        case 'G':
            if (mnemonic == "GOTO") {
                const std::string_view target = FirstOperand(operands);
                // A target written from '$' is a place relative to this line and names no label,
                // so it makes no event and does not end the path.
                if (target.empty() || target[0] == '$') return false;
                const bool conditional = previousSkips();
                reference(address, EventKind::TailJump, target);
                if (!conditional) pathEnd(address);
                return true;
            }
            return false;
        case 'B':
            if (mnemonic == "BRA") {
                const std::string_view target = FirstOperand(operands);
                if (target.empty() || target[0] == '$') return false;
                const bool conditional = previousSkips();
                reference(address, EventKind::TailJump, target);
                if (!conditional) pathEnd(address);
                return true;
            }
            if (mnemonic == "BZ" || mnemonic == "BNZ" || mnemonic == "BC" || mnemonic == "BNC" ||
                mnemonic == "BN" || mnemonic == "BNN" || mnemonic == "BOV" || mnemonic == "BNOV") {
                // The code goes on behind a conditional branch, so the path is left open and
                // pending pops are committed.
                const std::string_view target = FirstOperand(operands);
                if (!target.empty() && target[0] != '$') reference(address, EventKind::TailJump, target);
                return false;
            }
            if ((mnemonic == "BSF" || mnemonic == "BCF" || mnemonic == "BTG") && IsStackRegister(operands))
                writeStack(address);
            return false;
        case 'P':
            // Without operands these act on PIC's return stack, so the amount is one level; on
            // dsPIC/PIC24 and PIC32 the amounts are bytes.
            if (mnemonic == "PUSH" && operands.empty()) {
                push(address, 1);
                return true;
            }
            if (mnemonic == "POP" && operands.empty()) {
                pop(address, 1);
                return true;
            }
            return false;
        case 'M':
            if (mnemonic == "MOVFF") {
                if (IsStackRegister(AfterComma(operands))) writeStack(address);
            } else if (mnemonic == "MOVWF") {
                if (IsStackRegister(operands)) writeStack(address);
            } else if (mnemonic == "MOVLW") {
                takeAddress(operands);
            }
            return false;
        case 'S':
            if (mnemonic == "SETF" && IsStackRegister(operands)) writeStack(address);
            return false;
        default:
            break;
    }
    // Other file-register instructions write their register back when their destination is 1.
    if (IsStackRegister(operands) && mnemonic != "MOVF" && mnemonic != "TSTFSZ" &&
        mnemonic.substr(0, 4) != "CPFS" && mnemonic != "MULWF" && AfterComma(operands).substr(0, 1) == "1")
        writeStack(address);
    return false;
}

bool CallGraphBuilder::dspicInstruction(std::uint32_t address, std::string_view mnemonic,
                                        std::string_view operands) {
    if (mnemonic.empty()) return false;
    // The size of one push or pop: words, double words (".D"), none to the shadow registers (".S").
    auto unit = [&mnemonic]() -> std::uint32_t {
        // "PUSH.D" counts 4 bytes, "PUSH.S" none and a plain "PUSH" 2. The same rule serves moves
        // through W15, so "MOV.D" to [W15++] counts 4.
        if (mnemonic.size() >= 2 && mnemonic[mnemonic.size() - 2] == '.') {
            const char suffix = mnemonic.back();
            if (suffix == 'D') return 4;
            if (suffix == 'S') return 0;
        }
        return 2;
    };
    switch (mnemonic[0]) {
        case 'C':
            if (mnemonic == "CALL" || mnemonic == "CALL.L") {
                if (IsWorkingRegister(operands)) {
                    popsPending_ = false;
                    addEvent(address, EventKind::PointerCall);
                } else {
                    reference(address, EventKind::Call, operands);
                }
                return false;
            }
            break;
        case 'R':
            if (mnemonic == "RCALL") {
                if (IsWorkingRegister(operands)) {
                    popsPending_ = false;
                    addEvent(address, EventKind::PointerCall);
                } else {
                    reference(address, EventKind::Call, operands);
                }
                return false;
            }
            if (mnemonic == "RETURN" || mnemonic == "RETLW" || mnemonic == "RETFIE") {
                if (mnemonic == "RETFIE") interruptReturn();
                if (!previousSkips()) pathEnd(address);
                return true;
            }
            if (mnemonic == "REPEAT") {
                std::int64_t count = 0;
                if (!operands.empty() && operands[0] == '#' && ReadNumber(operands.substr(1), count) &&
                    count >= 0 && count < 0x10000) {
                    // REPEAT #n runs the next instruction n + 1 times. "REPEAT #5" before "PUSH
                    // [W0++]" gives 6 times 2, a push of 12 bytes.
                    repeat_ = std::uint32_t(count) + 1;
                    repeatUnknown_ = false;
                } else {
                    repeat_ = 1;
                    repeatUnknown_ = true;
                }
                repeatSet_ = true;
                return true;
            }
            break;
        case 'G':
            if (mnemonic == "GOTO" || mnemonic == "GOTO.L") {
                const bool conditional = previousSkips();
                if (IsWorkingRegister(operands))
                    addEvent(address, EventKind::PointerJump);
                else
                    reference(address, EventKind::TailJump, operands);
                if (!conditional) pathEnd(address);
                return true;
            }
            break;
        case 'B':
            if (mnemonic == "BRA") {
                // The condition stands before the target, so the last word is the label and the
                // path goes on behind the branch.
                if (HasCondition(operands)) {
                    const std::string_view target = LastWord(operands);
                    if (!target.empty() && target[0] != '$') reference(address, EventKind::TailJump, target);
                    return false;
                }
                // BRA Wn jumps into a table of branches that follows it.
                if (operands.empty() || operands[0] == '$' || IsWorkingRegister(operands)) return false;
                const bool conditional = previousSkips();
                reference(address, EventKind::TailJump, operands);
                if (!conditional) pathEnd(address);
                return true;
            }
            break;
        case 'L':
            if (mnemonic == "LNK") {
                std::int64_t size = 0;
                if (!operands.empty() && operands[0] == '#' && ReadNumber(operands.substr(1), size) &&
                    size >= 0 && size < 0x10000) {
                    // "LNK #10" therefore pushes 12 bytes. The sum is kept until the block ends,
                    // so that a ULNK on each way out pops the same amount; with no LNK it is 0 and
                    // pop adds nothing.
                    lnk_ = std::uint32_t(size) + 2;  // W14 saved, then the frame
                    push(address, lnk_);
                } else {
                    addEvent(address, EventKind::UnknownFrame);
                }
                return true;
            }
            break;
        case 'U':
            if (mnemonic == "ULNK") {
                pop(address, lnk_);
                return true;
            }
            break;
        case 'P':
            if (mnemonic.substr(0, 4) == "PUSH" && (mnemonic.size() == 4 || mnemonic[4] == '.')) {
                // Only an operand in brackets can step through memory and so make use of a REPEAT;
                // a plain register is counted once.
                const bool repeated = operands.size() > 3 && operands[0] == '[' && operands.back() == ']';
                push(address, unit() * (repeated ? repeat_ : 1));
                return true;
            }
            if (mnemonic.substr(0, 3) == "POP" && (mnemonic.size() == 3 || mnemonic[3] == '.')) {
                const bool repeated = operands.size() > 3 && operands[0] == '[' && operands.back() == ']';
                pop(address, unit() * (repeated ? repeat_ : 1));
                return true;
            }
            break;
        case 'M':
            if (mnemonic == "MOV") {
                if (!operands.empty() && operands[0] == '#') {
                    if (operands.size() > 5 && operands.substr(operands.size() - 5) == ", W15") {
                        std::int64_t value = 0;
                        // The first such constant stays, and later writes to W15 do not replace
                        // it. In "#2048, W15" the 10 bytes less 6 leave the 4 of "2048".
                        if (!initialStackPointer_ &&
                            ReadNumber(operands.substr(1, operands.size() - 6), value) && value >= 0 &&
                            value <= 0xFFFF)
                            initialStackPointer_ = std::uint32_t(value);
                        return false;
                    }
                    // Remembered for the move to SPLIM below, which names its source as WREG,
                    // another name for W0. A constant that does not read as a 16-bit number clears
                    // the memory, so an older one is not taken for it.
                    if (operands.size() > 4 && operands.substr(operands.size() - 4) == ", W0") {
                        std::int64_t value = 0;
                        if (ReadNumber(operands.substr(1, operands.size() - 5), value) && value >= 0 &&
                            value <= 0xFFFF)
                            lastW0Literal_ = std::uint32_t(value);
                        else
                            lastW0Literal_.reset();
                    }
                    if (operands[1] == 'l' || operands[1] == 'h') takeAddress(operands);
                    return false;
                }
                if (operands == "WREG, SPLIM") {
                    if (!stackLimit_ && lastW0Literal_) stackLimit_ = lastW0Literal_;
                    return false;
                }
            }
            break;
        case 'S':
            if (mnemonic == "SUB") {
                // The stack of these chips grows upwards, so taking from W15 releases room and the
                // ADD below reserves it.
                if (const std::optional<std::uint32_t> amount = StackPointerAmount(operands)) {
                    pop(address, *amount);
                    return true;
                }
            }
            break;
        case 'A':
            if (mnemonic == "ADD") {
                if (const std::optional<std::uint32_t> amount = StackPointerAmount(operands)) {
                    push(address, *amount);
                    return false;
                }
            }
            break;
        default:
            break;
    }
    // Any instruction may write through [W15++] (a push) or read through [--W15] (a pop).
    if (operands.size() >= 7) {
        // PUSH and POP have returned above, so they are not counted twice here. The brackets must
        // be the last operand for a push and the first for a pop, since the destination is written
        // last.
        if (operands.substr(operands.size() - 7) == "[W15++]") {
            push(address, unit() * repeat_);
            return false;
        }
        if (operands.substr(0, 7) == "[--W15]") {
            pop(address, unit() * repeat_);
            return true;
        }
    }
    return false;
}

bool CallGraphBuilder::pic32Instruction(std::uint32_t address, std::uint32_t opcode,
                                        std::string_view mnemonic, std::string_view operands) {
    if (mnemonic.empty()) return false;
    switch (mnemonic[0]) {
        case 'J':
            if (mnemonic == "JAL") {
                // The linker leaves a call it never resolved at 0x0C000000: a jump to address 0.
                reference(address, opcode == 0x0C000000u ? EventKind::UnlinkedCall : EventKind::Call,
                          FirstOperand(operands));
                return false;
            }
            if (mnemonic == "JALR") {
                // JALR takes its target from a register, so there is no name to resolve; the
                // pending pops are cleared as for any call.
                popsPending_ = false;
                addEvent(address, EventKind::PointerCall);
                return false;
            }
            if (mnemonic == "J") {
                reference(address, EventKind::TailJump, FirstOperand(operands));
                // The path is not ended here: the instruction in the delay slot still runs, and
                // what it does to the stack belongs to this path.
                pathEndAfterNext_ = true;
                return true;
            }
            if (mnemonic == "JR") {
                // "JR RA" is the plain return and makes no event of its own; through any other
                // register it is a jump to an unknown place.
                if (operands != "RA") addEvent(address, EventKind::PointerJump);
                pathEndAfterNext_ = true;
                return true;
            }
            return false;
        case 'B':
            if (mnemonic == "B") {
                reference(address, EventKind::TailJump, FirstOperand(operands));
                pathEndAfterNext_ = true;
                return true;
            }
            if (mnemonic == "BAL" || mnemonic == "BGEZAL" || mnemonic == "BLTZAL") {
                reference(address, EventKind::Call, LastWord(operands));
                return false;
            }
            if (mnemonic == "BEQ" || mnemonic == "BNE" || mnemonic == "BGEZ" || mnemonic == "BGTZ" ||
                mnemonic == "BLEZ" || mnemonic == "BLTZ") {
                reference(address, EventKind::TailJump, LastWord(operands));
            }
            return false;
        case 'A':
            if (mnemonic == "ADDIU") {
                if (operands.size() > 8 && operands.substr(0, 8) == "SP, SP, ") {
                    std::int64_t amount = 0;
                    if (ReadNumber(operands.substr(8), amount) && amount > -0x10000 && amount < 0x10000) {
                        // The stack grows downwards here: "SP, SP, -24" reserves 24 bytes and is a
                        // push, a positive amount is a pop, and 0 adds no event.
                        if (amount < 0) {
                            push(address, std::uint32_t(-amount));
                            return false;
                        }
                        pop(address, std::uint32_t(amount));
                        return true;
                    }
                } else {
                    takeAddress(operands);
                }
            }
            return false;
        case 'E':
            if (mnemonic == "ERET") {
                interruptReturn();
                // ERET has no delay slot, so the path ends at once. interruptReturn has to come
                // first, as it depends on live_.
                pathEnd(address);
                return true;
            }
            return false;
        case 'L':
            if (mnemonic == "LUI") takeAddress(operands);
            return false;
        case 'O':
            if (mnemonic == "ORI") takeAddress(operands);
            return false;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Constant data

void CallGraphBuilder::dataWord(Shape shape, std::uint32_t opcode, std::string_view name) {
    // Words under one name in a row form a run. The name is copied because the view points into
    // the line, and the run's start in tableWords_ is noted so that its words can be taken back.
    if (!runOpen_ || name != runName_) {
        if (runOpen_) endTableRun();
        runName_.assign(name);
        runOpen_ = true;
        runPlausible_ = true;
        runBegin_ = std::uint32_t(tableWords_.size());
        runShape_ = shape;
    }
    if (!runPlausible_) return;
    // The mask drops the top three bits, so cached and uncached forms of an address become one:
    // 0x9D001234 and 0xBD001234 both give 0x1D001234. Words that are no code address are left out
    // without spoiling the run.
    if (shape == Shape::Pic32) {
        // Any word may be a code address there: nothing else looks like one.
        if (IsPic32CodeAddress(opcode)) tableWords_.push_back(opcode & 0x1FFFFFFFu);
        return;
    }
    // A table of code addresses holds even words of 16 bits (a null one may be among them); a
    // string or a number table seldom does for long.
    if (opcode == 0) return;
    // One word that cannot be such an address condemns the whole run: after 0x0200, a word 0x0201
    // removes both, and the words still to come under this name are ignored.
    if ((opcode & 1) != 0 || opcode > 0xFFFF) {
        runPlausible_ = false;
        tableWords_.resize(runBegin_);
        return;
    }
    tableWords_.push_back(opcode);
}

void CallGraphBuilder::endTableRun() {
    // A run is recorded only if words of it remain, as a start and a count in tableWords_. The
    // last field is false for PIC32, whose words were chosen by another test.
    if (runOpen_ && runPlausible_ && tableWords_.size() > runBegin_) {
        tableRuns_.push_back(
            TableRun{runBegin_, std::uint32_t(tableWords_.size() - runBegin_), runShape_ != Shape::Pic32});
    }
    // Closed even if nothing was kept, so the next constant word opens a new run, under the same
    // name too.
    runOpen_ = false;
}

std::size_t CallGraphBuilder::bytesHeld() const {
    // As for the names, capacities are summed. The buffers for a single block count as well, since
    // endBlock keeps their room up to a limit.
    return names_.bytesHeld() + addressTaken_.capacity() + blocks_.capacity() * sizeof(Block) +
           events_.capacity() * sizeof(Event) + innerLabels_.capacity() * sizeof(InnerLabel) +
           vectorLines_.capacity() * sizeof(VectorLine) + vectorWords_.capacity() * sizeof(VectorWord) +
           tableWords_.capacity() * sizeof(std::uint32_t) + tableRuns_.capacity() * sizeof(TableRun) +
           scratch_.capacity() + labels_.capacity() * sizeof(ScratchLabel) +
           references_.capacity() * sizeof(ScratchReference) + labelSlots_.capacity() * sizeof(std::uint32_t);
}

}  // namespace kavrel
