// ParticleInfoBuiltins: particle_get_info and part_system_get_info: an asset or a running system read back as plain structs of the particle_add vocabulary.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_ParticleGetInfo);
BUILTIN_FUNCTION(F_PartSystemGetInfo);
