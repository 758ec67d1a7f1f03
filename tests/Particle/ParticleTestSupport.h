// Shared set-up of the particle tests: empty type, system and asset tables, seed 0, records made the way the runner makes them, and a running room with layers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Files/Particle/CParticle.h"
#include "Files/Particle/ParticleAssets.h"
#include "Files/Particle/ParticleEmitters.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Run/RunHooks.h"
#include "Harness/InstanceTestSupport.h"

// The reference tags scripts see on the particle handles, and on the sprites and layers the rows take.
constexpr uint32_t kSystemTag = 0x04000004;
constexpr uint32_t kEmitterTag = 0x04000008;
constexpr uint32_t kTypeTag = 0x04000010;
constexpr uint32_t kAssetTag = 0x0100000B;
constexpr uint32_t kSpriteTag = 0x01000001;
constexpr uint32_t kLayerTag = 0x08000006;

// Every particle table emptied, the generator at seed 0 and the element reader gone.
void ParticleTest_Reset();

// The particle family in the built-in registry (registered once, unless a test rebuilt the registry
// with it).
void ParticleTest_RegisterFamily();

// The particles of an emitter in array order.
std::vector<CParticle*> ParticleTest_Particles(int32_t system, int32_t emitter);

// The records the particle fixtures look up and make.
struct ParticleRecords {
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

class ParticleTest : public testing::Test, protected ParticleRecords {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The instance fixture's running room with fresh layer pools and ids and empty particle tables; the
// run hooks it found are put back and the queued depth changes dropped after each test.
class ParticleRoomTest : public InstanceTest, protected ParticleRecords {
protected:
    void SetUp() override;
    void TearDown() override;

    RunHooks m_savedHooks{};
};

// An emitter asset: its settings as given, its name copied; appended to the emitter-asset list.
int32_t ParticleTest_AddEmitterAsset(const CParticleEmitter& settings, const char* name = nullptr);
// A particle-system asset over emitter assets (in the asset's order); appended to the asset list.
int32_t ParticleTest_AddSystemAsset(const std::vector<int32_t>& emitters, int32_t drawOrder = 0, bool globalSpace = false,
                                    const char* name = nullptr);
