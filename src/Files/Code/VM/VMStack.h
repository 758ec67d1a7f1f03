// The value stack: blocks from the stack pool, growth that keeps distances from the top, and slot access.
#pragma once

#include <cstdint>
#include <cstring>

struct RValue;
struct VMFrame;

// A VM_STACK_BLOCK_SIZE block from the memory manager's stack pool (cleared when asked), or an
// ordinary block when the pool cannot make a page; null when neither can be had (already reported).
uint8_t* VMStack_TakeBlock(bool clear);

// Returns a block: to the stack pool when it is one of the pool's, else to the memory manager.
void VMStack_GiveBlock(uint8_t* block);

// Entries nested in a running one (a script run from a built-in) come and go many times a frame: the
// block such an entry gives back is kept for the next one instead of going through the pool's lock
// twice per entry. Game thread only, like the frame chain.
// The kept block when there is one, else a block as VMStack_TakeBlock(false) gives it.
uint8_t* VMStack_TakeNestedBlock();
// Keeps a VM_STACK_BLOCK_SIZE block for the next nested entry; given back when one is kept already.
void VMStack_KeepNestedBlock(uint8_t* block);
// Gives the kept block back (the outermost entry's end), so that no block outlives the entries.
void VMStack_ReleaseKeptBlock();

// Grows the frame's block by extra bytes: the contents move to a new block so that every distance
// from the top stays the same, and the stack pointer, the frame's call record and arguments and the
// current argument array move with them. Returns the moved stack pointer, or null (block unchanged)
// when no memory could be had.
uint8_t* VM_GrowStack(uint8_t* stackPointer, VMFrame* frame, int32_t extra);

// Grows by extra bytes only when the stack pointer is inside the red zone; null when that failed.
uint8_t* VM_MakeRoom(uint8_t* stackPointer, VMFrame* frame, int32_t extra);

// Slot access. Slots are packed without alignment (4-byte slots sit between 8- and 16-byte ones),
// so scalar slots are read and written bytewise.
template <class T>
inline T VMStack_Read(const uint8_t* slot)
{
    T value;
    std::memcpy(&value, slot, sizeof(T));
    return value;
}

template <class T>
inline void VMStack_Write(uint8_t* slot, T value)
{
    std::memcpy(slot, &value, sizeof(T));
}

// Lowers the stack pointer by the value's size and writes it there.
template <class T>
inline uint8_t* VMStack_Push(uint8_t* stackPointer, T value)
{
    stackPointer -= sizeof(T);
    std::memcpy(stackPointer, &value, sizeof(T));
    return stackPointer;
}

// The variable slot at a stack position.
inline RValue* VMStack_Value(uint8_t* slot)
{
    return reinterpret_cast<RValue*>(slot);
}
