// The physics particles' hooks: the memory and the invariant checks the program installs at start-up, and the solver's calls through them.
#pragma once

#include <cstddef>

// What the solver asks of the program. An entry left null falls back: the C runtime's heap for
// memory, and failed checks ignored (the solver carries on). The program installs its entries at
// start-up, before any particle system exists (a block goes back through the hook that made it).
struct b2ParticleHooks {
    void* (*allocate)(size_t bytes) = nullptr;
    void (*release)(void* block) = nullptr;
    // Told the text of an invariant that does not hold, with its place.
    void (*failedCheck)(const char* condition, const char* file, int line) = nullptr;
};

// Installs the hooks; returns those they replace.
b2ParticleHooks PhysicsParticles_SetHooks(const b2ParticleHooks& hooks);
const b2ParticleHooks& PhysicsParticles_GetHooks();

// The solver's blocks: null when the memory could not be had; releasing null does nothing.
void* PhysicsParticles_Allocate(size_t bytes);
void PhysicsParticles_Release(void* block);
void PhysicsParticles_CheckFailed(const char* condition, const char* file, int line);

// Checks an invariant of the solver (the condition is always evaluated: keep it cheap).
#define PARTICLE_ASSERT(condition)                                          \
    do {                                                                    \
        if (!(condition)) {                                                 \
            PhysicsParticles_CheckFailed(#condition, __FILE__, __LINE__);   \
        }                                                                   \
    } while (0)
