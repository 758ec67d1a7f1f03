// Fixtures for the precise-test checks: painted one-frame masks, placements, and the pieces of the slow per-sample references.
#include "Sprite/PreciseTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979;
// Sums of squares this close to 1 may fall either side in single precision.
constexpr double kEllipseHair = 1e-6;

}  // namespace

// The picture must have at least one row, and every row must be as wide as the first. Size and box
// are set before the masks are allocated, because rows and bits are counted from the box's corner.
void Paint(CSprite& sprite, const std::vector<std::string>& picture, int32_t xorigin, int32_t yorigin, const float* box)
{
    sprite.width = static_cast<int32_t>(picture[0].size());
    sprite.height = static_cast<int32_t>(picture.size());
    sprite.frameCount = 1;
    sprite.xorigin = xorigin;
    sprite.yorigin = yorigin;
    // Box edges are inclusive, so a frame 16 wide ends at 15.
    const float whole[4] = {0.0f, 0.0f, static_cast<float>(sprite.width - 1), static_cast<float>(sprite.height - 1)};
    std::copy(box != nullptr ? box : whole, (box != nullptr ? box : whole) + 4, sprite.bbox);
    ASSERT_TRUE(sprite.AllocateOwnedMasks(1));
    const auto left = static_cast<int32_t>(sprite.bbox[BOX_LEFT]);
    const auto top = static_cast<int32_t>(sprite.bbox[BOX_TOP]);
    for (int32_t y = top; y <= static_cast<int32_t>(sprite.bbox[BOX_BOTTOM]); ++y) {
        for (int32_t x = left; x <= static_cast<int32_t>(sprite.bbox[BOX_RIGHT]); ++x) {
            if (picture[y][x] == '#') {
                const int32_t c = x - left;
                // The picture is read in frame coordinates, the mask in box coordinates. The
                // leftmost pixel is the highest bit: column 10 is byte 1, bit 0x80 >> 2 = 0x20.
                sprite.ownedMasks[0].bits[(y - top) * sprite.MaskRowBytes() + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
            }
        }
    }
}

bool MaskLookup(const CSprite& sprite, double u, double v, bool floorFirst)
{
    // The two roundings differ only below zero. With a box starting at 0, u = -0.4 floors to -1
    // and is outside, but truncates to 0 and is inside.
    if (floorFirst) {
        u = std::floor(u);
        v = std::floor(v);
    }
    u = std::trunc(u);
    v = std::trunc(v);
    // The test is written as "not inside" because NaN fails every comparison and so ends here,
    // before it could be cast to an integer.
    if (!(u >= sprite.bbox[BOX_LEFT] && u <= sprite.bbox[BOX_RIGHT] && v >= sprite.bbox[BOX_TOP] &&
          v <= sprite.bbox[BOX_BOTTOM])) {
        return false;
    }
    const auto c = static_cast<int64_t>(std::floor(u - sprite.bbox[BOX_LEFT]));
    const auto r = static_cast<int64_t>(std::floor(v - sprite.bbox[BOX_TOP]));
    return ((sprite.ownedMasks[0].bits[r * sprite.MaskRowBytes() + c / 8] >> (7 - c % 8)) & 1) != 0;
}

void BoxOf(const CSprite& sprite, const Pose& p, float* box)
{
    // Room y runs down, so the angle is negated to turn counter-clockwise on screen: at 90 degrees
    // a point to the right of the origin moves above it.
    const double r = -p.angle * kPi / 180.0;
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    // Bit 0 of corner picks the right side and bit 1 the bottom. The far sides use the full width
    // and height, not one less, which makes the box half-open.
    for (int corner = 0; corner < 4; ++corner) {
        const double u = ((corner & 1) ? sprite.width : 0) - sprite.xorigin;
        const double v = ((corner & 2) ? sprite.height : 0) - sprite.yorigin;
        const double dx = u * p.xs, dy = v * p.ys;
        const double rx = dx * std::cos(r) - dy * std::sin(r) + p.x;
        const double ry = dx * std::sin(r) + dy * std::cos(r) + p.y;
        // All four corners are compared because a turn or a negative scale can make any of them
        // the outermost.
        lo[0] = std::min(lo[0], rx), lo[1] = std::min(lo[1], ry), hi[0] = std::max(hi[0], rx), hi[1] = std::max(hi[1], ry);
    }
    box[BOX_LEFT] = static_cast<float>(lo[0]);
    box[BOX_TOP] = static_cast<float>(lo[1]);
    box[BOX_RIGHT] = static_cast<float>(hi[0]);
    box[BOX_BOTTOM] = static_cast<float>(hi[1]);
}

void WholeBoxOf(const CSprite& sprite, const Pose& p, float* box, float pad)
{
    BoxOf(sprite, p, box);
    // Near sides round down and far sides up, then pad moves them outward: 2.3 to 7.2 with a pad
    // of 1 becomes 1 to 9.
    box[BOX_LEFT] = std::floor(box[BOX_LEFT]) - pad;
    box[BOX_TOP] = std::floor(box[BOX_TOP]) - pad;
    box[BOX_RIGHT] = std::ceil(box[BOX_RIGHT]) + pad;
    box[BOX_BOTTOM] = std::ceil(box[BOX_BOTTOM]) + pad;
}

// Undoes BoxOf's placement in reverse order: position off, turn back, divide by the scale, origin
// on. A zero scale gives an infinite or NaN coordinate, which MaskLookup answers as clear.
void MapToFrame(const CSprite& sprite, const Pose& p, bool turned, double px, double py, double& u, double& v)
{
    const double r = turned ? -p.angle * kPi / 180.0 : 0.0;
    const double dx = px - p.x, dy = py - p.y;
    u = (dx * std::cos(r) + dy * std::sin(r)) / p.xs + sprite.xorigin;
    v = (dy * std::cos(r) - dx * std::sin(r)) / p.ys + sprite.yorigin;
}

bool SolidAt(const CSprite& sprite, const Pose& p, double px, double py, bool turned)
{
    double u, v;
    MapToFrame(sprite, p, turned, px, py, u, v);
    return MaskLookup(sprite, u, v, true);
}

Sample InEllipse(double px, double py, double cx, double cy, double rx, double ry)
{
    const double ex = (px - cx) / rx;
    const double ey = (py - cy) / ry;
    const double sum = ex * ex + ey * ey;
    if (std::fabs(sum - 1.0) < kEllipseHair) {
        return Sample::Unsure;
    }
    // The comparison must stay this way round: a NaN sum is not above 1 and so counts as solid. A
    // zero radius off its centre line gives infinity, which is clear.
    return sum > 1.0 ? Sample::Clear : Sample::Solid;
}
