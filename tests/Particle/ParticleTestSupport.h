// Shared set-up of the particle tests: empty type, system and asset tables, seed 0, and records made the way the runner makes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Files/Particle/CParticle.h"
#include "Files/Particle/ParticleAssets.h"
#include "Files/Particle/ParticleEmitters.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Particle/ParticleTypes.h"

// Every particle table emptied, the generator at seed 0 and the element reader gone.
void ParticleTest_Reset();

// The particle family in the built-in registry (registered once, unless a test rebuilt the registry
// with it).
void ParticleTest_RegisterFamily();

// The particles of an emitter in array order.
std::vector<CParticle*> ParticleTest_Particles(int32_t system, int32_t emitter);

class ParticleTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A system without a layer element and an emitter in it.
    static int32_t NewSystem();
    static CParticleSystem* System(int32_t id) { return ParticleSystem_Get(id); }
    static CParticleEmitter* Emitter(int32_t system, int32_t emitter) { return ParticleEmitter_Get(system, emitter); }
    static std::vector<CParticle*> Particles(int32_t system, int32_t emitter)
    {
        return ParticleTest_Particles(system, emitter);
    }
    // A type that lives long, does not move and draws nothing special.
    static int32_t StillType(int32_t life = 1000);
};

// An emitter asset: its settings as given, its name copied; appended to the emitter-asset list.
int32_t ParticleTest_AddEmitterAsset(const CParticleEmitter& settings, const char* name = nullptr);
// A particle-system asset over emitter assets (in the asset's order); appended to the asset list.
int32_t ParticleTest_AddSystemAsset(const std::vector<int32_t>& emitters, int32_t drawOrder = 0, bool globalSpace = false,
                                    const char* name = nullptr);
