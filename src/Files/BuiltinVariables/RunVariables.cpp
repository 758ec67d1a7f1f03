// Getters and setters of the game-wide variables: constants, game and folders, input, score and captions, time, events, errors, graphics.
#include "Files/BuiltinVariables/RunVariables.h"

#include <cstring>

#include "Files/Font/CFontTD.h"
#include "Files/Run/TimeSource/Date.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/PointHelpers.h"
#include "Files/Base/LoadSave.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Object/CEvent.h"
#include "Files/Platform/PlatformPaths.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunLoop.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/AudioBusStruct.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/Support_Various.h"
#include "Files/Support/UTF8.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/BuiltinVariables/VariableConvert.h"
#include "Platform/MemoryManager.h"

namespace {

// Reads on device 0: the mouse and keyboard of the window.
constexpr int INPUT_DEVICE = 0;
// The sample counts display_aa sums: the mask holds each supported count as its own bit.
constexpr uint32_t MULTISAMPLE_COUNTS = 2 | 4 | 8 | 16;
constexpr int64_t MICROSECONDS_PER_MILLISECOND = 1000;
// Bits of the constants, so that they do not depend on how the compiler spells them.
constexpr uint64_t QUIET_NAN_BITS = 0x7FF8000000000000ull;
// The exponent bits are set and the fraction is zero, which is positive infinity; the NaN above
// differs by the top fraction bit alone.
constexpr uint64_t INFINITY_BITS = 0x7FF0000000000000ull;
// Has each bit set, so scripts can tell this pointer from the null one.
constexpr uintptr_t POINTER_INVALID_BITS = ~static_cast<uintptr_t>(0);

// The result is true in each case, so a getter can be written as a single return expression. Whole
// numbers widen to double in the call.
bool ReturnReal(RValue* out, double value)
{
    RValue_SetReal(out, value);
    return true;
}

// The bit pattern is copied, not converted: a cast of 0x7FF8000000000000 would give a number near
// 9.22e18 instead of NaN.
bool ReturnBits(RValue* out, uint64_t bits)
{
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return ReturnReal(out, value);
}

// Folders always end with a separator: '\' is appended to a copy that has none.
bool ReturnFolder(RValue* out, const char* folder)
{
    // A null folder counts as empty, and both end up as the separator alone.
    const size_t length = folder != nullptr ? std::strlen(folder) : 0;
    // The length is tested first, so the last character is not looked up in an empty text.
    // "C:/game/" is returned as it stands, while "C:/game" becomes "C:/game\".
    if (length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\')) {
        RValue_SetString(out, folder);
        return true;
    }
    TextBuilder text;
    text.Append(folder != nullptr ? folder : "");
    text.Append("\\");
    RValue_SetString(out, text.Text());
    return true;
}

// Null is answered as undefined here, so a script can tell a folder that does not exist from a
// path; ReturnFolder alone would turn it into "\".
bool ReturnFolderOrUndefined(RValue* out, const char* folder)
{
    if (folder == nullptr) {
        RValue_SetUndefined(out);
        return true;
    }
    return ReturnFolder(out, folder);
}

// Captions take the text form of any value, so a number never passes as a string record.
bool StoreCaption(char** caption, RValue* value)
{
    // The address of the field is passed, not its text, so that Run_SetCaption can replace the
    // pointer the game values hold.
    Run_SetCaption(caption, KVGetString(value, 0));
    return true;
}

// A caption that was not set reads as an empty string, so scripts receive text in either case.
bool ReturnCaption(RValue* out, const char* caption)
{
    RValue_SetString(out, caption != nullptr ? caption : "");
    return true;
}

// The member pointer picks the field, so one body serves the calendar getters. The clock is read
// anew on each call: a script that reads hour and minute in two steps can get them from different
// moments.
bool ReturnTimeField(RValue* out, int tm::*field, int offset)
{
    const tm now = Date_GetCurrentTime();
    return ReturnReal(out, now.*field + offset);
}

}  // namespace

// Instance-block variables that do not depend on the instance.

VARIABLE_GETTER(GV_AsyncLoad)
{
    // The slot is read at the time of the call, so the reference names the map that is in it now;
    // a script that keeps the value keeps that map's number, not the slot.
    RValue_SetRef(out, DS_TAG_MAP, *Async_LoadSlot());
    return true;
}
VARIABLE_GETTER(GV_EventData)
{
    RValue_SetRef(out, DS_TAG_MAP, *Run_EventDataSlot());
    return true;
}
// Bits outside the mask are dropped, among them the one for a single sample. A device mask of 23
// (1 + 2 + 4 + 16) is answered as 22.
VARIABLE_GETTER(GV_DisplayAa) { return ReturnReal(out, GR_D3D_Device().multisampleMask & MULTISAMPLE_COUNTS); }
// Taken from the stored field of the run clock and not measured here, so repeated reads agree
// until that field is updated.
VARIABLE_GETTER(GV_DeltaTime) { return ReturnReal(out, static_cast<double>(Run_GetClock().deltaTime)); }
VARIABLE_GETTER(GV_WebglEnabled) { return ReturnReal(out, 1.0); }

// Constants.

VARIABLE_GETTER(GV_DebugMode) { return ReturnReal(out, GameHeader_Get().debuggerDisabled ? 0.0 : 1.0); }
VARIABLE_GETTER(GV_PointerInvalid)
{
    RValue_SetPtr(out, reinterpret_cast<void*>(POINTER_INVALID_BITS));
    return true;
}
VARIABLE_GETTER(GV_PointerNull)
{
    RValue_SetPtr(out, nullptr);
    return true;
}
VARIABLE_GETTER(GV_Undefined)
{
    RValue_SetUndefined(out);
    return true;
}
VARIABLE_GETTER(GV_NaN) { return ReturnBits(out, QUIET_NAN_BITS); }
VARIABLE_GETTER(GV_Infinity) { return ReturnBits(out, INFINITY_BITS); }

// Score, lives and health: the no-more events run when the value crosses from above 0 to 0 or below.

VARIABLE_GETTER(GV_Score) { return ReturnReal(out, Run_GetGameValues().score); }
VARIABLE_SETTER(SV_Score)
{
    // Rounded to the nearest integer with ties to even: 2.5 is stored as 2 and 3.5 as 4. Unlike
    // lives and health, the score starts no event.
    Run_GetGameValues().score = Variable_ToInt32(value);
    return true;
}
VARIABLE_GETTER(GV_Lives) { return ReturnReal(out, Run_GetGameValues().lives); }
VARIABLE_SETTER(SV_Lives)
{
    RunGameValues& values = Run_GetGameValues();
    // The old value has to be read before the assignment, because the crossing test below needs
    // both.
    const double before = values.lives;
    values.lives = Variable_ToInt32(value);
    // The new value is stored before the event runs, so event code reads it. Going from 1 to 0
    // starts the event; going from 0 to -1 does not. Event code that assigns lives enters this
    // setter again.
    if (before > 0.0 && values.lives <= 0.0) {
        PerformEventAll(EVENT_OTHER, EVENT_OTHER_NO_MORE_LIVES);
    }
    return true;
}
VARIABLE_GETTER(GV_Health) { return ReturnReal(out, Run_GetGameValues().health); }
VARIABLE_SETTER(SV_Health)
{
    RunGameValues& values = Run_GetGameValues();
    const double before = values.health;
    // Health is not rounded, unlike lives: from 1, a new value of 0.4 is still above 0 and starts
    // no event, where lives would round to 0 and start one. NaN fails both comparisons and starts
    // none either.
    values.health = Variable_ToNumber(value);
    if (before > 0.0 && values.health <= 0.0) {
        PerformEventAll(EVENT_OTHER, EVENT_OTHER_NO_MORE_HEALTH);
    }
    return true;
}
VARIABLE_GETTER(GV_ShowScore) { return ReturnReal(out, Run_GetGameValues().showScore ? 1.0 : 0.0); }
VARIABLE_SETTER(SV_ShowScore)
{
    // The flag is rounded and must then be above 0: 0.6 turns the display on, while 0.5 and
    // negative numbers turn it off.
    Run_GetGameValues().showScore = Variable_FlagB(value);
    // Records that the game made its own choice, even when it assigns the value already held.
    // Lives and health keep no such mark.
    Run_GetGameValues().showScoreAssigned = true;
    return true;
}
VARIABLE_GETTER(GV_ShowLives) { return ReturnReal(out, Run_GetGameValues().showLives ? 1.0 : 0.0); }
VARIABLE_SETTER(SV_ShowLives)
{
    Run_GetGameValues().showLives = Variable_FlagB(value);
    return true;
}
VARIABLE_GETTER(GV_ShowHealth) { return ReturnReal(out, Run_GetGameValues().showHealth ? 1.0 : 0.0); }
VARIABLE_SETTER(SV_ShowHealth)
{
    Run_GetGameValues().showHealth = Variable_FlagB(value);
    return true;
}
VARIABLE_GETTER(GV_CaptionScore) { return ReturnCaption(out, Run_GetGameValues().captionScore); }
VARIABLE_SETTER(SV_CaptionScore) { return StoreCaption(&Run_GetGameValues().captionScore, value); }
VARIABLE_GETTER(GV_CaptionLives) { return ReturnCaption(out, Run_GetGameValues().captionLives); }
VARIABLE_SETTER(SV_CaptionLives) { return StoreCaption(&Run_GetGameValues().captionLives, value); }
VARIABLE_GETTER(GV_CaptionHealth) { return ReturnCaption(out, Run_GetGameValues().captionHealth); }
VARIABLE_SETTER(SV_CaptionHealth) { return StoreCaption(&Run_GetGameValues().captionHealth, value); }

// The game and its folders.

VARIABLE_GETTER(GV_GameId) { return ReturnReal(out, Run_GetGameValues().gameId); }
VARIABLE_GETTER(GV_GameDisplayName)
{
    RValue_SetString(out, GameHeader_DisplayName());
    return true;
}
VARIABLE_GETTER(GV_GameProjectName)
{
    // A header without a project name is answered with an empty string instead of a null text.
    const char* name = GameHeader_Get().gameName;
    RValue_SetString(out, name != nullptr ? name : "");
    return true;
}
VARIABLE_GETTER(GV_GameSaveId) { return ReturnFolder(out, Win32_GetSavePrePend()); }
VARIABLE_GETTER(GV_WorkingDirectory) { return ReturnFolder(out, LoadSave_GetWorkingDirectory()); }
// Temp and cache folders may be null, and then read as undefined; the save and working folders go
// through ReturnFolder and always give a string.
VARIABLE_GETTER(GV_TempDirectory) { return ReturnFolderOrUndefined(out, Support_GetTempDirectory()); }
VARIABLE_GETTER(GV_CacheDirectory) { return ReturnFolderOrUndefined(out, Support_GetCacheDirectory()); }
VARIABLE_GETTER(GV_ProgramDirectory)
{
    // The returned block belongs to this getter. It must outlive the ReturnFolder call, which
    // reads it, and is freed right after.
    char* folder = Filename_GetDirectory(Win32_GetProgramPath(), true);
    ReturnFolder(out, folder);
    MEMORY_FREE(folder);
    return true;
}

// Input on device 0.

VARIABLE_GETTER(GV_MouseX)
{
    // An instance with this flag gets the window position converted to GUI coordinates. Anyone
    // else, including code that runs without an instance, gets the position in the room.
    if (self != nullptr && self->HasFlag(INSTANCE_FLAG_ON_UI_LAYER_KIND4)) {
        return ReturnReal(out, GUI_WindowToGUIX(static_cast<float>(IO_GetMouseX()), static_cast<float>(IO_GetMouseY())));
    }
    return ReturnReal(out, Window_GetMouseRoomX(INPUT_DEVICE));
}
VARIABLE_GETTER(GV_MouseY)
{
    // The same choice as for mouse_x, so that both coordinates of one instance belong to the same
    // space. The conversion takes the full window position for either axis.
    if (self != nullptr && self->HasFlag(INSTANCE_FLAG_ON_UI_LAYER_KIND4)) {
        return ReturnReal(out, GUI_WindowToGUIY(static_cast<float>(IO_GetMouseX()), static_cast<float>(IO_GetMouseY())));
    }
    return ReturnReal(out, Window_GetMouseRoomY(INPUT_DEVICE));
}
VARIABLE_GETTER(GV_MouseButton) { return ReturnReal(out, IO_GetMouseButton(INPUT_DEVICE)); }
VARIABLE_SETTER(SV_MouseButton)
{
    // The value comes first and the device second; both are integers, so a swapped call would
    // still compile.
    IO_SetMouseButton(Variable_ToInt32(value), INPUT_DEVICE);
    return true;
}
VARIABLE_GETTER(GV_MouseLastbutton) { return ReturnReal(out, IO_GetMouseLastButton(INPUT_DEVICE)); }
VARIABLE_SETTER(SV_MouseLastbutton)
{
    IO_SetMouseLastButton(Variable_ToInt32(value), INPUT_DEVICE);
    return true;
}
VARIABLE_GETTER(GV_KeyboardKey) { return ReturnReal(out, IO_GetCurrentKey()); }
VARIABLE_SETTER(SV_KeyboardKey)
{
    IO_SetCurrentKey(Variable_ToInt32(value));
    return true;
}
VARIABLE_GETTER(GV_KeyboardLastkey) { return ReturnReal(out, IO_GetLastKey()); }
VARIABLE_SETTER(SV_KeyboardLastkey)
{
    IO_SetLastKey(Variable_ToInt32(value));
    return true;
}
// A stored byte that is negative came from a multi-byte character: it is handed back as that byte.
VARIABLE_GETTER(GV_KeyboardLastchar)
{
    const int character = IO_GetLastChar();
    // Room for the four bytes of the longest UTF-8 character and a terminator. The zero fill ends
    // the text in both branches.
    char text[5] = {};
    if (character < 0) {
        // A stored -61 gives the single byte 0xC3, whereas 233 goes through the encoder and gives
        // the two bytes 0xC3 0xA9.
        text[0] = static_cast<char>(character);
    } else {
        UTF8_EncodeChar(reinterpret_cast<unsigned char*>(text), static_cast<uint32_t>(character));
    }
    RValue_SetString(out, text);
    return true;
}
VARIABLE_SETTER(SV_KeyboardLastchar)
{
    // Other kinds and empty strings are ignored and leave the last character as it was, yet the
    // assignment still counts as a success.
    const char* text = value->Kind() == KIND_STRING ? RValue_StringText(value) : nullptr;
    if (text != nullptr && text[0] != '\0') {
        // The signed cast makes bytes from 0x80 up negative, which is how the getter recognises
        // them: 0xC3 is stored as -61. Only the first byte of the text is kept.
        IO_SetLastChar(static_cast<int8_t>(text[0]));
    }
    return true;
}
VARIABLE_GETTER(GV_KeyboardString)
{
    RValue_SetString(out, IO_GetKeyboardString());
    return true;
}
VARIABLE_SETTER(SV_KeyboardString)
{
    // A value that is no string is passed on as null, so the call is made for any kind, unlike the
    // last-character setter.
    IO_SetKeyboardString(value->Kind() == KIND_STRING ? RValue_StringText(value) : nullptr);
    return true;
}
VARIABLE_GETTER(GV_CursorSprite) { return ReturnReal(out, Run_GetGameValues().cursorSprite); }
VARIABLE_SETTER(SV_CursorSprite)
{
    Run_GetGameValues().cursorSprite = Variable_ToInt32(value);
    return true;
}

// Time.

VARIABLE_GETTER(GV_Fps) { return ReturnReal(out, Run_GetClock().fps); }
VARIABLE_GETTER(GV_FpsReal) { return ReturnReal(out, DebugView_RealFPS()); }
VARIABLE_GETTER(GV_CurrentTime)
{
    // The division is done on integers, so the fraction is dropped before the conversion: 1999
    // microseconds read as 1.
    return ReturnReal(out, static_cast<double>(Time_GetMicroseconds() / MICROSECONDS_PER_MILLISECOND));
}
// The C library counts years from 1900, so a stored 100 is answered as 2000.
VARIABLE_GETTER(GV_CurrentYear) { return ReturnTimeField(out, &tm::tm_year, 1900); }
// The C library counts months from 0, so January is stored as 0 and answered as 1.
VARIABLE_GETTER(GV_CurrentMonth) { return ReturnTimeField(out, &tm::tm_mon, 1); }
VARIABLE_GETTER(GV_CurrentDay) { return ReturnTimeField(out, &tm::tm_mday, 0); }
// Passed on unshifted: 0 is Sunday and 6 is Saturday.
VARIABLE_GETTER(GV_CurrentWeekday) { return ReturnTimeField(out, &tm::tm_wday, 0); }
VARIABLE_GETTER(GV_CurrentHour) { return ReturnTimeField(out, &tm::tm_hour, 0); }
VARIABLE_GETTER(GV_CurrentMinute) { return ReturnTimeField(out, &tm::tm_min, 0); }
VARIABLE_GETTER(GV_CurrentSecond) { return ReturnTimeField(out, &tm::tm_sec, 0); }

// Events and errors.

VARIABLE_GETTER(GV_EventType) { return ReturnReal(out, Event_GetCurrent().type); }
VARIABLE_GETTER(GV_EventNumber) { return ReturnReal(out, Event_GetCurrent().subtype); }
VARIABLE_GETTER(GV_EventObject)
{
    // The object index is answered as a tagged reference, while the event's type and number are
    // plain reals.
    RValue_SetRef(out, VARIABLE_TAG_OBJECT, Event_GetCurrent().objectIndex);
    return true;
}
// The run loop keeps no action number.
VARIABLE_GETTER(GV_EventAction) { return ReturnReal(out, 0.0); }
VARIABLE_GETTER(GV_ErrorOccurred) { return ReturnReal(out, Error_HasOccurred() ? 1.0 : 0.0); }
// By the number rule: a string's payload is never read as a real.
VARIABLE_SETTER(SV_ErrorOccurred)
{
    // The limit itself counts as true here: 0.5 sets the flag, whereas the shared flag rules B and
    // C take 0.5 as false.
    Error_SetOccurred(Variable_ToNumber(value) >= 0.5);
    return true;
}
VARIABLE_GETTER(GV_ErrorLast)
{
    Error_GetLastText(out);
    return true;
}
VARIABLE_SETTER(SV_ErrorLast)
{
    // Any value is taken in its text form, as the captions are, so a number is stored as its
    // digits.
    Error_SetLastText(KVGetString(value, 0));
    return true;
}

// Graphics and audio.

VARIABLE_GETTER(GV_ApplicationSurface)
{
    RValue_SetRef(out, kRefSurface, GR_ApplicationSurface_Get()->id);
    return true;
}
VARIABLE_GETTER(GV_FontTexturePageSize)
{
    // Answered as a 64-bit integer, not as a real like most numbers here.
    RValue_SetInt64(out, Font_GetTexturePageSize());
    return true;
}
VARIABLE_SETTER(SV_FontTexturePageSize)
{
    Font_SetTexturePageSize(KVGetInt32(value, 0));
    return true;
}
// Undefined while audio is not running: there is no main bus then.
VARIABLE_GETTER(GV_AudioBusMain)
{
    // The bus is looked up at each read, so the answer follows audio being started or stopped.
    if (AudioBusStruct* bus = AudioBus_GetMain()) {
        RValue_SetObject(out, bus);
    } else {
        RValue_SetUndefined(out);
    }
    return true;
}
