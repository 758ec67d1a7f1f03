// The window, display, colour and switch built-ins: argument reading over the window, display, frame-loop and colour code.
#include "Files/Builtins/WindowBuiltins.h"

#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Platform/PlatformPaths.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Time.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

namespace {

// display_reset keeps the low byte of the sample count.
constexpr int32_t kSampleMask = 0xFF;
// The display-reset request that asks the next main-loop iteration for one reset.
constexpr int kOneDisplayReset = DISPLAY_CHANGE_RESIZE;
// The cursor the window shows under its colour: the colour word keeps an opaque alpha byte.
constexpr uint32_t kOpaqueAlpha = 0xFF000000;
// The low 24 bits, which hold the three colour channels without alpha.
constexpr uint32_t kColourMask = 0xFFFFFF;
// Mouse device 0 (the views rows read only it).
constexpr int kMouseDevice = 0;

// The common exit for numeric answers: integers and floats widen to double, which holds every
// 32-bit integer exactly.
void SetNumber(RValue& result, double value)
{
    RValue_SetReal(&result, value);
}

// Reads through a signed integer and keeps the bit pattern, so an argument of -1 becomes
// 0xFFFFFFFF.
uint32_t ColourArg(RValue* args, int i)
{
    return static_cast<uint32_t>(KVGetInt32(args, i));
}

// Working triple for the hue, saturation and value getters.
struct Hsv {
    float h, s, v;
};

// Converts the colour in argument 0. The conversion yields all three parts at once, so each getter
// runs it whole and picks its own field.
Hsv HsvOf(RValue* args)
{
    Hsv hsv{};
    Colour_RGBToHSV(&hsv.h, &hsv.s, &hsv.v, ColourArg(args, 0));
    return hsv;
}

}  // namespace

// Leaves result as the caller prepared it, unlike F_GraphicZero, which writes a number.
BUILTIN_FUNCTION(F_GraphicNothing) {}

BUILTIN_FUNCTION(F_GraphicZero)
{
    SetNumber(result, 0.0);
}

BUILTIN_FUNCTION(F_DisplayGetWidth)
{
    SetNumber(result, Display_GetWidth());
}

BUILTIN_FUNCTION(F_DisplayGetHeight)
{
    SetNumber(result, Display_GetHeight());
}

BUILTIN_FUNCTION(F_DisplayGetFrequency)
{
    SetNumber(result, Win32_GetDisplayFrequency());
}

BUILTIN_FUNCTION(F_DisplayReset)
{
    // Masking turns 260 into 4 and -1 into 255, so a negative count cannot reach the unsigned
    // setter.
    const int32_t samples = KVGetInt32(args, 0) & kSampleMask;
    const bool vsync = KVGetBool(args, 1);
    Display_SetAntialias(static_cast<uint32_t>(samples));
    Display_SetVSync(vsync);
    // Raised after both settings are stored, so the reset that picks up the request finds the new
    // values. The display is not reset inside this call.
    WindowState_Get()->displayChangeRequest = kOneDisplayReset;
}

BUILTIN_FUNCTION(F_DisplayMouseGetX)
{
    SetNumber(result, Display_GetMouseX());
}

BUILTIN_FUNCTION(F_DisplayMouseGetY)
{
    SetNumber(result, Display_GetMouseY());
}

// Both coordinates are read as integers, x first.
BUILTIN_FUNCTION(F_DisplayMouseSet)
{
    Display_SetMousePosition(KVGetInt32(args, 0), KVGetInt32(args, 1));
}

BUILTIN_FUNCTION(F_DisplaySetTimingMethod)
{
    const int32_t method = KVGetInt32(args, 0);
    // A method outside the range is ignored: the current method and the game-speed mode both stay
    // as they were.
    if (method < TIMING_METHOD_SLEEP || method > TIMING_METHOD_VSYNC_STATS) {
        return;
    }
    // The method and the fixed-speed flag below change together, and setting one alone would leave
    // the frame wait and the pacing in disagreement.
    Run_GetFrameWait().timingMethod = method;
    // Only the system timer runs unpaced.
    GameSpeed_SetFixed(&g_GameSpeed, method != TIMING_METHOD_SYSTEM);
}

BUILTIN_FUNCTION(F_DisplayGetTimingMethod)
{
    SetNumber(result, Run_GetFrameWait().timingMethod);
}

BUILTIN_FUNCTION(F_DisplaySetSleepMargin)
{
    // A negative margin would oversleep every frame: it is stored as 0, as the options store it.
    g_SleepMargin = std::max(0, KVGetInt32(args, 0));
}

// Reports the margin as stored, so a script that set -5 reads back 0.
BUILTIN_FUNCTION(F_DisplayGetSleepMargin)
{
    SetNumber(result, g_SleepMargin.load());
}

// Answers 1 without asking the window.
BUILTIN_FUNCTION(F_WindowGetVisible)
{
    SetNumber(result, 1.0);
}

BUILTIN_FUNCTION(F_WindowSetFullscreen)
{
    Window_SetFullscreen(KVGetBool(args, 0));
}

BUILTIN_FUNCTION(F_WindowGetFullscreen)
{
    SetNumber(result, Window_GetFullscreen() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_WindowSetShowborder)
{
    Window_SetShowBorder(KVGetBool(args, 0));
}

BUILTIN_FUNCTION(F_WindowGetShowborder)
{
    SetNumber(result, Window_GetShowBorder() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_WindowSetCaption)
{
    Window_SetCaption(KVGetString(args, 0), false);
}

BUILTIN_FUNCTION(F_WindowGetCaption)
{
    RValue_InitString(&result, Window_GetCaption());
}

BUILTIN_FUNCTION(F_WindowSetCursor)
{
    Window_SetCursor(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_WindowGetCursor)
{
    SetNumber(result, Window_GetCursor());
}

BUILTIN_FUNCTION(F_WindowSetColour)
{
    // Any alpha the script passed is replaced: 0x12FF8040 is stored as 0xFFFF8040.
    Window_SetColour((ColourArg(args, 0) & kColourMask) | kOpaqueAlpha);
}

BUILTIN_FUNCTION(F_WindowGetColour)
{
    // Strips the alpha byte that the setter adds, so 0xFFFF8040 comes back as 0xFF8040, or
    // 16744512, and not as a far larger number.
    SetNumber(result, Window_GetColour() & kColourMask);
}

// Works both ways: a false argument turns the borderless mode off.
BUILTIN_FUNCTION(F_WindowEnableBorderlessFullscreen)
{
    Window_SetBorderlessFullscreen(KVGetBool(args, 0));
}

BUILTIN_FUNCTION(F_WindowGetBorderlessFullscreen)
{
    SetNumber(result, Window_GetBorderlessFullscreen() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_WindowSetMinWidth)
{
    Window_SetMinWidth(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_WindowSetMaxWidth)
{
    Window_SetMaxWidth(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_WindowSetMinHeight)
{
    Window_SetMinHeight(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_WindowSetMaxHeight)
{
    Window_SetMaxHeight(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_WindowSetPosition)
{
    Window_SetPosition(KVGetInt32(args, 0), KVGetInt32(args, 1));
}

BUILTIN_FUNCTION(F_WindowSetSize)
{
    Window_SetSize(KVGetInt32(args, 0), KVGetInt32(args, 1));
}

BUILTIN_FUNCTION(F_WindowSetRectangle)
{
    Window_SetRectangle(KVGetInt32(args, 0), KVGetInt32(args, 1), KVGetInt32(args, 2), KVGetInt32(args, 3));
}

BUILTIN_FUNCTION(F_WindowCenter)
{
    Window_Center();
}

BUILTIN_FUNCTION(F_WindowGetX)
{
    SetNumber(result, Window_GetX());
}

BUILTIN_FUNCTION(F_WindowGetY)
{
    SetNumber(result, Window_GetY());
}

// Measures the client area, so borders and the title bar are not counted.
BUILTIN_FUNCTION(F_WindowGetWidth)
{
    SetNumber(result, Window_GetClientWidth());
}

BUILTIN_FUNCTION(F_WindowGetHeight)
{
    SetNumber(result, Window_GetClientHeight());
}

BUILTIN_FUNCTION(F_WindowGetVisibleRects)
{
    // Starts null so that the check before the free holds when no list is handed back.
    double* list = nullptr;
    // The four arguments are passed on as reals. The return value counts records, not numbers.
    const int count = Window_EnumMonitors(KVGetReal(args, 0), KVGetReal(args, 1), KVGetReal(args, 2),
                                          KVGetReal(args, 3), &list);
    // The list is flat, with WINDOW_MONITOR_RECORD_SIZE doubles for each record, hence the
    // multiplication. The array has to be filled before the list is freed below.
    Script_ReturnRealArray(result, list, count * WINDOW_MONITOR_RECORD_SIZE);
    if (list != nullptr) {
        // The list belongs to this function once it is returned, and it goes back through
        // MemoryManager rather than delete or free.
        MemoryManager::Free(list);
    }
}

BUILTIN_FUNCTION(F_WindowMinimise)
{
    Window_Minimise();
}

BUILTIN_FUNCTION(F_WindowRestore)
{
    Window_Restore();
}

BUILTIN_FUNCTION(F_WindowMouseGetX)
{
    SetNumber(result, Window_MouseGetX());
}

BUILTIN_FUNCTION(F_WindowMouseGetY)
{
    SetNumber(result, Window_MouseGetY());
}

BUILTIN_FUNCTION(F_WindowMouseSet)
{
    Window_SetMousePosition(KVGetInt32(args, 0), KVGetInt32(args, 1));
}

BUILTIN_FUNCTION(F_WindowMouseSetLocked)
{
    Window_SetMouseLocked(KVGetBool(args, 0));
}

// Answers with a boolean value, where the fullscreen and border getters answer with the numbers 1
// and 0.
BUILTIN_FUNCTION(F_WindowMouseGetLocked)
{
    RValue_SetBool(&result, Window_MouseGetLocked());
}

BUILTIN_FUNCTION(F_WindowMouseGetDeltaX)
{
    SetNumber(result, Window_MouseGetDeltaX());
}

BUILTIN_FUNCTION(F_WindowMouseGetDeltaY)
{
    SetNumber(result, Window_MouseGetDeltaY());
}

// Argument 0 picks the view and is passed on without a range check here.
BUILTIN_FUNCTION(F_WindowViewMouseGetX)
{
    SetNumber(result, Window_ViewMouseGetX(KVGetInt32(args, 0)));
}

BUILTIN_FUNCTION(F_WindowViewMouseGetY)
{
    SetNumber(result, Window_ViewMouseGetY(KVGetInt32(args, 0)));
}

// Takes no view argument, unlike the single-view getters above: the position comes from the window
// code for the fixed mouse device.
BUILTIN_FUNCTION(F_WindowViewsMouseGetX)
{
    SetNumber(result, Window_GetMouseRoomX(kMouseDevice));
}

BUILTIN_FUNCTION(F_WindowViewsMouseGetY)
{
    SetNumber(result, Window_GetMouseRoomY(kMouseDevice));
}

BUILTIN_FUNCTION(F_MakeColourRGB)
{
    const uint32_t colour = Colour_MakeRGB(KVGetInt32(args, 0), KVGetInt32(args, 1), KVGetInt32(args, 2));
    // The cast keeps the bits and makes the number signed; a colour of 24 bits or fewer comes out
    // unchanged.
    SetNumber(result, static_cast<int32_t>(colour));
}

BUILTIN_FUNCTION(F_MakeColourHSV)
{
    // The three floats pass through ColourHSV_Make first, and the conversion uses the fields it
    // returns rather than the raw arguments.
    const ColourHSV hsv = ColourHSV_Make(KVGetFloat(args, 0), KVGetFloat(args, 1), KVGetFloat(args, 2));
    SetNumber(result, Colour_HSVToRGB(hsv.h, hsv.s, hsv.v));
}

BUILTIN_FUNCTION(F_ColourGetRed)
{
    SetNumber(result, Colour_GetRed(ColourArg(args, 0)));
}

BUILTIN_FUNCTION(F_ColourGetGreen)
{
    SetNumber(result, Colour_GetGreen(ColourArg(args, 0)));
}

BUILTIN_FUNCTION(F_ColourGetBlue)
{
    SetNumber(result, Colour_GetBlue(ColourArg(args, 0)));
}

// Hue, saturation and value are returned as the conversion gives them, with no rescaling here.
BUILTIN_FUNCTION(F_ColourGetHue)
{
    SetNumber(result, HsvOf(args).h);
}

BUILTIN_FUNCTION(F_ColourGetSaturation)
{
    SetNumber(result, HsvOf(args).s);
}

BUILTIN_FUNCTION(F_ColourGetValue)
{
    SetNumber(result, HsvOf(args).v);
}

// The two colours keep their order and the third argument is the float that weighs them; it is not
// clamped here.
BUILTIN_FUNCTION(F_MergeColour)
{
    SetNumber(result, Colour_Merge(ColourArg(args, 0), ColourArg(args, 1), KVGetFloat(args, 2)));
}

// A plain switch that writes no result.
BUILTIN_FUNCTION(F_ShaderEnableCornerId)
{
    GR_SetCornerIdsEnabled(KVGetBool(args, 0));
}

// Lets a script leave mouse input to the overlay when the overlay wants it; the keyboard question
// below works the same way.
BUILTIN_FUNCTION(F_IsMouseOverDebugOverlay)
{
    RValue_SetBool(&result, DebugOverlay_WantsMouse());
}

BUILTIN_FUNCTION(F_IsKeyboardUsedDebugOverlay)
{
    RValue_SetBool(&result, DebugOverlay_WantsKeyboard());
}
