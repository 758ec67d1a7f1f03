// The sprite table: slots of sprites and their names, the name map, and the skeleton load errors the loader counts.
#include "Files/AssetModel/Sprite/CSprite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/Code/Script.h"
#include "Platform/CHashMap.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

struct SpriteTable {
    CSprite** sprites = nullptr;
    char** names = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;  // slots the arrays hold room for
    int32_t dataFileCount = 0;
};

SpriteTable g_Sprites;
SpriteDeleteListener g_DeleteListener = nullptr;

// Keys are the table's own name copies: an entry leaves the map before its copy is freed.
TextMap* g_NameMap = nullptr;

TextMap& NameMap()
{
    if (g_NameMap == nullptr) {
        g_NameMap = new TextMap();
    }
    return *g_NameMap;
}

// An empty map made large enough for count names up front, so that loading does not regrow it.
void PresizeNameMap(int32_t count)
{
    if (NameMap().GetCount() == 0 && count > NameMap().GetGrowMark()) {
        delete g_NameMap;
        g_NameMap = new TextMap(static_cast<int>(count / kCHashMapGrowLoad) + 1);
    }
}

// Room for "__newsprite" and a 32-bit index.
constexpr int kGeneratedNameSize = 32;

// The skeleton error text is formatted into a buffer of this size.
constexpr size_t kSkeletonErrorSize = 1024;

struct SkeletonErrors {
    int32_t count = 0;
    char last[kSkeletonErrorSize] = {};
};

SkeletonErrors g_SkeletonErrors;

bool ValidSlot(int32_t index)
{
    return index >= 0 && index < g_Sprites.count;
}

// The first room the slot arrays take when sprites are added one by one; then it doubles.
constexpr int32_t kFirstSlotRoom = 64;

// The slot arrays at slots entries (room for at least that many), new slots empty; false (nothing
// changed) without memory.
bool GrowSlots(int32_t slots)
{
    if (slots <= g_Sprites.capacity) {
        for (int32_t i = g_Sprites.count; i < slots; ++i) {
            g_Sprites.sprites[i] = nullptr;
            g_Sprites.names[i] = nullptr;
        }
        g_Sprites.count = slots;
        return true;
    }
    const int32_t room = slots == g_Sprites.count + 1 ? std::max(kFirstSlotRoom, 2 * g_Sprites.capacity) : slots;
    const auto size = static_cast<uint64_t>(room);
    void* sprites = MEMORY_REALLOC(g_Sprites.sprites, sizeof(CSprite*) * size);
    if (sprites == nullptr) {
        return false;
    }
    g_Sprites.sprites = static_cast<CSprite**>(sprites);
    void* names = MEMORY_REALLOC(g_Sprites.names, sizeof(char*) * size);
    if (names == nullptr) {
        return false;
    }
    g_Sprites.names = static_cast<char**>(names);
    g_Sprites.capacity = room;
    for (int32_t i = g_Sprites.count; i < slots; ++i) {
        g_Sprites.sprites[i] = nullptr;
        g_Sprites.names[i] = nullptr;
    }
    g_Sprites.count = slots;
    return true;
}

void ForgetName(int32_t index)
{
    if (g_Sprites.names[index] != nullptr) {
        // A later sprite of the same name owns the entry now: it stays.
        const int* owner = NameMap().Find(g_Sprites.names[index]);
        if (owner != nullptr && *owner == index) {
            NameMap().Remove(g_Sprites.names[index]);
        }
        MEMORY_FREE(g_Sprites.names[index]);
        g_Sprites.names[index] = nullptr;
    }
}

}  // namespace

CSprite* Sprite_Get(int32_t index)
{
    return ValidSlot(index) ? g_Sprites.sprites[index] : nullptr;
}

bool Sprite_Exists(int32_t index)
{
    return Sprite_Get(index) != nullptr;
}

const char* Sprite_GetName(int32_t index)
{
    return Sprite_Exists(index) ? g_Sprites.names[index] : "<undefined>";
}

int32_t Sprite_Find(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    const int* index = NameMap().Find(name);
    return index != nullptr ? *index : -1;
}

int32_t Sprite_Count()
{
    int32_t count = 0;
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        count += g_Sprites.sprites[i] != nullptr ? 1 : 0;
    }
    return count;
}

void Sprite_ListIndices(std::vector<int32_t>& out)
{
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        if (g_Sprites.sprites[i] != nullptr) {
            out.push_back(i);
        }
    }
}

int32_t Sprite_DataFileCount()
{
    return g_Sprites.dataFileCount;
}

void Sprite_Place(int32_t index, CSprite* sprite, const char* name)
{
    SUPPORT_ASSERT(ValidSlot(index) && sprite != nullptr && name != nullptr);
    ForgetName(index);
    delete g_Sprites.sprites[index];
    g_Sprites.names[index] = String_Duplicate(name);
    // A later slot of the same name takes the name over, as a run-time sprite of an existing name does.
    NameMap().Insert(g_Sprites.names[index], index);
    sprite->index = index;
    sprite->name = g_Sprites.names[index];
    g_Sprites.sprites[index] = sprite;
}

int32_t Sprite_AddNew(const char* name)
{
    const int32_t index = g_Sprites.count;
    if (!GrowSlots(index + 1)) {
        return -1;
    }
    char generated[kGeneratedNameSize];
    if (name == nullptr) {
        std::snprintf(generated, sizeof generated, "__newsprite%d", index);
        name = generated;
    }
    Sprite_Place(index, new CSprite(), name);
    return index;
}

bool Sprite_RemoveLast(int32_t index)
{
    if (index != g_Sprites.count - 1 || index < g_Sprites.dataFileCount) {
        return false;
    }
    Sprite_Delete(index);
    --g_Sprites.count;
    return true;
}

bool Sprite_FillEmptySlot(int32_t index)
{
    if (!ValidSlot(index) || g_Sprites.sprites[index] != nullptr) {
        return false;
    }
    char generated[kGeneratedNameSize];
    std::snprintf(generated, sizeof generated, "__newsprite%d", index);
    Sprite_Place(index, new CSprite(), generated);
    return true;
}

bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Exists(index)) {
        return false;
    }
    if (g_DeleteListener != nullptr) {
        g_DeleteListener(index);
    }
    delete g_Sprites.sprites[index];
    g_Sprites.sprites[index] = nullptr;
    ForgetName(index);
    return true;
}

void Sprite_SetDeleteListener(SpriteDeleteListener listener)
{
    g_DeleteListener = listener;
}

int32_t Sprite_SlotCount()
{
    return g_Sprites.count;
}

void* const* Sprite_SlotTable()
{
    return reinterpret_cast<void* const*>(g_Sprites.sprites);
}

bool Sprite_SetDataFileSlots(int32_t count)
{
    SUPPORT_ASSERT(g_Sprites.count == 0 && count >= 0);
    if (count > 0 && !GrowSlots(count)) {
        return false;
    }
    PresizeNameMap(count);
    g_Sprites.dataFileCount = count;
    return true;
}

void Sprite_Init()
{
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        if (g_Sprites.sprites[i] != nullptr && g_DeleteListener != nullptr) {
            g_DeleteListener(i);
        }
        delete g_Sprites.sprites[i];
    }
    NameMap().Reset();
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        MEMORY_FREE(g_Sprites.names[i]);
    }
    MEMORY_FREE(g_Sprites.sprites);
    MEMORY_FREE(g_Sprites.names);
    g_Sprites = SpriteTable{};
    g_SkeletonErrors.count = 0;
    g_SkeletonErrors.last[0] = '\0';
}

void Sprite_FreeAll()
{
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        if (g_Sprites.sprites[i] != nullptr) {
            g_Sprites.sprites[i]->FreeTextures();
        }
    }
    Sprite_Init();
}

int32_t Sprite_GetFrameCount(int32_t spriteIndex)
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) {
        return 0;
    }
    if (sprite->kind != SPRITE_KIND_SKELETON) {
        return sprite->frameCount;
    }
    if (sprite->skeleton == nullptr) {
        return 1;
    }
    return static_cast<int32_t>(SkeletonSprite_GetFrameCount(sprite->skeleton, sprite));
}

int32_t Skeleton_ErrorCount()
{
    return g_SkeletonErrors.count;
}

const char* Skeleton_LastError()
{
    return g_SkeletonErrors.last;
}

void Skeleton_SetLastError(const char* text)
{
    std::snprintf(g_SkeletonErrors.last, sizeof g_SkeletonErrors.last, "%s", text != nullptr ? text : "");
}

void Skeleton_CountError()
{
    ++g_SkeletonErrors.count;
}
