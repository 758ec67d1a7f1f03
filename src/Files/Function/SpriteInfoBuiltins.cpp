// The sprite information built-ins: where a frame lies in its texture, which texture it uses and the convex hull of its pixels.
#include "Files/Function/SpriteInfoBuiltins.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Sprite/SpriteFrames.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t kSpriteTag = Asset_RefTag(ASSET_TYPE_SPRITE);
constexpr char kNoSprite[] = "Trying to get texture from non-existing sprite.";
// The UV array of nothing: the whole texture, no offset, unscaled.
constexpr double kDefaultUVs[8] = {0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0};

// The sprite argument, bounded by the table; null (with the message) for a deleted one.
CSprite* SpriteOrError(RValue* args)
{
    const int32_t index = KVGetRef(args, 0, kSpriteTag, Sprite_SlotCount(), nullptr, false, false);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        VM_Error(kNoSprite);
    }
    return sprite;
}

int32_t Subimage(RValue* args)
{
    return static_cast<int32_t>(std::trunc(KVGetFloat(args, 1)));
}

// The pivot's angle: above every atan2f result, so the pivot sorts first.
constexpr float kPivotAngle = 8.0f;
// The angle of a candidate on the pivot's own row: below every atan2f result, so it sorts last.
constexpr float kPivotRowAngle = -6.2831855f;

// Bottom row first: per row with opaque pixels its rightmost (when it differs) then its leftmost.
std::vector<HullPoint> HullCandidates(const CSprite& sprite, const CBitmap32& bitmap)
{
    std::vector<HullPoint> points;
    const uint32_t* pixels = bitmap.GetPixels();
    const int32_t width = bitmap.GetWidth();
    if (pixels == nullptr || width <= 0 || bitmap.GetHeight() <= 0) {
        return points;
    }
    // The box clipped to the bitmap: a manual box may reach past the pixels.
    const float left = std::max(sprite.bbox[0], 0.0f);
    const float top = std::max(sprite.bbox[1], 0.0f);
    const float right = std::min(sprite.bbox[2], static_cast<float>(width - 1));
    const float bottom = std::min(sprite.bbox[3], static_cast<float>(bitmap.GetHeight() - 1));
    for (int32_t y = static_cast<int32_t>(bottom); static_cast<float>(y) >= top; --y) {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = static_cast<int32_t>(left); static_cast<float>(x) <= right; ++x) {
            if ((pixels[static_cast<size_t>(y) * width + x] >> 24) != 0) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first < 0) {
            continue;
        }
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
    const HullPoint pivot = points[0];
    points[0].angle = kPivotAngle;
    for (size_t i = 1; i < points.size(); ++i) {
        points[i].angle =
            points[i].y == pivot.y ? kPivotRowAngle : std::atan2(points[i].y - pivot.y, points[i].x - pivot.x);
    }
    // Stable: of several candidates on one ray the first found (the farthest) stays ahead.
    std::stable_sort(points.begin(), points.end(), [](const HullPoint& a, const HullPoint& b) { return a.angle > b.angle; });
    std::vector<HullPoint> hull;
    for (const HullPoint& p : points) {
        while (hull.size() >= 2) {
            const HullPoint& h1 = hull[hull.size() - 1];
            const HullPoint& h2 = hull[hull.size() - 2];
            if ((h1.x - h2.x) * (p.y - h1.y) - (h1.y - h2.y) * (p.x - h1.x) < 0.0f) {
                break;
            }
            hull.pop_back();
        }
        hull.push_back(p);
    }
    return hull;
}

float EdgeLength2(const std::vector<HullPoint>& hull, size_t i)
{
    const HullPoint& a = hull[i];
    const HullPoint& b = hull[(i + 1) % hull.size()];
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

// Merges the shortest edge (the first of equals) into its midpoint until at most maximum points remain.
void ReduceHull(std::vector<HullPoint>& hull, size_t maximum)
{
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
        const size_t merged = j == 0 ? hull.size() - 1 : i;
        const size_t count = hull.size();
        lengths[merged] = EdgeLength2(hull, merged);
        const size_t before = (merged + count - 1) % count;
        lengths[before] = EdgeLength2(hull, before);
    }
}

}  // namespace

void Sprite_GetConvexHull(std::vector<HullPoint>& out, int32_t spriteIndex, int32_t maximumPoints, int32_t frame)
{
    out.clear();
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr || sprite->kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= sprite->frameCount) {
        return;
    }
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
    if (maximumPoints >= 1 && out.size() > static_cast<size_t>(maximumPoints)) {
        ReduceHull(out, static_cast<size_t>(maximumPoints));
    }
}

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
        result = RValue_MakeReal(-1.0);
        VM_Error("sprite_get_texture: not supported for vector sprites");
        return;
    }
    if (sprite->kind == SPRITE_KIND_SKELETON) {
        result = RValue_MakeReal(-1.0);
        VM_Error("sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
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
    const int32_t sprite = KVGetRefUnbounded(args, 0, kSpriteTag, nullptr, false, false);
    const int32_t maximum = argc >= 2 && args[1].Kind() != KIND_UNDEFINED ? KVGetInt32(args, 1) : -1;
    const int32_t subimage = argc >= 3 && args[2].Kind() != KIND_UNDEFINED ? KVGetInt32(args, 2) : 0;
    std::vector<HullPoint> hull;
    Sprite_GetConvexHull(hull, sprite, maximum, subimage);
    std::vector<double> numbers;
    numbers.reserve(hull.size() * 2);
    for (const HullPoint& p : hull) {
        numbers.push_back(p.x);
        numbers.push_back(p.y);
    }
    Array_CreateMixed(result, static_cast<int32_t>(numbers.size()), numbers.data(), nullptr);
}
