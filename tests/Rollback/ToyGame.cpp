// ToyGame: the toy's step, its frame as a driver runs it, and its session listener.
#include "ToyGame.h"

#include "Platform/MemoryManager.h"

#include <cstring>

ToyGame::ToyGame(RollbackSession& session, int32_t players, int32_t inputSize)
    : m_session(session), m_players(players), m_inputSize(inputSize)
{
}

ToyGame::~ToyGame() = default;

// The local input goes in before Synchronise so the session can hand it back among all players'
// inputs. Step runs before the advance, so the state already carries the new frame number when the
// session advances.
void ToyGame::RunFrame(const std::vector<uint8_t>& localInput)
{
    RollbackSession_Idle(m_session);
    RollbackSession_AddLocalInput(m_session, 0, localInput.data(), static_cast<int32_t>(localInput.size()));
    const std::vector<uint8_t> inputs = Synchronise();
    Step(inputs.data());
    RollbackSession_AdvanceFrame(m_session);
}

// Reads m_players * m_inputSize bytes, so the input size must be at least 1 and the player count
// must fit state.positions.
void ToyGame::Step(const uint8_t* inputs)
{
    ++state.frame;
    for (int32_t p = 0; p < m_players; ++p) {
        // With an input size of 3, player 1 starts at byte 3. A first byte of 254 moves the player
        // by -2.
        const uint8_t* own = inputs + p * m_inputSize;
        // The first byte moves the player (as a signed step), every byte stirs the mix.
        state.positions[p] += static_cast<int8_t>(own[0]);
        for (int32_t i = 0; i < m_inputSize; ++i) {
            // Multiplying first makes byte order count: from 0, player 0's bytes 1, 2 give 33,
            // while 2, 1 give 63. Unsigned overflow wraps.
            state.mix = state.mix * 31u + own[i] + static_cast<uint32_t>(p);
        }
    }
    if (clock != nullptr) {
        state.clockSum += clock();
    }
    if (keepStepInputs) {
        stepInputs.emplace_back(inputs, inputs + m_players * m_inputSize);
    }
}

std::vector<uint8_t> ToyGame::Synchronise()
{
    std::vector<uint8_t> inputs(static_cast<size_t>(m_players * m_inputSize));
    int32_t flags = -1;
    RollbackSession_SynchronizeInput(m_session, inputs.data(), static_cast<int32_t>(inputs.size()), &flags);
    return inputs;
}

// Both blocks are allocated and filled even when failSaves makes the result false, so the caller
// still has to return them through FreeBuffer.
bool ToyGame::SaveGameState(uint8_t** bytes, int32_t* size, uint8_t** idList, int32_t* idListSize)
{
    ++saves;
    *bytes = AllocateBuffer(sizeof state);
    std::memcpy(*bytes, &state, sizeof state);
    *size = sizeof state;
    // The id list: a count and one id per player.
    *idListSize = static_cast<int32_t>(sizeof(uint32_t)) * (1 + m_players);
    *idList = AllocateBuffer(*idListSize);
    // Only the count is written; with two players the list is 12 bytes.
    const uint32_t count = static_cast<uint32_t>(m_players);
    std::memcpy(*idList, &count, sizeof count);
    return !failSaves;
}

bool ToyGame::CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*)
{
    return false;
}

// A wrong size leaves the state untouched but still counts as a load.
bool ToyGame::LoadGameState(const uint8_t* bytes, int32_t size, const uint8_t*, int32_t)
{
    ++loads;
    if (size != static_cast<int32_t>(sizeof state)) {
        return false;
    }
    // Only the state is rolled back; counters and recorded inputs keep growing across loads.
    std::memcpy(&state, bytes, sizeof state);
    loadedFrames.push_back(state.frame);
    return true;
}

bool ToyGame::DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*)
{
    return false;
}

bool ToyGame::LogGameState(const char* fileName, const uint8_t*, int32_t)
{
    dumps.push_back(fileName);
    return false;
}

bool ToyGame::CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t)
{
    ++compares;
    return true;
}

uint8_t* ToyGame::AllocateBuffer(int32_t size)
{
    ++liveBlocks;
    return static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(size)));
}

void ToyGame::FreeBuffer(uint8_t* block)
{
    --liveBlocks;
    MEMORY_FREE(block);
}

// Repeats a frame with inputs taken from the session alone, adding no local input.
bool ToyGame::AdvanceFrame()
{
    ++resimulations;
    const std::vector<uint8_t> inputs = Synchronise();
    Step(inputs.data());
    if (!skipAdvanceOnResimulation) {
        RollbackSession_AdvanceFrame(m_session);
    }
    return true;
}

bool ToyGame::OnEvent(const SessionEvent& event)
{
    events.push_back(event);
    return true;
}

bool ToyGame::ArePlayerAvatarsReady()
{
    return true;
}
