// Benchmarks of starting a stored room's layers (copy plus preparation) and decoding its tilemap cells, against their anchors.
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerRoomData.h"
#include "Files/Room/CRoom.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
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

// A 4096 x 4096 map encoded as a room stores it: runs of one word (the control byte's top bit) mixed
// with literal stretches, as painted maps hold them.
constexpr int64_t kDecodeSide = 4096;
constexpr int kRunLength = 100;     // words a run repeats (at most 128)
constexpr int kLiteralLength = 24;  // words of a literal stretch (at most 127)

const std::vector<uint8_t>& EncodedMap()
{
    static const std::vector<uint8_t> encoded = [] {
        std::vector<uint8_t> bytes;
        int64_t words = 0;
        uint32_t next = 1;
        const auto put = [&bytes](uint32_t word) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<uint8_t>(word >> shift));
            }
        };
        while (words < kDecodeSide * kDecodeSide) {
            bytes.push_back(static_cast<uint8_t>(0x80 | (kRunLength - 1)));
            put(next++);
            bytes.push_back(static_cast<uint8_t>(kLiteralLength));
            for (int i = 0; i < kLiteralLength; ++i) {
                put(next++ & 0x7FFFF);
            }
            words += kRunLength + kLiteralLength;
        }
        return bytes;
    }();
    return encoded;
}

// Room start decodes every stored tilemap once.
void BM_TilemapDecodeCells(benchmark::State& state)
{
    const std::vector<uint8_t>& encoded = EncodedMap();
    std::vector<uint32_t> cells(static_cast<size_t>(kDecodeSide * kDecodeSide));
    for (auto _ : state) {
        Tilemap_DecodeCells(encoded.data(), encoded.size(), cells.data(), static_cast<int32_t>(cells.size()));
        benchmark::DoNotOptimize(cells.data());
    }
}

// Copying as many decoded words.
void BM_TilemapDecodeCells_Anchor(benchmark::State& state)
{
    std::vector<uint32_t> decoded(static_cast<size_t>(kDecodeSide * kDecodeSide), 7);
    std::vector<uint32_t> cells(decoded.size());
    for (auto _ : state) {
        std::memcpy(cells.data(), decoded.data(), cells.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(cells.data());
    }
}

BENCHMARK(BM_LayerRoomStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerRoomStart_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerElementChurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TilemapDecodeCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TilemapDecodeCells_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace
