// Values inside data structures: the ds precision, comparison, key hashing and the nesting marks.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Marks in the kind word of a stored value: the value is the index of a nested list (bit 30) or map
// (bit 31). The map-add built-ins clear bits 28 to 31 before setting one.
constexpr uint32_t DS_MARK_LIST = 1u << 30;
constexpr uint32_t DS_MARK_MAP = 1u << 31;
constexpr uint32_t DS_MARK_CLEAR_BITS = 0xF0000000u;
// Values handed back by the find and mark built-ins keep the kind word with its top byte cleared.
constexpr uint32_t DS_RETURN_KIND_MASK = 0x00FFFFFFu;

// The epsilon of every ds comparison (the process-wide g_DataStructureEpsilon).
double DS_Precision();
// Stores the absolute value.
void DS_SetPrecision(double precision);

// RValue_Compare at the ds precision, without the array error.
int32_t DS_Compare(const RValue* a, const RValue* b);
// The key hash of a map: CRC-32 of a string's bytes, of the 8 payload bytes of references and
// numbers, and of the double the other kinds convert to; undefined and unset give 0.
uint32_t DS_HashValue(const RValue* value);

// The index a marked value names, read without raising: numbers (finite, in range), int32, int64,
// bool and references; false for every other kind.
bool DS_MarkIndex(const RValue* value, int32_t* index);

// A copy for a result: counted like an assignment, the kind word's top byte cleared.
void DS_ReturnCopy(RValue& result, const RValue* value);
