// The audio group built-ins over the audio interface's group wrappers.
#include "Files/Function/AudioGroupBuiltins.h"

#include "Files/Sound/Audio_Interface.h"

#include <vector>

namespace {

// The optional third argument of audio_group_set_gain.
constexpr int kTimeArgument = 2;

// The old value in result is freed before it is replaced, so that anything it owned is released.
// Used where the script gets an int32 value and not a real.
void ReturnInt32(RValue& result, int32_t value)
{
    RValue_Free(&result);
    result = RValue_MakeInt32(value);
}

}  // namespace

BUILTIN_FUNCTION(F_AudioGroupLoad)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnBool(result, Audio_GroupLoad(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioGroupUnload)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnBool(result, Audio_GroupUnload(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioGroupIsLoaded)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnBool(result, Audio_GroupIsLoaded(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioGroupLoadProgress)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnReal(result, Audio_GroupGetLoadProgress(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioGroupName)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnString(result, Audio_GroupGetName(KVGetInt32(a.v, 0)));
}

// Nothing is written to result, so it stays as the caller set it.
BUILTIN_FUNCTION(F_AudioGroupStopAll)
{
    BuiltinArguments<1> a(argc, args);
    Audio_GroupStopAll(KVGetInt32(a.v, 0));
}

BUILTIN_FUNCTION(F_AudioGroupSetGain)
{
    BuiltinArguments<3> a(argc, args);
    const int32_t group = KVGetInt32(a.v, 0);
    const double gain = KVGetReal(a.v, 1);
    // The slot is read without a look at argc, so a missing time has to arrive as undefined; it
    // then becomes 0 without going through KVGetInt32.
    const int32_t milliseconds = a.v[kTimeArgument].kind == KIND_UNDEFINED ? 0 : KVGetInt32(a.v, kTimeArgument);
    Audio_GroupSetGain(group, float(gain), milliseconds);
}

BUILTIN_FUNCTION(F_AudioGroupGetGain)
{
    BuiltinArguments<1> a(argc, args);
    Script_ReturnReal(result, Audio_GroupGetGain(KVGetInt32(a.v, 0)));
}

BUILTIN_FUNCTION(F_AudioGroupGetAssets)
{
    BuiltinArguments<1> a(argc, args);
    const std::vector<int32_t> ids = Audio_GroupGetAssetIds(KVGetInt32(a.v, 0));
    RefArray* record = Script_ReturnNewArray(result, int32_t(ids.size()));
    // With no array to fill, the ids are dropped and result stays as Script_ReturnNewArray left
    // it.
    if (record == nullptr) {
        return;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        record->elements[i] = RValue_MakeInt32(ids[i]);
    }
    // Set after the loop, once every element up to this length has been written.
    record->length = int32_t(ids.size());
}

// The group id goes back through ReturnInt32, unlike the load progress and gain, which are
// returned as reals.
BUILTIN_FUNCTION(F_AudioSoundGetAudioGroup)
{
    BuiltinArguments<1> a(argc, args);
    ReturnInt32(result, Audio_SoundGetGroupId(KVGetInt32(a.v, 0)));
}
