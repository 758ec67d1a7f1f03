// The rollback frame driver: the frame function, one simulated frame, the start event, the managed reference check and the stop on a sync-test mismatch.
#include "multiplayer/RollbackFrame.h"

#include "Files/Code/Script.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Support/ExitCode.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Random.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"
#include "multiplayer/InputRecords.h"
#include "multiplayer/RollbackPlayers.h"
#include "multiplayer/RollbackReferenceCheck.h"
#include "multiplayer/RollbackState.h"
#include "multiplayer/RollbackStateFormat.h"

#include <cinttypes>
#include <string>

namespace {

constexpr const char* kBeforeStartReason = "Managed object can't be changed before the game has started";
constexpr const char* kDrawReason = "Managed object can't be changed during the draw event";

// The managed-object lock raised with a reason for the scope's lifetime.
class ManagedLockScope {
public:
    explicit ManagedLockScope(const char* reason) : m_previousReason(Rollback_ManagedLockReason)
    {
        ++Rollback_ManagedLockDepth;
        Rollback_ManagedLockReason = reason;
    }
    ~ManagedLockScope()
    {
        SUPPORT_ASSERT(Rollback_ManagedLockDepth > 0);
        --Rollback_ManagedLockDepth;
        Rollback_ManagedLockReason = m_previousReason;
    }
    ManagedLockScope(const ManagedLockScope&) = delete;
    ManagedLockScope& operator=(const ManagedLockScope&) = delete;

private:
    const char* m_previousReason;
};

// Inside the simulation for the scope's lifetime: its generator state loaded and the seed locked;
// afterwards the simulation's state is kept apart and the runner's own put back.
class SimulationScope {
public:
    SimulationScope()
    {
        Random_SaveState(&m_runner);
        Random_LoadState(Rollback_GetState().simulationRandom);
        Random_SetSeedLocked(true);
    }
    ~SimulationScope()
    {
        Random_SetSeedLocked(false);
        Random_SaveState(&Rollback_GetState().simulationRandom);
        Random_LoadState(m_runner);
    }
    SimulationScope(const SimulationScope&) = delete;
    SimulationScope& operator=(const SimulationScope&) = delete;

private:
    RandomState m_runner = {};
};

bool RoomChangePending()
{
    return Run_GetPendingRoom() != ROOM_PENDING_NONE;
}

// The rollback start event on every instance, with the game's figures in rollback_event_param.
void PerformStartEvent(bool firstStart)
{
    const RollbackState& state = Rollback_GetState();
    RValue param = RValue_MakeUndefined();
    if (KVObjectBase* fields = Script_ReturnNewStruct(param)) {
        fields->AddInt("num_players", state.playerCount);
        fields->AddInt("player_id", state.localPlayer);
        fields->AddBool("first_start", firstStart);
        fields->AddBool("late_join", firstStart && state.lateJoin);
    }
    Rollback_SetEvent(0, param);
    RValue_Free(&param);
    PerformEventAll(EVENT_OTHER, EVENT_OTHER_ROLLBACK_START);
}

// True once the time-sync wait is over (or there is none).
bool WaitIsOver(RollbackState& state)
{
    if (state.waitUntil <= 0) {
        return true;
    }
    if (Time_GetMicroseconds() < state.waitUntil) {
        return false;
    }
    state.waitUntil = 0;
    return true;
}

// The local player's input of this frame goes to the session; true when it took it (or there is no
// local player).
bool AddLocalInput(RollbackState& state)
{
    if (state.localPlayer == ROLLBACK_NO_PLAYER) {
        return true;
    }
    const InputBuffer& local = RollbackInput_BuildLocalInput();
    return RollbackSession_AddLocalInput(state.session, static_cast<uint32_t>(state.localPlayer),
                                         InputBuffer_GetData(local),
                                         static_cast<int32_t>(InputBuffer_GetSize(local))) == SESSION_OK;
}

// The running part of a frame: the start event once, then (unless it asked for another room) the
// player objects, the local input and the simulated frame.
void RunningFrame(RollbackState& state)
{
    bool startedNow = false;
    if (!state.startEventDone) {
        state.startEventDone = true;
        startedNow = true;
        PerformStartEvent(true);
    }
    if (startedNow && RoomChangePending()) {
        return;
    }
    if (state.playersPending) {
        state.playersPending = false;
        Rollback::CheckManagedReferences();
        if (!state.lateJoin) {
            Rollback_CreatePlayerObjects();
        }
    }
    if (AddLocalInput(state)) {
        Rollback_AdvanceFrame();
    }
}

// Steps 3 to 10 of the frame: everything inside the simulation. False when the time-sync wait holds
// the frame (only the collection ran).
bool SimulatedPart(RollbackState& state)
{
    const SimulationScope simulation;
    Run_BeginFrameStages();
    RollbackSession_Idle(state.session);
    if (!WaitIsOver(state)) {
        Run_CollectGarbage();
        return false;
    }
    Run_UpdateIO();
    if (state.running) {
        RunningFrame(state);
    } else {
        const ManagedLockScope lock(kBeforeStartReason);
        Run_Update();
    }
    return true;
}

}  // namespace

// The runner's stages take no override flag: the one given is not needed.
void Rollback_Frame(uint8_t*)
{
    RollbackState& state = Rollback_GetState();
    if (state.resetRequested) {
        Rollback_Reset();
        return;
    }
    if (state.session.backend == nullptr) {
        return;
    }
    if (!SimulatedPart(state)) {
        return;
    }
    {
        const ManagedLockScope lock(kDrawReason);
        Run_Draw();
    }
    const SimulationScope simulation;
    Run_CollectGarbage();
}

bool Rollback_AdvanceFrame()
{
    RollbackState& state = Rollback_GetState();
    InputBuffer& sync = RollbackInput_GetSyncBuffer();
    int32_t disconnected = 0;
    const auto syncBytes = static_cast<int32_t>(InputBuffer_GetSize(sync));
    if (RollbackSession_SynchronizeInput(state.session, InputBuffer_GetData(sync), syncBytes, &disconnected) !=
        SESSION_OK) {
        return false;
    }
    RollbackInput_ApplySynchronized();
    Run_Update();
    if (state.resetRequested) {
        return false;
    }
    if (RoomChangePending()) {
        if (RollbackSession_SyncOnFrame(state.session, true) != SESSION_OK) {
            ErrorConsole->Output("Failed sync_on_frame: %" PRId64 ", skip changing rooms to %d and rerun the frame.\n",
                                 state.frame, Run_GetPendingRoom());
            Run_SetPendingRoom(ROOM_PENDING_NONE);
            return false;
        }
        ErrorConsole->Output("Success sync_on_frame: %" PRId64 ", change room to %d.\n", state.frame,
                             Run_GetPendingRoom());
    }
    ++state.frame;
    Run_SetRollbackFrame(state.frame);
    Run_SetRollbackConfirmedFrame(RollbackSession_GetConfirmedFrame(state.session));
    if (RoomChangePending()) {
        if (Run_ProcessRoomChange()) {
            return false;
        }
        Rollback::CheckManagedReferences();
        Rollback_CreatePlayerObjects();
        PerformStartEvent(false);
    }
    RollbackSession_AdvanceFrame(state.session);
    return true;
}

namespace Rollback {

void CheckManagedReferences()
{
    const std::vector<CInstance*> managed = Rollback_CollectManagedInstances();
    ReferenceCheck check(managed);
    for (CInstance* instance : managed) {
        if (instance->HasFlag(INSTANCE_FLAG_PERSISTENT)) {
            check.CheckObject(instance);
        }
    }
}

}  // namespace Rollback

void Rollback_StopOnMismatch(const char* line)
{
    GameEnd_SetExitCode(ROLLBACK_MISMATCH_EXIT_CODE);
    Run_SetPendingRoom(ROOM_PENDING_STOP);
    const std::string text = std::string("The rollback sync test found the game not deterministic: ") + line;
    Error_Show(text.c_str(), true);
}
