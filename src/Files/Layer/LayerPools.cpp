// LayerPools: growing free lists of layer, element and tile-block records.
#include "Files/Layer/LayerPools.h"

#include <new>
#include <type_traits>

#include "Files/Object/CObject.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

// Keeps layer, element and tile-block records in one free list per type, so rooms can make and
// drop them without an allocation each time. Layer_InitPools fills the lists; a take pops a record
// and grows an empty list, and a return rebuilds the record to its defaults and pushes it back.
// Growth blocks are kept, so memory use follows the highest demand. WithPool maps a kind number to
// its list for the generic calls. The file also holds the script instance, kept alive as a
// collector root.
uint32_t g_TilemapGlobalMask = TILEMAP_DEFAULT_MASK;

namespace {

// Initial records per pool, by the numbers a typical room holds: tiles come by the thousand,
// instances by the hundred, sprites by the dozen, everything else rarely.
constexpr int32_t kInitialLayers = 32;
constexpr int32_t kInitialInstances = 256;
constexpr int32_t kInitialSprites = 64;
constexpr int32_t kInitialTiles = 1024;
constexpr int32_t kInitialOther = 32;
constexpr int32_t kInitialTileBlocks = 32;

// Counts the records of all pools together; returning a record does not lower it.
int64_t g_AllocatedRecords = 0;
bool g_PoolsReady = false;
CInstance* g_LayerScriptInstance = nullptr;

// A pool of records of T linked through their own next field.
template <class T>
struct RecordPool {
    T* first = nullptr;
    int32_t freeCount = 0;
    // The size of the next growth in records, not the number of growths so far.
    int32_t growCount = 0;
    int32_t initial = 0;

    // One zero-filled block per growth: records are never freed, so one block holds many.
    void Grow(int32_t records)
    {
        auto* block = static_cast<T*>(MEMORY_ALLOC_CLEAR(sizeof(T) * static_cast<uint64_t>(records)));
        SUPPORT_ASSERT(block != nullptr);  // a take never fails
        // Linking from the last record to the first puts block[0] at the head, so a fresh block is
        // handed out in address order.
        for (int32_t i = records - 1; i >= 0; --i) {
            T* record = new (&block[i]) T();
            record->next = first;
            first = record;
        }
        freeCount += records;
        g_AllocatedRecords += records;
    }

    void Fill(int32_t records)
    {
        initial = records;
        // A pool that has already grown is left alone, so filling again adds no records.
        if (growCount == 0) {
            Grow(records);
            growCount = records;
        }
    }

    T* Take()
    {
        if (freeCount == 0) {
            Grow(growCount > 0 ? growCount : 1);
            // Growth doubles the pool. One filled with 32 adds 32 when it runs dry, making 64, and
            // next adds 64, making 128. A pool never filled adds 1, then 2, then 4.
            growCount = growCount > 0 ? growCount * 2 : 2;
        }
        T* record = first;
        // An element's next is a plain CLayerElement pointer. The cast holds because a free list
        // contains records of its own T only.
        first = static_cast<T*>(record->next);
        --freeCount;
        // Cuts the record off the free list, so a caller walking its links cannot run into free
        // records.
        record->next = nullptr;
        return record;
    }

    void Give(T* record)
    {
        // Restores every default, including the kind word without its removal flag. Pointers in
        // the record are overwritten, not freed, so owned memory must be released before this.
        new (record) T();
        record->next = first;
        first = record;
        ++freeCount;
    }
};

RecordPool<CLayer> g_Layers;
RecordPool<CLayerBackgroundElement> g_Backgrounds;
RecordPool<CLayerInstanceElement> g_Instances;
RecordPool<CLayerOldTilemapElement> g_OldTilemaps;
RecordPool<CLayerSpriteElement> g_Sprites;
RecordPool<CLayerTilemapElement> g_Tilemaps;
RecordPool<CLayerParticleElement> g_Particles;
RecordPool<CLayerTileElement> g_Tiles;
RecordPool<CLayerSequenceElement> g_Sequences;
RecordPool<CLayerTextElement> g_Texts;
RecordPool<CLegacyTileBlock> g_TileBlocks;

template <class F>
auto WithPool(int32_t pool, F&& action)
{
    switch (pool) {
    case LAYER_ELEMENT_BACKGROUND:
        return action(g_Backgrounds);
    case LAYER_ELEMENT_INSTANCE:
        return action(g_Instances);
    case LAYER_ELEMENT_OLD_TILEMAP:
        return action(g_OldTilemaps);
    case LAYER_ELEMENT_SPRITE:
        return action(g_Sprites);
    case LAYER_ELEMENT_TILEMAP:
        return action(g_Tilemaps);
    case LAYER_ELEMENT_PARTICLE:
        return action(g_Particles);
    case LAYER_ELEMENT_TILE:
        return action(g_Tiles);
    case LAYER_ELEMENT_SEQUENCE:
        return action(g_Sequences);
    case LAYER_ELEMENT_TEXT:
        return action(g_Texts);
    case LAYER_POOL_TILE_BLOCKS:
        return action(g_TileBlocks);
    default:
        // LAYER_POOL_TILE_BLOCKS has its own case, so any other number that is not an element kind
        // ends at the layer pool.
        return action(g_Layers);
    }
}

void FillPools()
{
    g_Layers.Fill(kInitialLayers);
    g_Backgrounds.Fill(kInitialOther);
    g_Instances.Fill(kInitialInstances);
    g_OldTilemaps.Fill(kInitialOther);
    g_Sprites.Fill(kInitialSprites);
    g_Tilemaps.Fill(kInitialOther);
    g_Particles.Fill(kInitialOther);
    g_Tiles.Fill(kInitialTiles);
    g_Sequences.Fill(kInitialOther);
    g_Texts.Fill(kInitialOther);
    g_TileBlocks.Fill(kInitialTileBlocks);
}

}  // namespace

void Layer_InitPools()
{
    FillPools();
    // A script instance from an earlier run is dropped here; Layer_EnsureScriptInstance makes the
    // next one on demand.
    Layer_ReleaseScriptInstance();
    g_PoolsReady = true;
    g_TilemapGlobalMask = TILEMAP_DEFAULT_MASK;
}

bool Layer_PoolsReady()
{
    return g_PoolsReady;
}

CLayer* Layer_NewLayerRecord()
{
    return g_Layers.Take();
}

void Layer_ReturnLayerRecord(CLayer* layer)
{
    // The destructor runs first so the layer's members can release what they hold, since Give
    // constructs a new layer over the same memory.
    layer->~CLayer();
    g_Layers.Give(layer);
}

CLayerElement* Layer_NewElement(int32_t kind)
{
    // The range check keeps other numbers from reaching the tile-block and layer pools through
    // WithPool.
    if (kind < LAYER_ELEMENT_BACKGROUND || kind > LAYER_ELEMENT_KIND_COUNT) {
        return nullptr;
    }
    return WithPool(kind, [](auto& pool) -> CLayerElement* {
        // The lambda is compiled for every pool, and layers and tile blocks are not elements. The
        // compile-time test drops the take for those two.
        if constexpr (std::is_base_of_v<CLayerElement, std::remove_pointer_t<decltype(pool.first)>>) {
            return pool.Take();
        }
        return nullptr;
    });
}

CLayerBackgroundElement* Layer_NewBackgroundElement() { return g_Backgrounds.Take(); }
CLayerInstanceElement* Layer_NewInstanceElement() { return g_Instances.Take(); }
CLayerOldTilemapElement* Layer_NewOldTilemapElement() { return g_OldTilemaps.Take(); }
CLayerSpriteElement* Layer_NewSpriteElement() { return g_Sprites.Take(); }
CLayerTilemapElement* Layer_NewTilemapElement() { return g_Tilemaps.Take(); }
CLayerParticleElement* Layer_NewParticleSystemElement() { return g_Particles.Take(); }
CLayerTileElement* Layer_NewTileElement() { return g_Tiles.Take(); }
CLayerSequenceElement* Layer_NewSequenceElement() { return g_Sequences.Take(); }
CLayerTextElement* Layer_NewTextElement() { return g_Texts.Take(); }

void Layer_ReturnElementRecord(CLayerElement* element)
{
    // Only the clip rectangle is freed here. Other owned memory, such as a background's data or a
    // text copy, must be released by the caller first.
    MEMORY_FREE(element->clipRect);
    element->clipRect = nullptr;
    // The kind is read without the removal flag, so an instance element still marked 0x10002 goes
    // back to pool 2.
    WithPool(LayerElement_Kind(element), [element](auto& pool) {
        using Record = std::remove_pointer_t<decltype(pool.first)>;
        if constexpr (std::is_base_of_v<CLayerElement, Record>) {
            pool.Give(static_cast<Record*>(element));
        }
    });
}

void Layer_ReturnInstanceElement(CLayerInstanceElement* element)
{
    Layer_ReturnElementRecord(element);
}

CLegacyTileBlock* Layer_NewTileBlock()
{
    return g_TileBlocks.Take();
}

void Layer_ReturnTileBlock(CLegacyTileBlock* block)
{
    g_TileBlocks.Give(block);
}

int32_t Layer_GetPoolFreeCount(int32_t pool)
{
    // A number that names no other pool reports the layer pool's count.
    return WithPool(pool, [](auto& p) { return p.freeCount; });
}

int32_t Layer_GetPoolGrowCount(int32_t pool)
{
    return WithPool(pool, [](auto& p) { return p.growCount; });
}

int64_t Layer_GetPoolAllocatedRecords()
{
    return g_AllocatedRecords;
}

CInstance* Layer_GetScriptInstance()
{
    return g_LayerScriptInstance;
}

void Layer_EnsureScriptInstance()
{
    if (g_LayerScriptInstance != nullptr) {
        return;
    }
    // Instance id 0 of the hidden internal object, in no object's instance list.
    g_LayerScriptInstance = new CInstance(0.0f, 0.0f, 0, Object_GetInternalIndex(), false);
    // The instance is in no object's list, so the root is what keeps the collector from freeing
    // it.
    GC_AddRoot(g_LayerScriptInstance);
}

void Layer_ReleaseScriptInstance()
{
    if (g_LayerScriptInstance != nullptr) {
        // The collector frees it once nothing holds it.
        GC_RemoveRoot(g_LayerScriptInstance);
        // Cleared so that Layer_EnsureScriptInstance makes a new instance and a repeated release
        // does nothing.
        g_LayerScriptInstance = nullptr;
    }
}
