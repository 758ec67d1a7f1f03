// The compiled game: its functions, its stack-trace head and the filler of the loader's descriptor.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

struct KVCGameDescriptor;

// One stack-trace frame of a compiled function, living among its locals.
using KVCStackFrame = StackTraceFrame;

// Head of the compiled frames (null while no compiled function runs); the descriptor hands its
// address to the runner.
extern KVCStackFrame* KVC_StackTraceHead;

// Rows of the script table, in code-index order.
enum KVCGameRow : int32_t {
    KVC_ROW_SCR_ENUMS = 0,
    KVC_ROW_SCR_RC4 = 1,
    KVC_ROW_RC4 = 2,
    KVC_ROW_STRING_TO_BYTES = 3,
    KVC_ROW_BYTES_TO_STRING = 4,
    KVC_ROW_MANAGER_CREATE = 5,
    KVC_ROW_GENERATE_ROOM = 6,
    KVC_ROW_MANAGER_STEP = 7,
    KVC_ROW_MANAGER_DRAW_GUI = 8,
    KVC_ROW_PLAYER_CREATE = 9,
    KVC_ROW_PLAYER_STEP = 10,
    KVC_ROW_COUNT = 11,
};

// Ids that script rows' id records hold until the loader binds them: this base plus the row.
constexpr int32_t KVC_SCRIPT_ID_PRESET_BASE = 100000;

// Writes every field of the descriptor (the game's tables, counts and head address), resets the
// tables' ids to their unbound values and makes the game's string constants on the first call.
void KVC_FillGameDescriptor(KVCGameDescriptor* descriptor);

// Releases the string constants (at shutdown); the next fill makes them again.
void KVC_ReleaseGameConstants();

// The script table's rows (name, function, id record), KVC_ROW_COUNT of them.
const KVCScriptEntry* KVC_GetScriptTable();

// Global scripts.
RValue& tdl_GlobalScript_scr_Enums(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& tdl_GlobalScript_scr_RC4(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
// rc4 (key, data): a new array of int64 values, data xor the RC4 keystream of the key's codes.
RValue& tdl_Script_rc4(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
// string_to_bytes (text): a new array of the text's character codes.
RValue& tdl_Script_string_to_bytes(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
// bytes_to_string (array): a new text of the array's character codes.
RValue& tdl_Script_bytes_to_string(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

// The manager's events and its scenery function (stored in its variable generate_room; "@" in the
// row's name is "_40_" here).
void tdl_Object_obj_GameManager_Create_0(CInstance* self, CInstance* other);
RValue& tdl_Script_anon_40_682_40_tdl_Object_obj_GameManager_Create_0(CInstance* self, CInstance* other,
                                                                       RValue& result, int argc, RValue** args);
void tdl_Object_obj_GameManager_Step_0(CInstance* self, CInstance* other);
void tdl_Object_obj_GameManager_Draw_64(CInstance* self, CInstance* other);
// The player's events.
void tdl_Object_obj_Player_Create_0(CInstance* self, CInstance* other);
void tdl_Object_obj_Player_Step_0(CInstance* self, CInstance* other);

// The game's stored test values, written at build time: the multiplier, the target that the packed
// winning path times the multiplier gives (modulo 2^64), and the enciphered message with its length.
int64_t KVC_GetGameMultiplier();
int64_t KVC_GetGameTarget();
const int64_t* KVC_GetEncryptedFlag(int32_t* count);
