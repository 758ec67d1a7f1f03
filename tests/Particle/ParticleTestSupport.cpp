// Shared set-up of the particle tests.
#include "ParticleTestSupport.h"

#include "Files/Code/Script.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Particle/Builtins/ParticleFamily.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/Support_Random.h"

void ParticleTest_Reset()
{
    // The systems take their emitters with them, which the fixture relies on when it expects none
    // in use after a reset.
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    ParticleAssets_Clear();
    ParticleSystem_SetElementReader(nullptr);
    Random_ResetForTests();
}

void ParticleTest_RegisterFamily()
{
    // One name stands for the whole family: if it is found, registering is skipped, so repeated
    // calls are harmless. The id is only there to receive the result.
    int32_t id = -1;
    if (!Function_Find("part_type_create", &id)) {
        Particle_Register();
    }
}

void ParticleTest::SetUp()
{
    ParticleTest_Reset();
    // A fatal failure here keeps the test body from running on top of leftover emitters.
    ASSERT_EQ(ParticleEmitter_CountInUse(), 0) << "an earlier test left emitters in use";
}

void ParticleTest::TearDown()
{
    ParticleTest_Reset();
    EXPECT_EQ(ParticleEmitter_CountInUse(), 0);
}

void ParticleRoomTest::SetUp()
{
    // The base fixture comes up first and goes down last, so the particle and layer steps run
    // inside its lifetime.
    InstanceTest::SetUp();
    ParticleTest_Reset();
    Layer_InitPools();
    Layer_ResetIds();
    m_savedHooks = Run_GetHooks();
}

void ParticleRoomTest::TearDown()
{
    Run_SetHooks(m_savedHooks);
    Run_ClearParticleDepthChanges();
    ParticleTest_Reset();
    InstanceTest::TearDown();
}

int32_t ParticleRecords::NewSystem()
{
    return ParticleSystem_AddRecord(-1);
}

std::vector<CParticle*> ParticleTest_Particles(int32_t system, int32_t emitter)
{
    std::vector<CParticle*> particles;
    // A missing system or emitter gives an empty list. The list copies pointers only; the
    // particles still belong to the emitter.
    if (const CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        particles.assign(record->particles, record->particles + record->count);
    }
    return particles;
}

int32_t ParticleRecords::StillType(int32_t life)
{
    const int32_t type = ParticleType_Create();
    ParticleType_SetLife(type, life, life);
    return type;
}

int32_t ParticleTest_AddEmitterAsset(const CParticleEmitter& settings, const char* name)
{
    auto* record = new CParticleEmitter(settings);
    // The copy constructor has carried over the settings' particle array, so the pointer and both
    // counts are cleared to keep the asset from sharing it.
    record->particles = nullptr;
    record->capacity = 0;
    record->count = 0;
    record->name = String_Duplicate(name);
    return ParticleEmitterAsset_Add(record);
}

int32_t ParticleTest_AddSystemAsset(const std::vector<int32_t>& emitters, int32_t drawOrder, bool globalSpace,
                                    const char* name)
{
    auto* asset = new CParticleSystemAsset();
    asset->name = String_Duplicate(name);
    asset->drawOrder = drawOrder;
    asset->globalSpace = globalSpace ? 1 : 0;
    asset->emitters = emitters;
    return ParticleSystemAsset_Add(asset);
}
