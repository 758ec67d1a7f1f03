// The sprite, surface and text drawing built-ins: argument reading, sub-image and kind rules over the sprite, surface and text back ends.
#include "Files/Builtins/DrawAssetBuiltins.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/CurrentSkeletonScope.h"
#include "Files/Font/TextDraw.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sprite/SpriteDraw.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Type tag of sprite references.
constexpr uint32_t kSpriteRefTag = 0x1000001;
// The colours the short forms draw with: white without alpha, and white with full alpha for draw_sprite_pos.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
// Line separation and wrap width that mean "the text code's default".
constexpr int32_t kTextDefault = -1;
constexpr char kNoSurface[] = "Trying to use non-existing surface.";

float F(RValue* args, int i)
{
    return KVGetFloat(args, i);
}

// Colours are read as int32 and reinterpreted, so the bits survive: a script's -1 becomes
// 0xFFFFFFFF.
uint32_t C(RValue* args, int i)
{
    return static_cast<uint32_t>(KVGetInt32(args, i));
}

// Narrowed for the sprite calls, which take a float alpha. The surface forms pass GR_Draw_GetAlpha
// on directly instead.
float DrawAlpha()
{
    return static_cast<float>(GR_Draw_GetAlpha());
}

// The null test comes first because built-ins can run without a self. Callers rely on a true
// answer before they dereference self.
bool SelfIsInstance(const CInstance* self)
{
    return self != nullptr && self->kind == OBJECT_KIND_INSTANCE;
}

// Argument 1: a negative sub-image from an instance is its draw frame; others go on as they are.
float SubImage(CInstance* self, RValue* args)
{
    const float subimage = F(args, 1);
    // The && binds tighter than the ?:, so both conditions must hold: -1 from an instance gives
    // its draw frame, while -1 from any other caller stays -1 and 2.5 stays 2.5.
    return subimage < 0.0f && SelfIsInstance(self) ? self->GetImageIndexForDraw() : subimage;
}

// Argument 0: a sprite reference or number, bounded by the slots and refused for a deleted sprite.
int32_t SpriteIndex(RValue* args)
{
    return KVGetRef(args, 0, kSpriteRefTag, Sprite_SlotCount(), Sprite_SlotTable(), false, false);
}

// Looks up the sprite of argument 0 and raises the given message when there is none. The index is
// passed along for a %d in that message; a text without one simply leaves it unused. Callers must
// still test for null.
CSprite* SpriteOrError(RValue* args, const char* missing)
{
    const int32_t index = SpriteIndex(args);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        VM_Error(missing, index);
    }
    return sprite;
}

CSprite* RenderableSprite(RValue* args)
{
    return SpriteOrError(args, "Unable to render sprite %d\n");
}

// Skeleton sprites do not count as vectors here; KindAllowed tests them separately, so that each
// group gets its own message.
bool IsVector(const CSprite& sprite)
{
    return sprite.kind == SPRITE_KIND_SWF || sprite.kind == SPRITE_KIND_SVG;
}

// The kinds a variant cannot draw raise "<name>: not supported for ... sprites"; true when drawable.
bool KindAllowed(const CSprite& sprite, bool vectorsRefused)
{
    // Vectors are refused only on request, skeletons in either case. The message names the running
    // built-in, so several variants can share this test.
    if (vectorsRefused && IsVector(sprite)) {
        VM_Error("%s: not supported for vector sprites", RFunction_GetName());
        return false;
    }
    if (sprite.kind == SPRITE_KIND_SKELETON) {
        VM_Error("%s: not supported for skeleton based sprites", RFunction_GetName());
        return false;
    }
    return true;
}

// A sprite of a partial variant (part, general, pos): vectors and skeletons refused.
CSprite* PartSprite(RValue* args, const char* missing)
{
    CSprite* sprite = SpriteOrError(args, missing);
    // Null means an error has already been raised, either for a missing sprite or for a refused
    // kind, so callers just skip the draw and add no message.
    return sprite != nullptr && KindAllowed(*sprite, true) ? sprite : nullptr;
}

// A sprite of a stretched or tiled variant: skeletons refused.
CSprite* WholeSprite(RValue* args)
{
    CSprite* sprite = RenderableSprite(args);
    // Passing false lets SWF and SVG sprites through, which is the one difference in kinds from
    // PartSprite.
    return sprite != nullptr && KindAllowed(*sprite, false) ? sprite : nullptr;
}

// Shared body of the plain and ext forms. The plain form fills in scale 1, white and the current
// draw alpha, where ext reads arguments 4 to 7; those must not be read for the plain form, which
// has only four arguments.
void DrawTiledSprite(CInstance* self, RValue* args, bool ext)
{
    // Without a room there is no area to tile: nothing further is read.
    if (Run_CurrentRoom == nullptr) {
        return;
    }
    const float subimage = SubImage(self, args);
    CSprite* sprite = WholeSprite(args);
    if (sprite == nullptr) {
        return;
    }
    const float xscale = ext ? F(args, 4) : 1.0f;
    const float yscale = ext ? F(args, 5) : 1.0f;
    const uint32_t colour = ext ? C(args, 6) : kWhite;
    const float alpha = ext ? F(args, 7) : DrawAlpha();
    // The area handed over starts at 0, 0 and spans the current room's width and height, which is
    // why the room test above must come before this call.
    Sprite_DrawTiled(*sprite, subimage, F(args, 2), F(args, 3), xscale, yscale, true, true, 0.0f, 0.0f,
                     static_cast<float>(Run_CurrentRoom->width), static_cast<float>(Run_CurrentRoom->height), colour,
                     alpha);
}

// Argument 0 of the surface rows: a surface reference or number, without a bound.
int32_t SurfaceId(RValue* args)
{
    return KVGetRefUnbounded(args, 0, kSurfaceRefTag, nullptr, false, false);
}

// Stores the id even when the test fails, so callers may use it only after a true return. On false
// the error has already been raised.
bool ExistingSurface(RValue* args, int32_t* id)
{
    *id = SurfaceId(args);
    if (!GR_Surface_Exists(*id)) {
        VM_Error(kNoSurface);
        return false;
    }
    return true;
}

void DrawTiledSurface(RValue* args, bool ext)
{
    // This test precedes the surface lookup, so without a room even a missing surface raises
    // nothing.
    if (Run_CurrentRoom == nullptr) {
        return;
    }
    int32_t id = -1;
    if (!ExistingSurface(args, &id)) {
        return;
    }
    // The ext arguments sit one place lower than in DrawTiledSprite because surfaces have no
    // sub-image: scales at 3 and 4, colour at 5, alpha at 6.
    const float xscale = ext ? F(args, 3) : 1.0f;
    const float yscale = ext ? F(args, 4) : 1.0f;
    const uint32_t colour = ext ? C(args, 5) : kWhite;
    // The two branches mix float and double, so the result is a double and the draw alpha keeps
    // its full precision.
    const double alpha = ext ? F(args, 6) : GR_Draw_GetAlpha();
    GR_Surface_DrawTiled(id, F(args, 1), F(args, 2), xscale, yscale, true, true, 0.0f, 0.0f,
                         static_cast<float>(Run_CurrentRoom->width), static_cast<float>(Run_CurrentRoom->height),
                         colour, alpha);
}

void DrawSurfacePart(RValue* args, bool ext)
{
    // The back end tests the surface itself and raises the missing surface's message; its other
    // refusals (an empty rectangle) are no error.
    const float xscale = ext ? F(args, 7) : 1.0f;
    const float yscale = ext ? F(args, 8) : 1.0f;
    const uint32_t colour = ext ? C(args, 9) : kWhite;
    const double alpha = ext ? F(args, 10) : GR_Draw_GetAlpha();
    // Arguments 1 to 6 are common to both forms. The id goes on untested here, unlike in the other
    // surface forms, so a missing surface is reported once, by the back end.
    GR_Surface_DrawPart(SurfaceId(args), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), xscale,
                        yscale, colour, alpha);
}

const char* Text(RValue* args)
{
    return KVGetString(args, 2);
}

// The measuring forms read sep and w as doubles, clamped to int32 and truncated toward zero.
int32_t ClampedInt(RValue* args, int i)
{
    const double value = KVGetReal(args, i);
    // NaN needs its own exit: std::clamp would hand it back unchanged, and converting NaN to an
    // integer is undefined behaviour.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = std::numeric_limits<int32_t>::max();
    // Clamping first keeps the cast in range, since both int32 limits are exact as doubles: 3e9
    // becomes 2147483647, and -2.9 becomes -2.
    return static_cast<int32_t>(std::clamp(value, kLow, kHigh));
}

}  // namespace

BUILTIN_FUNCTION(F_DrawSprite)
{
    const float subimage = SubImage(self, args);
    // No kind test here: vectors and skeletons go on to the sprite back end as well.
    if (CSprite* sprite = RenderableSprite(args)) {
        Sprite_DrawSimple(*sprite, subimage, F(args, 2), F(args, 3));
    }
}

BUILTIN_FUNCTION(F_DrawSpriteExt)
{
    const float subimage = SubImage(self, args);
    // The lookup is spelled out rather than left to RenderableSprite because the index is needed
    // again below, to compare with the instance's own sprite.
    const int32_t index = SpriteIndex(args);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        VM_Error("Unable to render sprite %d\n", index);
        return;
    }
    // A skeleton draws with the animation state of the instance whose own sprite it is; the scope puts
    // the previous instance back also when the draw raises.
    const bool own = SelfIsInstance(self) && self->spriteIndex == index;
    // The scope must be a named local that lives until after the draw; as a temporary it would end
    // with its own statement and the skeleton would draw without the instance. Null is passed when
    // the sprite is not the caller's own.
    const CurrentSkeletonScope scope(own ? self : nullptr);
    Sprite_Draw(*sprite, subimage, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), C(args, 7), F(args, 8));
}

BUILTIN_FUNCTION(F_DrawSpritePos)
{
    const float subimage = SubImage(self, args);
    if (CSprite* sprite = PartSprite(args, "Trying to draw non-existing sprite.")) {
        // Alpha comes from argument 10 and the colour is fixed, so unlike the other short forms
        // this one ignores the current draw alpha.
        Sprite_DrawPos(*sprite, subimage, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                       F(args, 8), F(args, 9), kOpaqueWhite, F(args, 10));
    }
}

BUILTIN_FUNCTION(F_DrawSpriteStretched)
{
    const float subimage = SubImage(self, args);
    // Vector sprites may be stretched, so this goes through WholeSprite; skeletons raise an error
    // there.
    if (CSprite* sprite = WholeSprite(args)) {
        Sprite_DrawStretched(*sprite, subimage, F(args, 2), F(args, 3), F(args, 4), F(args, 5), kWhite, DrawAlpha());
    }
}

BUILTIN_FUNCTION(F_DrawSpriteStretchedExt)
{
    const float subimage = SubImage(self, args);
    if (CSprite* sprite = WholeSprite(args)) {
        // Same rectangle as the plain form, but colour and alpha come from arguments 6 and 7, so
        // the current draw alpha plays no part.
        Sprite_DrawStretched(*sprite, subimage, F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                             F(args, 7));
    }
}

BUILTIN_FUNCTION(F_DrawSpritePart)
{
    const float subimage = SubImage(self, args);
    if (CSprite* sprite = PartSprite(args, "Unable to render sprite %d\n")) {
        // Arguments 2 to 7 mean the same as in the ext form; scale 1, white and the draw alpha
        // stand in for its arguments 8 to 11.
        Sprite_DrawPart(*sprite, subimage, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                        1.0f, 1.0f, kWhite, DrawAlpha());
    }
}

BUILTIN_FUNCTION(F_DrawSpritePartExt)
{
    const float subimage = SubImage(self, args);
    if (CSprite* sprite = PartSprite(args, "Unable to render sprite %d\n")) {
        Sprite_DrawPart(*sprite, subimage, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                        F(args, 8), F(args, 9), C(args, 10), F(args, 11));
    }
}

BUILTIN_FUNCTION(F_DrawSpriteGeneral)
{
    const float subimage = SubImage(self, args);
    if (CSprite* sprite = PartSprite(args, "Unable to render sprite %d\n")) {
        // Four separate colours are read from arguments 11 to 14, followed by one alpha for the
        // whole sprite in argument 15.
        Sprite_DrawGeneral(*sprite, subimage, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                           F(args, 8), F(args, 9), F(args, 10), C(args, 11), C(args, 12), C(args, 13), C(args, 14),
                           F(args, 15));
    }
}

BUILTIN_FUNCTION(F_DrawSpriteTiled)
{
    DrawTiledSprite(self, args, false);
}

BUILTIN_FUNCTION(F_DrawSpriteTiledExt)
{
    DrawTiledSprite(self, args, true);
}

BUILTIN_FUNCTION(F_DrawSurface)
{
    int32_t id = -1;
    if (ExistingSurface(args, &id)) {
        // The coordinates start at argument 1, one earlier than for sprites, because a surface has
        // no sub-image.
        GR_Surface_DrawSimple(id, F(args, 1), F(args, 2));
    }
}

BUILTIN_FUNCTION(F_DrawSurfaceExt)
{
    int32_t id = -1;
    if (ExistingSurface(args, &id)) {
        GR_Surface_DrawExt(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
    }
}

BUILTIN_FUNCTION(F_DrawSurfaceStretched)
{
    int32_t id = -1;
    if (ExistingSurface(args, &id)) {
        // Takes the same four rectangle arguments as the ext form, with white and the current draw
        // alpha in place of arguments 5 and 6.
        GR_Surface_DrawStretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), kWhite, GR_Draw_GetAlpha());
    }
}

BUILTIN_FUNCTION(F_DrawSurfaceStretchedExt)
{
    int32_t id = -1;
    if (ExistingSurface(args, &id)) {
        GR_Surface_DrawStretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
    }
}

BUILTIN_FUNCTION(F_DrawSurfacePart)
{
    DrawSurfacePart(args, false);
}

BUILTIN_FUNCTION(F_DrawSurfacePartExt)
{
    DrawSurfacePart(args, true);
}

BUILTIN_FUNCTION(F_DrawSurfaceGeneral)
{
    int32_t id = -1;
    if (ExistingSurface(args, &id)) {
        // Follows F_DrawSpriteGeneral with each argument after the first moved down by one: the
        // colours are 10 to 13 and the alpha is 14.
        GR_Surface_DrawGeneral(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                               F(args, 8), F(args, 9), C(args, 10), C(args, 11), C(args, 12), C(args, 13), F(args, 14));
    }
}

BUILTIN_FUNCTION(F_DrawSurfaceTiled)
{
    DrawTiledSurface(args, false);
}

BUILTIN_FUNCTION(F_DrawSurfaceTiledExt)
{
    DrawTiledSurface(args, true);
}

BUILTIN_FUNCTION(F_DrawText)
{
    // Both the line separation and the wrap width are left to the text code's defaults.
    GR_Text_Draw(F(args, 0), F(args, 1), Text(args), kTextDefault, kTextDefault);
}

BUILTIN_FUNCTION(F_DrawTextExt)
{
    // Separation and width are arguments 3 and 4 in all the ext drawing forms, which moves
    // whatever follows up by two. They are read as plain int32 here, not through ClampedInt as in
    // the measuring forms.
    GR_Text_Draw(F(args, 0), F(args, 1), Text(args), KVGetInt32(args, 3), KVGetInt32(args, 4));
}

BUILTIN_FUNCTION(F_DrawTextColour)
{
    // Without separation and width, the four colours begin at argument 3 and the alpha is 7; the
    // ext form below has them at 5 to 8 and 9.
    GR_Text_DrawColour(F(args, 0), F(args, 1), Text(args), kTextDefault, kTextDefault, C(args, 3), C(args, 4),
                       C(args, 5), C(args, 6), F(args, 7));
}

BUILTIN_FUNCTION(F_DrawTextExtColour)
{
    GR_Text_DrawColour(F(args, 0), F(args, 1), Text(args), KVGetInt32(args, 3), KVGetInt32(args, 4), C(args, 5),
                       C(args, 6), C(args, 7), C(args, 8), F(args, 9));
}

BUILTIN_FUNCTION(F_DrawTextTransformed)
{
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), Text(args), kTextDefault, kTextDefault, F(args, 3), F(args, 4),
                            F(args, 5));
}

BUILTIN_FUNCTION(F_DrawTextExtTransformed)
{
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), Text(args), KVGetInt32(args, 3), KVGetInt32(args, 4), F(args, 5),
                            F(args, 6), F(args, 7));
}

BUILTIN_FUNCTION(F_DrawTextTransformedColour)
{
    // Arguments 3 to 5 carry the transform, 6 to 9 the colours and 10 the alpha. The ext form
    // below reads the same run two places later.
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), Text(args), kTextDefault, kTextDefault, F(args, 3),
                                  F(args, 4), F(args, 5), C(args, 6), C(args, 7), C(args, 8), C(args, 9), F(args, 10));
}

BUILTIN_FUNCTION(F_DrawTextExtTransformedColour)
{
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), Text(args), KVGetInt32(args, 3), KVGetInt32(args, 4),
                                  F(args, 5), F(args, 6), F(args, 7), C(args, 8), C(args, 9), C(args, 10), C(args, 11),
                                  F(args, 12));
}

BUILTIN_FUNCTION(F_StringWidth)
{
    // Measuring forms take the text as argument 0, so the Text helper, which reads argument 2,
    // does not fit here.
    RValue_SetReal(&result, GR_Text_GetWidth(KVGetString(args, 0), kTextDefault, 0.0f));
}

BUILTIN_FUNCTION(F_StringHeight)
{
    RValue_SetReal(&result, GR_Text_GetHeight(KVGetString(args, 0), kTextDefault, kTextDefault));
}

BUILTIN_FUNCTION(F_StringWidthExt)
{
    const char* text = KVGetString(args, 0);
    // The separation is read (and checked) although a width does not depend on it.
    [[maybe_unused]] const int32_t sep = ClampedInt(args, 1);
    // A width of -1 from the script equals kTextDefault and so measures like F_StringWidth.
    // Truncation makes -1.9 count as -1 too, while NaN becomes 0, not the default.
    RValue_SetReal(&result, GR_Text_GetWidth(text, ClampedInt(args, 2), 0.0f));
}

BUILTIN_FUNCTION(F_StringHeightExt)
{
    const char* text = KVGetString(args, 0);
    const int32_t sep = ClampedInt(args, 1);
    // Separation comes before width in both the script arguments and this call; -1 for either
    // selects the default that F_StringHeight uses.
    RValue_SetReal(&result, GR_Text_GetHeight(text, sep, ClampedInt(args, 2)));
}
