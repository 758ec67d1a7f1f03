// VMFrame: jumps, switching the running code, locals release and the call depth.
#include "Files/Code/VM/VMFrame.h"

#include "Files/Code/CCode.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMThreadedCode.h"

#include <emmintrin.h>

#include <cstddef>
#include <type_traits>
#include <utility>

void VMFrame::LoadCode(CCode* newCode)
{
    LoadCode(newCode, newCode->buffer, newCode->lineTable, newCode->source, newCode->name);
}

void VMFrame::LoadCode(CCode* newCode, VMBuffer* newBuffer, VMBuffer* newLineTable, const char* newSource,
                       const char* newName)
{
    code = newCode;
    buffer = newBuffer;
    lineTable = newLineTable;
    source = newSource;
    name = newName;
    if (newBuffer == nullptr) {
        codeWords = nullptr;
        codeSize = 0;
        handlers = nullptr;
        offsetMap = nullptr;
        steps = nullptr;
        return;
    }
    codeWords = newBuffer->words;
    // A trailing part word counts: reaching it reports the cut code.
    codeSize = newBuffer->size > 0 ? newBuffer->size : 0;
    if (newBuffer->handlers == nullptr) {
        newBuffer->BuildThreadedCode();
    }
    handlers = newBuffer->handlers;
    offsetMap = newBuffer->offsetMap;
    steps = newBuffer->threaded != nullptr ? newBuffer->threaded->steps : nullptr;
}

namespace {

template <size_t... Index>
void StoreZeros(unsigned char* bytes, std::index_sequence<Index...>)
{
    const __m128i zero = _mm_setzero_si128();
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + Index * sizeof(__m128i)), zero), ...);
}

}  // namespace

const VMThreadedStep g_VMBadJumpStep{nullptr, nullptr, 0, -1, -1, VM_STEP_STOP_NEED};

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
