// The rollback session core's face: the session API, the listener the game implements, session
// events and result codes, the sync test's mismatch handler and the rollback log.
//
// The core stands alone: it includes only the ground tier and reaches the game only through
// SessionListener.
#pragma once

#include "multiplayer/lib/Backend.h"
#include "multiplayer/lib/RollbackLog.h"
#include "multiplayer/lib/RollbackSession.h"
#include "multiplayer/lib/SessionEvent.h"
#include "multiplayer/lib/SessionListener.h"
#include "multiplayer/lib/SessionResult.h"
#include "multiplayer/lib/SyncTestBackend.h"
