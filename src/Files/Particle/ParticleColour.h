// ParticleColour: a particle's colour at its age by its colour mode, and its alpha from its type's three alphas.
#pragma once

#include "Files/Particle/CParticle.h"

// At age 0 (or without a life) the birth colour, drawn for the random modes; later the blend of the
// one-, two- and three-colour modes at the particle's age (the random modes keep their birth colour).
void ParticleColour_Update(CParticle* particle);
// alpha1 at birth, alpha2 at mid-life, alpha3 at death, blended linearly in between.
void ParticleAlpha_Update(CParticle* particle, const CParticleType& type);
