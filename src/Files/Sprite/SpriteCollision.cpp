// Sprite bounding boxes and collision masks from frame pixels (read back when a sprite keeps none), and the non-precise tile tests.
#include "Files/Sprite/SpriteCollision.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Sprite/SpriteFrames.h"
#include "Files/Sprite/SpriteSkeleton.h"

namespace {

// Coordinates beyond this are no room's: the tile tests answer false rather than step across them.
constexpr float kCoordinateLimit = 1.0e9f;

// The frame bitmaps a box or mask pass reads: the sprite's own, or temporaries read back from its
// textures (stopping at the first frame that cannot be read), deleted with the set.
class FrameBitmaps {
public:
    // Borrows the sprite's bitmaps when it has them, without deleting them later. Without bitmaps,
    // readBack decides between an empty set and one temporary per frame, which the destructor
    // frees.
    FrameBitmaps(const CSprite& sprite, bool readBack)
    {
        if (sprite.bitmaps != nullptr || !readBack) {
            for (int32_t i = 0; i < sprite.bitmapCount && sprite.bitmaps != nullptr; ++i) {
                m_frames.push_back(sprite.bitmaps[i]);
            }
            return;
        }
        m_temporary = true;
        for (int32_t i = 0; i < sprite.frameCount; ++i) {
            CBitmap32* bitmap = Sprite_GenerateBitmapDataForFrame(sprite, i);
            if (bitmap == nullptr) {
                break;
            }
            m_frames.push_back(bitmap);
        }
    }
    ~FrameBitmaps()
    {
        if (m_temporary) {
            for (CBitmap32* bitmap : m_frames) {
                delete bitmap;
            }
        }
    }
    FrameBitmaps(const FrameBitmaps&) = delete;
    FrameBitmaps& operator=(const FrameBitmaps&) = delete;

    size_t Count() const { return m_frames.size(); }
    CBitmap32* At(size_t i) const { return i < m_frames.size() ? m_frames[i] : nullptr; }
    bool Temporary() const { return m_temporary; }

private:
    std::vector<CBitmap32*> m_frames;
    bool m_temporary = false;
};

// The bitmap's pixels when it holds a whole width x height block of them (compressed frames hold none).
const uint32_t* PixelsOf(const CBitmap32* bitmap)
{
    if (bitmap == nullptr || !bitmap->IsValid() || bitmap->GetPixels() == nullptr) {
        return nullptr;
    }
    // Worked out in 64 bits, with negative sizes taken as 0. A 100 x 50 bitmap needs 20000 bytes;
    // a smaller buffer gives null, so AlphaRect can index width x height pixels without further
    // checks.
    const uint64_t needed = uint64_t{4} * static_cast<uint64_t>(std::max(bitmap->GetWidth(), 0)) *
                            static_cast<uint64_t>(std::max(bitmap->GetHeight(), 0));
    return bitmap->GetByteSize() >= needed ? bitmap->GetPixels() : nullptr;
}

// The rectangle of pixels whose alpha (top byte) is above the tolerance; false when there is none.
bool AlphaRect(const CBitmap32* bitmap, uint32_t tolerance, int32_t* rect)
{
    const uint32_t* pixels = PixelsOf(bitmap);
    if (pixels == nullptr) {
        return false;
    }
    const int32_t w = bitmap->GetWidth();
    const int32_t h = bitmap->GetHeight();
    // The limits start inside out, so the first hit sets all four. A single pixel at 3, 5 gives 3,
    // 5, 3, 5: the edges are inclusive. If nothing is hit, r stays -1, which the return value
    // tests.
    int32_t l = w, t = h, r = -1, b = -1;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if ((pixels[static_cast<int64_t>(y) * w + x] & 0xFF000000u) > tolerance) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
        }
    }
    rect[0] = l;
    rect[1] = t;
    rect[2] = r;
    rect[3] = b;
    return r >= 0;
}

void SetBox(CSprite& sprite, float left, float top, float right, float bottom)
{
    sprite.bbox[BOX_LEFT] = left;
    sprite.bbox[BOX_TOP] = top;
    sprite.bbox[BOX_RIGHT] = right;
    sprite.bbox[BOX_BOTTOM] = bottom;
}

void SetFullBox(CSprite& sprite)
{
    SetBox(sprite, 0.0f, 0.0f, static_cast<float>(sprite.width - 1), static_cast<float>(sprite.height - 1));
}

void SkeletonBox(CSprite& sprite)
{
    float box[4];
    if (!SpriteSkeleton_GetBounds(sprite, box)) {
        return;
    }
    // The room's y runs down: a runtime posing y up has its box turned over.
    if (spBone_isYDown()) {
        SetBox(sprite, box[0], box[1], box[2], box[3]);
    } else {
        // Negating swaps the order of the two y values: bounds from 10 to 50 become a top of -50
        // and a bottom of -10.
        SetBox(sprite, box[0], -box[3], box[2], -box[1]);
    }
}

// The automatic box over the frames: the union of their opaque bounds (an all-clear frame counts as 0, 0, 0, 0).
void OpaqueUnion(CSprite& sprite)
{
    const FrameBitmaps frames(sprite, sprite.kind == SPRITE_KIND_BITMAP);
    if (frames.Count() == 0) {
        return;
    }
    float box[4] = {static_cast<float>(sprite.width - 1), static_cast<float>(sprite.height - 1), 0.0f, 0.0f};
    for (size_t i = 0; i < frames.Count(); ++i) {
        int32_t rect[4] = {};
        if (!AlphaRect(frames.At(i), 0, rect)) {
            // AlphaRect may have left inside-out limits, hence the refill. A blank frame next to
            // one spanning 10 to 20 gives 0 to 20 here, while AutomaticBox gives 10 to 20.
            std::fill(rect, rect + 4, 0);
        }
        box[BOX_LEFT] = std::min(box[BOX_LEFT], static_cast<float>(rect[0]));
        box[BOX_TOP] = std::min(box[BOX_TOP], static_cast<float>(rect[1]));
        box[BOX_RIGHT] = std::max(box[BOX_RIGHT], static_cast<float>(rect[2]));
        box[BOX_BOTTOM] = std::max(box[BOX_BOTTOM], static_cast<float>(rect[3]));
    }
    SetBox(sprite, box[BOX_LEFT], box[BOX_TOP], box[BOX_RIGHT], box[BOX_BOTTOM]);
}

// The entry shrinks to the frame's pixels with alpha; a frame without any keeps its source and draws 1 x 1.
void CropEntry(TPageEntry& entry, const CBitmap32* bitmap)
{
    int32_t rect[4];
    if (!AlphaRect(bitmap, 0, rect)) {
        entry.xOffset = 0;
        entry.yOffset = 0;
        entry.cropWidth = 1;
        entry.cropHeight = 1;
        return;
    }
    entry.x = static_cast<int16_t>(entry.x + rect[0]);
    entry.y = static_cast<int16_t>(entry.y + rect[1]);
    entry.xOffset = static_cast<int16_t>(rect[0]);
    entry.yOffset = static_cast<int16_t>(rect[1]);
    entry.width = entry.cropWidth = static_cast<int16_t>(rect[2] - rect[0] + 1);
    entry.height = entry.cropHeight = static_cast<int16_t>(rect[3] - rect[1] + 1);
}

// Merges the opaque bounds of the frames and skips blank ones; only when no frame has any does the
// box become 0, 0, 0, 0. The same pass also crops the sprite's own entries.
void AutomaticBox(CSprite& sprite, const FrameBitmaps& frames, uint32_t tolerance)
{
    float box[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool found = false;
    for (size_t i = 0; i < frames.Count(); ++i) {
        int32_t rect[4];
        if (AlphaRect(frames.At(i), tolerance, rect)) {
            found = true;
            box[BOX_LEFT] = std::min(box[BOX_LEFT], static_cast<float>(rect[0]));
            box[BOX_TOP] = std::min(box[BOX_TOP], static_cast<float>(rect[1]));
            box[BOX_RIGHT] = std::max(box[BOX_RIGHT], static_cast<float>(rect[2]));
            box[BOX_BOTTOM] = std::max(box[BOX_BOTTOM], static_cast<float>(rect[3]));
        }
        // Entries are changed only when the sprite owns them and the pixels are its own bitmaps.
        // Entries taken from the data file lie in the loaded image and are left as they are.
        const bool crop = sprite.ownsTpes != 0 && !frames.Temporary() && sprite.tpes != nullptr &&
                          i < static_cast<size_t>(std::max(sprite.frameCount, 0));
        if (crop && sprite.tpes[i] != nullptr) {
            CropEntry(*sprite.tpes[i], frames.At(i));
        }
    }
    if (!found) {
        std::fill(box, box + 4, 0.0f);
    }
    SetBox(sprite, box[BOX_LEFT], box[BOX_TOP], box[BOX_RIGHT], box[BOX_BOTTOM]);
}

// Ellipses and diamonds keep a box that reaches outside the image; other shapes are clamped to it.
// For a sprite 32 wide, a box from -4 to 40 stays so for an ellipse and becomes 0 to 31 for a
// rectangle.
void ManualBox(CSprite& sprite, const float* box, uint32_t shape)
{
    if (shape == SPRITE_MASK_ELLIPSE || shape == SPRITE_MASK_DIAMOND) {
        SetBox(sprite, box[BOX_LEFT], box[BOX_TOP], box[BOX_RIGHT], box[BOX_BOTTOM]);
        return;
    }
    const float maxX = static_cast<float>(sprite.width - 1);
    const float maxY = static_cast<float>(sprite.height - 1);
    auto clamp = [](float v, float high) { return v < 0.0f ? 0.0f : std::min(v, high); };
    SetBox(sprite, clamp(box[BOX_LEFT], maxX), clamp(box[BOX_TOP], maxY), clamp(box[BOX_RIGHT], maxX),
           clamp(box[BOX_BOTTOM], maxY));
}

// The owned masks must be allocated before this runs. A frame without usable pixels passes null
// and 0 bytes, so its mask still goes through RasteriseMask.
void RasteriseFrame(CSprite& sprite, const CollisionMask* previous, int32_t frame, const CBitmap32* bitmap,
                    uint32_t shape, uint32_t tolerance)
{
    const uint32_t* pixels = PixelsOf(bitmap);
    const uint64_t bytes = pixels != nullptr ? bitmap->GetByteSize() : 0;
    sprite.RasteriseMask(previous, sprite.ownedMasks[frame], pixels, bytes, shape, tolerance);
}

// A NaN compares false and so fails here like an infinity, which keeps both out of the integer
// conversions and loops that follow.
bool AllInRoomRange(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::fabs(v) < kCoordinateLimit; });
}

// Closes the section on each way out, early returns included, so that pushes and pops stay paired.
class ProfilerZone {
public:
    ProfilerZone() { Sprite_PreciseZone(true); }
    ~ProfilerZone() { Sprite_PreciseZone(false); }
    ProfilerZone(const ProfilerZone&) = delete;
    ProfilerZone& operator=(const ProfilerZone&) = delete;
};

// Steps along the longer axis from a to b (whole numbers, both ends inside lo..hi), the other
// coordinate starting at its value on the segment and moving by the slope; true at the first step
// where the first stepped value lies in lo..hi and the other in otherLo..otherHi.
bool StepAlong(float a1, float b1, float a2, float b2, float lo, float hi, float otherLo, float otherHi)
{
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    const int64_t first = Real_ToInt64Truncated(std::max(lo, a1));
    const int64_t last = Real_ToInt64Truncated(std::min(hi, a2));
    // a1 and a2 must differ. Sprite_LineHitsRect handles a single point itself and passes the
    // longer axis first, so the divisor is not zero and the slope stays within -1 to 1.
    const float slope = (b2 - b1) / (a2 - a1);
    const float firstValue = static_cast<float>(first);
    const bool firstInside = firstValue >= lo && firstValue <= hi;
    float other = b1 + (firstValue - a1) * slope;
    // A segment that misses lo..hi gives an empty loop: 0 to 10 against 20 to 30 has first 20 and
    // last 10.
    for (int64_t step = first; step <= last; ++step, other += slope) {
        if (firstInside && other >= otherLo && other <= otherHi) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Sprite_PreciseZone(bool open)
{
    // The profiler state does not change inside a test, so a zone opened is always closed.
    if (!g_ProfilerActive) {
        return;
    }
    if (open) {
        g_Profiler.Push(PROFILER_KIND_SECTION, PROFILER_SECTION_PRECISE_COLLISION);
    } else {
        g_Profiler.Pop();
    }
}

// Chooses the box by mode, cheapest cases first. The radius is refreshed even for a manual box,
// which is otherwise kept. A sprite that is not transparent gets its full image, or its skeleton's
// bounds, even in automatic mode, and no pixels are read for it.
void Sprite_UpdateBoundingBox(CSprite& sprite)
{
    sprite.ComputeBoundingRadius();
    if (sprite.bboxMode == SPRITE_BBOX_MANUAL) {
        return;
    }
    if (sprite.transparent == 0 || sprite.bboxMode == SPRITE_BBOX_FULL_IMAGE) {
        if (sprite.kind == SPRITE_KIND_SKELETON) {
            SkeletonBox(sprite);
        } else {
            SetFullBox(sprite);
        }
        return;
    }
    if (sprite.frameCount == 0) {
        SetBox(sprite, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Vector sprites take their box from their shapes, which are not loaded yet: the box stays.
    if (sprite.kind == SPRITE_KIND_SWF || sprite.kind == SPRITE_KIND_SVG || sprite.bboxMode != SPRITE_BBOX_AUTOMATIC) {
        return;
    }
    OpaqueUnion(sprite);
}

// Old masks go first, so a sprite that no longer qualifies ends with none. Masks are built only
// from bitmaps in memory; nothing is read back, and sprites whose entries are not their own are
// left out.
void Sprite_CreateMasks(CSprite& sprite)
{
    sprite.FreeMasks();
    const bool ownEntries = sprite.tpes == nullptr || sprite.ownsTpes != 0;
    if (sprite.collisionKind != SPRITE_COLLISION_PRECISE || sprite.transparent == 0 || sprite.frameCount == 0 ||
        sprite.bitmapCount == 0 || sprite.kind != SPRITE_KIND_BITMAP || !ownEntries) {
        return;
    }
    if (!sprite.AllocateOwnedMasks(sprite.frameCount)) {
        return;
    }
    for (int32_t i = 0; i < sprite.frameCount; ++i) {
        const CBitmap32* bitmap = i < sprite.bitmapCount && sprite.bitmaps != nullptr ? sprite.bitmaps[i] : nullptr;
        RasteriseFrame(sprite, nullptr, i, bitmap, SPRITE_MASK_PRECISE, 0);
    }
}

// The box argument is read only for SPRITE_BBOX_MANUAL. A sprite that does not own its entries
// returns before its mode and box change.
void Sprite_SetCollisionMask(CSprite& sprite, bool separate, uint32_t mode, const float* box, uint32_t shape,
                             uint32_t tolerance)
{
    if (sprite.kind != SPRITE_KIND_BITMAP) {
        return;
    }
    sprite.FreeMasks();
    if (sprite.tpes != nullptr && sprite.ownsTpes == 0) {
        return;
    }
    // A rectangle with a full or manual box needs no pixels, so reading the textures back is
    // skipped; an automatic box or a shaped mask asks for them.
    const bool readBack = !(shape == SPRITE_MASK_RECTANGLE && mode != SPRITE_BBOX_AUTOMATIC);
    const FrameBitmaps frames(sprite, readBack);
    sprite.bboxMode = mode;
    if (mode == SPRITE_BBOX_AUTOMATIC) {
        AutomaticBox(sprite, frames, tolerance);
    } else if (mode == SPRITE_BBOX_FULL_IMAGE) {
        SetFullBox(sprite);
    } else if (mode == SPRITE_BBOX_MANUAL) {
        ManualBox(sprite, box, shape);
    }
    if (shape == SPRITE_MASK_RECTANGLE || !sprite.AllocateOwnedMasks(sprite.frameCount)) {
        return;
    }
    // Frame 0 has to be done first, since later masks may build on it. When masks are not
    // separate, frame 2 gets its own pixels plus those of frame 0, not those of frame 1.
    for (int32_t i = 0; i < sprite.frameCount; ++i) {
        // Without separate masks a later mask is its own frame plus the first one.
        const CollisionMask* previous = separate || i == 0 ? nullptr : &sprite.ownedMasks[0];
        RasteriseFrame(sprite, previous, i, frames.At(static_cast<size_t>(i)), shape, tolerance);
    }
}

// Only manual sprites accept a box, and an equal one returns early to spare the rebuild of the
// masks.
void Sprite_SetBoundingBox(CSprite& sprite, const float* box)
{
    if (sprite.bboxMode != SPRITE_BBOX_MANUAL || std::equal(box, box + 4, sprite.bbox)) {
        return;
    }
    SetBox(sprite, box[BOX_LEFT], box[BOX_TOP], box[BOX_RIGHT], box[BOX_BOTTOM]);
    Sprite_CreateMasks(sprite);
}

// Values above SPRITE_BBOX_MANUAL are ignored. Switching to manual keeps the current box, because
// Sprite_UpdateBoundingBox returns before touching it. Masks are not rebuilt here.
void Sprite_SetBoundingBoxMode(CSprite& sprite, uint32_t mode)
{
    if (mode > SPRITE_BBOX_MANUAL || mode == sprite.bboxMode) {
        return;
    }
    sprite.bboxMode = mode;
    Sprite_UpdateBoundingBox(sprite);
}

// Tests whole-numbered points where the rectangle and the ellipse's box overlap, and stops at the
// first one inside the ellipse. The corners are x, y pairs; the first and third are opposite each
// other.
bool Sprite_EllipseHitsRect(const float* corners, float x1, float y1, float x2, float y2)
{
    const ProfilerZone zone;
    const float left = corners[0];
    const float top = corners[1];
    const float right = corners[4];
    const float bottom = corners[5];
    if (!AllInRoomRange({left, top, right, bottom, x1, y1, x2, y2})) {
        return false;
    }
    const float cx = (x1 + x2) / 2.0f;
    const float cy = (y1 + y2) / 2.0f;
    const float rx = (x2 - x1) / 2.0f;
    const float ry = (y2 - y1) / 2.0f;
    const int64_t firstX = Real_ToInt64Truncated(static_cast<double>(Sprite_FloorEdge(std::max(x1, left))) + 0.5);
    const int64_t lastX = Sprite_CeilEdge(std::min(x2, right));
    const int64_t firstY = Real_ToInt64Truncated(static_cast<double>(Sprite_FloorEdge(std::max(y1, top))) + 0.5);
    const int64_t lastY = Sprite_CeilEdge(std::min(y2, bottom));
    for (int64_t x = firstX; x <= lastX; ++x) {
        const float ex = (static_cast<float>(x) - cx) / rx;
        for (int64_t y = firstY; y <= lastY; ++y) {
            const float ey = (static_cast<float>(y) - cy) / ry;
            // With both axes from 0 to 10, centre and radii are 5: point 1, 5 gives 0.64 and hits,
            // while corner 0, 0 gives 2 and misses. A sum of exactly 1, on the edge, counts as a
            // hit.
            if (ex * ex + ey * ey <= 1.0f) {
                return true;
            }
        }
    }
    return false;
}

// Takes right from the second corner and bottom from the third, so the corners must run round an
// upright rectangle from its top left.
bool Sprite_LineHitsRect(const float* corners, float x1, float y1, float x2, float y2)
{
    const float left = corners[0];
    const float top = corners[1];
    const float right = corners[2];
    const float bottom = corners[5];
    if (!AllInRoomRange({left, top, right, bottom, x1, y1, x2, y2})) {
        return false;
    }
    // A single point has no slope and is tested directly. Here the right and bottom edges are
    // outside, whereas StepAlong counts both ends of a range as inside.
    if (x1 == x2 && y1 == y2) {
        return left <= x1 && x1 < right && top <= y1 && y1 < bottom;
    }
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) {
        return StepAlong(x1, y1, x2, y2, left, right, top, bottom);
    }
    // Steep lines swap the axes: 0, 0 to 3, 12 steps y and moves x by 0.25 each time.
    return StepAlong(y1, x1, y2, x2, top, bottom, left, right);
}
