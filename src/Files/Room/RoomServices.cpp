// RoomServices: calls through the installed hooks, or what an absent service means.
#include "Files/Room/RoomServices.h"

namespace {

// Passes room calls on to cameras, sequences, display and the managed-object lock through one
// shared table of function pointers. Each wrapper tests its own pointer first, so a partly filled
// table works.
RoomServiceHooks g_hooks;

}  // namespace

void Room_SetServiceHooks(const RoomServiceHooks& hooks)
{
    // The whole table is replaced: a hook left null here drops the one installed before.
    g_hooks = hooks;
}

const RoomServiceHooks& Room_GetServiceHooks()
{
    return g_hooks;
}

int32_t Room_CreateViewCamera(const uint32_t* entry)
{
    return g_hooks.createCameraFromViewEntry != nullptr ? g_hooks.createCameraFromViewEntry(entry) : -1;
}

int32_t Room_CloneViewCamera(int32_t cameraId)
{
    // An id of -1 means no camera and does not reach the hook.
    if (cameraId == -1 || g_hooks.cloneCamera == nullptr) {
        return -1;
    }
    return g_hooks.cloneCamera(cameraId);
}

void Room_MarkRoomCameras()
{
    if (g_hooks.markRoomCameras != nullptr) {
        g_hooks.markRoomCameras();
    }
}

void Room_LoadSequences(CRoom* room, const DataWords& sequenceList)
{
    if (g_hooks.loadRoomSequences != nullptr) {
        g_hooks.loadRoomSequences(room, sequenceList);
    }
}

void Room_ResetGuiScaling()
{
    if (g_hooks.resetGuiScaling != nullptr) {
        g_hooks.resetGuiScaling();
    }
}

bool Room_ManagedObjectLocked(const char** reason)
{
    // Without a hook the answer is false and reason is left unwritten.
    return g_hooks.managedObjectLocked != nullptr && g_hooks.managedObjectLocked(reason);
}
