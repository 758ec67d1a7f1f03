// The skeletal-animation built-ins: argument reading, defaults without a skeleton and result shapes over the skeleton back ends.
#include "Files/Builtins/SkeletonBuiltins.h"

#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSkin.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/ArrayBuiltins.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/DsStore.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Platform/Console.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Script-facing functions that animate, skin, query and draw skeletons. A typical call writes its
// fallback result first, fetches the calling instance's skeleton through SelfSkeleton, checks the
// argument count, and only then reads arguments and hands them to CSkeletonInstance. The drawing
// and listing calls mostly start from a sprite argument instead and go to the CSkeletonSprite it
// holds. Because the fallback is already in place, an early return is a complete answer. The
// helpers in the unnamed namespace hold the parts several functions share: argument reading,
// attachment creation, sprite lists and bone maps.
const uint32_t kSpriteTag = Asset_RefTag(ASSET_TYPE_SPRITE);
// The attachment a sprite makes by default: white, opaque, unscaled and unturned.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr float kOpaque = 1.0f;
// The number that clears a slot in skeleton_attachment_set.
constexpr double kClearSlot = -1.0;
constexpr char kNoStructure[] = "Data structure with index does not exist.";

// Self's skeleton, after the instance check; null (the row keeps its default) without one.
CSkeletonInstance* SelfSkeleton(CInstance* self)
{
    // The instance check must come first: self is dereferenced only when it passes. A non-null
    // answer therefore also tells the caller that self can be used, and later code relies on that
    // when it reads self->x or self->spriteIndex.
    return Builtin_RequireInstance(self) ? self->GetSkeleton() : nullptr;
}

// Whether the call gave at least count arguments (rows read only what they were given).
bool Given(int argc, int count)
{
    return argc >= count;
}

// A text result: an empty string until the answer is known, never a string value without a record.
void SetText(RValue& result, const std::string& text)
{
    RValue_SetString(&result, text.c_str());
}

// A sprite argument read without raising; null for an index out of range or a deleted sprite.
CSprite* SpriteArgument(RValue* args, int index)
{
    // Slot count and slot table are both handed over for the range and deleted-sprite checks. The
    // index itself is lost here, so a caller that needs it, such as F_DrawSkeleton, makes the same
    // read on its own.
    const int32_t sprite = KVGetRef(args, index, kSpriteTag, Sprite_SlotCount(), Sprite_SlotTable(), true, true);
    return Sprite_Get(sprite);
}

// Both the kind and the data pointer are tested, so code behind this check may dereference
// sprite->skeleton without another test. A null sprite is accepted and answers false, which lets
// callers pass a failed lookup straight in.
bool IsSkeletonSprite(const CSprite* sprite)
{
    return sprite != nullptr && sprite->kind == SPRITE_KIND_SKELETON && sprite->skeleton != nullptr;
}

// The list argument; raises the structure error for a bad index.
CDS_List* ListArgument(RValue* args, int index)
{
    return DS_GetList(KVGetInt32(args, index));
}

// The map argument's index, or -1 after raising the structure error.
int32_t MapArgument(RValue* args, int index)
{
    // The map is looked up only to prove that it exists. The index is what gets returned, because
    // the bone calls take the map by index and not by pointer.
    const int32_t map = KVGetInt32(args, index);
    if (DS_GetMap(map) == nullptr) {
        VM_Error(kNoStructure);
        return -1;
    }
    return map;
}

// A failed (unmixed) change on track 0 restarts the instance's animation.
void RestartTrackZero(CInstance* self, CSkeletonInstance* skeleton)
{
    // Three positions are reset together: the instance's image index, its pending frame advance
    // and the frame of track 0. Resetting only some of them would leave the instance and the
    // skeleton at different points of the new animation.
    self->imageIndex = 0.0f;
    self->skeletonFrameAdvance = 0.0f;
    skeleton->SetTrackFrame(0, 0.0f);
}

// The cast cuts toward zero, so 39.9 frames count as 39. The position functions use it for both
// the length and the current frame, which keeps their arithmetic in whole frames.
int32_t WholeFrames(float frames)
{
    return static_cast<int32_t>(frames);
}

// The create and replace rows: name, sprite, subimage, origin, scale, rotation [, colour, alpha].
void CreateAttachment(RValue& result, CInstance* self, int argc, RValue* args, bool coloured, bool replace)
{
    // The result stays -1 on each early return below and becomes 1 only after the skeleton has
    // been given the attachment.
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    // The coloured form needs ten arguments because it reads indices 8 and 9; the plain form stops
    // at index 7 and needs eight. Checking this before any read keeps the reads inside the given
    // arguments.
    if (skeleton == nullptr || !Given(argc, coloured ? 10 : 8)) {
        return;
    }
    const char* name = KVGetString(args, 0);
    const CSprite* sprite = SpriteArgument(args, 1);
    const int32_t subimage = KVGetInt32(args, 2);
    // A missing sprite or a negative subimage ends the call without a message. An upper limit for
    // the subimage is not tested here.
    if (sprite == nullptr || subimage < 0) {
        return;
    }
    // Only bitmap sprites can become attachments. Another kind is reported on the console, not
    // raised as a script error, so the script goes on with -1 as the answer.
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        ReleaseConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                               sprite->name != nullptr ? sprite->name : "");
        return;
    }
    // Without the coloured form the attachment gets the white and opaque defaults, and arguments 8
    // and 9 are not touched.
    const uint32_t colour = coloured ? static_cast<uint32_t>(KVGetInt32(args, 8)) : kWhite;
    const float alpha = coloured ? KVGetFloat(args, 9) : kOpaque;
    // Arguments 3 to 7 go through in script order: the two origin values, the two scales and the
    // rotation. The create and replace functions differ only in the last flag.
    skeleton->CreateAttachmentFromSprite(name, sprite, subimage, KVGetFloat(args, 3), KVGetFloat(args, 4),
                                         KVGetFloat(args, 5), KVGetFloat(args, 6), KVGetFloat(args, 7), colour, alpha,
                                         replace);
    result = RValue_MakeReal(1.0);
}

// The sprite list rows: the sprite check first, then the list.
void ListOfSprite(RValue* args, int argc, const char* notSkeleton, void (CSkeletonSprite::*list)(CDS_List*) const)
{
    // With no arguments at all the sprite counts as null, so the call raises the same error as for
    // a sprite that is not a skeleton.
    const CSprite* sprite = Given(argc, 1) ? SpriteArgument(args, 0) : nullptr;
    if (!IsSkeletonSprite(sprite)) {
        VM_Error("%s", notSkeleton);
        return;
    }
    // A valid sprite without a list argument ends quietly. The sprite error above therefore takes
    // precedence over a missing list.
    if (!Given(argc, 2)) {
        return;
    }
    CDS_List* target = ListArgument(args, 1);
    // The member pointer selects which listing of CSkeletonSprite runs, so the calling functions
    // need only supply a message and a method. A bad list index has already been reported by
    // ListArgument.
    if (target != nullptr) {
        (sprite->skeleton->*list)(target);
    }
}

// The bone rows: bone name and map, 1 or 0 from the back end.
template <typename Call>
void BoneRow(RValue& result, CInstance* self, int argc, RValue* args, Call call)
{
    // Three outcomes can be told apart: -1 when there is no skeleton, too few arguments or no such
    // map, 0 when the call itself reports failure, and 1 when it succeeds.
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 2)) {
        return;
    }
    const char* bone = KVGetString(args, 0);
    const int32_t map = MapArgument(args, 1);
    // MapArgument has raised the error already when it returns -1, so nothing more is done here
    // and the result keeps its -1.
    if (map >= 0) {
        result = RValue_MakeReal(call(skeleton, bone, map) ? 1.0 : 0.0);
    }
}

}  // namespace

BUILTIN_FUNCTION(F_SkeletonAnimationSet)
{
    result = RValue_MakeReal(0.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 1)) {
        return;
    }
    const char* name = KVGetString(args, 0);
    // Looping is the default when the script leaves the second argument out.
    const bool loop = Given(argc, 2) ? KVGetBool(args, 1) : true;
    // A false answer does not make the call fail. It means that the instance must start over from
    // frame 0, and the result is 1 in both cases.
    if (!skeleton->SetAnimation(name, loop, self)) {
        RestartTrackZero(self, skeleton);
    }
    result = RValue_MakeReal(1.0);
}

BUILTIN_FUNCTION(F_SkeletonAnimationGet)
{
    SetText(result, "");
    if (CSkeletonInstance* skeleton = SelfSkeleton(self)) {
        SetText(result, skeleton->GetTrackAnimationName(0));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationGetExt)
{
    SetText(result, "");
    if (CSkeletonInstance* skeleton = SelfSkeleton(self)) {
        // The track is read only when exactly one argument was given; with another count the
        // answer is for track 0, the same as F_SkeletonAnimationGet.
        const int32_t track = argc == 1 ? KVGetInt32(args, 0) : 0;
        SetText(result, skeleton->GetTrackAnimationName(track));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationMix)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 3)) {
        // The two animation names are passed in script order, followed by the mix time as a float.
        skeleton->SetMix(KVGetString(args, 0), KVGetString(args, 1), KVGetFloat(args, 2));
        result = RValue_MakeReal(1.0);
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationSetExt)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 2)) {
        return;
    }
    const char* name = KVGetString(args, 0);
    const int32_t track = KVGetInt32(args, 1);
    const bool loop = Given(argc, 3) ? KVGetBool(args, 2) : true;
    // The restart touches the instance's own image index, which belongs to track 0 only. A false
    // answer on track 2, for example, leaves the instance's position alone. SetAnimationOnTrack
    // runs for each track, since it stands on the left of the test.
    if (!skeleton->SetAnimationOnTrack(name, track, loop, self) && track == 0) {
        RestartTrackZero(self, skeleton);
    }
    result = RValue_MakeReal(1.0);
}

BUILTIN_FUNCTION(F_SkeletonAnimationGetDuration)
{
    result = RValue_MakeReal(0.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        // The length of the named animation is asked from the skeleton, and the animation does not
        // have to be playing on a track for the call to be made. The 0 set above stays without a
        // skeleton or a name.
        result = RValue_MakeReal(skeleton->GetAnimationDuration(KVGetString(args, 0)));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationGetFrames)
{
    result = RValue_MakeReal(0.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        result = RValue_MakeReal(skeleton->GetAnimationFrames(KVGetString(args, 0)));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationClear)
{
    result = RValue_MakeReal(0.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        // Both extras are optional and default to no mixing out and a duration of 0. The result
        // stays 0 whether or not a track was cleared, so a script cannot read success from it.
        const bool mixOut = Given(argc, 2) ? KVGetBool(args, 1) : false;
        const float duration = Given(argc, 3) ? KVGetFloat(args, 2) : 0.0f;
        skeleton->ClearTrack(KVGetInt32(args, 0), mixOut, duration);
    }
}

BUILTIN_FUNCTION(F_SkeletonSkinSet)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 1)) {
        return;
    }
    // An object is treated as a skin only if its kind says so, which is what makes the static_cast
    // below valid. Everything else falls through and is read as a skin name.
    if (args[0].Kind() == KIND_OBJECT && args[0].obj != nullptr && args[0].obj->kind == OBJECT_KIND_SKELETON_SKIN) {
        skeleton->SetSkin(static_cast<CSkeletonSkin*>(args[0].obj));
        return;
    }
    skeleton->SetSkinByName(KVGetString(args, 0));
    result = RValue_MakeReal(1.0);
}

BUILTIN_FUNCTION(F_SkeletonSkinGet)
{
    SetText(result, "");
    if (CSkeletonInstance* skeleton = SelfSkeleton(self)) {
        SetText(result, skeleton->GetSkinName());
    }
}

BUILTIN_FUNCTION(F_SkeletonSkinCreate)
{
    result = RValue_MakeUndefined();
    if (!Given(argc, 2)) {
        return;
    }
    // The argument types are checked before the skeleton is fetched, so a wrong type is reported
    // even when the instance has no skeleton. The result is then undefined.
    if (args[1].Kind() != KIND_ARRAY || args[1].arr == nullptr) {
        VM_Error("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(&args[1]));
        return;
    }
    RefArray* array = args[1].arr;
    std::vector<const char*> names;
    // Strings are collected in array order and other elements are reported and left out. With the
    // array "a", 5, "b" the error names element 1 and the skin is asked for with the two names "a"
    // and "b".
    for (int32_t i = 0; i < RefArray_Length(array); ++i) {
        RValue* element = RefArray_ElementAt(array, i);
        if (element->Kind() != KIND_STRING) {
            VM_Error("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                     RValue_KindName(element));
            continue;
        }
        names.push_back(KVGetString(element, 0));
    }
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr) {
        return;
    }
    // The names vector must stay alive until this call is done, because only its raw data pointer
    // and its size are passed.
    CSkeletonSkin* skin =
        skeleton->CreateSkin(KVGetString(args, 0), names.data(), static_cast<int32_t>(names.size()));
    // When no skin comes back the result keeps the undefined value set at the start, so a script
    // can test for that.
    if (skin != nullptr) {
        RValue_SetObject(&result, skin);
    }
}

BUILTIN_FUNCTION(F_SkeletonAttachmentSet)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 2)) {
        return;
    }
    const char* slot = KVGetString(args, 0);
    // The kind of the second argument picks one of three meanings: a string is an attachment name,
    // the number -1 clears the slot, and anything else is read as a sprite. The -1 must be tested
    // before the sprite read, or it would be taken as a sprite index. A number such as 5 does
    // reach the sprite branch.
    const uint32_t kind = args[1].Kind();
    if (kind == KIND_STRING) {
        skeleton->SetAttachment(slot, KVGetString(args, 1), false);
    } else if ((kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64) &&
               RValue_ToReal(&args[1]) == kClearSlot) {
        skeleton->SetAttachment(slot, nullptr, false);
    } else {
        // A deleted sprite (a reference to an empty slot) leaves the slot as it is.
        const CSprite* sprite = SpriteArgument(args, 1);
        // The sprite's name serves as the attachment's name, so a sprite without one cannot be
        // used. The result stays -1.
        if (sprite == nullptr || sprite->name == nullptr) {
            return;
        }
        // The attachment is made only if the slot does not find one under the sprite's name.
        // Setting the same sprite a second time therefore uses the existing attachment. A new one
        // takes subimage 0 and the sprite's own origin, with scale 1 and rotation 0.
        if (!skeleton->FindAttachment(slot, sprite->name, false)) {
            skeleton->CreateAttachmentFromSprite(sprite->name, sprite, 0, static_cast<float>(sprite->xorigin),
                                                 static_cast<float>(sprite->yorigin), 1.0f, 1.0f, 0.0f, kWhite,
                                                 kOpaque, false);
        }
        // This must follow the creation above, because the slot is set by name and the name has to
        // exist by then.
        skeleton->SetAttachment(slot, sprite->name, false);
    }
    result = RValue_MakeReal(1.0);
}

BUILTIN_FUNCTION(F_SkeletonAttachmentGet)
{
    SetText(result, "");
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        SetText(result, skeleton->GetSlotAttachment(KVGetString(args, 0)));
    }
}

BUILTIN_FUNCTION(F_SkeletonAttachmentCreate)
{
    CreateAttachment(result, self, argc, args, false, false);
}

BUILTIN_FUNCTION(F_SkeletonAttachmentCreateColour)
{
    CreateAttachment(result, self, argc, args, true, false);
}

BUILTIN_FUNCTION(F_SkeletonAttachmentReplace)
{
    CreateAttachment(result, self, argc, args, false, true);
}

BUILTIN_FUNCTION(F_SkeletonAttachmentReplaceColour)
{
    CreateAttachment(result, self, argc, args, true, true);
}

BUILTIN_FUNCTION(F_SkeletonAttachmentDestroy)
{
    result = RValue_MakeUndefined();
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 1)) {
        return;
    }
    const char* name = KVGetString(args, 0);
    // A name that is not found only writes a debug line; no script error is raised. The result is
    // undefined in both cases.
    if (!skeleton->RemoveCustomAttachment(name)) {
        DebugConsole->Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                             name != nullptr ? name : "");
    }
}

BUILTIN_FUNCTION(F_SkeletonAttachmentExists)
{
    result = RValue_MakeUndefined();
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        // No slot is named, unlike the lookup in F_SkeletonAttachmentSet. The answer is a boolean,
        // while undefined means that there was no skeleton or no name to look for.
        result = RValue_MakeBool(skeleton->FindAttachment(nullptr, KVGetString(args, 0), true));
    }
}

BUILTIN_FUNCTION(F_SkeletonCollisionDrawSet)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        // The script's truth value is stored as exactly 1 or 0.
        skeleton->drawCollision = KVGetBool(args, 0) ? 1 : 0;
        result = RValue_MakeReal(1.0);
    }
}

BUILTIN_FUNCTION(F_SkeletonBoneDataGet)
{
    BoneRow(result, self, argc, args,
            [](CSkeletonInstance* s, const char* bone, int32_t map) { return s->GetBoneData(bone, map); });
}

BUILTIN_FUNCTION(F_SkeletonBoneDataSet)
{
    BoneRow(result, self, argc, args,
            [](CSkeletonInstance* s, const char* bone, int32_t map) { return s->SetBoneData(bone, map); });
}

BUILTIN_FUNCTION(F_SkeletonBoneStateGet)
{
    // The state functions capture self because their skeleton calls take the instance as well; the
    // data functions above need only the skeleton, the bone and the map.
    BoneRow(result, self, argc, args,
            [self](CSkeletonInstance* s, const char* bone, int32_t map) { return s->GetBoneState(self, bone, map); });
}

BUILTIN_FUNCTION(F_SkeletonBoneStateSet)
{
    BoneRow(result, self, argc, args,
            [self](CSkeletonInstance* s, const char* bone, int32_t map) { return s->SetBoneState(self, bone, map); });
}

BUILTIN_FUNCTION(F_DrawSkeleton)
{
    result = RValue_MakeReal(-1.0);
    // Arguments 0 to 10 are all read below, so fewer than eleven must stop here. The result is -1
    // whether or not anything is drawn.
    if (!Given(argc, 11)) {
        return;
    }
    // The index is kept in its own variable because it is compared with self->spriteIndex further
    // down, which SpriteArgument would not allow.
    const int32_t index = KVGetRef(args, 0, kSpriteTag, Sprite_SlotCount(), Sprite_SlotTable(), true, true);
    CSprite* sprite = Sprite_Get(index);
    if (!IsSkeletonSprite(sprite)) {
        return;
    }
    // The caller's own skeleton is animated and drawn when it shows this sprite; else a temporary one.
    CInstance* instance =
        self != nullptr && self->kind == OBJECT_KIND_INSTANCE && self->spriteIndex == index ? self : nullptr;
    sprite->skeleton->DrawWithAnimation(KVGetString(args, 1), KVGetString(args, 2), KVGetFloat(args, 3),
                                        KVGetFloat(args, 4), KVGetFloat(args, 5), KVGetFloat(args, 6),
                                        KVGetFloat(args, 7), KVGetFloat(args, 8),
                                        static_cast<uint32_t>(KVGetInt32(args, 9)), KVGetFloat(args, 10), instance,
                                        sprite);
}

BUILTIN_FUNCTION(F_DrawSkeletonTime)
{
    result = RValue_MakeReal(-1.0);
    if (!Given(argc, 11)) {
        return;
    }
    // Only the sprite's index argument selects what is drawn here, and no instance is passed on.
    // This is the difference from F_DrawSkeleton, which may use the caller's own skeleton.
    CSprite* sprite = SpriteArgument(args, 0);
    if (IsSkeletonSprite(sprite)) {
        sprite->skeleton->DrawAtTime(KVGetString(args, 1), KVGetString(args, 2), KVGetFloat(args, 3),
                                     KVGetFloat(args, 4), KVGetFloat(args, 5), KVGetFloat(args, 6),
                                     KVGetFloat(args, 7), KVGetFloat(args, 8),
                                     static_cast<uint32_t>(KVGetInt32(args, 9)), KVGetFloat(args, 10));
    }
}

BUILTIN_FUNCTION(F_DrawSkeletonInstance)
{
    result = RValue_MakeReal(-1.0);
    // Fewer than the eleven arguments draw nothing.
    if (!Given(argc, 11)) {
        return;
    }
    const int32_t id = KVGetInt32(args, 0);
    // A negative id is not looked up at all and ends in the same "could not find" line as an id
    // without an instance.
    CInstance* instance = id >= 0 ? Script_FindInstance(id) : nullptr;
    if (instance == nullptr) {
        DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    if (instance->skeleton == nullptr) {
        DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The sprite comes from the instance found above, not from the arguments. Having a skeleton
    // pointer is not enough: the sprite it shows now must be a skeleton sprite too, since that
    // sprite does the drawing.
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    if (!IsSkeletonSprite(sprite)) {
        return;
    }
    sprite->skeleton->DrawInstanceCopy(instance->skeleton, KVGetString(args, 1), KVGetString(args, 2),
                                       KVGetFloat(args, 3), KVGetFloat(args, 4), KVGetFloat(args, 5),
                                       KVGetFloat(args, 6), KVGetFloat(args, 7), KVGetFloat(args, 8),
                                       static_cast<uint32_t>(KVGetInt32(args, 9)), KVGetFloat(args, 10));
}

BUILTIN_FUNCTION(F_DrawSkeletonCollision)
{
    result = RValue_MakeReal(-1.0);
    // Nine arguments are enough here because only one name is read and no value follows the colour
    // at index 8.
    if (!Given(argc, 9)) {
        return;
    }
    CSprite* sprite = SpriteArgument(args, 0);
    if (IsSkeletonSprite(sprite)) {
        sprite->skeleton->DrawCollision(KVGetString(args, 1), KVGetFloat(args, 2), KVGetFloat(args, 3),
                                        KVGetFloat(args, 4), KVGetFloat(args, 5), KVGetFloat(args, 6),
                                        KVGetFloat(args, 7), static_cast<uint32_t>(KVGetInt32(args, 8)), sprite);
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationList)
{
    result = RValue_MakeReal(-1.0);
    ListOfSprite(args, argc, "skeleton_animation_list: Sprite is not a Skeleton", &CSkeletonSprite::ListAnimations);
}

BUILTIN_FUNCTION(F_SkeletonSkinList)
{
    result = RValue_MakeReal(-1.0);
    ListOfSprite(args, argc, "skeleton_skin_list: Sprite is not a Skeleton", &CSkeletonSprite::ListSkins);
}

BUILTIN_FUNCTION(F_SkeletonBoneList)
{
    result = RValue_MakeReal(-1.0);
    ListOfSprite(args, argc, "skeleton_bone_list: Sprite is not a Skeleton", &CSkeletonSprite::ListBones);
}

BUILTIN_FUNCTION(F_SkeletonSlotList)
{
    result = RValue_MakeReal(-1.0);
    ListOfSprite(args, argc, "skeleton_slot_list: Sprite is not a Skeleton", &CSkeletonSprite::ListSlots);
}

BUILTIN_FUNCTION(F_SkeletonSlotData)
{
    result = RValue_MakeReal(-1.0);
    ListOfSprite(args, argc, "skeleton_slot_map: Sprite is not a Skeleton", &CSkeletonSprite::ListSlotData);
    result = RValue_MakeReal(1.0);
}

BUILTIN_FUNCTION(F_SkeletonSlotDataInstance)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 1)) {
        return;
    }
    // The result becomes 1 only when the list exists and was handed to the skeleton; a bad index
    // leaves -1 after ListArgument's error.
    if (CDS_List* list = ListArgument(args, 0)) {
        skeleton->ListSlotStates(list);
        result = RValue_MakeReal(1.0);
    }
}

BUILTIN_FUNCTION(F_SkeletonSlotColourSet)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 3)) {
        const char* slot = KVGetString(args, 0);
        // Colour and alpha are two separate calls on the same slot name, and both values are
        // required from the script.
        skeleton->SetSlotColour(slot, static_cast<uint32_t>(KVGetInt32(args, 1)));
        skeleton->SetSlotAlpha(slot, KVGetFloat(args, 2));
        result = RValue_MakeReal(1.0);
    }
}

BUILTIN_FUNCTION(F_SkeletonSlotColourGet)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        // The packed colour read unsigned: a missing slot's -1 reads as white does.
        const uint32_t packed = static_cast<uint32_t>(skeleton->GetSlotColour(KVGetString(args, 0)));
        // The double holds the full unsigned range exactly, so a returned -1 becomes 4294967295
        // here. A result of -1 therefore means only that there was no skeleton or no slot
        // argument.
        result = RValue_MakeReal(static_cast<double>(packed));
    }
}

BUILTIN_FUNCTION(F_SkeletonSlotAlphaGet)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        result = RValue_MakeReal(skeleton->GetSlotAlpha(KVGetString(args, 0)));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationGetFrame)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        // The skeleton is updated for the instance before the frame is read, so the answer
        // includes what this update changes. F_SkeletonAnimationIsFinished and
        // F_SkeletonAnimationGetPosition keep the same order.
        skeleton->UpdateForInstance(self);
        result = RValue_MakeReal(skeleton->GetTrackFrame(KVGetInt32(args, 0)));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationSetFrame)
{
    result = RValue_MakeReal(0.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 2)) {
        // The frame is passed on as given, without a range check here. The result is 0 in every
        // case.
        skeleton->SetTrackFrame(KVGetInt32(args, 0), KVGetFloat(args, 1));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationIsLooping)
{
    result = RValue_MakeBool(false);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        result = RValue_MakeBool(skeleton->IsTrackLooping(KVGetInt32(args, 0)));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationIsFinished)
{
    result = RValue_MakeBool(false);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton != nullptr && Given(argc, 1)) {
        skeleton->UpdateForInstance(self);
        result = RValue_MakeBool(skeleton->IsTrackFinished(KVGetInt32(args, 0)));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationGetPosition)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 1)) {
        return;
    }
    const int32_t track = KVGetInt32(args, 0);
    // The update has to come before the reads of length and frame, so that both describe the same
    // moment.
    skeleton->UpdateForInstance(self);
    const int32_t length = WholeFrames(skeleton->GetAnimationFrameCount(nullptr, track));
    const int32_t frame = WholeFrames(skeleton->GetTrackFrame(track));
    // An animation of zero whole frames keeps the answer -1 and avoids the division by zero.
    if (length != 0) {
        // The cast makes this a real division. Frame 10 of 40 gives 0.25, while integer division
        // would give 0. The result is then held between 0 and 1.
        const double position = static_cast<double>(frame) / length;
        result = RValue_MakeReal(position < 0.0 ? 0.0 : (position > 1.0 ? 1.0 : position));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationSetPosition)
{
    result = RValue_MakeReal(0.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 2)) {
        return;
    }
    const int32_t track = KVGetInt32(args, 0);
    double position = KVGetFloat(args, 1);
    // Only the fractional part counts, so whole turns drop out: 1.25 becomes 0.25 and 1.0 becomes
    // 0. For negative input trunc leaves a negative fraction, which the next step lifts: -0.25
    // becomes 0.75, a quarter back from the end.
    position -= std::trunc(position);
    if (position < 0.0) {
        position += 1.0;
    }
    const int32_t length = WholeFrames(skeleton->GetAnimationFrameCount(nullptr, track));
    if (length != 0) {
        // With 40 frames, position 0.25 gives frame 10 and 0.75 gives frame 30.
        int32_t frame = static_cast<int32_t>(std::trunc(length * position));
        // The upper limit matters for tiny negative positions: adding 1.0 can round to exactly
        // 1.0, which would give frame 40 of 40. The clamp keeps it at 39, the last valid frame.
        frame = frame < 0 ? 0 : (frame > length - 1 ? length - 1 : frame);
        skeleton->SetTrackFrame(track, static_cast<float>(frame));
    }
}

BUILTIN_FUNCTION(F_SkeletonAnimationGetEventFrames)
{
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    std::vector<float> frames;
    if (skeleton != nullptr && Given(argc, 2)) {
        frames = skeleton->GetEventFrames(KVGetString(args, 0), KVGetString(args, 1));
    }
    // The script receives an array in each case. With no skeleton, too few arguments or no
    // matching events it holds the single number -1, so the first element has to be tested before
    // it is used as a frame.
    if (frames.empty()) {
        Array_CreateReals(&result, 1, -1.0);
        return;
    }
    // The frames are widened to double because Array_CreateMixed takes doubles.
    const std::vector<double> numbers(frames.begin(), frames.end());
    Array_CreateMixed(result, static_cast<int32_t>(numbers.size()), numbers.data(), nullptr);
}

BUILTIN_FUNCTION(F_SkeletonGetMinmax)
{
    // The order is left, top, right, bottom. The four zeros are the answer when there is no
    // skeleton or it reports no bounds.
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    if (skeleton != nullptr && skeleton->GetBounds(&minX, &minY, &maxX, &maxY)) {
        // The skeleton's bounds are relative to the instance, so its position is added to each
        // corner. A minX of -16 on an instance at x 100 gives 84.
        box[0] = minX + self->x;
        box[1] = minY + self->y;
        box[2] = maxX + self->x;
        box[3] = maxY + self->y;
    }
    Array_CreateMixed(result, 4, box, nullptr);
}

BUILTIN_FUNCTION(F_SkeletonGetNumBounds)
{
    result = RValue_MakeReal(0.0);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self)) {
        result = RValue_MakeReal(skeleton->GetBoundsCount());
    }
}

BUILTIN_FUNCTION(F_SkeletonGetBounds)
{
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    const char* name = nullptr;
    int32_t count = 0;
    const float* points = nullptr;
    // The count, name and points are filled only if the polygon exists. Otherwise the script gets
    // the two-element form: a count of 0 and an empty name.
    if (skeleton == nullptr || !Given(argc, 1) || !skeleton->GetBoundsPolygon(KVGetInt32(args, 0), &name, &count, &points)) {
        const double numbers[2] = {0.0, 0.0};
        const char* const texts[2] = {nullptr, ""};
        Array_CreateMixed(result, 2, numbers, texts);
        return;
    }
    // The layout is the point count, the name, then x and y for each point. Three points need 2 +
    // 2 * 3 = 8 elements. Both vectors must have the same length, because one size is passed for
    // the two of them.
    std::vector<double> numbers(2 + 2 * static_cast<size_t>(count), 0.0);
    std::vector<const char*> texts(numbers.size(), nullptr);
    numbers[0] = count;
    texts[1] = name != nullptr ? name : "";
    for (int32_t i = 0; i < count; ++i) {
        // Point i lands at elements 2 + 2i and 3 + 2i, moved by the instance's position. For i = 1
        // these are elements 4 and 5, taken from points[2] and points[3].
        numbers[2 + 2 * i] = points[2 * i] + self->x;
        numbers[3 + 2 * i] = points[2 * i + 1] + self->y;
    }
    Array_CreateMixed(result, static_cast<int32_t>(numbers.size()), numbers.data(), texts.data());
}

BUILTIN_FUNCTION(F_SkeletonFindSlot)
{
    result = RValue_MakeReal(-1.0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr || !Given(argc, 3)) {
        return;
    }
    // The list is checked before the result is turned into an array, so a bad list leaves the
    // answer at -1.
    CDS_List* list = ListArgument(args, 2);
    if (list == nullptr) {
        return;
    }
    // The answer is the list; the result is an empty array.
    Script_ReturnNewArray(result, 0);
    SpriteSkeleton_FindSlotAt(Sprite_Get(self->spriteIndex), self, KVGetFloat(args, 0), KVGetFloat(args, 1), list);
}
