// RollbackSession: installing back ends and forwarding the session API to the current one.
#include "multiplayer/lib/RollbackSession.h"

#include "multiplayer/lib/SinglePlayerBackend.h"
#include "multiplayer/lib/SyncTestBackend.h"

// Keeps at most one back end per session and passes API calls to it through the Backend interface,
// so callers need not know which kind is installed. Init and the Start functions go through
// Install, which handles ownership, while the forwarding functions return the back end's own
// result unchanged. Idle must be called regularly: its poll is where a local game begins to run,
// and it then refreshes the statistics.
void RollbackSession_Init(RollbackSession& session)
{
    // This deletes whatever session.backend points to, so the pointer must be null or an owned
    // back end even on the first call.
    RollbackSession_Install(session, nullptr);
    session.stats = {};
}

void RollbackSession_Install(RollbackSession& session, Backend* backend)
{
    // The new pointer is in place before the old back end's destructor runs. The argument must not
    // be the back end already held, which would be deleted while installed. The statistics keep
    // their old values here.
    Backend* previous = session.backend;
    session.backend = backend;
    delete previous;
}

void RollbackSession_StartSinglePlayer(RollbackSession& session, SessionListener* listener, bool manualStart,
                                       bool prefsRequired)
{
    RollbackSession_Install(session, new SinglePlayerBackend(listener, manualStart, prefsRequired));
}

void RollbackSession_StartSyncTest(RollbackSession& session, SessionListener* listener, int32_t players,
                                   int32_t inputSize, bool manualStart, bool prefsRequired)
{
    RollbackSession_Install(session, new SyncTestBackend(listener, players, inputSize, manualStart, prefsRequired));
}

SessionResult RollbackSession_AddPlayer(RollbackSession& session, const SessionPlayer& player, uint32_t* handle)
{
    return session.backend != nullptr ? session.backend->AddPlayer(player, handle) : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_AddLocalInput(RollbackSession& session, uint32_t handle, const uint8_t* bytes,
                                            int32_t size)
{
    // A single-player back end answers SESSION_NOT_RUNNING until an Idle has polled it into the
    // running state.
    return session.backend != nullptr ? session.backend->AddLocalInput(handle, bytes, size) : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_SynchronizeInput(RollbackSession& session, uint8_t* out, int32_t size,
                                               int32_t* disconnectFlags)
{
    // Without a back end neither out nor disconnectFlags is written, so check the result before
    // reading them.
    return session.backend != nullptr ? session.backend->SynchronizeInput(out, size, disconnectFlags)
                                      : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_AdvanceFrame(RollbackSession& session)
{
    return session.backend != nullptr ? session.backend->AdvanceFrame() : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_Idle(RollbackSession& session)
{
    if (session.backend == nullptr) {
        return SESSION_NO_BACKEND;
    }
    const SessionResult result = session.backend->Poll();
    session.backend->GetStats(&session.stats);
    return result;
}

SessionResult RollbackSession_SetFrameDelay(RollbackSession& session, int32_t frames)
{
    return session.backend != nullptr ? session.backend->SetFrameDelay(frames) : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_SetRandomInput(RollbackSession& session, bool on)
{
    return session.backend != nullptr ? session.backend->SetRandomInput(on) : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_SyncOnFrame(RollbackSession& session, bool on)
{
    return session.backend != nullptr ? session.backend->SyncOnFrame(on) : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_StartGame(RollbackSession& session)
{
    // For a LocalBackend this only permits the start; the running event comes from the next Idle.
    return session.backend != nullptr ? session.backend->StartGame() : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_SetPlayerPrefsFor(RollbackSession& session, const uint8_t* bytes, uint32_t size,
                                                int32_t player)
{
    return session.backend != nullptr ? session.backend->SetPlayerPrefsFor(bytes, size, player) : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_SetPlayerPrefs(RollbackSession& session, const uint8_t* bytes, uint32_t size)
{
    return session.backend != nullptr ? session.backend->SetPlayerPrefs(bytes, size) : SESSION_NO_BACKEND;
}

SessionResult RollbackSession_SetExtraLatency(RollbackSession& session, int32_t milliseconds)
{
    return session.backend != nullptr ? session.backend->SetExtraLatency(milliseconds) : SESSION_NO_BACKEND;
}

int32_t RollbackSession_GetConfirmedFrame(RollbackSession& session)
{
    // A single-player back end also gives SESSION_NO_FRAME before its first advance, so this value
    // alone does not mean that none is installed.
    return session.backend != nullptr ? session.backend->GetConfirmedFrame() : SESSION_NO_FRAME;
}
