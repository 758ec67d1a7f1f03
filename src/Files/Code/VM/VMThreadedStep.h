// VMThreadedStep: one instruction of the threaded form, decoded once when the form is built.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

#include <cstdint>

// What the threaded loop needs of an instruction, in one 32-byte record: its handler and word (both
// kept in step with the code when a breakpoint writes over it), its operand's address, where it
// starts, where the next one starts and the stack bytes it pops at least (VMInstr_StackNeed), so
// that the loop loads one record instead of walking from the code to the handler table.
struct VMThreadedStep {
    VMHandler handler;
    const uint32_t* operand;
    uint32_t word;
    int32_t offset;
    int32_t next;
    int32_t need;
};
