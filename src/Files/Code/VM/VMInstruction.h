// The byte-code instruction format: word fields, type codes, opcodes, operand words and decoding.
//
// Code is a sequence of little-endian 32-bit words. An instruction is one instruction word, followed by
// an operand of 4 or 8 bytes when bit 30 of the word is set (the size comes from the first type).
//
//   bits 24-31  opcode byte; its low five bits select the handler
//   bit  30     (0x40 of the opcode byte) an operand follows the word
//   bit  29     (0x20 of the opcode byte) set on branches (their offset fills bits 0-22) and on break
//   bits 20-23  second type: the value below the top; conv: the destination; pop: the stored value
//   bits 16-19  first type: the operand's type, or the type of the value on top of the stack
//   bits 0-15   short field: immediate, argument count, scope, dup counts, break sub-operation;
//               set keeps its comparison kind in bits 8-11
//   bits 0-22   branch offset in words, signed, relative to the branch's own word
//
// The value stack grows downward; the stack pointer points at the lowest byte of the top slot. Slots
// are packed back to back without type tags: each instruction knows the slot types from its type
// fields. Two-operand instructions find the first-type value on top and the second-type value
// directly above it in memory (pushed earlier): the top is the right-hand operand.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int VMI_OPCODE_SHIFT = 24;
constexpr int VMI_FIRST_TYPE_SHIFT = 16;
constexpr int VMI_SECOND_TYPE_SHIFT = 20;
constexpr uint32_t VMI_TYPE_MASK = 0xF;
constexpr uint32_t VMI_SHORT_MASK = 0xFFFF;
constexpr uint32_t VMI_OPERAND_FLAG = 0x40000000;
constexpr uint32_t VMI_BRANCH_OFFSET_MASK = 0x7FFFFF;
constexpr int VMI_BRANCH_OFFSET_BITS = 23;
constexpr uint32_t VMI_HANDLER_MASK = 0x1F;

// Bits of the opcode byte.
constexpr uint8_t VMOP_BIT_TYPED = 0x80;  // bit 31: written with one type suffix instead of two
constexpr uint8_t VMOP_BIT_OPERAND = 0x40;  // bit 30
constexpr uint8_t VMOP_BIT_UNTYPED = 0x20;  // bit 29: branches and break, written without a suffix

// Type codes of the type fields.
enum VMType : uint8_t {
    VMTYPE_DOUBLE = 0,
    VMTYPE_FLOAT = 1,
    VMTYPE_INT32 = 2,
    VMTYPE_INT64 = 3,
    VMTYPE_BOOL = 4,
    VMTYPE_VARIABLE = 5,  // a full RValue on the stack; as an operand, a variable reference word
    VMTYPE_STRING = 6,  // a RefString pointer owning one reference; as an operand, a string-table index
    VMTYPE_DEBUG_STRING = 7,  // as a string; its operand indexes the debugger's watch-code strings
    VMTYPE_TILDE = 8,  // no value
    VMTYPE_U = 9,  // no value
    VMTYPE_SPECIAL = 15,  // marks special forms: push.e, the pop.e swap, ret.e, the break word
};

constexpr int VMTYPE_COUNT = 16;

// Bytes that follow the word when bit 30 is set, by first type.
constexpr uint32_t VM_OPERAND_SIZE[VMTYPE_COUNT] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// Bytes a value of the type takes on the value stack (0: the type has no stack value).
constexpr uint32_t VM_SLOT_SIZE[VMTYPE_COUNT] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0};

// The written suffix of each type, with its dot; types 10 to 14 are written with none.
const char* VMType_Suffix(uint32_t type);

// Opcode bytes; the handler is opcode & 0x1F.
enum VMOpcode : uint8_t {
    VMOP_POPV = 0x05,
    VMOP_CONV = 0x07,
    VMOP_MUL = 0x08,
    VMOP_DIV = 0x09,
    VMOP_REM = 0x0A,
    VMOP_MOD = 0x0B,
    VMOP_ADD = 0x0C,
    VMOP_SUB = 0x0D,
    VMOP_AND = 0x0E,
    VMOP_OR = 0x0F,
    VMOP_XOR = 0x10,
    VMOP_NEG = 0x11,
    VMOP_NOT = 0x12,
    VMOP_SHL = 0x13,
    VMOP_SHR = 0x14,
    VMOP_SET = 0x15,
    VMOP_POP = 0x45,
    VMOP_PUSHV = 0x80,
    VMOP_PUSH_IMMEDIATE = 0x84,
    VMOP_DUP = 0x86,
    VMOP_CALLV = 0x99,
    VMOP_RET = 0x9C,
    VMOP_EXIT = 0x9D,
    VMOP_POPZ = 0x9E,
    VMOP_B = 0xB6,
    VMOP_BT = 0xB7,
    VMOP_BF = 0xB8,
    VMOP_PUSHENV = 0xBA,
    VMOP_POPENV = 0xBB,
    VMOP_PUSH = 0xC0,
    VMOP_PUSH_LOCAL = 0xC1,
    VMOP_PUSH_GLOBAL = 0xC2,
    VMOP_PUSH_BUILTIN = 0xC3,
    VMOP_CALL = 0xD9,
    VMOP_BREAK = 0xFF,
};

// The name of a listed opcode byte ("add", "push.l", "call", "break"), or null for unlisted bytes.
const char* VMOpcode_Name(uint8_t opcode);

// Number of type suffixes the written name of an opcode carries: 0, 1 or 2.
int VMOpcode_SuffixCount(uint8_t opcode);

// True for the opcodes whose low 23 bits are a branch offset.
bool VMOpcode_IsBranch(uint8_t opcode);

// Comparison kinds of set, in bits 8-11.
enum VMCompare : uint8_t {
    VMCMP_LT = 1,
    VMCMP_LE = 2,
    VMCMP_EQ = 3,
    VMCMP_NE = 4,
    VMCMP_GE = 5,
    VMCMP_GT = 6,
};

constexpr int VMI_COMPARE_SHIFT = 8;
constexpr uint32_t VMI_COMPARE_MASK = 0xF;

// "lt" .. "gt", or null for other kinds.
const char* VMCompare_Name(uint32_t kind);

// shr: the short field's bit 15 clears the sign bit of the result.
constexpr uint32_t VMI_SHR_CLEAR_SIGN = 0x8000;

// dup: bit 15 clear: bits 0-14 are the entry count - 1. Bit 15 set (swap): bits 0-10 count the units
// moved below, bits 11-14 the units moved to the top.
constexpr uint32_t VMI_DUP_SWAP = 0x8000;
constexpr uint32_t VMI_DUP_COUNT_MASK = 0x7FFF;
constexpr uint32_t VMI_DUP_SWAP_TOP_MASK = 0x7FF;
constexpr int VMI_DUP_SWAP_BELOW_SHIFT = 11;
constexpr uint32_t VMI_DUP_SWAP_BELOW_MASK = 0xF;

// Sub-operations of break, in the short field (unsigned).
enum VMBreakOp : uint16_t {
    VMBREAK_BREAKPOINT = 0,
    VMBREAK_PUSHREF = 65525,
    VMBREAK_ISNULLISH = 65526,
    VMBREAK_RESTOREAREF = 65527,
    VMBREAK_SAVEAREF = 65528,
    VMBREAK_SETSTATIC = 65529,
    VMBREAK_ISSTATICOK = 65530,
    VMBREAK_SETOWNER = 65531,
    VMBREAK_PUSHAC = 65532,
    VMBREAK_POPAF = 65533,
    VMBREAK_PUSHAF = 65534,
    VMBREAK_CHKINDEX = 65535,
};

// "break", "pushref" .. "chkindex", or null for other sub-operations.
const char* VMBreak_Name(uint32_t subOperation);

// The word a debugger breakpoint writes over an instruction, and the word a step or break request runs.
constexpr uint32_t VMI_BREAKPOINT_WORD = 0xFFFF0000;
constexpr uint32_t VMI_BREAK_REQUEST_WORD = 0xFF0F0000;

// The variable reference word: the operand of push.v, pop.v, push.l, push.g and push.b.
constexpr uint32_t VMREF_ID_MASK = 0x07FFFFFF;  // bits 0-26: the variable id
constexpr uint32_t VMREF_FOR_WRITE = 0x10000000;  // bit 28: push: prepare for writing; pop: clear value flag bit 1
constexpr uint32_t VMREF_SCOPE_IN_WORD = 0x20000000;  // bit 29: scope in the short field, else popped
constexpr uint32_t VMREF_INSTANCE_SCOPE = 0x40000000;  // bit 30: add 100000 to the scope
constexpr uint32_t VMREF_NO_INDEX = 0x80000000;  // bit 31: no array index (with bit 28 on push: grow)
// The flag bit of a stored value that a pop with bit 28 clears.
constexpr uint32_t VMREF_CLEARED_VALUE_FLAG = 2;

// Scopes of variable references (signed 16-bit).
enum VMScope : int16_t {
    VMSCOPE_SELF = -1,
    VMSCOPE_OTHER = -2,
    VMSCOPE_ALL = -3,
    VMSCOPE_NONE = -4,
    VMSCOPE_GLOBAL = -5,
    VMSCOPE_BUILTIN = -6,
    VMSCOPE_LOCAL = -7,
    VMSCOPE_LOCAL_OR_SELF = -8,
    VMSCOPE_STACK_TARGET = -9,
    VMSCOPE_CONTAINER_KEY = -10,
    VMSCOPE_ARGUMENT_SCOPE = -13,
    VMSCOPE_UNSET = -14,
    VMSCOPE_ARGUMENTS = -15,
    VMSCOPE_STATIC = -16,
};

// One instruction taken apart.
struct VMInstr {
    uint32_t word;
    uint8_t opcode;  // the whole opcode byte
    uint8_t handler;  // opcode & 0x1F
    uint8_t firstType;
    uint8_t secondType;
    uint16_t shortField;  // bits 0-15 unsigned
    int16_t immediate;  // bits 0-15 signed
    int32_t branchOffset;  // bits 0-22 signed, in words; meaningful for branches only
    uint32_t operandBytes;  // bytes after the word: 0, 4 or 8
    uint32_t lengthWords;  // 1 + operandBytes / 4
    const uint32_t* operand;  // the word after the instruction word (read only when operandBytes > 0)
};

// Takes apart the instruction at code.
VMInstr VMInstr_Decode(const uint32_t* code);

// The opcode byte of a word.
constexpr uint8_t VMInstr_Opcode(uint32_t word)
{
    return static_cast<uint8_t>(word >> VMI_OPCODE_SHIFT);
}

// The type fields of a word.
constexpr uint32_t VMInstr_FirstType(uint32_t word)
{
    return (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
}
constexpr uint32_t VMInstr_SecondType(uint32_t word)
{
    return (word >> VMI_SECOND_TYPE_SHIFT) & VMI_TYPE_MASK;
}

// Whether the word is conv.i.v: an int32 slot becomes a number value.
constexpr bool VMInstr_IsWidenInt32(uint32_t word)
{
    constexpr uint32_t kTypesIntToVariable = (VMTYPE_VARIABLE << 4) | VMTYPE_INT32;
    return ((word >> VMI_OPCODE_SHIFT) & VMI_HANDLER_MASK) == (VMOP_CONV & VMI_HANDLER_MASK) &&
           ((word >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK) == 0 &&
           ((word >> VMI_FIRST_TYPE_SHIFT) & 0xFF) == kTypesIntToVariable;
}

// Bytes the instruction with this word takes: 4 plus its operand.
constexpr uint32_t VMInstr_Length(uint32_t word)
{
    return 4 + ((word & VMI_OPERAND_FLAG) != 0 ? VM_OPERAND_SIZE[(word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK] : 0);
}

// An instruction word from its fields; bit 30 comes from the opcode byte.
constexpr uint32_t VMInstr_Make(uint8_t opcode, uint32_t firstType, uint32_t secondType, uint32_t shortField)
{
    return (static_cast<uint32_t>(opcode) << VMI_OPCODE_SHIFT) | ((secondType & VMI_TYPE_MASK) << VMI_SECOND_TYPE_SHIFT) |
           ((firstType & VMI_TYPE_MASK) << VMI_FIRST_TYPE_SHIFT) | (shortField & VMI_SHORT_MASK);
}

// A branch word with a signed offset in words from the branch's own word.
constexpr uint32_t VMInstr_MakeBranch(uint8_t opcode, int32_t offsetWords)
{
    return (static_cast<uint32_t>(opcode) << VMI_OPCODE_SHIFT) | (static_cast<uint32_t>(offsetWords) & VMI_BRANCH_OFFSET_MASK);
}

// True when the offset fits the 23-bit branch field.
constexpr bool VMInstr_BranchOffsetFits(int64_t offsetWords)
{
    return offsetWords >= -(int64_t{1} << (VMI_BRANCH_OFFSET_BITS - 1)) && offsetWords < (int64_t{1} << (VMI_BRANCH_OFFSET_BITS - 1));
}

// Writes the instruction's name with its type suffixes ("add.d.i", "push.l.v", "b", "chkindex");
// push.i adds its signed 16-bit immediate ("push.i.i -3"). Unlisted opcodes are written as hex
// numbers ("0xC5.~") and unlisted break sub-operations as "break" and the decimal number
// ("break 4660"). Returns the text's length, as snprintf does.
int VMInstr_WriteName(const VMInstr& instr, char* buffer, size_t size);

// Operand bytes of a type as the byte code is walked when the game data is loaded: 8 for types 0
// and 3, 4 for types 1, 2, 4, 5 and 6, 0 for the rest (type 7 carries an operand only in watch code
// the debugger builds, which is never loaded).
constexpr uint32_t VM_InstructionDataSize(uint32_t type)
{
    switch (type) {
    case VMTYPE_DOUBLE:
    case VMTYPE_INT64:
        return 8;
    case VMTYPE_FLOAT:
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
    case VMTYPE_VARIABLE:
    case VMTYPE_STRING:
        return 4;
    default:
        return 0;
    }
}
