// The audio built-ins that make sounds at run time: buffer sounds from script buffers, play queues and file streams.
#include "Files/Builtins/AudioBufferSoundBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Sound/Audio_Interface.h"

namespace {

// The reference tag of sound assets; a failed creation still gives one, of index -1.
constexpr uint32_t kSoundTag = Asset_RefTag(ASSET_TYPE_SOUND);

}  // namespace

BUILTIN_FUNCTION(F_AudioCreateBufferSound)
{
    BuiltinArguments<6> a(argc, args);
    const int32_t buffer = KVGetInt32(a.v, 0);
    const int32_t format = KVGetInt32(a.v, 1);
    const int32_t rate = KVGetInt32(a.v, 2);
    const int32_t offset = KVGetInt32(a.v, 3);
    const int32_t length = KVGetInt32(a.v, 4);
    const int32_t channels = KVGetInt32(a.v, 5);
    RValue_SetRef(&result, kSoundTag, Audio_BufferSoundCreate(buffer, format, rate, offset, length, channels));
}

BUILTIN_FUNCTION(F_AudioCreatePlayQueue)
{
    BuiltinArguments<3> a(argc, args);
    const int32_t format = KVGetInt32(a.v, 0);
    const int32_t rate = KVGetInt32(a.v, 1);
    const int32_t channels = KVGetInt32(a.v, 2);
    RValue_SetInt32(&result, Audio_QueueCreate(format, rate, channels, true));
}

BUILTIN_FUNCTION(F_AudioQueueSound)
{
    BuiltinArguments<4> a(argc, args);
    const int32_t queue = KVGetInt32(a.v, 0);
    const int32_t buffer = KVGetInt32(a.v, 1);
    const int32_t offset = KVGetInt32(a.v, 2);
    const int32_t length = KVGetInt32(a.v, 3);
    RValue_SetInt32(&result, Audio_QueueBuffer(queue, buffer, offset, length));
}

// Declared without arguments, yet reads the queue: a call without one is refused by the reader.
BUILTIN_FUNCTION(F_AudioCreateStream)
{
    BuiltinArguments<1> a(argc, args);
    RValue_SetRef(&result, kSoundTag, Audio_StreamCreate(KVGetString(a.v, 0)));
}

