// The rollback built-ins: input and player definitions, settings, creating, joining, starting and leaving games, reading players' input and information, and player preferences.
#pragma once

#include "Files/Code/Script.h"

// Definitions, refused once a game was created.
BUILTIN_FUNCTION(F_RollbackDefineInput);
BUILTIN_FUNCTION(F_RollbackDefineMockInput);
BUILTIN_FUNCTION(F_RollbackDefinePlayer);
BUILTIN_FUNCTION(F_RollbackUseManualStart);
BUILTIN_FUNCTION(F_RollbackUseLateJoin);
BUILTIN_FUNCTION(F_RollbackUsePlayerPrefs);
// Settings that may change at any time.
BUILTIN_FUNCTION(F_RollbackDefineInputFrameDelay);
BUILTIN_FUNCTION(F_RollbackDefineExtraNetworkLatency);
BUILTIN_FUNCTION(F_RollbackUseRandomInput);
BUILTIN_FUNCTION(F_RollbackDisplayEvents);
// Game control.
BUILTIN_FUNCTION(F_RollbackCreateGame);
BUILTIN_FUNCTION(F_RollbackJoinGame);
BUILTIN_FUNCTION(F_RollbackStartGame);
BUILTIN_FUNCTION(F_RollbackLeaveGame);
BUILTIN_FUNCTION(F_RollbackSyncOnFrame);
BUILTIN_FUNCTION(F_RollbackChat);
// Reading and preferences.
BUILTIN_FUNCTION(F_RollbackGetInput);
BUILTIN_FUNCTION(F_RollbackGetInfo);
BUILTIN_FUNCTION(F_RollbackSetPlayerPrefs);
BUILTIN_FUNCTION(F_RollbackGetPlayerPrefs);
