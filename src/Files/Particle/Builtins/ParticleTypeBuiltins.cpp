// ParticleTypeBuiltins: each part_type_ built-in reads its type (checked) and numbers and calls one setter of the type table.
#include "Files/Particle/Builtins/ParticleTypeBuiltins.h"

#include "Files/Particle/Builtins/ParticleArguments.h"
#include "Files/Particle/ParticleTypes.h"

namespace {

// The type of argument 0 (checked), then the setter over the call's first N arguments when it names one.
template <int N, class Set>
void WithType(int argc, RValue* args, Set set)
{
    // Works like its counterpart for systems: N counts the handle as well, so a setter with two
    // values needs 3 and reads v[1] and v[2].
    ParticleArg_WithHandle<N, ParticleArg_Type, ParticleType_Exists>(argc, args, set);
}

// Reads a signed 32-bit number and keeps its bits as unsigned, so -1 becomes 0xFFFFFFFF. The RGB
// and HSV built-ins also use it for their single components, not just for whole colours.
uint32_t Colour(RValue* v, int index)
{
    return static_cast<uint32_t>(KVGetInt32(v, index));
}

// The four numbers of a range setter: min, max, increment, wiggle.
template <void (*Setter)(int32_t, float, float, float, float)>
void Range(int argc, RValue* args)
{
    // The setter is a template parameter, so the lambda needs no capture and each use of Range
    // compiles to a direct call. N is 5: the handle plus four floats, matching the 5 in the rows
    // of the size, speed and direction built-ins.
    WithType<5>(argc, args, [](int32_t t, RValue* v) {
        Setter(t, KVGetFloat(v, 1), KVGetFloat(v, 2), KVGetFloat(v, 3), KVGetFloat(v, 4));
    });
}

}  // namespace

// Takes no arguments and reads none; the new index goes back as a reference with the type tag,
// which the other built-ins here accept as argument 0.
BUILTIN_FUNCTION(F_PartTypeCreate)
{
    ParticleResult_Ref(result, PARTICLE_TYPE_REF_TAG, ParticleType_Create());
}

BUILTIN_FUNCTION(F_PartTypeDestroy)
{
    WithType<1>(argc, args, [](int32_t t, RValue*) { ParticleType_Destroy(t); });
}

// Uses the unchecked reader, because asking about a type that is gone is a normal question here:
// the answer is 0.0, or 1.0 when it exists.
BUILTIN_FUNCTION(F_PartTypeExists)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnReal(result, ParticleType_Exists(ParticleArg_TypeUnchecked(a.v, 0)) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PartTypeClear)
{
    WithType<1>(argc, args, [](int32_t t, RValue*) { ParticleType_Reset(t); });
}

BUILTIN_FUNCTION(F_PartTypeShape)
{
    WithType<2>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetShape(t, KVGetInt32(v, 1)); });
}

BUILTIN_FUNCTION(F_PartTypeSprite)
{
    WithType<5>(argc, args, [](int32_t t, RValue* v) {
        // Read in a statement of its own, so it comes before the three flags; C++ does not fix the
        // order in which the arguments of one call are evaluated.
        const int32_t sprite = ParticleArg_Sprite(v, 1);
        ParticleType_SetSprite(t, sprite, KVGetBool(v, 2), KVGetBool(v, 3), KVGetBool(v, 4));
    });
}

BUILTIN_FUNCTION(F_PartTypeSubimage)
{
    WithType<2>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetSubimage(t, KVGetInt32(v, 1)); });
}

// Sets both axes through one setter, with the same four numbers that the X and Y variants below
// take for a single axis.
BUILTIN_FUNCTION(F_PartTypeSize)
{
    Range<ParticleType_SetSize>(argc, args);
}

BUILTIN_FUNCTION(F_PartTypeSizeX)
{
    Range<ParticleType_SetSizeX>(argc, args);
}

BUILTIN_FUNCTION(F_PartTypeSizeY)
{
    Range<ParticleType_SetSizeY>(argc, args);
}

BUILTIN_FUNCTION(F_PartTypeScale)
{
    WithType<3>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetScale(t, KVGetFloat(v, 1), KVGetFloat(v, 2)); });
}

BUILTIN_FUNCTION(F_PartTypeLife)
{
    WithType<3>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetLife(t, KVGetInt32(v, 1), KVGetInt32(v, 2)); });
}

// The type being changed is checked, but the type to spawn is read unchecked, so an index that
// names no type reaches the setter. The number comes before the type, in the script's order.
BUILTIN_FUNCTION(F_PartTypeStep)
{
    WithType<3>(argc, args, [](int32_t t, RValue* v) {
        ParticleType_SetStep(t, KVGetInt32(v, 1), ParticleArg_TypeUnchecked(v, 2));
    });
}

// Same argument layout and same unchecked second type as the step built-in.
BUILTIN_FUNCTION(F_PartTypeDeath)
{
    WithType<3>(argc, args, [](int32_t t, RValue* v) {
        ParticleType_SetDeath(t, KVGetInt32(v, 1), ParticleArg_TypeUnchecked(v, 2));
    });
}

BUILTIN_FUNCTION(F_PartTypeSpeed)
{
    Range<ParticleType_SetSpeed>(argc, args);
}

BUILTIN_FUNCTION(F_PartTypeDirection)
{
    Range<ParticleType_SetDirection>(argc, args);
}

// Begins with the four numbers of a range but ends with a flag, so it cannot go through Range and
// spells out its six arguments.
BUILTIN_FUNCTION(F_PartTypeOrientation)
{
    WithType<6>(argc, args, [](int32_t t, RValue* v) {
        ParticleType_SetOrientation(t, KVGetFloat(v, 1), KVGetFloat(v, 2), KVGetFloat(v, 3), KVGetFloat(v, 4),
                                    KVGetBool(v, 5));
    });
}

BUILTIN_FUNCTION(F_PartTypeGravity)
{
    WithType<3>(argc, args,
                [](int32_t t, RValue* v) { ParticleType_SetGravity(t, KVGetFloat(v, 1), KVGetFloat(v, 2)); });
}

BUILTIN_FUNCTION(F_PartTypeColourMix)
{
    WithType<3>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetColourMix(t, Colour(v, 1), Colour(v, 2)); });
}

// Six components follow the handle, hence 7. They are handed over in the script's order, and any
// pairing into ranges is left to the setter.
BUILTIN_FUNCTION(F_PartTypeColourRGB)
{
    WithType<7>(argc, args, [](int32_t t, RValue* v) {
        ParticleType_SetColourRGB(t, Colour(v, 1), Colour(v, 2), Colour(v, 3), Colour(v, 4), Colour(v, 5),
                                  Colour(v, 6));
    });
}

// Same shape as the RGB built-in; what differs is the setter, which receives the six numbers
// unconverted.
BUILTIN_FUNCTION(F_PartTypeColourHSV)
{
    WithType<7>(argc, args, [](int32_t t, RValue* v) {
        ParticleType_SetColourHSV(t, Colour(v, 1), Colour(v, 2), Colour(v, 3), Colour(v, 4), Colour(v, 5),
                                  Colour(v, 6));
    });
}

// In the three numbered colour built-ins N is one more than the number of colours, so this one
// reads v[1] alone.
BUILTIN_FUNCTION(F_PartTypeColour1)
{
    WithType<2>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetColour1(t, Colour(v, 1)); });
}

BUILTIN_FUNCTION(F_PartTypeColour2)
{
    WithType<3>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetColour2(t, Colour(v, 1), Colour(v, 2)); });
}

BUILTIN_FUNCTION(F_PartTypeColour3)
{
    WithType<4>(argc, args,
                [](int32_t t, RValue* v) { ParticleType_SetColour3(t, Colour(v, 1), Colour(v, 2), Colour(v, 3)); });
}

// The alphas follow the numbered colours in layout but are read as floats, and no range check is
// made here.
BUILTIN_FUNCTION(F_PartTypeAlpha1)
{
    WithType<2>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetAlpha1(t, KVGetFloat(v, 1)); });
}

BUILTIN_FUNCTION(F_PartTypeAlpha2)
{
    WithType<3>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetAlpha2(t, KVGetFloat(v, 1), KVGetFloat(v, 2)); });
}

BUILTIN_FUNCTION(F_PartTypeAlpha3)
{
    WithType<4>(argc, args, [](int32_t t, RValue* v) {
        ParticleType_SetAlpha3(t, KVGetFloat(v, 1), KVGetFloat(v, 2), KVGetFloat(v, 3));
    });
}

BUILTIN_FUNCTION(F_PartTypeBlend)
{
    WithType<2>(argc, args, [](int32_t t, RValue* v) { ParticleType_SetBlend(t, KVGetBool(v, 1)); });
}
