// The interpreter's table of 32 instruction handlers, indexed by the low five bits of the opcode byte.
#pragma once

#include "Files/Code/VM/VMInstruction.h"

#include <cstdint>

struct VMFrame;

// A handler gets the instruction word, the stack pointer, a pointer to the word after the instruction
// word (its operand, whether or not one follows) and the running frame, and returns the new stack
// pointer. The pc has already been moved past the instruction and its operand when it runs.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

constexpr uint32_t VM_HANDLER_COUNT = 32;

// Table slots: opcode byte & 0x1F. Slots 30 and 31 share one routine, which tells popz (0x9E) from
// break (0xFF) by the whole opcode byte.
enum VMHandlerSlot : uint8_t {
    VMH_PUSH = 0,
    VMH_PUSH_LOCAL = 1,
    VMH_PUSH_GLOBAL = 2,
    VMH_PUSH_BUILTIN = 3,
    VMH_PUSH_IMMEDIATE = 4,
    VMH_POP = 5,
    VMH_DUP = 6,
    VMH_CONV = 7,
    VMH_MUL = 8,
    VMH_DIV = 9,
    VMH_REM = 10,
    VMH_MOD = 11,
    VMH_ADD = 12,
    VMH_SUB = 13,
    VMH_AND = 14,
    VMH_OR = 15,
    VMH_XOR = 16,
    VMH_NEG = 17,
    VMH_NOT = 18,
    VMH_SHL = 19,
    VMH_SHR = 20,
    VMH_SET = 21,
    VMH_BRANCH = 22,
    VMH_BRANCH_TRUE = 23,
    VMH_BRANCH_FALSE = 24,
    VMH_CALL = 25,
    VMH_PUSH_ENV = 26,
    VMH_POP_ENV = 27,
    VMH_RET = 28,
    VMH_EXIT = 29,
    VMH_POP_NULL = 30,
    VMH_BREAK = 31,
};

// Installs the handler of a slot (slots at or above 32 are ignored).
void VM_RegisterHandler(uint32_t slot, VMHandler handler);

// The handler of a slot; null while none is registered or for slots at or above 32.
VMHandler VM_GetHandler(uint32_t slot);

// The table itself, read inline by the decode loop for every instruction; written only through
// VM_RegisterHandler.
extern VMHandler g_VMHandlerTable[VM_HANDLER_COUNT];

// The handler that runs the instruction with this word (null while its slot has none).
inline VMHandler VM_GetHandlerForWord(uint32_t word)
{
    return g_VMHandlerTable[(word >> VMI_OPCODE_SHIFT) & VMI_HANDLER_MASK];
}
