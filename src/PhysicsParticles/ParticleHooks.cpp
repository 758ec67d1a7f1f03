// The physics particles' hooks: the C runtime's heap and ignored checks until the program installs its own.
#include "PhysicsParticles/ParticleHooks.h"

#include <cstdlib>

namespace {

b2ParticleHooks g_Hooks;

}  // namespace

b2ParticleHooks PhysicsParticles_SetHooks(const b2ParticleHooks& hooks)
{
    const b2ParticleHooks previous = g_Hooks;
    g_Hooks = hooks;
    return previous;
}

const b2ParticleHooks& PhysicsParticles_GetHooks()
{
    return g_Hooks;
}

void* PhysicsParticles_Allocate(size_t bytes)
{
    return g_Hooks.allocate != nullptr ? g_Hooks.allocate(bytes) : std::malloc(bytes);
}

void PhysicsParticles_Release(void* block)
{
    if (block == nullptr) {
        return;
    }
    if (g_Hooks.release != nullptr) {
        g_Hooks.release(block);
    } else {
        std::free(block);
    }
}

void PhysicsParticles_CheckFailed(const char* condition, const char* file, int line)
{
    if (g_Hooks.failedCheck != nullptr) {
        g_Hooks.failedCheck(condition, file, line);
    }
}
