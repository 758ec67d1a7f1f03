// The value record: one script value written to and read from a buffer (saved games of instances and globals).
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

class IBuffer;

// Writes the kind word, then by kind: number and bool as f64, string as a text, array as an s32
// length and its elements, pointer, int64 and reference as u64, int32 as s32; nothing for the other
// kinds. An array met again inside itself is written as undefined, so that a cycle ends.
void ValueRecord_Write(IBuffer* buffer, const RValue* value);

// Reads one value into out (its old content released). Objects, accessors, pointers and vectors come
// back as undefined: their addresses mean nothing in another run. Lengths are bounded by the data
// left. False for a damaged record (out is then undefined). recordedKind (may be null) receives the
// kind as it was written.
bool ValueRecord_Read(IBuffer* buffer, RValue* out, uint32_t* recordedKind);
