// Vector and skeleton sprite draws: each says once that it is not built yet and draws nothing.
#include "Files/Sprite/SpriteVectorDraw.h"

#include "Platform/Console.h"

namespace {

// Once per name: these are reached for every such sprite every frame.
void NotBuiltYet(const char* name, bool& said)
{
    if (!said) {
        said = true;
        DebugConsole->Output("%s() is not built yet\n", name);
    }
}

}  // namespace

void Sprite_DrawSWF(CSprite&, int32_t, float, float, float, float, float, float, float, uint32_t, float)
{
    static bool said = false;
    NotBuiltYet("CSprite::DrawSWF", said);
}

void Sprite_DrawSVG(CSprite&, int32_t, float, float, float, float, float, float, float, uint32_t, float)
{
    static bool said = false;
    NotBuiltYet("CSprite::DrawSVG", said);
}

void Sprite_DrawSWFTiled(CSprite&, int32_t, float, float, float, float, bool, bool, float, float, float, float,
                         uint32_t, float)
{
    static bool said = false;
    NotBuiltYet("CSprite::DrawSWFTiled", said);
}

void Sprite_DrawSVGTiled(CSprite&, int32_t, float, float, float, float, bool, bool, float, float, float, float,
                         uint32_t, float)
{
    static bool said = false;
    NotBuiltYet("CSprite::DrawSVGTiled", said);
}

void Sprite_DrawSkeleton(CSprite&, float, float, float, float, float, float, uint32_t, float)
{
    static bool said = false;
    NotBuiltYet("CSkeletonSprite::Draw", said);
}
