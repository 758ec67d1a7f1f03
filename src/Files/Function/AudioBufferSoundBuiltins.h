// The audio built-ins that make sounds at run time: buffer sounds from script buffers, play queues and file streams.
#pragma once

#include "Files/Code/Script.h"

// Sound references to the new buffer sound or stream; on failure a sound reference of index -1.
BUILTIN_FUNCTION(F_AudioCreateBufferSound);
BUILTIN_FUNCTION(F_AudioCreateStream);
BUILTIN_FUNCTION(F_AudioFreeBufferSound);
BUILTIN_FUNCTION(F_AudioDestroyStream);
// Play queues: the scripts' queues report their finished ranges as events.
BUILTIN_FUNCTION(F_AudioCreatePlayQueue);
BUILTIN_FUNCTION(F_AudioQueueSound);
BUILTIN_FUNCTION(F_AudioFreePlayQueue);
