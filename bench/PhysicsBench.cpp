// The physics world's step: 2,000 boxes settling in a container for 600 frames through CPhysicsWorld::Update, against a plain library world stepping the same bodies, and the cost of the collision events per contact.
#include "BenchScript.h"
#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunPhysics.h"
#include "Harness/TestRoom.h"

#include <box2d/box2d.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// 50 columns of 40 boxes of 10 x 10 pixels, a pixel apart, dropped into a container that holds
// them side by side; 600 frames at 60 per second let the stack settle.
constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr int kBoxes = kColumns * kRows;
constexpr int kFrames = 600;
constexpr int32_t kFps = 60;
constexpr float kScale = 0.1f;       // metres per pixel
constexpr float kHalfBox = 5.0f;     // pixels
constexpr float kPitch = 11.0f;      // pixels between box centres
constexpr float kFloorTop = 600.0f;  // pixels
constexpr float kWallHalf = 10.0f;
constexpr float kInside = kColumns * kPitch + 10.0f;
constexpr int32_t kBoxObject = 0;
constexpr int32_t kContainerObject = 1;

using Clock = std::chrono::steady_clock;

// The empty collision handler of both objects.
void CollisionHandler(CInstance*, CInstance*) {}

KVCScriptEntry g_rows[] = {{"tdl_Object_obj_box_Collision_obj_box", reinterpret_cast<void*>(&CollisionHandler), nullptr}};

// A box's centre in pixels.
b2Vec2 BoxAt(int i)
{
    const int column = i % kColumns;
    const int row = i / kColumns;
    return b2Vec2(kWallHalf + 6.0f + static_cast<float>(column) * kPitch, kFloorTop - 6.0f - static_cast<float>(row) * kPitch);
}

// The container's three static parts: centre and half size in pixels.
struct Part {
    b2Vec2 centre;
    b2Vec2 half;
};
const Part kContainer[] = {
    {b2Vec2(kInside / 2.0f + kWallHalf, kFloorTop + kWallHalf), b2Vec2(kInside / 2.0f + 2.0f * kWallHalf, kWallHalf)},
    {b2Vec2(0.0f, kFloorTop - 300.0f), b2Vec2(kWallHalf, 300.0f)},
    {b2Vec2(kInside + 2.0f * kWallHalf, kFloorTop - 300.0f), b2Vec2(kWallHalf, 300.0f)},
};

// The runner's listener with the collision events left out, counting the pairs it is handed.
class CountingListener : public CRunnerPhysicsListener {
public:
    void PerformCollision(CInstance*, CInstance*) override { ++pairs; }
    int64_t pairs = 0;
};

// The runner's listener with each pair's events timed.
class TimingListener : public CRunnerPhysicsListener {
public:
    void PerformCollision(CInstance* a, CInstance* b) override
    {
        const auto start = Clock::now();
        CRunnerPhysicsListener::PerformCollision(a, b);
        spent += Clock::now() - start;
        ++pairs;
    }
    Clock::duration spent{};
    int64_t pairs = 0;
};

// A room with a world holding the boxes and the container as physics instances of two objects
// whose collision events make every pair collide; made for one run and taken down after it.
class PhysicsScene {
public:
    explicit PhysicsScene(CPhysicsWorldListener* listener)
    {
        Code_SetGameMode(CodeGameMode::Native);
        Code_SetNativeTable(g_rows, 1);
        CRoom* room = m_testRoom.Open();
        auto* box = AddObject(kBoxObject);
        auto* container = AddObject(kContainerObject);
        AddCollision(box, kBoxObject);
        AddCollision(box, kContainerObject);
        AddCollision(container, kBoxObject);
        Object_LinkAll();
        CreateColPairs();
        room->physicsPixelsToMetres = kScale;
        room->physicsGravityY = 10;
        room->CreatePhysicsWorld(kFps);
        world = room->physicsWorld;
        world->SetListener(listener);
        int32_t id = INSTANCE_ID_BASE;
        for (const Part& part : kContainer) {
            Add(id++, kContainerObject, part.centre, part.half, 0.0f);
        }
        for (int i = 0; i < kBoxes; ++i) {
            Add(id++, kBoxObject, BoxAt(i), b2Vec2(kHalfBox, kHalfBox), 1.0f);
        }
    }
    ~PhysicsScene()
    {
        m_testRoom.Close();
        ObjectLists_Free();
    }
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    CPhysicsWorld* world = nullptr;

private:
    static CObject* AddObject(int32_t index)
    {
        auto* object = new CObject(index);
        object->usesPhysics = true;
        Object_AddDefinition(object);
        return object;
    }
    static void AddCollision(CObject* object, int32_t other)
    {
        auto* event = new CEvent(object->objectIndex);
        event->SetCodeIndex(0);
        object->AddEvent(EVENT_COLLISION, other, event);
    }
    void Add(int32_t id, int32_t objectIndex, b2Vec2 at, b2Vec2 half, float density)
    {
        auto* instance = new CInstance(at.x, at.y, id, objectIndex, true);
        m_testRoom.Own(instance);
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        fixture->SetBoxShape(half.x * kScale, half.y * kScale);
        fixture->definition.density = density;
        world->BindFixture(fixture, instance, 0.0f, 0.0f, false);
        PhysicsFixture_Delete(fixture->id);
    }

    BenchScriptScope m_scope;
    TestRoom m_testRoom;
};

double Milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

void ReportBodies(benchmark::State& state, Clock::duration span)
{
    state.counters["bodies_per_ms"] = static_cast<double>(kBoxes) * kFrames / Milliseconds(span);
}

// The world's step without the collision events (the contacts are still recorded and handed over).
void BM_PhysicsWorldUpdate(benchmark::State& state)
{
    Clock::duration spent{};
    int64_t pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CountingListener listener;
        auto scene = std::make_unique<PhysicsScene>(&listener);
        state.ResumeTiming();
        const auto start = Clock::now();
        for (int frame = 0; frame < kFrames; ++frame) {
            scene->world->Update(kFps, false);
        }
        spent += Clock::now() - start;
        state.PauseTiming();
        pairs += listener.pairs;
        scene.reset();
        state.ResumeTiming();
    }
    ReportBodies(state, spent / state.iterations());
    state.counters["contacts_per_frame"] = static_cast<double>(pairs) / static_cast<double>(state.iterations() * kFrames);
}
BENCHMARK(BM_PhysicsWorldUpdate)->Iterations(1)->Unit(benchmark::kMillisecond);

// The anchor: the same bodies in a plain library world, one step of 1/60 s per frame.
void BM_PhysicsWorldUpdate_Anchor(benchmark::State& state)
{
    Clock::duration spent{};
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
        auto addBox = [&](b2Vec2 at, b2Vec2 half, b2BodyType type) {
            b2BodyDef body;
            body.type = type;
            body.position = kScale * at;
            b2PolygonShape shape;
            shape.SetAsBox(half.x * kScale, half.y * kScale);
            world->CreateBody(&body)->CreateFixture(&shape, type == b2_dynamicBody ? 1.0f : 0.0f);
        };
        for (const Part& part : kContainer) {
            addBox(part.centre, part.half, b2_staticBody);
        }
        for (int i = 0; i < kBoxes; ++i) {
            addBox(BoxAt(i), b2Vec2(kHalfBox, kHalfBox), b2_dynamicBody);
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        for (int frame = 0; frame < kFrames; ++frame) {
            world->Step(1.0f / kFps, 10, 10);
        }
        spent += Clock::now() - start;
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    ReportBodies(state, spent / state.iterations());
}
BENCHMARK(BM_PhysicsWorldUpdate_Anchor)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole step with the collision events: both objects' empty handlers for every touching pair.
void BM_PhysicsCollisionDispatch(benchmark::State& state)
{
    Clock::duration spent{};
    int64_t pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TimingListener listener;
        auto scene = std::make_unique<PhysicsScene>(&listener);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) {
            scene->world->Update(kFps, false);
        }
        state.PauseTiming();
        spent += listener.spent;
        pairs += listener.pairs;
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["dispatch_ns_per_contact"] =
        std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(pairs > 0 ? pairs : 1);
    state.counters["contacts_per_frame"] = static_cast<double>(pairs) / static_cast<double>(state.iterations() * kFrames);
}
BENCHMARK(BM_PhysicsCollisionDispatch)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
