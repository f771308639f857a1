// The call graph gathered from the code part's lines as they are read: blocks, calls, frames, vectors.
#include "core/calls/CallGraphBuilder.h"

#include <algorithm>
#include <cstring>

namespace kavrel {

namespace {

std::uint32_t HashOf(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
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
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    std::uint64_t number = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        if (text.empty() || text.size() > 8) return false;
        for (const char c : text) {
            const int digit = HexValue(c);
            if (digit < 0) return false;
            number = number * 16 + unsigned(digit);
        }
    } else {
        if (text.size() > 10) return false;
        for (const char c : text) {
            if (!IsDigit(c)) return false;
            number = number * 10 + unsigned(c - '0');
        }
    }
    value = negative ? -std::int64_t(number) : std::int64_t(number);
    return true;
}

// The first operand, up to a comma.
std::string_view FirstOperand(std::string_view operands) {
    return TrimRight(operands.substr(0, operands.find(',')));
}

// What follows the first comma, trimmed.
std::string_view AfterComma(std::string_view operands) {
    const std::size_t comma = operands.find(',');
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
    return operand.size() == length || operand[length] == ',' || IsBlank(operand[length]);
}

// Compiler-made labels that only their own routine uses: "L_...", "L__..." and PIC32's "label<n>".
bool IsLocalLabel(std::string_view name) {
    if (name.size() >= 2 && name[0] == 'L' && name[1] == '_') return true;
    return name.size() > 5 && name.substr(0, 5) == "label" && IsDigit(name[5]);
}

// A PIC32 word that holds a program-memory address (KSEG0 or KSEG1 program or boot flash).
bool IsPic32CodeAddress(std::uint32_t value) {
    const std::uint32_t top = value >> 24;
    return top == 0x9D || top == 0xBD || top == 0x9F || top == 0xBF;
}

// The mnemonics after which the next instruction may be skipped: a return there is conditional.
bool IsSkip(std::string_view mnemonic) {
    static constexpr std::string_view Skips[] = {"BTFSC",  "BTFSS",  "DECFSZ", "INCFSZ", "DCFSNZ", "INFSNZ",
                                                 "CPFSEQ", "CPFSGT", "CPFSLT", "TSTFSZ", "BTSC",   "BTSS",
                                                 "CPSEQ",  "CPSNE",  "CPSGT",  "CPSLT"};
    for (const std::string_view skip : Skips) {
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
    std::size_t at = operands.size();
    while (at > 0 && !IsBlank(operands[at - 1]) && operands[at - 1] != ',') --at;
    return operands.substr(at);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// NameTable

std::uint32_t NameTable::Find(std::string_view name) const {
    if (slots_.empty()) return None;
    const std::uint32_t hash = HashOf(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0) return None;
        if (hashes_[slot - 1] == hash && Name(slot - 1) == name) return slot - 1;
    }
}

std::uint32_t NameTable::Intern(std::string_view name) {
    if ((Size() + 1) * 2 > slots_.size()) {
        std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t id = 0; id < Size(); ++id) {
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
        if (hashes_[slot - 1] == hash && Name(slot - 1) == name) return slot - 1;
    }
    const std::uint32_t id = std::uint32_t(Size());
    bytes_.append(name);
    starts_.push_back(std::uint32_t(bytes_.size()));
    hashes_.push_back(hash);
    slots_[at] = id + 1;
    return id;
}

std::size_t NameTable::BytesHeld() const {
    return bytes_.capacity() +
           (starts_.capacity() + slots_.capacity() + hashes_.capacity()) * sizeof(std::uint32_t);
}

// ---------------------------------------------------------------------------------------------
// The lines

void CallGraphBuilder::CodeLine(std::string_view line) {
    if (line.size() < 2) return;
    const char first = line[0];
    if (first == '0' && line[1] == 'x') {
        CodeInstruction(line, 2);
        return;
    }
    if (runOpen_) EndTableRun();
    if (first == ';') {
        if (line.size() >= 9 && std::memcmp(line.data(), "; end of ", 9) == 0) EndBlock();
        return;
    }
    const bool labelStart = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
                            first == '_' || first == '?' || first == '$' || first == '.' || first == '@';
    if (!labelStart) return;
    const std::string_view text = TrimRight(line);
    if (text.size() < 2 || text.back() != ':') return;
    const std::string_view name = text.substr(0, text.size() - 1);
    for (const char c : name) {
        if (static_cast<unsigned char>(c) <= 32 || c == ':' || c == ';') return;
    }
    Label(name);
}

void CallGraphBuilder::CodeInstruction(std::string_view line, std::size_t at) {
    // "0x<address><TAB>0x<opcode>", then the instruction (after blanks and a TAB; after two blanks
    // on PIC32), " ;<name>+<offset>" for constant data, or a vector table's decimal word.
    const std::size_t size = line.size();
    std::uint32_t address = 0;
    const std::size_t addressStart = at;
    int digit = 0;
    while (at < size && (digit = HexValue(line[at])) >= 0 && at - addressStart < 8) {
        address = address * 16 + unsigned(digit);
        ++at;
    }
    const std::size_t addressDigits = at - addressStart;
    if (addressDigits == 0 || at + 3 > size || line[at] != '\t' || line[at + 1] != '0' ||
        line[at + 2] != 'x') {
        if (runOpen_) EndTableRun();
        return;
    }
    at += 3;
    const std::size_t opcodeStart = at;
    std::uint32_t opcode = 0;
    while (at < size && (digit = HexValue(line[at])) >= 0) {
        if (at - opcodeStart < 8) opcode = opcode * 16 + unsigned(digit);
        ++at;
    }
    const std::size_t opcodeDigits = at - opcodeStart;
    const Shape shape = addressDigits >= 8                          ? Shape::Pic32
                        : (opcodeDigits == 6 || opcodeDigits == 12) ? Shape::Dspic
                                                                    : Shape::Pic;
    while (at < size && IsBlank(line[at])) ++at;
    if (at >= size) return;
    if (line[at] == ';') {
        std::string_view name = line.substr(at + 1);
        name = name.substr(0, name.find('+'));
        DataWord(shape, opcode, TrimRight(name));
        return;
    }
    if (runOpen_) EndTableRun();
    const std::string_view text = TrimRight(line.substr(at));
    if (shape == Shape::Dspic && IsDigit(text[0])) {
        // A word of the vector table, which holds a handler's address.
        std::int64_t handler = 0;
        if (address >= 4 && address <= 0x1FE && ReadNumber(text, handler) && handler > 0 &&
            handler <= 0xFFFFFF && vectorWords_.size() < 512)
            vectorWords_.push_back(VectorWord{address, std::uint32_t(handler)});
        return;
    }
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string_view mnemonic = text.substr(0, end);
    while (end < text.size() && IsBlank(text[end])) ++end;
    const std::string_view operands = text.substr(end);

    if (!inBlock_) StartBlock(NameTable::None);
    Block& block = blocks_.back();
    if (!block.HasCode) {
        block.HasCode = true;
        block.FirstAddress = address;
    }
    block.MinAddress = std::min(block.MinAddress, address);
    block.MaxAddress = std::max(block.MaxAddress, address);
    while (labelsWaiting_ < labels_.size()) labels_[labelsWaiting_++].Address = address;
    if (address <= 0x18 && (address == 0 || address == 4 || address == 8 || address == 0x18))
        vectorLines_.push_back(
            VectorLine{address, std::uint32_t(blocks_.size() - 1), std::uint32_t(events_.size())});
    Instruction(shape, address, opcode, mnemonic, operands);
}

void CallGraphBuilder::Label(std::string_view name) {
    if (!inBlock_ || !labelled_) {
        StartBlock(names_.Intern(name));
        return;
    }
    ScratchLabel label;
    label.Offset = std::uint32_t(scratch_.size());
    label.Length = std::uint32_t(name.size());
    label.EventIndex = std::uint32_t(events_.size());
    scratch_.append(name);
    labels_.push_back(label);
}

void CallGraphBuilder::StartBlock(std::uint32_t label) {
    if (inBlock_) EndBlock();
    Block block;
    block.Label = label;
    block.EventsBegin = block.EventsEnd = std::uint32_t(events_.size());
    blocks_.push_back(block);
    inBlock_ = true;
    labelled_ = label != NameTable::None;
    if (labelled_) {
        const std::string_view name = names_.Name(label);
        ScratchLabel start;
        start.Offset = std::uint32_t(scratch_.size());
        start.Length = std::uint32_t(name.size());
        start.EventIndex = block.EventsBegin;
        start.Start = true;
        scratch_.append(name);
        labels_.push_back(start);
    }
}

void CallGraphBuilder::EndBlock() {
    if (!inBlock_) return;
    const std::uint32_t blockIndex = std::uint32_t(blocks_.size() - 1);
    const std::uint32_t begin = blocks_.back().EventsBegin;
    auto textOf = [this](std::uint32_t offset, std::uint32_t length) {
        return std::string_view(scratch_).substr(offset, length);
    };
    auto innerOf = [&](ScratchLabel& label) {
        if (label.Inner == NameTable::None) {
            label.Inner = std::uint32_t(innerLabels_.size());
            innerLabels_.push_back(InnerLabel{names_.Intern(textOf(label.Offset, label.Length)), blockIndex,
                                              label.EventIndex, label.Address});
        }
        return label.Inner;
    };

    // The block's labels by their text, for the references that stay inside it.
    if (!references_.empty()) {
        std::size_t slots = 16;
        while (slots < labels_.size() * 2) slots *= 2;
        labelSlots_.assign(slots, 0);
        const std::size_t mask = slots - 1;
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            std::size_t at = HashOf(textOf(labels_[i].Offset, labels_[i].Length)) & mask;
            while (labelSlots_[at] != 0) {
                // The first of equal labels stays.
                if (textOf(labels_[labelSlots_[at] - 1].Offset, labels_[labelSlots_[at] - 1].Length) ==
                    textOf(labels_[i].Offset, labels_[i].Length))
                    break;
                at = (at + 1) & mask;
            }
            if (labelSlots_[at] == 0) labelSlots_[at] = std::uint32_t(i + 1);
        }
        for (const ScratchReference& reference : references_) {
            const std::string_view target = textOf(reference.Offset, reference.Length);
            std::size_t at = HashOf(target) & mask;
            std::uint32_t found = 0;
            for (; labelSlots_[at] != 0; at = (at + 1) & mask) {
                const ScratchLabel& label = labels_[labelSlots_[at] - 1];
                if (textOf(label.Offset, label.Length) == target) {
                    found = labelSlots_[at];
                    break;
                }
            }
            if (reference.Event == NoEvent) {
                if (found != 0)
                    labels_[found - 1].Referenced = true;
                else
                    strayJumps_.push_back(std::uint32_t(&reference - references_.data()));
                continue;
            }
            Event& event = events_[reference.Event];
            if (found == 0 || event.Kind == EventKind::UnlinkedCall) {
                event.Form = TargetForm::Name;
                event.Value = names_.Intern(target);
                if (event.Value >= addressTaken_.size()) addressTaken_.resize(event.Value + 1, 0);
                continue;
            }
            ScratchLabel& label = labels_[found - 1];
            label.Referenced = true;
            if (event.Kind == EventKind::TailJump) {
                event.Kind = EventKind::Ignored;  // a branch inside the block
            } else if (label.Start) {
                event.Form = TargetForm::Block;
                event.Value = blockIndex;
            } else {
                event.Form = TargetForm::Label;
                event.Value = innerOf(label);
            }
        }
    }

    // A return from an interrupt after a dead end counts where a label before it is gone to (library
    // labels may be gone to from elsewhere).
    for (const auto& [first, last] : returnsAfterLabels_) {
        for (std::uint32_t i = first; i < last && i < labels_.size(); ++i) {
            if (labels_[i].Referenced || !IsLocalLabel(textOf(labels_[i].Offset, labels_[i].Length)))
                blocks_.back().ReturnsFromInterrupt = true;
        }
    }

    // The branches inside the block are no events: the events after them, and the labels and vector
    // lines that point at them, move down.
    std::uint32_t kept = begin;
    std::size_t nextLabel = 0;
    std::size_t nextVector = vectorLines_.size();
    while (nextVector > 0 && vectorLines_[nextVector - 1].Block == blockIndex) --nextVector;
    for (std::uint32_t i = begin; i < events_.size(); ++i) {
        for (; nextLabel < labels_.size() && labels_[nextLabel].EventIndex <= i; ++nextLabel)
            labels_[nextLabel].EventIndex = kept;
        for (; nextVector < vectorLines_.size() && vectorLines_[nextVector].EventIndex <= i; ++nextVector)
            vectorLines_[nextVector].EventIndex = kept;
        if (events_[i].Kind != EventKind::Ignored) events_[kept++] = events_[i];
    }
    for (; nextLabel < labels_.size(); ++nextLabel) labels_[nextLabel].EventIndex = kept;
    for (; nextVector < vectorLines_.size(); ++nextVector) vectorLines_[nextVector].EventIndex = kept;
    events_.resize(kept);
    // A jump to a local label that its block does not hold: kept, to be named as a target not found.
    for (const std::uint32_t stray : strayJumps_) {
        const ScratchReference& reference = references_[stray];
        AddEvent(reference.Address, EventKind::TailJump, TargetForm::Name,
                 names_.Intern(textOf(reference.Offset, reference.Length)));
    }
    kept = std::uint32_t(events_.size());
    for (ScratchLabel& label : labels_) {
        if (label.Inner != NameTable::None) innerLabels_[label.Inner].EventIndex = label.EventIndex;
    }
    // Library labels may be targets from elsewhere; the compiler's local ones never are.
    for (ScratchLabel& label : labels_) {
        if (!label.Start && !IsLocalLabel(textOf(label.Offset, label.Length))) innerOf(label);
    }
    if (names_.Size() > addressTaken_.size()) addressTaken_.resize(names_.Size(), 0);

    blocks_.back().EventsEnd = kept;
    scratch_.clear();
    labels_.clear();
    references_.clear();
    strayJumps_.clear();
    returnsAfterLabels_.clear();
    // A very long routine's room is given back: what is held stays with the calls, not the lines.
    constexpr std::size_t Kept = 256 * 1024;
    if (scratch_.capacity() > Kept) std::string().swap(scratch_);
    if (labels_.capacity() * sizeof(ScratchLabel) > Kept) std::vector<ScratchLabel>().swap(labels_);
    if (references_.capacity() * sizeof(ScratchReference) > Kept)
        std::vector<ScratchReference>().swap(references_);
    if (labelSlots_.capacity() * sizeof(std::uint32_t) > Kept) std::vector<std::uint32_t>().swap(labelSlots_);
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
    previousLength_ = 0;
}

// ---------------------------------------------------------------------------------------------
// The instructions

void CallGraphBuilder::AddEvent(std::uint32_t address, EventKind kind, TargetForm form, std::uint32_t value) {
    events_.push_back(Event{address, kind, form, value});
}

void CallGraphBuilder::Push(std::uint32_t address, std::uint32_t amount) {
    if (repeatUnknown_) AddEvent(address, EventKind::UnknownFrame);
    if (amount == 0) return;
    AddEvent(address, EventKind::Push, TargetForm::None, amount);
    popsPending_ = false;
}

void CallGraphBuilder::Pop(std::uint32_t address, std::uint32_t amount) {
    if (amount == 0) return;
    AddEvent(address, EventKind::Pop, TargetForm::None, amount);
    popsPending_ = true;
}

void CallGraphBuilder::PathEnd(std::uint32_t address) {
    if (popsPending_) AddEvent(address, EventKind::PathEnd);
    popsPending_ = false;
    live_ = false;
    deadLabels_ = labels_.size();
    // Code outside routines ends where its path does: what follows is another piece.
    if (!labelled_) EndBlock();
}

void CallGraphBuilder::Reference(std::uint32_t address, EventKind kind, std::string_view target) {
    if (kind == EventKind::Call || kind == EventKind::UnlinkedCall) popsPending_ = false;
    if (target.empty()) {
        AddEvent(address, kind);
        return;
    }
    if (IsDigit(target[0])) {
        std::int64_t value = 0;
        if (ReadNumber(target, value) && value >= 0 && value <= 0xFFFFFFFFll) {
            AddEvent(address, kind, TargetForm::Address, std::uint32_t(value));
            return;
        }
    }
    if (target.size() > 2 && target.substr(target.size() - 2) == "+0") target.remove_suffix(2);
    // A jump to one of the compiler's local labels stays inside its routine: it is no event, only
    // looked for when the block ends.
    const bool local = kind == EventKind::TailJump && IsLocalLabel(target);
    references_.push_back(ScratchReference{std::uint32_t(scratch_.size()), std::uint32_t(target.size()),
                                           local ? NoEvent : std::uint32_t(events_.size()), address});
    scratch_.append(target);
    if (!local) AddEvent(address, kind, TargetForm::Pending, std::uint32_t(references_.size() - 1));
}

void CallGraphBuilder::TakeAddress(std::string_view operand) {
    const std::size_t at = operand.find("_addr(");
    if (at == std::string_view::npos) return;
    std::string_view name = operand.substr(at + 6);
    name = name.substr(0, std::min(name.find(')'), name.find('+')));
    name = TrimBoth(name);
    if (name.empty()) return;
    const std::uint32_t id = names_.Intern(name);
    if (id >= addressTaken_.size()) addressTaken_.resize(std::max<std::size_t>(id + 1, names_.Size()), 0);
    addressTaken_[id] = 1;
}

void CallGraphBuilder::InterruptReturn() {
    if (live_)
        blocks_.back().ReturnsFromInterrupt = true;
    else if (deadLabels_ < labels_.size())
        returnsAfterLabels_.emplace_back(std::uint32_t(deadLabels_), std::uint32_t(labels_.size()));
}

void CallGraphBuilder::WriteStack(std::uint32_t address) {
    Block& block = blocks_.back();
    if (!block.WritesStack) block.StackWriteAddress = address;
    block.WritesStack = true;
}

void CallGraphBuilder::Instruction(Shape shape, std::uint32_t address, std::uint32_t opcode,
                                   std::string_view mnemonic, std::string_view operands) {
    // A PIC32 jump's delay slot runs before the jump: its path ends after it.
    pathEndAfterThis_ = pathEndAfterNext_;
    pathEndAfterNext_ = false;
    bool neutral = false;
    switch (shape) {
        case Shape::Pic:
            neutral = PicInstruction(address, mnemonic, operands);
            break;
        case Shape::Dspic:
            neutral = DspicInstruction(address, mnemonic, operands);
            break;
        case Shape::Pic32:
            neutral = Pic32Instruction(address, opcode, mnemonic, operands);
            break;
    }
    if (!inBlock_) {
        previousLength_ = 0;
        return;  // the instruction ended a piece of code outside routines
    }
    // Code after pops keeps them: they were no epilogue. A delay slot keeps the jump's path.
    if (popsPending_ && !neutral && !pathEndAfterThis_) {
        AddEvent(address, EventKind::Commit);
        popsPending_ = false;
    }
    if (mnemonic != "REPEAT") {
        repeat_ = 1;
        repeatUnknown_ = false;
    }
    previousLength_ = std::min<std::size_t>(mnemonic.size(), sizeof previous_);
    std::memcpy(previous_, mnemonic.data(), previousLength_);
    if (pathEndAfterThis_) {
        pathEndAfterThis_ = false;
        PathEnd(address);
    }
}

bool CallGraphBuilder::PreviousSkips() const { return IsSkip(std::string_view(previous_, previousLength_)); }

bool CallGraphBuilder::PicInstruction(std::uint32_t address, std::string_view mnemonic,
                                      std::string_view operands) {
    if (mnemonic.empty()) return false;
    switch (mnemonic[0]) {
        case 'C':
            if (mnemonic == "CALL") {
                const std::string_view target = FirstOperand(operands);
                if (target == "_____DoIFC") {
                    popsPending_ = false;
                    AddEvent(address, EventKind::PointerCall);
                } else {
                    Reference(address, EventKind::Call, target);
                }
            } else if (mnemonic == "CLRF" && IsStackRegister(operands)) {
                WriteStack(address);
            }
            return false;
        case 'R':
            if (mnemonic == "RCALL") {
                const std::string_view target = FirstOperand(operands);
                if (target == "_____DoIFC") {
                    popsPending_ = false;
                    AddEvent(address, EventKind::PointerCall);
                } else {
                    Reference(address, EventKind::Call, target);
                }
                return false;
            }
            if (mnemonic == "RETURN" || mnemonic == "RETLW" || mnemonic == "RETFIE") {
                if (mnemonic == "RETFIE") InterruptReturn();
                if (!PreviousSkips()) PathEnd(address);
                return true;
            }
            return false;
        case 'G':
            if (mnemonic == "GOTO") {
                const std::string_view target = FirstOperand(operands);
                if (target.empty() || target[0] == '$') return false;
                const bool conditional = PreviousSkips();
                Reference(address, EventKind::TailJump, target);
                if (!conditional) PathEnd(address);
                return true;
            }
            return false;
        case 'B':
            if (mnemonic == "BRA") {
                const std::string_view target = FirstOperand(operands);
                if (target.empty() || target[0] == '$') return false;
                const bool conditional = PreviousSkips();
                Reference(address, EventKind::TailJump, target);
                if (!conditional) PathEnd(address);
                return true;
            }
            if (mnemonic == "BZ" || mnemonic == "BNZ" || mnemonic == "BC" || mnemonic == "BNC" ||
                mnemonic == "BN" || mnemonic == "BNN" || mnemonic == "BOV" || mnemonic == "BNOV") {
                const std::string_view target = FirstOperand(operands);
                if (!target.empty() && target[0] != '$') Reference(address, EventKind::TailJump, target);
                return false;
            }
            if ((mnemonic == "BSF" || mnemonic == "BCF" || mnemonic == "BTG") && IsStackRegister(operands))
                WriteStack(address);
            return false;
        case 'P':
            if (mnemonic == "PUSH" && operands.empty()) {
                Push(address, 1);
                return true;
            }
            if (mnemonic == "POP" && operands.empty()) {
                Pop(address, 1);
                return true;
            }
            return false;
        case 'M':
            if (mnemonic == "MOVFF") {
                if (IsStackRegister(AfterComma(operands))) WriteStack(address);
            } else if (mnemonic == "MOVWF") {
                if (IsStackRegister(operands)) WriteStack(address);
            } else if (mnemonic == "MOVLW") {
                TakeAddress(operands);
            }
            return false;
        case 'S':
            if (mnemonic == "SETF" && IsStackRegister(operands)) WriteStack(address);
            return false;
        default:
            break;
    }
    // Other file-register instructions write their register back when their destination is 1.
    if (IsStackRegister(operands) && mnemonic != "MOVF" && mnemonic != "TSTFSZ" &&
        mnemonic.substr(0, 4) != "CPFS" && mnemonic != "MULWF" && AfterComma(operands).substr(0, 1) == "1")
        WriteStack(address);
    return false;
}

bool CallGraphBuilder::DspicInstruction(std::uint32_t address, std::string_view mnemonic,
                                        std::string_view operands) {
    if (mnemonic.empty()) return false;
    // The size of one push or pop: words, double words (".D"), none to the shadow registers (".S").
    auto unit = [&mnemonic]() -> std::uint32_t {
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
                    AddEvent(address, EventKind::PointerCall);
                } else {
                    Reference(address, EventKind::Call, operands);
                }
                return false;
            }
            break;
        case 'R':
            if (mnemonic == "RCALL") {
                if (IsWorkingRegister(operands)) {
                    popsPending_ = false;
                    AddEvent(address, EventKind::PointerCall);
                } else {
                    Reference(address, EventKind::Call, operands);
                }
                return false;
            }
            if (mnemonic == "RETURN" || mnemonic == "RETLW" || mnemonic == "RETFIE") {
                if (mnemonic == "RETFIE") InterruptReturn();
                if (!PreviousSkips()) PathEnd(address);
                return true;
            }
            if (mnemonic == "REPEAT") {
                std::int64_t count = 0;
                if (!operands.empty() && operands[0] == '#' && ReadNumber(operands.substr(1), count) &&
                    count >= 0 && count < 0x10000) {
                    repeat_ = std::uint32_t(count) + 1;
                    repeatUnknown_ = false;
                } else {
                    repeat_ = 1;
                    repeatUnknown_ = true;
                }
                return true;
            }
            break;
        case 'G':
            if (mnemonic == "GOTO" || mnemonic == "GOTO.L") {
                const bool conditional = PreviousSkips();
                if (IsWorkingRegister(operands))
                    AddEvent(address, EventKind::PointerJump);
                else
                    Reference(address, EventKind::TailJump, operands);
                if (!conditional) PathEnd(address);
                return true;
            }
            break;
        case 'B':
            if (mnemonic == "BRA") {
                if (HasCondition(operands)) {
                    const std::string_view target = LastWord(operands);
                    if (!target.empty() && target[0] != '$') Reference(address, EventKind::TailJump, target);
                    return false;
                }
                // BRA Wn jumps into a table of branches that follows it.
                if (operands.empty() || operands[0] == '$' || IsWorkingRegister(operands)) return false;
                const bool conditional = PreviousSkips();
                Reference(address, EventKind::TailJump, operands);
                if (!conditional) PathEnd(address);
                return true;
            }
            break;
        case 'L':
            if (mnemonic == "LNK") {
                std::int64_t size = 0;
                if (!operands.empty() && operands[0] == '#' && ReadNumber(operands.substr(1), size) &&
                    size >= 0 && size < 0x10000) {
                    lnk_ = std::uint32_t(size) + 2;  // W14 saved, then the frame
                    Push(address, lnk_);
                } else {
                    AddEvent(address, EventKind::UnknownFrame);
                }
                return true;
            }
            break;
        case 'U':
            if (mnemonic == "ULNK") {
                Pop(address, lnk_);
                return true;
            }
            break;
        case 'P':
            if (mnemonic.substr(0, 4) == "PUSH" && (mnemonic.size() == 4 || mnemonic[4] == '.')) {
                const bool repeated = operands.size() > 3 && operands[0] == '[' && operands.back() == ']';
                Push(address, unit() * (repeated ? repeat_ : 1));
                return true;
            }
            if (mnemonic.substr(0, 3) == "POP" && (mnemonic.size() == 3 || mnemonic[3] == '.')) {
                const bool repeated = operands.size() > 3 && operands[0] == '[' && operands.back() == ']';
                Pop(address, unit() * (repeated ? repeat_ : 1));
                return true;
            }
            break;
        case 'M':
            if (mnemonic == "MOV") {
                if (!operands.empty() && operands[0] == '#') {
                    if (operands.size() > 5 && operands.substr(operands.size() - 5) == ", W15") {
                        std::int64_t value = 0;
                        if (!initialStackPointer_ &&
                            ReadNumber(operands.substr(1, operands.size() - 6), value) && value >= 0 &&
                            value <= 0xFFFF)
                            initialStackPointer_ = std::uint32_t(value);
                        return false;
                    }
                    if (operands.size() > 4 && operands.substr(operands.size() - 4) == ", W0") {
                        std::int64_t value = 0;
                        if (ReadNumber(operands.substr(1, operands.size() - 5), value) && value >= 0 &&
                            value <= 0xFFFF)
                            lastW0Literal_ = std::uint32_t(value);
                        else
                            lastW0Literal_.reset();
                    }
                    if (operands[1] == 'l' || operands[1] == 'h') TakeAddress(operands);
                    return false;
                }
                if (operands == "WREG, SPLIM") {
                    if (!stackLimit_ && lastW0Literal_) stackLimit_ = lastW0Literal_;
                    return false;
                }
            }
            break;
        case 'S':
            if (mnemonic == "SUB" && !operands.empty()) {
                std::int64_t amount = 0;
                std::string_view value;
                if (operands.size() > 6 && operands[0] == '#' &&
                    operands.substr(operands.size() - 5) == ", W15")
                    value = operands.substr(1, operands.size() - 6);
                else if (operands.size() > 11 && operands.substr(0, 6) == "W15, #" &&
                         operands.substr(operands.size() - 5) == ", W15")
                    value = operands.substr(6, operands.size() - 11);
                if (!value.empty() && ReadNumber(value, amount) && amount >= 0 && amount < 0x10000) {
                    Pop(address, std::uint32_t(amount));
                    return true;
                }
            }
            break;
        case 'A':
            if (mnemonic == "ADD" && !operands.empty()) {
                std::int64_t amount = 0;
                std::string_view value;
                if (operands.size() > 6 && operands[0] == '#' &&
                    operands.substr(operands.size() - 5) == ", W15")
                    value = operands.substr(1, operands.size() - 6);
                else if (operands.size() > 11 && operands.substr(0, 6) == "W15, #" &&
                         operands.substr(operands.size() - 5) == ", W15")
                    value = operands.substr(6, operands.size() - 11);
                if (!value.empty() && ReadNumber(value, amount) && amount >= 0 && amount < 0x10000) {
                    Push(address, std::uint32_t(amount));
                    return false;
                }
            }
            break;
        default:
            break;
    }
    // Any instruction may write through [W15++] (a push) or read through [--W15] (a pop).
    if (operands.size() >= 7) {
        if (operands.substr(operands.size() - 7) == "[W15++]") {
            Push(address, unit() * repeat_);
            return false;
        }
        if (operands.substr(0, 7) == "[--W15]") {
            Pop(address, unit() * repeat_);
            return true;
        }
    }
    return false;
}

bool CallGraphBuilder::Pic32Instruction(std::uint32_t address, std::uint32_t opcode,
                                        std::string_view mnemonic, std::string_view operands) {
    if (mnemonic.empty()) return false;
    switch (mnemonic[0]) {
        case 'J':
            if (mnemonic == "JAL") {
                // The linker leaves a call it never resolved at 0x0C000000: a jump to address 0.
                Reference(address, opcode == 0x0C000000u ? EventKind::UnlinkedCall : EventKind::Call,
                          FirstOperand(operands));
                return false;
            }
            if (mnemonic == "JALR") {
                popsPending_ = false;
                AddEvent(address, EventKind::PointerCall);
                return false;
            }
            if (mnemonic == "J") {
                Reference(address, EventKind::TailJump, FirstOperand(operands));
                pathEndAfterNext_ = true;
                return true;
            }
            if (mnemonic == "JR") {
                if (operands != "RA") AddEvent(address, EventKind::PointerJump);
                pathEndAfterNext_ = true;
                return true;
            }
            return false;
        case 'B':
            if (mnemonic == "B") {
                Reference(address, EventKind::TailJump, FirstOperand(operands));
                pathEndAfterNext_ = true;
                return true;
            }
            if (mnemonic == "BAL" || mnemonic == "BGEZAL" || mnemonic == "BLTZAL") {
                Reference(address, EventKind::Call, LastWord(operands));
                return false;
            }
            if (mnemonic == "BEQ" || mnemonic == "BNE" || mnemonic == "BGEZ" || mnemonic == "BGTZ" ||
                mnemonic == "BLEZ" || mnemonic == "BLTZ") {
                Reference(address, EventKind::TailJump, LastWord(operands));
            }
            return false;
        case 'A':
            if (mnemonic == "ADDIU") {
                if (operands.size() > 8 && operands.substr(0, 8) == "SP, SP, ") {
                    std::int64_t amount = 0;
                    if (ReadNumber(operands.substr(8), amount) && amount > -0x10000 && amount < 0x10000) {
                        if (amount < 0) {
                            Push(address, std::uint32_t(-amount));
                            return false;
                        }
                        Pop(address, std::uint32_t(amount));
                        return true;
                    }
                } else {
                    TakeAddress(operands);
                }
            }
            return false;
        case 'E':
            if (mnemonic == "ERET") {
                InterruptReturn();
                PathEnd(address);
                return true;
            }
            return false;
        case 'L':
            if (mnemonic == "LUI") TakeAddress(operands);
            return false;
        case 'O':
            if (mnemonic == "ORI") TakeAddress(operands);
            return false;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Constant data

void CallGraphBuilder::DataWord(Shape shape, std::uint32_t opcode, std::string_view name) {
    if (!runOpen_ || name != runName_) {
        if (runOpen_) EndTableRun();
        runName_.assign(name);
        runOpen_ = true;
        runPlausible_ = true;
        runBegin_ = std::uint32_t(tableWords_.size());
        runShape_ = shape;
    }
    if (!runPlausible_) return;
    if (shape == Shape::Pic32) {
        // Any word may be a code address there: nothing else looks like one.
        if (IsPic32CodeAddress(opcode)) tableWords_.push_back(opcode & 0x1FFFFFFFu);
        return;
    }
    // A table of code addresses holds even words of 16 bits (a null one may be among them); a
    // string or a number table seldom does for long.
    if (opcode == 0) return;
    if ((opcode & 1) != 0 || opcode > 0xFFFF) {
        runPlausible_ = false;
        tableWords_.resize(runBegin_);
        return;
    }
    tableWords_.push_back(opcode);
}

void CallGraphBuilder::EndTableRun() {
    if (runOpen_ && runPlausible_ && tableWords_.size() > runBegin_) {
        tableRuns_.push_back(
            TableRun{runBegin_, std::uint32_t(tableWords_.size() - runBegin_), runShape_ != Shape::Pic32});
    }
    runOpen_ = false;
}

std::size_t CallGraphBuilder::BytesHeld() const {
    return names_.BytesHeld() + addressTaken_.capacity() + blocks_.capacity() * sizeof(Block) +
           events_.capacity() * sizeof(Event) + innerLabels_.capacity() * sizeof(InnerLabel) +
           vectorLines_.capacity() * sizeof(VectorLine) + vectorWords_.capacity() * sizeof(VectorWord) +
           tableWords_.capacity() * sizeof(std::uint32_t) + tableRuns_.capacity() * sizeof(TableRun) +
           scratch_.capacity() + labels_.capacity() * sizeof(ScratchLabel) +
           references_.capacity() * sizeof(ScratchReference) + labelSlots_.capacity() * sizeof(std::uint32_t);
}

}  // namespace kavrel
