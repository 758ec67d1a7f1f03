// The platform-service built-ins of the device: per-device mouse, the application surface, focus, pause and release mode.
#include "Files/Builtins/DeviceBuiltins.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/Builtins/InputBuiltins.h"
#include "Files/IO/InputDevices.h"
#include "Files/IO/PointHelpers.h"
#include "Files/IO/Window/RawMouse.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Run/RunLoop.h"
#include "Files/Runner/RunnerReleaseMode.h"
#include "Files/Support/Support_Time.h"

#include <cmath>

namespace {

// Flag arguments count as set above this value.
constexpr double kFlagThreshold = 0.5;

// Bounds test for the two GUI forms only: valid indices run from 0 to IO_DEVICE_COUNT - 1. The
// button, room and raw forms pass their index on without it.
bool PointerDevice(int device)
{
    return device >= 0 && device < IO_DEVICE_COUNT;
}

}  // namespace

// Scripts give the device as argument 0 and the button as argument 1, but the shared helper takes
// the button first, hence the swapped reads. The pressed and released forms below swap the same
// way.
BUILTIN_FUNCTION(F_DeviceMouseCheckButton)
{
    MouseButton_Check(result, self, other, KVGetInt32(args, 1), KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_DeviceMouseCheckButtonPressed)
{
    MouseButton_CheckPressed(result, self, other, KVGetInt32(args, 1), KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_DeviceMouseCheckButtonReleased)
{
    MouseButton_CheckReleased(result, self, other, KVGetInt32(args, 1), KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_DeviceMouseX)
{
    // floor rounds toward negative infinity, so a pointer left of the room's origin at -0.5
    // reports -1, not 0.
    RValue_SetReal(&result, std::floor(Window_GetMouseRoomX(KVGetInt32(args, 0))));
}

BUILTIN_FUNCTION(F_DeviceMouseY)
{
    RValue_SetReal(&result, std::floor(Window_GetMouseRoomY(KVGetInt32(args, 0))));
}

BUILTIN_FUNCTION(F_DeviceMouseRawX)
{
    RValue_SetReal(&result, IO_GetRawMouseX(KVGetInt32(args, 0)));
}

BUILTIN_FUNCTION(F_DeviceMouseRawY)
{
    RValue_SetReal(&result, IO_GetRawMouseY(KVGetInt32(args, 0)));
}

BUILTIN_FUNCTION(F_DeviceMouseXToGui)
{
    const int device = KVGetInt32(args, 0);
    // An index out of range leaves the result as the caller set it up and reads no mouse state.
    if (!PointerDevice(device)) return;
    // The conversion takes the window point as a pair, so both coordinates are read although only
    // one GUI coordinate is returned.
    const float x = static_cast<float>(IO_GetRawMouseX(device));
    const float y = static_cast<float>(IO_GetRawMouseY(device));
    RValue_SetReal(&result, std::floor(GUI_WindowToGUIX(x, y)));
}

BUILTIN_FUNCTION(F_DeviceMouseYToGui)
{
    const int device = KVGetInt32(args, 0);
    if (!PointerDevice(device)) return;
    const float x = static_cast<float>(IO_GetRawMouseX(device));
    const float y = static_cast<float>(IO_GetRawMouseY(device));
    RValue_SetReal(&result, std::floor(GUI_WindowToGUIY(x, y)));
}

BUILTIN_FUNCTION(F_OsIsPaused)
{
    RValue_SetReal(&result, PauseEvent_IsPaused() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_WindowHasFocus)
{
    RValue_SetReal(&result, Window_IsForeground() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_GetTimer)
{
    // A double holds whole numbers exactly up to 2^53, so the count stays exact to the microsecond
    // for about 285 years.
    RValue_SetReal(&result, static_cast<double>(Time_GetMicroseconds()));
}

BUILTIN_FUNCTION(F_ReleaseMode)
{
    // A live wallpaper keeps the checks it started with.
    if (Run_GetLoopConfig().wallpaperMode) return;
    // The sense is inverted: argument 0 turns release mode on, 1 turns it off, and exactly 0.5
    // also gives off.
    Runner_SetReleaseMode(KVGetReal(args, 0) < kFlagThreshold);
}

BUILTIN_FUNCTION(F_ApplicationSurfaceDrawEnable)
{
    // Sets only the flag that F_ApplicationSurfaceIsDrawEnabled reads back. Whether the surface
    // itself is enabled is a separate state, changed through GR_ApplicationSurface_Enable.
    GR_ApplicationSurface_Get()->drawEnabled = KVGetReal(args, 0) > kFlagThreshold;
}

BUILTIN_FUNCTION(F_ApplicationSurfaceIsDrawEnabled)
{
    RValue_SetReal(&result, GR_ApplicationSurface_Get()->drawEnabled ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_ApplicationGetPosition)
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    Window_GetApplicationSurfaceRect(&left, &top, &right, &bottom);
    const double edges[] = {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                            static_cast<double>(bottom)};
    // Scripts index this array by position, so the order left, top, right, bottom must stay.
    Script_ReturnRealArray(result, edges, 4);
}

BUILTIN_FUNCTION(F_ApplicationSurfaceEnable)
{
    GR_ApplicationSurface_Enable(KVGetReal(args, 0) > kFlagThreshold);
}

BUILTIN_FUNCTION(F_ApplicationSurfaceIsEnabled)
{
    RValue_SetReal(&result, GR_ApplicationSurface_Get()->enabled ? 1.0 : 0.0);
}
