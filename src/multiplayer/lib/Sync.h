// Sync: a session's frame bookkeeping: the frame count, the ring of saved states with their checksums, loading one back.
#pragma once

#include "multiplayer/lib/InputQueue.h"

#include <cstdint>
#include <vector>

class SessionListener;

// States kept for the most recent frames: the slot of frame f is f mod 22, so saving frame f
// replaces frame f - 22.
constexpr int32_t SYNC_SAVED_FRAMES = 22;
// The frame of a slot that holds none.
constexpr int32_t SYNC_NO_FRAME = -1;

// One slot of the ring. The two blocks come from the listener and go back to it.
struct SavedFrame {
    uint8_t* state = nullptr;
    int32_t stateSize = 0;
    uint8_t* idList = nullptr;
    int32_t idListSize = 0;
    int32_t frame = SYNC_NO_FRAME;
    int32_t checksum = 0;
};

struct SyncConfig {
    SessionListener* listener = nullptr;
    int32_t predictionWindow = 0;  // frames
    int32_t playerCount = 0;       // input queues to make
    int32_t inputSize = 0;         // bytes per player
};

class Sync {
public:
    Sync() = default;
    // Every slot's blocks go back to the listener, then the input queues are freed.
    virtual ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    // Takes the configuration; frame count 0; the input queues made again, one per configured player.
    void Init(const SyncConfig& config);
    // Frame count + 1, then SaveCurrentFrame.
    void IncrementFrame();
    // Saves the current frame's state into its slot (the slot's old blocks freed), with its checksum.
    // A failed save leaves the slot without state (size 0).
    void SaveCurrentFrame();
    // Loads the saved state of frame through the listener, always (also the current frame); the
    // frame count and the last saved frame become that frame. A frame its slot no longer holds, or a
    // slot without state, ends the process with the assertion report.
    void LoadFrame(int32_t frame);
    // The slot of the last saved frame (something must have been saved).
    const SavedFrame& GetLastSavedFrame() const;
    int32_t GetFrameCount() const { return m_frameCount; }
    int32_t GetLastSavedFrameNumber() const { return m_lastSavedFrame; }
    const SyncConfig& Config() const { return m_config; }
    int32_t InputQueueCount() const { return static_cast<int32_t>(m_queues.size()); }
    const InputQueue& Queue(int32_t player) const;

    // A Fletcher-32 variant over little-endian signed 16-bit words in blocks of 360; an odd last byte
    // is added unsigned. No bytes give 0xFFFFFFFF.
    static int32_t Checksum(const uint8_t* bytes, int32_t length);

private:
    SavedFrame& SlotOf(int32_t frame);
    void FreeSlot(SavedFrame& slot);
    void FreeQueues();

    SyncConfig m_config;
    SavedFrame m_ring[SYNC_SAVED_FRAMES];
    int32_t m_lastSavedFrame = SYNC_NO_FRAME;
    int32_t m_frameCount = 0;
    std::vector<InputQueue*> m_queues;
};
