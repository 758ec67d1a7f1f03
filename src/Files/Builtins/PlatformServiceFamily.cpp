// The platform-service families of built-ins: device, OS, virtual keys, digests and the names of other targets.
#include "Files/Builtins/PlatformServiceFamily.h"

#include "Files/Builtins/CloudBuiltins.h"
#include "Files/Builtins/DeviceBuiltins.h"
#include "Files/Builtins/DigestBuiltins.h"
#include "Files/Builtins/OSInfoBuiltins.h"
#include "Files/Builtins/TargetNameBuiltins.h"
#include "Files/Builtins/UrlBuiltins.h"
#include "Files/Builtins/VideoBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/IO/InputRecorder.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/Platform/PlatformHooks.h"

namespace {

// url_get_domain: pages are never served here, so the game's domain is the loopback host.
constexpr const char* kLocalDomain = "localhost";

// Shared by table rows whose declared argument counts differ, so it must not read args. Tilt,
// keypad and permission queries all get their fixed 0 from here.
BUILTIN_FUNCTION(F_AnswerZero)
{
    RValue_SetReal(&result, 0.0);
}

// Like F_AnswerZero, this depends on neither the caller nor the arguments.
BUILTIN_FUNCTION(F_AnswerOne)
{
    RValue_SetReal(&result, 1.0);
}

// Answers with a real string value, so a script that expects text from the call does not receive a
// number or undefined.
BUILTIN_FUNCTION(F_AnswerEmptyText)
{
    RValue_SetString(&result, "");
}

BUILTIN_FUNCTION(F_UrlGetDomain)
{
    RValue_SetString(&result, kLocalDomain);
}

// The rating page and the power-save switch are the platform's (empty here); orientation locks do
// nothing. The arguments are still read for their checks.
BUILTIN_FUNCTION(F_ShopLeaveRating)
{
    Platform_LeaveRating(KVGetString(args, 0), KVGetString(args, 1), KVGetString(args, 2), KVGetString(args, 3));
}

BUILTIN_FUNCTION(F_OsPowersaveEnable)
{
    Platform_SetPowerSave(KVGetBool(args, 0));
}

BUILTIN_FUNCTION(F_OsSetOrientationLock)
{
    // Both values are read and discarded; the call then answers 0 whatever they were.
    KVGetBool(args, 0);
    KVGetBool(args, 1);
    RValue_SetReal(&result, 0.0);
}

BUILTIN_FUNCTION(F_DebugInputRecord)
{
    InputRecorder_Start(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_DebugInputSave)
{
    InputRecorder_Save(KVGetString(args, 0));
}

BUILTIN_FUNCTION(F_DebugInputPlayback)
{
    // The recording is loaded before playback starts, since Play is given no file name and has to
    // work on what Load brought in.
    InputRecorder_Load(KVGetString(args, 0));
    InputRecorder_Play();
}

// Claims a free record in the fixed key table and answers with a handle, or with -1 when no record
// is free. The arguments are read before the search, so the table is not touched until they have
// all been converted.
BUILTIN_FUNCTION(F_VirtualKeyAdd)
{
    const int32_t x = KVGetInt32(args, 0);
    const int32_t y = KVGetInt32(args, 1);
    const int32_t width = KVGetInt32(args, 2);
    const int32_t height = KVGetInt32(args, 3);
    const int32_t key = KVGetInt32(args, 4);
    const int32_t index = VirtualKey_FindFree();
    if (index < 0) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    VirtualKeyRecord& record = VirtualKey_GetTable().records[index];
    record.left = x;
    record.top = y;
    record.width = width;
    record.height = height;
    // The far edges are stored beside the size, so code that changes a position or size must
    // update both. A key at x = 10 with a width of 50 gets right = 60.
    record.right = x + width;
    record.bottom = y + height;
    record.keyCode = key;
    record.mouseButton = 0;
    // Assigned rather than combined with the old flags, so a reused record loses its earlier shown
    // mark and the new key stays hidden until virtual_key_show is called.
    record.flags = VIRTUAL_KEY_IN_USE;
    // Handles are one-based, so record index 0 becomes handle 1 and 0 is never a valid handle.
    // VirtualKeyFromHandle takes the 1 off again.
    RValue_SetReal(&result, static_cast<double>(record.index) + 1.0);
}

// The record a handle names, or null after the run-time error.
VirtualKeyRecord* VirtualKeyFromHandle(RValue* args)
{
    // With a table count of 8, handle 8 gives index 7 and is accepted, while 9 gives 8 and is
    // refused. Handle 0 and the -1 of a failed add both turn negative and are refused too.
    const int32_t index = KVGetInt32(args, 0) - 1;
    VirtualKeyTable& table = VirtualKey_GetTable();
    if (index < 0 || index >= table.count) {
        VM_Error("Illegal virtual key handle");
        return nullptr;
    }
    // This points into the shared table, so changes made through it take effect on the key itself.
    return &table.records[index];
}

BUILTIN_FUNCTION(F_VirtualKeyDelete)
{
    // The lookup serves only as the range check; the deletion works by index, so the handle is
    // converted a second time.
    if (VirtualKeyFromHandle(args) != nullptr) {
        VirtualKey_Delete(KVGetInt32(args, 0) - 1);
    }
}

BUILTIN_FUNCTION(F_VirtualKeyShow)
{
    if (VirtualKeyRecord* record = VirtualKeyFromHandle(args)) {
        // The bit operation is done in int, hence the cast back to the 16-bit field. The other
        // flags are kept, and showing a key twice changes nothing.
        record->flags = static_cast<uint16_t>(record->flags | VIRTUAL_KEY_SHOWN);
    }
}

BUILTIN_FUNCTION(F_VirtualKeyHide)
{
    if (VirtualKeyRecord* record = VirtualKeyFromHandle(args)) {
        // Only the shown bit is cleared. The in-use bit survives, so a hidden key keeps its record
        // and its handle and can be shown again.
        record->flags = static_cast<uint16_t>(record->flags & ~VIRTUAL_KEY_SHOWN);
    }
}

// Each row gives the script name, the function behind it and its argument count, which must cover
// the highest args index the function reads: virtual_key_add reads args[4] and declares 5. Several
// names may share one function, as the two spellings of display_set_gui_maximise do, and the
// fixed-answer functions stand behind names that have no live value here.
constexpr BuiltinEntry kKavoBuiltins[] = {
    {"virtual_key_add", &F_VirtualKeyAdd, 5},
    {"virtual_key_delete", &F_VirtualKeyDelete, 1},
    {"virtual_key_show", &F_VirtualKeyShow, 1},
    {"virtual_key_hide", &F_VirtualKeyHide, 1},
    {"cloud_file_save", &F_CloudFileSave, 2},
    {"cloud_string_save", &F_CloudStringSave, 2},
    {"cloud_synchronise", &F_CloudSynchronise, 0},
    {"url_open", &F_UrlOpen, 1},
    {"url_open_ext", &F_UrlOpenExt, 2},
    {"url_open_full", &F_UrlOpenFull, 3},
    {"url_get_domain", &F_UrlGetDomain, 1},
    {"shop_leave_rating", &F_ShopLeaveRating, 4},
    {"get_timer", &F_GetTimer, 0},
    {"os_get_config", &F_OsGetConfig, 0},
    {"os_get_info", &F_OsGetInfo, 0},
    {"os_get_language", &F_OsGetLanguage, 0},
    {"os_get_region", &F_OsGetRegion, 0},
    {"os_request_permission", &F_AnswerZero, 1},
    {"os_check_permission", &F_AnswerZero, 1},
    {"code_is_compiled", &F_AnswerOne, 0},
    {"display_get_dpi_x", &F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", &F_DisplayGetDpiY, 0},
    {"display_set_gui_size", &F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", &F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", &F_DisplayGetGuiHeight, 0},
    {"display_set_gui_maximise", &F_DisplaySetGuiMaximise, 2},
    {"display_set_gui_maximize", &F_DisplaySetGuiMaximise, 2},
    {"Kavo_IsKeypadOpen", &F_AnswerZero, 0},
    {"device_is_keypad_open", &F_AnswerZero, 0},
    {"device_mouse_check_button", &F_DeviceMouseCheckButton, 2},
    {"device_mouse_check_button_pressed", &F_DeviceMouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", &F_DeviceMouseCheckButtonReleased, 2},
    {"device_mouse_x", &F_DeviceMouseX, 1},
    {"device_mouse_y", &F_DeviceMouseY, 1},
    {"device_mouse_raw_x", &F_DeviceMouseRawX, 1},
    {"device_mouse_raw_y", &F_DeviceMouseRawY, 1},
    {"device_mouse_x_to_gui", &F_DeviceMouseXToGui, 1},
    {"device_mouse_y_to_gui", &F_DeviceMouseYToGui, 1},
    {"device_get_tilt_x", &F_AnswerZero, 0},
    {"device_get_tilt_y", &F_AnswerZero, 0},
    {"device_get_tilt_z", &F_AnswerZero, 0},
    {"os_is_paused", &F_OsIsPaused, 0},
    {"window_has_focus", &F_WindowHasFocus, 0},
    {"base64_encode", &F_Base64Encode, 1},
    {"base64_decode", &F_Base64Decode, 1},
    {"md5_string_unicode", &F_Md5StringUnicode, 1},
    {"md5_string_utf8", &F_Md5StringUtf8, 1},
    {"md5_file", &F_Md5File, 1},
    {"sha1_string_unicode", &F_Sha1StringUnicode, 1},
    {"sha1_string_utf8", &F_Sha1StringUtf8, 1},
    {"sha1_file", &F_Sha1File, 1},
    {"os_is_network_connected", &F_OsIsNetworkConnected, 0},
    {"os_powersave_enable", &F_OsPowersaveEnable, 1},
    {"os_lock_orientation", &F_AnswerZero, 1},
    {"os_set_orientation_lock", &F_OsSetOrientationLock, 2},
    {"tdl_release_mode", &F_ReleaseMode, 1},
    {"application_surface_draw_enable", &F_ApplicationSurfaceDrawEnable, 1},
    {"application_surface_is_draw_enabled", &F_ApplicationSurfaceIsDrawEnabled, 0},
    {"application_get_position", &F_ApplicationGetPosition, 0},
    {"application_surface_enable", &F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", &F_ApplicationSurfaceIsEnabled, 0},
    {"extension_stubfunc_string", &F_AnswerEmptyText, 0},
    {"debug_input_record", &F_DebugInputRecord, 1},
    {"debug_input_save", &F_DebugInputSave, 1},
    {"debug_input_playback", &F_DebugInputPlayback, 1},
    {"video_open", &F_VideoOpen, 1},
    {"video_close", &F_VideoClose, 0},
    {"video_draw", &F_VideoDraw, 0},
    {"video_set_volume", &F_VideoSetVolume, 1},
    {"video_pause", &F_VideoPause, 0},
    {"video_resume", &F_VideoResume, 0},
    {"video_enable_loop", &F_VideoEnableLoop, 1},
    {"video_seek_to", &F_VideoSeekTo, 1},
    {"video_get_duration", &F_VideoGetDuration, 0},
    {"video_get_position", &F_VideoGetPosition, 0},
    {"video_get_status", &F_VideoGetStatus, 0},
    {"video_get_format", &F_VideoGetFormat, 0},
    {"video_is_looping", &F_VideoIsLooping, 0},
    {"video_get_volume", &F_VideoGetVolume, 0},
};

}  // namespace

// Registers the table above and then the names kept for other targets, so a built-in missing from
// the table has to be looked for in the target name set as well.
void Kavo_RegisterFunctions()
{
    Function_AddTable(kKavoBuiltins);
    Kavo_RegisterTargetNames();
}

// Adds only the Win8 names; the main table is registered by Kavo_RegisterFunctions and not
// repeated here.
void Win8_RegisterFunctions()
{
    Kavo_RegisterWin8Names();
}

void Platform_RegisterFunctions()
{
    // Nothing to register on this platform.
}
