// VMSlotEffect: what one instruction takes from the stack layout it finds and what it leaves there.
//
// The effects follow the handlers as they are built, form by form: the slots of the declared types
// for operators, conversions and comparisons; for a variable reference the index on top, then a
// scope taken from the stack, then a -9 target or a -10 container and key, then (pop) the value;
// the arguments of calls; the with records of pushenv and popenv; dup's copies and the swap forms'
// moves, counted in bytes. Numbers own nothing: what takes numbers takes their bytes, whichever
// width the slots were pushed with. A scope or with target taken from the stack is known only where
// the code pushed it as a constant; an unknown one is checked where it is read (a -9 or -10 found
// there is refused). An instruction that always stops with an error of its own (a malformed form)
// ends the way on, after the slots its handler reads before it stops.
#pragma once

#include "Files/Code/VM/VMSlotStates.h"

#include <cstdint>

// Why the check refuses an instruction.
enum VMSlotFault : uint8_t {
    VMSLOTFAULT_NONE = 0,
    VMSLOTFAULT_UNDERFLOW,     // it takes more bytes than the call's stack holds
    VMSLOTFAULT_KIND,          // a slot it takes is of another width or kind
    VMSLOTFAULT_SPLIT,         // its byte count ends inside a slot, or reaches over a with record
    VMSLOTFAULT_OPERAND,       // it reads an operand word past the end of the code
    VMSLOTFAULT_LIMIT,         // the layouts it makes are more than the check follows
    VMSLOTFAULT_JOIN,          // it leads to an instruction that another way reaches with another layout
    VMSLOTFAULT_WORDS,         // its words run over the start of the instruction after it
};

// What takes the place of a slot kind where an instruction copies or moves bytes: numbers of any
// width (dup of a number type), or whole slots of any kind (the swap forms).
constexpr uint8_t VMSLOT_NUMBER = 0x10;
constexpr uint8_t VMSLOT_WHOLE = 0x11;

struct VMSlotRefusal {
    uint8_t fault = VMSLOTFAULT_NONE;
    uint8_t wanted = 0;  // VMSlotKind, VMSLOT_NUMBER or VMSLOT_WHOLE
    uint8_t found = 0;   // VMSlotKind, or 0 for a slot cut by a byte count
    int32_t slot = 0;    // the slot, 1 for the top
    int64_t need = 0;    // bytes taken and held, for underflows; bytes moved for splits
    int64_t held = 0;
    int32_t to = 0;      // the offset a join fault leads to
};

// One instruction's effect on a layout.
struct VMSlotStep {
    VMSlotLayout after = VMSLOT_NONE;   // the layout it leaves when it goes on
    VMSlotLayout branch = VMSLOT_NONE;  // the layout a taken branch leaves (popenv keeps its record)
    int32_t taken = 0;                  // slots it takes (or changes in place) from the layout it found
    bool goesOn = false;                // it goes on to the next instruction
    bool branches = false;              // it may go on at its branch target
    bool ends = false;                  // exit: the code ends with the layout as it is
    bool knowsTarget = false;           // a scope or with target taken from the stack is a known -9 or -10
    // A call of @@try_hook@@ with constant handler offsets: its handlers resume on hookBase + a value.
    bool hook = false;
    int32_t catchOffset = -1;
    int32_t finallyOffset = -1;
    VMSlotLayout hookBase = VMSLOT_NONE;
    VMSlotRefusal refusal;
};

class VMSlotEffect {
public:
    // The effect of the instruction word (its operand words follow it; wordsAfter of them lie in
    // the code) on the layout. A refused instruction has its refusal's fault set and goes nowhere.
    static VMSlotStep Of(uint32_t word, const uint32_t* operand, int32_t wordsAfter, VMSlotLayout layout,
                         VMSlotStates* states);
};
