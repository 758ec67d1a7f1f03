// Rollback input's device reads: gamepad 0 and pointer device 0 in window and room coordinates.
#include "multiplayer/InputSources.h"

#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/CGamepad.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/Window/RawMouse.h"
#include "Files/Support/Support_Various.h"

namespace {

// Rollback input reads the first pad and the system mouse.
constexpr int32_t kPadSlot = 0;
constexpr int kMouseDevice = 0;

}  // namespace

CGamepad* RollbackInput_Pad()
{
    CGamepad* pad = Gamepad_GetCount() > 0 ? Gamepad_Get(kPadSlot) : nullptr;
    return pad != nullptr && pad->IsConnected() ? pad : nullptr;
}

int32_t RollbackInput_PadButton(int32_t code)
{
    return Gamepad_MapButtonCode(kPadSlot, code);
}

int32_t RollbackInput_PadAxis(int32_t code)
{
    return Gamepad_MapAxisCode(kPadSlot, code);
}

int32_t RollbackInput_WindowMouseX()
{
    return IO_GetDeviceX(kMouseDevice);
}

int32_t RollbackInput_WindowMouseY()
{
    return IO_GetDeviceY(kMouseDevice);
}

int32_t RollbackInput_RoomMouseX()
{
    return Support_TruncateSaturated(Window_GetMouseRoomX(kMouseDevice));
}

int32_t RollbackInput_RoomMouseY()
{
    return Support_TruncateSaturated(Window_GetMouseRoomY(kMouseDevice));
}
