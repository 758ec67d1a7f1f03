// The particle family of built-ins: particle types, systems, particles and emitters.
#pragma once

// Registers the particle family ("part_type_create", ...).
void Particle_Register();
