// The compiled game's code rows by name, shared by the game's tables and the data-file generator.
#pragma once

// Row n of the compiled code is code entry n of the game's data file; the runner binds the game's
// tables only to a file whose code entries are exactly these names, in this order.
inline constexpr const char* KVC_GAME_ROW_NAMES[] = {
    "tdl_GlobalScript_scr_Enums",
    "tdl_GlobalScript_scr_RC4",
    "tdl_Script_rc4",
    "tdl_Script_string_to_bytes",
    "tdl_Script_bytes_to_string",
    "tdl_Object_obj_GameManager_Create_0",
    "tdl_Script_anon@682@tdl_Object_obj_GameManager_Create_0",
    "tdl_Object_obj_GameManager_Step_0",
    "tdl_Object_obj_GameManager_Draw_64",
    "tdl_Object_obj_Player_Create_0",
    "tdl_Object_obj_Player_Step_0",
};
