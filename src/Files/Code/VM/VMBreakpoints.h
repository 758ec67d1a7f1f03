// The debugger's breakpoint table: break words written over instructions of loaded code, and the words they replaced.
//
// A breakpoint is the address of an instruction word inside a loaded code block (any block on the
// chain of every block: events, scripts, timelines, creation code; the "code key" the debugger
// sends is the address of the word in memory). While breakpoints are
// inserted, each such word holds the break word VMI_BREAKPOINT_WORD; the table keeps the word it
// replaced. The break instruction (VMBreak.h) takes all of them out while it stops and runs the
// replaced instruction, then puts them back. Addresses come from outside (the debugger peer), so an
// address is taken only when it is the first word of an instruction of a loaded code buffer, and it
// is checked again against the loaded blocks before every write.
#pragma once

#include <cstdint>

class VMBuffer;

// Entries of the table; adding and finding use the first VM_BREAKPOINT_SEARCHED of them.
constexpr int32_t VM_BREAKPOINT_COUNT = 256;
constexpr int32_t VM_BREAKPOINT_SEARCHED = 255;
// The address of a free entry.
constexpr uint64_t VM_BREAKPOINT_FREE = ~uint64_t{0};
// Largest condition program taken: conditions are single expressions compiled by the debugger, so
// anything near this size is no condition.
constexpr uint32_t VM_BREAKPOINT_MAX_CONDITION = 1u << 20;

struct VMBreakpoint {
    uint32_t savedWord;      // the instruction word the break word replaces
    uint64_t address;        // address of that word; VM_BREAKPOINT_FREE for a free entry
    uint32_t conditionSize;  // bytes of the condition program
    uint8_t* condition;      // the table's copy of the condition program; null: unconditional
    VMBuffer* buffer;        // the code buffer the address was found in
    int32_t offset;          // byte offset of the word inside that buffer
};

// Adds a breakpoint at address with an optional condition program (copied). Nothing changes for an
// address already in the table (true). False, with nothing changed, when the address is not the
// first word of an instruction of a loaded block's buffer, when the condition is too large,
// or when the table is full.
bool VM_AddBreakpoint(uint64_t address, uint32_t conditionSize, const uint8_t* condition);

// Frees the entry with that address (its original word is put back first when the break word is
// in the code). False when no entry has the address.
bool VM_RemoveBreakpoint(uint64_t address);

// The entry for an address among the searched entries, or null.
const VMBreakpoint* VM_FindBreakpoint(uint64_t address);

// The entry at a table position (0 .. VM_BREAKPOINT_COUNT - 1), or null outside.
const VMBreakpoint* VM_GetBreakpoint(int32_t position);

// Puts every entry's saved word back where the break word stands.
void VM_RestoreBreakpointWords();

// Unless breakpoints are suspended, writes the break word at every entry's address. An entry whose
// code is no longer loaded, or whose word changed since it was added, is dropped instead.
void VM_InsertBreakpointWords();

// Restores every saved word, then frees all entries (saved word 0, address all ones).
void VM_ClearAllBreakpoints();

// Suspended breakpoints stay in the table but are not inserted (the debugger suspends them while
// the game restarts).
void VM_SetBreakpointsSuspended(bool suspended);
bool VM_AreBreakpointsSuspended();

// The word the code holds at an instruction's address: where the break word stands for a
// breakpoint, the word it replaced.
uint32_t VM_CodeWord(const uint32_t* at);

// True when address is the first word of an instruction of a loaded block's buffer; the
// buffer and the byte offset are returned through the optional outputs.
bool VM_IsInstructionAddress(uint64_t address, VMBuffer** buffer, int32_t* offset);
