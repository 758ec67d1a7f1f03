// The physics particles' face: particle systems over a physics world, their groups, parameters and step, and the hooks the program installs.
#pragma once

#include "PhysicsParticles/ParticleGroup.h"
#include "PhysicsParticles/ParticleHooks.h"
#include "PhysicsParticles/ParticleSystem.h"
#include "PhysicsParticles/ParticleTypes.h"
