// The precise collision tests: a placed sprite's mask against another mask, a point, a line, a rectangle, an ellipse or one tile.
#include "Files/AssetModel/Sprite/CSprite.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/Script.h"

namespace {

// Added before truncating so that values down to -32768 become non-negative, where dropping the
// fraction rounds down as a floor does.
constexpr double kEdgeShift = 32768.0;
// Below this angle (degrees) the point, line, rectangle and ellipse tests skip the rotation.
constexpr float kUnturnedAngle = 0.0001f;
constexpr float kPi = 3.1415927f;

SpritePreciseZoneHook g_ZoneHook = nullptr;

// Scope guard that calls the hook with true on entry and false on every way out, early returns
// included. The point, line, rectangle and ellipse tests of a placed sprite and TileLine don't
// open one. Copying is deleted because a copy would send a second false.
class PreciseZone {
public:
    PreciseZone()
    {
        if (g_ZoneHook != nullptr) {
            g_ZoneHook(true);
        }
    }
    ~PreciseZone()
    {
        if (g_ZoneHook != nullptr) {
            g_ZoneHook(false);
        }
    }
    PreciseZone(const PreciseZone&) = delete;
    PreciseZone& operator=(const PreciseZone&) = delete;
};

// Where room points land in a placed sprite's frame.
struct Placement {
    Placement(const CSprite& sprite, float px, float py, float xscale, float yscale, float angle, bool turned)
        : x(px), y(py), xs(xscale), ys(yscale), ox(static_cast<float>(sprite.xorigin)),
          oy(static_cast<float>(sprite.yorigin)), rotated(turned)
    {
        if (rotated) {
            // The angle is in degrees and is negated, because Map undoes the turn. At 90 degrees c
            // is 0 and s is -1, so a room point 5 above the sprite's position lands 5 to the right
            // of its origin in the frame.
            const float r = -angle * kPi / 180.0f;
            c = std::cos(r);
            s = std::sin(r);
        }
    }
    // Runs the drawing transform backwards: subtract the position, turn back, divide by the scale,
    // add the origin. Unturned at x 100 with scale 2 and origin 8, room x 110 gives 10 / 2 + 8 =
    // 13. A scale of 0 divides by zero; with a mask present, PointInMask rejects the non-finite
    // result.
    void Map(float px, float py, float& u, float& v) const
    {
        const float dx = px - x;
        const float dy = py - y;
        if (rotated) {
            u = (dx * c + dy * s) / xs + ox;
            v = (dy * c - dx * s) / ys + oy;
        } else {
            u = dx / xs + ox;
            v = dy / ys + oy;
        }
    }
    float x, y, xs, ys, ox, oy;
    bool rotated;
    float c = 1.0f;
    float s = 0.0f;
};

// Follows the adjustable math epsilon, unlike kUnturnedAngle, so changing the epsilon changes
// which angles the sprite, PreciseRect and PreciseTile tests treat as turned.
bool TurnedByEpsilon(float angle)
{
    return std::fabs(static_cast<double>(angle)) > Math_GetEpsilon();
}

// In the default rounding mode, ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
// std::round would give 3 and 4 and so place sprites at half positions differently.
float RoundHalfEven(float v)
{
    return static_cast<float>(std::nearbyint(static_cast<double>(v)));
}

int64_t Trunc(float v)
{
    return Real_ToInt64Truncated(static_cast<double>(v));
}

// The mapped point lies where the sprite may be looked up at all.
bool Accepts(const CSprite& sprite, float u, float v)
{
    // With nine-slice the point is still in drawn space, so it may be anywhere in the frame;
    // PointInMask applies the box after remapping.
    if (sprite.HasEnabledNineSlice()) {
        return u >= 0.0f && u < static_cast<float>(sprite.width) && v >= 0.0f && v < static_cast<float>(sprite.height);
    }
    // The right and bottom edges name the last pixel inside the box, so the limit is one further
    // on: right 9 accepts u up to but not including 10.
    return u >= sprite.bbox[BOX_LEFT] && u < sprite.bbox[BOX_RIGHT] + 1.0f && v >= sprite.bbox[BOX_TOP] &&
           v < sprite.bbox[BOX_BOTTOM] + 1.0f;
}

bool InsideFrame(const CSprite& sprite, float u, float v)
{
    return u >= 0.0f && u < static_cast<float>(sprite.width) && v >= 0.0f && v < static_cast<float>(sprite.height);
}

// A sum of squares is left out only above 1: the 0/0 of a zero radius on its centre line counts inside.
bool InEllipse(float px, float py, float cx, float cy, float rx, float ry)
{
    const float ex = (px - cx) / rx;
    const float ey = (py - cy) / ry;
    return !(ex * ex + ey * ey > 1.0f);
}

// Pixel centres floor(low) + 0.5 + k while below ceil(high): k from first to last.
struct CentreRange {
    CentreRange(float low, float high)
    {
        // Low 2.3 and high 5.1 give k from 2 to 5, centres 2.5 to 5.5. Both ends round outward, so
        // the outer centres can lie beyond the limits. Equal whole limits such as 3 and 3 give
        // last = 2, an empty loop, and so do limits that are well apart in the wrong order.
        const int64_t from = Sprite_FloorEdge(low);
        const int64_t to = Sprite_CeilEdge(high);
        valid = from != INT64_TRUNCATION_INVALID && to != INT64_TRUNCATION_INVALID;
        first = from;
        last = to - 1;
    }
    bool valid = false;
    int64_t first = 0;
    int64_t last = -1;
};

// Whole-numbered lookups of a sprite without nine-slice remapping, with the box edges resolved once:
// the same answers as CSprite::PointInMask at scale 1 without the floor.
struct WholeLookup {
    WholeLookup(const CSprite& sprite, const uint8_t* bits) : mask(bits)
    {
        // Only whole columns are looked up, so a fractional left edge starts at the next whole
        // one. With left 0.5, column 1 is the first inside and reads bit 0, as PointInMask does by
        // truncating 1 - 0.5.
        left = Real_ToInt64Truncated(std::ceil(static_cast<double>(sprite.bbox[BOX_LEFT])));
        top = Real_ToInt64Truncated(std::ceil(static_cast<double>(sprite.bbox[BOX_TOP])));
        right = Real_ToInt64Truncated(std::floor(static_cast<double>(sprite.bbox[BOX_RIGHT])));
        bottom = Real_ToInt64Truncated(std::floor(static_cast<double>(sprite.bbox[BOX_BOTTOM])));
        stride = sprite.MaskRowBytes();
        // Nine-slice needs the remap in PointInMask, and box edges that don't convert to integers
        // can't be compared here; both cases send the caller to the floating-point loops.
        usable = !sprite.HasEnabledNineSlice() && left != INT64_TRUNCATION_INVALID && top != INT64_TRUNCATION_INVALID &&
                 right != INT64_TRUNCATION_INVALID && bottom != INT64_TRUNCATION_INVALID;
    }
    bool Solid(int64_t u, int64_t v) const
    {
        if (mask == nullptr) {
            return true;
        }
        if (u < left || u > right || v < top || v > bottom) {
            return false;
        }
        const int64_t column = u - left;
        return ((mask[(v - top) * stride + (column >> 3)] >> (7 - (column & 7))) & 1) != 0;
    }
    const uint8_t* mask;
    int64_t left, top, right, bottom, stride;
    bool usable;
};

// Whether two masks placed at whole offsets share a solid pixel in the room rectangle l..r by t..b:
// the rectangle is first narrowed to where both boxes lie, so the loop reads bits without checks.
bool WholeOverlap(const WholeLookup& a, int64_t ax, int64_t ay, const WholeLookup& b, int64_t bx, int64_t by,
                  int64_t l, int64_t t, int64_t r, int64_t bottom)
{
    // Sprite pixel u lies at room column ax + u, so adding the offset turns each box into room
    // limits. After this step each index formed below lies within its mask, and boxes that don't
    // meet leave a loop with nothing to do. Both masks must be non-null.
    l = std::max({l, ax + a.left, bx + b.left});
    r = std::min({r, ax + a.right, bx + b.right});
    t = std::max({t, ay + a.top, by + b.top});
    bottom = std::min({bottom, ay + a.bottom, by + b.bottom});
    for (int64_t py = t; py <= bottom; ++py) {
        const uint8_t* rowA = a.mask + (py - ay - a.top) * a.stride;
        const uint8_t* rowB = b.mask + (py - by - b.top) * b.stride;
        // Every solid pixel of a's row span is tested against b's bit in the same column.
        for (int64_t ca = l - ax - a.left, cb = l - bx - b.left, end = r - ax - a.left; ca <= end; ++ca, ++cb) {
            // The shift brings the wanted bit to 0x80 whatever its column, so the two masks can be
            // compared although their bits are not aligned. Column 10 is bit 0x20 of byte 1, and
            // shifting by 2 makes it 0x80.
            const uint32_t bitA = static_cast<uint32_t>(rowA[ca >> 3]) << (ca & 7);
            const uint32_t bitB = static_cast<uint32_t>(rowB[cb >> 3]) << (cb & 7);
            if ((bitA & bitB & 0x80u) != 0) {
                return true;
            }
        }
    }
    return false;
}

// The tile mapping from room points to the tile set's collision sprite, with the tile box.
struct TileMapping {
    // Quads hold x, y pairs: entries 0 and 1 are the near corner, 4 and 5 the opposite one. Mask
    // corners 0, 1 and 3 give the change of tu and tv per room pixel along each axis, which also
    // carries flips and quarter turns. A mirrored tile 16 wide with mask x from 16 to 0 has du =
    // -1, so half a pixel into the tile reads 15.5.
    TileMapping(const float* room, const float* mask)
    {
        left = room[0];
        top = room[1];
        w = room[4] - left;
        h = room[5] - top;
        utl = mask[0];
        vtl = mask[1];
        du = (mask[2] - mask[0]) / w;
        dv = (mask[3] - mask[1]) / w;
        eu = (mask[6] - mask[0]) / h;
        ev = (mask[7] - mask[1]) / h;
        // A flipped tile lists its larger coordinate first, so the limits are taken as minimum and
        // maximum, not from fixed corners.
        minU = std::min({mask[0], mask[2], mask[4]});
        maxU = std::max({mask[0], mask[2], mask[4]});
        minV = std::min({mask[1], mask[3], mask[5]});
        maxV = std::max({mask[1], mask[3], mask[5]});
    }
    // A quad of width or height 0 meets nothing.
    bool Empty() const { return !(w != 0.0f && h != 0.0f); }
    void Map(float px, float py, float& tu, float& tv) const
    {
        tu = utl + (px - left) * du + (py - top) * eu;
        tv = vtl + (px - left) * dv + (py - top) * ev;
    }
    // The far edge is left out, so a point exactly on it doesn't read the pixel after the tile in
    // the shared mask.
    bool InHalfOpen(float tu, float tv) const { return tu >= minU && tu < maxU && tv >= minV && tv < maxV; }
    float left, top, w, h, utl, vtl, du, dv, eu, ev, minU, maxU, minV, maxV;
};

// The frame's mask when the test must look at it; otherwise null with the answer: a sprite without masks
// is hit wherever its box is, one without frames nowhere.
const uint8_t* MaskToTest(const CSprite& sprite, int32_t frame, bool* answer)
{
    const uint8_t* mask = sprite.GetCollisionMask(frame);
    *answer = mask == nullptr;
    return mask != nullptr && sprite.frameCount >= 1 ? mask : nullptr;
}

}  // namespace

// A null hook turns the notifications off.
void Sprite_SetPreciseZoneHook(SpritePreciseZoneHook hook)
{
    g_ZoneHook = hook;
}

// Floor for values from -32768 up: -1.5 becomes 32766.5, truncates to 32766 and comes back as -2.
// A value that can't be converted returns the invalid marker unchanged, which callers must test
// before using the edge.
int64_t Sprite_FloorEdge(double v)
{
    const int64_t shifted = Real_ToInt64Truncated(v + kEdgeShift);
    return shifted == INT64_TRUNCATION_INVALID ? shifted : shifted - static_cast<int64_t>(kEdgeShift);
}

// Ceiling for values up to 32768, made by truncating the negated value: 5.1 becomes 32762.9, then
// 32762, and returns as 6.
int64_t Sprite_CeilEdge(double v)
{
    const int64_t shifted = Real_ToInt64Truncated(kEdgeShift - v);
    return shifted == INT64_TRUNCATION_INVALID ? shifted : static_cast<int64_t>(kEdgeShift) - shifted;
}

// Tests whole room pixels, both box edges included, through one of three loops: integer bit
// lookups for unscaled, unturned sprites, the same placement in floats when integers won't do, and
// the full transform for the rest. Zero scales are refused up front because the transform divides
// by them.
bool CSprite::PreciseSpriteInt(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                               const CSprite* other, int32_t otherFrame, const float* otherBox, float otherX,
                               float otherY, float otherXs, float otherYs, float otherAngle) const
{
    if (other == nullptr || frameCount < 1 || other->frameCount < 1 || xs == 0.0f || ys == 0.0f ||
        otherXs == 0.0f || otherYs == 0.0f) {
        return false;
    }
    const PreciseZone zone;
    const int64_t l = Trunc(std::max(box[BOX_LEFT], otherBox[BOX_LEFT]));
    const int64_t r = Trunc(std::min(box[BOX_RIGHT], otherBox[BOX_RIGHT]));
    const int64_t t = Trunc(std::max(box[BOX_TOP], otherBox[BOX_TOP]));
    const int64_t b = Trunc(std::min(box[BOX_BOTTOM], otherBox[BOX_BOTTOM]));
    if (l == INT64_TRUNCATION_INVALID || t == INT64_TRUNCATION_INVALID) {
        return false;
    }
    const double eps = Math_GetEpsilon();
    const float lo = static_cast<float>(1.0 - eps);
    const float hi = static_cast<float>(1.0 + eps);
    auto near1 = [&](float s) { return s >= lo && s <= hi; };
    const bool unit = near1(xs) && near1(ys) && near1(otherXs) && near1(otherYs);
    // One turned sprite is enough to send both through the rotation and the frame check below,
    // even if the other's angle is 0.
    const bool rotated = TurnedByEpsilon(angle) || TurnedByEpsilon(otherAngle);
    const uint8_t* mask = GetCollisionMask(frame);
    const uint8_t* otherMask = other->GetCollisionMask(otherFrame);
    const WholeLookup wholeA(*this, mask);
    const WholeLookup wholeB(*other, otherMask);
    // Bounds the positions before they are cast to integers, leaving ample room for the sums with
    // pixel offsets. NaN and infinity fail the comparison too and take the floating-point loop.
    const bool wholeOrigins = std::fabs(RoundHalfEven(x)) < 1.0e15f && std::fabs(RoundHalfEven(y)) < 1.0e15f &&
                              std::fabs(RoundHalfEven(otherX)) < 1.0e15f && std::fabs(RoundHalfEven(otherY)) < 1.0e15f;
    if (unit && !rotated && wholeA.usable && wholeB.usable && wholeOrigins) {
        // The position is rounded before the origin is taken off, so the sprite sits on whole
        // pixels: x 10.5 with origin 4 gives 10 - 4 = 6.
        const int64_t ax = static_cast<int64_t>(RoundHalfEven(x)) - xorigin;
        const int64_t ay = static_cast<int64_t>(RoundHalfEven(y)) - yorigin;
        const int64_t bx = static_cast<int64_t>(RoundHalfEven(otherX)) - other->xorigin;
        const int64_t by = static_cast<int64_t>(RoundHalfEven(otherY)) - other->yorigin;
        if (mask != nullptr && otherMask != nullptr) {
            return WholeOverlap(wholeA, ax, ay, wholeB, bx, by, l, t, r, b);
        }
        // At least one mask is null here and counts as solid, so WholeOverlap, which reads both
        // without checks, can't be used. Solid still holds the sprite that has a mask to its box.
        for (int64_t py = t; py <= b; ++py) {
            for (int64_t px = l; px <= r; ++px) {
                if (wholeA.Solid(px - ax, py - ay) && wholeB.Solid(px - bx, py - by)) {
                    return true;
                }
            }
        }
        return false;
    }
    if (unit && !rotated) {
        // Same rounding as the integer path, kept in floats because PointInMask must do the
        // nine-slice remap, whose hidden tiles matter at scale 1 too.
        const float ax = RoundHalfEven(x) - static_cast<float>(xorigin);
        const float ay = RoundHalfEven(y) - static_cast<float>(yorigin);
        const float bx = RoundHalfEven(otherX) - static_cast<float>(other->xorigin);
        const float by = RoundHalfEven(otherY) - static_cast<float>(other->yorigin);
        for (int64_t py = t; py <= b; ++py) {
            for (int64_t px = l; px <= r; ++px) {
                const auto fx = static_cast<float>(px);
                const auto fy = static_cast<float>(py);
                if (PointInMask(fx - ax, fy - ay, mask, 1.0f, 1.0f, false) &&
                    other->PointInMask(fx - bx, fy - by, otherMask, 1.0f, 1.0f, false)) {
                    return true;
                }
            }
        }
        return false;
    }
    // Mirrored sprites line up with the pixel grid one pixel over.
    const Placement a(*this, 1.0f / xs < 0.0f ? x - 1.0f : x, 1.0f / ys < 0.0f ? y - 1.0f : y, xs, ys, angle, rotated);
    // With otherXs -1, otherX 10 and origin 0, the shifted position 9 makes room column 9 read
    // frame column 0 and column 8 read 1. Without the shift, column 10 would read frame column 0.
    const Placement p(*other, 1.0f / otherXs < 0.0f ? otherX - 1.0f : otherX,
                      1.0f / otherYs < 0.0f ? otherY - 1.0f : otherY, otherXs, otherYs, otherAngle, rotated);
    for (int64_t py = t; py <= b; ++py) {
        for (int64_t px = l; px <= r; ++px) {
            float u, v;
            a.Map(static_cast<float>(px), static_cast<float>(py), u, v);
            // A turned sprite leaves the corners of its room box uncovered. The frame check
            // rejects those points, which a null mask would accept and which truncation could pull
            // from -0.4 into column 0.
            if ((rotated && !InsideFrame(*this, u, v)) || !PointInMask(u, v, mask, xs, ys, false)) {
                continue;
            }
            p.Map(static_cast<float>(px), static_cast<float>(py), u, v);
            if ((!rotated || InsideFrame(*other, u, v)) && other->PointInMask(u, v, otherMask, otherXs, otherYs, false)) {
                return true;
            }
        }
    }
    return false;
}

// Samples pixel centres and leaves positions unrounded, so sprites at fractional positions are
// tested where they really lie. Each sprite is turned by its own angle alone, and nothing is
// shifted for mirrored scales because a centre never falls on a pixel border at whole positions.
bool CSprite::PreciseSprite(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                            const CSprite* other, int32_t otherFrame, const float* otherBox, float otherX, float otherY,
                            float otherXs, float otherYs, float otherAngle) const
{
    if (other == nullptr || xs == 0.0f || ys == 0.0f || otherXs == 0.0f || otherYs == 0.0f) {
        return false;
    }
    const PreciseZone zone;
    const CentreRange columns(std::max(box[BOX_LEFT], otherBox[BOX_LEFT]), std::min(box[BOX_RIGHT], otherBox[BOX_RIGHT]));
    const CentreRange rows(std::max(box[BOX_TOP], otherBox[BOX_TOP]), std::min(box[BOX_BOTTOM], otherBox[BOX_BOTTOM]));
    if (!columns.valid || !rows.valid) {
        return false;
    }
    const Placement a(*this, x, y, xs, ys, angle, TurnedByEpsilon(angle));
    const Placement p(*other, otherX, otherY, otherXs, otherYs, otherAngle, TurnedByEpsilon(otherAngle));
    const uint8_t* mask = GetCollisionMask(frame);
    const uint8_t* otherMask = other->GetCollisionMask(otherFrame);
    for (int64_t j = rows.first; j <= rows.last; ++j) {
        const float py = static_cast<float>(j) + 0.5f;
        for (int64_t i = columns.first; i <= columns.last; ++i) {
            const float px = static_cast<float>(i) + 0.5f;
            float u, v;
            a.Map(px, py, u, v);
            // Accepts must come first: PointInMask truncates toward zero, so it would take -0.3 as
            // column 0, and it answers true for a null mask at any point.
            if (!Accepts(*this, u, v) || !PointInMask(u, v, mask, xs, ys, false)) {
                continue;
            }
            p.Map(px, py, u, v);
            if (Accepts(*other, u, v) && other->PointInMask(u, v, otherMask, otherXs, otherYs, false)) {
                return true;
            }
        }
    }
    return false;
}

// Moving the sprite back by half a pixel is the same as testing the centre of the point's pixel.
// At x 10 with origin 0, px 10 gives 0.5 and floors to column 0; mirrored, px 9 gives that same
// 0.5. No box is passed in, so a null mask hits at every point.
bool CSprite::PrecisePointInt(int32_t frame, float x, float y, float xs, float ys, float angle, float px,
                              float py) const
{
    if (frameCount < 1) {
        return false;
    }
    const Placement a(*this, x - 0.5f, y - 0.5f, xs, ys, angle, std::fabs(angle) >= kUnturnedAngle);
    float u, v;
    a.Map(px, py, u, v);
    return PointInMask(u, v, GetCollisionMask(frame), xs, ys, true);
}

// The point is taken as it is, without the half pixel: at x 10 with origin 0, px 9.75 gives -0.25,
// which floors to -1 and misses a box that starts at 0.
bool CSprite::PrecisePoint(int32_t frame, float x, float y, float xs, float ys, float angle, float px, float py) const
{
    if (frameCount < 1) {
        return false;
    }
    const Placement a(*this, x, y, xs, ys, angle, std::fabs(angle) >= kUnturnedAngle);
    float u, v;
    a.Map(px, py, u, v);
    return PointInMask(u, v, GetCollisionMask(frame), xs, ys, true);
}

bool CSprite::PreciseLineInt(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                             float x1, float y1, float x2, float y2) const
{
    bool answer = false;
    const uint8_t* mask = MaskToTest(*this, frame, &answer);
    // Null means the answer is already settled, not that the test failed.
    if (mask == nullptr) {
        return answer;
    }
    // Lines along an axis, and single points, go to the rectangle test. From here on both
    // coordinates differ between the ends, so the interpolation never divides by 0.
    if (x1 == x2 || y1 == y2) {
        const float rect[4] = {x1, std::min(y1, y2), x2, std::max(y1, y2)};
        return PreciseRectInt(frame, box, x, y, xs, ys, angle, rect);
    }
    const Placement a(*this, x - 0.5f, y - 0.5f, xs, ys, angle, true);
    // Walking the longer axis moves the other coordinate by at most one pixel a step, so no row or
    // column is jumped. From (0, 0) to (2, 10) the walk takes 11 rows; by columns it would take
    // only 3 samples.
    const bool steep = std::fabs(x2 - x1) < std::fabs(y2 - y1);
    // Step along the longer axis: (along, across) of the low end and the high end.
    float lowA = steep ? y1 : x1, lowB = steep ? x1 : y1, highA = steep ? y2 : x2, highB = steep ? x2 : y2;
    if (lowA > highA) {
        std::swap(lowA, highA);
        std::swap(lowB, highB);
    }
    // Only the walked axis is clipped to the box. The other needs no clip, as PointInMask rejects
    // points outside the mask's box.
    const int64_t first = Trunc(std::max(steep ? box[BOX_TOP] : box[BOX_LEFT], lowA));
    const int64_t last = Trunc(std::min(steep ? box[BOX_BOTTOM] : box[BOX_RIGHT], highA));
    if (first == INT64_TRUNCATION_INVALID) {
        return false;
    }
    for (int64_t k = first; k <= last; ++k) {
        const auto along = static_cast<float>(k);
        // Measured from the unclipped ends, so clipping doesn't change the slope: from (0, 0) to
        // (10, 5), along = 4 gives across = 2.
        const float across = (along - lowA) * (highB - lowB) / (highA - lowA) + lowB;
        float u, v;
        a.Map(steep ? across : along, steep ? along : across, u, v);
        if (PointInMask(u, v, mask, xs, ys, true)) {
            return true;
        }
    }
    return false;
}

bool CSprite::PreciseLine(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle, float x1,
                          float y1, float x2, float y2) const
{
    bool answer = false;
    const uint8_t* mask = MaskToTest(*this, frame, &answer);
    if (mask == nullptr) {
        return answer;
    }
    // A line of no length is a point test and would divide 0 by 0 below. Here the sprite's
    // position is truncated first, unlike in PrecisePoint.
    if (x1 == x2 && y1 == y2) {
        const Placement point(*this, std::trunc(x), std::trunc(y), xs, ys, angle, std::fabs(angle) >= kUnturnedAngle);
        float u, v;
        point.Map(x1, y1, u, v);
        return PointInMask(u, v, mask, xs, ys, true);
    }
    const Placement a(*this, x, y, xs, ys, angle, true);
    const bool steep = std::fabs(x2 - x1) < std::fabs(y2 - y1);
    float lowA = steep ? y1 : x1, lowB = steep ? x1 : y1, highA = steep ? y2 : x2, highB = steep ? x2 : y2;
    if (lowA > highA) {
        std::swap(lowA, highA);
        std::swap(lowB, highB);
    }
    // The walk starts at the exact clipped end, not at a whole pixel, so the samples keep its
    // fraction.
    const float start = std::max(steep ? box[BOX_TOP] : box[BOX_LEFT], lowA);
    const float end = std::min(steep ? box[BOX_BOTTOM] : box[BOX_RIGHT], highA);
    // The negated form also returns when an end is NaN.
    if (!(start <= end)) {
        return false;
    }
    // Whole unit steps that fit between the ends: from 2.3 to 5.1 there are 2, so 2.3, 3.3 and 4.3
    // are sampled.
    const int64_t steps = Real_ToInt64Truncated(std::floor(static_cast<double>(end) - static_cast<double>(start)));
    for (int64_t k = 0; k <= steps; ++k) {
        const float along = start + static_cast<float>(k);
        const float across = (along - lowA) * (highB - lowB) / (highA - lowA) + lowB;
        float u, v;
        a.Map(steep ? across : along, steep ? along : across, u, v);
        if (PointInMask(u, v, mask, xs, ys, true)) {
            return true;
        }
    }
    return false;
}

// Visits each whole room pixel of the overlap, far edges included, so a rectangle of no width
// still tests one column. PreciseLineInt relies on this for lines along an axis.
bool CSprite::PreciseRectInt(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                             const float* rect) const
{
    bool answer = false;
    const uint8_t* mask = MaskToTest(*this, frame, &answer);
    if (mask == nullptr) {
        return answer;
    }
    const int64_t l = Trunc(std::max(box[BOX_LEFT], rect[BOX_LEFT]));
    const int64_t r = Trunc(std::min(box[BOX_RIGHT], rect[BOX_RIGHT]));
    const int64_t t = Trunc(std::max(box[BOX_TOP], rect[BOX_TOP]));
    const int64_t b = Trunc(std::min(box[BOX_BOTTOM], rect[BOX_BOTTOM]));
    if (l == INT64_TRUNCATION_INVALID || t == INT64_TRUNCATION_INVALID) {
        return false;
    }
    const bool unit = xs == 1.0f && ys == 1.0f && std::fabs(angle) < kUnturnedAngle;
    // Turned is passed as true even for angle 0, where cosine 1 and sine 0 give the unturned
    // result. The unit branch takes only the origin from this placement.
    const Placement a(*this, x - 0.5f, y - 0.5f, xs, ys, angle, true);
    for (int64_t col = l; col <= r; ++col) {
        for (int64_t row = t; row <= b; ++row) {
            float u, v;
            if (unit) {
                u = static_cast<float>(col) - (x - 0.5f) + a.ox;
                v = static_cast<float>(row) - (y - 0.5f) + a.oy;
            } else {
                a.Map(static_cast<float>(col), static_cast<float>(row), u, v);
            }
            // The unit branch truncates and the other floors. They differ only for negative
            // values: -0.5 reads column 0 when truncated and -1 when floored.
            if (PointInMask(u, v, mask, xs, ys, !unit)) {
                return true;
            }
        }
    }
    return false;
}

bool CSprite::PreciseRect(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                          const float* rect) const
{
    bool answer = false;
    const uint8_t* mask = MaskToTest(*this, frame, &answer);
    if (mask == nullptr) {
        return answer;
    }
    const CentreRange columns(std::max(box[BOX_LEFT], rect[BOX_LEFT]), std::min(box[BOX_RIGHT], rect[BOX_RIGHT]));
    const CentreRange rows(std::max(box[BOX_TOP], rect[BOX_TOP]), std::min(box[BOX_BOTTOM], rect[BOX_BOTTOM]));
    if (!columns.valid || !rows.valid) {
        return false;
    }
    const Placement a(*this, x, y, xs, ys, angle, TurnedByEpsilon(angle));
    for (int64_t j = rows.first; j <= rows.last; ++j) {
        const float py = static_cast<float>(j) + 0.5f;
        for (int64_t i = columns.first; i <= columns.last; ++i) {
            const float px = static_cast<float>(i) + 0.5f;
            // CentreRange rounds outward, so its outer centres may miss the rectangle: a right
            // edge of 5.1 brings in 5.5, which is dropped here. A rectangle from 2.6 to 3.4 holds
            // no centre and hits nothing. The sprite's side needs no such check because Accepts
            // does it.
            if (!(rect[BOX_LEFT] <= px && px <= rect[BOX_RIGHT] && rect[BOX_TOP] <= py && py <= rect[BOX_BOTTOM])) {
                continue;
            }
            float u, v;
            a.Map(px, py, u, v);
            if (Accepts(*this, u, v) && PointInMask(u, v, mask, xs, ys, false)) {
                return true;
            }
        }
    }
    return false;
}

bool CSprite::PreciseEllipse(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                             const float* ellipseBox) const
{
    bool answer = false;
    const uint8_t* mask = MaskToTest(*this, frame, &answer);
    if (mask == nullptr) {
        return answer;
    }
    const float x1 = ellipseBox[BOX_LEFT], y1 = ellipseBox[BOX_TOP], x2 = ellipseBox[BOX_RIGHT], y2 = ellipseBox[BOX_BOTTOM];
    // Centre and radii come from the whole ellipse box, before clipping to the sprite, so the clip
    // only limits the loops and leaves the curve as it is.
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f, rx = (x2 - x1) / 2.0f, ry = (y2 - y1) / 2.0f;
    const int64_t l = Trunc(std::max(box[BOX_LEFT], x1));
    const int64_t r = Trunc(std::min(box[BOX_RIGHT], x2));
    const int64_t t = Trunc(std::max(box[BOX_TOP], y1));
    const int64_t b = Trunc(std::min(box[BOX_BOTTOM], y2));
    if (l == INT64_TRUNCATION_INVALID || t == INT64_TRUNCATION_INVALID) {
        return false;
    }
    const bool unit = xs == 1.0f && ys == 1.0f && std::fabs(angle) < kUnturnedAngle;
    const Placement a(*this, x - 0.5f, y - 0.5f, xs, ys, angle, true);
    for (int64_t col = l; col <= r; ++col) {
        for (int64_t row = t; row <= b; ++row) {
            const auto fc = static_cast<float>(col);
            const auto fr = static_cast<float>(row);
            // The ellipse is tested at the pixel's whole coordinate, not at its centre, and before
            // the costlier mask lookup.
            if (!InEllipse(fc, fr, cx, cy, rx, ry)) {
                continue;
            }
            // The unit path drops the half-pixel shift and the floor together. For a sprite at a
            // whole position, u is whole here and that same number plus 0.5, then floored, in the
            // other path, so both read the same column.
            const bool hit = unit ? PointInMask(fc - x + a.ox, fr - y + a.oy, mask, 1.0f, 1.0f, false) : [&] {
                float u, v;
                a.Map(fc, fr, u, v);
                return PointInMask(u, v, mask, xs, ys, true);
            }();
            if (hit) {
                return true;
            }
        }
    }
    return false;
}

// Here this is the placed sprite and tileSprite owns the tile's mask; TileEllipse, TileRect and
// TileLine are called on the tile set's sprite instead. A hit needs one pixel centre that is solid
// in both.
bool CSprite::PreciseTile(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                          const float* roomQuad, const float* maskQuad, const uint8_t* tileMask,
                          const CSprite* tileSprite) const
{
    const PreciseZone zone;
    const TileMapping tile(roomQuad, maskQuad);
    if (tile.Empty()) {
        return false;
    }
    const CentreRange columns(std::max(box[BOX_LEFT], roomQuad[0]), std::min(box[BOX_RIGHT], roomQuad[4]));
    const CentreRange rows(std::max(box[BOX_TOP], roomQuad[1]), std::min(box[BOX_BOTTOM], roomQuad[5]));
    if (!columns.valid || !rows.valid) {
        return false;
    }
    const bool precise = collisionKind == SPRITE_COLLISION_PRECISE;
    const Placement a(*this, x, y, xs, ys, angle, TurnedByEpsilon(angle));
    const uint8_t* mask = GetCollisionMask(frame);
    for (int64_t j = rows.first; j <= rows.last; ++j) {
        const float py = static_cast<float>(j) + 0.5f;
        for (int64_t i = columns.first; i <= columns.last; ++i) {
            const float px = static_cast<float>(i) + 0.5f;
            float u, v;
            a.Map(px, py, u, v);
            // A precise sprite must also be hit within its frame, since its box may reach beyond
            // it; other kinds are held to Accepts alone.
            if (!Accepts(*this, u, v) || (precise && !InsideFrame(*this, u, v))) {
                continue;
            }
            if (mask != nullptr && !PointInMask(u, v, mask, xs, ys, false)) {
                continue;
            }
            // Without a mask or sprite for the tile, the whole tile is solid, so one solid sprite
            // pixel inside the room quad settles it.
            if (tileMask == nullptr || tileSprite == nullptr) {
                return true;
            }
            float tu, tv;
            tile.Map(px, py, tu, tv);
            if (tile.InHalfOpen(tu, tv) && tileSprite->PointInMask(tu, tv, tileMask, 1.0f, 1.0f, false)) {
                return true;
            }
        }
    }
    return false;
}

// Tests the centres of room pixels shared by the ellipse's box and the tile, keeping those within
// the ellipse, and reads each through the tile mapping. The mask belongs to this sprite, read at
// scale 1.
bool CSprite::TileEllipse(const uint8_t* tileMask, const float* roomQuad, const float* maskQuad, float x1, float y1,
                          float x2, float y2) const
{
    const PreciseZone zone;
    const TileMapping tile(roomQuad, maskQuad);
    if (tile.Empty()) {
        return false;
    }
    const int64_t fromX = Sprite_FloorEdge(std::max(x1, roomQuad[0]));
    const int64_t toX = Sprite_CeilEdge(std::min(x2, roomQuad[4]));
    const int64_t fromY = Sprite_FloorEdge(std::max(y1, roomQuad[1]));
    const int64_t toY = Sprite_CeilEdge(std::min(y2, roomQuad[5]));
    if (fromX == INT64_TRUNCATION_INVALID || toX == INT64_TRUNCATION_INVALID || fromY == INT64_TRUNCATION_INVALID ||
        toY == INT64_TRUNCATION_INVALID) {
        return false;
    }
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f, rx = (x2 - x1) / 2.0f, ry = (y2 - y1) / 2.0f;
    // Samples from floor + 0.5 up to and including ceil: the last centre lies below ceil.
    for (int64_t i = fromX; static_cast<double>(i) + 0.5 <= static_cast<double>(toX); ++i) {
        const float px = static_cast<float>(i) + 0.5f;
        for (int64_t j = fromY; static_cast<double>(j) + 0.5 <= static_cast<double>(toY); ++j) {
            const float py = static_cast<float>(j) + 0.5f;
            if (!InEllipse(px, py, cx, cy, rx, ry)) {
                continue;
            }
            float tu, tv;
            tile.Map(px, py, tu, tv);
            if (tile.InHalfOpen(tu, tv) && PointInMask(tu, tv, tileMask, 1.0f, 1.0f, false)) {
                return true;
            }
        }
    }
    return false;
}

// Unlike PreciseRect, centres are not checked again against the rectangle, so a sliver from 5.0 to
// 5.1 still samples 5.5. A rectangle of no width at whole 5 has an empty range and hits nothing.
bool CSprite::TileRect(const uint8_t* tileMask, const float* roomQuad, const float* maskQuad, float x1, float y1,
                       float x2, float y2) const
{
    const PreciseZone zone;
    const TileMapping tile(roomQuad, maskQuad);
    if (tile.Empty()) {
        return false;
    }
    const CentreRange columns(std::max(x1, roomQuad[0]), std::min(x2, roomQuad[4]));
    const CentreRange rows(std::max(y1, roomQuad[1]), std::min(y2, roomQuad[5]));
    if (!columns.valid || !rows.valid) {
        return false;
    }
    for (int64_t i = columns.first; i <= columns.last; ++i) {
        const float px = static_cast<float>(i) + 0.5f;
        for (int64_t j = rows.first; j <= rows.last; ++j) {
            const float py = static_cast<float>(j) + 0.5f;
            float tu, tv;
            tile.Map(px, py, tu, tv);
            if (tile.InHalfOpen(tu, tv) && PointInMask(tu, tv, tileMask, 1.0f, 1.0f, false)) {
                return true;
            }
        }
    }
    return false;
}

bool CSprite::TileLine(const uint8_t* tileMask, const float* roomQuad, const float* maskQuad, float x1, float y1,
                       float x2, float y2) const
{
    const TileMapping tile(roomQuad, maskQuad);
    if (tile.Empty()) {
        return false;
    }
    // The tile box is closed here; a point on its far edge is pulled in by one pixel.
    auto hits = [&](float px, float py) {
        float tu, tv;
        tile.Map(px, py, tu, tv);
        if (!(tu >= tile.minU && tu <= tile.maxU && tv >= tile.minV && tv <= tile.maxV)) {
            return false;
        }
        float wu = std::trunc(tu);
        float wv = std::trunc(tv);
        // With a tile from 0 to 16, tu = 16 reads column 15 instead of 16, which would belong to
        // the next tile of the mask.
        if (wu == std::trunc(tile.maxU)) {
            wu = std::trunc(tile.maxU - 1.0f);
        }
        if (wv == std::trunc(tile.maxV)) {
            wv = std::trunc(tile.maxV - 1.0f);
        }
        return PointInMask(wu, wv, tileMask, 1.0f, 1.0f, false);
    };
    if (x2 - x1 == 0.0f && y2 - y1 == 0.0f) {
        return hits(x2, y2);
    }
    if (std::fabs(x2 - x1) < std::fabs(y2 - y1)) {
        const bool down = y1 <= y2;
        // The ends are put in order by y, each x staying with its own y, so the loop can run
        // downward whichever way the line was given.
        const float yMin = down ? y1 : y2, yMax = down ? y2 : y1, xAtMin = down ? x1 : x2, xAtMax = down ? x2 : x1;
        const float start = std::max(roomQuad[1], yMin);
        const float end = std::min(roomQuad[5], yMax);
        if (!(start <= end)) {
            return false;
        }
        const float step = (xAtMax - xAtMin) / (yMax - yMin);
        // The x where the line enters the tile's rows: from (0, 0) to (5, 10) the step is 0.5, so
        // a tile starting at y = 4 begins at x = 2. It then advances with each row, and hits turns
        // down points beside the tile.
        float sx = (start - yMin) * step + xAtMin;
        const int64_t steps = Real_ToInt64Truncated(std::floor(static_cast<double>(end) - static_cast<double>(start)));
        for (int64_t k = 0; k <= steps; ++k, sx += step) {
            if (hits(sx, start + static_cast<float>(k))) {
                return true;
            }
        }
        return false;
    }
    const int64_t first = Trunc(std::max(roomQuad[0], x1));
    const int64_t last = Trunc(std::min(roomQuad[4], x2));
    if (first == INT64_TRUNCATION_INVALID) {
        return false;
    }
    // The x distance can't be 0 here: a line of no length returned earlier and this branch has at
    // least as much x as y. The slope therefore stays within -1 to 1.
    const float step = (y1 - y2) / (x1 - x2);
    // The first column is truncated and may lie left of x1; the line is then extended back to it,
    // so y still matches the column being tested.
    float sy = (static_cast<float>(first) - x1) / (x2 - x1) * (y2 - y1) + y1;
    for (int64_t col = first; col <= last; ++col, sy += step) {
        if (hits(static_cast<float>(col), sy)) {
            return true;
        }
    }
    return false;
}
