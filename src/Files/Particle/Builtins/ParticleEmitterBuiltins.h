// ParticleEmitterBuiltins: the part_particles_ built-ins (particles made, burst from an asset, cleared, counted) and the part_emitter_ built-ins.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_PartParticlesCreate);
BUILTIN_FUNCTION(F_PartParticlesCreateColour);
BUILTIN_FUNCTION(F_PartParticlesBurst);
BUILTIN_FUNCTION(F_PartParticlesClear);
BUILTIN_FUNCTION(F_PartParticlesCount);
BUILTIN_FUNCTION(F_PartEmitterCreate);
BUILTIN_FUNCTION(F_PartEmitterDestroy);
BUILTIN_FUNCTION(F_PartEmitterDestroyAll);
BUILTIN_FUNCTION(F_PartEmitterEnable);
BUILTIN_FUNCTION(F_PartEmitterExists);
BUILTIN_FUNCTION(F_PartEmitterClear);
BUILTIN_FUNCTION(F_PartEmitterRegion);
BUILTIN_FUNCTION(F_PartEmitterBurst);
BUILTIN_FUNCTION(F_PartEmitterStream);
BUILTIN_FUNCTION(F_PartEmitterDelay);
BUILTIN_FUNCTION(F_PartEmitterInterval);
BUILTIN_FUNCTION(F_PartEmitterRelative);
