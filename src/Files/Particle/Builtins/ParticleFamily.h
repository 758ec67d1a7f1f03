// The particle family of built-ins: particle types, systems, particles, emitters, assets from structs and the ready-made effects.
#pragma once

// Registers the particle family's 80 rows in their fixed order ("part_type_create", ...).
void Particle_Register();