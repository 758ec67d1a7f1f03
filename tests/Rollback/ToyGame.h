// ToyGame: a small deterministic game run through a real rollback session: a frame counter and
// values driven by every player's input, saved and loaded as bytes by its session listener.
#pragma once

#include "multiplayer/lib/RollbackCore.h"

#include <cstdint>
#include <string>
#include <vector>

// The whole game state, saved as its bytes.
struct ToyState {
    int32_t frame;
    int32_t positions[SYNC_TEST_MAX_PLAYERS];
    uint32_t mix;
    uint32_t clockSum;
};

class ToyGame : public SessionListener {
public:
    ToyGame(RollbackSession& session, int32_t players, int32_t inputSize);
    ~ToyGame() override;

    // One frame as a frame driver runs it: idle, the local player's input, the synchronised inputs,
    // the step, the advance.
    void RunFrame(const std::vector<uint8_t>& localInput);
    // The step of one frame from every player's input (player p at p x the input size).
    void Step(const uint8_t* inputs);

    bool SaveGameState(uint8_t** state, int32_t* size, uint8_t** idList, int32_t* idListSize) override;
    bool CompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) override;
    bool LoadGameState(const uint8_t* state, int32_t size, const uint8_t* idList, int32_t idListSize) override;
    bool DecompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) override;
    bool LogGameState(const char* fileName, const uint8_t* bytes, int32_t size) override;
    bool CompareStates(const uint8_t* a, int32_t sizeA, const uint8_t* b, int32_t sizeB) override;
    uint8_t* AllocateBuffer(int32_t size) override;
    void FreeBuffer(uint8_t* block) override;
    bool AdvanceFrame() override;
    bool OnEvent(const SessionEvent& event) override;
    bool ArePlayerAvatarsReady() override;

    ToyState state = {};
    // A game that reads the clock: each step adds a reading, so a frame simulated again differs.
    uint32_t (*clock)() = nullptr;
    // The save reports failure (its blocks still allocated, as a failing serialiser leaves them).
    bool failSaves = false;
    // The re-simulation forgets to advance the session.
    bool skipAdvanceOnResimulation = false;

    int32_t saves = 0;
    int32_t loads = 0;
    std::vector<int32_t> loadedFrames;
    int32_t resimulations = 0;
    int32_t compares = 0;
    std::vector<std::string> dumps;
    std::vector<SessionEvent> events;
    int32_t liveBlocks = 0;
    // The inputs each step saw, one block per step.
    std::vector<std::vector<uint8_t>> stepInputs;
    bool keepStepInputs = false;

private:
    std::vector<uint8_t> Synchronise();

    RollbackSession& m_session;
    int32_t m_players;
    int32_t m_inputSize;
};
