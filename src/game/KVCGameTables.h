// The compiled game's name references and constants, shared by its functions.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// Variable-reference entries: the game's own variables, then the built-in variables it names.
enum KVCVariable : int32_t {
    KVC_VAR_BG_LAYER_ID1, KVC_VAR_BG_LAYER_ID2, KVC_VAR_BG_LAYER_ID3, KVC_VAR_BG_X, KVC_VAR_BG_Y,
    KVC_VAR_BYTES_TO_STRING, KVC_VAR_ENCRYPTED_FLAG, KVC_VAR_FLAG_STR, KVC_VAR_GENERATE_ROOM, KVC_VAR_KEY,
    KVC_VAR_MOVE_SPEED, KVC_VAR_MULTI, KVC_VAR_RC4, KVC_VAR_SEQUENCE_BUFFER, KVC_VAR_SEQUENCE_HASH,
    KVC_VAR_SEQUENCE_LEN, KVC_VAR_SEQUENCE_STEP, KVC_VAR_SOLVED, KVC_VAR_STATE, KVC_VAR_STRING_TO_BYTES,
    KVC_VAR_TARGET, KVC_VAR_TRANS_DIR_X, KVC_VAR_TRANS_DIR_Y, KVC_VAR_TRANS_PROGRESS, KVC_VAR_TRANS_SPEED,
    KVC_VAR_ROOM_WIDTH, KVC_VAR_ROOM_HEIGHT, KVC_VAR_X, KVC_VAR_Y, KVC_VAR_SPRITE_INDEX, KVC_VAR_IMAGE_SPEED,
    KVC_VAR_IMAGE_INDEX,
    KVC_VAR_COUNT,
};
// The leading entries that are the game's own variables (also the instance variable capacity).
constexpr int32_t KVC_GAME_VARIABLE_COUNT = KVC_VAR_ROOM_WIDTH;

// Function-reference entries: built-ins and functions the compiled code calls.
enum KVCFunction : int32_t {
    KVC_FN_ARRAY_CREATE, KVC_FN_STRING_LENGTH, KVC_FN_ORD, KVC_FN_STRING_CHAR_AT, KVC_FN_CHR, KVC_FN_RANDOMIZE,
    KVC_FN_NEW_ARRAY, KVC_FN_BUFFER_CREATE, KVC_FN_RANDOM_SET_SEED, KVC_FN_INSTANCE_CREATE_LAYER,
    KVC_FN_GENERATE_ROOM, KVC_FN_AUDIO_IS_PLAYING, KVC_FN_AUDIO_PLAY_SOUND, KVC_FN_LAYER_GET_ID,
    KVC_FN_INSTANCE_FIND, KVC_FN_BUFFER_SHA1, KVC_FN_BUFFER_DELETE, KVC_FN_LAYER_X, KVC_FN_LAYER_Y,
    KVC_FN_DRAW_TEXT_TRANSFORMED, KVC_FN_DISPLAY_GET_GUI_WIDTH, KVC_FN_DISPLAY_GET_GUI_HEIGHT,
    KVC_FN_INSTANCE_EXISTS, KVC_FN_VARIABLE_INSTANCE_EXISTS,
    KVC_FN_COUNT,
};

// The game's string constants, in the order its code uses them.
enum KVCStringConstant : int32_t {
    KVC_TEXT_EMPTY_START, KVC_TEXT_EMPTY_FLAG, KVC_TEXT_INSTANCES, KVC_TEXT_GROUND, KVC_TEXT_FOREST_BORDER,
    KVC_TEXT_TREES, KVC_TEXT_STATE, KVC_TEXT_SOLVED,
    KVC_TEXT_COUNT,
};

extern KVCNameRef g_KVCVariableRefs[KVC_VAR_COUNT];
extern KVCNameRef g_KVCFunctionRefs[KVC_FN_COUNT];

// A string constant (made by the descriptor's fill).
const RValue* KVC_GetStringConstant(KVCStringConstant which);

// The undefined value read for every argument a caller did not pass.
extern const RValue g_KVCUndefined;
