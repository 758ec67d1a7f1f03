// The interaction family of built-ins: message and question dialogs, high scores, keyboard and mouse.
#include "Files/Function/Function_Interaction.h"

#include "Files/Code/Script.h"
#include "Files/Function/KeyboardBuiltins.h"
#include "Files/IO/InputBuiltins.h"
#include "Files/IO/WindowState.h"
#include "Files/Runner/GameHeader.h"

namespace {

// Puts the keyboard, mouse and virtual keyboard built-ins within reach of scripts and sets the
// window caption on the way. Each row joins a script name to a function declared in the keyboard
// or input headers, with the argument count a call is declared to take. No input is read here: the
// functions do their work when a script calls them.
constexpr BuiltinEntry kInteractionBuiltins[] = {
    // show_message (1), show_question (1), show_message_async (1), show_question_async (1),
    // show_error (2), show_info (0), load_info (1), highscore_clear (0), highscore_add (2),
    // highscore_value (1), highscore_name (1), draw_highscore (4), get_integer (2),
    // get_integer_async (2), get_string (2), get_string_async (2), get_login_async (2),
    // get_open_filename (2), get_save_filename (2), get_open_filename_ext (4), get_save_filename_ext (4)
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

// The display name is read during this call, so the game header must be filled in before the
// family is registered.
void Function_Interaction_Register()
{
    // The dialogs take the caption as their title.
    Window_SetCaption(GameHeader_DisplayName(), false);
    // The table goes over without a count and has no end marker, so its length comes from the
    // array's type: a new row needs no change here. Its place does matter, as a row put in the
    // middle moves those behind it: a row added before keyboard_set_numlock, now at index 1,
    // pushes it to 2.
    Function_AddTable(kInteractionBuiltins);
}
