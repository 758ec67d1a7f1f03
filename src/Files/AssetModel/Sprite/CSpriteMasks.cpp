// Sprite collision masks: their size for the box, filling them from pixels or shapes, unpacking packed ones, the point lookup.
#include "Files/AssetModel/Sprite/CSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/Code/Script.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Nine-slice tile modes as the point lookup reads them.
constexpr int32_t kTileStretch = 0;
constexpr int32_t kTileRepeat = 1;
constexpr int32_t kTileMirror = 2;
constexpr int32_t kTileBlank = 3;
constexpr int32_t kTileHide = 4;
// Indices of CNineSliceData::tilemode, and the corners, which have none.
constexpr int32_t kModeLeft = 0;
constexpr int32_t kModeTop = 1;
constexpr int32_t kModeRight = 2;
constexpr int32_t kModeBottom = 3;
constexpr int32_t kModeCentre = 4;
// Not a tile mode: a corner lies in a border on both axes, and RemapAxis handles borders before it
// looks at the mode, so this value only has to differ from kTileHide.
constexpr int32_t kModeNone = -1;
// Regions of one axis.
constexpr int32_t kLowBorder = 0;
constexpr int32_t kCentre = 1;
constexpr int32_t kHighBorder = 2;
// Boxes wider or taller than this cannot build a mask below SPRITE_MASK_MAX_BYTES anyway; checking
// first keeps the size arithmetic inside 64 bits.
constexpr float kMaskSideLimit = 1.0e12f;
// Box offsets beyond this cannot address a frame pixel; it keeps pixel indexes inside 64 bits.
constexpr int64_t kPixelOffsetLimit = int64_t{1} << 31;

// Set by the first refusal and never cleared, so one line is logged for the whole run, naming only
// the first sprite refused. MaskBytes is asked again by each allocation and rasterisation and
// would otherwise repeat the message.
bool g_MaskRefusalLogged = false;

void LogMaskRefused(const CSprite& sprite)
{
    if (g_MaskRefusalLogged) {
        return;
    }
    g_MaskRefusalLogged = true;
    ReleaseConsole->Output("Collision mask of sprite %s not built: its box (%g, %g, %g, %g) is not finite or too large\n",
                           sprite.name != nullptr ? sprite.name : "<unnamed>", static_cast<double>(sprite.bbox[BOX_LEFT]),
                           static_cast<double>(sprite.bbox[BOX_TOP]), static_cast<double>(sprite.bbox[BOX_RIGHT]),
                           static_cast<double>(sprite.bbox[BOX_BOTTOM]));
}

// Borders keep their pixel size when the sprite is scaled, so in sprite space they shrink by the
// scale. With size 32, both borders 8 and scale 2, the low border ends at 4 and the high one
// starts at 28. The low border is tested first and wins where the two overlap. A NaN fails both
// comparisons and counts as centre.
int32_t Region(float v, float low, float high, float size, float scale)
{
    if (v < low / scale) {
        return kLowBorder;
    }
    return v >= size - high / scale ? kHighBorder : kCentre;
}

// A tile mode exists only where at least one axis is in the centre. The edge is named by the other
// axis: centre column with low row is the top edge, low column with centre row the left one.
int32_t RegionMode(int32_t column, int32_t row)
{
    if (column == kCentre) {
        return row == kLowBorder ? kModeTop : row == kHighBorder ? kModeBottom : kModeCentre;
    }
    if (row == kCentre) {
        return column == kLowBorder ? kModeLeft : kModeRight;
    }
    return kModeNone;
}

// One axis of the nine-slice remap from drawn sprite space to frame pixels; false for a blank tile.
bool RemapAxis(float& v, int32_t region, int32_t mode, float low, float high, float size, float scale)
{
    // Centre length in frame pixels, then the same in drawn sprite space. Size 32 with borders of
    // 8 gives 16 in the frame and, at scale 2, 32 - 4 - 4 = 24 drawn. The second goes negative
    // when a small scale makes the borders overlap.
    const float sourceCentre = size - low - high;
    const float stretchedCentre = (size - high / scale) - low / scale;
    if (region == kLowBorder) {
        v = v * scale;
        return true;
    }
    if (region == kHighBorder) {
        float d = size - v;
        // Overlapping borders: the distance from the far edge grows by the overlap, so the high
        // border begins with its first pixel where the low one stops. With size 24, borders 8 and
        // scale 0.5 the overlap is 8; v = 16 gives d = 8 + 8 = 16 and frame position 24 - 8 = 16.
        if (stretchedCentre < 0.0f) {
            d = d - stretchedCentre;
        }
        v = size - d * scale;
        return true;
    }
    // The position becomes a fraction of the drawn centre and is laid over the source centre. With
    // size 32, borders 8 and scale 2, v = 16 is (16 - 4) / 24 = 0.5 and lands on 8 + 0.5 * 16 =
    // 16. The test for a positive length avoids dividing by 0.
    if (mode == kTileStretch) {
        const float t = stretchedCentre > 0.0f ? (v - low / scale) / stretchedCentre : 0.0f;
        v = low + t * sourceCentre;
        return true;
    }
    // The other modes keep the centre at its pixel size, so v becomes a count of frame pixels into
    // the centre. At scale 1 or less there is no repeat to undo and the centre is just cut short.
    v = (v - low / scale) * scale;
    // A source centre of 0 has nothing to repeat.
    if (scale > 1.0f && sourceCentre != 0.0f) {
        // Number of whole tiles before the point. With a source centre of 16, low border 8 and
        // scale 2, v = 14 is 20 pixels in, so n = 1 and 4 pixels remain: repeat reads 8 + 4 = 12,
        // mirror reads 8 + (16 - 4) = 20, and blank reports a miss.
        const int64_t n = Real_ToInt64Truncated(static_cast<double>(v / sourceCentre));
        if (n > 0) {
            if (mode == kTileBlank) {
                return false;
            }
            if (mode == kTileRepeat || mode == kTileMirror) {
                v = v - static_cast<float>(n) * sourceCentre;
            }
            if (mode == kTileMirror && (n & 1) != 0) {
                v = sourceCentre - v;
            }
        }
    }
    v = v + low;
    return true;
}

// One mask byte from eight pixels that all lie inside the bitmap.
inline uint8_t ThresholdByte(const uint32_t* eight, uint32_t tolerance)
{
    uint8_t byte = 0;
    for (int k = 0; k < 8; ++k) {
        // The top byte is compared in place, not shifted down, so the tolerance must be on that
        // same scale: 0x7F000000 accepts top bytes from 0x80 up, while 127 would accept every top
        // byte but 0. The first pixel goes to the highest bit, the order PointInMask reads.
        byte = static_cast<uint8_t>(byte | (((eight[k] & 0xFF000000u) > tolerance ? 0x80u : 0u) >> k));
    }
    return byte;
}

// Fills whole bytes, so bits past the right edge of the box take the pixels that follow; lookups
// stop at the box and don't read them. The index of the box's top left pixel is first, and each
// row adds one frame width.
void RasterisePixels(uint8_t* bits, int64_t stride, int64_t rows, int64_t first, int64_t width,
                     const uint32_t* pixels, int64_t pixelCount, uint32_t tolerance)
{
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t rowStart = first + r * width;
        uint8_t* out = bits + r * stride;
        // A row whose pixels all lie in the bitmap skips the index checks. Other rows check each
        // pixel below and write 0 for those outside, so a pixelCount of 0 clears the mask without
        // reading the pixel pointer.
        if (rowStart >= 0 && rowStart + 8 * stride <= pixelCount) {
            for (int64_t b = 0; b < stride; ++b) {
                out[b] = ThresholdByte(pixels + rowStart + 8 * b, tolerance);
            }
            continue;
        }
        for (int64_t b = 0; b < stride; ++b) {
            uint8_t byte = 0;
            for (int64_t k = 0; k < 8; ++k) {
                const int64_t i = rowStart + 8 * b + k;
                // Indexes below 0 (a box above or left of the frame) are outside like those past its end.
                if (i >= 0 && i < pixelCount && (pixels[i] & 0xFF000000u) > tolerance) {
                    byte = static_cast<uint8_t>(byte | (0x80u >> k));
                }
            }
            out[b] = byte;
        }
    }
}

}  // namespace

// Bytes for one mask, where 0 means there is none to build. Finiteness is checked first because a
// NaN would pass the comparisons after it, and the side limit comes before the conversions to
// integers.
int64_t CSprite::MaskBytes() const
{
    // Both edges belong to the box: left 2 and right 9 make 8 columns. An empty or inverted box
    // therefore gives less than 1 and is turned down below without a log line.
    const float bitsPerRow = bbox[BOX_RIGHT] - bbox[BOX_LEFT] + 1.0f;
    const float rowCount = bbox[BOX_BOTTOM] - bbox[BOX_TOP] + 1.0f;
    if (!std::isfinite(bitsPerRow) || !std::isfinite(rowCount)) {
        LogMaskRefused(*this);
        return 0;
    }
    if (bitsPerRow < 1.0f || rowCount < 1.0f) {
        return 0;
    }
    if (bitsPerRow > kMaskSideLimit || rowCount > kMaskSideLimit) {
        LogMaskRefused(*this);
        return 0;
    }
    const int64_t stride = MaskRowBytes();
    const int64_t rows = MaskRows();
    // Dividing the limit instead of multiplying the sides cannot overflow. With a limit of 100 and
    // 30 rows the quotient is 3, so a stride of 3 passes (90 bytes) and 4 is refused (120 bytes).
    if (stride > SPRITE_MASK_MAX_BYTES / rows) {
        LogMaskRefused(*this);
        return 0;
    }
    return stride * rows;
}

// The old masks are freed before the new size is known, so a false result leaves the sprite
// without them. On success there are count cleared buffers of equal size.
bool CSprite::AllocateOwnedMasks(int32_t count)
{
    FreeMasks();
    const int64_t bytes = MaskBytes();
    if (bytes == 0 || count < 1) {
        return false;
    }
    ownedMasks = static_cast<CollisionMask*>(MEMORY_ALLOC_CLEAR(sizeof(CollisionMask) * static_cast<size_t>(count)));
    if (ownedMasks == nullptr) {
        return false;
    }
    // Count and ownership are recorded before the buffers are allocated, so the FreeMasks call on
    // a failed buffer sees an owned array. Entries not reached yet hold null bits because the
    // array was allocated cleared.
    ownedMaskCount = count;
    ownsMasks = 1;
    for (int32_t i = 0; i < count; ++i) {
        ownedMasks[i].bits = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<size_t>(bytes)));
        if (ownedMasks[i].bits == nullptr) {
            FreeMasks();
            return false;
        }
        ownedMasks[i].size = static_cast<uint32_t>(bytes);
    }
    return true;
}

// Rewrites the whole mask from pixels or a shape, then merges the previous mask into it. A target
// without bits or smaller than the box needs is left untouched. Shapes other than precise, ellipse
// and diamond leave it clear before the merge.
void CSprite::RasteriseMask(const CollisionMask* previous, CollisionMask& target, const uint32_t* pixels,
                            uint64_t pixelBytes, uint32_t shape, uint32_t tolerance) const
{
    const int64_t bytes = MaskBytes();
    if (bytes == 0 || target.bits == nullptr || target.size < bytes) {
        return;
    }
    const int64_t stride = MaskRowBytes();
    const int64_t rows = MaskRows();
    const int64_t left = Real_ToInt64Truncated(bbox[BOX_LEFT]);
    const int64_t top = Real_ToInt64Truncated(bbox[BOX_TOP]);
    if (shape == SPRITE_MASK_PRECISE) {
        const bool placed = std::llabs(left) < kPixelOffsetLimit && std::llabs(top) < kPixelOffsetLimit;
        // Four bytes make one pixel. Missing pixels or a box placed too far out give a count of 0,
        // which RasterisePixels turns into an empty mask.
        const int64_t pixelCount = pixels != nullptr && placed ? static_cast<int64_t>(pixelBytes / 4) : 0;
        RasterisePixels(target.bits, stride, rows, top * width + left, width, pixels, pixelCount, tolerance);
    } else {
        std::memset(target.bits, 0, static_cast<size_t>(bytes));
    }
    if (shape == SPRITE_MASK_ELLIPSE || shape == SPRITE_MASK_DIAMOND) {
        const float cx = (bbox[BOX_RIGHT] + bbox[BOX_LEFT]) / 2.0f;
        const float cy = (bbox[BOX_BOTTOM] + bbox[BOX_TOP]) / 2.0f;
        // The extra half pixel reaches from the centre of the outermost pixel to its edge. For a
        // box of 0 to 7, cx is 3.5 and hx is 4, so pixel 0 gives ex = -0.875 and can be inside;
        // with 3.5 it would give -1 and fail the strict test.
        const float hx = static_cast<float>(static_cast<double>(cx - bbox[BOX_LEFT]) + 0.5);
        const float hy = static_cast<float>(static_cast<double>(cy - bbox[BOX_TOP]) + 0.5);
        if (hx > 0.0f && hy > 0.0f) {
            const int64_t right = Real_ToInt64Truncated(bbox[BOX_RIGHT]);
            const int64_t bottom = Real_ToInt64Truncated(bbox[BOX_BOTTOM]);
            for (int64_t py = top; py <= bottom; ++py) {
                for (int64_t px = left; px <= right; ++px) {
                    const float ex = (static_cast<float>(px) - cx) / hx;
                    const float ey = (static_cast<float>(py) - cy) / hy;
                    const bool inside = shape == SPRITE_MASK_ELLIPSE ? ex * ex + ey * ey < 1.0f
                                                                     : std::fabs(ex) + std::fabs(ey) < 1.0f;
                    if (!inside) {
                        continue;
                    }
                    const int64_t column = Real_ToInt64Truncated(static_cast<float>(px) - bbox[BOX_LEFT]);
                    const int64_t row = Real_ToInt64Truncated(static_cast<float>(py) - bbox[BOX_TOP]);
                    const int64_t at = row * stride + (column >> 3);
                    if (column >= 0 && row >= 0 && at < target.size) {
                        target.bits[at] = static_cast<uint8_t>(target.bits[at] | (0x80u >> (column & 7)));
                    }
                }
            }
        }
    }
    // Merging makes a running union: passing each frame's result as the next one's previous
    // collects all their solid pixels. Only the bytes both masks have are joined.
    if (previous != nullptr && previous->bits != nullptr) {
        const uint32_t shared = std::min(target.size, previous->size);
        for (uint32_t k = 0; k < shared; ++k) {
            target.bits[k] = static_cast<uint8_t>(target.bits[k] | previous->bits[k]);
        }
    }
}

// Null arrays return before FreeMasks and keep the present masks; any other call drops them first.
// Each stream byte is a run: the top bit is the value and the low seven bits are the length less
// one. Runs carry on across row ends, as the mask is treated as one string of bits.
void CSprite::UnpackMasks(const uint8_t* const* streams, const uint32_t* streamBytes, int32_t count)
{
    if (streams == nullptr || streamBytes == nullptr) {
        return;
    }
    FreeMasks();
    if (collisionKind != SPRITE_COLLISION_PRECISE || count == 0) {
        return;
    }
    if (count < 1) {
        ownsMasks = 1;
        return;
    }
    if (!AllocateOwnedMasks(count)) {
        return;
    }
    const int64_t bits = static_cast<int64_t>(ownedMasks[0].size) * 8;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* stream = streams[i];
        const uint32_t length = stream != nullptr ? streamBytes[i] : 0;
        uint8_t* out = ownedMasks[i].bits;
        // A short stream leaves the rest of its mask clear.
        uint32_t at = 0;
        uint32_t value = 0;
        uint32_t remaining = 0;
        if (length > 0) {
            value = stream[0] >> 7;
            // The first run is loaded ahead of the loop, hence the + 1; later runs use up one bit
            // in the step that loads them. Bytes 0x83, 0x03 give four set and four clear bits, a
            // mask byte of 0xF0.
            remaining = (stream[0] & 0x7Fu) + 1;
            at = 1;
        }
        for (int64_t bit = 0; bit < bits; ++bit) {
            if (remaining < 1) {
                if (at >= length) {
                    break;
                }
                value = stream[at] >> 7;
                remaining = stream[at] & 0x7Fu;
                ++at;
            } else {
                --remaining;
            }
            if (value != 0) {
                out[bit >> 3] = static_cast<uint8_t>(out[bit >> 3] | (0x80u >> (bit & 7)));
            }
        }
    }
}

// Takes a point in the sprite's drawn space, before nine-slice remapping. A null mask is solid
// everywhere, even outside the box, so callers that need a limit must test the box or frame
// themselves.
bool CSprite::PointInMask(float x, float y, const uint8_t* mask, float xscale, float yscale, bool floorFirst) const
{
    if (mask == nullptr) {
        return true;
    }
    if (HasEnabledNineSlice()) {
        const float sx = std::fabs(xscale);
        const float sy = std::fabs(yscale);
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        const float l = static_cast<float>(nineSlice->left);
        const float t = static_cast<float>(nineSlice->top);
        const float r = static_cast<float>(nineSlice->right);
        const float b = static_cast<float>(nineSlice->bottom);
        const int32_t column = Region(x, l, r, w, sx);
        const int32_t row = Region(y, t, b, h, sy);
        // One mode serves both axes: on a top edge tile the column is centre and uses it, while
        // the row is a border and ignores it.
        const int32_t modeIndex = RegionMode(column, row);
        const int32_t mode = modeIndex == kModeNone ? kModeNone : nineSlice->tilemode[modeIndex];
        if (mode == kTileHide || !RemapAxis(x, column, mode, l, r, w, sx) || !RemapAxis(y, row, mode, t, b, h, sy)) {
            return false;
        }
    }
    // Flooring matters just below 0: -0.4 floors to -1 and misses a box starting at 0, while
    // truncation alone would turn it into column 0.
    if (floorFirst) {
        x = std::floor(x);
        y = std::floor(y);
    }
    const float ix = std::trunc(x);
    const float iy = std::trunc(y);
    // Written so that a point that is not finite is never inside.
    if (!(ix >= bbox[BOX_LEFT] && ix <= bbox[BOX_RIGHT] && iy >= bbox[BOX_TOP] && iy <= bbox[BOX_BOTTOM])) {
        return false;
    }
    const int64_t column = Real_ToInt64Truncated(ix - bbox[BOX_LEFT]);
    const int64_t row = Real_ToInt64Truncated(iy - bbox[BOX_TOP]);
    // Eight columns to a byte, leftmost in the highest bit: with a box starting at 2, ix = 12 is
    // column 10, which is byte 1 of its row shifted right by 5.
    return ((mask[row * MaskRowBytes() + (column >> 3)] >> (7 - (column & 7))) & 1) != 0;
}
