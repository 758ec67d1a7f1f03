// The particle family of built-ins: particle types, systems, particles and emitters.
#pragma once

#include <cstdint>

// Slots of the particle-type and particle-system tables (the bounds references to them are checked
// against). The tables come with the particle subsystem; until then there are none.
int32_t ParticleType_Count();
int32_t ParticleSystem_Count();

// Registers the particle family ("part_type_create", ...).
void Particle_Register();
