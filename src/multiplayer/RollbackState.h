// RollbackState: the process-wide record of the rollback game: its session, players, settings, frame and last event, and the reset that ends a game.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Support/Support_Random.h"
#include "multiplayer/RollbackStateFormat.h"
#include "multiplayer/lib/RollbackSession.h"

#include <cstdint>
#include <map>
#include <string>

// What a session knows of a player.
struct PlayerInfo {
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    std::string status;
    bool guest = false;
    std::string userId;
};

enum class RollbackMode : int32_t {
    SinglePlayer = 0,
    SyncTest = 1,
    Online = 2,
    None = 3,
};

// A player without an instance in the player-instance map, and the local player of no game.
constexpr int32_t ROLLBACK_NO_INSTANCE = -1;
constexpr int32_t ROLLBACK_NO_PLAYER = -1;

struct RollbackState {
    RollbackSession session;
    RollbackMode mode = RollbackMode::None;
    // The player objects are made at the next running frame.
    bool playersPending = true;
    bool startEventDone = false;
    bool created = false;
    bool resetRequested = false;
    bool connected = false;
    bool running = false;
    bool lateJoin = false;
    // Set by creating or joining a game, cleared by leaving it: the managed checks are on meanwhile.
    bool active = false;
    int32_t playerCount = 0;
    int32_t localPlayer = ROLLBACK_NO_PLAYER;
    std::map<int32_t, int32_t> playerInstances;  // player -> instance id
    std::map<int32_t, PlayerInfo> playerInfo;
    int32_t frameDelay = -1;
    int32_t extraLatency = 0;
    uint32_t sessionSeed = 0;
    int32_t playerObject = -1;
    std::string playerLayer;  // empty: "Instances"
    bool displayEvents = true;
    bool randomInput = true;
    bool manualStart = false;
    bool lateJoinAllowed = false;
    bool prefsInUse = false;
    PlayerPrefsBlob defaultPrefs = {};
    std::map<int32_t, PlayerPrefsBlob> prefs;
    int64_t frame = 0;
    int64_t eventId = 0;
    RValue eventParam = RValue_MakeUndefined();  // a collector root while it holds a struct
    int64_t waitUntil = 0;  // microseconds
    // The generator's state inside the simulation, kept apart from the runner's own.
    RandomState simulationRandom = {};
};

RollbackState& Rollback_GetState();

// The event the rollback variables show: its id and its struct (none: undefined).
void Rollback_SetEvent(int64_t id, const RValue& param);
// Ends the game at the next frame function call: reset requested, not running.
void Rollback_RequestReset();
// The reset itself: the session freed, the game's players, preferences, frame and event forgotten,
// the runner's own frame back. Settings, the player object and the input definitions survive it.
void Rollback_Reset();
// Sets the active flag and with it the managed checks.
void Rollback_SetActive(bool active);

// The managed-object lock the rooms and the instance code ask about (the start-up installs it as
// the rooms' service): true, with the reason, while the depth is above 0.
bool Rollback_ManagedObjectLocked(const char** reason);

// Everything back to the start-up state, the settings included (tests).
void Rollback_ResetStateForTests();
