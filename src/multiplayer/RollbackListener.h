// Rollback::TDSessionListener: the game as the session core sees it: whole states saved, loaded, logged and compared, frames simulated again, session events raised to scripts.
#pragma once

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "multiplayer/RollbackStateFormat.h"
#include "multiplayer/lib/SessionListener.h"

#include <cstdint>

namespace Rollback {

// The one listener of the process. It keeps no game state of its own: it reads and writes the
// rollback state, the input records and the room's managed instances. Blocks it hands out come from
// the memory manager.
class TDSessionListener : public SessionListener {
public:
    // The frame (u64), the room (s32), the managed instances, the last applied input block and the
    // generator's 72 bytes; the id list of the instances saved as the second block.
    bool SaveGameState(uint8_t** state, int32_t* size, uint8_t** idList, int32_t* idListSize) override;
    bool CompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) override;
    // Without an id list the room saved is entered and its managed instances made anew from the state.
    bool LoadGameState(const uint8_t* state, int32_t size, const uint8_t* idList, int32_t idListSize) override;
    bool DecompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) override;
    // The summary and every byte on the error console; always false.
    bool LogGameState(const char* fileName, const uint8_t* bytes, int32_t size) override;
    // The diff of the two states on the error console; always true.
    bool CompareStates(const uint8_t* a, int32_t sizeA, const uint8_t* b, int32_t sizeB) override;
    uint8_t* AllocateBuffer(int32_t size) override;
    void FreeBuffer(uint8_t* block) override;
    bool AdvanceFrame() override;
    // Codes 1000-1016 are handled as the session table says; every code but 1003 and 1005 then
    // becomes the rollback event (other codes with an empty struct).
    bool OnEvent(const SessionEvent& event) override;
    bool ArePlayerAvatarsReady() override;

private:
    // The bytes of one save, kept from frame to frame (a save then allocates only its result).
    IBuffer m_scratch;
};

}  // namespace Rollback

Rollback::TDSessionListener* Rollback_GetListener();

// The summary of a state on the error console: frame, room, size, its instances with their objects
// and positions, the input block and the generator.
void Rollback_DumpStateSummary(const uint8_t* bytes, int32_t size);

// The value of a preference blob (undefined for an empty blob or one that cannot be read); the
// caller releases it.
RValue Rollback_DeserializeFromBlob(const PlayerPrefsBlob& blob);
