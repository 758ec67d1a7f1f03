// The sprite information built-ins: where a frame lies in its texture, which texture it uses, the sprite as one struct and the convex hull of its pixels.
#include "Files/Builtins/SpriteInfoBuiltins.h"

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Sprite/TextureGroupDef.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Sequence/CMessageEventKey.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sequence/CSpriteFramesTrackKey.h"
#include "Files/Sequence/Keyframe.h"
#include "Files/Sprite/SpriteFrames.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// Answers script queries about one sprite by turning its stored data into script values. The
// built-ins read their arguments, look the sprite up and hand it to helpers that compute numbers
// or fill script objects. The hull is built as a chain: candidate points per pixel row, a Graham
// scan, then an optional reduction to a point limit. The info struct is filled section by section
// through key ids cached in globals, which must be interned before a helper asks for one.
const uint32_t kSpriteTag = Asset_RefTag(ASSET_TYPE_SPRITE);
constexpr char kNoSprite[] = "Trying to get texture from non-existing sprite.";
// The UV array of nothing: the whole texture, no offset, unscaled.
constexpr double kDefaultUVs[8] = {0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0};

// The sprite argument, bounded by the table; null (with the message) for a deleted one.
CSprite* SpriteOrError(RValue* args)
{
    const int32_t index = KVGetRef(args, 0, kSpriteTag, Sprite_SlotCount(), nullptr, false, false);
    CSprite* sprite = Sprite_Get(index);
    // The message is raised here, so callers only have to test for null and return.
    if (sprite == nullptr) {
        VM_Error(kNoSprite);
    }
    return sprite;
}

int32_t Subimage(RValue* args)
{
    // Truncation goes towards zero, so 2.9 gives 2 and -0.5 gives 0. Only arguments of -1 or below
    // therefore count as negative in sprite_get_uvs.
    return static_cast<int32_t>(std::trunc(KVGetFloat(args, 1)));
}

// The pivot's angle: above every atan2f result, so the pivot sorts first.
constexpr float kPivotAngle = 8.0f;
// The angle of a candidate on the pivot's own row: below every atan2f result, so it sorts last.
constexpr float kPivotRowAngle = -6.2831855f;

// Bottom row first: per row with opaque pixels its rightmost (when it differs) then its leftmost.
std::vector<HullPoint> HullCandidates(const CSprite& sprite, const CBitmap32& bitmap)
{
    // At most two points per row are enough, because opaque pixels between the outermost two of a
    // row can never be corners of the hull.
    std::vector<HullPoint> points;
    const uint32_t* pixels = bitmap.GetPixels();
    const int32_t width = bitmap.GetWidth();
    if (pixels == nullptr || width <= 0 || bitmap.GetHeight() <= 0) {
        return points;
    }
    // The box clipped to the bitmap: a manual box may reach past the pixels.
    const float left = std::max(sprite.bbox[0], 0.0f);
    // The box edges are inclusive, hence width - 1 and height - 1 below. With a bitmap 32 pixels
    // wide and a box whose right edge is 40, the scan ends at column 31. A box wholly outside the
    // bitmap makes the loops run zero times and leaves the list empty.
    const float top = std::max(sprite.bbox[1], 0.0f);
    const float right = std::min(sprite.bbox[2], static_cast<float>(width - 1));
    const float bottom = std::min(sprite.bbox[3], static_cast<float>(bitmap.GetHeight() - 1));
    // Rows run from the bottom up because GrahamScan takes the first point as its pivot and relies
    // on no other point lying below it.
    for (int32_t y = static_cast<int32_t>(bottom); static_cast<float>(y) >= top; --y) {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = static_cast<int32_t>(left); static_cast<float>(x) <= right; ++x) {
            // The top byte of a pixel is its alpha, so even the faintest pixel counts as opaque.
            if ((pixels[static_cast<size_t>(y) * width + x] >> 24) != 0) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first < 0) {
            continue;
        }
        // A row with a single opaque pixel adds one point, not the same point twice. The rightmost
        // goes in first, which makes the pivot the rightmost opaque pixel of the lowest row that
        // has one.
        if (last != first) {
            points.push_back({static_cast<float>(last), static_cast<float>(y), 0.0f});
        }
        points.push_back({static_cast<float>(first), static_cast<float>(y), 0.0f});
    }
    return points;
}

// Graham scan over the candidates sorted by angle about the first; collinear points are dropped.
std::vector<HullPoint> GrahamScan(std::vector<HullPoint> points)
{
    // The list must not be empty; Sprite_GetConvexHull checks that first. The pivot is copied
    // because the sort below moves the elements.
    const HullPoint pivot = points[0];
    points[0].angle = kPivotAngle;
    for (size_t i = 1; i < points.size(); ++i) {
        // The other points lie above the pivot, where y is smaller, so atan2 gives them angles
        // between -pi and 0. A point left of the pivot on its own row would get +pi and sort near
        // the front, though it has to close the outline, so it takes the fixed low angle instead.
        points[i].angle =
            points[i].y == pivot.y ? kPivotRowAngle : std::atan2(points[i].y - pivot.y, points[i].x - pivot.x);
    }
    // Stable: of several candidates on one ray the first found (the farthest) stays ahead.
    std::stable_sort(points.begin(), points.end(), [](const HullPoint& a, const HullPoint& b) { return a.angle > b.angle; });
    std::vector<HullPoint> hull;
    // Points arrive in descending angle: right of the pivot, then up, then left. For a solid 3 by
    // 3 block at 0 to 2 the sorted order is (2,2), (2,1), (2,0), (0,0), (0,1), (0,2). The scan
    // drops (2,1) and (0,1), which lie on straight sides, and returns the four corners.
    for (const HullPoint& p : points) {
        while (hull.size() >= 2) {
            const HullPoint& h1 = hull[hull.size() - 1];
            const HullPoint& h2 = hull[hull.size() - 2];
            // The cross product of the last edge and the step to p is negative for a proper
            // corner. From (2,2) over (2,0) to (0,0) it is 0 * 0 - (-2) * (-2) = -4, so (2,0)
            // stays. Zero means a straight line and a positive value a dent; both remove the last
            // point, and the test repeats with the one before it.
            if ((h1.x - h2.x) * (p.y - h1.y) - (h1.y - h2.y) * (p.x - h1.x) < 0.0f) {
                break;
            }
            hull.pop_back();
        }
        hull.push_back(p);
    }
    return hull;
}

// Edge i runs from point i to the next, and the last one wraps round to point 0. The length stays
// squared because it is only compared with other squared lengths, which saves a square root.
float EdgeLength2(const std::vector<HullPoint>& hull, size_t i)
{
    const HullPoint& a = hull[i];
    const HullPoint& b = hull[(i + 1) % hull.size()];
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

// Merges the shortest edge (the first of equals) into its midpoint until at most maximum points remain.
void ReduceHull(std::vector<HullPoint>& hull, size_t maximum)
{
    // lengths[i] belongs to the edge that starts at hull[i], so both vectors must lose the same
    // index at each step.
    std::vector<float> lengths(hull.size());
    for (size_t i = 0; i < hull.size(); ++i) {
        lengths[i] = EdgeLength2(hull, i);
    }
    while (hull.size() > maximum) {
        const size_t n = hull.size();
        const size_t i = static_cast<size_t>(std::min_element(lengths.begin(), lengths.end()) - lengths.begin());
        const size_t j = (i + 1) % n;
        hull[i].x = (hull[i].x + hull[j].x) * 0.5f;
        hull[i].y = (hull[i].y + hull[j].y) * 0.5f;
        hull.erase(hull.begin() + static_cast<std::ptrdiff_t>(j));
        lengths.erase(lengths.begin() + static_cast<std::ptrdiff_t>(j));
        // Erasing index 0 shifts every later point down by one. With four points and the shortest
        // edge from 3 to 0, the midpoint is written to index 3, point 0 goes, and the midpoint
        // ends up at index 2, the new last one. In the other cases j comes after i, so i stays
        // put.
        const size_t merged = j == 0 ? hull.size() - 1 : i;
        const size_t count = hull.size();
        // Only the two edges that touch the merged point have changed, so only these are measured
        // again.
        lengths[merged] = EdgeLength2(hull, merged);
        const size_t before = (merged + count - 1) % count;
        lengths[before] = EdgeLength2(hull, before);
    }
}

}  // namespace

void Sprite_GetConvexHull(std::vector<HullPoint>& out, int32_t spriteIndex, int32_t maximumPoints, int32_t frame)
{
    // The output is cleared before any check, so each early return leaves an empty hull and never
    // the caller's old points. The frame is not wrapped here: one outside 0 to frameCount - 1
    // gives an empty hull.
    out.clear();
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr || sprite->kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= sprite->frameCount) {
        return;
    }
    // The pixels may not have been unpacked yet, so they are generated on first need. The bitmap
    // checks come after this because they have to judge the state it leaves behind.
    if (sprite->bitmapCount == 0) {
        Sprite_GenerateBitmaps(*sprite);
    }
    if (frame >= sprite->bitmapCount || sprite->bitmaps == nullptr || sprite->bitmaps[frame] == nullptr) {
        return;
    }
    std::vector<HullPoint> candidates = HullCandidates(*sprite, *sprite->bitmaps[frame]);
    if (candidates.empty()) {
        return;
    }
    out = GrahamScan(std::move(candidates));
    // A limit below 1 means no limit, which also keeps ReduceHull's precondition.
    if (maximumPoints >= 1 && out.size() > static_cast<size_t>(maximumPoints)) {
        ReduceHull(out, static_cast<size_t>(maximumPoints));
    }
}

// The eight numbers are left, top, right and bottom in texture coordinates, the x and y offset in
// pixels, then the share of the original width and height that the cropped frame keeps. Without an
// entry or a texture the default array is returned.
void Sprite_MakeUVArray(RValue& result, const TPageEntry* entry)
{
    const CTexture* texture =
        entry != nullptr ? GR_Texture_Get(entry->texture, true, false, false, true) : nullptr;
    if (texture == nullptr) {
        Array_CreateMixed(result, 8, kDefaultUVs, nullptr);
        return;
    }
    // The page's sides as the record keeps their reciprocals, products in single precision.
    const float u = texture->texelWidth;
    const float v = texture->texelHeight;
    // On a page 1024 wide, an entry at x 256 with width 128 gives 0.25 and 0.375. A crop width of
    // 96 out of an original 128 gives 0.75; the cast to double keeps that division from being done
    // in integers.
    const double uvs[8] = {static_cast<float>(entry->x) * u,
                           static_cast<float>(entry->y) * v,
                           static_cast<float>(entry->x + entry->width) * u,
                           static_cast<float>(entry->y + entry->height) * v,
                           static_cast<double>(entry->xOffset),
                           static_cast<double>(entry->yOffset),
                           static_cast<double>(entry->cropWidth) / entry->originalWidth,
                           static_cast<double>(entry->cropHeight) / entry->originalHeight};
    Array_CreateMixed(result, 8, uvs, nullptr);
}

BUILTIN_FUNCTION(F_SpriteGetUvs)
{
    int32_t subimage = Subimage(args);
    // A negative index asks for the frame the calling instance currently shows, so self must be an
    // instance. This is settled before the sprite argument is looked at.
    if (subimage < 0) {
        if (self == nullptr || self->kind != OBJECT_KIND_INSTANCE) {
            VM_Error("sprite_get_uvs() can only be called with a negative index from an instance\n");
            return;
        }
        subimage = static_cast<int32_t>(std::floor(self->GetImageIndexForDraw()));
    }
    const CSprite* sprite = SpriteOrError(args);
    if (sprite == nullptr) {
        return;
    }
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        VM_Error("sprite_get_uvs: not supported for non-bitmap sprites");
        return;
    }
    // A sprite without frames has no entry (no wrapping by zero).
    const TPageEntry* entry = nullptr;
    if (sprite->frameCount > 0 && sprite->tpes != nullptr) {
        // The remainder keeps the sign of its left side in C++, so a negative one is moved up by
        // the frame count. With 4 frames, 5 becomes frame 1 and -1 becomes frame 3.
        int32_t frame = subimage % sprite->frameCount;
        frame += frame < 0 ? sprite->frameCount : 0;
        entry = sprite->tpes[frame];
    }
    Sprite_MakeUVArray(result, entry);
}

BUILTIN_FUNCTION(F_SpriteGetTexture)
{
    const int32_t subimage = Subimage(args);
    const CSprite* sprite = SpriteOrError(args);
    if (sprite == nullptr) {
        return;
    }
    if (sprite->kind == SPRITE_KIND_SWF || sprite->kind == SPRITE_KIND_SVG) {
        // The answer is set before the error is raised, so result already holds -1 when VM_Error
        // runs.
        result = RValue_MakeReal(-1.0);
        VM_Error("sprite_get_texture: not supported for vector sprites");
        return;
    }
    if (sprite->kind == SPRITE_KIND_SKELETON) {
        result = RValue_MakeReal(-1.0);
        VM_Error("sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    // The 64-bit number can carry a pointer. If the sprite has texture-page entries and the number
    // is not -1, it is read as a TPageEntry pointer; otherwise it goes back to the script as a
    // plain pointer value, -1 included.
    const int64_t value = sprite->GetTexture(subimage);
    if (value != -1 && sprite->tpes != nullptr) {
        result = GR_TPE_ToValue(reinterpret_cast<TPageEntry*>(static_cast<intptr_t>(value)));
        return;
    }
    result = RValue_MakePtr(reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

BUILTIN_FUNCTION(F_SpriteGetConvexHull)
{
    if (argc < 1 || argc > 3) {
        VM_Error("sprite_get_convex_hull takes 1,2 or 3 parameters, called with %d\n", argc);
        return;
    }
    // The index is not bounded by the sprite table here. Sprite_GetConvexHull does its own lookup,
    // and a sprite it does not find yields an empty array.
    const int32_t sprite = KVGetRefUnbounded(args, 0, kSpriteTag, nullptr, false, false);
    // Missing and undefined arguments are treated alike, so a script can pass undefined as the
    // limit and still choose a frame. The defaults are no limit and frame 0.
    const int32_t maximum = argc >= 2 && args[1].Kind() != KIND_UNDEFINED ? KVGetInt32(args, 1) : -1;
    const int32_t subimage = argc >= 3 && args[2].Kind() != KIND_UNDEFINED ? KVGetInt32(args, 2) : 0;
    std::vector<HullPoint> hull;
    Sprite_GetConvexHull(hull, sprite, maximum, subimage);
    // The array is flat, x then y for each point, so a hull of 4 points gives 8 numbers. An empty
    // hull gives a count of 0.
    std::vector<double> numbers;
    numbers.reserve(hull.size() * 2);
    for (const HullPoint& p : hull) {
        numbers.push_back(p.x);
        numbers.push_back(p.y);
    }
    Array_CreateMixed(result, static_cast<int32_t>(numbers.size()), numbers.data(), nullptr);
}

namespace {

// The keys of sprite_get_info beside those it shares with the texture-group definitions.
enum InfoKey : int32_t {
    IK_TRANSPARENT, IK_SMOOTH, IK_PRELOAD, IK_TYPE, IK_NAME, IK_NUM_SUBIMAGES, IK_USE_MASK, IK_NUM_MASKS,
    IK_NUM_ATLAS, IK_ATLAS_TEXTURES, IK_PREMULTIPLIED, IK_ANIMATION_NAMES, IK_SKIN_NAMES, IK_BONES, IK_SLOTS,
    IK_PARENT, IK_INDEX, IK_LENGTH, IK_ROTATION, IK_SCALE_X, IK_SCALE_Y, IK_SHEAR_X, IK_SHEAR_Y,
    IK_TRANSFORM_MODE, IK_BONE, IK_ATTACHMENT, IK_RED, IK_GREEN, IK_BLUE, IK_ALPHA, IK_BLEND_MODE, IK_DARK_RED,
    IK_DARK_GREEN, IK_DARK_BLUE, IK_DARK_ALPHA, IK_ATTACHMENTS, IK_COUNT,
};
constexpr const char* kInfoKeyNames[IK_COUNT] = {
    "transparent", "smooth", "preload", "type", "name", "num_subimages", "use_mask", "num_masks", "num_atlas",
    "atlas_textures", "premultiplied", "animation_names", "skin_names", "bones", "slots", "parent", "index",
    "length", "rotation", "scale_x", "scale_y", "shear_x", "shear_y", "transform_mode", "bone", "attachment", "red",
    "green", "blue", "alpha", "blend_mode", "dark_red", "dark_green", "dark_blue", "dark_alpha", "attachments",
};
// Filled by InternInfoKeys; until then each entry is 0 and does not name a key.
int32_t g_InfoKeyIds[IK_COUNT] = {};
bool g_InfoKeysInterned = false;

void InternInfoKeys()
{
    // Runs before the early return below, so the shared texture-group keys are refreshed whether
    // or not this table needs it.
    TextureGroupDef_InternKeys();
    // The ids stay valid until the variable names are reset (a restart): then the first key is unknown again.
    if (g_InfoKeysInterned && Code_Variable_FindAny(nullptr, kInfoKeyNames[0]) == g_InfoKeyIds[0]) {
        return;
    }
    for (int32_t k = 0; k < IK_COUNT; ++k) {
        g_InfoKeyIds[k] = Code_Variable_FindOrAdd(nullptr, kInfoKeyNames[k]);
    }
    g_InfoKeysInterned = true;
}

int32_t Id(InfoKey key)
{
    return g_InfoKeyIds[key];
}

int32_t Id(TextureGroupKey key)
{
    return TextureGroupDef_KeyId(key);
}

// A list whose value starts as the number 0 and becomes an array with its first element: an empty
// list stays the number 0.
class InfoList {
public:
    // Takes the element over: it is freed after being pushed, so the caller must not use or free
    // it again.
    void Push(RValue& element)
    {
        if (m_value.Kind() != KIND_ARRAY) {
            RValue_SetNewArray(&m_value, GC_GetContextOrGlobal());
        }
        Script_ArrayPush(m_value, element);
        RValue_Free(&element);
    }
    // Stores the list under the key and lets it go.
    void TakeInto(KVObjectBase* object, int32_t id)
    {
        object->AddValueById(id, &m_value);
        RValue_Free(&m_value);
        // Back to the number 0, so the list could be filled again from empty.
        m_value = RValue_MakeReal(0.0);
    }

private:
    RValue m_value = RValue_MakeReal(0.0);
};

void PushString(InfoList& list, const char* text)
{
    // A null text becomes an empty string, so the list keeps one entry per source item and its
    // indices stay aligned.
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text != nullptr ? text : "");
    list.Push(value);
}

void AddText(KVObjectBase* object, int32_t id, const char* text)
{
    object->AddStringById(id, text != nullptr ? text : "");
}

void AddBone(InfoList& bones, const spBoneData* bone)
{
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* s = Script_ReturnNewStruct(holder);
    // The parent is given by name and not as a nested struct. A root bone still gets the key, with
    // undefined as its value.
    if (bone->parent != nullptr) {
        AddText(s, Id(IK_PARENT), bone->parent->name);
    } else {
        const RValue none = RValue_MakeUndefined();
        s->AddValueById(Id(IK_PARENT), &none);
    }
    AddText(s, Id(IK_NAME), bone->name);
    s->AddIntById(Id(IK_INDEX), bone->index);
    s->AddRealById(Id(IK_LENGTH), bone->length);
    s->AddRealById(Id(TGKEY_X), bone->x);
    s->AddRealById(Id(TGKEY_Y), bone->y);
    s->AddRealById(Id(IK_ROTATION), bone->rotation);
    s->AddRealById(Id(IK_SCALE_X), bone->scaleX);
    s->AddRealById(Id(IK_SCALE_Y), bone->scaleY);
    s->AddRealById(Id(IK_SHEAR_X), bone->shearX);
    s->AddRealById(Id(IK_SHEAR_Y), bone->shearY);
    s->AddIntById(Id(IK_TRANSFORM_MODE), static_cast<int64_t>(bone->transformMode));
    bones.Push(holder);
}

void AddSlot(InfoList& slots, const CSkeletonSprite& skeleton, const spSlotData* slot)
{
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* s = Script_ReturnNewStruct(holder);
    AddText(s, Id(IK_NAME), slot->name);
    s->AddIntById(Id(IK_INDEX), slot->index);
    // The bone name is a display text here, so a slot without a bone says "(none)" and does not
    // hold undefined.
    AddText(s, Id(IK_BONE), slot->boneData != nullptr ? slot->boneData->name : "(none)");
    AddText(s, Id(IK_ATTACHMENT), slot->attachmentName);
    s->AddRealById(Id(IK_RED), slot->color.r);
    s->AddRealById(Id(IK_GREEN), slot->color.g);
    s->AddRealById(Id(IK_BLUE), slot->color.b);
    s->AddRealById(Id(IK_ALPHA), slot->color.a);
    s->AddIntById(Id(IK_BLEND_MODE), static_cast<int64_t>(slot->blendMode));
    // The dark tint is optional. Without one the four dark keys are left out entirely, so a script
    // has to test that they exist before reading them.
    if (slot->darkColor != nullptr) {
        s->AddRealById(Id(IK_DARK_RED), slot->darkColor->r);
        s->AddRealById(Id(IK_DARK_GREEN), slot->darkColor->g);
        s->AddRealById(Id(IK_DARK_BLUE), slot->darkColor->b);
        s->AddRealById(Id(IK_DARK_ALPHA), slot->darkColor->a);
    }
    // Always an array, empty when no skin has an attachment for the slot.
    RValue names = RValue_MakeUndefined();
    RValue_SetNewArray(&names, GC_GetContextOrGlobal());
    for (const std::string& name : skeleton.GetSlotAttachmentNames(slot->name)) {
        RValue text = RValue_MakeUndefined();
        RValue_SetString(&text, name.c_str());
        Script_ArrayPush(names, text);
        RValue_Free(&text);
    }
    s->AddValueById(Id(IK_ATTACHMENTS), &names);
    RValue_Free(&names);
    slots.Push(holder);
}

void AddSkeletonKeys(KVObjectBase* info, const CSkeletonSprite& skeleton)
{
    const int32_t pages = skeleton.GetAtlasPageCount();
    info->AddIntById(Id(IK_NUM_ATLAS), pages);
    InfoList textures;
    for (int32_t i = 0; i < pages; ++i) {
        RValue texture = RValue_MakeReal(skeleton.GetAtlasPageTexture(i));
        textures.Push(texture);
    }
    textures.TakeInto(info, Id(IK_ATLAS_TEXTURES));
    info->AddBoolById(Id(IK_PREMULTIPLIED), skeleton.IsPremultiplied());
    const spSkeletonData* data = skeleton.skeletonData;
    // The atlas keys above are written even without skeleton data; the animation, skin, bone and
    // slot keys are then absent from the struct.
    if (data == nullptr) {
        return;
    }
    InfoList animations;
    for (int32_t i = 0; i < data->animationsCount; ++i) PushString(animations, data->animations[i]->name);
    animations.TakeInto(info, Id(IK_ANIMATION_NAMES));
    InfoList skins;
    for (int32_t i = 0; i < data->skinsCount; ++i) PushString(skins, data->skins[i]->name);
    skins.TakeInto(info, Id(IK_SKIN_NAMES));
    InfoList bones;
    for (int32_t i = 0; i < data->bonesCount; ++i) AddBone(bones, data->bones[i]);
    bones.TakeInto(info, Id(IK_BONES));
    InfoList slots;
    for (int32_t i = 0; i < data->slotsCount; ++i) AddSlot(slots, skeleton, data->slots[i]);
    slots.TakeInto(info, Id(IK_SLOTS));
}

// One struct per frame with its texture-page entry; a frame without an entry holds zeros.
void AddFrames(KVObjectBase* info, const CSprite& sprite, int32_t count)
{
    InfoList frames;
    for (int32_t i = 0; i < count; ++i) {
        const TPageEntry none{};
        // The stand-by entry is declared in the same loop pass, so the reference stays valid until
        // the struct is filled.
        const TPageEntry& e = sprite.tpes != nullptr && sprite.tpes[i] != nullptr ? *sprite.tpes[i] : none;
        RValue holder = RValue_MakeUndefined();
        KVObjectBase* s = Script_ReturnNewStruct(holder);
        const std::pair<TextureGroupKey, int64_t> fields[] = {
            {TGKEY_X, e.x}, {TGKEY_Y, e.y}, {TGKEY_W, e.width}, {TGKEY_H, e.height}, {TGKEY_X_OFFSET, e.xOffset},
            {TGKEY_Y_OFFSET, e.yOffset}, {TGKEY_CROP_WIDTH, e.cropWidth}, {TGKEY_CROP_HEIGHT, e.cropHeight},
            {TGKEY_ORIGINAL_WIDTH, e.originalWidth}, {TGKEY_ORIGINAL_HEIGHT, e.originalHeight},
            {TGKEY_TEXTURE, e.texture},
        };
        for (const auto& [key, value] : fields) s->AddIntById(Id(key), value);
        frames.Push(holder);
    }
    frames.TakeInto(info, Id(TGKEY_FRAMES));
}

// A keyframe's key data: that of the first entry of its channel map.
void AddMessages(KVObjectBase* info, const CSequence* sequence)
{
    const RValue none = RValue_MakeUndefined();
    const CKeyFrameStore<CMessageEventKey>* store = sequence != nullptr ? sequence->messageEventKeyframes : nullptr;
    // Scripts can tell three results apart: undefined when there is no message store, the number 0
    // when the store holds no events, and otherwise an array.
    if (store == nullptr) {
        info->AddValueById(Id(TGKEY_MESSAGES), &none);
        return;
    }
    InfoList messages;
    for (int32_t k = 0; k < store->GetCount(); ++k) {
        const Keyframe<CMessageEventKey>* keyframe = store->At(k);
        const CMessageEventKey* key = keyframe != nullptr ? keyframe->GetFirstChannel() : nullptr;
        // Each event gets a struct of its own, so a keyframe at frame 5 with two events yields two
        // structs that both say frame 5. A keyframe without key data is skipped by the loop
        // condition.
        for (int32_t e = 0; key != nullptr && e < key->eventCount; ++e) {
            RValue holder = RValue_MakeUndefined();
            KVObjectBase* s = Script_ReturnNewStruct(holder);
            s->AddRealById(Id(TGKEY_FRAME), keyframe->frame);
            AddText(s, Id(TGKEY_MESSAGE), key->events[e]);
            messages.Push(holder);
        }
    }
    messages.TakeInto(info, Id(TGKEY_MESSAGES));
}

void AddFrameInfo(KVObjectBase* info, const CSequence* sequence)
{
    // Only the first track of the sequence is examined. With no track the key holds undefined; a
    // first track of another type leaves the list empty, so the key holds the number 0.
    CSequenceBaseTrack* track = sequence != nullptr ? sequence->firstTrack : nullptr;
    if (track == nullptr) {
        const RValue none = RValue_MakeUndefined();
        info->AddValueById(Id(TGKEY_FRAME_INFO), &none);
        return;
    }
    InfoList frames;
    // Only a sprite-frames track's key data carries an image index.
    auto* framesTrack = track->type == SEQUENCE_TRACK_SPRITE_FRAMES ? static_cast<CSequenceSpriteFramesTrack*>(track)
                                                                     : nullptr;
    const CSequenceSpriteFramesTrack::Store* store = framesTrack != nullptr ? framesTrack->FramesStore() : nullptr;
    for (int32_t k = 0; store != nullptr && k < store->GetCount(); ++k) {
        const Keyframe<CSpriteFramesTrackKey>* keyframe = store->At(k);
        const CSpriteFramesTrackKey* key = keyframe != nullptr ? keyframe->GetFirstChannel() : nullptr;
        // Without key data there is no image index to report, so the keyframe is left out and the
        // array can be shorter than the store.
        if (key == nullptr) {
            continue;
        }
        RValue holder = RValue_MakeUndefined();
        KVObjectBase* s = Script_ReturnNewStruct(holder);
        s->AddRealById(Id(TGKEY_FRAME), keyframe->frame);
        s->AddRealById(Id(TGKEY_DURATION), keyframe->length);
        s->AddIntById(Id(TGKEY_IMAGE_INDEX), key->imageIndex);
        frames.Push(holder);
    }
    frames.TakeInto(info, Id(TGKEY_FRAME_INFO));
}

// Frames whose first entry is missing are not loaded yet: none are reported.
int32_t ReportedFrames(const CSprite& sprite)
{
    // Only the first entry decides. Gaps further along still count as frames, and AddFrames writes
    // them as zeros. Sprites that are not bitmaps report their frame count unchanged.
    const bool unloaded = sprite.kind == SPRITE_KIND_BITMAP && sprite.frameCount > 0 &&
                          (sprite.tpes == nullptr || sprite.tpes[0] == nullptr);
    return unloaded ? 0 : sprite.frameCount;
}

}  // namespace

BUILTIN_FUNCTION(F_SpriteGetInfo)
{
    const int32_t index = KVGetRef(args, 0, kSpriteTag, Sprite_SlotCount(), nullptr, false, false);
    const CSprite* sprite = Sprite_Get(index);
    // No error is raised here and result is left as it was, unlike the built-ins that go through
    // SpriteOrError.
    if (sprite == nullptr) {
        return;
    }
    // Must come before the first Id call, or the values would be stored under unset or outdated
    // ids.
    InternInfoKeys();
    KVObjectBase* info = Script_ReturnNewStruct(result);
    const CSequence* sequence = sprite->sequence;
    const int32_t frames = ReportedFrames(*sprite);
    info->AddIntById(Id(TGKEY_WIDTH), sprite->width);
    info->AddIntById(Id(TGKEY_HEIGHT), sprite->height);
    info->AddIntById(Id(TGKEY_XOFFSET), sprite->xorigin);
    info->AddIntById(Id(TGKEY_YOFFSET), sprite->yorigin);
    info->AddBoolById(Id(IK_TRANSPARENT), sprite->transparent != 0);
    info->AddBoolById(Id(IK_SMOOTH), sprite->smooth != 0);
    info->AddBoolById(Id(IK_PRELOAD), sprite->preload != 0);
    info->AddIntById(Id(IK_TYPE), sprite->kind);
    info->AddRealById(Id(TGKEY_BBOX_LEFT), sprite->bbox[0]);
    info->AddRealById(Id(TGKEY_BBOX_TOP), sprite->bbox[1]);
    info->AddRealById(Id(TGKEY_BBOX_RIGHT), sprite->bbox[2]);
    info->AddRealById(Id(TGKEY_BBOX_BOTTOM), sprite->bbox[3]);
    AddText(info, Id(IK_NAME), sprite->name);
    info->AddIntById(Id(IK_NUM_SUBIMAGES), frames);
    // When the sprite has a sequence, its playback speed and speed type take precedence over the
    // sprite's own fields.
    info->AddRealById(Id(TGKEY_FRAME_SPEED), sequence != nullptr ? sequence->playbackSpeed : sprite->playbackSpeed);
    info->AddIntById(Id(TGKEY_FRAME_TYPE), sequence != nullptr ? sequence->playbackSpeedType : sprite->playbackSpeedType);
    // This flag and the rotated one below are both read from collisionKind, so at most one is true
    // and both are false for the other kinds.
    info->AddBoolById(Id(IK_USE_MASK), sprite->collisionKind == SPRITE_COLLISION_PRECISE);
    info->AddBoolById(Id(TGKEY_ROTATED_BOUNDS), sprite->collisionKind == SPRITE_COLLISION_ROTATED_RECTANGLE);
    // Masks the sprite owns take precedence; the count from the data is used only when there are
    // none.
    info->AddIntById(Id(IK_NUM_MASKS), sprite->ownedMasks != nullptr ? sprite->ownedMaskCount : sprite->dataMaskCount);
    // The struct's shape depends on the kind: skeleton keys for a loaded skeleton, a frames key
    // for bitmaps, and neither for the rest, a skeleton sprite without its skeleton included.
    if (sprite->kind == SPRITE_KIND_SKELETON && sprite->skeleton != nullptr) {
        AddSkeletonKeys(info, *sprite->skeleton);
    } else if (sprite->kind == SPRITE_KIND_BITMAP) {
        AddFrames(info, *sprite, frames);
    }
    // The key is written in both cases, so a script can compare it with undefined and need not
    // test whether it exists.
    if (sprite->nineSlice != nullptr) {
        info->AddObjectById(Id(TGKEY_NINESLICE), sprite->nineSlice);
    } else {
        const RValue none = RValue_MakeUndefined();
        info->AddValueById(Id(TGKEY_NINESLICE), &none);
    }
    AddMessages(info, sequence);
    AddFrameInfo(info, sequence);
}
