// The audio built-ins that place the listener and the emitters in space, set their gains, pitches and masks, and pick the falloff model.
#pragma once

#include "Files/Code/Script.h"

// The listener: the calls without an index address listener 0.
BUILTIN_FUNCTION(F_AudioListenerPosition);
BUILTIN_FUNCTION(F_AudioListenerVelocity);
BUILTIN_FUNCTION(F_AudioListenerOrientation);
BUILTIN_FUNCTION(F_AudioListenerSetPosition);
BUILTIN_FUNCTION(F_AudioListenerSetVelocity);
BUILTIN_FUNCTION(F_AudioListenerSetOrientation);
BUILTIN_FUNCTION(F_AudioListenerGetData);
BUILTIN_FUNCTION(F_AudioMasterGain);
BUILTIN_FUNCTION(F_AudioSetMasterGain);
BUILTIN_FUNCTION(F_AudioGetMasterGain);
BUILTIN_FUNCTION(F_AudioGetListenerMask);
BUILTIN_FUNCTION(F_AudioSetListenerMask);
BUILTIN_FUNCTION(F_AudioGetListenerInfo);
BUILTIN_FUNCTION(F_AudioGetListenerCount);
BUILTIN_FUNCTION(F_AudioFalloffSetModel);

// Emitters (the first argument is the emitter's index).
BUILTIN_FUNCTION(F_AudioEmitterCreate);
BUILTIN_FUNCTION(F_AudioEmitterFree);
BUILTIN_FUNCTION(F_AudioEmitterExists);
BUILTIN_FUNCTION(F_AudioEmitterPosition);
BUILTIN_FUNCTION(F_AudioEmitterGetX);
BUILTIN_FUNCTION(F_AudioEmitterGetY);
BUILTIN_FUNCTION(F_AudioEmitterGetZ);
BUILTIN_FUNCTION(F_AudioEmitterVelocity);
BUILTIN_FUNCTION(F_AudioEmitterGetVx);
BUILTIN_FUNCTION(F_AudioEmitterGetVy);
BUILTIN_FUNCTION(F_AudioEmitterGetVz);
BUILTIN_FUNCTION(F_AudioEmitterFalloff);
BUILTIN_FUNCTION(F_AudioEmitterGain);
BUILTIN_FUNCTION(F_AudioEmitterGetGain);
BUILTIN_FUNCTION(F_AudioEmitterPitch);
BUILTIN_FUNCTION(F_AudioEmitterGetPitch);
BUILTIN_FUNCTION(F_AudioEmitterSetListenerMask);
BUILTIN_FUNCTION(F_AudioEmitterGetListenerMask);
