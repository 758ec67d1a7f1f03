// The compiled game's tables, string constants and descriptor filler, and its empty global script.
#include "game/KVCGame.h"
#include "game/KVCGameRows.h"
#include "game/KVCGameTables.h"

#include "Files/Runner/GameDescriptor.h"
#include "Files/Support/Support_Assert.h"

#include <iterator>

// Supplies the runner with the compiled game: name tables, script rows, string constants and the
// stack-trace head, joined in one descriptor. Compiled functions index the tables by enum, while
// the loader writes the ids that those lookups yield, so table order and enum order must agree. A
// fill makes the strings if they are not made yet, then puts every id back to its unbound value,
// and only then hands out the pointers. Fill therefore comes before binding and before compiled
// code that reads a string constant; release ends the strings' life until another fill.
KVCStackFrame* KVC_StackTraceHead = nullptr;

// Shared by reference: KVC_Argument and KVC_ReadElement hand out its address with const cast away,
// so whoever receives it may read it but must not write through it.
const RValue g_KVCUndefined = RValue_MakeUndefined();

// Variable entries read -1 and function entries 0 until the loader binds them.
constexpr int32_t UNBOUND_VARIABLE_ID = -1;
constexpr int32_t UNBOUND_FUNCTION_ID = 0;

// Indexed by KVCVariable, so an entry's position is its meaning. The game's own variables take 0
// to 24 and the built-ins start at room_width, 25; a new game variable must go in before
// room_width here and in the enum.
KVCNameRef g_KVCVariableRefs[KVC_VAR_COUNT] = {
    {"bg_layer_id1", UNBOUND_VARIABLE_ID}, {"bg_layer_id2", UNBOUND_VARIABLE_ID},
    {"bg_layer_id3", UNBOUND_VARIABLE_ID}, {"bg_x", UNBOUND_VARIABLE_ID}, {"bg_y", UNBOUND_VARIABLE_ID},
    {"bytes_to_string", UNBOUND_VARIABLE_ID}, {"encrypted_flag", UNBOUND_VARIABLE_ID},
    {"flag_str", UNBOUND_VARIABLE_ID}, {"generate_room", UNBOUND_VARIABLE_ID}, {"key", UNBOUND_VARIABLE_ID},
    {"move_speed", UNBOUND_VARIABLE_ID}, {"multi", UNBOUND_VARIABLE_ID}, {"rc4", UNBOUND_VARIABLE_ID},
    {"sequence_buffer", UNBOUND_VARIABLE_ID}, {"sequence_hash", UNBOUND_VARIABLE_ID},
    {"sequence_len", UNBOUND_VARIABLE_ID}, {"sequence_step", UNBOUND_VARIABLE_ID},
    {"solved", UNBOUND_VARIABLE_ID}, {"state", UNBOUND_VARIABLE_ID}, {"string_to_bytes", UNBOUND_VARIABLE_ID},
    {"target", UNBOUND_VARIABLE_ID}, {"trans_dir_x", UNBOUND_VARIABLE_ID}, {"trans_dir_y", UNBOUND_VARIABLE_ID},
    {"trans_progress", UNBOUND_VARIABLE_ID}, {"trans_speed", UNBOUND_VARIABLE_ID},
    {"room_width", UNBOUND_VARIABLE_ID}, {"room_height", UNBOUND_VARIABLE_ID}, {"x", UNBOUND_VARIABLE_ID},
    {"y", UNBOUND_VARIABLE_ID}, {"sprite_index", UNBOUND_VARIABLE_ID}, {"image_speed", UNBOUND_VARIABLE_ID},
    {"image_index", UNBOUND_VARIABLE_ID},
};

// Indexed by KVCFunction in the same way: KVC_Call reads the id at the moment of the call, so code
// picks up whatever the loader bound last.
KVCNameRef g_KVCFunctionRefs[KVC_FN_COUNT] = {
    {"array_create", UNBOUND_FUNCTION_ID}, {"string_length", UNBOUND_FUNCTION_ID},
    {"ord", UNBOUND_FUNCTION_ID}, {"string_char_at", UNBOUND_FUNCTION_ID}, {"chr", UNBOUND_FUNCTION_ID},
    {"randomize", UNBOUND_FUNCTION_ID}, {"@@NewTDLArray@@", UNBOUND_FUNCTION_ID},
    {"buffer_create", UNBOUND_FUNCTION_ID}, {"random_set_seed", UNBOUND_FUNCTION_ID},
    {"instance_create_layer", UNBOUND_FUNCTION_ID}, {"generate_room", UNBOUND_FUNCTION_ID},
    {"audio_is_playing", UNBOUND_FUNCTION_ID}, {"audio_play_sound", UNBOUND_FUNCTION_ID},
    {"layer_get_id", UNBOUND_FUNCTION_ID}, {"instance_find", UNBOUND_FUNCTION_ID},
    {"buffer_sha1", UNBOUND_FUNCTION_ID}, {"buffer_delete", UNBOUND_FUNCTION_ID},
    {"layer_x", UNBOUND_FUNCTION_ID}, {"layer_y", UNBOUND_FUNCTION_ID},
    {"draw_text_transformed", UNBOUND_FUNCTION_ID}, {"display_get_gui_width", UNBOUND_FUNCTION_ID},
    {"display_get_gui_height", UNBOUND_FUNCTION_ID}, {"instance_exists", UNBOUND_FUNCTION_ID},
    {"variable_instance_exists", UNBOUND_FUNCTION_ID},
};

namespace {

// Guards the number of names only; their order has to be kept by hand to match KVCGameRow and the
// two tables below.
static_assert(std::size(KVC_GAME_ROW_NAMES) == KVC_ROW_COUNT, "one name per compiled row");

// The id records carry the row names with every "@" written as "_40_".
KVCNameRef s_scriptIds[KVC_ROW_COUNT] = {
    {"tdl_GlobalScript_scr_Enums", 0},
    {"tdl_GlobalScript_scr_RC4", 0},
    {"tdl_Script_rc4", 0},
    {"tdl_Script_string_to_bytes", 0},
    {"tdl_Script_bytes_to_string", 0},
    {"tdl_Object_obj_GameManager_Create_0", 0},
    {"tdl_Script_anon_40_682_40_tdl_Object_obj_GameManager_Create_0", 0},
    {"tdl_Object_obj_GameManager_Step_0", 0},
    {"tdl_Object_obj_GameManager_Draw_64", 0},
    {"tdl_Object_obj_Player_Create_0", 0},
    {"tdl_Object_obj_Player_Step_0", 0},
};

// Scripts and events have different signatures but share one untyped column in the table. The
// overloads accept just these two signatures, so a function of another shape fails to compile.
void* AsRow(CompiledFunction function)
{
    return reinterpret_cast<void*>(function);
}

void* AsRow(KVCEventFunction function)
{
    return reinterpret_cast<void*>(function);
}

// Name, function and id record must stand at the same index. Row 6 shows why they are separate
// columns: its name holds "@" where its id record holds "_40_".
const KVCScriptEntry SCRIPT_TABLE[KVC_ROW_COUNT] = {
    {KVC_GAME_ROW_NAMES[0], AsRow(&tdl_GlobalScript_scr_Enums), &s_scriptIds[0]},
    {KVC_GAME_ROW_NAMES[1], AsRow(&tdl_GlobalScript_scr_RC4), &s_scriptIds[1]},
    {KVC_GAME_ROW_NAMES[2], AsRow(&tdl_Script_rc4), &s_scriptIds[2]},
    {KVC_GAME_ROW_NAMES[3], AsRow(&tdl_Script_string_to_bytes), &s_scriptIds[3]},
    {KVC_GAME_ROW_NAMES[4], AsRow(&tdl_Script_bytes_to_string), &s_scriptIds[4]},
    {KVC_GAME_ROW_NAMES[5], AsRow(&tdl_Object_obj_GameManager_Create_0), &s_scriptIds[5]},
    {KVC_GAME_ROW_NAMES[6], AsRow(&tdl_Script_anon_40_682_40_tdl_Object_obj_GameManager_Create_0), &s_scriptIds[6]},
    {KVC_GAME_ROW_NAMES[7], AsRow(&tdl_Object_obj_GameManager_Step_0), &s_scriptIds[7]},
    {KVC_GAME_ROW_NAMES[8], AsRow(&tdl_Object_obj_GameManager_Draw_64), &s_scriptIds[8]},
    {KVC_GAME_ROW_NAMES[9], AsRow(&tdl_Object_obj_Player_Create_0), &s_scriptIds[9]},
    {KVC_GAME_ROW_NAMES[10], AsRow(&tdl_Object_obj_Player_Step_0), &s_scriptIds[10]},
};

// Null-ended pointer lists over the entries.
KVCNameRef* s_variableList[KVC_VAR_COUNT + 1];
KVCNameRef* s_functionList[KVC_FN_COUNT + 1];

// Ordered as KVCStringConstant, whose values index both this array and the made strings.
constexpr const char* STRING_TEXTS[KVC_TEXT_COUNT] = {"", "", "Instances", "Ground", "ForestBorder", "Trees",
                                                      "state", "solved"};

// The flag tells whether the values hold live strings, so that making and releasing can each be
// repeated without effect.
struct StringConstants {
    bool made;
    RValue values[KVC_TEXT_COUNT];
};

StringConstants s_strings{};

void MakeStringConstants()
{
    if (s_strings.made) {
        return;
    }
    for (int32_t k = 0; k < KVC_TEXT_COUNT; ++k) {
        // Gives the slot a definite undefined value before the string setter works on it.
        s_strings.values[k] = RValue_MakeUndefined();
        RValue_SetStringConst(&s_strings.values[k], STRING_TEXTS[k]);
    }
    s_strings.made = true;
}

void ResetTables()
{
    // Runs on every fill, so ids bound for an earlier load do not survive into the next one.
    for (int32_t k = 0; k < KVC_VAR_COUNT; ++k) {
        g_KVCVariableRefs[k].id = UNBOUND_VARIABLE_ID;
        s_variableList[k] = &g_KVCVariableRefs[k];
    }
    // The list has one slot more than the table, and this null in it marks the end for a reader
    // that has no count.
    s_variableList[KVC_VAR_COUNT] = nullptr;
    for (int32_t k = 0; k < KVC_FN_COUNT; ++k) {
        g_KVCFunctionRefs[k].id = UNBOUND_FUNCTION_ID;
        s_functionList[k] = &g_KVCFunctionRefs[k];
    }
    s_functionList[KVC_FN_COUNT] = nullptr;
    for (int32_t k = 0; k < KVC_ROW_COUNT; ++k) {
        // Row 6, for example, starts out as 100006.
        s_scriptIds[k].id = KVC_SCRIPT_ID_PRESET_BASE + k;
    }
}

}  // namespace

// The descriptor receives pointers into this file's static storage, not copies, so ids bound
// through it are the very ones compiled code reads.
void KVC_FillGameDescriptor(KVCGameDescriptor* descriptor)
{
    SUPPORT_ASSERT(descriptor != nullptr);
    MakeStringConstants();
    ResetTables();
    descriptor->embeddedImage = nullptr;
    descriptor->embeddedSize = 0;
    // Both counts are 25, the game's own variables only, although the variable list holds 32
    // entries with the built-ins.
    descriptor->globalCount = static_cast<uint32_t>(KVC_GAME_VARIABLE_COUNT);
    descriptor->instanceCount = static_cast<uint32_t>(KVC_GAME_VARIABLE_COUNT);
    descriptor->scriptCount = static_cast<uint32_t>(KVC_ROW_COUNT);
    descriptor->variableRefs = s_variableList;
    descriptor->functionRefs = s_functionList;
    descriptor->scripts = SCRIPT_TABLE;
    // The address is passed, not the present null, so the runner sees the head change as compiled
    // functions enter and leave.
    descriptor->stackTraceHead = &KVC_StackTraceHead;
}

void KVC_ReleaseGameConstants()
{
    if (!s_strings.made) {
        return;
    }
    for (RValue& value : s_strings.values) {
        RValue_Free(&value);
        // Overwriting the slot after the free leaves no reference to the released string, should a
        // pointer from KVC_GetStringConstant still be around.
        value = RValue_MakeUndefined();
    }
    s_strings.made = false;
}

// Returns a pointer into the shared storage, which the caller neither owns nor frees; its string
// lasts until KVC_ReleaseGameConstants.
const RValue* KVC_GetStringConstant(KVCStringConstant which)
{
    SUPPORT_ASSERT(s_strings.made && which >= 0 && which < KVC_TEXT_COUNT);
    return &s_strings.values[which];
}

const KVCScriptEntry* KVC_GetScriptTable()
{
    return SCRIPT_TABLE;
}

// The script has no statements, so its whole effect is an undefined result, returned as the
// caller's own reference.
RValue& tdl_GlobalScript_scr_Enums(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    RValue_SetUndefined(&result);
    return result;
}
