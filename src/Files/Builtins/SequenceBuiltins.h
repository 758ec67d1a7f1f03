// The sequence construction built-ins: sequences created, found and destroyed, and empty tracks, keyframes and keyframe data made for scripts to fill.
#pragma once

#include "Files/Code/Script.h"

// Reports a failed count check; the sequence and curve built-ins then end with their preset result
// (the arguments they would read are not there).
bool SequenceBuiltin_CountIs(int argc, int expected, const char* message);

BUILTIN_FUNCTION(F_SequenceCreate);
BUILTIN_FUNCTION(F_SequenceDestroy);
BUILTIN_FUNCTION(F_SequenceGet);
BUILTIN_FUNCTION(F_SequenceExists);
BUILTIN_FUNCTION(F_SequenceKeyframeNew);
BUILTIN_FUNCTION(F_SequenceKeyframeDataNew);
BUILTIN_FUNCTION(F_SequenceTrackNew);
BUILTIN_FUNCTION(F_SequenceGetObjects);
BUILTIN_FUNCTION(F_SequenceInstanceOverrideObject);
