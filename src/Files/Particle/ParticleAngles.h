// ParticleAngles: degrees and radians of the particles' directions, orientations and gravity, and of the system's matrix, in doubles.
#pragma once

constexpr double PARTICLE_PI = 3.14159265358979323846;
constexpr double PARTICLE_DEGREES_TO_RADIANS = PARTICLE_PI / 180.0;
constexpr double PARTICLE_RADIANS_TO_DEGREES = 180.0 / PARTICLE_PI;
