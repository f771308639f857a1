// The call graph gathered from the code part's lines as they are read, and finished into the stack's figures.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/calls/CallTargets.h"
#include "core/listing/AnalysisTables.h"
#include "core/listing/CodeLineObserver.h"
#include "core/listing/DeviceFamily.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel {

// What the finish needs from the rest of the analysis.
struct CallGraphContext {
    // The routines section, as the tables hold it (names less their unit/module once that was found).
    const std::vector<RoutineItem>* routines = nullptr;
    DeviceFamily family = DeviceFamily::Unknown;
    std::string deviceName;
    // The build log's "Dynamic RAM" (dsPIC/PIC24, PIC32): what the compiler leaves for the stack.
    std::optional<std::uint64_t> dynamicRam;
    // Named targets of calls through pointers (the .calls file, then --call-target).
    std::vector<CallTarget> namedTargets;
};

// Interned byte strings: each distinct text once, known by its number.
class NameTable {
public:
    static constexpr std::uint32_t None = 0xFFFFFFFFu;
    std::uint32_t intern(std::string_view name);
    std::uint32_t find(std::string_view name) const;
    std::string_view nameAt(std::uint32_t id) const {
        return std::string_view(bytes_).substr(starts_[id], starts_[id + 1] - starts_[id]);
    }
    std::size_t size() const { return starts_.size() - 1; }
    std::size_t bytesHeld() const;

private:
    std::string bytes_;
    std::vector<std::uint32_t> starts_{0};
    std::vector<std::uint32_t> slots_;  // id + 1, 0 for empty; a power of two in size
    std::vector<std::uint32_t> hashes_;
};

// Fed with the code part's lines in the listing's order (CodeLine), it keeps what the call graph
// needs: each block of code (a label to its "; end of <label>", or code outside them up to its
// return or jump), the calls and jumps out of it, the pushes and pops of its frame, its returns
// from interrupts, its writes to the return stack (by MOVFF, MOVWF, CLRF, SETF, BSF, BCF, BTG), the
// addresses the code takes, the vectors. What it holds grows with the calls and routines, not with
// the lines: jumps to the compiler's local labels stay in the block's scratch room, and a line costs
// a few byte tests on its instruction (the mnemonic's first letter and length, looked up) unless
// that instruction matters. Finish then resolves the targets, finds the roots and works out the
// stack's figures; it may be called more than once (with other named targets).
class CallGraphBuilder final : public CodeLineObserver {
public:
    void codeLine(std::string_view line) override;
    // The graph and its stack, from what was seen so far and the rest of the analysis.
    CallGraph finish(const CallGraphContext& context) const;
    // About the bytes held (for the benchmark).
    std::size_t bytesHeld() const;

    // What a block of the code part holds; the events of one are in the listing's order.
    enum class EventKind : std::uint8_t {
        Push,          // Value: bytes or levels
        Pop,           // Value: bytes or levels
        Commit,        // the pops before it stay (code follows them)
        PathEnd,       // a return or an unconditional jump: the pops just before it were an epilogue
        Call,          // Target
        TailJump,      // Target
        PointerCall,   // no target
        PointerJump,   // no target
        UnlinkedCall,  // Target: the name written
        UnknownFrame,  // a push or pop repeated a number of times that a register holds
        Ignored,       // a jump that stayed inside its block
    };
    enum class TargetForm : std::uint8_t {
        None,
        Name,     // Value: a name's number
        Address,  // Value: the address
        Block,    // Value: the block's number (its own label)
        Label,    // Value: an inner label's number
        Pending,  // Value: the block's pending reference, resolved when the block ends
    };
    struct Event {
        std::uint32_t address = 0;
        EventKind kind = EventKind::Push;
        TargetForm form = TargetForm::None;
        std::uint32_t value = 0;
    };
    struct Block {
        std::uint32_t label = NameTable::None;  // None for code outside routines
        std::uint32_t firstAddress = 0;
        std::uint32_t minAddress = 0xFFFFFFFFu;
        std::uint32_t maxAddress = 0;
        std::uint32_t eventsBegin = 0;
        std::uint32_t eventsEnd = 0;
        std::uint32_t stackWriteAddress = 0;
        bool hasCode = false;
        bool returnsFromInterrupt = false;  // RETFIE (PIC), RETFIE (dsPIC), ERET (PIC32)
        bool writesStack = false;
    };
    // A label inside a block that may be a target from elsewhere: a library label, or one that its
    // own block calls.
    struct InnerLabel {
        std::uint32_t name = NameTable::None;
        std::uint32_t block = 0;
        std::uint32_t eventIndex = 0;
        std::uint32_t address = 0;
    };
    // Code lines at the vector addresses of the PIC families (0x0000, 0x0004, 0x0008, 0x0018).
    struct VectorLine {
        std::uint32_t address = 0;
        std::uint32_t block = 0;
        std::uint32_t eventIndex = 0;
    };
    // A word of the dsPIC/PIC24 vector table and the handler address it holds.
    struct VectorWord {
        std::uint32_t address = 0;
        std::uint32_t handler = 0;
    };
    // A constant of the code part whose words may all be code addresses.
    struct TableRun {
        std::uint32_t begin = 0;  // into tableWords_
        std::uint32_t count = 0;
        bool everyWord = false;  // every word must be a code address (not PIC32, where any one may be)
    };

    // Read-only views for Finish.
    const std::vector<Block>& blocks() const { return blocks_; }
    const std::vector<Event>& events() const { return events_; }

private:
    friend class CallGraphFinisher;
    enum class Shape : std::uint8_t { Pic, Dspic, Pic32 };

    void codeInstruction(std::string_view line);
    // The current code line's address, read from its text the first time it is asked for.
    std::uint32_t lineAddress();
    // An instruction that matters to no call, frame or return: it only ends what waits for one.
    void ordinaryInstruction();
    void label(std::string_view name);
    void endBlock();
    void startBlock(std::uint32_t label);
    void instruction(Shape shape, std::uint32_t address, std::uint32_t opcode, std::string_view mnemonic,
                     std::string_view operands);
    // Each gives true for an instruction that keeps the pops before it pending (a pop, REPEAT, a
    // return or jump): any other keeps them for good.
    bool picInstruction(std::uint32_t address, std::string_view mnemonic, std::string_view operands);
    bool dspicInstruction(std::uint32_t address, std::string_view mnemonic, std::string_view operands);
    bool pic32Instruction(std::uint32_t address, std::uint32_t opcode, std::string_view mnemonic,
                          std::string_view operands);
    // The instruction before this one may skip it (BTFSC, DECFSZ, CPSEQ, ...).
    bool previousSkips() const;
    void dataWord(Shape shape, std::uint32_t opcode, std::string_view name);
    void endTableRun();

    void push(std::uint32_t address, std::uint32_t amount);
    void pop(std::uint32_t address, std::uint32_t amount);
    void commit(std::uint32_t address);
    void pathEnd(std::uint32_t address);
    void reference(std::uint32_t address, EventKind kind, std::string_view target);
    void addEvent(std::uint32_t address, EventKind kind, TargetForm form = TargetForm::None,
                  std::uint32_t value = 0);
    void takeAddress(std::string_view operand);
    void writeStack(std::uint32_t address);
    // RETFIE or ERET: the block returns from an interrupt, where that instruction can be reached.
    void interruptReturn();

    NameTable names_;
    std::vector<std::uint8_t> addressTaken_;  // by name: 1 where the code takes its address
    std::vector<Block> blocks_;
    std::vector<Event> events_;
    std::vector<InnerLabel> innerLabels_;
    std::vector<VectorLine> vectorLines_;
    std::vector<VectorWord> vectorWords_;
    std::vector<std::uint32_t> tableWords_;
    std::vector<TableRun> tableRuns_;

    // The block being read: none before the first and after each "; end of".
    bool inBlock_ = false;
    bool labelled_ = false;
    std::uint32_t lnk_ = 0;          // what the block's last LNK pushed
    std::uint32_t repeat_ = 1;       // times the next instruction runs (REPEAT #n gives n + 1)
    bool repeatUnknown_ = false;     // REPEAT Wn: a count in a register
    bool popsPending_ = false;       // pops since the last instruction of other kinds
    bool pathEndAfterNext_ = false;  // PIC32: a jump's delay slot comes first
    bool pathEndAfterThis_ = false;
    // The previous instruction's mnemonic, where it may skip the next one (BTFSC, DECFSZ, CPSEQ, ...).
    bool previousMaySkip_ = false;
    char previous_[8] = {};
    std::size_t previousLength_ = 0;
    // The current code line's address text, and its value once read; the last instruction's address
    // text of the block, read when the block ends.
    const char* addressText_ = nullptr;
    std::size_t addressDigits_ = 0;
    std::uint32_t address_ = 0;
    bool addressRead_ = false;
    char lastAddressText_[8] = {};
    std::size_t lastAddressDigits_ = 0;
    bool repeatSet_ = false;  // this instruction is a REPEAT

    // The block's labels and the references that wait for its end (local ones stay local).
    struct ScratchLabel {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        std::uint32_t eventIndex = 0;
        std::uint32_t address = 0;
        std::uint32_t inner = NameTable::None;  // its InnerLabel, once it has one
        bool start = false;
        bool referenced = false;  // a call or jump of the block goes there
    };
    struct ScratchReference {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        std::uint32_t event = 0;  // NoEvent for a jump to one of the compiler's local labels
        std::uint32_t address = 0;
    };
    static constexpr std::uint32_t NoEvent = 0xFFFFFFFFu;
    std::string scratch_;
    std::vector<ScratchLabel> labels_;
    std::vector<ScratchReference> references_;
    std::vector<std::uint32_t> labelSlots_;
    std::vector<std::uint32_t> strayJumps_;  // references_ to local labels the block does not hold
    // Whether the code being read can be reached: not after a return or an unconditional jump, until a
    // label that something goes to (labels_ from deadLabels_ on: any of them, once the block is read).
    bool live_ = true;
    std::size_t deadLabels_ = 0;
    // Returns from an interrupt after such labels: reached when one of labels_ [first, second) is.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> returnsAfterLabels_;
    std::size_t labelsWaiting_ = 0;  // labels_ from here wait for the next instruction's address

    // dsPIC/PIC24: the stack pointer and limit main sets.
    std::optional<std::uint32_t> initialStackPointer_;
    std::optional<std::uint32_t> stackLimit_;
    std::optional<std::uint32_t> lastW0Literal_;

    // The constant whose data lines are being read.
    std::string runName_;
    bool runOpen_ = false;
    bool runPlausible_ = false;
    std::uint32_t runBegin_ = 0;
    Shape runShape_ = Shape::Pic;
};

}  // namespace kavrel
