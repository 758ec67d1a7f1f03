// Backend: the session back-end interface, its player description and its statistics block.
#pragma once

#include "multiplayer/lib/SessionResult.h"

#include <cstdint>

// Player types of a back end's players.
enum SessionPlayerType : uint32_t {
    SESSION_PLAYER_LOCAL = 0,
    // A further player the sync test simulates on this machine.
    SESSION_PLAYER_SIMULATED = 1,
};

struct SessionPlayer {
    uint32_t type;
    uint32_t number;  // 1-based
};

// The confirmed frame of a back end without frames.
constexpr int32_t SESSION_NO_FRAME = -1;
// Words of the statistics block.
constexpr int32_t SESSION_STATS_WORDS = 8;

// The connection figures a back end reports after every idle call. Only an online back end has any;
// the local ones leave the block as it is.
struct SessionStats {
    int32_t words[SESSION_STATS_WORDS];
};

// The declaration order is the slot order. The base answers every optional slot; the slots marked
// unused are never called in this system and keep their place and their answers.
class Backend {
public:
    virtual ~Backend();
    virtual SessionResult Poll();
    virtual SessionResult AddPlayer(const SessionPlayer& player, uint32_t* handle) = 0;
    virtual SessionResult AddLocalInput(uint32_t handle, const uint8_t* bytes, int32_t size) = 0;
    // Every player's input of the frame, player h at offset h x the input size; disconnectFlags gets
    // one bit per disconnected player.
    virtual SessionResult SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) = 0;
    virtual SessionResult AdvanceFrame();
    virtual SessionResult UnusedSlot6();
    virtual SessionResult UnusedSlot7();
    virtual SessionResult SetFrameDelay(int32_t frames);
    virtual SessionResult UnusedSlot9();
    virtual SessionResult UnusedSlot10();
    virtual SessionResult UnusedSlot11();
    virtual SessionResult SetRandomInput(bool on);
    virtual SessionResult SyncOnFrame(bool on);
    virtual SessionResult StartGame();
    virtual SessionResult Chat(const char* text, int32_t to);
    virtual SessionResult SetPlayerPrefsFor(const uint8_t* bytes, uint32_t size, int32_t player);
    virtual SessionResult SetPlayerPrefs(const uint8_t* bytes, uint32_t size);
    virtual SessionResult UnusedSlot18();
    virtual SessionResult SetExtraLatency(int32_t milliseconds);
    virtual int32_t GetConfirmedFrame();
    virtual void GetStats(SessionStats* stats);
};
