// The sprite built-ins: each reads its sprite, checks its kind and calls the sprite table or the sprite code.
#include "Files/Builtins/SpriteBuiltins.h"

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sprite/SpriteAdd.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteCopy.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Platform/Console.h"

#include <utility>

namespace {

// Lets scripts query, change, create and delete sprites. A call reads a sprite index from its
// arguments, looks the sprite up in the sprite table and, where the operation depends on it,
// refuses kinds it cannot handle before anything is changed. Getters answer -1 for a missing
// sprite, and creating functions return a sprite reference. Changes to origin, bounding box or
// collision mask end by invalidating the boxes of the instances that use the sprite. Playback
// speed lives both in the sprite and in its sequence, if it has one, and the two are kept equal
// when it is set.
const uint32_t kSpriteTag = Asset_RefTag(ASSET_TYPE_SPRITE);
constexpr uint32_t kSurfaceTag = 0x08000004u;
// What the getters answer for a missing sprite.
constexpr double kMissing = -1.0;
// The tolerance of sprite_collision_mask sits in the top byte of the mask word.
constexpr uint32_t kToleranceShift = 24;
// The collision-mask kind that means the skeleton's own boxes.
constexpr int32_t kMaskKindSkeleton = 4;

// The index comes back without a promise that a sprite exists there, so callers go through
// Sprite_Get or Sprite_Exists before using it. No slot table is passed, unlike the sprite read of
// the skeleton functions.
int32_t SpriteIndex(RValue* args, int index, bool silent = false)
{
    return KVGetRef(args, index, kSpriteTag, Sprite_SlotCount(), nullptr, silent, false);
}

CSprite* SpriteArgument(RValue* args, int index)
{
    return Sprite_Get(SpriteIndex(args, index));
}

// Two kinds count as vector sprites, SWF and SVG. Operations on pixels refuse both with the same
// message.
bool IsVector(const CSprite& sprite)
{
    return sprite.kind == SPRITE_KIND_SWF || sprite.kind == SPRITE_KIND_SVG;
}

bool IsSkeleton(const CSprite& sprite)
{
    return sprite.kind == SPRITE_KIND_SKELETON;
}

void ReturnSpriteRef(RValue& result, int32_t index)
{
    result = RValue_MakeRef(kSpriteTag, index);
}

// A getter over an existing sprite: its answer, or -1.
template <class Read>
void ReturnFromSprite(RValue& result, const CSprite* sprite, Read read)
{
    // The read runs only on an existing sprite, so the small functions passed in need no null test
    // of their own.
    Script_ReturnReal(result, sprite != nullptr ? static_cast<double>(read(*sprite)) : kMissing);
}

// The two-sprite refusals of sprite_assign and sprite_merge, in their order; false when one was raised.
bool PairAccepted(const CSprite* destination, const CSprite* source, const char* missing, const char* name)
{
    // This test has to precede the table below, whose entries dereference both pointers while it
    // is built.
    if (destination == nullptr || source == nullptr) {
        VM_Error("%s", missing);
        return false;
    }
    const std::pair<bool, const char*> refusals[] = {
        {IsVector(*destination), "not supported for vector sprites - destination sprite is a vector sprite"},
        {IsVector(*source), "not supported for vector sprites - source sprite is a vector sprite"},
        {IsSkeleton(*destination),
         "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {IsSkeleton(*source), "not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    // The first match wins, so just one error is raised. A vector destination with a skeleton
    // source reports the vector destination, which stands first in the table.
    for (const auto& [refused, text] : refusals) {
        if (refused) {
            VM_Error("%s: %s", name, text);
            return false;
        }
    }
    return true;
}

// The playback speed and type a sprite shows: its sequence's when it has one.
float ShownSpeed(const CSprite& sprite)
{
    // The sequence takes precedence over the sprite's own field. F_SpriteSetSpeed writes both, so
    // the answer matches what was last set through it.
    return sprite.sequence != nullptr ? sprite.sequence->playbackSpeed : sprite.playbackSpeed;
}

int32_t ShownSpeedType(const CSprite& sprite)
{
    return sprite.sequence != nullptr ? sprite.sequence->playbackSpeedType : sprite.playbackSpeedType;
}

// The sprite of a speed or nine-slice built-in; a missing one writes its console line.
CSprite* SpriteOrReport(RValue* args)
{
    // The index is kept apart from the pointer so that the console line can name it.
    const int32_t index = SpriteIndex(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        DebugConsole->Output("Sprite id %d not found\n", index);
    }
    return sprite;
}

// The surface rectangle of the from-surface built-ins as a new 32-bit bitmap, or null.
TBitmap* SurfaceRectangle(RValue* args, int first)
{
    // Five arguments in a row are used, starting at first: the surface and the four numbers of the
    // rectangle. The caller owns the bitmap that comes back and has to delete it.
    const int32_t surface = KVGetRefUnbounded(args, first, kSurfaceTag, &GR_Surface_Exists, false, false);
    return GR_Surface_Screenshot_Part(surface, KVGetInt32(args, first + 1), KVGetInt32(args, first + 2),
                                      KVGetInt32(args, first + 3), KVGetInt32(args, first + 4));
}

void RefreshInstances(int32_t index)
{
    Sprite_InvalidateInstanceBBoxes(index);
}

}  // namespace

BUILTIN_FUNCTION(F_SpriteExists)
{
    // This read is the quiet one, since asking about a sprite that is not there is the normal use
    // of this function.
    const int32_t index = Asset_ReadQuietIndex(args, 0, kSpriteTag);
    Script_ReturnReal(result, Sprite_Exists(index) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_SpriteGetName)
{
    Script_ReturnString(result, Sprite_GetName(SpriteIndex(args, 0, true)));
}

BUILTIN_FUNCTION(F_SpriteGetNumber)
{
    ReturnFromSprite(result, Sprite_Get(SpriteIndex(args, 0, true)), [](const CSprite& s) { return s.frameCount; });
}

BUILTIN_FUNCTION(F_SpriteGetWidth)
{
    ReturnFromSprite(result, Sprite_Get(SpriteIndex(args, 0, true)), [](const CSprite& s) { return s.width; });
}

BUILTIN_FUNCTION(F_SpriteGetHeight)
{
    ReturnFromSprite(result, SpriteArgument(args, 0), [](const CSprite& s) { return s.height; });
}

BUILTIN_FUNCTION(F_SpriteGetXOffset)
{
    ReturnFromSprite(result, SpriteArgument(args, 0), [](const CSprite& s) { return s.xorigin; });
}

BUILTIN_FUNCTION(F_SpriteGetYOffset)
{
    ReturnFromSprite(result, SpriteArgument(args, 0), [](const CSprite& s) { return s.yorigin; });
}

BUILTIN_FUNCTION(F_SpriteGetBBoxMode)
{
    ReturnFromSprite(result, SpriteArgument(args, 0), [](const CSprite& s) { return s.bboxMode; });
}

BUILTIN_FUNCTION(F_SpriteGetBBoxLeft)
{
    ReturnFromSprite(result, SpriteArgument(args, 0), [](const CSprite& s) { return s.bbox[0]; });
}

BUILTIN_FUNCTION(F_SpriteGetBBoxTop)
{
    ReturnFromSprite(result, SpriteArgument(args, 0), [](const CSprite& s) { return s.bbox[1]; });
}

BUILTIN_FUNCTION(F_SpriteGetBBoxRight)
{
    ReturnFromSprite(result, SpriteArgument(args, 0), [](const CSprite& s) { return s.bbox[2]; });
}

BUILTIN_FUNCTION(F_SpriteGetBBoxBottom)
{
    ReturnFromSprite(result, SpriteArgument(args, 0), [](const CSprite& s) { return s.bbox[3]; });
}

BUILTIN_FUNCTION(F_SpriteCollisionMask)
{
    const int32_t index = SpriteIndex(args, 0);
    // Any number above 0 counts as true here, so 0.5 does as well.
    const bool separate = KVGetReal(args, 1) > 0.0;
    const int32_t mode = KVGetInt32(args, 2);
    float box[4] = {static_cast<float>(KVGetReal(args, 3)), static_cast<float>(KVGetReal(args, 4)),
                    static_cast<float>(KVGetReal(args, 5)), static_cast<float>(KVGetReal(args, 6))};
    // Corners given in the wrong order are exchanged, so that left is not greater than right and
    // top not greater than bottom. A left of 20 and a right of 5 become 5 and 20.
    if (box[1] > box[3]) std::swap(box[1], box[3]);
    if (box[0] > box[2]) std::swap(box[0], box[2]);
    const int32_t kind = KVGetInt32(args, 7);
    const int32_t tolerance = KVGetInt32(args, 8);
    CSprite* sprite = Sprite_Get(index);
    // A sprite without frames has nothing to build a mask from, and the call ends without an
    // error.
    if (sprite == nullptr || sprite->frameCount < 1) {
        return;
    }
    // Skeleton sprites accept only the full-image and manual modes, and only the rectangle or
    // skeleton kind. Both checks stand before the first change, so a refused call leaves the
    // sprite as it was.
    if (IsSkeleton(*sprite)) {
        if (mode != static_cast<int32_t>(SPRITE_BBOX_FULL_IMAGE) && mode != static_cast<int32_t>(SPRITE_BBOX_MANUAL)) {
            VM_Error("sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
            return;
        }
        if (kind != static_cast<int32_t>(SPRITE_MASK_RECTANGLE) && kind != kMaskKindSkeleton) {
            VM_Error("sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
            return;
        }
        // The mode is set before the box, and the update comes last so that it works with both new
        // values.
        Sprite_SetBoundingBoxMode(*sprite, static_cast<uint32_t>(mode));
        Sprite_SetBoundingBox(*sprite, box);
        Sprite_UpdateBoundingBox(*sprite);
        sprite->collisionKind = kind == kMaskKindSkeleton ? SPRITE_COLLISION_SKELETON : SPRITE_COLLISION_RECTANGLE;
    } else if (IsVector(*sprite)) {
        VM_Error("sprite_collision_mask: not supported for this sprite type");
        return;
    } else {
        if (kind == kMaskKindSkeleton) {
            VM_Error("sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
            return;
        }
        // For bitmap sprites each kind other than the rectangle is stored as precise. The exact
        // kind still goes to Sprite_SetCollisionMask below, which receives it unchanged.
        sprite->collisionKind = kind == static_cast<int32_t>(SPRITE_MASK_RECTANGLE) ? SPRITE_COLLISION_RECTANGLE
                                                                                    : SPRITE_COLLISION_PRECISE;
        // The tolerance moves into the top eight bits: 16 becomes 0x10000000. Only its low eight
        // bits survive the shift, so useful values run from 0 to 255.
        Sprite_SetCollisionMask(*sprite, separate, static_cast<uint32_t>(mode), box, static_cast<uint32_t>(kind),
                                static_cast<uint32_t>(tolerance) << kToleranceShift);
    }
    // Reached only after a successful change, because each refusal above returns early.
    RefreshInstances(index);
}

BUILTIN_FUNCTION(F_SpriteSetCacheSize)
{
    Script_ReturnReal(result, 0.0);
}

BUILTIN_FUNCTION(F_SpriteGetTPE)
{
    Script_ReturnReal(result, 0.0);
    if (args[1].Kind() != KIND_NUMBER) {
        VM_Error("sprite_get_tpe argument 1 should be a Real!");
    }
}

BUILTIN_FUNCTION(F_SpriteSetOffset)
{
    const int32_t index = SpriteIndex(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        return;
    }
    sprite->xorigin = KVGetInt32(args, 1);
    sprite->yorigin = KVGetInt32(args, 2);
    // The radius is computed again after both origin values are in place, so that it does not
    // describe the old origin. The instances' boxes are invalidated for the same reason.
    sprite->ComputeBoundingRadius();
    RefreshInstances(index);
}

BUILTIN_FUNCTION(F_SpriteSetBBoxMode)
{
    const int32_t index = SpriteIndex(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        return;
    }
    const int32_t mode = KVGetInt32(args, 1);
    // Only the automatic mode is refused, and only for skeleton sprites. The check comes before
    // the mode is stored.
    if (mode == static_cast<int32_t>(SPRITE_BBOX_AUTOMATIC) && IsSkeleton(*sprite)) {
        VM_Error("sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
        return;
    }
    Sprite_SetBoundingBoxMode(*sprite, static_cast<uint32_t>(mode));
    RefreshInstances(index);
}

BUILTIN_FUNCTION(F_SpriteSetBBox)
{
    const int32_t index = SpriteIndex(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        return;
    }
    // The numbers are read as left, top, right and bottom and passed on in the order given; the
    // exchange of corners in F_SpriteCollisionMask is not made here.
    const float box[4] = {static_cast<float>(KVGetReal(args, 1)), static_cast<float>(KVGetReal(args, 2)),
                          static_cast<float>(KVGetReal(args, 3)), static_cast<float>(KVGetReal(args, 4))};
    Sprite_SetBoundingBox(*sprite, box);
    RefreshInstances(index);
}

BUILTIN_FUNCTION(F_SpriteSetAlphaFromSprite)
{
    CSprite* destination = SpriteArgument(args, 0);
    const CSprite* source = SpriteArgument(args, 1);
    if (destination == nullptr || source == nullptr) {
        return;
    }
    // The test asks for a bitmap, not for a vector sprite, so a skeleton sprite is turned away
    // here as well.
    if (destination->kind != SPRITE_KIND_BITMAP) {
        VM_Error("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
        return;
    }
    if (source->kind != SPRITE_KIND_BITMAP) {
        VM_Error("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency "
                 "from is a vector sprite");
        return;
    }
    Sprite_SetAlphaFromSprite(*destination, *source);
}

BUILTIN_FUNCTION(F_SpriteAdd)
{
    ReturnSpriteRef(result, Sprite_Add(KVGetString(args, 0), KVGetInt32(args, 1), false, KVGetReal(args, 2) > 0.0,
                                       KVGetReal(args, 3) > 0.0, false, KVGetInt32(args, 4), KVGetInt32(args, 5)));
}

BUILTIN_FUNCTION(F_SpriteAddExt)
{
    ReturnSpriteRef(result, Sprite_AddExt(KVGetString(args, 0), KVGetInt32(args, 1), KVGetInt32(args, 2),
                                          KVGetInt32(args, 3), KVGetBool(args, 4)));
}

BUILTIN_FUNCTION(F_SpriteAddFromSurface)
{
    CSprite* sprite = SpriteArgument(args, 0);
    if (sprite == nullptr) {
        return;
    }
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        VM_Error("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // Frames can only be added to a sprite that holds its own bitmaps. A sprite without them has
    // to be duplicated first, as the message says.
    if (sprite->bitmaps == nullptr) {
        VM_Error("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    TBitmap* bitmap = SurfaceRectangle(args, 1);
    if (bitmap != nullptr) {
        // The two flags have different thresholds: argument 6 is true from 1.0 upward, argument 7
        // for anything above 0. A value of 0.5 is therefore false for the first and true for the
        // second.
        Sprite_AddFrameFromBitmap(*sprite, bitmap, KVGetReal(args, 6) >= 1.0, KVGetReal(args, 7) > 0.0, false);
        // The bitmap was made for this call and is deleted here, so Sprite_AddFrameFromBitmap must
        // not be changed to keep the pointer.
        delete bitmap;
    }
}

BUILTIN_FUNCTION(F_SpriteCreateFromSurface)
{
    ReturnSpriteRef(result, -1);
    // Width and height are checked before Sprite_AddNew, so a bad size does not use up a sprite
    // slot and answers with a reference to -1.
    if (KVGetInt32(args, 3) < 1 || KVGetInt32(args, 4) < 1) {
        return;
    }
    const int32_t index = Sprite_AddNew(nullptr);
    ReturnSpriteRef(result, index);
    TBitmap* bitmap = SurfaceRectangle(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (bitmap != nullptr && sprite != nullptr) {
        Sprite_CreateFromBitmap(*sprite, bitmap, false, KVGetReal(args, 5) >= 1.0, KVGetReal(args, 6) > 0.0, false,
                                KVGetInt32(args, 7), KVGetInt32(args, 8), false);
    }
    // Runs on both paths; deleting a null pointer does nothing.
    delete bitmap;
}

BUILTIN_FUNCTION(F_SpriteReplace)
{
    const int32_t index = SpriteIndex(args, 0);
    if (!Sprite_Exists(index)) {
        ReturnSpriteRef(result, -1);
        return;
    }
    // The reference carries whether the replacement succeeded (1 or 0).
    const bool replaced = Sprite_Replace(index, KVGetString(args, 1), KVGetInt32(args, 2), false,
                                         KVGetReal(args, 3) > 0.0, KVGetReal(args, 4) > 0.0, false,
                                         KVGetInt32(args, 5), KVGetInt32(args, 6));
    ReturnSpriteRef(result, replaced ? 1 : 0);
}

BUILTIN_FUNCTION(F_SpriteDelete)
{
    Script_ReturnReal(result, kMissing);
    const int32_t index = SpriteIndex(args, 0);
    // Indices below the data file's count belong to sprites that came with the game and cannot be
    // deleted. With a count of 100, index 99 is refused and index 100 may go. A refusal answers
    // -1, a failed deletion 0 and a successful one 1.
    if (Sprite_Exists(index) && index >= Sprite_DataFileCount()) {
        Script_ReturnReal(result, Sprite_Delete(index) ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_SpriteDuplicate)
{
    const int32_t index = SpriteIndex(args, 0);
    const CSprite* sprite = Sprite_Get(index);
    // The reference to -1 is set before the checks, so a missing or refused sprite gives the
    // script an index that it can test.
    ReturnSpriteRef(result, -1);
    if (sprite == nullptr) {
        return;
    }
    if (IsVector(*sprite)) {
        VM_Error("sprite_duplicate: not supported for vector sprites");
        return;
    }
    if (IsSkeleton(*sprite)) {
        VM_Error("sprite_duplicate: not supported for skeleton based sprites");
        return;
    }
    ReturnSpriteRef(result, Sprite_Duplicate(index));
}

BUILTIN_FUNCTION(F_SpriteAssign)
{
    const int32_t destination = SpriteIndex(args, 0);
    const int32_t source = SpriteIndex(args, 1);
    // Both sprites are looked up only for the checks. The assignment itself takes the indices,
    // since it works on the table's slots.
    if (!PairAccepted(Sprite_Get(destination), Sprite_Get(source), "Cannot assign to or from non-existing sprite",
                      "sprite_assign")) {
        return;
    }
    if (!Sprite_Assign(destination, source)) {
        VM_Error("Error assigning a sprite.");
    }
}

BUILTIN_FUNCTION(F_SpriteMerge)
{
    CSprite* destination = SpriteArgument(args, 0);
    const CSprite* source = SpriteArgument(args, 1);
    // Nothing is reported here on refusal, because PairAccepted has raised the error already.
    if (PairAccepted(destination, source, "Cannot merge to or from non-existing sprite", "sprite_merge")) {
        Sprite_AddFromSprite(*destination, *source);
    }
}

BUILTIN_FUNCTION(F_SpriteSetSpeed)
{
    CSprite* sprite = SpriteOrReport(args);
    if (sprite == nullptr) {
        return;
    }
    sprite->playbackSpeed = static_cast<float>(KVGetReal(args, 1));
    sprite->playbackSpeedType = KVGetInt32(args, 2);
    // The sequence must follow, because the getters read its values first. Without this step they
    // would go on returning the old speed.
    if (sprite->sequence != nullptr) {
        sprite->sequence->playbackSpeed = sprite->playbackSpeed;
        sprite->sequence->playbackSpeedType = sprite->playbackSpeedType;
    }
}

BUILTIN_FUNCTION(F_SpriteGetSpeedType)
{
    const CSprite* sprite = SpriteOrReport(args);
    Script_ReturnReal(result, sprite != nullptr ? ShownSpeedType(*sprite) : kMissing);
}

BUILTIN_FUNCTION(F_SpriteGetSpeed)
{
    const CSprite* sprite = SpriteOrReport(args);
    Script_ReturnReal(result, sprite != nullptr ? ShownSpeed(*sprite) : kMissing);
}

BUILTIN_FUNCTION(F_SpriteGetNineSlice)
{
    Script_ReturnReal(result, kMissing);
    if (argc != 1) {
        VM_Error("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    CSprite* sprite = SpriteOrReport(args);
    if (sprite == nullptr) {
        return;
    }
    // A sprite without nine-slice data gets a fresh object at this point, so the script receives
    // an object it can change. It is the one attached to the sprite, not a copy, so changes to it
    // reach the sprite.
    if (sprite->nineSlice == nullptr) {
        sprite->SetNineSlice(new CNineSliceData());
    }
    RValue_SetObject(&result, sprite->nineSlice);
}

BUILTIN_FUNCTION(F_SpriteSetNineSlice)
{
    Script_ReturnReal(result, kMissing);
    if (argc != 2) {
        VM_Error("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    CSprite* sprite = SpriteOrReport(args);
    if (sprite == nullptr) {
        return;
    }
    const RValue& settings = args[1];
    // The object's kind is checked before the cast. A plain -1 removes the nine-slice data
    // instead. Other objects and other numbers change nothing and only write the console line. The
    // result is -1 on each path.
    if (settings.Kind() == KIND_OBJECT && settings.obj != nullptr && settings.obj->kind == OBJECT_KIND_NINESLICE) {
        sprite->SetNineSlice(static_cast<CNineSliceData*>(settings.obj));
    } else if (settings.Kind() != KIND_OBJECT && KVGetInt32(args, 1) == -1) {
        sprite->SetNineSlice(nullptr);
    } else {
        DebugConsole->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    }
}

BUILTIN_FUNCTION(F_SpriteNineSliceCreate)
{
    // The new object belongs to no sprite yet; a script attaches it by passing it to
    // sprite_set_nineslice.
    RValue_SetObject(&result, new CNineSliceData());
}
