// Event dispatch cost per instance: the step event of 10,000 instances through PerformEventGuarded, against running the same handlers through Code_Execute in a plain loop.
#include "BenchScript.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunInstances.h"
#include "Harness/TestRoom.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t kInstanceCount = 10000;
// Definitions the instances are spread over (each with its own handler record).
constexpr int32_t kObjectCount = 16;
// The user variable the handler counts in.
constexpr int32_t kCounterId = 100001;

// The compiled step handler: adds 1 to the instance's counter.
void StepHandler(CInstance* self, CInstance*)
{
    Instance_AsObject(self)->GetOrCreateVarById(kCounterId)->real += 1;
}

KVCScriptEntry g_rows[] = {{"tdl_Object_obj_bench_Step_0", reinterpret_cast<void*>(&StepHandler), nullptr}};

// Definitions with a native step handler each, and the instances in a current room, made for one
// run and taken down after it.
class DispatchWorld {
public:
    DispatchWorld()
    {
        Code_SetGameMode(CodeGameMode::Native);
        Code_SetNativeTable(g_rows, 1);
        m_testRoom.Open();
        for (int32_t index = 0; index < kObjectCount; ++index) {
            auto* object = new CObject(index);
            auto* event = new CEvent(index);
            event->SetCodeIndex(0);
            handlers.push_back(event->code);
            object->AddEvent(EVENT_STEP, EVENT_STEP_NORMAL, event);
            Object_AddDefinition(object);
        }
        Object_LinkAll();
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            auto* instance = new CInstance(0, 0, INSTANCE_ID_BASE + i, i % kObjectCount, true);
            *Instance_AsObject(instance)->GetOrCreateVarById(kCounterId) = RValue_MakeReal(0);
            m_testRoom.Own(instance);
            instances.push_back(instance);
        }
    }
    ~DispatchWorld() { m_testRoom.Close(); }
    DispatchWorld(const DispatchWorld&) = delete;
    DispatchWorld& operator=(const DispatchWorld&) = delete;

    std::vector<CInstance*> instances;
    std::vector<CCode*> handlers;  // one per definition, owned by its event record

private:
    BenchScriptScope m_scope;
    TestRoom m_testRoom;
};

void BM_DispatchStep(benchmark::State& state)
{
    DispatchWorld world;
    for (auto _ : state) {
        for (CInstance* instance : world.instances) {
            PerformEventGuarded(instance, instance, EVENT_STEP, EVENT_STEP_NORMAL);
        }
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_DispatchStep);

// The anchor: the same handlers run directly, each instance with its definition's code block.
void BM_DispatchStep_Anchor(benchmark::State& state)
{
    DispatchWorld world;
    for (auto _ : state) {
        for (CInstance* instance : world.instances) {
            Code_Execute(instance, instance, world.handlers[static_cast<size_t>(instance->objectIndex)], nullptr, 0);
        }
    }
    BenchScript_PerInstance(state, kInstanceCount);
}
BENCHMARK(BM_DispatchStep_Anchor);

}  // namespace
