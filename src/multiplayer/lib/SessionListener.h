// SessionListener: everything the session core asks of the game, in one callback interface.
#pragma once

#include "multiplayer/lib/SessionEvent.h"

#include <cstdint>

// The frame sync core and the back ends know nothing of the game: they save, load, log and compare
// its states, simulate frames again and report session events through this interface. The
// declaration order is the slot order; the destructor is the last slot.
class SessionListener {
public:
    // The current frame's state as a new block (allocated with AllocateBuffer's allocator) with its
    // size, and the list of managed instance ids it holds as a second block. False on failure.
    virtual bool SaveGameState(uint8_t** state, int32_t* size, uint8_t** idList, int32_t* idListSize) = 0;
    virtual bool CompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) = 0;
    virtual bool LoadGameState(const uint8_t* state, int32_t size, const uint8_t* idList, int32_t idListSize) = 0;
    virtual bool DecompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) = 0;
    // A state dump on a sync-test mismatch; fileName names what is dumped.
    virtual bool LogGameState(const char* fileName, const uint8_t* bytes, int32_t size) = 0;
    virtual bool CompareStates(const uint8_t* a, int32_t sizeA, const uint8_t* b, int32_t sizeB) = 0;
    virtual uint8_t* AllocateBuffer(int32_t size) = 0;
    // Frees a block of SaveGameState (or AllocateBuffer).
    virtual void FreeBuffer(uint8_t* block) = 0;
    // Simulates one frame again (the sync test's re-simulation).
    virtual bool AdvanceFrame() = 0;
    virtual bool OnEvent(const SessionEvent& event) = 0;
    virtual bool ArePlayerAvatarsReady() = 0;
    virtual ~SessionListener();
};
