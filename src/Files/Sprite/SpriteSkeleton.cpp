// The sprite loader's calls into the skeletal-animation runtime, which is not linked yet.
#include "Files/Sprite/SpriteSkeleton.h"

#include "Platform/Console.h"

void SpriteSkeleton_InstallMemoryHooks()
{
    // No runtime allocates yet: its hooks arrive with it.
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
