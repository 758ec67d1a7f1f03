// CSprite: a sprite asset (frames, origin, bounding box, collision kind, nine-slice and skeleton data) and the sprite table.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Script.h"

class CBitmap32;
class CNineSliceData;
class CSequence;
class CSkeletonSprite;
class Sprite_GCProxy;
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

// Playback-speed kinds: frames per second, or frames per game frame.
constexpr int32_t SPRITE_SPEED_PER_SECOND = 0;
constexpr int32_t SPRITE_SPEED_PER_GAME_FRAME = 1;

// Frame count of a skeleton sprite: its frames come from the animation, not from images.
constexpr int32_t SPRITE_SKELETON_FRAME_COUNT = 0x7FFFFFFF;

// The largest mask built at run time: a 16384 x 16384 box (a texture page's limit) fits with room to
// spare, while scripts may hand unclamped ellipse and diamond boxes of any size.
constexpr int64_t SPRITE_MASK_MAX_BYTES = int64_t{64} * 1024 * 1024;

// Mask shapes of sprite_collision_mask.
constexpr uint32_t SPRITE_MASK_PRECISE = 0;
constexpr uint32_t SPRITE_MASK_RECTANGLE = 1;
constexpr uint32_t SPRITE_MASK_ELLIPSE = 2;
constexpr uint32_t SPRITE_MASK_DIAMOND = 3;
constexpr uint32_t SPRITE_MASK_SKELETON = 4;

// Collision masks built at run time: the byte size and the bits of one mask.
struct CollisionMask {
    uint32_t size = 0;
    uint8_t* bits = nullptr;
};

// A sprite record. Texture ids and frame bitmaps are made and released by the sprite code above the
// model, which registers how to release them (Sprite_SetReleaseHooks). The precise tests treat a
// sprite as solid wherever the caller's box tests let the shape through until they read the masks.
class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Frees what the sprite owns and resets it; playback speed, the data masks, the bounding radius,
    // the texture format and the owned entry count stay.
    void Clear();
    // The distance from the origin to the farthest frame corner, rounded up, into boundingRadius.
    void ComputeBoundingRadius();

    // Attaches nine-slice settings (null detaches). They stay a collected object whatever the collector
    // switch (scripts flip it): the sprite's proxy, a permanent root, keeps them alive while attached.
    void SetNineSlice(CNineSliceData* settings);
    bool HasEnabledNineSlice() const;

    // The sprite's box {left, top, right, bottom} relative to its origin at the scales, the nine-slice
    // layout included; right and bottom are exclusive, or inclusive in the integer collision mode.
    float* ComputeBoundingBox(float* out, float xscale, float yscale) const;
    // The frame's texture-page entry (as an address) or else its texture id; -1 for vector sprites,
    // without frames or for a null entry. The frame wraps into the frame count.
    int64_t GetTexture(int32_t frame) const;
    // The frame's mask bits (the frame wraps), or null without masks.
    const uint8_t* GetCollisionMask(int32_t frame) const;
    // Bytes of one mask row and rows of one mask, from the bounding box.
    int64_t MaskRowBytes() const;
    int64_t MaskRows() const;
    // Bytes of one mask for the current box, or 0 when it builds none: an empty box, a box with a
    // side that is not finite, or one above SPRITE_MASK_MAX_BYTES (the last two logged once).
    int64_t MaskBytes() const;
    // Replaces the run-time masks with count cleared masks of MaskBytes each and sets ownsMasks;
    // false (and no masks) when the box builds none or memory is short.
    bool AllocateOwnedMasks(int32_t count);
    // Fills target (already MaskBytes long) from a frame's 32-bit pixels (shape 0: alpha above the
    // tolerance, which sits in the top byte), or as the ellipse (2) or diamond (3) inscribed in the
    // box; any other shape leaves it clear. previous, when given, is OR-ed in.
    void RasteriseMask(const CollisionMask* previous, CollisionMask& target, const uint32_t* pixels,
                       uint64_t pixelBytes, uint32_t shape, uint32_t tolerance) const;
    // Replaces the run-time masks with count masks decoded from run-length streams (a byte per run:
    // bit 7 the value, bits 0..6 the length - 1), each read within its byte count; precise sprites only.
    void UnpackMasks(const uint8_t* const* streams, const uint32_t* streamBytes, int32_t count);
    // Whether the point (unscaled sprite space, from the frame's top-left) is solid in mask, remapped
    // through enabled nine-slice borders at the drawing scales; floorFirst floors the point first.
    // A null mask is solid everywhere.
    bool PointInMask(float x, float y, const uint8_t* mask, float xscale, float yscale, bool floorFirst) const;
    // Frees the masks the sprite owns.
    void FreeMasks();
    // Releases every texture id of 0 or more and sets it to -1.
    void FreeTextures();
    // Frees the sprite's own texture-page entries with their list; tpes becomes null.
    void FreeOwnedEntries();

    // Precise tests of a frame placed at (x, y) with scales and angle (box: the placed instance's box);
    // the ...Int forms serve the integer collision mode (whole-numbered samples, positions rounded by
    // the caller), the others the float mode (pixel centres). Each answers true at the first solid sample.
    bool PreciseSpriteInt(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                          const CSprite* other, int32_t otherFrame, const float* otherBox, float otherX, float otherY,
                          float otherXs, float otherYs, float otherAngle) const;
    bool PreciseSprite(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                       const CSprite* other, int32_t otherFrame, const float* otherBox, float otherX, float otherY,
                       float otherXs, float otherYs, float otherAngle) const;
    bool PrecisePointInt(int32_t frame, float x, float y, float xs, float ys, float angle, float px, float py) const;
    bool PrecisePoint(int32_t frame, float x, float y, float xs, float ys, float angle, float px, float py) const;
    bool PreciseLineInt(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle, float x1,
                        float y1, float x2, float y2) const;
    bool PreciseLine(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle, float x1,
                     float y1, float x2, float y2) const;
    bool PreciseRectInt(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                        const float* rect) const;
    bool PreciseRect(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                     const float* rect) const;
    // Both modes; the ellipse is inscribed in ellipseBox.
    bool PreciseEllipse(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                        const float* ellipseBox) const;
    // The instance's mask against one tile. Tiles come as two quads of four corners {x, y} (top-left,
    // top-right, bottom-right, bottom-left): where the tile lies in the room and where those corners fall
    // in the tile set's collision sprite, whose frame-0 mask is tileMask.
    bool PreciseTile(int32_t frame, const float* box, float x, float y, float xs, float ys, float angle,
                     const float* roomQuad, const float* maskQuad, const uint8_t* tileMask,
                     const CSprite* tileSprite) const;
    // Shapes against one tile, called on the tile set's collision sprite.
    bool TileEllipse(const uint8_t* tileMask, const float* roomQuad, const float* maskQuad, float x1, float y1,
                     float x2, float y2) const;
    bool TileRect(const uint8_t* tileMask, const float* roomQuad, const float* maskQuad, float x1, float y1,
                  float x2, float y2) const;
    bool TileLine(const uint8_t* tileMask, const float* roomQuad, const float* maskQuad, float x1, float y1,
                  float x2, float y2) const;

    int32_t ownedMaskCount = 0;
    CollisionMask* ownedMasks = nullptr;
    int32_t bitmapCount = 0;
    CBitmap32** bitmaps = nullptr;  // owned, released through the hooks
    int32_t textureCount = 0;
    int32_t* textures = nullptr;  // engine texture ids, -1 none
    // One entry per frame: into the data file, or 22-byte entries of the sprite's own when ownsTpes.
    TPageEntry** tpes = nullptr;
    CSkeletonSprite* skeleton = nullptr;  // owned
    const uint8_t* dataMasks = nullptr;   // in the data file
    // The box the data-file masks were stored for: once the box differs they no longer serve.
    float dataMaskBox[4] = {};
    const char* name = nullptr;           // the sprite table's copy
    void** swfItems = nullptr;            // vector data, released through the hooks
    void* swfTimeline = nullptr;
    void** svgFrames = nullptr;
    int32_t svgShapeCount = 0;
    int32_t* svgFrameMap = nullptr;
    CSequence* sequence = nullptr;  // embedded sequence
    CNineSliceData* nineSlice = nullptr;
    Sprite_GCProxy* gcProxy = nullptr;  // a permanent root that keeps nineSlice alive
    int32_t swfItemCount = 0;
    uint32_t bboxMode = 0;
    float bbox[4] = {};  // left, top, right, bottom in frame pixels, inclusive
    int32_t frameCount = 0;
    int32_t width = 1;
    int32_t height = 1;
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    int32_t boundingRadius = 0;
    uint32_t textureFormat = 0;
    int32_t ownedTpeCount = 0;
    int32_t index = 0;
    int32_t dataMaskCount = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = SPRITE_SPEED_PER_SECOND;  // or SPRITE_SPEED_PER_GAME_FRAME
    uint32_t kind = SPRITE_KIND_BITMAP;
    uint8_t fromDataFile = 0;
    uint32_t collisionKind = SPRITE_COLLISION_PRECISE;
    uint8_t ownsMasks = 0;
    uint8_t transparent = 1;
    uint8_t smooth = 0;
    uint8_t preload = 1;
    uint8_t separateMasks = 1;
    uint8_t ownsTpes = 0;

private:
    void DeleteBitmaps();
    void ResetFields();
};

// How the sprite code releases what it made for a record: a texture id, a frame bitmap, the sprite's
// own sequence and its vector shapes. Installed by the program's start-up (Sprite_ListenForDeletes),
// before any sprite is made.
struct SpriteReleaseHooks {
    void (*freeTexture)(int32_t id) = nullptr;
    void (*deleteBitmap)(CBitmap32* bitmap) = nullptr;
    void (*releaseSequence)(CSequence* sequence) = nullptr;
    void (*releaseVectorData)(CSprite& sprite) = nullptr;
};
void Sprite_SetReleaseHooks(const SpriteReleaseHooks& hooks);

// Opens (true) and closes (false) the profiler zone the precise tests run in; installed at start-up,
// null for none.
using SpritePreciseZoneHook = void (*)(bool open);
void Sprite_SetPreciseZoneHook(SpritePreciseZoneHook hook);

// Floor and ceiling of a box edge through truncations shifted by 32768, as the collision tests have
// always rounded edges (exact for |v| < 32768); a value that is not finite gives INT64_TRUNCATION_INVALID.
int64_t Sprite_FloorEdge(double v);
int64_t Sprite_CeilEdge(double v);

// The sprite table. Slots are never reused: a deleted sprite leaves an empty slot.
// Null for an index out of range or an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// The slot's name, "<undefined>" out of range or for an empty slot.
const char* Sprite_GetName(int32_t index);
// The slot of a name, -1 when no sprite has it.
int32_t Sprite_Find(const char* name);
// Number of sprites (empty slots left out) and their indices, ascending, appended to out.
int32_t Sprite_Count();
void Sprite_ListIndices(std::vector<int32_t>& out);
// Slots the data file's sprite chunk made (sprites added at run time come after them).
int32_t Sprite_DataFileCount();
// Appends a slot with a new sprite named name (or "__newsprite" and the index); returns the index.
int32_t Sprite_AddNew(const char* name);
// Takes back the last slot, just appended for a load that failed (the slot count drops by one); false
// for any other slot.
bool Sprite_RemoveLast(int32_t index);
// An empty slot in range gets a new sprite with the generated name; false when the slot is out of
// range or holds a sprite already.
bool Sprite_FillEmptySlot(int32_t index);
// Deletes the sprite of a slot, telling the delete listener first; false out of range or for an
// empty slot.
bool Sprite_Delete(int32_t index);
// Told the index of a sprite about to be deleted (the sprite code cancels loads still filling it and
// withdraws a default sprite's stand-in texture); one listener, null for none.
using SpriteDeleteListener = void (*)(int32_t index);
void Sprite_SetDeleteListener(SpriteDeleteListener listener);
// Frees a sprite's skeleton record: set by the animation code, which makes them.
using SkeletonDestroyer = void (*)(CSkeletonSprite* skeleton);
void Sprite_SetSkeletonDestroyer(SkeletonDestroyer destroyer);
// Number of slots, empty ones included.
int32_t Sprite_SlotCount();
// The slots as the argument readers take a table (an empty slot is null); valid until the next sprite is added.
void* const* Sprite_SlotTable();
// Deletes every sprite, telling the delete listener of each, and empties the table and the name map
// (before loading). The texture groups delete the sprites of a deleted group with Sprite_Delete.
void Sprite_Init();
// Releases every sprite's textures, then empties the table as Sprite_Init does (shutdown, restart).
void Sprite_FreeAll();
// The data file's sprite chunk: the table becomes count empty slots (after Sprite_Init), then each
// loaded sprite takes its slot with a copy of its name. False when the slots cannot be made.
bool Sprite_SetDataFileSlots(int32_t count);
void Sprite_Place(int32_t index, CSprite* sprite, const char* name);
// Frames of a sprite: 0 when it does not exist; for a skeleton sprite 1 without skeleton data, else
// the length of its default animation.
int32_t Sprite_GetFrameCount(int32_t spriteIndex);

// Skeleton load errors: how many the sprite chunk met and the last one's text ("" for none); start-up
// reports them. Reset by Sprite_Init.
int32_t Skeleton_ErrorCount();
const char* Skeleton_LastError();
void Skeleton_SetLastError(const char* text);
void Skeleton_CountError();
