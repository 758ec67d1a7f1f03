// The animation-curve built-ins: curves and channels found, channels evaluated, curves made and destroyed, empty channels and points made for scripts to fill.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_AnimcurveGet);
BUILTIN_FUNCTION(F_AnimcurveGetChannel);
BUILTIN_FUNCTION(F_AnimcurveGetChannelIndex);
BUILTIN_FUNCTION(F_AnimcurveChannelEvaluate);
BUILTIN_FUNCTION(F_AnimcurveCreate);
BUILTIN_FUNCTION(F_AnimcurveDestroy);
BUILTIN_FUNCTION(F_AnimcurveExists);
BUILTIN_FUNCTION(F_AnimcurveChannelNew);
BUILTIN_FUNCTION(F_AnimcurvePointNew);
