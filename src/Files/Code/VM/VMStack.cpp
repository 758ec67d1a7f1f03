// The value stack's blocks and their growth.
#include "Files/Code/VM/VMStack.h"

#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"

// Hands out the memory a frame's value stack lives in and moves a stack to a larger block when it
// runs low. Blocks come from the stack pool or else the general allocator, and one may be parked
// between nested entries. The stack fills downwards, so growth adds room at the low end and
// carries the frame's pointers along by their distance from the top.
static_assert(VM_STACK_BLOCK_SIZE == 32768, "value-stack blocks are the stack pool's elements");

namespace {

// A pointer into the old block, moved to the same distance from the top of the new one.
template <class T>
T* Moved(T* p, const VMFrame* frame, uintptr_t oldBase, uintptr_t newTop)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    // Takes the old size from the frame, so stackSize must not be updated until the last pointer
    // has been moved.
    const uintptr_t oldTop = oldBase + static_cast<uintptr_t>(frame->stackSize);
    if (p == nullptr || address < oldBase || address >= oldTop) {
        return p;
    }
    // With the old top at 5000 and the new one at 9000, a pointer at 4900 becomes 8900, still 100
    // bytes below the top.
    return reinterpret_cast<T*>(newTop - (oldTop - address));
}

}  // namespace

uint8_t* VMStack_TakeBlock(bool clear)
{
    void* block = MemoryManager::GetStackPool().Alloc(clear);
    if (block == nullptr) {
        block = clear ? MEMORY_ALLOC_CLEAR(VM_STACK_BLOCK_SIZE) : MEMORY_ALLOC(VM_STACK_BLOCK_SIZE);
    }
    return static_cast<uint8_t*>(block);
}

void VMStack_GiveBlock(uint8_t* block)
{
    if (block != nullptr && !MemoryManager::GetStackPool().FreeElement(block)) {
        MEMORY_FREE(block);
    }
}

namespace {

// The block VMStack_KeepNestedBlock holds, or null.
uint8_t* g_KeptBlock = nullptr;

}  // namespace

uint8_t* VMStack_TakeNestedBlock()
{
    uint8_t* block = g_KeptBlock;
    // Cleared before the block is handed out, so that an entry nested deeper cannot get the same
    // one.
    g_KeptBlock = nullptr;
    return block != nullptr ? block : VMStack_TakeBlock(false);
}

void VMStack_KeepNestedBlock(uint8_t* block)
{
    if (g_KeptBlock == nullptr) {
        g_KeptBlock = block;
    } else {
        VMStack_GiveBlock(block);
    }
}

void VMStack_ReleaseKeptBlock()
{
    VMStack_GiveBlock(g_KeptBlock);
    g_KeptBlock = nullptr;
}

uint8_t* VM_GrowStack(uint8_t* stackPointer, VMFrame* frame, int32_t extra)
{
    const int32_t newSize = frame->stackSize + extra;
    auto* newBase = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<uint64_t>(newSize)));
    if (newBase == nullptr) {
        return nullptr;
    }
    uint8_t* oldBase = frame->stackBase;
    // With 32768 old bytes and an extra of 16384, the contents start at offset 16384 and the new
    // room lies below them.
    std::memcpy(newBase + extra, oldBase, static_cast<size_t>(frame->stackSize));
    const auto oldAddress = reinterpret_cast<uintptr_t>(oldBase);
    const auto newTop = reinterpret_cast<uintptr_t>(newBase) + static_cast<uintptr_t>(newSize);
    stackPointer = Moved(stackPointer, frame, oldAddress, newTop);
    frame->callRecord = Moved(frame->callRecord, frame, oldAddress, newTop);
    frame->arguments = Moved(frame->arguments, frame, oldAddress, newTop);
    frame->slots = Moved(frame->slots, frame, oldAddress, newTop);
    frame->floor = Moved(frame->floor, frame, oldAddress, newTop);
    frame->stackBase = newBase;
    frame->stackSize = newSize;
    // Given back last: other pointers into the old block dangle from here on.
    VMStack_GiveBlock(oldBase);
    return stackPointer;
}

uint8_t* VM_MakeRoom(uint8_t* stackPointer, VMFrame* frame, int32_t extra)
{
    return frame->InRedZone(stackPointer) ? VM_GrowStack(stackPointer, frame, extra) : stackPointer;
}
