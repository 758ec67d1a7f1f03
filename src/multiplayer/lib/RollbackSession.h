// RollbackSession: the owner of the current session back end and the session API that forwards to it.
#pragma once

#include "multiplayer/lib/Backend.h"

#include <cstdint>

class SessionListener;

// Every function that forwards answers SESSION_NO_BACKEND while the session holds no back end.
struct RollbackSession {
    Backend* backend = nullptr;
    // Handed to the back end after every idle call.
    SessionStats stats = {};
};

// No back end (one still held is destroyed), the statistics block zeroed.
void RollbackSession_Init(RollbackSession& session);
// Installs a back end (the session owns it), destroying the one it replaces; null leaves none.
void RollbackSession_Install(RollbackSession& session, Backend* backend);
void RollbackSession_StartSinglePlayer(RollbackSession& session, SessionListener* listener, bool manualStart,
                                       bool prefsRequired);
// players 1-4, inputSize 1-30 bytes per player.
void RollbackSession_StartSyncTest(RollbackSession& session, SessionListener* listener, int32_t players,
                                   int32_t inputSize, bool manualStart, bool prefsRequired);

SessionResult RollbackSession_AddPlayer(RollbackSession& session, const SessionPlayer& player, uint32_t* handle);
SessionResult RollbackSession_AddLocalInput(RollbackSession& session, uint32_t handle, const uint8_t* bytes,
                                            int32_t size);
SessionResult RollbackSession_SynchronizeInput(RollbackSession& session, uint8_t* out, int32_t size,
                                               int32_t* disconnectFlags);
SessionResult RollbackSession_AdvanceFrame(RollbackSession& session);
// The back end's poll, then its statistics into the session's block; the poll's result.
SessionResult RollbackSession_Idle(RollbackSession& session);
SessionResult RollbackSession_SetFrameDelay(RollbackSession& session, int32_t frames);
SessionResult RollbackSession_SetRandomInput(RollbackSession& session, bool on);
SessionResult RollbackSession_SyncOnFrame(RollbackSession& session, bool on);
SessionResult RollbackSession_StartGame(RollbackSession& session);
SessionResult RollbackSession_SetPlayerPrefsFor(RollbackSession& session, const uint8_t* bytes, uint32_t size,
                                                int32_t player);
SessionResult RollbackSession_SetPlayerPrefs(RollbackSession& session, const uint8_t* bytes, uint32_t size);
SessionResult RollbackSession_SetExtraLatency(RollbackSession& session, int32_t milliseconds);
// SESSION_NO_FRAME without a back end.
int32_t RollbackSession_GetConfirmedFrame(RollbackSession& session);
