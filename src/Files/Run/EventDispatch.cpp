// Event dispatch: handler look-up in the definition's event map, the filters, the nesting limit and the current-event globals.
#include "Files/Run/EventDispatch.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunInstances.h"

namespace {

// Instances with any of these are skipped by PerformEventAll: destroyed, deactivated, excluded.
constexpr uint32_t kSkippedInstanceFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;

// The dispatcher's state (main thread only).
struct DispatchState {
    int32_t depth = 0;  // events being performed
};

DispatchState g_Dispatch;

// One nesting level, given back on every way out (a script exception included).
class DepthScope {
public:
    DepthScope() { ++g_Dispatch.depth; }
    ~DepthScope() { --g_Dispatch.depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
    bool Exceeded() const { return g_Dispatch.depth > EVENT_DEPTH_LIMIT; }
};

bool PassesFilter(const CInstance* self, int32_t type, bool force)
{
    if (type == EVENT_CLEAN_UP) {
        return !Error_WasSuppressedErrorRaised() && self->HasFlag(INSTANCE_FLAG_CREATE_DONE);
    }
    if (force || self->HasFlag(INSTANCE_FLAG_ON_UI_LAYER) || Run_GetPendingRoom() == ROOM_PENDING_NONE) {
        return true;
    }
    if (!self->HasFlag(INSTANCE_FLAG_PERSISTENT) && !Run_CurrentRoom->persistent) {
        return false;
    }
    return type >= 0 && type < EVENT_TYPE_COUNT && ((EVENT_ROOM_CHANGE_MASK >> type) & 1u) != 0;
}

// The definition whose map is searched: the instance's own bound one when it has that index (the
// usual case, one pointer away), else the object table's.
const CObject* DefinitionFor(const CInstance* self, int32_t objectIndex)
{
    const CObject* bound = self->object;
    return bound != nullptr && bound->objectIndex == objectIndex ? bound : Object_Find(objectIndex);
}

bool RunHandler(CInstance* self, CInstance* other, const CObject* definition, int32_t type, int32_t subtype)
{
    if (definition == nullptr) {
        return true;
    }
    CEvent* event = definition->GetEvent(type, subtype);
    if (event == nullptr) {
        return true;
    }
    DepthScope depth;
    if (depth.Exceeded()) {
        VM_Error("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return true;
    }
    CurrentEventScope current(CurrentEvent{type, subtype, event->ownerIndex});
    event->Execute(self, other);
    return true;
}

}  // namespace

bool PerformEventGuarded(CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    if (self == nullptr) {
        return false;
    }
    try {
        return PerformEvent(self, other, self->objectIndex, type, subtype, false);
    } catch (const KVTDLException& exception) {
        VM_ReportUnhandledException(exception);
    }
}

void PerformEventAll(int32_t type, int32_t subtype)
{
    if (Run_GetPendingRoom() != ROOM_PENDING_NONE || Run_CurrentRoom == nullptr) {
        return;
    }
    CInstance* instance = Run_CurrentRoom->activeInstances.first;
    while (instance != nullptr) {
        if (!instance->HasFlag(kSkippedInstanceFlags)) {
            PerformEventGuarded(instance, instance, type, subtype);
        }
        instance = instance->next;
    }
}

bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype, bool force)
{
    // Flags and definitions below are instance fields: anything else is refused after the report.
    if (self == nullptr || Instance_AsObject(self)->kind != OBJECT_KIND_INSTANCE) {
        VM_Error("Attempt to dispatch event on non-instance object");
        return false;
    }
    if (Run_CurrentRoom == nullptr || !PassesFilter(self, type, force)) {
        return false;
    }
    return RunHandler(self, other, DefinitionFor(self, objectIndex), type, subtype);
}

bool PerformEventDirect(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    return RunHandler(self, other, Object_Find(objectIndex), type, subtype);
}

int32_t Event_GetDepth()
{
    return g_Dispatch.depth;
}

void Event_ResetDispatch()
{
    g_Dispatch = DispatchState{};
}
