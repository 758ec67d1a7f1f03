// The sprite loader's calls into the skeletal-animation runtime: its memory hooks and skeleton data.
#include "Files/Sprite/SpriteSkeleton.h"

#include "Files/Animation/Runtime/SkeletonRuntime.h"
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

CSkeletonSprite* SpriteSkeleton_Load(uint32_t version, const uint8_t*, uint32_t, uint32_t, TPageEntry**, uint32_t)
{
    DebugConsole->Output("%s() is not built yet\n",
                         version <= 1 ? "CSkeletonSprite::LoadFromDataV1" : "CSkeletonSprite::LoadFromData");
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
