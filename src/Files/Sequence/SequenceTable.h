// SequenceTable: the sequence assets numbered by their slot, and what names one of them in a script value.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CSequence;

// The reference tag of sequence assets.
constexpr uint32_t SEQUENCE_REF_TAG = 0x01000009;

// A new sequence in the first empty slot (the table doubles when full, from 1), its index the slot;
// a permanent root while the table holds it. Null when no slot can be had.
CSequence* SequenceTable_Create();
// Empties the table and gives it exactly count empty slots (the data file's sequences are placed next).
bool SequenceTable_SetSlots(int32_t count);
// Puts a sequence read from the data file into its (empty) slot: index set, counted, made a root.
void SequenceTable_Place(int32_t slot, CSequence* sequence);
// The sequence of the slot; null for a negative index, one past the table or an empty slot.
CSequence* SequenceTable_Get(int32_t index);
// The first sequence in slot order whose name equals the text byte for byte; unnamed ones never match.
CSequence* SequenceTable_FindByName(const char* name);
bool SequenceTable_Contains(const CSequence* sequence);
// Empties the sequence's slot and lets the collector have it (nothing when the table does not hold it).
void SequenceTable_Remove(CSequence* sequence);
// Slots of the table, used or not: the bound of sequence references.
int32_t SequenceTable_Capacity();
int32_t SequenceTable_Count();
// Lets every sequence go and frees the slots (end of the game, tests).
void SequenceTable_Clear();

// The sequence the argument names: a sequence object itself (another object names none), a name
// (SequenceTable_FindByName), or an index or sequence reference bounded by the table, whose
// reference error is raised. Null when none.
CSequence* Sequence_Resolve(RValue* args, int index);
