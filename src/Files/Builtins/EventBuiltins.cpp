// The event and alarm built-ins of the misc family: performing events by hand, posting asynchronous events, alarms.
#include "Files/Builtins/EventBuiltins.h"

#include "Files/Networking/AsyncRequestList.h"
#include "Files/Object/CObject.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/EventDispatch.h"

// A handler's exception is reported here and the answer is whether the event ran.
BUILTIN_FUNCTION(F_EventPerform)
{
    const int32_t type = KVGetInt32(args, 0);
    const int32_t subtype = KVGetInt32(args, 1);
    CInstance* instance = Instance_IfInstance(self);
    RValue_SetBool(&result, instance != nullptr && PerformEventGuarded(instance, other, type, subtype));
}

// Unguarded: a handler's exception travels on to the caller.
BUILTIN_FUNCTION(F_EventPerformObject)
{
    const int32_t objectIndex = KVGetInt32(args, 0);
    const int32_t type = KVGetInt32(args, 1);
    const int32_t subtype = KVGetInt32(args, 2);
    CInstance* instance = Instance_IfInstance(self);
    RValue_SetBool(&result, instance != nullptr && PerformEvent(instance, other, objectIndex, type, subtype, false));
}

BUILTIN_FUNCTION(F_EventUser)
{
    const int32_t number = KVGetInt32(args, 0);
    if (CInstance* instance = Instance_IfInstance(self)) {
        PerformEventGuarded(instance, other, EVENT_USER_TYPE, number + EVENT_USER_SUBTYPE_BASE);
    }
}

// The running event again, as the parent of the definition that holds the running handler has it.
BUILTIN_FUNCTION(F_EventInherited)
{
    const CurrentEvent current = Event_GetCurrent();
    if (!Object_Exists(current.objectIndex)) {
        VM_Error("Attempt to dispatch event on non-instance object");
        return;
    }
    const CObject* definition = Object_Find(current.objectIndex);
    CInstance* instance = Instance_IfInstance(self);
    if (instance == nullptr || definition == nullptr || definition->parent == nullptr) {
        return;
    }
    PerformEvent(instance, other, definition->parent->objectIndex, current.type, current.subtype, false);
}

BUILTIN_FUNCTION(F_EventPerformAsync)
{
    const int32_t eventNumber = KVGetInt32(args, 0);
    const int32_t mapIndex = KVGetInt32(args, 1);
    Async_PostEvent(mapIndex, eventNumber);
}

BUILTIN_FUNCTION(F_AlarmSet)
{
    const int32_t index = KVGetInt32(args, 0);
    const int32_t value = KVGetInt32(args, 1);
    CInstance* instance = Instance_IfInstance(self);
    if (instance == nullptr) {
        VM_Error("alarm_set() can only be called from an instance\n");
        return;
    }
    instance->SetAlarm(index, value);
}

BUILTIN_FUNCTION(F_AlarmGet)
{
    const int32_t index = KVGetInt32(args, 0);
    CInstance* instance = Instance_IfInstance(self);
    if (instance == nullptr) {
        VM_Error("alarm_get() can only be called from an instance\n");
        return;
    }
    RValue_SetReal(&result, instance->GetAlarm(index));
}

// Windows messages are not posted on a script's behalf.
BUILTIN_FUNCTION(F_WindowPostMessage) {}
