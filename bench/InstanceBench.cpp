// Instance built-ins over 10,000 instances: instance_create_depth then instance_destroy against the room's own creation with the flag writes, and instance_nearest against a plain walk of the room's list.
#include "BenchScript.h"
#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunInstances.h"
#include "Harness/TestRoom.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t kInstanceCount = 10000;
// A spread of positions over a large room, repeatable from run to run.
constexpr uint32_t kPositionSeed = 12345;
constexpr float kRoomSpan = 4096.0f;

// One object without events and a current room, for one run.
class InstanceWorld {
public:
    InstanceWorld()
    {
        m_room = m_testRoom.Open();
        Object_AddDefinition(new CObject(0));
        Object_LinkAll();
        Room_ResetDestroyedCount();
    }
    ~InstanceWorld()
    {
        Reap();
        for (CInstance* instance = m_room->activeInstances.first; instance != nullptr;) {
            CInstance* next = instance->next;
            instance->instanceFlags |= INSTANCE_FLAG_DESTROYED;
            Room_NoteInstanceDestroyed();
            instance = next;
        }
        Reap();
        m_testRoom.Close();
    }
    InstanceWorld(const InstanceWorld&) = delete;
    InstanceWorld& operator=(const InstanceWorld&) = delete;

    // Takes destroyed instances out of the room and frees them, as the run loop and the collector do.
    void Reap()
    {
        std::vector<CInstance*> gone;
        for (CInstance* instance = m_room->activeInstances.first; instance != nullptr; instance = instance->next) {
            if (instance->HasFlag(INSTANCE_FLAG_DESTROYED)) {
                gone.push_back(instance);
            }
        }
        m_room->RemoveDestroyedInstances(false);
        for (CInstance* instance : gone) {
            delete instance;
        }
    }

    void Scatter()
    {
        uint32_t seed = kPositionSeed;
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float x = static_cast<float>(seed >> 20) / 4096.0f * kRoomSpan;
            seed = seed * 1664525u + 1013904223u;
            const float y = static_cast<float>(seed >> 20) / 4096.0f * kRoomSpan;
            m_room->CreateInstanceAtDepth(x, y, 0, 0);
        }
    }

    CRoom* m_room = nullptr;

private:
    BenchScriptScope m_scope;
    TestRoom m_testRoom;
};

void BM_InstanceCreateDestroy(benchmark::State& state)
{
    InstanceWorld world;
    RValue create[] = {RValue_MakeReal(10), RValue_MakeReal(20), RValue_MakeReal(0), RValue_MakeReal(0)};
    for (auto _ : state) {
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            RValue made = RValue_MakeUndefined();
            F_InstanceCreateDepth(made, nullptr, nullptr, 4, create);
            RValue none = RValue_MakeUndefined();
            F_InstanceDestroy(none, nullptr, nullptr, 1, &made);
        }
        state.PauseTiming();
        world.Reap();
        state.ResumeTiming();
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_InstanceCreateDestroy);

// The anchor: the room's own creation and the flags the commands write, without events or targets.
void BM_InstanceCreateDestroy_Anchor(benchmark::State& state)
{
    InstanceWorld world;
    for (auto _ : state) {
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            CInstance* instance = world.m_room->CreateInstanceAtDepth(10, 20, 0, 0);
            instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
            instance->instanceFlags |= INSTANCE_FLAG_CLEANUP_DONE | INSTANCE_FLAG_DESTROYED;
            Room_NoteInstanceDestroyed();
            benchmark::DoNotOptimize(instance);
        }
        state.PauseTiming();
        world.Reap();
        state.ResumeTiming();
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_InstanceCreateDestroy_Anchor);

void BM_InstanceNearest(benchmark::State& state)
{
    InstanceWorld world;
    world.Scatter();
    RValue args[] = {RValue_MakeReal(1000), RValue_MakeReal(1500), RValue_MakeReal(-3)};
    for (auto _ : state) {
        RValue found = RValue_MakeUndefined();
        F_InstanceNearest(found, nullptr, nullptr, 3, args);
        benchmark::DoNotOptimize(found);
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_InstanceNearest);

// The anchor: a plain walk of the room's list with the same distance and skip test.
void BM_InstanceNearest_Anchor(benchmark::State& state)
{
    InstanceWorld world;
    world.Scatter();
    const float x = 1000;
    const float y = 1500;
    for (auto _ : state) {
        CInstance* winner = nullptr;
        float best = 3.4028235e38f;
        for (CInstance* instance = world.m_room->activeInstances.first; instance != nullptr; instance = instance->next) {
            if ((instance->instanceFlags & 0x100003u) != 0) {
                continue;
            }
            const float dx = x - instance->x;
            const float dy = y - instance->y;
            const float distance = dx * dx + dy * dy;
            if (distance < best) {
                best = distance;
                winner = instance;
            }
        }
        benchmark::DoNotOptimize(winner);
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_InstanceNearest_Anchor);

}  // namespace
