// LayerSequenceBuiltins: sequence elements' creation, removal and placement, their instances' playback, and the sequence presence test.
#pragma once

#include "Files/Code/Script.h"

// Declares the script entry points for sequence elements, so that code which needs them takes in
// the script header but no layer types. All share the signature that the macro supplies, so the
// C++ compiler cannot check a script's argument count or types. Position, angle, scale, head and
// speed scale come in pairs, a plain name beside one with Get; the sequence, instance, paused,
// finished and length names have no plain partner.
BUILTIN_FUNCTION(F_LayerSequenceCreate);
BUILTIN_FUNCTION(F_LayerSequenceDestroy);
BUILTIN_FUNCTION(F_LayerSequenceExists);
BUILTIN_FUNCTION(F_LayerSequenceX);
BUILTIN_FUNCTION(F_LayerSequenceY);
BUILTIN_FUNCTION(F_LayerSequenceAngle);
BUILTIN_FUNCTION(F_LayerSequenceXScale);
BUILTIN_FUNCTION(F_LayerSequenceYScale);
BUILTIN_FUNCTION(F_LayerSequenceHeadPos);
BUILTIN_FUNCTION(F_LayerSequenceHeadDir);
BUILTIN_FUNCTION(F_LayerSequencePause);
BUILTIN_FUNCTION(F_LayerSequencePlay);
BUILTIN_FUNCTION(F_LayerSequenceSpeedScale);
BUILTIN_FUNCTION(F_LayerSequenceGetX);
BUILTIN_FUNCTION(F_LayerSequenceGetY);
BUILTIN_FUNCTION(F_LayerSequenceGetAngle);
BUILTIN_FUNCTION(F_LayerSequenceGetXScale);
BUILTIN_FUNCTION(F_LayerSequenceGetYScale);
BUILTIN_FUNCTION(F_LayerSequenceGetHeadPos);
BUILTIN_FUNCTION(F_LayerSequenceGetHeadDir);
BUILTIN_FUNCTION(F_LayerSequenceGetSequence);
BUILTIN_FUNCTION(F_LayerSequenceGetInstance);
BUILTIN_FUNCTION(F_LayerSequenceIsPaused);
BUILTIN_FUNCTION(F_LayerSequenceIsFinished);
BUILTIN_FUNCTION(F_LayerSequenceGetSpeedScale);
BUILTIN_FUNCTION(F_LayerSequenceGetLength);
BUILTIN_FUNCTION(F_SequenceInstanceExists);
