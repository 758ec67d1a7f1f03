// The debugger's pick of the instance under the mouse.
#include "Win32/PickInstance.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/WindowInput.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

namespace {

// Finds the instance under the mouse once per switch of the pick mode, not on each query.
// Win32_SetPickMode only records the wanted mode; the next Win32_PickInstanceUnderMouse notices
// the change, searches the room and keeps the id for later calls.
constexpr int32_t NO_INSTANCE = -1;
// Instances a pick passes over.
constexpr uint32_t UNPICKABLE = INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROYED;

struct PickState {
    bool mode = false;
    bool lastMode = false;
    int32_t picked = NO_INSTANCE;
};

PickState g_Pick;

int32_t InstanceAt(float x, float y)
{
    if (Run_CurrentRoom == nullptr) {
        return NO_INSTANCE;
    }
    // Where shapes overlap, the first match in list order wins.
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;
         instance = instance->next) {
        if ((instance->instanceFlags & UNPICKABLE) == 0 && instance->CollisionPoint(x, y, true)) {
            return instance->id;
        }
    }
    return NO_INSTANCE;
}

}  // namespace

void Win32_SetPickMode(bool on)
{
    g_Pick.mode = on;
}

int32_t Win32_PickInstanceUnderMouse()
{
    // Switching off also enters here but only updates lastMode; the old id stays until a later
    // switch-on searches again.
    if (g_Pick.mode != g_Pick.lastMode) {
        g_Pick.lastMode = g_Pick.mode;
        if (g_Pick.mode) {
            float x = 0.0f;
            float y = 0.0f;
            Window_ToRoomCoords(IO_WindowMouseX(), IO_WindowMouseY(), &x, &y, false);
            g_Pick.picked = InstanceAt(x, y);
        }
    }
    return g_Pick.picked;
}

void PickInstance_Reset()
{
    g_Pick = PickState();
}
