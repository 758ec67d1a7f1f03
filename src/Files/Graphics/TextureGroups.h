// Texture groups: the table of the data file's groups and those added at run time, their states and status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

// Group kinds.
constexpr uint32_t kGroupDefault = 0;  // pages inside the data file
constexpr uint32_t kGroupDynamic = 1;  // pages in files beside the game
constexpr uint32_t kGroupAdded = 3;    // added at run time from files or buffers

struct TextureGroupInfo {
    std::string name;
    std::string directory;  // folder of a dynamic group's page files (may be empty)
    std::string extension;
    // Groups added at run time: per member texture a file name (empty when it comes from a buffer)
    // or a buffer (null when it comes from a file).
    std::vector<std::string> memberFiles;
    std::vector<IBuffer*> memberBuffers;
    uint32_t kind = kGroupDefault;
    uint8_t inUse = 0;
    uint8_t loaded = 0;    // every member has its own device texture
    uint8_t onDevice = 0;  // ... and it is resident on the GPU
    uint8_t failed = 0;    // some member's load failed
    std::vector<int32_t> textures;  // engine texture ids (page indices until remapped)
    std::vector<int32_t> sprites;
    std::vector<int32_t> fonts;
    std::vector<int32_t> tilesets;
};

// The data file's groups: version i32, count u32, count entry offsets, entries of eight u32 words.
// False (the table left empty) for a version above 1 or an entry or list outside the payload or image.
bool TGIN_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Member values below the page count become the pages' engine texture ids (once per table).
void TextureGroup_RemapTextures();
// Whether the group is one of the engine's own ("__KV__" names): its textures load whatever the
// autoload setting says.
bool TextureGroup_IsEngineGroup(const TextureGroupInfo& group);

// A cleared record in use, its index through index; null when the table cannot grow or the free
// index is still in use (refused with a message).
TextureGroupInfo* TextureGroup_Alloc(int32_t* index);
TextureGroupInfo* TextureGroup_Get(int32_t index);
TextureGroupInfo* TextureGroup_FindByName(const char* name, int32_t* index);
TextureGroupInfo* TextureGroup_FindByTexture(int32_t texture);
int32_t TextureGroup_Count();

// A group's load status as scripts see it.
enum TextureGroupStatus : int32_t {
    TEXTURE_GROUP_MISSING = -1,  // no such group
    TEXTURE_GROUP_UNLOADED = 0,
    TEXTURE_GROUP_LOADING = 1,
    TEXTURE_GROUP_LOADED = 2,   // every member's data is present
    TEXTURE_GROUP_FETCHED = 3,  // ... and resident on the GPU
};
int32_t TextureGroup_GetStatus(int32_t index);
// Groups added at run time only; each member asset is handed to its kind's delete listener.
bool TextureGroup_Delete(int32_t index);

// The asset kinds a group lists, each told of a deleted group's members by the listener its owner
// registers (the group table sits below the asset tables).
enum TextureGroupMemberKind : int32_t { kGroupMemberSprite, kGroupMemberFont, kGroupMemberTileset, kGroupMemberKinds };
using TextureGroupDeleteListener = bool (*)(int32_t asset);
// Null: that kind's members are left alone.
void TextureGroup_SetDeleteListener(TextureGroupMemberKind kind, TextureGroupDeleteListener listener);

// The load manager's questions and the flags it clears.
bool TextureGroup_IsDynamic(int32_t group);
bool TextureGroup_IsLoaded(int32_t group);
void TextureGroup_ClearLoaded(int32_t group);

// Empties the table (tests, and before a data file's groups are read).
void TextureGroup_ResetForTest();
