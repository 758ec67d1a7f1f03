// VMSlotEffect: the slots each instruction form takes and leaves, as its handler takes and leaves them.
#include "Files/Code/VM/VMSlotEffect.h"

#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/VM/ExceptionBuiltins.h"
#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMOperatorResult.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/VM/VMWith.h"
#include "Files/Support/Support_Assert.h"

#include <algorithm>

namespace {

// The most runs of one kind an instruction takes: index, scope, target or container and key, value.
constexpr int kMostRuns = 6;
// A swap form's counts are in 4-byte units.
constexpr int32_t kSwapUnit = 4;

// The slot kind of a declared stack type, or 0 for the types without a slot.
uint8_t KindOf(uint32_t type)
{
    switch (type) {
    case VMTYPE_DOUBLE:
    case VMTYPE_INT64:
        return VMSLOT_LONG;
    case VMTYPE_FLOAT:
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
        return VMSLOT_WORD;
    case VMTYPE_VARIABLE:
        return VMSLOT_VALUE;
    case VMTYPE_STRING:
    case VMTYPE_DEBUG_STRING:
        return VMSLOT_STRING;
    default:
        return 0;
    }
}

bool IsText(uint32_t type)
{
    return type == VMTYPE_STRING || type == VMTYPE_DEBUG_STRING;
}

bool IsNumber(uint8_t kind)
{
    return kind == VMSLOT_WORD || kind == VMSLOT_LONG;
}

// The slots an instruction takes from the top, in runs of one kind; checked all at once, so that a
// stack too short for them is reported by its bytes before any slot's kind. Numbers own nothing:
// the number runs take their bytes from number slots of either width (an 8-byte slot read as 4
// bytes leaves its other half as a 4-byte slot), the other kinds take whole slots of their kind.
class Takes {
public:
    Takes(VMSlotStates* states, VMSlotLayout layout) : m_states(states), m_layout(layout) {}

    void Add(uint8_t kind, int32_t count = 1)
    {
        if (kind == 0 || count <= 0) {
            return;
        }
        SUPPORT_ASSERT(m_runs < kMostRuns);
        m_kinds[m_runs] = kind;
        m_counts[m_runs++] = count;
        m_bytes += static_cast<int64_t>(count) * VMSlot_Bytes(static_cast<VMSlotKind>(kind));
    }

    // The slot the next Add takes, when it is a whole 4-byte slot holding a known constant.
    bool NextConstant(int32_t* value)
    {
        Walk walk;
        if (!Follow(m_runs, &walk) || walk.cut || walk.node == VMSLOT_EMPTY ||
            m_states->Kind(walk.node) != VMSLOT_WORD || !m_states->Known(walk.node)) {
            return false;
        }
        *value = m_states->Constant(walk.node);
        return true;
    }

    // What is left once the slots are taken, and how many slots that takes; false with the refusal.
    bool Check(VMSlotLayout* after, int32_t* taken, VMSlotRefusal* refusal)
    {
        // Over the bottom numbers the stack may hold more than the check can count: the loops
        // check what numbers take by their bytes.
        const int64_t held = m_states->Bytes(m_layout);
        const bool shortOfBytes = m_bytes > held && !m_states->OverNumbers(m_layout);
        Walk walk;
        if (shortOfBytes || !Follow(m_runs, &walk)) {
            *refusal = shortOfBytes || walk.found == 0
                           ? VMSlotRefusal{VMSLOTFAULT_UNDERFLOW, 0, 0, 0, m_bytes, held, 0}
                           : VMSlotRefusal{VMSLOTFAULT_KIND, walk.wanted, walk.found, walk.slot, 0, 0, 0};
            return false;
        }
        *taken = m_states->Depth(m_layout) - m_states->Depth(walk.node);
        *after = walk.cut ? m_states->Push(walk.node, VMSLOT_WORD) : walk.node;
        return true;
    }

private:
    // Where a walk over the first runs stands: the next slot, whether the number above it was cut
    // (its lower 4 bytes not taken yet), and what stopped it.
    struct Walk {
        VMSlotLayout node = VMSLOT_EMPTY;
        bool cut = false;
        uint8_t wanted = 0;
        uint8_t found = 0;
        int32_t slot = 1;
    };

    bool Follow(int runs, Walk* walk) const
    {
        walk->node = m_layout;
        for (int run = 0; run < runs; ++run) {
            const uint8_t kind = m_kinds[run];
            walk->wanted = kind;
            if (IsNumber(kind)) {
                int64_t need = static_cast<int64_t>(m_counts[run]) * VMSlot_Bytes(static_cast<VMSlotKind>(kind));
                if (walk->cut) {
                    need -= 4;
                    walk->cut = false;
                }
                while (need > 0) {
                    if (walk->node != VMSLOT_EMPTY && m_states->Kind(walk->node) == VMSLOT_NUMBERS) {
                        break;  // the bottom numbers give any count of number bytes
                    }
                    if (!TakeSlot(walk, true)) {
                        return false;
                    }
                    need -= VMSlot_Bytes(m_states->Kind(walk->node) == VMSLOT_WORD ? VMSLOT_WORD : VMSLOT_LONG);
                    walk->node = m_states->Below(walk->node);
                    walk->cut = need < 0;
                }
                continue;
            }
            if (walk->cut) {
                walk->found = VMSLOT_LONG;  // the rest of a number lies where the slot would begin
                --walk->slot;
                return false;
            }
            for (int32_t i = 0; i < m_counts[run]; ++i) {
                if (!TakeSlot(walk, false)) {
                    return false;
                }
                walk->node = m_states->Below(walk->node);
            }
        }
        return true;
    }

    // The walk's next slot, when it is one the run takes (a number for a number run, else a slot
    // of the run's kind).
    bool TakeSlot(Walk* walk, bool number) const
    {
        if (walk->node == VMSLOT_EMPTY) {
            walk->found = 0;
            return false;
        }
        const uint8_t kind = m_states->Kind(walk->node);
        if (number ? !IsNumber(kind) : kind != walk->wanted) {
            walk->found = kind;
            return false;
        }
        ++walk->slot;
        return true;
    }

    VMSlotStates* m_states;
    VMSlotLayout m_layout;
    uint8_t m_kinds[kMostRuns] = {};
    int32_t m_counts[kMostRuns] = {};
    int m_runs = 0;
    int64_t m_bytes = 0;
};

// Builds one instruction's step: what it takes, then what it leaves.
class Effect {
public:
    Effect(VMSlotStates* states, VMSlotLayout layout) : m_states(states), m_layout(layout), m_takes(states, layout) {}

    Takes& takes() { return m_takes; }
    VMSlotStep& step() { return m_step; }

    // The instruction stops with an error of its own whatever the stack holds.
    VMSlotStep Stop() { return m_step; }

    // Takes what was added and leaves the layout below them; false (the step refused) when the
    // stack does not hold them.
    bool Take()
    {
        if (!m_takes.Check(&m_step.after, &m_step.taken, &m_step.refusal)) {
            return false;
        }
        m_failed = m_failed || m_step.after == VMSLOT_NONE;
        return true;
    }

    void Leave(uint8_t kind, bool known = false, int32_t constant = 0)
    {
        if (m_step.after != VMSLOT_NONE && kind != 0) {
            m_step.after = m_states->Push(m_step.after, static_cast<VMSlotKind>(kind), known, constant);
            m_failed = m_failed || m_step.after == VMSLOT_NONE;
        }
    }

    void Replace(VMSlotLayout after, int32_t taken)
    {
        m_step.taken = taken;
        m_step.after = after;
        m_failed = m_failed || after == VMSLOT_NONE;
    }

    void Refuse(uint8_t fault)
    {
        m_step.refusal.fault = fault;
    }

    // The step: going on (and branching) unless refused; a layout the budget had no room for refuses it.
    VMSlotStep GoOn(bool branches = false)
    {
        if (m_step.refusal.fault == VMSLOTFAULT_NONE && m_failed) {
            m_step.refusal.fault = VMSLOTFAULT_LIMIT;
        }
        if (m_step.refusal.fault == VMSLOTFAULT_NONE) {
            m_step.goesOn = true;
            m_step.branches = branches;
            if (m_step.branch == VMSLOT_NONE) {
                m_step.branch = m_step.after;
            }
        }
        return m_step;
    }

    VMSlotStep Unchanged(bool branches = false)
    {
        m_step.after = m_layout;
        return GoOn(branches);
    }

    // A byte count that runs past the stack is the handler's own error, unless a with record makes
    // the stack longer than the check can tell: then the bytes are refused.
    VMSlotStep BeyondStack(int64_t bytes)
    {
        if (!m_states->Inexact(m_layout)) {
            return Stop();
        }
        m_step.refusal.fault = VMSLOTFAULT_SPLIT;
        m_step.refusal.need = bytes;
        return m_step;
    }

    VMSlotStep Split(int64_t bytes)
    {
        m_step.refusal.fault = VMSLOTFAULT_SPLIT;
        m_step.refusal.need = bytes;
        return m_step;
    }

    VMSlotStates* states() { return m_states; }
    VMSlotLayout layout() const { return m_layout; }

private:
    VMSlotStates* m_states;
    VMSlotLayout m_layout;
    Takes m_takes;
    VMSlotStep m_step;
    bool m_failed = false;
};

// The slots a variable reference takes from the top: the index (a pop's only when bit 31 is clear,
// a push's also when it grows), the scope when it is popped, and a -9 target or a -10 container and
// key. A popped scope counts only when it was pushed as a constant.
void TakeReference(uint32_t word, uint32_t reference, bool forPop, Effect* effect)
{
    Takes& takes = effect->takes();
    const bool noIndex = (reference & VMREF_NO_INDEX) != 0;
    const bool grow = !forPop && noIndex && (reference & VMREF_FOR_WRITE) != 0;
    if (!noIndex || grow) {
        takes.Add(VMSLOT_WORD);
    }
    const bool popped = (reference & VMREF_SCOPE_IN_WORD) == 0;
    int32_t scope = static_cast<int16_t>(word & VMI_SHORT_MASK);
    const bool known = !popped || takes.NextConstant(&scope);
    if (popped) {
        takes.Add(VMSLOT_WORD);
    }
    if (!known) {
        return;  // a -9 or -10 there is refused where it is read
    }
    const int64_t instance = (reference & VMREF_INSTANCE_SCOPE) != 0 ? INSTANCE_ID_BASE : 0;
    const int64_t effective = static_cast<int64_t>(scope) + instance;
    if (effective == VMSCOPE_STACK_TARGET) {
        takes.Add(VMSLOT_VALUE);
    } else if (effective == VMSCOPE_CONTAINER_KEY) {
        takes.Add(VMSLOT_VALUE, 2);
    }
    effect->step().knowsTarget = popped && (effective == VMSCOPE_STACK_TARGET || effective == VMSCOPE_CONTAINER_KEY);
}

uint32_t ReferenceOf(uint32_t word, const uint32_t* operand)
{
    return (word & VMI_OPERAND_FLAG) != 0 ? *operand : VM_SCOPE_ONLY_REFERENCE;
}

VMSlotStep Push(uint32_t word, const uint32_t* operand, Effect* effect)
{
    const uint32_t type = VMInstr_FirstType(word);
    const bool hasOperand = (word & VMI_OPERAND_FLAG) != 0;
    if (type == VMTYPE_VARIABLE) {
        TakeReference(word, ReferenceOf(word, operand), false, effect);
        if (!effect->Take()) {
            return effect->step();
        }
        effect->Leave(VMSLOT_VALUE);
        return effect->GoOn();
    }
    if (type == VMTYPE_SPECIAL) {
        effect->Take();
        effect->Leave(VMSLOT_WORD, true, static_cast<int16_t>(word & VMI_SHORT_MASK));
        return effect->GoOn();
    }
    const uint8_t kind = KindOf(type);
    if (kind == 0) {
        return effect->Unchanged();  // types 8 to 14 push nothing
    }
    if (!hasOperand) {
        return effect->Stop();  // "Instruction malformed"
    }
    effect->Take();
    effect->Leave(kind, kind == VMSLOT_WORD, static_cast<int32_t>(*operand));
    return effect->GoOn();
}

// The layout with its top bytes moved below the under bytes beneath them (numbers may be cut at
// either end; other slots must lie whole on one side; no with record moves), or VMSLOT_NONE with the
// step refused.
VMSlotLayout Rotate(Effect* effect, int64_t top, int64_t under, int32_t* taken)
{
    VMSlotStates* states = effect->states();
    const VMSlotLayout layout = effect->layout();
    VMSlotLayout middle = VMSLOT_NONE;
    VMSlotLayout rest = VMSLOT_NONE;
    uint8_t blocking = 0;
    if (!states->Cut(layout, top, false, 0, &middle, &blocking)) {
        effect->Split(top + under);
        return VMSLOT_NONE;
    }
    const int32_t upper = states->PieceCount();
    if (!states->Cut(middle, under, false, upper, &rest, &blocking)) {
        effect->Split(top + under);
        return VMSLOT_NONE;
    }
    *taken = states->Depth(layout) - states->Depth(rest);
    // From the bottom: the top pieces go lowest, the ones from under them above.
    const VMSlotLayout lowest = states->PushPieces(rest, 0, upper);
    const VMSlotLayout rotated = states->PushPieces(lowest, upper, states->PieceCount() - upper);
    if (rotated == VMSLOT_NONE) {
        effect->Refuse(VMSLOTFAULT_LIMIT);
    }
    return rotated;
}

// pop.e: the top slot of the second type's size goes below the 4-byte units under it, then the
// stack pointer moves by the signed unit count of bits 8-15.
VMSlotStep PopSwap(uint32_t word, Effect* effect)
{
    VMSlotStates* states = effect->states();
    const int64_t slot = VM_SLOT_SIZE[VMInstr_SecondType(word)];
    const int64_t below = static_cast<int8_t>(word & 0xFF) * kSwapUnit;
    const int64_t move = static_cast<int8_t>((word >> 8) & 0xFF) * kSwapUnit;
    VMSlotLayout layout = effect->layout();
    int32_t taken = 0;
    if (slot > 0 && below > 0) {
        if (slot + below > states->Bytes(layout)) {
            return effect->BeyondStack(slot + below);
        }
        layout = Rotate(effect, slot, below, &taken);
        if (layout == VMSLOT_NONE) {
            return effect->step();
        }
    }
    if (move < 0) {
        return effect->Split(move);  // it would take bytes above the top as slots
    }
    if (move > states->Bytes(layout)) {
        return effect->BeyondStack(move);
    }
    VMSlotLayout rest = VMSLOT_NONE;
    uint8_t blocking = 0;
    if (!states->Cut(layout, move, false, 0, &rest, &blocking)) {
        return effect->Split(move);
    }
    effect->Replace(rest, std::max(taken, states->Depth(effect->layout()) - states->Depth(rest)));
    return effect->GoOn();
}

VMSlotStep Pop(uint32_t word, const uint32_t* operand, Effect* effect)
{
    const uint32_t first = VMInstr_FirstType(word);
    if (first == VMTYPE_SPECIAL) {
        return PopSwap(word, effect);
    }
    if (first != VMTYPE_INT32 && first != VMTYPE_VARIABLE) {
        return effect->Stop();
    }
    const uint32_t second = VMInstr_SecondType(word);
    const bool valueForm = first == VMTYPE_VARIABLE;
    const bool erases = second == VMTYPE_TILDE || second == VMTYPE_U;
    const uint8_t kind = second == VMTYPE_FLOAT ? 0 : KindOf(second);
    if ((erases && !valueForm) || (!erases && (kind == 0 || second == VMTYPE_DEBUG_STRING))) {
        return effect->Stop();  // "Pop :: Execution Engine"
    }
    TakeReference(word, ReferenceOf(word, operand), true, effect);
    if (!erases) {
        effect->takes().Add(kind);
    }
    if (!effect->Take()) {
        return effect->step();
    }
    if (second == VMTYPE_TILDE) {
        effect->Leave(VMSLOT_VALUE);  // the delete form's result
    }
    return effect->GoOn();
}

VMSlotStep DupSwap(uint32_t word, uint32_t type, Effect* effect)
{
    if (type != VMTYPE_INT32 && type != VMTYPE_VARIABLE) {
        return effect->Unchanged();  // reported, and the stack left alone
    }
    const int64_t unit = VM_SLOT_SIZE[type];
    const int64_t top = (word & VMI_DUP_SWAP_TOP_MASK) * unit;
    const int64_t below = ((word >> VMI_DUP_SWAP_BELOW_SHIFT) & VMI_DUP_SWAP_BELOW_MASK) * unit;
    if (top + below > effect->states()->Bytes(effect->layout())) {
        return effect->BeyondStack(top + below);
    }
    int32_t taken = 0;
    const VMSlotLayout rotated = Rotate(effect, top, below, &taken);
    if (rotated != VMSLOT_NONE) {
        effect->Replace(rotated, taken);
    }
    return effect->GoOn();
}

VMSlotStep Dup(uint32_t word, Effect* effect)
{
    // The type is the whole byte of both type fields.
    const uint32_t type = (word >> VMI_FIRST_TYPE_SHIFT) & 0xFF;
    if ((word & VMI_DUP_SWAP) != 0) {
        return DupSwap(word, type, effect);
    }
    if (type > VMTYPE_STRING) {
        return effect->Unchanged();
    }
    VMSlotStates* states = effect->states();
    const VMSlotLayout layout = effect->layout();
    const int32_t count = static_cast<int32_t>(word & VMI_DUP_COUNT_MASK) + 1;
    const int64_t bytes = count * static_cast<int64_t>(VM_SLOT_SIZE[type]);
    if (bytes > states->Bytes(layout)) {
        return effect->BeyondStack(bytes);
    }
    // Values and strings are copied with their references: whole slots of the kind. Number entries
    // are copied bytewise: number slots of either width.
    const bool numbers = IsNumber(KindOf(type));
    if (!numbers) {
        effect->takes().Add(KindOf(type), count);
        if (!effect->Take()) {
            return effect->step();
        }
    }
    VMSlotLayout rest = VMSLOT_NONE;
    uint8_t blocking = 0;
    if (!states->Cut(layout, bytes, numbers, 0, &rest, &blocking)) {
        const int32_t slot = states->PieceCount() + 1;
        effect->step().refusal = VMSlotRefusal{VMSLOTFAULT_KIND, VMSLOT_NUMBER, blocking, slot, 0, 0, 0};
        return effect->step();
    }
    effect->Replace(states->PushPieces(layout, 0, states->PieceCount()), 0);
    return effect->GoOn();
}

VMSlotStep Convert(uint32_t word, Effect* effect)
{
    const uint32_t source = VMInstr_FirstType(word);
    const uint32_t destination = VMInstr_SecondType(word);
    int32_t constant = 0;
    const bool known = source == VMTYPE_INT32 && (destination == VMTYPE_INT32 || destination == VMTYPE_VARIABLE) &&
                       effect->takes().NextConstant(&constant);
    // The source is read (and released) also where the pair has no conversion.
    effect->takes().Add(KindOf(source));
    if (!effect->Take()) {
        return effect->step();
    }
    if (KindOf(source) == 0 || KindOf(destination) == 0 ||
        (source == VMTYPE_VARIABLE && destination == VMTYPE_VARIABLE)) {
        return effect->Stop();  // "DoConv :: Execution Error"
    }
    effect->Leave(KindOf(destination), known, constant);
    return effect->GoOn();
}

// The slot an operator's result takes: a value beside a variable, 4 bytes for two int32 (and for
// two bools of the bit operators), else 8 bytes, which hold a string where add joins two strings
// and where mul repeats a string.
uint8_t ResultKind(uint32_t handler, uint32_t first, uint32_t second)
{
    const bool narrowBools = handler == VMH_AND || handler == VMH_OR || handler == VMH_XOR;
    switch (VMOperator_ResultWidth(first, second, narrowBools)) {
    case sizeof(RValue):
        return VMSLOT_VALUE;
    case sizeof(int32_t):
        return VMSLOT_WORD;
    default:
        break;
    }
    const bool joined = handler == VMH_ADD && IsText(first) && IsText(second);
    const bool repeated = handler == VMH_MUL && IsText(first) && (second == VMTYPE_DOUBLE || second == VMTYPE_INT32);
    return joined || repeated ? VMSLOT_STRING : VMSLOT_LONG;
}

VMSlotStep Operator(uint32_t handler, uint32_t word, Effect* effect)
{
    const uint32_t first = VMInstr_FirstType(word);
    const uint32_t second = VMInstr_SecondType(word);
    // Both operands are read (a string parsed, and released) before the pair is looked at.
    effect->takes().Add(KindOf(first));
    effect->takes().Add(KindOf(second));
    if (!effect->Take()) {
        return effect->step();
    }
    if (KindOf(first) == 0 || KindOf(second) == 0) {
        return effect->Stop();  // an operand no rule computes
    }
    effect->Leave(ResultKind(handler, first, second));
    return effect->GoOn();
}

// neg and not work in place: a typed string grows into a number value; types above string (and
// the debugger string) are left alone.
VMSlotStep InPlace(uint32_t word, Effect* effect)
{
    const uint32_t type = VMInstr_FirstType(word);
    if (type > VMTYPE_STRING) {
        return effect->Unchanged();
    }
    effect->takes().Add(KindOf(type));
    if (!effect->Take()) {
        return effect->step();
    }
    effect->Leave(type == VMTYPE_STRING ? uint8_t{VMSLOT_VALUE} : KindOf(type));
    return effect->GoOn();
}

VMSlotStep Compare(uint32_t word, Effect* effect)
{
    effect->takes().Add(KindOf(VMInstr_FirstType(word)));
    effect->takes().Add(KindOf(VMInstr_SecondType(word)));
    if (!effect->Take()) {
        return effect->step();
    }
    effect->Leave(VMSLOT_WORD);
    return effect->GoOn();
}

// A call of @@try_hook@@ whose handler offsets (argument 0 on top, then 1) were pushed as
// constants: its handlers resume on the layout below the arguments.
void NoteTryHook(int32_t id, int32_t count, Effect* effect)
{
    const FunctionRecord* record = Function_IsBuiltinRange(id) ? Function_GetRecord(id) : nullptr;
    if (record == nullptr || record->function != &F_TryHook) {
        return;
    }
    VMSlotStates* states = effect->states();
    const VMSlotLayout layout = effect->layout();
    int32_t offsets[EXCEPTION_TRY_HOOK_ARGUMENTS] = {-1, -1};
    for (int32_t k = 0; k < EXCEPTION_TRY_HOOK_ARGUMENTS && k < count; ++k) {
        const VMSlotLayout argument = states->SlotAt(layout, k + 1);
        if (!states->Known(argument)) {
            return;  // the hook refuses a try it cannot tell the handlers of
        }
        offsets[k] = states->Constant(argument);
    }
    VMSlotStep& step = effect->step();
    step.hook = true;
    step.catchOffset = offsets[0];
    step.finallyOffset = offsets[1];
    step.hookBase = states->Drop(layout, count);
}

VMSlotStep Call(uint32_t word, const uint32_t* operand, Effect* effect)
{
    const uint32_t type = VMInstr_FirstType(word);
    const auto count = static_cast<int32_t>(word & VMI_SHORT_MASK);
    const bool byIndex = type == VMTYPE_INT32 && (word & VMI_OPERAND_FLAG) != 0;
    if (!byIndex && type != VMTYPE_VARIABLE) {
        return effect->Stop();  // "DoCall :: Execution Engine type error"
    }
    const auto id = byIndex ? static_cast<int32_t>(*operand) : 0;
    if (byIndex && id == FUNCTION_ID_SCRIPT_FROM_ARGUMENT && count == 0) {
        return effect->Stop();  // no argument names the script
    }
    // call.v finds the callable and its self value above the arguments.
    effect->takes().Add(VMSLOT_VALUE, byIndex ? count : count + 2);
    if (!effect->Take()) {
        return effect->step();
    }
    if (byIndex) {
        NoteTryHook(id, count, effect);
    }
    effect->Leave(VMSLOT_VALUE);
    return effect->GoOn();
}

VMSlotStep PushEnv(uint32_t word, Effect* effect)
{
    if ((word & VM_PUSHENV_STRUCT) != 0) {
        effect->takes().Add(VMSLOT_VALUE);
        if (!effect->Take()) {
            return effect->step();
        }
        effect->Leave(VMSLOT_WITH);
        return effect->GoOn();
    }
    int32_t target = 0;
    const bool known = effect->takes().NextConstant(&target);
    effect->takes().Add(VMSLOT_WORD);
    if (known && target == VMSCOPE_STACK_TARGET) {
        effect->takes().Add(VMSLOT_VALUE);
        effect->step().knowsTarget = true;
    }
    if (!effect->Take()) {
        return effect->step();
    }
    effect->Leave(VMSLOT_WITH);
    // With nothing to visit it branches to its popenv.
    return effect->GoOn(true);
}

VMSlotStep PopEnv(uint32_t word, Effect* effect)
{
    effect->takes().Add(VMSLOT_WITH);
    if (!effect->Take()) {
        return effect->step();
    }
    const bool leaves = ((word >> VMI_FIRST_TYPE_SHIFT) & 0xFF) == VM_POPENV_LEAVE_TYPES;
    // Back to the block's body the record stays.
    effect->step().branch = effect->layout();
    return effect->GoOn(!leaves);
}

// push.l, push.g, push.b and pushref read the word after theirs whether or not bit 30 says it is
// theirs, and push a value: refused where that word lies past the end of the code.
VMSlotStep PushFromOperand(int32_t wordsAfter, Effect* effect)
{
    if (wordsAfter < 1) {
        effect->Refuse(VMSLOTFAULT_OPERAND);
        return effect->step();
    }
    effect->Take();
    effect->Leave(VMSLOT_VALUE);
    return effect->GoOn();
}

VMSlotStep Break(uint32_t word, int32_t wordsAfter, Effect* effect)
{
    Takes& takes = effect->takes();
    switch (word & VMI_SHORT_MASK) {
    case VMBREAK_BREAKPOINT:
    case VMBREAK_RESTOREAREF:
    case VMBREAK_SAVEAREF:
    case VMBREAK_SETSTATIC:
        return effect->Unchanged();
    case VMBREAK_PUSHREF:
        return PushFromOperand(wordsAfter, effect);
    case VMBREAK_ISNULLISH:
    case VMBREAK_CHKINDEX: {
        // Both look at the top without taking it.
        takes.Add((word & VMI_SHORT_MASK) == VMBREAK_CHKINDEX ? VMSLOT_WORD : VMSLOT_VALUE);
        if (!effect->Take()) {
            return effect->step();
        }
        effect->Replace(effect->layout(), 0);
        if ((word & VMI_SHORT_MASK) == VMBREAK_ISNULLISH) {
            effect->Leave(VMSLOT_WORD);
        }
        return effect->GoOn();
    }
    case VMBREAK_ISSTATICOK:
        effect->Take();
        effect->Leave(VMSLOT_WORD);
        return effect->GoOn();
    case VMBREAK_SETOWNER:
        takes.Add(VMSLOT_WORD);
        effect->Take();
        return effect->GoOn();
    case VMBREAK_PUSHAC:
    case VMBREAK_PUSHAF:
        takes.Add(VMSLOT_WORD);
        takes.Add(VMSLOT_VALUE);
        if (effect->Take()) {
            effect->Leave(VMSLOT_VALUE);
        }
        return effect->GoOn();
    case VMBREAK_POPAF:
        takes.Add(VMSLOT_WORD);
        takes.Add(VMSLOT_VALUE, 2);
        effect->Take();
        return effect->GoOn();
    default:
        return effect->Stop();  // "Unhandled break instruction"
    }
}

// popz: the first type's slot; types above string (the debugger string too) discard nothing.
VMSlotStep PopNull(uint32_t word, Effect* effect)
{
    const uint32_t type = VMInstr_FirstType(word);
    if (type <= VMTYPE_STRING) {
        effect->takes().Add(KindOf(type));
    }
    effect->Take();
    return effect->GoOn();
}

}  // namespace

VMSlotStep VMSlotEffect::Of(uint32_t word, const uint32_t* operand, int32_t wordsAfter, VMSlotLayout layout,
                            VMSlotStates* states)
{
    Effect effect(states, layout);
    if (VM_GetHandlerForWord(word) == nullptr) {
        return effect.Stop();
    }
    const uint32_t handler = (word >> VMI_OPCODE_SHIFT) & VMI_HANDLER_MASK;
    switch (handler) {
    case VMH_PUSH:
        return Push(word, operand, &effect);
    case VMH_PUSH_LOCAL:
    case VMH_PUSH_GLOBAL:
    case VMH_PUSH_BUILTIN:
        return PushFromOperand(wordsAfter, &effect);
    case VMH_PUSH_IMMEDIATE:
        effect.Take();
        effect.Leave(VMSLOT_WORD, true, static_cast<int16_t>(word & VMI_SHORT_MASK));
        return effect.GoOn();
    case VMH_POP:
        return Pop(word, operand, &effect);
    case VMH_DUP:
        return Dup(word, &effect);
    case VMH_CONV:
        return Convert(word, &effect);
    case VMH_NEG:
    case VMH_NOT:
        return InPlace(word, &effect);
    case VMH_SET:
        return Compare(word, &effect);
    case VMH_BRANCH:
        effect.Unchanged();
        effect.step().goesOn = false;
        effect.step().branches = true;
        return effect.step();
    case VMH_BRANCH_TRUE:
    case VMH_BRANCH_FALSE:
        effect.takes().Add(VMSLOT_WORD);
        effect.Take();
        return effect.GoOn(true);
    case VMH_CALL:
        return Call(word, operand, &effect);
    case VMH_PUSH_ENV:
        return PushEnv(word, &effect);
    case VMH_POP_ENV:
        return PopEnv(word, &effect);
    case VMH_RET:
        // The value returned: the code (or the call) ends.
        effect.takes().Add(KindOf(VMInstr_FirstType(word)));
        effect.Take();
        return effect.step();
    case VMH_EXIT:
        effect.step().ends = true;
        return effect.step();
    case VMH_POP_NULL:
    case VMH_BREAK:
        if ((word >> VMI_OPCODE_SHIFT) == VMOP_BREAK) {
            return Break(word, wordsAfter, &effect);
        }
        return PopNull(word, &effect);
    default:
        return Operator(handler, word, &effect);
    }
}
