// The with-block instructions: pushenv enters a block once per instance of a target, popenv moves on.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

#include <cstdint>

class KVObjectBase;

// Bit of pushenv's word that selects the struct form: the value on top is the one object to visit.
constexpr uint32_t VM_PUSHENV_STRUCT = 0x800000;
// popenv with this type byte leaves the block at once (a break out of the with loop).
constexpr uint32_t VM_POPENV_LEAVE_TYPES = 0xF0;

// Marker word of a with record that walks an instance list.
constexpr int64_t VM_WITH_LIST_MARKER = -1;

// pushenv: pops the target (an int32; -9: the value below it) and pushes a with record; self
// becomes the first instance to visit and other the old self. With nothing to visit it branches
// by its offset to the matching popenv.
//   single record (from the top): [the next instance, only when two remain], 0, saved other, saved self
//   list record: -1, one past the last unvisited list entry, the list, saved other, saved self
// The list holds 0 and then the instances gathered, all but the last (which is visited first); the
// others are visited from the end of the list backward. Only three or more instances allocate it.
uint8_t* DoPushEnv(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);

// popenv: makes the next instance self and branches back by its offset to the block body; after
// the last one, or at once with the leave form, frees the list, restores self and other and pops
// the record.
uint8_t* DoPopEnv(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
