// Particle built-in benchmarks: one particle made through the registry's part_particles_create against the spawn called directly, and a large spark effect fired above the instances every frame of a 600-frame run against the frame's budget.
#include <benchmark/benchmark.h>

#include "BenchScript.h"
#include "Files/Layer/LayerParticleEffects.h"
#include "Files/Particle/Builtins/ParticleFamily.h"
#include "Files/Particle/ParticleEffects.h"
#include "Files/Particle/ParticleEmitters.h"
#include "Files/Particle/ParticleSpawn.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Random.h"

#include <vector>

namespace {

// Particles made between two clears of the emitter (the clear is not timed): enough to hide the
// pause, few enough to stay far below the emitter's cap.
constexpr int64_t kSpawnsPerClear = 10000;
// The effect run: frames at the usual speed, and the time one frame has at that speed.
constexpr int32_t kEffectFrames = 600;
constexpr double kGameSpeed = 60.0;
constexpr double kFrameBudgetMs = 1000.0 / kGameSpeed;
constexpr int32_t kSparks = 3;
constexpr int32_t kLarge = 2;

constexpr uint32_t kSystemTag = 0x04000004;
constexpr uint32_t kTypeTag = 0x04000010;

// A system with one emitter and a long-lived type, the generator and the tables put back when it goes.
class SpawnTarget {
public:
    SpawnTarget()
    {
        Random_SaveState(&m_random);
        m_emptyTables = ParticleType_Count() == 0 && ParticleSystem_Count() == 0;
        type = ParticleType_Create();
        ParticleType_SetLife(type, 1000, 1000);
        ParticleType_SetSpeed(type, 0.5f, 2.0f, 0.0f, 0.0f);
        ParticleType_SetDirection(type, 0.0f, 360.0f, 0.0f, 0.0f);
        system = ParticleSystem_AddRecord(-1);
        ParticleEmitter_Create(system);
    }
    ~SpawnTarget()
    {
        ParticleSystem_DestroyRecord(system);
        ParticleType_Destroy(type);
        if (m_emptyTables) {
            ParticleSystem_DestroyAll();
            ParticleType_DestroyAll();
        }
        Random_LoadState(m_random);
    }
    SpawnTarget(const SpawnTarget&) = delete;
    SpawnTarget& operator=(const SpawnTarget&) = delete;

    // Every kSpawnsPerClear iterations the particles go, outside the timing.
    void ClearNow(benchmark::State& state, int64_t* made)
    {
        if (++*made == kSpawnsPerClear) {
            state.PauseTiming();
            ParticleSystem_ClearParticles(system);
            *made = 0;
            state.ResumeTiming();
        }
    }

    int32_t type = -1;
    int32_t system = -1;

private:
    RandomState m_random{};
    bool m_emptyTables = false;
};

void BM_PartParticlesCreate(benchmark::State& state)
{
    BenchScriptScope scope;
    Particle_Register();
    const FunctionRecord* create = BenchScript_Builtin(state, "part_particles_create");
    if (create == nullptr) {
        return;
    }
    SpawnTarget target;
    RValue args[5] = {RValue_MakeRef(kSystemTag, target.system), RValue_MakeReal(100), RValue_MakeReal(50),
                      RValue_MakeRef(kTypeTag, target.type), RValue_MakeReal(1)};
    RValue result = RValue_MakeUndefined();
    int64_t made = 0;
    for (auto _ : state) {
        create->function(result, nullptr, nullptr, 5, args);
        target.ClearNow(state, &made);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartParticlesCreate);

// The anchor: the same particle made by the spawn itself, no arguments read.
void BM_PartParticlesCreate_Anchor(benchmark::State& state)
{
    SpawnTarget target;
    int64_t made = 0;
    for (auto _ : state) {
        Particle_Spawn(target.system, 0, 100.0f, 50.0f, target.type, 1, false, 0);
        target.ClearNow(state, &made);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartParticlesCreate_Anchor);

// effect_create_above(3, x, y, large, colour) through the registry and the particle pass, each frame
// of a run at 60 frames a second with the rate keeping up: the shared system holds about 17,500
// sparks once the first ones die. Reports the frame's time and its share of the frame budget.
void BM_EffectSparksEveryFrame(benchmark::State& state)
{
    BenchScriptScope scope;
    Particle_Register();
    const FunctionRecord* effect = BenchScript_Builtin(state, "effect_create_above");
    if (effect == nullptr) {
        return;
    }
    RandomState random{};
    Random_SaveState(&random);
    const bool emptyTables = ParticleType_Count() == 0 && ParticleSystem_Count() == 0;
    const double speed = g_GameSpeed.configuredSpeed;
    const int32_t rate = Run_GetClock().fps;
    GameSpeed_SetFPS(&g_GameSpeed, kGameSpeed);
    Run_GetClock().fps = static_cast<int32_t>(kGameSpeed);
    RValue args[5] = {RValue_MakeReal(kSparks), RValue_MakeReal(320), RValue_MakeReal(240), RValue_MakeReal(kLarge),
                      RValue_MakeReal(0x40C0FF)};
    RValue result = RValue_MakeUndefined();
    int64_t live = 0;
    for (auto _ : state) {
        for (int32_t frame = 0; frame < kEffectFrames; ++frame) {
            effect->function(result, nullptr, nullptr, 5, args);
            ParticleSystem_UpdateAll();
        }
        state.PauseTiming();
        live = ParticleSystem_CountParticles(Effect_SharedSystem(true));
        ParticleSystem_ClearParticles(Effect_SharedSystem(true));
        state.ResumeTiming();
    }
    state.counters["ms_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEffectFrames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                        benchmark::Counter::OneK::kIs1000);
    state.counters["live_at_end"] = static_cast<double>(live);
    state.counters["budget_ms"] = kFrameBudgetMs;
    GameSpeed_SetFPS(&g_GameSpeed, speed);
    Run_GetClock().fps = rate;
    for (const bool above : {false, true}) {
        ParticleSystem_DestroyRecord(Effect_SharedSystem(above));
    }
    // The effect types, named while they all exist.
    std::vector<int32_t> types;
    for (int32_t kind = 0; kind < EFFECT_KIND_COUNT; ++kind) {
        types.push_back(EffectTypes_Get(kind));
    }
    types.push_back(EffectTypes_Get(0, 1));
    for (const int32_t type : types) {
        ParticleType_Destroy(type);
    }
    if (emptyTables) {
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
    }
    Random_LoadState(random);
}
BENCHMARK(BM_EffectSparksEveryFrame)->Unit(benchmark::kMillisecond);

}  // namespace
