// Script_Perform: running a script or a built-in function by id with arguments, as the runner and built-ins call them.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"

#include <cstdint>

class CInstance;
struct RValue;

// A block of arguments handed on without copies.
struct ScriptArguments {
    int32_t count;
    RValue* values;
};

// Runs script id (100000 + index) or built-in id (its registry index) for self and other with
// count arguments into result. The current arguments are the given ones while it runs and are
// restored on every way out. False when the id names nothing, or when a byte-code run failed (the
// last error text then names the script).
bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t count, RValue* result, RValue* arguments);

// Script_Perform with the block's values as arguments (none without a block).
bool Script_PerformEx(int32_t id, CInstance* self, CInstance* other, int32_t count, RValue* result,
                      const ScriptArguments* block);

// Puts the script slot's name in front of the last error text ("In script <name>:"), so the report
// says where a byte-code run's error happened.
void Script_PrefixLastError(int32_t index);

// Names the script_execute built-in to the interpreter, which then opens its calls of a byte-code
// script in the caller's frame (no nested entry), keeping what the built-in's call shows.
void Script_SetExecuteBuiltin(BuiltinFunction function);
