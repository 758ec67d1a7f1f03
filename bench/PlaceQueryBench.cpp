// Benchmarks of the place and shape queries: place_meeting of many movers through the collision index against a scan of every wall, and a rectangle against a large tilemap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/CollisionTrialMove.h"
#include "Files/Run/PlaceQuery.h"
#include "Files/Run/RunInstances.h"

namespace {

// 10,000 solid walls of 32 x 32 pixels on an 8000 x 8000 area, and 1,000 movers that each ask per
// frame whether a wall lies a step of up to 8 pixels away.
constexpr int kWalls = 10000;
constexpr int kMovers = 1000;
// The area is wide enough that about half of the probes meet no wall.
constexpr float kArea = 8000.0f;
constexpr float kSize = 32.0f;
constexpr float kStep = 8.0f;
constexpr int32_t kWallObject = 0;
constexpr int32_t kMoverObject = 1;

class PlaceRoom {
public:
    PlaceRoom()
    {
        Sprite_Init();
        Object_Init();
        const int32_t sprite = Sprite_AddNew("bench_place_box");
        CSprite* box = Sprite_Get(sprite);
        box->bbox[BOX_LEFT] = box->bbox[BOX_TOP] = 0.0f;
        box->bbox[BOX_RIGHT] = box->bbox[BOX_BOTTOM] = kSize - 1.0f;
        box->width = box->height = static_cast<int32_t>(kSize);
        box->collisionKind = SPRITE_COLLISION_RECTANGLE;
        box->frameCount = 1;
        for (int32_t index : {kWallObject, kMoverObject}) {
            auto* object = new CObject(index);
            object->spriteIndex = sprite;
            if (index == kWallObject) {
                object->flags |= OBJECT_FLAG_SOLID;
            }
            Object_AddDefinition(object);
        }
        Object_SetCount(2);
        Object_LinkAll();
        m_room = new CRoom();
        Run_SetCurrentRoom(m_room);
        std::uniform_real_distribution<float> place(0.0f, kArea);
        for (int i = 0; i < kWalls; ++i) {
            m_room->AddNewInstance(place(m_random), place(m_random), kWallObject);
        }
        for (int i = 0; i < kMovers; ++i) {
            movers.push_back(m_room->AddNewInstance(place(m_random), place(m_random), kMoverObject));
        }
    }

    ~PlaceRoom()
    {
        Run_SetCurrentRoom(nullptr);
        delete m_room;
        CollisionTree_ResetState();
        Object_Free();
        Sprite_FreeAll();
    }

    PlaceRoom(const PlaceRoom&) = delete;
    PlaceRoom& operator=(const PlaceRoom&) = delete;

    // The probe offsets of one frame, the same sequence for both benchmarks.
    void NextSteps()
    {
        std::uniform_real_distribution<float> step(-kStep, kStep);
        steps.resize(2 * kMovers);
        for (float& s : steps) {
            s = step(m_random);
        }
    }

    std::vector<CInstance*> movers;
    std::vector<float> steps;

private:
    CRoom* m_room = nullptr;
    std::mt19937 m_random{4242};
};

int64_t IndexedFrame(PlaceRoom& room)
{
    int64_t hits = 0;
    for (int m = 0; m < kMovers; ++m) {
        CInstance* mover = room.movers[static_cast<size_t>(m)];
        hits += Command_PlaceMeeting(mover, mover->x + room.steps[2 * m], mover->y + room.steps[2 * m + 1], kWallObject)
                    ? 1
                    : 0;
    }
    return hits;
}

// The same answers from a scan over every wall, with the same probe move.
int64_t ScanFrame(PlaceRoom& room)
{
    CObject* walls = Object_Find(kWallObject);
    int64_t hits = 0;
    for (int m = 0; m < kMovers; ++m) {
        CInstance* mover = room.movers[static_cast<size_t>(m)];
        CollisionTrialMove move(mover);
        move.MoveTo(mover->x + room.steps[2 * m], mover->y + room.steps[2 * m + 1]);
        for (CObjectInstanceNode* node = walls->allInstances.first; node != nullptr; node = node->next) {
            if (node->instance->CollisionInstance(mover, true)) {
                ++hits;
                break;
            }
        }
    }
    return hits;
}

// One frame per iteration: 1,000 place_meeting calls through the index. The first frame is checked
// against the scan.
void BM_PlaceMeetingFrame(benchmark::State& state)
{
    PlaceRoom room;
    room.NextSteps();
    if (IndexedFrame(room) != ScanFrame(room)) {
        state.SkipWithError("index and scan disagree");
        return;
    }
    int64_t hits = 0;
    for (auto _ : state) {
        room.NextSteps();
        hits += IndexedFrame(room);
    }
    state.counters["Hits_per_frame"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_PlaceMeetingFrame_Anchor(benchmark::State& state)
{
    PlaceRoom room;
    int64_t hits = 0;
    for (auto _ : state) {
        room.NextSteps();
        hits += ScanFrame(room);
    }
    state.counters["Hits_per_frame"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PlaceMeetingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceMeetingFrame_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------------------------------------
// collision_rectangle's tilemap test against a 1000 x 1000 tilemap of empty 16 x 16 cells: every
// query visits all the cells under its 64 x 64 box (25 at most) and no others. The time is per query.

#include <cstring>

#include "Files/Background/BackgroundChunk.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Layer/TilemapCollision.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Support/GameData.h"
#include "Harness/DataFileWriter.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kMapCells = 1000;
constexpr int32_t kTileSize = 16;
constexpr float kQuerySize = 64.0f;

// The tile set table from a written BGND chunk; the image stays alive while the table points into it.
void LoadTileset(std::vector<uint8_t>& image)
{
    DataFileTileset tiles;
    tiles.name = "bench_tiles";
    tiles.tileWidth = tiles.tileHeight = kTileSize;
    tiles.columns = 2;
    tiles.tileCount = 2;
    tiles.frames = {0, 1};
    DataFileWriter writer;
    writer.AddTilesets({tiles});
    image = writer.Finish();
    for (size_t at = 8; at + 8 <= image.size();) {
        uint32_t length = 0;
        std::memcpy(&length, &image[at + 4], sizeof length);
        if (std::memcmp(&image[at], "BGND", 4) == 0) {
            GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
            Background_Load(&image[at + 8], length, image.data());
            return;
        }
        at += 8 + length;
    }
}

void BM_TilemapRectangleQuery(benchmark::State& state)
{
    std::vector<uint8_t> image;
    LoadTileset(image);
    Sprite_Init();
    const int32_t sprite = Sprite_AddNew("bench_tile_image");
    Sprite_Get(sprite)->width = 2 * kTileSize;
    Sprite_Get(sprite)->height = kTileSize;
    Sprite_Get(sprite)->frameCount = 1;
    const RoomLayerHooks savedHooks = Room_GetLayerHooks();
    Room_SetLayerHooks(Layer_RoomHooks());
    Layer_InitPools();
    Layer_ResetIds();
    Layer_SetTargetRoomIndex(-1);
    auto* room = new CRoom();
    Run_SetCurrentRoom(room);
    CLayer* layer = Layer_Create(room, 0, "bench_tiles", LAYER_KIND_ROOM);
    CLayerTilemapElement* map = Layer_NewTilemapElement();
    map->tilesetIndex = 0;
    map->collisionMask = sprite;
    map->width = map->height = kMapCells;
    map->cells = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(sizeof(uint32_t) * kMapCells * kMapCells));
    const int32_t id = Layer_AddElement(room, layer, map, true);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-kQuerySize, kMapCells * kTileSize);
    std::vector<float> corners(2048);
    for (float& c : corners) {
        c = place(random);
    }
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const float x = corners[next];
        const float y = corners[next + 1];
        next = (next + 2) % corners.size();
        hits += Tilemap_CollisionRect(x, y, x + kQuerySize, y + kQuerySize, id, nullptr, false) ? 1 : 0;
    }
    if (hits != 0) {
        state.SkipWithError("an empty tilemap was hit");
    }
    Run_SetCurrentRoom(nullptr);
    delete room;
    Room_SetLayerHooks(savedHooks);
    Sprite_FreeAll();
    Background_FreeAll();
    GameData_SetImage(nullptr, 0);
}

BENCHMARK(BM_TilemapRectangleQuery)->Unit(benchmark::kNanosecond);

}  // namespace
