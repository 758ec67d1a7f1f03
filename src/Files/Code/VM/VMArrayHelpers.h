// The break sub-operations that help array writes: the array-write state, pushac, popaf, pushaf, chkindex.
//
// A nested store a[i][j] = v runs as: push v, push a (a value or an element reference), push i,
// pushac (a[i] becomes an array when it is none, and the slot becomes a reference to it), push j,
// popaf (v is stored into element j of what the reference points at). Between the two, the holder
// of the array written into is the current array-write container, the collector context of the
// store. Each helper takes the stack pointer and the frame and returns the new stack pointer.
#pragma once

#include <cstdint>

class KVObjectBase;
struct VMFrame;

// The collected object holding the array being written into (set by pushac, cleared by popaf), and
// the copy savearef keeps. Game thread only.
extern KVObjectBase* g_VMArrayWriteContainer;
extern KVObjectBase* g_VMSavedArrayWriteContainer;

// chkindex accepts indices below this: the limit of the fixed two-level arrays older games index.
constexpr int32_t VM_ARRAY_INDEX_LIMIT = 32000;

// setowner: pops an int32 and makes it the owner stamp of arrays written in place.
uint8_t* VM_BreakSetOwner(uint8_t* stackPointer);
// savearef: the saved container becomes the current one.
uint8_t* VM_BreakSaveArrayRef(uint8_t* stackPointer);
// restorearef: the current container becomes the saved one, which is cleared.
uint8_t* VM_BreakRestoreArrayRef(uint8_t* stackPointer);
// pushac: int32 index on top of a value that must be an array (or a reference to one).
uint8_t* VM_BreakPushArrayContainer(uint8_t* stackPointer, VMFrame* frame);
// popaf: int32 index, an element reference, and the value to store below them.
uint8_t* VM_BreakPopArrayElement(uint8_t* stackPointer, VMFrame* frame);
// pushaf: int32 index on top of a value; the value's slot receives element index of it.
uint8_t* VM_BreakPushArrayElement(uint8_t* stackPointer, VMFrame* frame);
// chkindex: the int32 on top (not popped) must lie in 0 .. VM_ARRAY_INDEX_LIMIT - 1.
uint8_t* VM_BreakCheckIndex(uint8_t* stackPointer, VMFrame* frame);
