// The sprite information built-ins of the graphics family (frame UVs, textures, the info struct, convex hulls) and the UV array of a texture-page entry.
#pragma once

#include "Files/Code/Script.h"

#include <vector>

struct TPageEntry;

BUILTIN_FUNCTION(F_SpriteGetUvs);
BUILTIN_FUNCTION(F_SpriteGetTexture);
BUILTIN_FUNCTION(F_SpriteGetConvexHull);
// The sprite as a struct: its settings, then per kind its frames or skeleton, then its nine-slice
// object, broadcast messages and frame timing.
BUILTIN_FUNCTION(F_SpriteGetInfo);

// A hull point; the angle is the scan's working data.
struct HullPoint {
    float x;
    float y;
    float angle;
};

// The convex outline of a frame's opaque pixels inside the sprite's box (clipped to the bitmap),
// from the bottom row's rightmost pixel round; merged down to maximumPoints when that is 1 or more.
// Empty for no sprite, a frame outside the frames, a sprite that is not a bitmap or no opaque pixel.
void Sprite_GetConvexHull(std::vector<HullPoint>& out, int32_t spriteIndex, int32_t maximumPoints, int32_t frame);

// The result becomes the entry's eight UV values (left, top, right, bottom in its texture, offsets,
// drawn-to-original scales); the default [0, 0, 1, 1, 0, 0, 1, 1] without an entry or a texture.
void Sprite_MakeUVArray(RValue& result, const TPageEntry* entry);
