// The audio group built-ins over the audio interface's group wrappers.
#include "Files/Builtins/AudioGroupBuiltins.h"

#include "Files/Sound/Audio_Interface.h"

#include <vector>

namespace {

// The optional third argument of audio_group_set_gain.
constexpr int kTimeArgument = 2;

}  // namespace

BUILTIN_FUNCTION(F_AudioGroupSetGain)
{
    BuiltinArguments<3> a(argc, args);
    const int32_t group = KVGetInt32(a.v, 0);
    const double gain = KVGetReal(a.v, 1);
    // The kind is tested before the integer reader runs, so an omitted time never reaches
    // KVGetInt32: a call with group 2 and gain 0.5 alone passes 0 milliseconds.
    const int32_t milliseconds = a.v[kTimeArgument].kind == KIND_UNDEFINED ? 0 : KVGetInt32(a.v, kTimeArgument);
    Audio_GroupSetGain(group, float(gain), milliseconds);
}

BUILTIN_FUNCTION(F_AudioGroupGetAssets)
{
    BuiltinArguments<1> a(argc, args);
    const std::vector<int32_t> ids = Audio_GroupGetAssetIds(KVGetInt32(a.v, 0));
    RefArray* record = Script_ReturnNewArray(result, int32_t(ids.size()));
    // Without an element store nothing may be written, so the call ends here.
    if (record == nullptr) {
        return;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        record->elements[i] = RValue_MakeInt32(ids[i]);
    }
    // An empty group skips the loop and ends with length 0.
    record->length = int32_t(ids.size());
}

