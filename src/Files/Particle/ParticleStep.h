// ParticleStep: the three passes that advance an emitter's particles by one step: ageing with spawns, motion, and look.
#pragma once

#include "Files/Particle/CParticleEmitter.h"
#include "Files/Particle/CParticleSystem.h"

// Ages every particle (those spawned meanwhile too), runs death and step spawns, then moves the live
// ones down over the dead in order. True when a particle asked to spawn its own type every step, which
// spawns nothing: the caller raises the error once the pass is over.
bool ParticleEmitter_StepLife(CParticleSystem* system, CParticleEmitter* emitter);
// Speed, direction and orientation increments, gravity and the wiggles, then the move.
void ParticleEmitter_StepMotion(CParticleEmitter* emitter);
// Size increments, colour, alpha and the sprite frame.
void ParticleEmitter_StepLook(CParticleEmitter* emitter);

// The text of the error a same-type step spawn raises.
extern const char* const kParticleSameTypeSpawnError;
