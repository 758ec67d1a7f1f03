// The particle family of built-ins: particle types, systems, particles and emitters.
#include "Files/Particle/Builtins/ParticleFamily.h"

void Particle_Register()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}

int32_t ParticleType_Count()
{
    return 0;
}

int32_t ParticleSystem_Count()
{
    return 0;
}
