// The audio built-ins that place the listener and the emitters in space, set their gains, pitches and masks, and pick the falloff model.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Function/AudioRowForms.h"
#include "Files/Sound/Audio_Interface.h"

// The listener: the calls without an index address listener 0.
BUILTIN_FUNCTION(F_AudioListenerPosition);
BUILTIN_FUNCTION(F_AudioListenerVelocity);
BUILTIN_FUNCTION(F_AudioListenerOrientation);
BUILTIN_FUNCTION(F_AudioListenerSetPosition);
BUILTIN_FUNCTION(F_AudioListenerSetVelocity);
BUILTIN_FUNCTION(F_AudioListenerSetOrientation);
inline constexpr BuiltinFunction F_AudioListenerGetData = &AudioRow_Int32OfHandle<&Audio_ListenerGetData>;
BUILTIN_FUNCTION(F_AudioMasterGain);
inline constexpr BuiltinFunction F_AudioSetMasterGain = &AudioRow_SetOnHandle<&Audio_ListenerSetGain, &KVGetFloat>;
inline constexpr BuiltinFunction F_AudioGetMasterGain = &AudioRow_RealOfHandle<&Audio_ListenerGetGain>;
BUILTIN_FUNCTION(F_AudioGetListenerMask);
BUILTIN_FUNCTION(F_AudioSetListenerMask);
BUILTIN_FUNCTION(F_AudioGetListenerInfo);
BUILTIN_FUNCTION(F_AudioGetListenerCount);
inline constexpr BuiltinFunction F_AudioFalloffSetModel = &AudioRow_OnHandle<&Audio_EngineSetFalloffModel>;

// Emitters (the first argument is the emitter's index).
BUILTIN_FUNCTION(F_AudioEmitterCreate);
inline constexpr BuiltinFunction F_AudioEmitterFree = &AudioRow_OnHandle<&Audio_EmitterFree>;
inline constexpr BuiltinFunction F_AudioEmitterExists = &AudioRow_BoolOfHandle<&Audio_EmitterExists>;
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
inline constexpr BuiltinFunction F_AudioEmitterGetGain = &AudioRow_RealOfHandle<&Audio_EmitterGetGain>;
inline constexpr BuiltinFunction F_AudioEmitterPitch = &AudioRow_SetOnHandle<&Audio_EmitterSetPitch, &KVGetReal>;
inline constexpr BuiltinFunction F_AudioEmitterGetPitch = &AudioRow_RealOfHandle<&Audio_EmitterGetPitch>;
inline constexpr BuiltinFunction F_AudioEmitterSetListenerMask = &AudioRow_SetOnHandle<&Audio_EmitterSetListenerMask, &AudioRow_ReadMask>;
inline constexpr BuiltinFunction F_AudioEmitterGetListenerMask = &AudioRow_Int32OfHandle<&Audio_EmitterGetListenerMask>;
