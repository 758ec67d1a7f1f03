// Sprite bounding boxes and collision masks from frame pixels, and the two non-precise tile tests.
#pragma once

#include <cstdint>

class CSprite;

// Bounding-box modes.
constexpr uint32_t SPRITE_BBOX_AUTOMATIC = 0;
constexpr uint32_t SPRITE_BBOX_FULL_IMAGE = 1;
constexpr uint32_t SPRITE_BBOX_MANUAL = 2;

// Recomputes the bounding radius and the box for the mode and kind; an automatic bitmap sprite
// without bitmaps reads its frames back for it. Masks are not rebuilt.
void Sprite_UpdateBoundingBox(CSprite& sprite);
// Rebuilds the per-frame masks of a precise, transparent bitmap sprite from its bitmaps (own or no
// texture-page entries only).
void Sprite_CreateMasks(CSprite& sprite);
// sprite_collision_mask for bitmap sprites: box mode, box {left, top, right, bottom} (manual mode),
// mask shape and tolerance (alpha << 24). A sprite whose entries are the data file's only loses its
// run-time masks.
void Sprite_SetCollisionMask(CSprite& sprite, bool separate, uint32_t mode, const float* box, uint32_t shape,
                             uint32_t tolerance);
// sprite_set_bbox: manual mode only; a changed box rebuilds the masks.
void Sprite_SetBoundingBox(CSprite& sprite, const float* box);
// sprite_set_bbox_mode: modes 0..2; a changed mode recomputes the box.
void Sprite_SetBoundingBoxMode(CSprite& sprite, uint32_t mode);

// Tile rectangles are four corners {x, y} x 4: top-left, top-right, bottom-right, bottom-left.
// Whether the ellipse inscribed in x1..x2 by y1..y2 covers a whole-numbered point of the rectangle.
bool Sprite_EllipseHitsRect(const float* corners, float x1, float y1, float x2, float y2);
// Whether the segment meets the rectangle, stepped one whole number at a time along its longer axis.
bool Sprite_LineHitsRect(const float* corners, float x1, float y1, float x2, float y2);

// Opens or closes the profiler zone "PreciseCollision" while the profiler is on: the precise tests'
// zone hook (Sprite_SetPreciseZoneHook).
void Sprite_PreciseZone(bool open);
