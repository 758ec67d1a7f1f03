// Benchmarks of the instance spatial index: R-tree frames against a linear scan of every box, and the collision pass.
#include "Files/Run/RTree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A room of 10,000 instances of 32 x 32 pixels on a 4000 x 4000 area (about 6 % covered), of
// which 1,000 move each frame by up to 8 pixels and then look for what they touch.
constexpr int kInstances = 10000;
constexpr int kMovers = 1000;
constexpr float kArea = 4000.0f;
constexpr float kSize = 32.0f;
constexpr float kStep = 8.0f;
constexpr int kFramesPerRun = 20;

using Rect = CInstanceTree::Rect;
using Clock = std::chrono::steady_clock;

struct Room {
    std::vector<Rect> boxes;
    std::mt19937 random{1217};
};

Rect BoxAt(float x, float y)
{
    return Rect{{x, y}, {x + kSize, y + kSize}};
}

CInstance* Tag(int index)
{
    // Leaves hold only the address; it is never read.
    return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(index + 1) * 16);
}

void Populate(Room& room)
{
    std::uniform_real_distribution<float> place(0.0f, kArea);
    room.boxes.clear();
    for (int i = 0; i < kInstances; ++i) {
        room.boxes.push_back(BoxAt(place(room.random), place(room.random)));
    }
}

Rect Moved(Room& room, const Rect& box)
{
    std::uniform_real_distribution<float> step(-kStep, kStep);
    return BoxAt(box.min[0] + step(room.random), box.min[1] + step(room.random));
}

int32_t ScanOverlaps(const std::vector<Rect>& boxes, const Rect& query)
{
    int32_t hits = 0;
    for (const Rect& box : boxes) {
        hits += CInstanceTree::Overlap(&query, &box) ? 1 : 0;
    }
    return hits;
}

// One frame each way: the movers' boxes change, then every mover queries. The tree frame also
// moves the entries (remove under the old box, insert under the new one).
int64_t TreeFrame(Room& room, CInstanceTree& tree, int first)
{
    int64_t hits = 0;
    for (int m = 0; m < kMovers; ++m) {
        int i = (first + m) % kInstances;
        Rect next = Moved(room, room.boxes[i]);
        tree.RemoveRect(&room.boxes[i], Tag(i), tree.GetRootSlot());
        room.boxes[i] = next;
        tree.Insert(next.min[0], next.min[1], next.max[0], next.max[1], Tag(i));
    }
    for (int m = 0; m < kMovers; ++m) {
        const Rect& box = room.boxes[(first + m) % kInstances];
        hits += tree.Search(box.min, box.max, nullptr, nullptr);
    }
    return hits;
}

int64_t ScanFrame(Room& room, int first)
{
    int64_t hits = 0;
    for (int m = 0; m < kMovers; ++m) {
        int i = (first + m) % kInstances;
        room.boxes[i] = Moved(room, room.boxes[i]);
    }
    for (int m = 0; m < kMovers; ++m) {
        hits += ScanOverlaps(room.boxes, room.boxes[(first + m) % kInstances]);
    }
    return hits;
}

double Microseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::micro>(span).count();
}

// The tree against its anchor, the linear scan, in the same run; counters give per-frame times
// and their ratio.
void BM_RTreeFrameVersusLinearScan(benchmark::State& state)
{
    double treeTotal = 0.0;
    double scanTotal = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Room treeRoom;
        Populate(treeRoom);
        Room scanRoom;
        Populate(scanRoom);
        CInstanceTree tree(1024);
        for (int i = 0; i < kInstances; ++i) {
            const Rect& box = treeRoom.boxes[i];
            tree.Insert(box.min[0], box.min[1], box.max[0], box.max[1], Tag(i));
        }
        state.ResumeTiming();
        for (int frame = 0; frame < kFramesPerRun; ++frame) {
            const int first = frame * kMovers;
            auto start = Clock::now();
            int64_t treeHits = TreeFrame(treeRoom, tree, first);
            auto middle = Clock::now();
            int64_t scanHits = ScanFrame(scanRoom, first);
            auto end = Clock::now();
            benchmark::DoNotOptimize(treeHits);
            benchmark::DoNotOptimize(scanHits);
            if (treeHits != scanHits) {
                state.SkipWithError("tree and scan disagree");
                return;
            }
            treeTotal += Microseconds(middle - start);
            scanTotal += Microseconds(end - middle);
            ++frames;
        }
    }
    state.counters["Tree_us_per_frame"] = treeTotal / static_cast<double>(frames);
    state.counters["Scan_us_per_frame"] = scanTotal / static_cast<double>(frames);
    state.counters["Scan_over_tree"] = scanTotal / treeTotal;
}

BENCHMARK(BM_RTreeFrameVersusLinearScan)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------------------------------------
// The collision pass of a frame over real instances: 10,000 in one room, 1,000 of them moving,
// every one with a collision event (without code) against its own object. The time per iteration
// is the pass time per frame (the moves included).

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Instance/CollisionMode.h"
#include "Files/Code/Script.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunInstances.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Support/MainThread.h"

namespace {

int32_t AddBoxSprite()
{
    int32_t index = Sprite_AddNew("bench_box");
    CSprite* sprite = Sprite_Get(index);
    sprite->bbox[0] = 0;
    sprite->bbox[1] = 0;
    sprite->bbox[2] = kSize - 1;
    sprite->bbox[3] = kSize - 1;
    sprite->width = static_cast<int32_t>(kSize);
    sprite->height = static_cast<int32_t>(kSize);
    sprite->collisionKind = SPRITE_COLLISION_RECTANGLE;
    sprite->frameCount = 1;
    return index;
}

void BM_CollisionPassFrame(benchmark::State& state)
{
    Sprite_Init();
    Object_Init();
    auto* object = new CObject(0);
    object->spriteIndex = AddBoxSprite();
    object->AddEvent(EVENT_COLLISION, 0, new CEvent(0));
    Object_AddDefinition(object);
    Object_SetCount(1);
    Object_LinkAll();
    CreateColPairs();
    auto* room = new CRoom();
    Run_SetCurrentRoom(room);
    std::mt19937 random(99);
    std::uniform_real_distribution<float> place(0.0f, kArea);
    std::uniform_real_distribution<float> step(-kStep, kStep);
    std::vector<CInstance*> instances;
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(room->AddNewInstance(place(random), place(random), 0));
    }
    Collision_ProcessEvents();  // everyone's first query
    int first = 0;
    int64_t pairs = 0;
    for (auto _ : state) {
        for (int m = 0; m < kMovers; ++m) {
            CInstance* instance = instances[static_cast<size_t>((first + m) % kInstances)];
            instance->xprevious = instance->x;
            instance->yprevious = instance->y;
            instance->SetPosition(instance->x + step(random), instance->y + step(random));
        }
        Collision_ProcessEvents();
        pairs += Collision_GetLastPairCount();
        first = (first + kMovers) % kInstances;
    }
    state.counters["Pairs_per_frame"] = static_cast<double>(pairs) / static_cast<double>(state.iterations());
    Run_SetCurrentRoom(nullptr);
    delete room;
    CollisionTree_ResetState();
    ObjectLists_Free();
    Object_Free();
    Sprite_FreeAll();
}

BENCHMARK(BM_CollisionPassFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
