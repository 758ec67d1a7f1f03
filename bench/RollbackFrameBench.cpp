// Rollback re-simulation of 1,000 managed instances with a byte-code step event: a state loaded and 8 frames simulated again (each update followed by a save) against the 8 updates alone, and one sync-test frame of the frame function against one plain frame of the runner.
#include "BenchLoop.h"
#include "BenchReporter.h"
#include "BenchScript.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/ScopedHook.h"
#include "Harness/Assembler.h"
#include "Harness/TestRoom.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/InputRecords.h"
#include "multiplayer/RollbackFrame.h"
#include "multiplayer/RollbackListener.h"
#include "multiplayer/RollbackState.h"
#include "multiplayer/lib/RollbackCore.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kInstanceCount = 1000;
constexpr int32_t kManagedObject = 0;
constexpr int32_t kInternalObject = 1;
// Frames simulated again after a load: a rollback of 8 frames, the depth a prediction window allows.
constexpr int32_t kResimulatedFrames = 8;
// Loads leave the values they replaced to the collector: it runs (outside the timing) this often.
constexpr int64_t kCollectEvery = 8;
constexpr int32_t kSyncTestPlayers = 2;

constexpr uint32_t kCorePass = RUN_STAGE_CORE | RUN_STAGE_PASS;
// The runner core's update passes that reach instances, and a frame of update, draw and collection.
constexpr RunStage kUpdate[] = {
    RunStep("previous positions and images", Run_PassPreviousPositions, RUN_STAGE_CORE),
    RunStep("begin step", Run_PassBeginStep, kCorePass),
    RunStep("step", Run_PassStep, kCorePass),
    RunStep("motion", Run_PassMotion, kCorePass),
    RunStep("end step", Run_PassEndStep, kCorePass),
};
constexpr RunStage kDraw[] = {
    RunStep("destroyed instances removed", Run_RemoveDestroyedInstances, RUN_STAGE_CORE),
};
constexpr RunStage kFrame[] = {
    RunStep("update", Run_Update, RUN_STAGE_CORE | RUN_STAGE_ENDS_ON_ROOM_CHANGE),
    RunStep("draw", Run_Draw, RUN_STAGE_CORE | RUN_STAGE_ENDS_ON_ROOM_CHANGE),
    RunStep("garbage collection", Run_CollectGarbage, RUN_STAGE_CORE),
};

FrameStageTable BenchStages()
{
    FrameStageTable table{};
    table.update = kUpdate;
    table.draw = kDraw;
    table.frame = kFrame;
    return table;
}

int g_Mismatches = 0;
void CountMismatch(const char*)
{
    ++g_Mismatches;
}

// A room of managed instances whose step event moves a counter, a position and a score; the rollback
// state with the default input definition for two players.
class ResimulationWorld {
public:
    ResimulationWorld()
    {
        BenchScript_EnsureVariableStore();
        m_room = m_testRoom.Open();
        const auto id = [](const char* name) { return std::to_string(Code_Variable_FindOrAdd(nullptr, name)); };
        m_counter = Code_Variable_FindOrAdd(nullptr, "bench_steps");
        const std::string step = "push.v self " + id("bench_steps") + "\npush.i.i 1\nadd.i.v\npop.v.v self " +
                                 id("bench_steps") + "\npush.v self " + id("bench_score") + "\npush.v self " +
                                 id("bench_steps") + "\nadd.v.v\npop.v.v self " + id("bench_score") +
                                 "\nexit.i\n";
        Assembler assembler;
        assembler.Assemble(step);
        auto* object = new CObject(kManagedObject);
        object->flags |= OBJECT_FLAG_MANAGED;
        auto* event = new CEvent(kManagedObject);
        event->code = assembler.MakeCode("bench_step");
        object->AddEvent(EVENT_STEP, EVENT_STEP_NORMAL, event);
        Object_AddDefinition(object);
        Object_AddInternal(kInternalObject);
        Object_LinkAll();
        ObjectLists_Build(EVENT_STEP, EVENT_STEP_END);
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            CInstance* instance = m_room->CreateInstanceAtDepth(static_cast<float>(i), 0.0f, 0, kManagedObject);
            instance->AddReal("bench_steps", 0.0);
            instance->AddReal("bench_score", i);
            instance->hspeed = 0.5f;
        }
        Rollback_ResetStateForTests();
        RollbackInput_ResetDefinitionsForTests();
        RollbackInput_UseDefaultDefinition();
        RollbackInput_SetPlayerCount(kSyncTestPlayers);
        Run_SetFrameStages(&m_stages);
    }
    ~ResimulationWorld()
    {
        Rollback_ResetStateForTests();
        RollbackInput_ResetDefinitionsForTests();
        RollbackInput_ResetRecordsForTests();
        for (CInstance* instance = m_room->activeInstances.first; instance != nullptr; instance = instance->next) {
            m_testRoom.Own(instance);
        }
        m_testRoom.Close();
        ObjectLists_Free();
        GC_CollectAll();
    }
    ResimulationWorld(const ResimulationWorld&) = delete;
    ResimulationWorld& operator=(const ResimulationWorld&) = delete;

    double Steps() const { return RValue_ToReal(m_room->activeInstances.first->FindVar(m_counter)); }

private:
    BenchLoopScope m_loop;
    BenchScriptScope m_scope;
    TestRoom m_testRoom;
    CRoom* m_room = nullptr;
    FrameStageTable m_stages = BenchStages();
    int32_t m_counter = -1;
};

// A saved state (the listener's blocks, freed with it).
struct BenchState {
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    uint8_t* ids = nullptr;
    int32_t idsSize = 0;

    bool Save() { return Rollback_GetListener()->SaveGameState(&bytes, &size, &ids, &idsSize); }
    void Free()
    {
        Rollback_GetListener()->FreeBuffer(bytes);
        Rollback_GetListener()->FreeBuffer(ids);
        *this = BenchState{};
    }
};

void BM_RollbackResimulate(benchmark::State& state)
{
    ResimulationWorld world;
    BenchState start;
    if (!start.Save()) {
        state.SkipWithError("the state could not be saved");
        return;
    }
    const double before = world.Steps();
    Rollback::TDSessionListener* listener = Rollback_GetListener();
    bool ok = true;
    int64_t loads = 0;
    for (auto _ : state) {
        ok = listener->LoadGameState(start.bytes, start.size, start.ids, start.idsSize) && ok;
        for (int32_t frame = 0; frame < kResimulatedFrames; ++frame) {
            Run_Update();
            ++Rollback_GetState().frame;
            BenchState saved;
            ok = saved.Save() && ok;
            saved.Free();
        }
        if (++loads % kCollectEvery == 0) {
            state.PauseTiming();
            GC_CollectAll();
            state.ResumeTiming();
        }
    }
    if (!ok || world.Steps() != before + kResimulatedFrames) {
        state.SkipWithError("the frames simulated again did not start from the loaded state");
    }
    state.counters["state_bytes"] = start.size;
    start.Free();
    BenchScript_PerInstance(state, kInstanceCount * kResimulatedFrames);
}

// The same frames' updates alone.
void BM_RollbackResimulate_Anchor(benchmark::State& state)
{
    ResimulationWorld world;
    for (auto _ : state) {
        for (int32_t frame = 0; frame < kResimulatedFrames; ++frame) {
            Run_Update();
        }
    }
    BenchScript_PerInstance(state, kInstanceCount * kResimulatedFrames);
}

// The session's first frame, untimed, with the error console quiet: it reports that the game runs,
// a progress line and not a result.
void RunFirstFrameQuietly()
{
    const BenchQuietErrorConsole quiet;
    Run_Frame();
}

// One frame of a two-player sync test: the poll, the local input, the update, a save, the frame before
// loaded, its update again and a save again, the draw stage and the collection step.
void BM_RollbackSyncTestGameFrame(benchmark::State& state)
{
    ResimulationWorld world;
    const ScopedHook<SyncTestMismatchHandler> mismatches(&SyncTest_SetMismatchHandler, &CountMismatch);
    g_Mismatches = 0;
    RollbackState& rollback = Rollback_GetState();
    RollbackSession_StartSyncTest(rollback.session, Rollback_GetListener(), kSyncTestPlayers,
                                  RollbackInput_GetInputSize(), false, false);
    RollbackSession_SetRandomInput(rollback.session, false);
    rollback.mode = RollbackMode::SyncTest;
    rollback.playerCount = kSyncTestPlayers;
    rollback.localPlayer = 0;
    // The instances are the game: no player objects are made.
    rollback.playersPending = false;
    Run_SetFrameOverride(&Rollback_Frame);
    RunFirstFrameQuietly();
    for (auto _ : state) {
        Run_Frame();
    }
    if (g_Mismatches != 0 || !rollback.running) {
        state.SkipWithError("the sync test did not run every frame twice to the same state");
    }
    Run_SetFrameOverride(nullptr);
}

// One frame of the runner over the same room: update, draw stage, collection step.
void BM_RollbackSyncTestGameFrame_Anchor(benchmark::State& state)
{
    ResimulationWorld world;
    for (auto _ : state) {
        Run_Frame();
    }
}

}  // namespace

BENCHMARK(BM_RollbackResimulate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackResimulate_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackSyncTestGameFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackSyncTestGameFrame_Anchor)->Unit(benchmark::kMicrosecond);
