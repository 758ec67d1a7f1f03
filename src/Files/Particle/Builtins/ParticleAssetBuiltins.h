// ParticleAssetBuiltins: particle-system assets from script structs (particle_add), their deletion and the existence test.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_ParticleAdd);
BUILTIN_FUNCTION(F_ParticleDelete);
BUILTIN_FUNCTION(F_ParticleExists);
