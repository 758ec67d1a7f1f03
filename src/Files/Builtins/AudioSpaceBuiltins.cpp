// The audio built-ins that place the listener and the emitters in space, set their gains, pitches and masks, and pick the falloff model.
#include "Files/Builtins/AudioSpaceBuiltins.h"

#include "Files/Sound/Audio_Interface.h"

namespace {

// The listener the calls without an index address.
constexpr int32_t kDefaultListener = 0;

// x, y and z from three arguments beginning at first.
struct Triple {
    double x, y, z;
};

Triple ReadTriple(RValue* args, int first)
{
    return {KVGetReal(args, first), KVGetReal(args, first + 1), KVGetReal(args, first + 2)};
}

void SetListenerOrientation(int32_t listener, RValue* args, int first)
{
    const Triple look = ReadTriple(args, first);
    const Triple up = ReadTriple(args, first + 3);
    Audio_ListenerSetOrientation(listener, look.x, look.y, look.z, up.x, up.y, up.z);
}

}  // namespace

// ---- The listener ----

BUILTIN_FUNCTION(F_AudioListenerPosition)
{
    BuiltinArguments<3> a(argc, args);
    const Triple p = ReadTriple(a.v, 0);
    Audio_ListenerSetPosition(kDefaultListener, p.x, p.y, p.z);
}

BUILTIN_FUNCTION(F_AudioListenerVelocity)
{
    BuiltinArguments<3> a(argc, args);
    const Triple v = ReadTriple(a.v, 0);
    Audio_ListenerSetVelocity(kDefaultListener, v.x, v.y, v.z);
}

BUILTIN_FUNCTION(F_AudioListenerOrientation)
{
    BuiltinArguments<6> a(argc, args);
    SetListenerOrientation(kDefaultListener, a.v, 0);
}

BUILTIN_FUNCTION(F_AudioListenerSetPosition)
{
    BuiltinArguments<4> a(argc, args);
    const int32_t listener = KVGetInt32(a.v, 0);
    const Triple p = ReadTriple(a.v, 1);
    Audio_ListenerSetPosition(listener, p.x, p.y, p.z);
}

BUILTIN_FUNCTION(F_AudioListenerSetVelocity)
{
    BuiltinArguments<4> a(argc, args);
    const int32_t listener = KVGetInt32(a.v, 0);
    const Triple v = ReadTriple(a.v, 1);
    Audio_ListenerSetVelocity(listener, v.x, v.y, v.z);
}

BUILTIN_FUNCTION(F_AudioListenerSetOrientation)
{
    BuiltinArguments<7> a(argc, args);
    SetListenerOrientation(KVGetInt32(a.v, 0), a.v, 1);
}

BUILTIN_FUNCTION(F_AudioMasterGain)
{
    BuiltinArguments<1> a(argc, args);
    Audio_ListenerSetGain(kDefaultListener, KVGetFloat(a.v, 0));
}

BUILTIN_FUNCTION(F_AudioGetListenerMask)
{
    RValue_SetInt32(&result, Audio_ListenerGetGlobalMask());
}

BUILTIN_FUNCTION(F_AudioSetListenerMask)
{
    BuiltinArguments<1> a(argc, args);
    Audio_ListenerSetGlobalMask(int32_t(KVGetUint32(a.v, 0)));
}

// Declared without arguments, yet reads the listener; a call without one asks for listener 0.
BUILTIN_FUNCTION(F_AudioGetListenerInfo)
{
    const int32_t listener = argc >= 1 ? KVGetInt32(args, 0) : kDefaultListener;
    RValue_SetReal(&result, Audio_ListenerGetInfo(listener));
}

BUILTIN_FUNCTION(F_AudioGetListenerCount)
{
    RValue_SetReal(&result, Audio_ListenerGetCount());
}

// ---- Emitters ----

BUILTIN_FUNCTION(F_AudioEmitterCreate)
{
    RValue_SetInt32(&result, Audio_EmitterCreate());
}

// The fade time is an optional third argument; without one, or undefined, the gain applies at once.
BUILTIN_FUNCTION(F_AudioEmitterGain)
{
    BuiltinArguments<2> a(argc, args);
    const int32_t emitter = KVGetInt32(a.v, 0);
    const double gain = KVGetReal(a.v, 1);
    const bool timed = argc >= 3 && args[2].Kind() != KIND_UNDEFINED;
    Audio_EmitterSetGain(emitter, gain, timed ? KVGetInt32(args, 2) : 0);
}

