// The manager object: the rooms' scenery, the recorded path and its test, the slides between rooms and the message.
#include "game/KVCGame.h"
#include "game/KVCGameAssets.h"
#include "game/KVCGameRows.h"
#include "game/KVCGameSupport.h"

#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Builtins/MathFamily.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/DrawState.h"

#include <vector>

namespace {

// Codes per attempt: two bits a code fill the 64-bit packed path.
constexpr double SEQUENCE_LENGTH = 32.0;
// The attempt's byte buffer: 32 bytes, fixed size (type 0), alignment 1.
constexpr double SEQUENCE_BUFFER_SIZE = 32.0;
constexpr double BUFFER_FIXED = 0.0;
constexpr double BUFFER_ALIGNMENT = 1.0;
// buffer_write's type for one unsigned byte.
constexpr int32_t BUFFER_U8 = 1;
// Pixels the world slides per step.
constexpr double TRANS_SPEED = 4.0;
// An exit is past this many pixels from an edge; scenery keeps this far from the edges and is culled
// beyond it outside the room.
constexpr int32_t EDGE_BAND = 16;
// The player is held this far inside the room while the world slides, beyond the exit band.
constexpr double SLIDE_MARGIN = 20.0;
// The scenery seed: this base plus the packed path times the factor (an int32 operand).
constexpr double SEED_BASE = 12345.0;
constexpr int32_t SEED_FACTOR = 77;
// Scenery pieces per room.
constexpr int64_t SCENERY_MIN = 4;
constexpr int64_t SCENERY_MAX = 8;
// The music's priority, above anything else the game plays.
constexpr double MUSIC_PRIORITY = 1000.0;
// instance_find's answer when there is no instance (noone).
constexpr double NO_INSTANCE = -4.0;
// Centre and middle alignment of the message.
constexpr int32_t ALIGN_CENTRE = 1;
// The message colour: 0xBBGGRR red.
constexpr uint32_t MESSAGE_COLOUR = 0x0000FF;

const char* const MANAGER_CREATE = KVC_GAME_ROW_NAMES[KVC_ROW_MANAGER_CREATE];
const char* const GENERATE_ROOM = KVC_GAME_ROW_NAMES[KVC_ROW_GENERATE_ROOM];
const char* const MANAGER_STEP = KVC_GAME_ROW_NAMES[KVC_ROW_MANAGER_STEP];
const char* const MANAGER_DRAW_GUI = KVC_GAME_ROW_NAMES[KVC_ROW_MANAGER_DRAW_GUI];

// The number 0 the events pass where the source has the literal.
const RValue ZERO = RValue_MakeReal(0.0);

// One row of the exit table: the code recorded and the direction the world slides, in test order.
struct Exit {
    double code;
    double dirX;
    double dirY;
    // Whether the player at (x, y) is past this exit of a room rw x rh.
    bool (*past)(const RValue* x, const RValue* y, const RValue* rw, const RValue* rh);
};

bool PastRight(const RValue* x, const RValue*, const RValue* rw, const RValue*)
{
    ScopedRValue bound;
    KVC_Minus(&bound.value, rw, EDGE_BAND);
    return KVC_Greater(x, &bound.value);
}

bool PastTop(const RValue*, const RValue* y, const RValue*, const RValue*)
{
    const RValue band = RValue_MakeReal(EDGE_BAND);
    return KVC_Less(y, &band);
}

bool PastLeft(const RValue* x, const RValue*, const RValue*, const RValue*)
{
    const RValue band = RValue_MakeReal(EDGE_BAND);
    return KVC_Less(x, &band);
}

bool PastBottom(const RValue*, const RValue* y, const RValue*, const RValue* rh)
{
    ScopedRValue bound;
    KVC_Minus(&bound.value, rh, EDGE_BAND);
    return KVC_Greater(y, &bound.value);
}

constexpr Exit EXITS[] = {
    {0.0, -1.0, 0.0, &PastRight},
    {1.0, 0.0, 1.0, &PastTop},
    {2.0, 1.0, 0.0, &PastLeft},
    {3.0, 0.0, -1.0, &PastBottom},
};

// result = buffer_create (32, 0, 1).
void NewSequenceBuffer(CInstance* self, CInstance* other, RValue* result)
{
    RValue size = RValue_MakeReal(SEQUENCE_BUFFER_SIZE);
    RValue type = RValue_MakeReal(BUFFER_FIXED);
    RValue alignment = RValue_MakeReal(BUFFER_ALIGNMENT);
    KVC_Call(self, other, result, KVC_FN_BUFFER_CREATE, {&size, &type, &alignment});
}

// generate_room (seed, ox, oy) through the method value in the variable.
void CallGenerateRoom(CInstance* self, CInstance* other, const RValue* seed, const RValue* ox, const RValue* oy)
{
    ScopedRValue method, result, a, b, c;
    RValue_Set(&method.value, KVC_Read(self, KVC_VAR_GENERATE_ROOM));
    RValue_Set(&a.value, seed);
    RValue_Set(&b.value, ox);
    RValue_Set(&c.value, oy);
    RValue* arguments[] = {&a.value, &b.value, &c.value};
    VM_CallMethod(KVC_Object(self), other == nullptr ? nullptr : KVC_Object(other), &result.value, 3, &method.value,
                  arguments);
}

// encrypted_flag = the message's enciphered numbers as a new array literal.
void StoreEncryptedFlag(CInstance* self, CInstance* other)
{
    int32_t count = 0;
    const int64_t* flag = KVC_GetEncryptedFlag(&count);
    std::vector<RValue> values(static_cast<size_t>(count));
    std::vector<RValue*> arguments(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        values[static_cast<size_t>(k)] = RValue_MakeReal(static_cast<double>(flag[k]));
        arguments[static_cast<size_t>(k)] = &values[static_cast<size_t>(k)];
    }
    ScopedRValue array;
    KVC_CallBuiltin(self, other, &array.value, count, g_KVCFunctionRefs[KVC_FN_NEW_ARRAY].id, arguments.data());
    KVC_StoreNew(KVC_Object(self), KVC_Write(self, KVC_VAR_ENCRYPTED_FLAG), &array.value);
}

// The music starts unless it plays already. A program without the audio built-ins has none to start.
void StartMusic(CInstance* self, CInstance* other, StackTraceScope& frame)
{
    if (!KVC_IsBound(KVC_FN_AUDIO_IS_PLAYING) || !KVC_IsBound(KVC_FN_AUDIO_PLAY_SOUND)) {
        return;
    }
    frame.SetLine(48);
    RValue music = KVC_SoundRef(KVC_SOUND_MUSIC);
    ScopedRValue playing, played;
    KVC_Call(self, other, &playing.value, KVC_FN_AUDIO_IS_PLAYING, {&music});
    if (RValue_ToBool(&playing.value)) {
        return;
    }
    frame.SetLine(52);
    RValue priority = RValue_MakeReal(MUSIC_PRIORITY);
    RValue loops = RValue_MakeBool(true);
    KVC_Call(self, other, &played.value, KVC_FN_AUDIO_PLAY_SOUND, {&music, &priority, &loops});
}

// The player in the middle of the room, on "Instances".
void CreatePlayer(CInstance* self, CInstance* other)
{
    ScopedRValue rw, rh, x, y, created;
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_WIDTH, &rw.value);
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_HEIGHT, &rh.value);
    const RValue two = RValue_MakeReal(2.0);
    RValue_Set(&x.value, &rw.value);
    RValue_DivideInPlace(&x.value, &two);
    RValue_Set(&y.value, &rh.value);
    RValue_DivideInPlace(&y.value, &two);
    RValue player = KVC_ObjectRef(KVC_OBJECT_PLAYER);
    KVC_Call(self, other, &created.value, KVC_FN_INSTANCE_CREATE_LAYER,
             {&x.value, &y.value, const_cast<RValue*>(KVC_GetStringConstant(KVC_TEXT_INSTANCES)), &player});
}

// bg_layer_idN = layer_get_id (name).
void StoreLayerId(CInstance* self, CInstance* other, KVCVariable variable, KVCStringConstant name)
{
    ScopedRValue id;
    KVC_Call(self, other, &id.value, KVC_FN_LAYER_GET_ID, {const_cast<RValue*>(KVC_GetStringConstant(name))});
    RValue_Set(KVC_Write(self, variable), &id.value);
}

// layer_x (layer, x) and layer_y (layer, y) for one background layer.
void MoveLayer(CInstance* self, CInstance* other, KVCVariable layer, const RValue* x, const RValue* y)
{
    ScopedRValue done;
    RValue* id = KVC_Read(self, layer);
    KVC_Call(self, other, &done.value, KVC_FN_LAYER_X, {id, const_cast<RValue*>(x)});
    KVC_Call(self, other, &done.value, KVC_FN_LAYER_Y, {id, const_cast<RValue*>(y)});
}

// The three background layers at (x, y), from the given source line on.
void MoveLayers(CInstance* self, CInstance* other, StackTraceScope& frame, int32_t line, const RValue* x, const RValue* y)
{
    constexpr KVCVariable LAYERS[] = {KVC_VAR_BG_LAYER_ID1, KVC_VAR_BG_LAYER_ID2, KVC_VAR_BG_LAYER_ID3};
    for (KVCVariable layer : LAYERS) {
        frame.SetLine(line);
        MoveLayer(self, other, layer, x, y);
        line += 2;
    }
}

// The 32nd code: the exact test of the packed path, and on a pass the key, solved and the message.
bool TestAttempt(CInstance* self, CInstance* other, StackTraceScope& frame)
{
    frame.SetLine(24);
    const int64_t product = Int64_WrapMultiply(RValue_ToInt64(KVC_Read(self, KVC_VAR_SEQUENCE_HASH)),
                                               RValue_ToInt64(KVC_Read(self, KVC_VAR_MULTI)));
    if (product != RValue_ToInt64(KVC_Read(self, KVC_VAR_TARGET))) {
        return false;
    }
    frame.SetLine(25);
    ScopedRValue key, start, length, deciphered, text;
    RValue_Set(&start.value, &ZERO);
    RValue_Set(&length.value, KVC_Read(self, KVC_VAR_SEQUENCE_STEP));
    KVC_Call(self, other, &key.value, KVC_FN_BUFFER_SHA1,
             {KVC_Read(self, KVC_VAR_SEQUENCE_BUFFER), &start.value, &length.value});
    RValue_Set(KVC_Write(self, KVC_VAR_KEY), &key.value);
    frame.SetLine(26);
    KVC_Set(self, KVC_VAR_SOLVED, RValue_MakeBool(true));
    frame.SetLine(27);
    ScopedRValue keyArgument, flag;
    RValue_Set(&keyArgument.value, KVC_Read(self, KVC_VAR_KEY));
    RValue_Set(&flag.value, KVC_Read(self, KVC_VAR_ENCRYPTED_FLAG));
    RValue* rc4Arguments[] = {&keyArgument.value, &flag.value};
    tdl_Script_rc4(self, other, deciphered.value, 2, rc4Arguments);
    frame.SetLine(28);
    RValue* textArguments[] = {&deciphered.value};
    tdl_Script_bytes_to_string(self, other, text.value, 1, textArguments);
    RValue_Set(KVC_Write(self, KVC_VAR_FLAG_STR), &text.value);
    frame.SetLine(29);
    return true;
}

// A failed attempt starts over: no codes, the number 0, a new empty buffer.
void ResetAttempt(CInstance* self, CInstance* other, StackTraceScope& frame)
{
    frame.SetLine(31);
    KVC_Set(self, KVC_VAR_SEQUENCE_STEP, RValue_MakeReal(0.0));
    frame.SetLine(32);
    KVC_Set(self, KVC_VAR_SEQUENCE_HASH, RValue_MakeReal(0.0));
    frame.SetLine(33);
    ScopedRValue done, buffer;
    KVC_Call(self, other, &done.value, KVC_FN_BUFFER_DELETE, {KVC_Read(self, KVC_VAR_SEQUENCE_BUFFER)});
    frame.SetLine(34);
    NewSequenceBuffer(self, other, &buffer.value);
    RValue_Set(KVC_Write(self, KVC_VAR_SEQUENCE_BUFFER), &buffer.value);
}

// The first exit in table order that the player stands past, or null.
const Exit* FindExit(CInstance* self, CInstance* other, const RValue* player, StackTraceScope& frame)
{
    frame.SetLine(8);
    ScopedRValue rw, rh, x, y;
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_WIDTH, &rw.value);
    frame.SetLine(9);
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_HEIGHT, &rh.value);
    frame.SetLine(12);
    Variable_GetFromValueTarget(player, g_KVCVariableRefs[KVC_VAR_X].id, ARRAY_NO_INDEX, &x.value, KVC_Object(self),
                                other == nullptr ? nullptr : KVC_Object(other));
    Variable_GetFromValueTarget(player, g_KVCVariableRefs[KVC_VAR_Y].id, ARRAY_NO_INDEX, &y.value, KVC_Object(self),
                                other == nullptr ? nullptr : KVC_Object(other));
    int32_t line = 12;
    for (const Exit& exit : EXITS) {
        frame.SetLine(line++);
        if (exit.past(&x.value, &y.value, &rw.value, &rh.value)) {
            return &exit;
        }
    }
    return nullptr;
}

// Playing: records the exit the player passed and starts the slide to the next room.
void StepPlaying(CInstance* self, CInstance* other, StackTraceScope& frame)
{
    frame.SetLine(4);
    ScopedRValue player;
    RValue object = KVC_ObjectRef(KVC_OBJECT_PLAYER);
    KVC_Call(self, other, &player.value, KVC_FN_INSTANCE_FIND, {&object, const_cast<RValue*>(&ZERO)});
    frame.SetLine(5);
    const RValue none = RValue_MakeReal(NO_INSTANCE);
    if (KVC_Equal(&player.value, &none)) {
        return;
    }
    const Exit* exit = FindExit(self, other, &player.value, frame);
    frame.SetLine(17);
    if (exit == nullptr) {
        return;
    }
    KVC_Set(self, KVC_VAR_TRANS_DIR_X, RValue_MakeReal(exit->dirX));
    KVC_Set(self, KVC_VAR_TRANS_DIR_Y, RValue_MakeReal(exit->dirY));
    RValue code = RValue_MakeReal(exit->code);
    frame.SetLine(19);
    // Shift and or on the unsigned form: the first code's bits leave the top without overflow.
    const uint64_t packed = (static_cast<uint64_t>(RValue_ToInt64(KVC_Read(self, KVC_VAR_SEQUENCE_HASH))) << 2) |
                            static_cast<uint64_t>(RValue_ToInt64(&code));
    KVC_Set(self, KVC_VAR_SEQUENCE_HASH, RValue_MakeInt64(static_cast<int64_t>(packed)));
    frame.SetLine(20);
    KVC_AddOne(KVC_Write(self, KVC_VAR_SEQUENCE_STEP));
    frame.SetLine(21);
    KVC_BufferWrite(RValue_ToInt32(KVC_Read(self, KVC_VAR_SEQUENCE_BUFFER)), BUFFER_U8, &code);
    frame.SetLine(23);
    if (KVC_Equal(KVC_Read(self, KVC_VAR_SEQUENCE_STEP), KVC_Read(self, KVC_VAR_SEQUENCE_LEN))) {
        if (TestAttempt(self, other, frame)) {
            return;
        }
        ResetAttempt(self, other, frame);
    }
    frame.SetLine(41);
    KVC_Set(self, KVC_VAR_STATE, RValue_MakeInt64(1));
    frame.SetLine(42);
    KVC_Set(self, KVC_VAR_TRANS_PROGRESS, RValue_MakeReal(0.0));
    // The next room lies one room beyond the exit: against the slide's direction.
    ScopedRValue rw, rh, ox, oy, seed;
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_WIDTH, &rw.value);
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_HEIGHT, &rh.value);
    frame.SetLine(45);
    RValue_SetReal(&ox.value, -RValue_ToReal(KVC_Read(self, KVC_VAR_TRANS_DIR_X)));
    RValue_MultiplyInPlace(&ox.value, &rw.value);
    frame.SetLine(46);
    RValue_SetReal(&oy.value, -RValue_ToReal(KVC_Read(self, KVC_VAR_TRANS_DIR_Y)));
    RValue_MultiplyInPlace(&oy.value, &rh.value);
    frame.SetLine(47);
    RValue_Set(&seed.value, KVC_Read(self, KVC_VAR_SEQUENCE_HASH));
    CallGenerateRoom(self, other, &seed.value, &ox.value, &oy.value);
}

// One coordinate of the visited instance moved by delta and clamped into [low, high - low].
void MoveClamped(CInstance* self, KVCVariable axis, const RValue* delta, const RValue* size)
{
    ScopedRValue position, moved, high;
    KVC_ReadOwn(self, axis, &position.value);
    KVC_Add(&moved.value, &position.value, delta);
    KVC_Minus(&high.value, size, static_cast<int32_t>(SLIDE_MARGIN));
    const double clamped = KVC_Clamp(RValue_ToReal(&moved.value), SLIDE_MARGIN, RValue_ToReal(&high.value));
    KVC_SetBuiltIn(self, axis, RValue_MakeReal(clamped));
}

// One coordinate of the visited instance moved by delta.
void MoveBy(CInstance* self, KVCVariable axis, const RValue* delta)
{
    ScopedRValue position, moved;
    KVC_ReadOwn(self, axis, &position.value);
    KVC_Add(&moved.value, &position.value, delta);
    KVC_SetBuiltIn(self, axis, moved.value);
}

// Whether the visited instance lies more than the band outside the room, tested left, top, right,
// bottom.
bool OutsideRoom(CInstance* self)
{
    ScopedRValue x, y, rw, rh, right, bottom;
    KVC_ReadOwn(self, KVC_VAR_X, &x.value);
    KVC_ReadOwn(self, KVC_VAR_Y, &y.value);
    const RValue outside = RValue_MakeReal(-EDGE_BAND);
    if (KVC_Less(&x.value, &outside) || KVC_Less(&y.value, &outside)) {
        return true;
    }
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_WIDTH, &rw.value);
    KVC_Minus(&right.value, &rw.value, -EDGE_BAND);
    if (KVC_Greater(&x.value, &right.value)) {
        return true;
    }
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_HEIGHT, &rh.value);
    KVC_Minus(&bottom.value, &rh.value, -EDGE_BAND);
    return KVC_Greater(&y.value, &bottom.value);
}

// The slide's end: playing again, the old room's scenery culled, the layers back in place.
void EndSlide(CInstance*& self, CInstance*& other, StackTraceScope& frame)
{
    frame.SetLine(76);
    KVC_Set(self, KVC_VAR_STATE, RValue_MakeInt64(0));
    frame.SetLine(78);
    const RValue sliding = KVC_ObjectRef(KVC_OBJECT_SLIDING);
    KVC_With(self, other, &sliding, [&] {
        frame.SetLine(79);
        if (OutsideRoom(self)) {
            frame.SetLine(80);
            KVC_InstanceDestroy(self, other, 0, nullptr);
        }
    });
    frame.SetLine(84);
    RValue_Set(KVC_Write(self, KVC_VAR_BG_X), &ZERO);
    frame.SetLine(85);
    RValue_Set(KVC_Write(self, KVC_VAR_BG_Y), &ZERO);
    MoveLayers(self, other, frame, 87, &ZERO, &ZERO);
}

// Sliding: the player (held inside), the scenery and the layers move one step of the slide.
void StepSliding(CInstance*& self, CInstance*& other, StackTraceScope& frame)
{
    ScopedRValue dx, dy, rw, rh;
    frame.SetLine(52);
    KVC_Multiply(&dx.value, KVC_Read(self, KVC_VAR_TRANS_DIR_X), KVC_Read(self, KVC_VAR_TRANS_SPEED));
    frame.SetLine(53);
    KVC_Multiply(&dy.value, KVC_Read(self, KVC_VAR_TRANS_DIR_Y), KVC_Read(self, KVC_VAR_TRANS_SPEED));
    frame.SetLine(54);
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_WIDTH, &rw.value);
    frame.SetLine(55);
    KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_HEIGHT, &rh.value);
    frame.SetLine(57);
    const RValue player = KVC_ObjectRef(KVC_OBJECT_PLAYER);
    KVC_With(self, other, &player, [&] {
        MoveClamped(self, KVC_VAR_X, &dx.value, &rw.value);
        MoveClamped(self, KVC_VAR_Y, &dy.value, &rh.value);
    });
    frame.SetLine(58);
    const RValue sliding = KVC_ObjectRef(KVC_OBJECT_SLIDING);
    KVC_With(self, other, &sliding, [&] {
        MoveBy(self, KVC_VAR_X, &dx.value);
        MoveBy(self, KVC_VAR_Y, &dy.value);
    });
    frame.SetLine(60);
    RValue_AddInPlace(KVC_Write(self, KVC_VAR_BG_X), &dx.value);
    frame.SetLine(61);
    RValue_AddInPlace(KVC_Write(self, KVC_VAR_BG_Y), &dy.value);
    ScopedRValue bgX, bgY;
    RValue_Set(&bgX.value, KVC_Read(self, KVC_VAR_BG_X));
    RValue_Set(&bgY.value, KVC_Read(self, KVC_VAR_BG_Y));
    MoveLayers(self, other, frame, 63, &bgX.value, &bgY.value);
    frame.SetLine(70);
    ScopedRValue speed;
    RValue_Set(&speed.value, KVC_Read(self, KVC_VAR_TRANS_SPEED));
    RValue_AddInPlace(KVC_Write(self, KVC_VAR_TRANS_PROGRESS), &speed.value);
    frame.SetLine(73);
    const RValue* dist = KVC_Equal(KVC_Read(self, KVC_VAR_TRANS_DIR_X), &ZERO) ? &rh.value : &rw.value;
    frame.SetLine(75);
    if (!KVC_Less(KVC_Read(self, KVC_VAR_TRANS_PROGRESS), dist)) {
        EndSlide(self, other, frame);
    }
}

}  // namespace

void tdl_Object_obj_GameManager_Create_0(CInstance* self, CInstance* other)
{
    StackTraceScope frame(MANAGER_CREATE, 1);
    ScopedRValue done;
    KVC_Call(self, other, &done.value, KVC_FN_RANDOMIZE, {});
    frame.SetLine(4);
    KVC_Set(self, KVC_VAR_STATE, RValue_MakeInt64(0));
    frame.SetLine(6);
    StoreEncryptedFlag(self, other);
    frame.SetLine(10);
    KVC_Set(self, KVC_VAR_SEQUENCE_HASH, RValue_MakeInt64(0));
    frame.SetLine(11);
    KVC_Set(self, KVC_VAR_SEQUENCE_STEP, RValue_MakeReal(0.0));
    frame.SetLine(12);
    ScopedRValue buffer;
    NewSequenceBuffer(self, other, &buffer.value);
    RValue_Set(KVC_Write(self, KVC_VAR_SEQUENCE_BUFFER), &buffer.value);
    frame.SetLine(13);
    KVC_Set(self, KVC_VAR_SOLVED, RValue_MakeBool(false));
    frame.SetLine(14);
    RValue_Set(KVC_Write(self, KVC_VAR_FLAG_STR), KVC_GetStringConstant(KVC_TEXT_EMPTY_FLAG));
    frame.SetLine(16);
    KVC_Set(self, KVC_VAR_SEQUENCE_LEN, RValue_MakeReal(SEQUENCE_LENGTH));
    frame.SetLine(17);
    KVC_Set(self, KVC_VAR_MULTI, RValue_MakeInt64(KVC_GetGameMultiplier()));
    frame.SetLine(18);
    KVC_Set(self, KVC_VAR_TARGET, RValue_MakeInt64(KVC_GetGameTarget()));
    frame.SetLine(21);
    KVC_Set(self, KVC_VAR_TRANS_DIR_X, RValue_MakeReal(0.0));
    frame.SetLine(22);
    KVC_Set(self, KVC_VAR_TRANS_DIR_Y, RValue_MakeReal(0.0));
    frame.SetLine(23);
    KVC_Set(self, KVC_VAR_TRANS_SPEED, RValue_MakeReal(TRANS_SPEED));
    frame.SetLine(24);
    KVC_Set(self, KVC_VAR_TRANS_PROGRESS, RValue_MakeReal(0.0));
    frame.SetLine(29);
    ScopedRValue method;
    KVC_MakeMethod(&method.value, &tdl_Script_anon_40_682_40_tdl_Object_obj_GameManager_Create_0, self);
    KVC_StoreNew(KVC_Object(self), KVC_Write(self, KVC_VAR_GENERATE_ROOM), &method.value);
    frame.SetLine(46);
    ScopedRValue seed;
    RValue_Set(&seed.value, KVC_Read(self, KVC_VAR_SEQUENCE_HASH));
    CallGenerateRoom(self, other, &seed.value, &ZERO, &ZERO);
    StartMusic(self, other, frame);
    frame.SetLine(57);
    CreatePlayer(self, other);
    frame.SetLine(63);
    StoreLayerId(self, other, KVC_VAR_BG_LAYER_ID1, KVC_TEXT_GROUND);
    frame.SetLine(64);
    StoreLayerId(self, other, KVC_VAR_BG_LAYER_ID2, KVC_TEXT_FOREST_BORDER);
    frame.SetLine(65);
    StoreLayerId(self, other, KVC_VAR_BG_LAYER_ID3, KVC_TEXT_TREES);
    frame.SetLine(68);
    RValue_Set(KVC_Write(self, KVC_VAR_BG_X), &ZERO);
    frame.SetLine(69);
    RValue_Set(KVC_Write(self, KVC_VAR_BG_Y), &ZERO);
}

RValue& tdl_Script_anon_40_682_40_tdl_Object_obj_GameManager_Create_0(CInstance* self, CInstance* other,
                                                                       RValue& result, int argc, RValue** args)
{
    StackTraceScope frame(GENERATE_ROOM, 31);
    RValue_SetUndefined(&result);
    RValue* seed = KVC_Argument(argc, args, 0);
    RValue* ox = KVC_Argument(argc, args, 1);
    RValue* oy = KVC_Argument(argc, args, 2);
    // 12345 + seed * 77: the product wraps in 64 bits (an int64 seed), the sum is a number.
    ScopedRValue product, sum, done;
    const RValue factor = RValue_MakeInt32(SEED_FACTOR);
    KVC_Multiply(&product.value, seed, &factor);
    const RValue base = RValue_MakeReal(SEED_BASE);
    KVC_Add(&sum.value, &base, &product.value);
    KVC_Call(self, other, &done.value, KVC_FN_RANDOM_SET_SEED, {&sum.value});
    frame.SetLine(33);
    const double count = KVC_IRandomRange(SCENERY_MIN, SCENERY_MAX);
    ScopedRValue rw, rh, right, bottom;
    for (double i = 0; i < count; i += 1.0) {
        frame.SetLine(35);
        ScopedRValue kind, px, py, created;
        RValue kinds[] = {KVC_ObjectRef(KVC_OBJECT_SCENERY_B), KVC_ObjectRef(KVC_OBJECT_SCENERY_A)};
        RValue* choices[] = {&kinds[0], &kinds[1]};
        KVC_Choose(&kind.value, 2, choices);
        frame.SetLine(37);
        KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_WIDTH, &rw.value);
        KVC_Minus(&right.value, &rw.value, EDGE_BAND);
        RValue_SetReal(&px.value, KVC_IRandomRange(EDGE_BAND, RValue_ToInt64(&right.value)));
        frame.SetLine(38);
        KVC_ReadRoomBuiltIn(self, KVC_VAR_ROOM_HEIGHT, &rh.value);
        KVC_Minus(&bottom.value, &rh.value, EDGE_BAND);
        RValue_SetReal(&py.value, KVC_IRandomRange(EDGE_BAND, RValue_ToInt64(&bottom.value)));
        frame.SetLine(40);
        RValue_AddInPlace(&px.value, ox);
        RValue_AddInPlace(&py.value, oy);
        KVC_Call(self, other, &created.value, KVC_FN_INSTANCE_CREATE_LAYER,
                 {&px.value, &py.value, const_cast<RValue*>(KVC_GetStringConstant(KVC_TEXT_INSTANCES)), &kind.value});
    }
    frame.SetLine(42);
    KVC_Call(self, other, &done.value, KVC_FN_RANDOMIZE, {});
    return result;
}

void tdl_Object_obj_GameManager_Step_0(CInstance* self, CInstance* other)
{
    StackTraceScope frame(MANAGER_STEP, 1);
    if (RValue_ToBool(KVC_Read(self, KVC_VAR_SOLVED))) {
        return;
    }
    frame.SetLine(3);
    const RValue playing = RValue_MakeInt64(0);
    if (KVC_Equal(KVC_Read(self, KVC_VAR_STATE), &playing)) {
        StepPlaying(self, other, frame);
        return;
    }
    frame.SetLine(50);
    const RValue sliding = RValue_MakeInt64(1);
    if (KVC_Equal(KVC_Read(self, KVC_VAR_STATE), &sliding)) {
        StepSliding(self, other, frame);
    }
}

void tdl_Object_obj_GameManager_Draw_64(CInstance* self, CInstance* other)
{
    StackTraceScope frame(MANAGER_DRAW_GUI, 1);
    if (!RValue_ToBool(KVC_Read(self, KVC_VAR_SOLVED))) {
        return;
    }
    frame.SetLine(2);
    GR_Text_SetFont(KVC_FONT_MESSAGE);
    frame.SetLine(3);
    GR_Text_SetHAlign(ALIGN_CENTRE);
    frame.SetLine(4);
    GR_Text_SetVAlign(ALIGN_CENTRE);
    frame.SetLine(5);
    GR_Draw_SetColour(MESSAGE_COLOUR);
    frame.SetLine(7);
    ScopedRValue width, height, text, drawn;
    KVC_Call(self, other, &width.value, KVC_FN_DISPLAY_GET_GUI_WIDTH, {});
    KVC_Call(self, other, &height.value, KVC_FN_DISPLAY_GET_GUI_HEIGHT, {});
    const RValue two = RValue_MakeReal(2.0);
    RValue_DivideInPlace(&width.value, &two);
    RValue_DivideInPlace(&height.value, &two);
    RValue_Set(&text.value, KVC_Read(self, KVC_VAR_FLAG_STR));
    RValue scale = RValue_MakeReal(1.0);
    RValue angle = RValue_MakeReal(0.0);
    KVC_Call(self, other, &drawn.value, KVC_FN_DRAW_TEXT_TRANSFORMED,
             {&width.value, &height.value, &text.value, &scale, &scale, &angle});
}
