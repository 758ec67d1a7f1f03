// The report of a failed variable read of compiled code.
#include "Files/Code/VM/VariableGetError.h"

#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Instance/InstanceTargets.h"

namespace {

// Repeats the read along the path that fits the target. Self is taken from the running state and
// read directly, global has its own getter, and the other targets, -3 among them, go through the
// general lookup.
bool ReadAgain(int32_t target, int32_t variableId, int32_t arrayIndex, RValue* out)
{
    switch (target) {
    case TARGET_SELF: {
        KVObjectBase* self = VM_GetCurrentSelf();
        return self != nullptr && Variable_GetValue(self, variableId, arrayIndex, out, false, false);
    }
    case TARGET_GLOBAL:
        return Variable_GetGlobal(variableId, arrayIndex, out, false, false);
    default:
        return Variable_GetFromTarget(target, variableId, arrayIndex, out, false, false);
    }
}

}  // namespace

void VM_VariableGetError(int32_t instanceId, int32_t variableId, int32_t arrayIndex, RValue* out)
{
    // Both are cleared first so that what they say afterwards comes from this read and not from an
    // earlier one.
    g_ArrayIndexError.pending = false;
    g_VariableTargetNotFound = false;
    // A second read that succeeds is not an error: out holds the value and nothing is raised.
    if (ReadAgain(instanceId, variableId, arrayIndex, out)) {
        return;
    }
    if (g_ArrayIndexError.pending) {
        VM_Error("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.index,
                 g_ArrayIndexError.length, instanceId, variableId, variableId, arrayIndex);
    } else if (g_VariableTargetNotFound) {
        VM_Error("Unable to find any instance for object index '%d' name '%s'", instanceId, Target_ObjectName(instanceId));
    } else {
        // For -1 the message shows the instance id of the running self instead.
        const int32_t shown = instanceId == TARGET_SELF ? Value_GetInstanceId(VM_GetCurrentSelf()) : instanceId;
        VM_Error("Variable Get %d (%d, %d)", shown, variableId, arrayIndex);
    }
}
