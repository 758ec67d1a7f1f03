// Sprite records: clearing, the bounding radius and box, frames and masks, nine-slice settings.
#include "Files/AssetModel/Sprite/CSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/Sprite_GCProxy.h"
#include "Files/Code/Script.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

// The hooks start out null. Each is asserted just before its use, and only when there is something
// to release, so a record without textures, bitmaps, sequence or vector data can be cleared before
// they are installed.
SpriteReleaseHooks g_ReleaseHooks;

// A frame number wrapped into count frames (count > 0).
int32_t WrapFrame(int32_t frame, int32_t count)
{
    // The remainder takes the sign of frame: with 4 frames, -1 gives -1 and becomes 3, while 5
    // gives 1.
    const int32_t wrapped = frame % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

// One axis of the nine-slice mapping: where frame edge e lands when the frame (size, borders low
// and high) is drawn scale times larger with fixed-size borders.
float NineSliceEdge(float e, float low, float high, float size, float scale)
{
    // With size 100, borders of 10 and scale 2, the destination is 200 and the centre 180. Edge 50
    // lands at 40 / 80 * 180 + 10 = 100, and edge 95 at 5 + 10 + 180 = 195, still 5 from the far
    // end.
    float destination = size * scale;
    float lowPlaced = low;
    float centre = destination - low - high;
    // When the borders do not fit the drawn size, the centre shrinks to nothing instead of turning
    // negative, and a low border wider than the whole is cut to it.
    if (low > destination) {
        lowPlaced = destination;
        centre = 0.0f;
    } else if (low + high > destination) {
        centre = 0.0f;
    }
    float result;
    if (e <= low) {
        result = e;
    } else if (e < size - high) {
        // Reached only when e lies strictly between the borders, so the divisor is above zero.
        result = (e - low) / (size - low - high) * centre + lowPlaced;
    } else {
        result = e - (size - high) + lowPlaced + centre;
    }
    // Keeps a fixed-size border from reaching past the drawn frame: at scale 0.15 in the example
    // above, edge 100 would land at 20 and is held to 15.
    return std::min(result, destination);
}

// Set by the animation code with the first skeleton record it makes.
SkeletonDestroyer g_SkeletonDestroyer = nullptr;

}  // namespace

// The field initialisers give the cleared state, so the constructor has nothing to clear.
CSprite::CSprite() = default;

void Sprite_SetSkeletonDestroyer(SkeletonDestroyer destroyer)
{
    g_SkeletonDestroyer = destroyer;
}

CSprite::~CSprite()
{
    Clear();
}

// Each released pointer is nulled and each count zeroed, so a second call, such as the
// destructor's after an explicit Clear, finds nothing left to release.
void CSprite::Clear()
{
    if (swfItems != nullptr || swfTimeline != nullptr || svgFrames != nullptr || svgFrameMap != nullptr) {
        SUPPORT_ASSERT(g_ReleaseHooks.releaseVectorData != nullptr);
        g_ReleaseHooks.releaseVectorData(*this);
    }
    if (skeleton != nullptr) {
        // Only the animation code makes skeleton records, and it sets the destroyer as it does.
        SUPPORT_ASSERT(g_SkeletonDestroyer != nullptr);
        g_SkeletonDestroyer(skeleton);
        skeleton = nullptr;
    }
    // The entries must go before ResetFields, which nulls tpes whether or not the list was owned.
    // Likewise the bitmaps and textures are released one by one before their lists are freed and
    // their counts zeroed.
    FreeOwnedEntries();
    DeleteBitmaps();
    // The sequence is a root of the sprite code's making: letting it go leaves it to the collector.
    if (sequence != nullptr) {
        SUPPORT_ASSERT(g_ReleaseHooks.releaseSequence != nullptr);
        g_ReleaseHooks.releaseSequence(sequence);
        sequence = nullptr;
    }
    SetNineSlice(nullptr);
    FreeTextures();
    MEMORY_FREE(bitmaps);
    bitmaps = nullptr;
    bitmapCount = 0;
    frameCount = 0;
    MEMORY_FREE(textures);
    textures = nullptr;
    textureCount = 0;
    ResetFields();
}

void CSprite::FreeOwnedEntries()
{
    // Entries that are not the sprite's own lie in the data file and must not be freed.
    if (ownsTpes == 0) {
        return;
    }
    for (int32_t i = 0; i < ownedTpeCount; ++i) {
        MEMORY_FREE(tpes[i]);
    }
    MEMORY_FREE(tpes);
    tpes = nullptr;
    ownsTpes = 0;
}

void CSprite::DeleteBitmaps()
{
    for (int32_t i = 0; i < bitmapCount; ++i) {
        if (bitmaps[i] != nullptr) {
            SUPPORT_ASSERT(g_ReleaseHooks.deleteBitmap != nullptr);
            g_ReleaseHooks.deleteBitmap(bitmaps[i]);
            bitmaps[i] = nullptr;
        }
    }
}

void CSprite::ResetFields()
{
    bbox[0] = bbox[1] = bbox[2] = bbox[3] = 0.0f;
    width = 1;
    height = 1;
    xorigin = 0;
    yorigin = 0;
    transparent = 1;
    smooth = 0;
    preload = 1;
    bboxMode = 0;
    collisionKind = SPRITE_COLLISION_PRECISE;
    tpes = nullptr;
    // Frees only run-time masks; the data-file masks stay in place.
    FreeMasks();
    name = nullptr;
    index = 0;
    kind = SPRITE_KIND_BITMAP;
}

// Measures to the frame's outer corners, not to its last pixels. A 32 x 32 frame with origin (0,
// 0) has its farthest corner at the square root of 2048, about 45.3, so the radius is 46. The
// squares are taken in 64 bits because a large origin would overflow 32.
void CSprite::ComputeBoundingRadius()
{
    const int64_t ox = xorigin;
    const int64_t oy = yorigin;
    const int64_t rx = static_cast<int64_t>(width) - ox;
    const int64_t by = static_cast<int64_t>(height) - oy;
    const int64_t squares[4] = {ox * ox + oy * oy, rx * rx + oy * oy, ox * ox + by * by, rx * rx + by * by};
    int32_t radius = 0;
    for (int64_t square : squares) {
        radius = std::max(radius, static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(square)))));
    }
    boundingRadius = radius;
}

void CSprite::SetNineSlice(CNineSliceData* settings)
{
    if (settings == nineSlice) {
        return;
    }
    // The settings are collected objects whatever the collector switch (scripts flip it and may hold
    // them): the sprite's proxy keeps them alive instead of the sprite owning them.
    nineSlice = settings;
    if (settings != nullptr) {
        // The proxy is made on the first attachment and kept when one set of settings replaces
        // another; only detaching lets it go.
        if (gcProxy == nullptr) {
            gcProxy = new Sprite_GCProxy(this);
        }
        GC_WriteBarrier(gcProxy, settings);
    } else if (gcProxy != nullptr) {
        // The proxy is not deleted here, so its link back is cut first: it may outlive the sprite.
        // Dropping the root then leaves it to the collector.
        gcProxy->sprite = nullptr;
        GC_RemoveRoot(gcProxy);
        gcProxy = nullptr;
    }
}

bool CSprite::HasEnabledNineSlice() const
{
    return nineSlice != nullptr && nineSlice->enabled != 0;
}

// Scales by the absolute values first and mirrors afterwards. For a box of 0 to 31 with origin 16
// and xscale -2, the edges 0 and 32 become -32 and 32, mirroring swaps them, and the final min and
// max give -32 and 32 again, or 31 on the right in integer mode.
float* CSprite::ComputeBoundingBox(float* out, float xscale, float yscale) const
{
    float left = bbox[BOX_LEFT];
    float top = bbox[BOX_TOP];
    // The stored box is inclusive, so one is added to reach the far side of the last pixel before
    // scaling.
    float right = bbox[BOX_RIGHT] + 1.0f;
    float bottom = bbox[BOX_BOTTOM] + 1.0f;
    float ax = std::fabs(xscale);
    float ay = std::fabs(yscale);
    float ox = static_cast<float>(xorigin);
    float oy = static_cast<float>(yorigin);
    if (HasEnabledNineSlice()) {
        auto placeX = [&](float e) {
            // Only the edge goes through the nine-slice mapping; the origin is scaled plainly,
            // even when it lies within a border.
            return NineSliceEdge(e, static_cast<float>(nineSlice->left), static_cast<float>(nineSlice->right),
                                 static_cast<float>(width), ax) - ox * ax;
        };
        auto placeY = [&](float e) {
            return NineSliceEdge(e, static_cast<float>(nineSlice->top), static_cast<float>(nineSlice->bottom),
                                 static_cast<float>(height), ay) - oy * ay;
        };
        left = placeX(left);
        right = placeX(right);
        top = placeY(top);
        bottom = placeY(bottom);
    } else {
        left = (left - ox) * ax;
        right = (right - ox) * ax;
        top = (top - oy) * ay;
        bottom = (bottom - oy) * ay;
    }
    if (xscale < 0.0f) {
        left = -left;
        right = -right;
    }
    if (yscale < 0.0f) {
        top = -top;
        bottom = -bottom;
    }
    out[BOX_LEFT] = std::min(left, right);
    out[BOX_RIGHT] = std::max(left, right);
    out[BOX_TOP] = std::min(top, bottom);
    out[BOX_BOTTOM] = std::max(top, bottom);
    if (g_bIntegerCollision) {
        out[BOX_RIGHT] -= 1.0f;
        out[BOX_BOTTOM] -= 1.0f;
    }
    return out;
}

int64_t CSprite::GetTexture(int32_t frame) const
{
    if (kind == SPRITE_KIND_SWF || kind == SPRITE_KIND_SVG || frameCount < 1) {
        return -1;
    }
    const int32_t wrapped = WrapFrame(frame, frameCount);
    // A list of page entries takes precedence: a null entry in it gives -1 and does not fall back
    // to the texture ids.
    if (tpes != nullptr) {
        return tpes[wrapped] != nullptr ? static_cast<int64_t>(reinterpret_cast<intptr_t>(tpes[wrapped])) : -1;
    }
    // The id list can be shorter than the frame count, so the wrapped frame is checked against its
    // own length.
    if (textures != nullptr && wrapped < textureCount) {
        return textures[wrapped];
    }
    return -1;
}

int64_t CSprite::MaskRowBytes() const
{
    // One bit per pixel, rounded up to whole bytes: a box from 0 to 9 is 10 pixels wide and takes
    // (10 + 7) / 8 = 2 bytes.
    return (Real_ToInt64Truncated(bbox[BOX_RIGHT] - bbox[BOX_LEFT] + 1.0f) + 7) / 8;
}

int64_t CSprite::MaskRows() const
{
    return Real_ToInt64Truncated(bbox[BOX_BOTTOM] - bbox[BOX_TOP] + 1.0f);
}

const uint8_t* CSprite::GetCollisionMask(int32_t frame) const
{
    // Run-time masks come before those of the data file. If their size no longer fits the box the
    // answer is null, with no fallback to the data masks. Without separate masks every frame uses
    // mask 0.
    if (ownedMasks != nullptr && ownedMaskCount > 0) {
        // A box changed since the masks were built leaves them serving no longer.
        const CollisionMask& mask = ownedMasks[separateMasks != 0 ? WrapFrame(frame, ownedMaskCount) : 0];
        return mask.size == MaskBytes() ? mask.bits : nullptr;
    }
    if (dataMasks != nullptr && dataMaskCount > 0 && std::equal(bbox, bbox + 4, dataMaskBox)) {
        const int64_t mask = separateMasks != 0 ? WrapFrame(frame, dataMaskCount) : 0;
        // The masks lie back to back: for a 10 x 10 box each takes 10 * 2 = 20 bytes, so frame 2
        // starts at byte 40.
        return dataMasks + mask * MaskRows() * MaskRowBytes();
    }
    return nullptr;
}

void CSprite::FreeMasks()
{
    // The flag is cleared at the end, which makes a repeated call do nothing.
    if (ownsMasks == 0) {
        return;
    }
    for (int32_t i = 0; i < ownedMaskCount; ++i) {
        MEMORY_FREE(ownedMasks[i].bits);
    }
    MEMORY_FREE(ownedMasks);
    ownedMasks = nullptr;
    ownedMaskCount = 0;
    ownsMasks = 0;
}

void CSprite::FreeTextures()
{
    for (int32_t i = 0; i < textureCount; ++i) {
        if (textures[i] >= 0) {
            SUPPORT_ASSERT(g_ReleaseHooks.freeTexture != nullptr);
            g_ReleaseHooks.freeTexture(textures[i]);
            // Marking the slot as empty keeps a later call from releasing the same id twice.
            textures[i] = -1;
        }
    }
}

void Sprite_SetReleaseHooks(const SpriteReleaseHooks& hooks)
{
    // The whole set is copied, so the caller's struct need not live on, and a hook left null there
    // replaces one installed earlier.
    g_ReleaseHooks = hooks;
}
