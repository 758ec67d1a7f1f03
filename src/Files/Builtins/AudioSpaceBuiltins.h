// The audio built-ins that place the listener and the emitters in space, set their gains, pitches and masks, and pick the falloff model.
#pragma once

#include "Files/Builtins/AudioRowForms.h"
#include "Files/Code/Script.h"
#include "Files/Sound/Audio_Interface.h"

// The listener: the calls without an index address listener 0.
BUILTIN_FUNCTION(F_AudioListenerPosition);
// This call and the two after it start their numbers at argument 0, while the Set forms expect the
// listener index there and begin the numbers at argument 1.
BUILTIN_FUNCTION(F_AudioListenerVelocity);
BUILTIN_FUNCTION(F_AudioListenerOrientation);
BUILTIN_FUNCTION(F_AudioListenerSetPosition);
BUILTIN_FUNCTION(F_AudioListenerSetVelocity);
BUILTIN_FUNCTION(F_AudioListenerSetOrientation);
inline constexpr BuiltinFunction F_AudioListenerGetData = &AudioRow_Int32OfHandle<&Audio_ListenerGetData>;
BUILTIN_FUNCTION(F_AudioMasterGain);
// Takes the listener index first and the gain, read as a float, second. F_AudioMasterGain takes
// the gain alone, so a number in first place is a gain there and an index here.
inline constexpr BuiltinFunction F_AudioSetMasterGain = &AudioRow_SetOnHandle<&Audio_ListenerSetGain, &KVGetFloat>;
inline constexpr BuiltinFunction F_AudioGetMasterGain = &AudioRow_RealOfHandle<&Audio_ListenerGetGain>;
BUILTIN_FUNCTION(F_AudioGetListenerMask);
BUILTIN_FUNCTION(F_AudioSetListenerMask);
BUILTIN_FUNCTION(F_AudioGetListenerInfo);
BUILTIN_FUNCTION(F_AudioGetListenerCount);
// The single argument is the falloff model, not a handle; the form fits because it passes one
// int32 on and leaves the result untouched.
inline constexpr BuiltinFunction F_AudioFalloffSetModel = &AudioRow_OnHandle<&Audio_EngineSetFalloffModel>;

// Emitters (the first argument is the emitter's index).
BUILTIN_FUNCTION(F_AudioEmitterCreate);
inline constexpr BuiltinFunction F_AudioEmitterFree = &AudioRow_OnHandle<&Audio_EmitterFree>;
inline constexpr BuiltinFunction F_AudioEmitterExists = &AudioRow_BoolOfHandle<&Audio_EmitterExists>;
inline constexpr BuiltinFunction F_AudioEmitterPosition = &AudioRow_TripleOnHandle<&Audio_EmitterSetPosition>;
// Each coordinate getter makes its own call to the vector wrapper and keeps one member of the
// answer, so reading x, y and z takes three calls.
inline constexpr BuiltinFunction F_AudioEmitterGetX = &AudioRow_CoordinateOfHandle<&Audio_EmitterGetPosition, &AudioVector::x>;
inline constexpr BuiltinFunction F_AudioEmitterGetY = &AudioRow_CoordinateOfHandle<&Audio_EmitterGetPosition, &AudioVector::y>;
inline constexpr BuiltinFunction F_AudioEmitterGetZ = &AudioRow_CoordinateOfHandle<&Audio_EmitterGetPosition, &AudioVector::z>;
inline constexpr BuiltinFunction F_AudioEmitterVelocity = &AudioRow_TripleOnHandle<&Audio_EmitterSetVelocity>;
inline constexpr BuiltinFunction F_AudioEmitterGetVx = &AudioRow_CoordinateOfHandle<&Audio_EmitterGetVelocity, &AudioVector::x>;
inline constexpr BuiltinFunction F_AudioEmitterGetVy = &AudioRow_CoordinateOfHandle<&Audio_EmitterGetVelocity, &AudioVector::y>;
inline constexpr BuiltinFunction F_AudioEmitterGetVz = &AudioRow_CoordinateOfHandle<&Audio_EmitterGetVelocity, &AudioVector::z>;
// The three numbers after the index reach the falloff wrapper as doubles, in argument order.
inline constexpr BuiltinFunction F_AudioEmitterFalloff = &AudioRow_TripleOnHandle<&Audio_EmitterSetFalloff>;
// A function of its own because the optional fade time does not fit the two-argument form that the
// pitch setter uses.
BUILTIN_FUNCTION(F_AudioEmitterGain);
inline constexpr BuiltinFunction F_AudioEmitterGetGain = &AudioRow_RealOfHandle<&Audio_EmitterGetGain>;
inline constexpr BuiltinFunction F_AudioEmitterPitch = &AudioRow_SetOnHandle<&Audio_EmitterSetPitch, &KVGetReal>;
inline constexpr BuiltinFunction F_AudioEmitterGetPitch = &AudioRow_RealOfHandle<&Audio_EmitterGetPitch>;
// The mask is read unsigned and then kept as the same 32 bits, so 0xFFFFFFFF reaches the wrapper
// as -1. The getter below returns an int32, in which a mask with the top bit set shows as
// negative.
inline constexpr BuiltinFunction F_AudioEmitterSetListenerMask = &AudioRow_SetOnHandle<&Audio_EmitterSetListenerMask, &AudioRow_ReadMask>;
inline constexpr BuiltinFunction F_AudioEmitterGetListenerMask = &AudioRow_Int32OfHandle<&Audio_EmitterGetListenerMask>;
