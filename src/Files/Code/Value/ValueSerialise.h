// Script values written to and read from value streams (the saved games of instances and global variables).
#pragma once

#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/ValueStream.h"

// Writes the kind word (u32), then by kind: number and bool their double (f64); a string its text
// (string); an array its length (s32) and each element the same way; ptr, int64 and ref their payload
// (u64); int32 its value (s32); nothing more for other kinds. An array met again inside itself is
// written as undefined, so every stream ends. False when the stream refused a write.
bool RValue_Serialise(ValueStream* stream, const RValue* value);

// Reads one value written by RValue_Serialise into value (its old content released). What cannot be
// trusted from a file comes back as undefined: pointers, accessors and unknown kinds. An object is
// written without its target and comes back as the null object value, as the format has it. An
// array length is checked against the bytes left before anything is allocated. On truncated or
// malformed input nothing partial is kept: value becomes undefined and the result is false.
bool RValue_Deserialise(ValueStream* stream, RValue* value);

// The same for values restored from a game save (instance records, globals): a save never gives
// back a null object, so objects come back undefined there, at any depth.
bool RValue_DeserialiseSaved(ValueStream* stream, RValue* value);
