// The rollback game state's layout: header fields, record sizes, reference prefixes, the managed instances with their id list, and the player-preferences blob.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

// A saved state, little-endian and packed: u64 rollback frame, s32 room, the instance section (s32
// count, then the records), the last applied input block of all players, and the random generator.
constexpr uint32_t ROLLBACK_STATE_FRAME_OFFSET = 0;
constexpr uint32_t ROLLBACK_STATE_ROOM_OFFSET = 8;
constexpr uint32_t ROLLBACK_STATE_SECTION_OFFSET = 12;
constexpr uint32_t ROLLBACK_STATE_RANDOM_BYTES = 72;

// An instance record up to and with its variable count, and the path record it may hold.
constexpr uint32_t ROLLBACK_INSTANCE_RECORD_BYTES = 194;
constexpr uint32_t ROLLBACK_PATH_RECORD_BYTES = 52;

// The flag bits a state does not carry: the instance's place on a layer and in the collision index
// belong to the room that holds it.
constexpr uint32_t ROLLBACK_UNSAVED_FLAGS = 0x400 | 0x8000;

namespace Rollback {

// The prefix of an array or object that may be reached more than once in a state.
enum class ReferenceKind : uint8_t {
    RefNew = 0,       // a new RefID, then the content
    RefExisting = 1,  // the RefID of an array or object written earlier
    RefSelf = 2,      // the self instance of the walk; nothing follows
    RefUnshared = 3,  // the content of an array or object that gets no RefID
};

}  // namespace Rollback

// A reference value is written as its kind word, u32 type tag and s32 index. An instance reference
// (INSTANCE_REF_TAG with an id of 0 and up) in a state names the instance's position in the managed
// list, or is written as an undefined value when the instance is not managed; the special targets
// (negative ids, "noone" among them) and every other tag keep their index.

// The preference blob a session stores per player: the bytes of one value without instance mapping.
constexpr uint32_t ROLLBACK_PREFS_VALUE_BYTES = 803;

struct PlayerPrefsBlob {
    uint32_t size;  // value bytes used
    uint8_t set;    // 1 once a value was written
    uint8_t value[ROLLBACK_PREFS_VALUE_BYTES];
};

static_assert(sizeof(PlayerPrefsBlob) == 808, "a preference blob is an 808-byte record");

// An active instance of the current room whose state rollback saves: managed, neither destroyed nor
// waiting for a rollback destroy.
bool Rollback_IsSavedInstance(const CInstance* instance);
// Those instances in the room's active order (empty without a room).
std::vector<CInstance*> Rollback_CollectManagedInstances();

// ManagedInstanceIdList: u32 count, then count s32 ids, one block from the memory manager that the
// caller frees (MEMORY_FREE).
uint8_t* Rollback_MakeIdList(const std::vector<CInstance*>& instances, uint32_t* size);
// The ids of such a block. False (after a script error, ids empty) when the block is shorter than its
// count says.
bool Rollback_ReadIdList(const uint8_t* block, uint32_t size, std::vector<int32_t>* ids);
