// The particle family of built-ins: particle types, systems, particles and emitters.
#include "Files/Particle/Builtins/ParticleFamily.h"

void Particle_Register()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
