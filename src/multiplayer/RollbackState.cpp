// The rollback state: the one record, the current event kept alive for scripts, the reset and the managed-object lock.
#include "multiplayer/RollbackState.h"

#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "multiplayer/InputRecords.h"

namespace {

// Holds the single rollback record, which other code reaches through Rollback_GetState, and the
// two ways to clear it. Rollback_RequestReset only raises a flag and stops the game; the
// forgetting happens when Rollback_Reset runs ForgetGame. The test reset runs the same ForgetGame
// and then restores the settings, the active flag and the managed lock as well.
RollbackState* g_State = new RollbackState();
bool g_EventRooted = false;

// The struct of the current event lives in no collected object.
void MarkEventParam(void*)
{
    // The field is read at marking time, so one registration covers every later event value.
    GC_MarkRootValue(&g_State->eventParam);
}

void ClearEvent(RollbackState& state)
{
    state.eventId = 0;
    const RValue none = RValue_MakeUndefined();
    RValue_Set(&state.eventParam, &none);
}

// What the reset forgets (settings, the player object and the input definitions stay).
void ForgetGame(RollbackState& state)
{
    RollbackSession_Init(state.session);
    state.playersPending = true;
    state.startEventDone = false;
    state.created = false;
    state.resetRequested = false;
    state.connected = false;
    state.running = false;
    state.lateJoin = false;
    state.playerCount = 0;
    state.playerInstances.clear();
    state.playerInfo.clear();
    state.prefs.clear();
    state.localPlayer = ROLLBACK_NO_PLAYER;
    state.sessionSeed = 0;
    state.mode = RollbackMode::None;
    state.frame = 0;
    ClearEvent(state);
    state.prefsInUse = false;
    state.defaultPrefs = PlayerPrefsBlob{};
    state.waitUntil = 0;
    Run_SetFrameOverride(nullptr);
    Run_SetRollbackEnabled(false);
    RollbackInput_Clear();
}

}  // namespace

RollbackState& Rollback_GetState()
{
    return *g_State;
}

void Rollback_SetEvent(int64_t id, const RValue& param)
{
    if (!g_EventRooted) {
        // The result is kept, so a failed registration is tried again at the next event.
        g_EventRooted = GC_AddRootSource(&MarkEventParam, nullptr);
    }
    g_State->eventId = id;
    RValue_Set(&g_State->eventParam, &param);
}

void Rollback_RequestReset()
{
    // Players, frame and event stay readable until Rollback_Reset; only running drops at once.
    g_State->resetRequested = true;
    g_State->running = false;
}

void Rollback_Reset()
{
    ErrorConsole->Output("Resetting the game state\n");
    // The active flag and the managed checks are untouched here; Rollback_SetActive changes them.
    ForgetGame(*g_State);
}

void Rollback_SetActive(bool active)
{
    g_State->active = active;
    Rollback_ManagedChecksOn = active;
}

bool Rollback_ManagedObjectLocked(const char** reason)
{
    SUPPORT_ASSERT(Rollback_ManagedLockDepth >= 0);
    // At depth 0 *reason is not written, so callers may read it only after true.
    if (Rollback_ManagedLockDepth <= 0) {
        return false;
    }
    *reason = Rollback_ManagedLockReason;
    return true;
}

void Rollback_ResetStateForTests()
{
    ForgetGame(*g_State);
    // Goes through the setter so that Rollback_ManagedChecksOn is switched off together with the
    // flag.
    Rollback_SetActive(false);
    RollbackState& state = *g_State;
    state.frameDelay = -1;
    state.extraLatency = 0;
    state.playerObject = -1;
    state.playerLayer.clear();
    state.displayEvents = true;
    state.randomInput = true;
    state.manualStart = false;
    state.lateJoinAllowed = false;
    state.simulationRandom = RandomState{};
    Rollback_ManagedLockDepth = 0;
    Rollback_ManagedLockReason = "";
}
