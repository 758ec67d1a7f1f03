// Builtin_CallRow: calls a registered built-in by name as a script would, for the built-in tests.
#pragma once

#include "Files/Code/Script.h"

#include <vector>

// Finds the row (a failure when it is not registered), makes it the current built-in (whose name
// messages carry) and calls it with self and other; the arguments are freed after the call.
RValue Builtin_CallRow(const char* name, std::vector<RValue> args, CInstance* self = nullptr,
                       CInstance* other = nullptr);

// Arguments for the calls: a text (copied) and an object reference.
RValue RowArg_Text(const char* text);
RValue RowArg_Object(KVObjectBase* object);
