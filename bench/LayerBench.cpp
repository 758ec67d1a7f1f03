// Benchmarks of starting a stored room's layers (copy plus preparation) against allocating and id-mapping as many records.
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerRoomData.h"
#include "Files/Room/CRoom.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A large stored room: 20,000 sprite elements and one 256 x 256 tilemap.
constexpr int kElements = 20000;
constexpr int kTilemapSide = 256;

CRoom& StoredRoom()
{
    static CRoom* room = [] {
        Layer_InitPools();
        auto* stored = new CRoom();
        CLayer* sprites = Layer_Create(stored, 0, "sprites", LAYER_KIND_ROOM);
        for (int i = 0; i < kElements; ++i) {
            CLayerSpriteElement* sprite = Layer_NewSpriteElement();
            sprite->x = static_cast<float>(i);
            Layer_AddElement(stored, sprites, sprite, false);
        }
        CLayer* tiles = Layer_Create(stored, 10, "tiles", LAYER_KIND_ROOM);
        CLayerTilemapElement* tilemap = Layer_NewTilemapElement();
        Tilemap_Resize(tilemap, kTilemapSide, kTilemapSide);
        Layer_AddElement(stored, tiles, tilemap, false);
        return stored;
    }();
    return *room;
}

// Entering the room: its layers copied into the running record and prepared; leaving gives the
// records back, so after the first pass the pools serve every record.
void BM_LayerRoomStart(benchmark::State& state)
{
    CRoom& stored = StoredRoom();
    CRoom live;
    Layer_CopyRoomLayers(&live, &stored);
    Layer_FreeAll(&live);
    const int64_t allocated = Layer_GetPoolAllocatedRecords();
    for (auto _ : state) {
        Layer_CopyRoomLayers(&live, &stored);
        Layer_PrepareRoom(&live);
        benchmark::DoNotOptimize(live.firstLayer);
        Layer_FreeAll(&live);
    }
    state.counters["records_allocated_in_loop"] =
        static_cast<double>(Layer_GetPoolAllocatedRecords() - allocated);
}

// The same number of records allocated zero-filled, entered in an id map and freed, and a
// zero-filled cell block of the tilemap's size.
void BM_LayerRoomStart_Anchor(benchmark::State& state)
{
    std::vector<void*> records(kElements);
    for (auto _ : state) {
        CHashMap<int, void*, CHashMapIntKeys> ids;
        for (int i = 0; i < kElements; ++i) {
            records[static_cast<size_t>(i)] = MEMORY_ALLOC_CLEAR(sizeof(CLayerSpriteElement));
            ids.Insert(i, records[static_cast<size_t>(i)]);
        }
        void* cells = MEMORY_ALLOC_CLEAR(sizeof(uint32_t) * kTilemapSide * kTilemapSide);
        benchmark::DoNotOptimize(cells);
        MEMORY_FREE(cells);
        for (void* record : records) {
            MEMORY_FREE(record);
        }
    }
}

// Steady element churn: adding and removing elements on a running layer allocates nothing.
void BM_LayerElementChurn(benchmark::State& state)
{
    Layer_InitPools();
    CRoom room;
    CLayer* layer = Layer_Create(&room, 0, "churn", LAYER_KIND_ROOM);
    std::vector<int32_t> ids(256);
    const int64_t allocated = Layer_GetPoolAllocatedRecords();
    for (auto _ : state) {
        for (int32_t& id : ids) {
            id = Layer_AddElement(&room, layer, Layer_NewSpriteElement(), true);
        }
        for (int32_t id : ids) {
            Layer_RemoveElement(&room, id, false, false, false);
        }
    }
    state.counters["records_allocated_in_loop"] =
        static_cast<double>(Layer_GetPoolAllocatedRecords() - allocated);
}

BENCHMARK(BM_LayerRoomStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerRoomStart_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerElementChurn)->Unit(benchmark::kMicrosecond);

}  // namespace
