// Instruction format: the name tables and the decoder.
#include "Files/Code/VM/VMInstruction.h"

#include <cstdio>

namespace {

// Splits instruction words into fields and turns those fields into text. VMInstr_Decode works by
// shifts and masks, and VMInstr_WriteName passes the decoded opcode, types and short field to the
// lookup functions, which read the constant tables here. No state is kept between calls, and the
// names handed out are string literals, so callers must not free them.
const char* const kTypeSuffixes[VMTYPE_COUNT] = {
    ".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u", "", "", "", "", "", ".e",
};

struct OpcodeName {
    uint8_t opcode;
    const char* name;
};

const OpcodeName kOpcodeNames[] = {
    {VMOP_POPV, "popv"},
    {VMOP_CONV, "conv"},
    {VMOP_MUL, "mul"},
    {VMOP_DIV, "div"},
    {VMOP_REM, "rem"},
    {VMOP_MOD, "mod"},
    {VMOP_ADD, "add"},
    {VMOP_SUB, "sub"},
    {VMOP_AND, "and"},
    {VMOP_OR, "or"},
    {VMOP_XOR, "xor"},
    {VMOP_NEG, "neg"},
    {VMOP_NOT, "not"},
    {VMOP_SHL, "shl"},
    {VMOP_SHR, "shr"},
    {VMOP_SET, "set"},
    {VMOP_POP, "pop"},
    {VMOP_PUSHV, "pushv"},
    {VMOP_PUSH_IMMEDIATE, "push.i"},
    {VMOP_DUP, "dup"},
    {VMOP_CALLV, "call"},
    {VMOP_RET, "ret"},
    {VMOP_EXIT, "exit"},
    {VMOP_POPZ, "popz"},
    {VMOP_B, "b"},
    {VMOP_BT, "bt"},
    {VMOP_BF, "bf"},
    {VMOP_PUSHENV, "pushenv"},
    {VMOP_POPENV, "popenv"},
    {VMOP_PUSH, "push"},
    {VMOP_PUSH_LOCAL, "push.l"},
    {VMOP_PUSH_GLOBAL, "push.g"},
    {VMOP_PUSH_BUILTIN, "push.b"},
    {VMOP_CALL, "call"},
    {VMOP_BREAK, "break"},
};

// Indexed directly by comparison kind; kinds start at 1, so entry 0 is only a filler.
const char* const kCompareNames[] = {nullptr, "lt", "le", "eq", "ne", "ge", "gt"};

// Names of the break sub-operations from VMBREAK_PUSHREF up to VMBREAK_CHKINDEX.
const char* const kBreakNames[] = {
    "pushref", "isnullish", "restorearef", "savearef", "setstatic", "isstaticok",
    "setowner", "pushac", "popaf", "pushaf", "chkindex",
};

// The low bits (fewer than 32) of value as a signed number.
int32_t SignExtend(uint32_t value, int bits)
{
    // Flipping the sign bit and subtracting it again copies it upward. With 23 bits, 0x7FFFFF
    // becomes 0x3FFFFF, and minus 0x400000 that is -1; 5 becomes 0x400005 and then 5 again.
    uint32_t sign = 1u << (bits - 1);
    value &= (1u << bits) - 1;
    return static_cast<int32_t>((value ^ sign) - sign);
}

}  // namespace

const char* VMType_Suffix(uint32_t type)
{
    return kTypeSuffixes[type & VMI_TYPE_MASK];
}

const char* VMOpcode_Name(uint8_t opcode)
{
    // The whole byte must match, not just the handler bits: 0x99 and 0xD9 share a slot but have
    // separate entries, both named "call".
    for (const OpcodeName& entry : kOpcodeNames) {
        if (entry.opcode == opcode) {
            return entry.name;
        }
    }
    return nullptr;
}

int VMOpcode_SuffixCount(uint8_t opcode)
{
    // Tested first because branches carry the typed bit too: b (0xB6) has both 0x80 and 0x20 set
    // and must give 0.
    if ((opcode & VMOP_BIT_UNTYPED) != 0) {
        return 0;
    }
    return (opcode & VMOP_BIT_TYPED) != 0 ? 1 : 2;
}

bool VMOpcode_IsBranch(uint8_t opcode)
{
    switch (opcode) {
    case VMOP_B:
    case VMOP_BT:
    case VMOP_BF:
    case VMOP_PUSHENV:
    case VMOP_POPENV:
        return true;
    default:
        return false;
    }
}

const char* VMCompare_Name(uint32_t kind)
{
    return kind >= VMCMP_LT && kind <= VMCMP_GT ? kCompareNames[kind] : nullptr;
}

const char* VMBreak_Name(uint32_t subOperation)
{
    if (subOperation == VMBREAK_BREAKPOINT) {
        return "break";
    }
    // The sub-operations are consecutive, so the distance from the first one is the index: 65526 -
    // 65525 = 1, "isnullish".
    if (subOperation >= VMBREAK_PUSHREF && subOperation <= VMBREAK_CHKINDEX) {
        return kBreakNames[subOperation - VMBREAK_PUSHREF];
    }
    return nullptr;
}

VMInstr VMInstr_Decode(const uint32_t* code)
{
    VMInstr instr{};
    uint32_t word = code[0];
    instr.word = word;
    instr.opcode = static_cast<uint8_t>(word >> VMI_OPCODE_SHIFT);
    instr.handler = static_cast<uint8_t>(instr.opcode & VMI_HANDLER_MASK);
    instr.firstType = static_cast<uint8_t>((word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK);
    instr.secondType = static_cast<uint8_t>((word >> VMI_SECOND_TYPE_SHIFT) & VMI_TYPE_MASK);
    instr.shortField = static_cast<uint16_t>(word & VMI_SHORT_MASK);
    instr.immediate = static_cast<int16_t>(instr.shortField);
    instr.branchOffset = SignExtend(word, VMI_BRANCH_OFFSET_BITS);
    // The length counts the word itself. For 0xC0000000 (push.d) it is 12, leaving 8 operand bytes
    // and 3 words in all.
    instr.operandBytes = VMInstr_Length(word) - 4;
    instr.lengthWords = 1 + instr.operandBytes / 4;
    // Only the address is formed here, nothing is read through it; it points into the caller's
    // code, which must outlive its use.
    instr.operand = code + 1;
    return instr;
}

int VMInstr_WriteName(const VMInstr& instr, char* buffer, size_t size)
{
    // Break goes first, since its name depends on the short field; the opcode table would give
    // "break" for each sub-operation.
    if (instr.opcode == VMOP_BREAK) {
        const char* name = VMBreak_Name(instr.shortField);
        if (name == nullptr) {
            return std::snprintf(buffer, size, "break %u", static_cast<unsigned>(instr.shortField));
        }
        return std::snprintf(buffer, size, "%s", name);
    }
    const char* name = VMOpcode_Name(instr.opcode);
    // Declared at function scope because name may point at it until the final write.
    char unlisted[8];
    if (name == nullptr) {
        std::snprintf(unlisted, sizeof(unlisted), "0x%02X", instr.opcode);
        name = unlisted;
    }
    if (instr.opcode == VMOP_PUSH_IMMEDIATE) {
        return std::snprintf(buffer, size, "%s%s %d", name, VMType_Suffix(instr.firstType), instr.immediate);
    }
    switch (VMOpcode_SuffixCount(instr.opcode)) {
    case 0:
        return std::snprintf(buffer, size, "%s", name);
    case 1:
        return std::snprintf(buffer, size, "%s%s", name, VMType_Suffix(instr.firstType));
    default:
        return std::snprintf(buffer, size, "%s%s%s", name, VMType_Suffix(instr.firstType), VMType_Suffix(instr.secondType));
    }
}
