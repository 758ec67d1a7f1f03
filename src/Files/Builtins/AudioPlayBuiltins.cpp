// The audio playback built-ins: play, control and query sounds and voices, sync groups and the retired music calls.
#include "Files/Builtins/AudioPlayBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Sound/Audio_Interface.h"
#include "Platform/Console.h"

namespace {

// The reference tag of sound assets.
constexpr uint32_t kSoundTag = Asset_RefTag(ASSET_TYPE_SOUND);

// The optional tail of every play call: gain, offset, pitch and listener mask, in that order.
constexpr int kOptionalCount = 4;

// A sound-reference argument: a number is the handle, a sound reference its index; other kinds raise
// the reader's error.
int32_t ReadSound(RValue* args, int index)
{
    return KVGetRefUnbounded(args, index, kSoundTag, nullptr, false, false);
}

// The quiet form: a value of another kind gives -1 without a message.
int32_t ReadSoundQuiet(RValue* args, int index)
{
    return KVGetRefUnbounded(args, index, kSoundTag, nullptr, true, true);
}

bool IsUndefined(const RValue& value)
{
    return value.Kind() == KIND_UNDEFINED;
}

// Reads the optional tail beginning at argument first, only when the call gave one to four of them
// (argc from first + 1 to first + 4); any other count plays with the defaults. An undefined argument
// keeps its default.
void ReadOptionalTail(AudioPlaySoundParams& params, int argc, RValue* args, int first)
{
    const int given = argc - first;
    if (given < 1 || given > kOptionalCount) {
        return;
    }
    if (!IsUndefined(args[first])) {
        params.gain = AudioPlaySoundParams::ClampGain(KVGetReal(args, first));
    }
    if (given >= 2 && !IsUndefined(args[first + 1])) {
        params.offset = AudioPlaySoundParams::ClampOffset(KVGetReal(args, first + 1));
    }
    if (given >= 3 && !IsUndefined(args[first + 2])) {
        params.pitch = AudioPlaySoundParams::ClampPitch(KVGetReal(args, first + 2));
    }
    if (given == kOptionalCount && !IsUndefined(args[first + 3])) {
        params.listenerMask = KVGetUint32(args, first + 3);
    }
}

// The emitter's listener mask when the emitter exists, else the record's.
void TakeEmitterMask(AudioPlaySoundParams& params)
{
    if (Audio_EmitterExists(params.emitter)) {
        params.listenerMask = static_cast<uint32_t>(Audio_EmitterGetListenerMask(params.emitter));
    }
}

// True (after the script error) when the call gave fewer than needed arguments.
bool TooFew(int argc, int needed, const char* name)
{
    if (argc >= needed) {
        return false;
    }
    VM_Error("%s requires at least %d arguments", name, needed);
    return true;
}

void ReturnVoice(RValue& result, const AudioPlaySoundParams& params)
{
    RValue_SetReal(&result, Audio_SoundPlay(&params));
}

// A member of a struct, its own or its prototypes' (through the objects' get-property hooks); false
// when no object along the chain has it.
bool ReadMember(KVObjectBase* object, const char* name, ScopedRValue& out)
{
    if (!JS_HasProperty(object, name)) {
        return false;
    }
    JS_GetValue(object, &out.value, name);
    return true;
}

bool MemberReal(KVObjectBase* object, const char* name, double* out)
{
    ScopedRValue member;
    if (!ReadMember(object, name, member)) {
        return false;
    }
    *out = RValue_ToReal(&member.value);
    return true;
}

bool MemberInt32(KVObjectBase* object, const char* name, int32_t* out)
{
    ScopedRValue member;
    if (!ReadMember(object, name, member)) {
        return false;
    }
    *out = RValue_ToInt32(&member.value);
    return true;
}

// A member stored as float; a missing one leaves the field as it was.
void MemberFloat(KVObjectBase* object, const char* name, float* field)
{
    double value = 0.0;
    if (MemberReal(object, name, &value)) {
        *field = static_cast<float>(value);
    }
}

// The "position" member's coordinates and falloff, each when present.
bool ReadPosition(KVObjectBase* params, AudioPlaySoundParams& record)
{
    ScopedRValue position;
    if (!ReadMember(params, "position", position)) {
        return true;
    }
    if (!RValue_IsStruct(&position.value)) {
        VM_Error("Error: audio_play_sound_ext -> position must be a struct");
        return false;
    }
    KVObjectBase* place = position.value.obj;
    record.kind = 1;
    MemberFloat(place, "x", &record.x);
    MemberFloat(place, "y", &record.y);
    MemberFloat(place, "z", &record.z);
    MemberFloat(place, "falloff_ref", &record.falloffReference);
    MemberFloat(place, "falloff_max", &record.falloffMaximum);
    MemberFloat(place, "falloff_fac", &record.falloffFactor);
    return true;
}

// Fills the record from the struct's members; false after a script error.
bool ReadExtParams(KVObjectBase* params, AudioPlaySoundParams& record)
{
    MemberInt32(params, "sound", &record.sound);
    MemberReal(params, "priority", &record.priority);
    ScopedRValue loop;
    if (ReadMember(params, "loop", loop)) {
        record.loop = RValue_ToBool(&loop.value);
    }
    double value = 0.0;
    if (MemberReal(params, "gain", &value)) {
        record.gain = AudioPlaySoundParams::ClampGain(value);
    }
    if (MemberReal(params, "offset", &value)) {
        record.offset = AudioPlaySoundParams::ClampOffset(value);
    }
    if (MemberReal(params, "pitch", &value)) {
        record.pitch = AudioPlaySoundParams::ClampPitch(value);
    }
    if (MemberInt32(params, "emitter", &record.emitter)) {
        record.kind = 2;
        TakeEmitterMask(record);
    } else if (!ReadPosition(params, record)) {
        return false;
    }
    int32_t mask = 0;
    if (MemberInt32(params, "listener_mask", &mask)) {
        record.listenerMask = static_cast<uint32_t>(mask);
    }
    return true;
}

}  // namespace

BUILTIN_FUNCTION(F_AudioPlaySound)
{
    RValue_SetReal(&result, -1.0);
    if (TooFew(argc, 3, "audio_play_sound")) {
        return;
    }
    AudioPlaySoundParams params;
    params.sound = ReadSound(args, 0);
    params.priority = KVGetReal(args, 1);
    params.loop = KVGetBool(args, 2);
    ReadOptionalTail(params, argc, args, 3);
    ReturnVoice(result, params);
}

BUILTIN_FUNCTION(F_AudioPlaySoundAt)
{
    RValue_SetReal(&result, -1.0);
    if (TooFew(argc, 9, "audio_play_sound_at")) {
        return;
    }
    AudioPlaySoundParams params;
    params.kind = 1;
    params.sound = ReadSound(args, 0);
    params.x = static_cast<float>(KVGetReal(args, 1));
    params.y = static_cast<float>(KVGetReal(args, 2));
    params.z = static_cast<float>(KVGetReal(args, 3));
    params.falloffReference = static_cast<float>(KVGetReal(args, 4));
    params.falloffMaximum = static_cast<float>(KVGetReal(args, 5));
    params.falloffFactor = static_cast<float>(KVGetReal(args, 6));
    params.loop = KVGetBool(args, 7);
    params.priority = KVGetReal(args, 8);
    ReadOptionalTail(params, argc, args, 9);
    ReturnVoice(result, params);
}

BUILTIN_FUNCTION(F_AudioPlaySoundOn)
{
    RValue_SetReal(&result, -1.0);
    if (TooFew(argc, 4, "audio_play_sound_on")) {
        return;
    }
    AudioPlaySoundParams params;
    params.kind = 2;
    params.emitter = KVGetInt32(args, 0);
    params.sound = ReadSound(args, 1);
    params.loop = KVGetBool(args, 2);
    params.priority = KVGetReal(args, 3);
    TakeEmitterMask(params);
    ReadOptionalTail(params, argc, args, 4);
    ReturnVoice(result, params);
}

BUILTIN_FUNCTION(F_AudioPlaySoundExt)
{
    RValue_SetReal(&result, -1.0);
    BuiltinArguments<1> a(argc, args);
    if (!RValue_IsStruct(&a.v[0])) {
        VM_Error("Error: audio_play_sound_ext -> argument must be a struct");
        return;
    }
    AudioPlaySoundParams params;
    if (ReadExtParams(a.v[0].obj, params)) {
        ReturnVoice(result, params);
    }
}

BUILTIN_FUNCTION(F_AudioPauseAll)
{
    Audio_SoundPauseAll();
}

BUILTIN_FUNCTION(F_AudioResumeAll)
{
    Audio_SoundResumeAll();
}

BUILTIN_FUNCTION(F_AudioStopAll)
{
    // Faded out, unlike the end of the game.
    Audio_SoundStopAll(false);
}

BUILTIN_FUNCTION(F_AudioSoundGain)
{
    BuiltinArguments<3> a(argc, args);
    const int32_t sound = KVGetInt32(a.v, 0);
    const float gain = KVGetFloat(a.v, 1);
    const int32_t milliseconds = IsUndefined(a.v[2]) ? 0 : KVGetInt32(a.v, 2);
    Audio_SoundSetGain(sound, gain, milliseconds);
}

BUILTIN_FUNCTION(F_AudioExists)
{
    BuiltinArguments<1> a(argc, args);
    RValue_SetReal(&result, Audio_SoundExists(ReadSoundQuiet(a.v, 0)) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_AudioSoundGetAsset)
{
    BuiltinArguments<1> a(argc, args);
    const int32_t asset = Audio_SoundGetIdFromVoice(KVGetInt32(a.v, 0));
    if (asset == -1) {
        RValue_SetUndefined(&result);
        return;
    }
    RValue_SetRef(&result, kSoundTag, asset);
}

BUILTIN_FUNCTION(F_AudioCreateSyncGroup)
{
    BuiltinArguments<1> a(argc, args);
    RValue_SetInt32(&result, Audio_SyncGroupCreate(KVGetInt32(a.v, 0) >= 1));
}

BUILTIN_FUNCTION(F_AudioPlayInSyncGroup)
{
    // Declared with four arguments; the group and the sound are all it reads.
    BuiltinArguments<2> a(argc, args);
    const int32_t group = KVGetInt32(a.v, 0);
    RValue_SetInt32(&result, Audio_SyncGroupAddSound(group, ReadSound(a.v, 1)));
}

BUILTIN_FUNCTION(F_AudioSyncGroupDebug)
{
    RValue_SetUndefined(&result);
}

BUILTIN_FUNCTION(F_AudioMusicRetired)
{
    // One body for every retired row: the line names the row the script called.
    ErrorConsole->Output("%s :: deprecated function\n", RFunction_GetName());
}

BUILTIN_FUNCTION(F_AudioMusicIsPlaying)
{
    ErrorConsole->Output("%s :: deprecated function\n", RFunction_GetName());
    RValue_SetBool(&result, false);
}
