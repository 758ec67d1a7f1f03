// EffectBuiltins: the effect_ built-ins: ready-made effects above or below the instances, on a layer or at a depth, and clearing the shared ones.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_EffectCreateBelow);
BUILTIN_FUNCTION(F_EffectCreateAbove);
BUILTIN_FUNCTION(F_EffectCreateLayer);
BUILTIN_FUNCTION(F_EffectCreateDepth);
BUILTIN_FUNCTION(F_EffectClear);
