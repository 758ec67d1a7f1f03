// CSprite: a sprite asset (frames, origin, bounding box, collision kind, nine-slice and skeleton data) and the sprite table.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CNineSliceData;
class CSequence;
class CSkeletonSprite;
struct TPageEntry;

// Sprite kinds.
constexpr uint32_t SPRITE_KIND_BITMAP = 0;
constexpr uint32_t SPRITE_KIND_SWF = 1;
constexpr uint32_t SPRITE_KIND_SKELETON = 2;
constexpr uint32_t SPRITE_KIND_SVG = 3;

// Collision kinds: how instances using the sprite collide.
constexpr uint32_t SPRITE_COLLISION_RECTANGLE = 0;
constexpr uint32_t SPRITE_COLLISION_PRECISE = 1;
constexpr uint32_t SPRITE_COLLISION_ROTATED_RECTANGLE = 2;
constexpr uint32_t SPRITE_COLLISION_SKELETON = 3;

// Frame count of a skeleton sprite: its frames come from the animation, not from images.
constexpr int32_t SPRITE_SKELETON_FRAME_COUNT = 0x7FFFFFFF;

// The fields the instance and collision code read; the loader and the drawing code give the record
// its frames and masks. Collision masks are not held yet: a precise test of a sprite without a
// mask treats the sprite as solid wherever the caller's box tests let the shape through.
class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Frees what the sprite owns and resets it (playback speed and the mask settings stay).
    void Clear();

    // Attaches nine-slice settings (null detaches); the collector keeps attached settings alive.
    void SetNineSlice(CNineSliceData* settings);
    bool HasEnabledNineSlice() const;

    // The sprite's box {left, top, right, bottom} relative to its origin at the scales (right and
    // bottom exclusive), the nine-slice layout included; returns out.
    float* ComputeBoundingBox(float* out, float xscale, float yscale) const;

    // Precise tests of a frame placed at (x, y) with scales and angle (instanceBox is the placed
    // instance's box); the whole-pixel or float sampling follows g_bIntegerCollision.
    bool CollisionPoint(int32_t frame, const float* instanceBox, float x, float y, float xscale, float yscale,
                        float angle, float px, float py) const;
    bool CollisionRectangle(int32_t frame, const float* instanceBox, float x, float y, float xscale, float yscale,
                            float angle, const float* rectangle) const;
    bool CollisionEllipse(int32_t frame, const float* instanceBox, float x, float y, float xscale, float yscale,
                          float angle, const float* ellipseBox) const;
    bool CollisionLine(int32_t frame, const float* instanceBox, float x, float y, float xscale, float yscale,
                       float angle, float x1, float y1, float x2, float y2) const;
    bool CollisionSprite(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle,
                         const CSprite* other, const float* otherBox, int32_t otherFrame, float otherX, float otherY,
                         float otherXScale, float otherYScale, float otherAngle) const;

    CSkeletonSprite* skeleton = nullptr;  // owned
    const char* name = nullptr;           // the sprite table's copy
    CSequence* sequence = nullptr;        // embedded sequence
    CNineSliceData* nineSlice = nullptr;
    // Frame images: one texture-page entry per frame (frameCount of them), or engine texture ids made
    // at run time. Not owned here yet: the frame loaders fill them.
    TPageEntry** tpes = nullptr;
    int32_t textureCount = 0;
    int32_t* textures = nullptr;
    uint32_t bboxMode = 0;
    float bbox[4] = {};  // left, top, right, bottom in frame pixels, inclusive
    int32_t frameCount = 0;
    int32_t width = 1;
    int32_t height = 1;
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    int32_t index = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;  // 0 frames per second, 1 frames per game frame
    uint32_t kind = SPRITE_KIND_BITMAP;
    uint32_t collisionKind = SPRITE_COLLISION_PRECISE;
    uint8_t separateMasks = 1;
};

// The sprite table. Slots are never reused: a deleted sprite leaves an empty slot.
// Null for an index out of range or an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// The slot's name, "<undefined>" out of range or for an empty slot.
const char* Sprite_GetName(int32_t index);
// Appends a slot with a new sprite named name (or "__newsprite" and the index); returns the index.
int32_t Sprite_AddNew(const char* name);
// Deletes the sprite of a slot, telling the delete listener first; false out of range or for an
// empty slot.
bool Sprite_Delete(int32_t index);
// Told the index of a sprite about to be deleted (the texture loader cancels loads still filling it);
// one listener, null for none.
using SpriteDeleteListener = void (*)(int32_t index);
void Sprite_SetDeleteListener(SpriteDeleteListener listener);
// Number of slots, empty ones included.
int32_t Sprite_SlotCount();
// Deletes every sprite and empties the table (before loading, at shutdown).
void Sprite_Init();
void Sprite_FreeAll();
// Frames of a sprite: 0 when it does not exist; for a skeleton sprite 1 without skeleton data, else
// the length of its default animation.
int32_t Sprite_GetFrameCount(int32_t spriteIndex);
