// The interaction family of built-ins: message and question dialogs, high scores, keyboard and mouse.
#include "Files/Function/Function_Interaction.h"

#include "Files/Code/Script.h"
#include "Files/IO/InputBuiltins.h"

namespace {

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
    // keyboard_set_map (2), keyboard_get_map (1), keyboard_unset_map (0), keyboard_check (1),
    // keyboard_check_pressed (1), keyboard_check_released (1)
    {"keyboard_check_direct", &F_KeyboardCheckDirect, 1},
    {"mouse_check_button", &F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", &F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", &F_MouseCheckButtonReleased, 1},
    // mouse_wheel_up (0), mouse_wheel_down (0)
    {"keyboard_virtual_show", &F_KeyboardVirtualShow, 4},
    {"keyboard_virtual_hide", &F_KeyboardVirtualHide, 0},
    {"keyboard_virtual_status", &F_KeyboardVirtualStatus, 0},
    {"keyboard_virtual_height", &F_KeyboardVirtualHeight, 0},
    // keyboard_virtual_set_position (2), keyboard_clear (1), mouse_clear (1), io_clear (0),
    // device_mouse_dbclick_enable (0), browser_input_capture (1)
};

}  // namespace

void Function_Interaction_Register()
{
    Function_AddTable(kInteractionBuiltins);
}
