// VMFrame: clearing for an entry, entering and leaving the threaded loop, locals release and the call depth.
#include "Files/Code/VM/VMFrame.h"

#include "Files/Code/CCode.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMThreadedCode.h"

#include <emmintrin.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace {

template <size_t... Index>
void StoreZeros(unsigned char* bytes, std::index_sequence<Index...>)
{
    const __m128i zero = _mm_setzero_si128();
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + Index * sizeof(__m128i)), zero), ...);
}

}  // namespace

const VMThreadedStep g_VMBadJumpStep{nullptr, nullptr, nullptr, 0, -1, -1, VM_STEP_STOP_NEED, -1, -1, 0};

void VMFrame::ClearForEntry()
{
    static_assert(std::is_trivially_copyable_v<VMFrame>, "a frame is cleared byte-wise");
    static_assert(offsetof(VMFrame, localSlots) % sizeof(__m128i) == 0, "the cleared part is whole 16-byte stores");
    // Sixteen-byte stores written out: a string store (what a clear of this size or a loop of
    // stores compiles to) takes longer to start than these take to finish.
    StoreZeros(reinterpret_cast<unsigned char*>(this), std::make_index_sequence<offsetof(VMFrame, localSlots) / 16>{});
    localSlots.Empty();
}

void VMFrame::EnterThreaded()
{
    current = nullptr;
    next = &g_VMBadJumpStep;
    JumpTo(pc);
}

void VMFrame::LeaveThreaded()
{
    pc = Pc();
    instructionOffset = InstructionOffset();
    current = nullptr;
    next = nullptr;
}

void VMFrame::FreeLocals()
{
    VM_FreeLocals(locals);
    locals = nullptr;
}

int32_t VMFrame::CallDepth() const
{
    int32_t depth = 0;
    for (const VMFrame* frame = this; frame != nullptr; frame = frame->outer) {
        depth += 1 + frame->nestedCalls;
    }
    return depth;
}
