// Vector and skeleton sprite draws: the vector ones say once that they are not built yet; skeletons draw their pose.
#include "Files/Sprite/SpriteVectorDraw.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/AssetModel/Sprite/CSprite.h"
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

void Sprite_DrawSkeleton(CSprite& sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha)
{
    if (sprite.skeleton != nullptr)
        sprite.skeleton->Draw(frame, x, y, xscale, yscale, angle, colour, alpha, &sprite);
}
