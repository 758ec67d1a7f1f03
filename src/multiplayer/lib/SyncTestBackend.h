// SyncTestBackend: every player on this machine; after each frame the previous frame is loaded back,
// simulated again and its state compared, which proves the game deterministic.
#pragma once

#include "multiplayer/lib/GameInput.h"
#include "multiplayer/lib/LocalBackend.h"
#include "multiplayer/lib/Sync.h"

#include <vector>

// Told of a mismatch (its line of text) when no debugger is attached.
using SyncTestMismatchHandler = void (*)(const char* line);
// Installs the handler (null: none) and returns the one it replaces.
SyncTestMismatchHandler SyncTest_SetMismatchHandler(SyncTestMismatchHandler handler);

// The most players of a sync test.
constexpr int32_t SYNC_TEST_MAX_PLAYERS = 4;
// The prediction window the sync test gives its Sync.
constexpr int32_t SYNC_TEST_PREDICTION_WINDOW = 8;

class SyncTestBackend : public LocalBackend {
public:
    // players 1-4, inputSize 1-30 bytes per player.
    SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart, bool prefsRequired);
    ~SyncTestBackend() override;

    // Player numbers 1..N get handles 0..N-1.
    SessionResult AddPlayer(const SessionPlayer& player, uint32_t* handle) override;
    // Before the game runs 6; then the bytes are OR-ed into that player's input of the frame.
    SessionResult AddLocalInput(uint32_t handle, const uint8_t* bytes, int32_t size) override;
    // The inputs of the frame (random bytes for handles 1..N-1 while random input is on), or while
    // rolling back the inputs saved with the frame simulated again.
    SessionResult SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
    // The next frame saved; then (except right after a sync on frame) the previous frame loaded
    // back, simulated again and its frame number and checksum compared with the first run's.
    SessionResult AdvanceFrame() override;
    SessionResult SetRandomInput(bool on) override;
    // The advances from this frame and the next are not checked.
    SessionResult SyncOnFrame(bool on) override;
    SessionResult SetPlayerPrefsFor(const uint8_t* bytes, uint32_t size, int32_t player) override;
    // The frame count less one (less none while rolling back), never below 0.
    int32_t GetConfirmedFrame() override;

    const Sync& GetSync() const { return m_sync; }
    bool IsRollingBack() const { return m_rollingBack; }

private:
    // The first run of a frame: its number, its inputs and a private copy of its state.
    struct CheckedFrame {
        int32_t frame = SYNC_NO_FRAME;
        int32_t checksum = 0;
        std::vector<uint8_t> state;
        std::vector<GameInput> inputs;
    };

    void RecordFrame(int32_t frame);
    void Verify(int32_t frame);
    void ReportMismatch(const char* line);

    Sync m_sync;
    const int32_t m_players;
    const int32_t m_inputSize;
    int32_t m_lastVerified = 0;
    int32_t m_syncOnFrame = SYNC_NO_FRAME;
    bool m_rollingBack = false;
    bool m_randomInput = true;
    std::vector<GameInput> m_currentInputs;
    std::vector<GameInput> m_lastInputs;
    CheckedFrame m_checked;
};
