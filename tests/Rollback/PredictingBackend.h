// PredictingBackend: a two-player test back end that predicts the remote player, finds its misprediction when the true input arrives and rolls back.
#pragma once

#include "multiplayer/lib/RollbackCore.h"
#include "multiplayer/lib/Sync.h"

#include <cstdint>
#include <map>
#include <vector>

// Player 0 is local, player 1 remote; both follow scripted inputs (frame f takes entry f, the last
// entry past the end). The remote player's true input of frame f arrives once the frame count
// reaches f + delay; until then its input is predicted as the last one that arrived (nothing before
// the first). When an arrival shows a wrong prediction, frame f is loaded and the frames from f up to
// the current one are simulated again with what is known now.
class PredictingBackend : public Backend {
public:
    using Script = std::vector<std::vector<uint8_t>>;

    PredictingBackend(SessionListener* listener, int32_t inputSize, Script local, Script remote, int32_t delay);

    // The first poll starts the game.
    SessionResult Poll() override;
    SessionResult AddPlayer(const SessionPlayer& player, uint32_t* handle) override;
    // The scripted local input stands in for the bytes given.
    SessionResult AddLocalInput(uint32_t handle, const uint8_t* bytes, int32_t size) override;
    SessionResult SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
    SessionResult AdvanceFrame() override;
    // The last frame whose remote input has arrived.
    int32_t GetConfirmedFrame() override;

    const Sync& GetSync() const { return m_sync; }
    // The frame each rollback loaded, and the frames simulated again in all.
    std::vector<int32_t> loadedFrames;
    int32_t resimulatedFrames = 0;

private:
    const std::vector<uint8_t>& Entry(const Script& script, int32_t frame) const;
    void RollBack(int32_t from, int32_t to);

    SessionListener* m_listener;
    Sync m_sync;
    const int32_t m_inputSize;
    const Script m_local;
    const Script m_remote;
    const int32_t m_delay;
    int32_t m_arrived;  // remote frames 0 .. m_arrived - 1 are known
    std::map<int32_t, std::vector<uint8_t>> m_used;  // the remote input each frame was last simulated with
    bool m_running = false;
    bool m_rollingBack = false;
};
