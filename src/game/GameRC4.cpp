// The game's byte-array scripts: RC4 over a key text and an array of numbers, and texts to and from character codes.
#include "game/KVCGame.h"
#include "game/KVCGameSupport.h"

namespace {

// RC4's state: one entry per byte value.
constexpr double RC4_STATE_SIZE = 256.0;
// Kept as an int32 apart from the double above: that one sizes the state array and bounds the
// loops, this one is the divisor in AddMod256.
constexpr int32_t RC4_STATE_MODULUS = 256;

// Binds a method value of the function to self and stores it in self's variable.
void StoreMethod(CInstance* self, KVCVariable variable, CompiledFunction function)
{
    ScopedRValue method;
    KVC_MakeMethod(&method.value, function, self);
    KVObjectBase* holder = Instance_AsObject(self);
    // The variable is looked up by its id and created if self lacks it, so a repeated run stores
    // into the same variable.
    KVC_StoreNew(holder, holder->GetOrCreateVarRef(g_KVCVariableRefs[variable].id), &method.value);
}

// t = S[a]; S[a] = S[b]; S[b] = t.
void Swap(RValue* state, const RValue* a, const RValue* b)
{
    // Both copied first: a store may move the elements (a shared array is cloned on write).
    ScopedRValue t, u;
    RValue_Set(&t.value, KVC_ReadElement(state, a));
    RValue_Set(&u.value, KVC_ReadElement(state, b));
    KVC_StoreElement(state, a, &u.value);
    KVC_StoreElement(state, b, &t.value);
}

// (a + b) mod 256 into out, the modulus an int32.
void AddMod256(RValue* out, const RValue* a, const RValue* b)
{
    ScopedRValue sum;
    // The sum is built in a temporary, so out may be the same value as a or b; tdl_Script_rc4
    // relies on this when it advances i and j in place.
    RValue_Set(&sum.value, a);
    RValue_AddInPlace(&sum.value, b);
    const RValue modulus = RValue_MakeInt32(RC4_STATE_MODULUS);
    // For example, 200 + 100 = 300 becomes 44, which keeps the result a valid index into the 256
    // entries.
    RValue_ModInPlace(&sum.value, &modulus);
    RValue_Set(out, &sum.value);
}

}  // namespace

// Binds the three scripts below to self as methods, so they can be called through its variables
// once this has run. The result stays undefined.
RValue& tdl_GlobalScript_scr_RC4(CInstance* self, CInstance*, RValue& result, int, RValue**)
{
    StackTraceScope frame("tdl_GlobalScript_scr_RC4", 5);
    RValue_SetUndefined(&result);
    StoreMethod(self, KVC_VAR_RC4, &tdl_Script_rc4);
    frame.SetLine(55);
    StoreMethod(self, KVC_VAR_STRING_TO_BYTES, &tdl_Script_string_to_bytes);
    frame.SetLine(65);
    StoreMethod(self, KVC_VAR_BYTES_TO_STRING, &tdl_Script_bytes_to_string);
    return result;
}

// Takes the key text first and the array of numbers second. The key shuffles a fresh state, which
// then yields one keystream value per element to XOR in. The data is only read and the output is a
// new array; running that output through again with the same key gives the numbers back.
RValue& tdl_Script_rc4(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    StackTraceScope frame("tdl_Script_rc4", 5);
    RValue_SetUndefined(&result);
    RValue* key = KVC_Argument(argc, args, 0);
    RValue* data = KVC_Argument(argc, args, 1);
    ScopedRValue state, i, j, keyLength, k, n, out, bound, temp;
    frame.SetLine(7);
    RValue_SetReal(&bound.value, RC4_STATE_SIZE);
    KVC_Call(self, other, &state.value, KVC_FN_ARRAY_CREATE, {&bound.value});
    frame.SetLine(8);
    // Starts with S[i] = i, so each value 0 to 255 occurs once. Later steps only swap entries,
    // which keeps that true.
    for (RValue_SetReal(&i.value, 0.0); KVC_Less(&i.value, &bound.value); KVC_Increment(&i.value)) {
        frame.SetLine(9);
        KVC_StoreElement(&state.value, &i.value, &i.value);
    }
    frame.SetLine(12);
    RValue_SetReal(&j.value, 0.0);
    frame.SetLine(13);
    KVC_Call(self, other, &keyLength.value, KVC_FN_STRING_LENGTH, {key});
    frame.SetLine(15);
    for (RValue_SetReal(&i.value, 0.0); KVC_Less(&i.value, &bound.value); KVC_Increment(&i.value)) {
        frame.SetLine(17);
        ScopedRValue position, character;
        // Repeats the key along the 256 steps. String positions count from 1, hence the added one:
        // with a key of 3 characters, i = 0, 1, 2, 3 reads positions 1, 2, 3, 1. The key needs at
        // least one character, since its length is the divisor.
        RValue_Set(&position.value, &i.value);
        RValue_ModInPlace(&position.value, &keyLength.value);
        const RValue one = RValue_MakeInt32(1);
        RValue_AddInPlace(&position.value, &one);
        frame.SetLine(18);
        KVC_Call(self, other, &character.value, KVC_FN_STRING_CHAR_AT, {key, &position.value});
        KVC_Call(self, other, &k.value, KVC_FN_ORD, {&character.value});
        frame.SetLine(20);
        // j + S[i] is summed unreduced and AddMod256 then adds the character code, so a code above
        // 255 still leaves j within 0 to 255.
        RValue_Set(&temp.value, &j.value);
        RValue_AddInPlace(&temp.value, KVC_ReadElement(&state.value, &i.value));
        AddMod256(&j.value, &temp.value, &k.value);
        frame.SetLine(23);
        Swap(&state.value, &i.value, &j.value);
    }
    frame.SetLine(29);
    RValue_SetReal(&n.value, KVC_ArrayLength(data));
    frame.SetLine(30);
    KVC_Call(self, other, &out.value, KVC_FN_ARRAY_CREATE, {&n.value});
    frame.SetLine(32);
    // Both indices restart at 0, but the state stays as the key left it.
    RValue_SetReal(&i.value, 0.0);
    frame.SetLine(33);
    RValue_SetReal(&j.value, 0.0);
    ScopedRValue m;
    frame.SetLine(35);
    // m walks the data while i walks the state one ahead of it and wraps: m = 0 uses i = 1, and m
    // = 255 uses i = 0. Empty data skips the loop and returns an empty array.
    for (RValue_SetReal(&m.value, 0.0); KVC_Less(&m.value, &n.value); KVC_Increment(&m.value)) {
        frame.SetLine(36);
        const RValue one = RValue_MakeReal(1.0);
        AddMod256(&i.value, &i.value, &one);
        frame.SetLine(37);
        AddMod256(&j.value, &j.value, KVC_ReadElement(&state.value, &i.value));
        frame.SetLine(40);
        // The swap must precede the lookup below. S[i] + S[j] is the same either way, but the
        // entry found there differs when the sum equals i or j.
        Swap(&state.value, &i.value, &j.value);
        frame.SetLine(45);
        ScopedRValue sum, keystream;
        AddMod256(&sum.value, KVC_ReadElement(&state.value, &i.value), KVC_ReadElement(&state.value, &j.value));
        RValue_Set(&keystream.value, KVC_ReadElement(&state.value, &sum.value));
        frame.SetLine(48);
        // XOR works on integers, so both sides are converted first. With 65 in the data and 200 in
        // the keystream the result is 137, and 137 XOR 200 is 65 again.
        const RValue mixed =
            RValue_MakeInt64(RValue_ToInt64(KVC_ReadElement(data, &m.value)) ^ RValue_ToInt64(&keystream.value));
        KVC_StoreElement(&out.value, &m.value, &mixed);
    }
    frame.SetLine(51);
    RValue_Set(&result, &out.value);
    return result;
}

// Gives one element per character, holding its full code without reduction to 0 to 255: "AB"
// becomes 65, 66.
RValue& tdl_Script_string_to_bytes(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    StackTraceScope frame("tdl_Script_string_to_bytes", 55);
    RValue_SetUndefined(&result);
    RValue* text = KVC_Argument(argc, args, 0);
    ScopedRValue length, bytes, i;
    frame.SetLine(56);
    KVC_Call(self, other, &length.value, KVC_FN_STRING_LENGTH, {text});
    frame.SetLine(57);
    KVC_Call(self, other, &bytes.value, KVC_FN_ARRAY_CREATE, {&length.value});
    frame.SetLine(58);
    for (RValue_SetReal(&i.value, 0.0); KVC_Less(&i.value, &length.value); KVC_Increment(&i.value)) {
        frame.SetLine(59);
        ScopedRValue position, character, code;
        // The array index counts from 0 and the string position from 1.
        RValue_Set(&position.value, &i.value);
        const RValue one = RValue_MakeInt32(1);
        RValue_AddInPlace(&position.value, &one);
        KVC_Call(self, other, &character.value, KVC_FN_STRING_CHAR_AT, {text, &position.value});
        KVC_Call(self, other, &code.value, KVC_FN_ORD, {&character.value});
        KVC_StoreElement(&bytes.value, &i.value, &code.value);
    }
    frame.SetLine(61);
    RValue_Set(&result, &bytes.value);
    return result;
}

// The reverse of tdl_Script_string_to_bytes: each number becomes the character with that code,
// appended in array order.
RValue& tdl_Script_bytes_to_string(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    StackTraceScope frame("tdl_Script_bytes_to_string", 65);
    RValue_SetUndefined(&result);
    RValue* array = KVC_Argument(argc, args, 0);
    ScopedRValue text, i, length;
    frame.SetLine(66);
    RValue_Set(&text.value, KVC_GetStringConstant(KVC_TEXT_EMPTY_START));
    frame.SetLine(67);
    RValue_SetReal(&i.value, 0.0);
    for (;;) {
        // The length is read again on each pass. With an empty array the first check ends the loop
        // and the starting text is returned as it is.
        RValue_SetReal(&length.value, KVC_ArrayLength(array));
        if (!KVC_Less(&i.value, &length.value)) {
            break;
        }
        frame.SetLine(68);
        ScopedRValue character;
        KVC_Call(self, other, &character.value, KVC_FN_CHR, {KVC_ReadElement(array, &i.value)});
        RValue_AddInPlace(&text.value, &character.value);
        KVC_Increment(&i.value);
    }
    frame.SetLine(70);
    RValue_Set(&result, &text.value);
    return result;
}
