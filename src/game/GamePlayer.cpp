// The player object: walking with the arrow keys, the walking sprite by direction, and standing still while the manager slides or once the puzzle is solved.
#include "game/KVCGame.h"
#include "game/KVCGameAssets.h"
#include "game/KVCGameRows.h"
#include "game/KVCGameSupport.h"

#include "Files/Builtins/KeyboardBuiltins.h"

namespace {

// Pixels per step along each axis while a key is held.
constexpr double MOVE_SPEED = 2.0;
// Virtual-key codes of the arrow keys.
constexpr uint32_t KEY_LEFT = 37;
constexpr uint32_t KEY_UP = 38;
constexpr uint32_t KEY_RIGHT = 39;
constexpr uint32_t KEY_DOWN = 40;
// The manager's state while it slides the world.
constexpr int64_t STATE_SLIDING = 1;

const char* const PLAYER_CREATE = KVC_GAME_ROW_NAMES[KVC_ROW_PLAYER_CREATE];
const char* const PLAYER_STEP = KVC_GAME_ROW_NAMES[KVC_ROW_PLAYER_STEP];

const RValue ZERO = RValue_MakeReal(0.0);

// Whether the manager's variable exists, and then its value into out.
bool ReadManagerVariable(CInstance* self, CInstance* other, const RValue* manager, KVCStringConstant name,
                         KVCVariable variable, RValue* out)
{
    ScopedRValue exists;
    KVC_Call(self, other, &exists.value, KVC_FN_VARIABLE_INSTANCE_EXISTS,
             {const_cast<RValue*>(manager), const_cast<RValue*>(KVC_GetStringConstant(name))});
    if (!RValue_ToBool(&exists.value)) {
        return false;
    }
    KVC_ReadOf(manager, variable, out);
    return true;
}

// Whether the manager (when there is one) holds the player still: sliding, or solved.
bool HeldByManager(CInstance* self, CInstance* other, StackTraceScope& frame)
{
    frame.SetLine(3);
    RValue object = KVC_ObjectRef(KVC_OBJECT_MANAGER);
    ScopedRValue exists, manager, state, solved;
    KVC_Call(self, other, &exists.value, KVC_FN_INSTANCE_EXISTS, {&object});
    if (!RValue_ToBool(&exists.value)) {
        return false;
    }
    frame.SetLine(5);
    KVC_Call(self, other, &manager.value, KVC_FN_INSTANCE_FIND, {&object, const_cast<RValue*>(&ZERO)});
    frame.SetLine(8);
    const RValue sliding = RValue_MakeInt64(STATE_SLIDING);
    if (ReadManagerVariable(self, other, &manager.value, KVC_TEXT_STATE, KVC_VAR_STATE, &state.value)) {
        frame.SetLine(10);
        if (KVC_Equal(&state.value, &sliding)) {
            return true;
        }
    }
    frame.SetLine(12);
    if (ReadManagerVariable(self, other, &manager.value, KVC_TEXT_SOLVED, KVC_VAR_SOLVED, &solved.value)) {
        frame.SetLine(13);
        return RValue_ToBool(&solved.value);
    }
    return false;
}

// One key pair's input: 1 for the first key held, -1 for the second, 0 for both or none.
double KeyAxis(uint32_t positive, uint32_t negative)
{
    return static_cast<double>(KVC_KeyboardCheck(positive)) - static_cast<double>(KVC_KeyboardCheck(negative));
}

// axis = axis + input * move_speed.
void Walk(CInstance* self, KVCVariable axis, const RValue* input)
{
    ScopedRValue step, position;
    KVC_Multiply(&step.value, input, KVC_Read(self, KVC_VAR_MOVE_SPEED));
    KVC_ReadOwn(self, axis, &position.value);
    RValue_AddInPlace(&position.value, &step.value);
    KVC_SetBuiltIn(self, axis, position.value);
}

// The walking sprite for the inputs; the horizontal one is set last and wins.
void ChooseSprite(CInstance* self, const RValue* h, const RValue* v, StackTraceScope& frame)
{
    frame.SetLine(35);
    if (KVC_Greater(v, &ZERO)) {
        frame.SetLine(36);
        KVC_SetBuiltIn(self, KVC_VAR_SPRITE_INDEX, KVC_SpriteRef(KVC_SPRITE_WALK_DOWN));
    } else if (KVC_Less(v, &ZERO)) {
        frame.SetLine(39);
        KVC_SetBuiltIn(self, KVC_VAR_SPRITE_INDEX, KVC_SpriteRef(KVC_SPRITE_WALK_UP));
    }
    frame.SetLine(46);
    if (KVC_Greater(h, &ZERO)) {
        frame.SetLine(47);
        KVC_SetBuiltIn(self, KVC_VAR_SPRITE_INDEX, KVC_SpriteRef(KVC_SPRITE_WALK_RIGHT));
    } else if (KVC_Less(h, &ZERO)) {
        frame.SetLine(50);
        KVC_SetBuiltIn(self, KVC_VAR_SPRITE_INDEX, KVC_SpriteRef(KVC_SPRITE_WALK_LEFT));
    }
}

}  // namespace

void tdl_Object_obj_Player_Create_0(CInstance* self, CInstance*)
{
    StackTraceScope frame(PLAYER_CREATE, 1);
    KVC_Set(self, KVC_VAR_MOVE_SPEED, RValue_MakeReal(MOVE_SPEED));
    frame.SetLine(4);
    KVC_SetBuiltIn(self, KVC_VAR_SPRITE_INDEX, KVC_SpriteRef(KVC_SPRITE_WALK_DOWN));
    frame.SetLine(5);
    KVC_SetBuiltIn(self, KVC_VAR_IMAGE_SPEED, ZERO);
}

void tdl_Object_obj_Player_Step_0(CInstance* self, CInstance* other)
{
    StackTraceScope frame(PLAYER_STEP, 3);
    if (HeldByManager(self, other, frame)) {
        return;
    }
    frame.SetLine(19);
    const RValue h = RValue_MakeReal(KeyAxis(KEY_RIGHT, KEY_LEFT));
    frame.SetLine(20);
    const RValue v = RValue_MakeReal(KeyAxis(KEY_DOWN, KEY_UP));
    frame.SetLine(23);
    Walk(self, KVC_VAR_X, &h);
    frame.SetLine(24);
    Walk(self, KVC_VAR_Y, &v);
    frame.SetLine(29);
    if (KVC_Equal(&h, &ZERO) && KVC_Equal(&v, &ZERO)) {
        frame.SetLine(56);
        KVC_SetBuiltIn(self, KVC_VAR_IMAGE_SPEED, ZERO);
        frame.SetLine(57);
        KVC_SetBuiltIn(self, KVC_VAR_IMAGE_INDEX, ZERO);
        return;
    }
    frame.SetLine(32);
    KVC_SetBuiltIn(self, KVC_VAR_IMAGE_SPEED, RValue_MakeReal(1.0));
    ChooseSprite(self, &h, &v, frame);
}
