// LayerParticleBuiltins: particle-system elements' lookup, their systems and their field setters and getters.
#pragma once

#include "Files/Code/Script.h"

// Script entry points for particle elements: three lookups, then seven setters and seven getters
// in the same field order. A setter carries the bare field name and its getter adds Get, so a new
// field needs a pair.
BUILTIN_FUNCTION(F_LayerParticleGetId);
BUILTIN_FUNCTION(F_LayerParticleGetInstance);
BUILTIN_FUNCTION(F_LayerParticleGetSystem);
BUILTIN_FUNCTION(F_LayerParticleX);
BUILTIN_FUNCTION(F_LayerParticleY);
BUILTIN_FUNCTION(F_LayerParticleXScale);
BUILTIN_FUNCTION(F_LayerParticleYScale);
BUILTIN_FUNCTION(F_LayerParticleAngle);
BUILTIN_FUNCTION(F_LayerParticleBlend);
BUILTIN_FUNCTION(F_LayerParticleAlpha);
BUILTIN_FUNCTION(F_LayerParticleGetX);
BUILTIN_FUNCTION(F_LayerParticleGetY);
BUILTIN_FUNCTION(F_LayerParticleGetXScale);
BUILTIN_FUNCTION(F_LayerParticleGetYScale);
BUILTIN_FUNCTION(F_LayerParticleGetAngle);
BUILTIN_FUNCTION(F_LayerParticleGetBlend);
BUILTIN_FUNCTION(F_LayerParticleGetAlpha);
