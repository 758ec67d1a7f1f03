// VMThreadedStep: one instruction of the threaded form, decoded once when the form is built.
#pragma once

#include <cstdint>

// What the threaded loop needs of an instruction besides its handler: the word (kept in step with
// the code when a breakpoint writes over it), where it starts, where the next one starts and the
// stack bytes it pops at least (VMInstr_StackNeed), so that the loop loads no code word itself.
struct VMThreadedStep {
    uint32_t word;
    int32_t offset;
    int32_t next;
    int32_t need;
};
