// The tag manager: interned tag texts and the tag list of every tagged asset.
#pragma once

#include <cstdint>

// Asset keys hold the index in their low 24 bits; a larger index would share another asset's key.
constexpr int32_t kTagAssetIndexLimit = 0xFFFFFF;
// The only TAGS chunk version this runner reads.
constexpr uint32_t kTagsVersion = 1;
// Asset type of scripts, whose ids are answered by name.
constexpr int32_t kTagAssetTypeScript = 5;

// An asset's tags: interned texts, compared by address.
struct TagList {
    int32_t count;
    int32_t capacity;
    const char** tags;
};

// Calls up to the asset tables (installed by the tier that owns them; until then the script core's
// asset-name reader and the script table answer).
struct TagManagerAssetHooks {
    // The asset's name, or null when it has none.
    const char* (*getName)(int32_t index, int32_t type);
    // The index of the first asset of any kind with this name (its kind in *type), or -1.
    int32_t (*findByName)(const char* name, int32_t* type);
};
void TagManager_SetAssetHooks(const TagManagerAssetHooks& hooks);
const TagManagerAssetHooks& TagManager_GetAssetHooks();

// The asset key: (index & 0xFFFFFF) | type << 24.
uint32_t TagManager_AssetKey(int32_t index, int32_t type);

// Makes both maps anew and fills them from a TAGS payload whose text offsets lie in the loaded image.
// False with a message for another version (no tags) or a payload whose counts, offsets or texts do
// not fit (damaged).
bool TagManager_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// Replaces the texts in place with their interned addresses (those found, compacted to the front);
// with create, unknown non-empty texts are added. Returns how many are stored.
int32_t TagManager_InternTags(const char** texts, int32_t n, bool create);

// True when the asset's list grew.
bool TagManager_AddTags(int32_t index, int32_t type, const char** texts, int32_t n);
// True when at least one tag was removed.
bool TagManager_RemoveTags(int32_t index, int32_t type, const char** texts, int32_t n);
// True when the asset had an entry (its list is now empty).
bool TagManager_ClearTags(int32_t index, int32_t type);
// The asset's list, or null.
TagList* TagManager_GetAssetTags(int32_t index, int32_t type);
// all: every text is a tag on the list; otherwise: any known one is.
bool TagManager_HasTags(int32_t index, int32_t type, const char** texts, int32_t n, bool all);
// Names of the assets carrying any of the tags (MEMORY_FREE the array; null when none of the texts is a tag).
const char** TagManager_GetAssetNames(const char** texts, int32_t n, int32_t* count);
// A tagged asset: its id and its own type.
struct TagAssetId {
    int32_t id;
    int32_t type;
};
// The assets of a type (-1: any) carrying any of the tags, each with its own type; scripts answer the id
// their name resolves to (MEMORY_FREE the array; null when none of the texts is a tag).
TagAssetId* TagManager_GetAssetIds(const char** texts, int32_t type, int32_t n, int32_t* count);

TagList* TagManager_FindAsset(uint32_t key);
// The interned address of a text, or null.
const char* TagManager_FindTag(const char* text);

// Frees every list and run-time text; both maps empty (tests and game end).
void TagManager_Reset();
