// The audio system built-ins: the system's availability, voice count, debug view, error mode and decibel conversions.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_AudioSystem);
BUILTIN_FUNCTION(F_AudioSystemIsAvailable);
BUILTIN_FUNCTION(F_AudioSystemIsInitialised);
BUILTIN_FUNCTION(F_AudioChannelNum);
BUILTIN_FUNCTION(F_AudioDebug);
BUILTIN_FUNCTION(F_AudioThrowOnError);
BUILTIN_FUNCTION(F_LinToDb);
BUILTIN_FUNCTION(F_DbToLin);
