// The report of a variable read of compiled code that failed.
#pragma once

#include <cstdint>

struct RValue;

// Reads variable id of the target again (-1 the running self, -5 global, -3 all, an instance id or
// an object index) into out; when that fails, raises why as a run-time error: the array index out
// of range, no instance for the object index, or else "Variable Get <target> (<id>, <index>)".
void VM_VariableGetError(int32_t instanceId, int32_t variableId, int32_t arrayIndex, RValue* out);
