// The interaction family of built-ins: message and question dialogs, high scores, keyboard and mouse.
#include "Files/Builtins/InteractionFamily.h"

#include "Files/Builtins/DialogBuiltins.h"
#include "Files/Builtins/HighscoreBuiltins.h"
#include "Files/Builtins/KeyboardBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/IO/Builtins/InputBuiltins.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Runner/GameHeader.h"

namespace {

// Binds script names for dialogs, high scores, file pickers, keyboard and mouse to the C++
// handlers that carry them out. Each row gives the script name, the handler and the declared
// argument count. Function_Interaction_Register sets the window caption and then hands over the
// table, after which a script call goes to the handler its row names. Handlers such as
// F_KeyboardCheck read args[0] without looking at argc, so a row's count has to cover what its
// handler reads. A handler that does test argc can declare fewer, as device_mouse_dbclick_enable
// does with 0.
constexpr BuiltinEntry kInteractionBuiltins[] = {
    {"show_message", &F_ShowMessage, 1},
    {"show_question", &F_ShowQuestion, 1},
    {"show_message_async", &F_ShowMessageAsync, 1},
    {"show_question_async", &F_ShowQuestionAsync, 1},
    {"show_error", &F_ShowError, 2},
    {"show_info", &F_ShowInfo, 0},
    {"load_info", &F_LoadInfo, 1},
    {"highscore_clear", &F_HighscoreClear, 0},
    {"highscore_add", &F_HighscoreAdd, 2},
    {"highscore_value", &F_HighscoreValue, 1},
    {"highscore_name", &F_HighscoreName, 1},
    {"draw_highscore", &F_DrawHighscore, 4},
    {"get_integer", &F_GetInteger, 2},
    {"get_integer_async", &F_GetIntegerAsync, 2},
    {"get_string", &F_GetString, 2},
    {"get_string_async", &F_GetStringAsync, 2},
    {"get_login_async", &F_GetLoginAsync, 2},
    {"get_open_filename", &F_GetOpenFilename, 2},
    {"get_save_filename", &F_GetSaveFilename, 2},
    {"get_open_filename_ext", &F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", &F_GetSaveFilenameExt, 4},
    {"keyboard_get_numlock", &F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", &F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", &F_KeyboardKeyPress, 1},
    {"keyboard_key_release", &F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", &F_KeyboardSetMap, 2},
    {"keyboard_get_map", &F_KeyboardGetMap, 1},
    {"keyboard_unset_map", &F_KeyboardUnsetMap, 0},
    {"keyboard_check", &F_KeyboardCheck, 1},
    {"keyboard_check_pressed", &F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", &F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", &F_KeyboardCheckDirect, 1},
    {"mouse_check_button", &F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", &F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", &F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", &F_MouseWheelUp, 0},
    {"mouse_wheel_down", &F_MouseWheelDown, 0},
    {"keyboard_virtual_show", &F_KeyboardVirtualShow, 4},
    {"keyboard_virtual_hide", &F_KeyboardVirtualHide, 0},
    {"keyboard_virtual_status", &F_KeyboardVirtualStatus, 0},
    {"keyboard_virtual_height", &F_KeyboardVirtualHeight, 0},
    {"keyboard_virtual_set_position", &F_KeyboardVirtualSetPosition, 2},
    {"keyboard_clear", &F_KeyboardClear, 1},
    {"mouse_clear", &F_MouseClear, 1},
    {"io_clear", &F_IOClear, 0},
    {"device_mouse_dbclick_enable", &F_DeviceMouseDbclickEnable, 0},
    {"browser_input_capture", &F_BrowserInputCapture, 1},
};

}  // namespace

// Reads the display name once, while registering, so the game header has to hold its final name
// before this runs; a name set later does not reach the caption from here.
void Function_Interaction_Register()
{
    // The dialogs take the caption as their title.
    Window_SetCaption(GameHeader_DisplayName(), false);
    // No count is passed and the table has no end row, so its length has to come from the array
    // type; a new row needs no other change here.
    Function_AddTable(kInteractionBuiltins);
}
