// The audio system built-ins: the system's availability, voice count, debug view, error mode and decibel conversions.
#pragma once

#include "Files/Builtins/AudioRowForms.h"
#include "Files/Code/Script.h"
#include "Files/Sound/Audio_Interface.h"

BUILTIN_FUNCTION(F_AudioSystem);
BUILTIN_FUNCTION(F_AudioSystemIsAvailable);
BUILTIN_FUNCTION(F_AudioSystemIsInitialised);
inline constexpr BuiltinFunction F_AudioChannelNum = &AudioRow_OnHandle<&Audio_EngineSetNumVoices>;
BUILTIN_FUNCTION(F_AudioDebug);
BUILTIN_FUNCTION(F_AudioThrowOnError);
BUILTIN_FUNCTION(F_LinToDb);
BUILTIN_FUNCTION(F_DbToLin);
