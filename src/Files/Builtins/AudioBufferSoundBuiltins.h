// The audio built-ins that make sounds at run time: buffer sounds from script buffers, play queues and file streams.
#pragma once

#include "Files/Builtins/AudioRowForms.h"
#include "Files/Code/Script.h"
#include "Files/Sound/Audio_Interface.h"

// Sound references to the new buffer sound or stream; on failure a sound reference of index -1.
BUILTIN_FUNCTION(F_AudioCreateBufferSound);
BUILTIN_FUNCTION(F_AudioCreateStream);
inline constexpr BuiltinFunction F_AudioFreeBufferSound = &AudioRow_BoolOfHandle<&Audio_BufferSoundFree>;
inline constexpr BuiltinFunction F_AudioDestroyStream = &AudioRow_RealOfHandle<&Audio_StreamFree>;
// Play queues: the scripts' queues report their finished ranges as events.
BUILTIN_FUNCTION(F_AudioCreatePlayQueue);
BUILTIN_FUNCTION(F_AudioQueueSound);
inline constexpr BuiltinFunction F_AudioFreePlayQueue = &AudioRow_BoolOfHandle<&Audio_QueueFree>;
