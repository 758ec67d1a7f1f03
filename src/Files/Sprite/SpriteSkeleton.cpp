// The sprite loader's calls into the skeletal-animation runtime: its memory hooks and skeleton data.
#include "Files/Sprite/SpriteSkeleton.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// The line the runtime's reallocations are booked under (they carry no location of their own).
constexpr int kReallocLine = 85;

void* RuntimeAlloc(size_t size, const char* file, int line) { return MemoryManager::Alloc(size, file, line, false); }
void RuntimeFree(void* block) { MemoryManager::Free(block); }
void* RuntimeRealloc(void* block, size_t size) { return MemoryManager::Realloc(block, size, __FILE__, kReallocLine, true); }

} // namespace

void SpriteSkeleton_InstallMemoryHooks()
{
    _spSetDebugMalloc(RuntimeAlloc);
    _spSetFree(RuntimeFree);
    _spSetRealloc(RuntimeRealloc);
}

CSkeletonSprite* SpriteSkeleton_Load(uint32_t version, const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
                                     uint32_t pageCount, const uint32_t* v1Page, TPageEntry* const* entries,
                                     uint32_t entryCount)
{
    CSkeletonSprite* skeleton =
        version <= 1 ? CSkeletonSprite::LoadFromDataV1(texts, jsonLength, atlasLength, v1Page[0], v1Page[1], v1Page[2])
                     : CSkeletonSprite::LoadFromData(texts, jsonLength, atlasLength, pageCount, entries, entryCount);
    if (skeleton->IsValid())
        return skeleton;
    // The chunk loader reports the sprite with the last error text, which it alone writes.
    delete skeleton;
    return nullptr;
}

bool SpriteSkeleton_GetBounds(const CSprite&, float*)
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        DebugConsole->Output("CSprite::GetSkeletonBounds() is not built yet\n");
    }
    return false;
}
