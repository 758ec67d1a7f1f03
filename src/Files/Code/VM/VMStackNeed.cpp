// VMInstr_StackNeed: the stack bytes each instruction form pops, and the report of code that pops more.
#include "Files/Code/VM/VMStackNeed.h"

#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/VM/VMWith.h"

namespace {

// Derives the least number of bytes an instruction must find on the value stack from its words,
// without looking at the stack. VMInstr_StackNeed picks the rule by opcode and passes the forms
// that depend on types, operands or counts to small helpers; variable pushes and pops add what
// VMInstr_ReferenceNeed counts for their reference. VM_StackUnderflow is the other half: it turns
// a need that was not met into an execution error.
constexpr int32_t kIndexBytes = sizeof(int32_t);
constexpr int32_t kScopeBytes = sizeof(int32_t);
constexpr int32_t kConditionBytes = sizeof(int32_t);
// call.v finds the callable and its self below the arguments.
constexpr int32_t kCallableSlots = 2;
// The smallest with record: the saved self and other and one word naming what is visited.
constexpr int32_t kSmallestWithRecord = 3 * sizeof(uint64_t);

int32_t Slot(uint32_t type)
{
    // The mask bounds the index, so VM_SLOT_SIZE needs an entry for each value the type field can
    // hold.
    return static_cast<int32_t>(VM_SLOT_SIZE[type & VMI_TYPE_MASK]);
}

int32_t BothSlots(uint32_t word)
{
    return Slot(VMInstr_FirstType(word)) + Slot(VMInstr_SecondType(word));
}

int32_t PushNeed(uint32_t word, const uint32_t* operand)
{
    // Constants only add to the stack; a variable push may first consume an index, a scope or a
    // target.
    if (VMInstr_FirstType(word) != VMTYPE_VARIABLE) {
        return 0;
    }
    // The operand is dereferenced only when the flag says a word follows.
    const uint32_t reference = (word & VMI_OPERAND_FLAG) != 0 ? *operand : VM_SCOPE_ONLY_REFERENCE;
    return VMInstr_ReferenceNeed(word, reference, false);
}

int32_t PopNeed(uint32_t word, const uint32_t* operand)
{
    const uint32_t first = VMInstr_FirstType(word);
    // The swap form (e) checks its own counts, like dup.
    if (first != VMTYPE_INT32 && first != VMTYPE_VARIABLE) {
        return 0;
    }
    const uint32_t second = VMInstr_SecondType(word);
    // The delete (~) and unset (u) forms take no value; float and the rest are malformed.
    const int32_t value = second == VMTYPE_FLOAT ? 0 : Slot(second);
    const uint32_t reference = (word & VMI_OPERAND_FLAG) != 0 ? *operand : VM_SCOPE_ONLY_REFERENCE;
    // The stored value and the reference's parts lie on the stack together, so their sizes add up.
    return value + VMInstr_ReferenceNeed(word, reference, true);
}

int32_t CallNeed(uint32_t word)
{
    // The short field is the argument count, and each argument fills a whole variable slot: call.v
    // with 3 arguments needs 3 + 2 = 5 slots.
    const int32_t arguments = static_cast<int32_t>(word & VMI_SHORT_MASK) * static_cast<int32_t>(VM_SLOT_SIZE[VMTYPE_VARIABLE]);
    switch (VMInstr_FirstType(word)) {
    case VMTYPE_INT32:
        return (word & VMI_OPERAND_FLAG) != 0 ? arguments : 0;
    case VMTYPE_VARIABLE:
        return arguments + kCallableSlots * Slot(VMTYPE_VARIABLE);
    default:
        return 0;
    }
}

int32_t BreakNeed(uint32_t word)
{
    const int32_t value = Slot(VMTYPE_VARIABLE);
    switch (word & VMI_SHORT_MASK) {
    case VMBREAK_ISNULLISH:
        return value;
    case VMBREAK_SETOWNER:
    case VMBREAK_CHKINDEX:
        return kIndexBytes;
    case VMBREAK_PUSHAC:
    case VMBREAK_PUSHAF:
        return kIndexBytes + value;
    case VMBREAK_POPAF:
        return kIndexBytes + 2 * value;
    default:
        return 0;
    }
}

// popz, neg and not: the first type's slot; types above string leave the stack alone.
int32_t TypedSlot(uint32_t word)
{
    const uint32_t type = VMInstr_FirstType(word);
    // This relies on the numeric order of the type codes: a new type numbered above string would
    // count as 0.
    return type <= VMTYPE_STRING ? Slot(type) : 0;
}

}  // namespace

int32_t VMInstr_ReferenceNeed(uint32_t word, uint32_t reference, bool forPop)
{
    const bool noIndex = (reference & VMREF_NO_INDEX) != 0;
    // A push marked for writing pops an index even with the no-index bit set; a pop with the same
    // bits does not.
    const bool grow = !forPop && noIndex && (reference & VMREF_FOR_WRITE) != 0;
    int32_t need = !noIndex || grow ? kIndexBytes : 0;
    // With an index and a popped scope the need is 4 + 4 = 8 bytes.
    if ((reference & VMREF_SCOPE_IN_WORD) == 0) {
        return need + kScopeBytes;  // a popped scope of -9 or -10 is checked where it is read
    }
    // Under this bit the word's short field is not compared with -9 or -10, so only the index
    // counts.
    if ((reference & VMREF_INSTANCE_SCOPE) != 0) {
        return need;
    }
    // The cast restores the sign: 0xFFF7 becomes -9, where the unsigned field would never match a
    // negative scope.
    const auto scope = static_cast<int16_t>(word & VMI_SHORT_MASK);
    if (scope == VMSCOPE_STACK_TARGET) {
        need += Slot(VMTYPE_VARIABLE);
    } else if (scope == VMSCOPE_CONTAINER_KEY) {
        need += 2 * Slot(VMTYPE_VARIABLE);
    }
    return need;
}

int32_t VMInstr_StackNeed(uint32_t word, const uint32_t* operand)
{
    switch ((word >> VMI_OPCODE_SHIFT) & VMI_HANDLER_MASK) {
    case VMH_PUSH:
        return PushNeed(word, operand);
    case VMH_POP:
        return PopNeed(word, operand);
    case VMH_CONV:
    case VMH_RET:
        return Slot(VMInstr_FirstType(word));
    case VMH_NEG:
    case VMH_NOT:
        return TypedSlot(word);
    case VMH_MUL:
    case VMH_DIV:
    case VMH_REM:
    case VMH_MOD:
    case VMH_ADD:
    case VMH_SUB:
    case VMH_AND:
    case VMH_OR:
    case VMH_XOR:
    case VMH_SHL:
    case VMH_SHR:
    case VMH_SET:
        // Each operand is sized by its own type, since the two may differ in width.
        return BothSlots(word);
    case VMH_BRANCH_TRUE:
    case VMH_BRANCH_FALSE:
        return kConditionBytes;
    case VMH_CALL:
        return CallNeed(word);
    case VMH_PUSH_ENV:
        return (word & VM_PUSHENV_STRUCT) != 0 ? Slot(VMTYPE_VARIABLE) : kScopeBytes;
    case VMH_POP_ENV:
        return kSmallestWithRecord;
    case VMH_POP_NULL:
        return TypedSlot(word);
    case VMH_BREAK:
        // The switch sees only the masked opcode, so another opcode can share this case; the full
        // opcode tells them apart.
        return (word >> VMI_OPCODE_SHIFT) == VMOP_BREAK ? BreakNeed(word) : TypedSlot(word);
    default:
        return 0;
    }
}

uint8_t* VM_StackUnderflow(VMFrame* frame, const uint8_t* stackPointer, int64_t need)
{
    // The stack grows downwards, so the floor minus the stack pointer is what the running call
    // still holds.
    return VM_ExecutionError(frame,
                             "Execution Error - instruction at offset %d of %s takes %lld bytes from a stack that holds %lld",
                             frame->InstructionOffset(), frame->Name() != nullptr ? frame->Name() : "<unknown>",
                             static_cast<long long>(need), static_cast<long long>(frame->Floor() - stackPointer));
}
