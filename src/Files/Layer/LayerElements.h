// LayerElements: the element head and the records of the nine element kinds with their defaults.
#pragma once

#include <cstdint>

class CInstance;
class CLayer;
struct CLegacyTileBlock;

// Element kinds (the type word; ELEMENT_DEFERRED_REMOVAL is added while removal waits).
enum LayerElementKind : int32_t {
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    LAYER_ELEMENT_OLD_TILEMAP = 3,
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
    LAYER_ELEMENT_PARTICLE = 6,
    LAYER_ELEMENT_TILE = 7,
    LAYER_ELEMENT_SEQUENCE = 8,
    LAYER_ELEMENT_TEXT = 9,
};
constexpr int32_t LAYER_ELEMENT_KIND_COUNT = 9;
// Held in the type word while the element waits in the run loop's removal list.
constexpr int32_t ELEMENT_DEFERRED_REMOVAL = 0x10000;
// An instance element whose instance must never be destroyed with it.
constexpr int32_t LAYER_INSTANCE_ID_NEVER_DESTROY = -14;

// The head every element record starts with; type comes first (the removal list flags it).
struct CLayerElement {
    int32_t type = 0;
    int32_t id = -1;
    uint8_t runtimeBuilt = 0;
    int32_t order = 0;
    const char* name = nullptr;  // not owned
    uint8_t visible = 1;  // cleared: the drawing passes the element over (a hidden UI-layer panel)
    CLayer* layer = nullptr;
    void* uiElement = nullptr;
    float* clipRect = nullptr;  // owned, four floats
    CLayerElement* next = nullptr;
    CLayerElement* prev = nullptr;
};

struct CLayerBackgroundData {
    uint8_t visible;
    uint8_t foreground;
    int32_t spriteIndex;
    uint8_t htiled;
    uint8_t vtiled;
    float xscale;
    float yscale;
    uint8_t stretch;
    uint32_t blend;
    float alpha;
    float imageIndex;
    float imageSpeed;
    int32_t speedType;
};

struct CLayerBackgroundElement : CLayerElement {
    CLayerBackgroundElement() { type = LAYER_ELEMENT_BACKGROUND; }
    CLayerBackgroundData* data = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
    CLayerInstanceElement() { type = LAYER_ELEMENT_INSTANCE; }
    int32_t instanceId = -1;
    CInstance* instance = nullptr;
};

// One legacy tile as unpacked for drawing.
struct CLegacyTile {
    float x, y;
    int32_t spriteIndex;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    uint8_t visible;
};

// Tiles per legacy tile block.
constexpr int32_t LEGACY_TILES_PER_BLOCK = 32;

struct CLegacyTileBlock {
    CLegacyTile tiles[LEGACY_TILES_PER_BLOCK] = {};
    int32_t used = 0;
    CLegacyTileBlock* next = nullptr;
    CLegacyTileBlock* prev = nullptr;
};

// The 48-byte stored legacy tile record.
struct LegacyTileRecord {
    int32_t x, y, spriteIndex, left, top, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour;
};
static_assert(sizeof(LegacyTileRecord) == 48, "the stored record");

// The legacy batch's source: a count, then that many record pointers (the records may follow).
struct LegacyTileSource {
    int32_t count;
    LegacyTileRecord** Entries() { return reinterpret_cast<LegacyTileRecord**>(this + 1); }
};

struct CLayerOldTilemapElement : CLayerElement {
    CLayerOldTilemapElement() { type = LAYER_ELEMENT_OLD_TILEMAP; }
    LegacyTileSource* source = nullptr;  // owned
    int32_t tileCount = 0;
    CLegacyTileBlock* firstBlock = nullptr;
    CLegacyTileBlock* lastBlock = nullptr;
    int32_t blockCount = 0;
};

struct CLayerSpriteElement : CLayerElement {
    CLayerSpriteElement() { type = LAYER_ELEMENT_SPRITE; }
    int32_t spriteIndex = -1;
    float headPosition = 0.0f;
    float headDirection = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    uint8_t tileHorizontal = 0;
    uint8_t tileVertical = 0;
    float layoutRect[4] = {};
};

// The mask a tilemap applies to its cell words by default: everything but bit 31.
constexpr uint32_t TILEMAP_DEFAULT_MASK = 0x7FFFFFFF;

// The fields of a tile data word (one tilemap cell); bits 19 to 27 and 31 are carried unread.
constexpr uint32_t TILE_INDEX_MASK = 0x0007FFFF;  // 0 is the empty tile
constexpr uint32_t TILE_MIRROR_BIT = 0x10000000;
constexpr uint32_t TILE_FLIP_BIT = 0x20000000;
constexpr uint32_t TILE_ROTATE_BIT = 0x40000000;

struct CLayerTilemapElement : CLayerElement {
    CLayerTilemapElement() { type = LAYER_ELEMENT_TILEMAP; }
    int32_t tilesetIndex = -1;
    int32_t collisionMask = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float frame = 0.0f;
    uint32_t* cells = nullptr;  // encoded in the game data, or a heap array of width x height
    uint32_t mask = TILEMAP_DEFAULT_MASK;
    // Bytes of encoded cells from cells to the end of their record (game-data cells only).
    uint64_t encodedBytes = 0;
};

struct CLayerParticleElement : CLayerElement {
    CLayerParticleElement() { type = LAYER_ELEMENT_PARTICLE; }
    int32_t systemId = -1;
    int32_t systemIndex = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
};

struct CLayerTileElement : CLayerElement {
    CLayerTileElement() { type = LAYER_ELEMENT_TILE; }
    uint8_t visible = 0;
    int32_t spriteIndex = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float reserved = 0.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    int32_t left = 0;
    int32_t top = 0;
};

struct CLayerSequenceElement : CLayerElement {
    CLayerSequenceElement() { type = LAYER_ELEMENT_SEQUENCE; }
    int32_t sequenceIndex = -1;
    int32_t instanceId = -1;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float headPosition = 0.0f;
    uint64_t changedMask = 0;
    // Set once layer_sequence_destroy ran the instance's destroy event (it runs at most once).
    uint8_t destroyEventRun = 0;
};

// Change bits of a sequence element's changedMask: the next evaluation (also of a paused or finished
// instance) shows the change, and clears them.
constexpr uint64_t SEQUENCE_CHANGED_ANGLE = 0x100;
constexpr uint64_t SEQUENCE_CHANGED_POSITION = 0x4000;
constexpr uint64_t SEQUENCE_CHANGED_SCALE = 0x8000;
constexpr uint64_t SEQUENCE_CHANGED_HEAD = 0x1000000000000;

struct CLayerTextElement : CLayerElement {
    CLayerTextElement() { type = LAYER_ELEMENT_TEXT; }
    float x = 0.0f;
    float y = 0.0f;
    int32_t font = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float xorigin = 0.0f;
    float yorigin = 0.0f;
    int32_t origin = 0;
    const char* text = nullptr;  // heap copy owned by the element, or in the game data
    uint8_t halign = 0;
    uint8_t valign = 0;
    float charSpacing = 0.0f;
    float lineSpacing = 0.0f;
    float paragraphSpacing = 0.0f;
    float frameWidth = -1.0f;
    float frameHeight = -1.0f;
    uint8_t wrap = 0;
    int32_t wrapMode = 0;
};

// The kind of an element without its deferred-removal flag.
inline int32_t LayerElement_Kind(const CLayerElement* element)
{
    return element->type & ~ELEMENT_DEFERRED_REMOVAL;
}
