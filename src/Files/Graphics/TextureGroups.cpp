// Texture groups: reading TGIN, the growable table with its free-index list, status and deletion.
#include "Files/Graphics/TextureGroups.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Graphics/TextureChunks.h"
#include "Files/Support/GameData.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

#include <algorithm>
#include <cstring>

namespace {

// The newest TGIN layout this runner reads.
constexpr int32_t kTginVersion = 1;
// Words of one TGIN entry: name, directory and extension offsets, kind, four list offsets.
constexpr uint32_t kEntryWords = 8;
// Records the table grows by when full.
constexpr size_t kGroupGrowth = 5;
// Names of engine groups begin with this.
constexpr char kEngineGroupPrefix[] = "__KV__";
// The array size counts the closing zero, so 7 bytes give a length of 6.
constexpr size_t kEngineGroupPrefixLength = sizeof kEngineGroupPrefix - 1;

// Positions of freeIndices below used are leftovers and mean nothing; the entry at used is the
// next index to hand out. After TGIN_Load the list is empty and used equals the record count, so
// the first allocation has to grow the table and build the list.
struct GroupTable {
    std::vector<TextureGroupInfo> records;  // capacity = records.size()
    std::vector<int32_t> freeIndices;       // from position `used` on: indices of free records
    size_t used = 0;
    bool remapped = false;
};

GroupTable g_Groups;
// Kept outside GroupTable, so resetting the table leaves the listeners registered.
TextureGroupDeleteListener g_DeleteListeners[kGroupMemberKinds] = {};

// Without a listener for the kind, the members are silently left alone.
void TellMembersDeleted(TextureGroupMemberKind kind, const std::vector<int32_t>& members)
{
    if (g_DeleteListeners[kind] == nullptr) {
        return;
    }
    for (int32_t asset : members) {
        g_DeleteListeners[kind](asset);
    }
}

// A text of the data file at an image offset; a reference 0 (no text) counts as damage.
void ReadText(DataReader& reader, uint32_t offset, const char* what, std::string* out)
{
    const char* text = reader.Name(offset, what);
    if (text == nullptr) {
        reader.Fail(what);
        return;
    }
    *out = text;
}

// A member list at an image offset: u32 count and that many u32 values; offset 0 counts as damage.
void ReadList(DataReader& reader, uint32_t offset, std::vector<int32_t>* out)
{
    if (offset == 0) {
        reader.Fail("a member list");
        return;
    }
    const DataWords list = reader.List(offset, "a member list");
    out->resize(list.count);
    for (uint32_t k = 0; k < list.count; ++k) {
        (*out)[k] = static_cast<int32_t>(list[k]);
    }
}

bool ReadEntry(DataReader& reader, uint64_t at, TextureGroupInfo* record)
{
    // Checks all 32 bytes of the entry at once before the words are read one by one.
    if (reader.Bytes(at, kEntryWords * sizeof(uint32_t), "the entry") == nullptr) {
        return false;
    }
    uint32_t w[kEntryWords];
    for (uint32_t i = 0; i < kEntryWords; ++i) {
        w[i] = reader.U32(at + i * sizeof(uint32_t), "the entry");
    }
    ReadText(reader, w[0], "the name", &record->name);
    // Directory and extension are optional (0 = none).
    if (w[1] != 0) {
        ReadText(reader, w[1], "the directory", &record->directory);
    }
    if (w[2] != 0) {
        ReadText(reader, w[2], "the extension", &record->extension);
    }
    ReadList(reader, w[4], &record->textures);
    ReadList(reader, w[5], &record->sprites);
    ReadList(reader, w[6], &record->fonts);
    ReadList(reader, w[7], &record->tilesets);
    record->kind = w[3];
    record->inUse = 1;
    // A default group counts as loaded from the start; other kinds begin unloaded.
    record->loaded = record->kind == kGroupDefault ? 1 : 0;
    return reader.Ok();
}

// A deleted record fails this test like an index out of range, so functions that go through it
// treat both alike.
bool Valid(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < g_Groups.records.size() &&
           g_Groups.records[static_cast<size_t>(index)].inUse != 0;
}

void ReleaseMemberBuffer(IBuffer*& buffer)
{
    Buffer_DecrementRefCount(buffer, ErrorConsole);
    buffer = nullptr;
}

}  // namespace

bool TGIN_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    // The old table goes first, so a load that fails leaves no groups rather than the previous
    // ones.
    TextureGroup_ResetForTest();
    DataReader chunk("TGIN", payload, length);
    const uint32_t version = chunk.U32(0, "the version");
    if (!chunk.Ok() || static_cast<int32_t>(version) > kTginVersion) {
        return false;
    }
    const DataWords offsets = chunk.List(4, "the group list");
    if (!chunk.Ok()) {
        return false;
    }
    const uint32_t count = offsets.count;
    // Entries are read into a local list and moved over only when every one succeeded, so a
    // damaged entry never leaves a half-filled table.
    std::vector<TextureGroupInfo> records(count);
    DataReader reader("TGIN");
    for (uint32_t k = 0; k < count; ++k) {
        reader.SetRecord("group", k);
        if (!ReadEntry(reader, offsets[k], &records[k])) {
            return false;
        }
    }
    g_Groups.records = std::move(records);
    g_Groups.used = count;
    // The page table may already be there (TXTR before TGIN).
    if (TexturePages_Count() > 0) {
        TextureGroup_RemapTextures();
        TextureLoadManager_LinkGroupTextures();
    }
    return true;
}

void TextureGroup_RemapTextures()
{
    // Runs once per loaded table, because the page numbers are overwritten with engine texture ids
    // and a second pass would take those ids for page numbers. An empty table does not set the
    // flag, so TXTR arriving before TGIN leaves the work to TGIN_Load.
    if (g_Groups.remapped || g_Groups.records.empty()) {
        return;
    }
    const uint32_t pages = TexturePages_Count();
    for (TextureGroupInfo& group : g_Groups.records) {
        for (int32_t& member : group.textures) {
            // Numbers that name no page stay as they are.
            if (member >= 0 && static_cast<uint32_t>(member) < pages) {
                member = TexturePages_GetTexture(static_cast<uint32_t>(member));
            }
        }
    }
    g_Groups.remapped = true;
}

bool TextureGroup_IsEngineGroup(const TextureGroupInfo& group)
{
    return group.name.compare(0, kEngineGroupPrefixLength, kEngineGroupPrefix) == 0;
}

// Takes the index at position used of the free list, growing the table when all records are taken.
// With 3 loaded groups, the first call grows it to 8 records, fills the list with 0 to 7 and hands
// out index 3. Growing may move the records, so pointers obtained earlier must be fetched again by
// index.
TextureGroupInfo* TextureGroup_Alloc(int32_t* index)
{
    if (g_Groups.used == g_Groups.records.size()) {
        const size_t capacity = g_Groups.records.size() + kGroupGrowth;
        g_Groups.records.resize(capacity);
        const size_t old = g_Groups.freeIndices.size();
        g_Groups.freeIndices.resize(capacity);
        // A list created on first growth also covers the records below the old capacity.
        for (size_t k = old; k < capacity; ++k) {
            g_Groups.freeIndices[k] = static_cast<int32_t>(k);
        }
    }
    const int32_t taken = g_Groups.freeIndices[g_Groups.used];
    TextureGroupInfo& record = g_Groups.records[static_cast<size_t>(taken)];
    if (record.inUse != 0) {
        // Taking it would orphan the group that holds it.
        ErrorConsole->Output("Trying to reuse texture group ID %d which is still in use!\n", taken);
        return nullptr;
    }
    // Counted only after the check above, so a refusal takes no index.
    ++g_Groups.used;
    // Deletion leaves the member lists and other fields behind, so a reused record is wiped here.
    record = TextureGroupInfo{};
    record.inUse = 1;
    if (index != nullptr) {
        *index = taken;
    }
    return &record;
}

TextureGroupInfo* TextureGroup_Get(int32_t index)
{
    return Valid(index) ? &g_Groups.records[static_cast<size_t>(index)] : nullptr;
}

TextureGroupInfo* TextureGroup_FindByName(const char* name, int32_t* index)
{
    if (name == nullptr) {
        return nullptr;
    }
    // Free records are skipped, and with equal names the lowest index wins.
    for (size_t k = 0; k < g_Groups.records.size(); ++k) {
        TextureGroupInfo& group = g_Groups.records[k];
        if (group.inUse != 0 && group.name == name) {
            if (index != nullptr) {
                *index = static_cast<int32_t>(k);
            }
            return &group;
        }
    }
    return nullptr;
}

// Compares engine texture ids, so for loaded groups the answer is meaningful only after
// TextureGroup_RemapTextures.
TextureGroupInfo* TextureGroup_FindByTexture(int32_t texture)
{
    for (TextureGroupInfo& group : g_Groups.records) {
        if (group.inUse != 0 && std::find(group.textures.begin(), group.textures.end(), texture) != group.textures.end()) {
            return &group;
        }
    }
    return nullptr;
}

// This is the table's size with free records included, so a caller looping up to it must expect
// null from TextureGroup_Get.
int32_t TextureGroup_Count()
{
    return static_cast<int32_t>(g_Groups.records.size());
}

int32_t TextureGroup_GetStatus(int32_t index)
{
    const TextureGroupInfo* group = TextureGroup_Get(index);
    if (group == nullptr) {
        return TEXTURE_GROUP_MISSING;
    }
    // Being on the device outranks everything else, and is answered even without a load manager.
    if (group->onDevice != 0) {
        return TEXTURE_GROUP_FETCHED;
    }
    TextureLoadManager* manager = TextureLoadManager_Get();
    if (manager == nullptr) {
        return TEXTURE_GROUP_MISSING;
    }
    // With no request the loaded flag decides alone. With a request that is not listed the answer
    // is unloaded, whatever the flag says; a listed one reads as loading until the flag is set.
    const int32_t request = manager->FindGroupRequest(index, 0);
    if (request < 0) {
        return group->loaded != 0 ? TEXTURE_GROUP_LOADED : TEXTURE_GROUP_UNLOADED;
    }
    if (!manager->GroupRequestListed(request)) {
        return TEXTURE_GROUP_UNLOADED;
    }
    return group->loaded != 0 ? TEXTURE_GROUP_LOADED : TEXTURE_GROUP_LOADING;
}

void TextureGroup_SetDeleteListener(TextureGroupMemberKind kind, TextureGroupDeleteListener listener)
{
    SUPPORT_ASSERT(kind >= 0 && kind < kGroupMemberKinds);
    g_DeleteListeners[kind] = listener;
}

bool TextureGroup_Delete(int32_t index)
{
    // Only groups of the added kind can be deleted; the others are refused unchanged.
    if (!Valid(index) || g_Groups.records[static_cast<size_t>(index)].kind != kGroupAdded) {
        return false;
    }
    // The textures are freed while the record is still in use and its lists are intact, since the
    // call gets only the index.
    TextureLoadManager_FreeGroupTextures(index);
    TextureGroupInfo& group = g_Groups.records[static_cast<size_t>(index)];
    // Both bounds are needed because there may be fewer buffers than textures.
    for (size_t k = 0; k < group.textures.size() && k < group.memberBuffers.size(); ++k) {
        ReleaseMemberBuffer(group.memberBuffers[k]);
    }
    group.memberFiles.clear();
    TextureLoadManager_RefreshGroupState(index);
    {
        TextureLoadManager* manager = TextureLoadManager_Get();
        if (manager != nullptr) manager->Lock();
        // Stepping back first makes the freed index the next one handed out: with used at 5,
        // deleting group 3 stores 3 at position 4, where TextureGroup_Alloc looks next.
        --g_Groups.used;
        g_Groups.freeIndices[g_Groups.used] = index;
        if (manager != nullptr) manager->Unlock();
    }
    group.name.clear();
    group.extension.clear();
    // The sprite table lies below: its members are deleted directly.
    for (int32_t sprite : group.sprites) {
        Sprite_Delete(sprite);
    }
    TellMembersDeleted(kGroupMemberFont, group.fonts);
    TellMembersDeleted(kGroupMemberTileset, group.tilesets);
    // Cleared last, so the index stays valid while the members are deleted. The free list already
    // holds it by then, so an allocation made from a listener finds it in use and returns null.
    group.inUse = 0;
    return true;
}

bool TextureGroup_IsDynamic(int32_t group)
{
    const TextureGroupInfo* record = TextureGroup_Get(group);
    return record != nullptr && record->kind == kGroupDynamic;
}

bool TextureGroup_IsLoaded(int32_t group)
{
    const TextureGroupInfo* record = TextureGroup_Get(group);
    return record != nullptr && record->loaded != 0;
}

void TextureGroup_ClearLoaded(int32_t group)
{
    if (TextureGroupInfo* record = TextureGroup_Get(group)) {
        // Both flags go together, since onDevice alone would keep the status at fetched.
        record->loaded = record->onDevice = 0;
    }
}

void TextureGroup_ResetForTest()
{
    g_Groups = GroupTable{};
}
