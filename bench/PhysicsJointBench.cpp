// Physics joints and body rows: destroying bodies with joints among many through the engine against the library's own body destruction, and physics_apply_force through the registry against the library call.
#include "BenchScript.h"
#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsJoint.h"
#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Builtins/PhysicsFamily.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Harness/TestRoom.h"

#include <box2d/box2d.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// 9,000 bodies each joined to its two next neighbours on a ring (18,000 joints), and 1,000 more
// each joined to two of them: 20,000 joints, of which the 1,000 destroyed bodies carry 2,000.
constexpr int kRingBodies = 9000;
constexpr int kDestroyed = 1000;
constexpr int kJoints = 2 * kRingBodies + 2 * kDestroyed;
// Bodies on a grid this far apart (metres), with circles small enough never to touch.
constexpr int kColumns = 100;
constexpr float kSpacing = 2.0f;
constexpr float kRadius = 0.25f;
// The destruction is timed over a few fresh worlds: the set-up is what takes time.
constexpr int kDestroyRuns = 20;
constexpr float kScale = 0.1f;
// Calls per iteration of the force benchmarks: enough to hide the loop.
constexpr int kForceCalls = 100'000;

b2Vec2 GridPoint(int i)
{
    return b2Vec2(kSpacing * static_cast<float>(i % kColumns), kSpacing * static_cast<float>(i / kColumns));
}

b2Body* AddBody(b2World* world, int i)
{
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    definition.position = GridPoint(i);
    b2Body* body = world->CreateBody(&definition);
    b2CircleShape circle;
    circle.m_radius = kRadius;
    body->CreateFixture(&circle, 1.0f);
    return body;
}

// The pairs joined: the ring's neighbours, then each destroyed body to two ring bodies.
template <class Join>
void JoinAll(Join join)
{
    for (int i = 0; i < kRingBodies; ++i) {
        join(i, (i + 1) % kRingBodies);
        join(i, (i + 2) % kRingBodies);
    }
    for (int k = 0; k < kDestroyed; ++k) {
        join(kRingBodies + k, 2 * k);
        join(kRingBodies + k, 2 * k + 1);
    }
}

// The engine's road: each physics object going deletes its joints through the joint table, then its body.
void BM_PhysicsJointedBodyDestroy(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<CPhysicsWorld>(kScale, 60);
        std::vector<std::unique_ptr<CPhysicsObject>> objects;
        for (int i = 0; i < kRingBodies + kDestroyed; ++i) {
            objects.push_back(std::make_unique<CPhysicsObject>(world.get(), AddBody(world->GetWorld(), i), 0.0f, 0.0f, -1));
        }
        JoinAll([&](int a, int b) {
            const b2Vec2 from = (1.0f / kScale) * GridPoint(a);
            const b2Vec2 to = (1.0f / kScale) * GridPoint(b);
            world->CreateDistanceJoint(objects[a].get(), objects[b].get(), from.x, from.y, to.x, to.y, false);
        });
        if (PhysicsJoint_GetCount() != kJoints) {
            state.SkipWithError("the joint table does not hold every joint");
            return;
        }
        state.ResumeTiming();
        for (int k = 0; k < kDestroyed; ++k) {
            objects[kRingBodies + k].reset();
        }
        state.PauseTiming();
        objects.clear();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDestroyed);
}
BENCHMARK(BM_PhysicsJointedBodyDestroy)->Iterations(kDestroyRuns)->Unit(benchmark::kMillisecond);

// The anchor: the same bodies and joints in a plain library world, its DestroyBody on the same bodies.
void BM_PhysicsJointedBodyDestroy_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, 0.0f));
        std::vector<b2Body*> bodies;
        for (int i = 0; i < kRingBodies + kDestroyed; ++i) {
            bodies.push_back(AddBody(world.get(), i));
        }
        JoinAll([&](int a, int b) {
            b2DistanceJointDef definition;
            definition.Initialize(bodies[a], bodies[b], bodies[a]->GetPosition(), bodies[b]->GetPosition());
            world->CreateJoint(&definition);
        });
        state.ResumeTiming();
        for (int k = 0; k < kDestroyed; ++k) {
            world->DestroyBody(bodies[kRingBodies + k]);
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDestroyed);
}
BENCHMARK(BM_PhysicsJointedBodyDestroy_Anchor)->Iterations(kDestroyRuns)->Unit(benchmark::kMillisecond);

// Seconds per call as the counter "per_call" (printed with its SI prefix: "20n" is 20 ns per call).
void ReportPerCall(benchmark::State& state)
{
    state.counters["per_call"] = benchmark::Counter(
        static_cast<double>(kForceCalls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A room with a world and one instance with a body, the physics family registered.
class ForceScene {
public:
    ForceScene()
    {
        BenchScript_EnsureVariableStore();
        Function_Physics_Register();
        CRoom* room = m_testRoom.Open();
        auto* object = new CObject(0);
        object->usesPhysics = true;
        Object_AddDefinition(object);
        room->physicsWorld = new CPhysicsWorld(kScale, 60);
        room->physicsWorld->SetGravity(0.0f, 0.0f);
        instance = new CInstance(100, 100, INSTANCE_ID_BASE + 1, 0, true);
        m_testRoom.Own(instance);
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        fixture->SetBoxShape(0.5f, 0.5f);
        fixture->definition.density = 1.0f;
        room->physicsWorld->BindFixture(fixture, instance, 0.0f, 0.0f, false);
        PhysicsFixture_Delete(fixture->id);
    }
    ~ForceScene() { m_testRoom.Close(); }
    ForceScene(const ForceScene&) = delete;
    ForceScene& operator=(const ForceScene&) = delete;

    CInstance* instance = nullptr;

private:
    BenchScriptScope m_scope;
    TestRoom m_testRoom;
};

void BM_PhysicsApplyForceRow(benchmark::State& state)
{
    ForceScene scene;
    int32_t index = -1;
    if (!Function_Find("physics_apply_force", &index)) {
        state.SkipWithError("physics_apply_force is not registered");
        return;
    }
    RValue args[4] = {RValue_MakeReal(105), RValue_MakeReal(100), RValue_MakeReal(0.001), RValue_MakeReal(0.002)};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        for (int i = 0; i < kForceCalls; ++i) {
            Function_GetRecord(index)->function(result, scene.instance, nullptr, 4, args);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kForceCalls);
    ReportPerCall(state);
}
BENCHMARK(BM_PhysicsApplyForceRow);

// The anchor: the library's ApplyForce on the same body with the point already in metres.
void BM_PhysicsApplyForceRow_Anchor(benchmark::State& state)
{
    ForceScene scene;
    b2Body* body = scene.instance->physicsObject->body;
    const b2Vec2 force(0.001f, 0.002f);
    const b2Vec2 point(10.5f, 10.0f);
    for (auto _ : state) {
        for (int i = 0; i < kForceCalls; ++i) {
            benchmark::DoNotOptimize(body);
            body->ApplyForce(force, point, true);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kForceCalls);
    ReportPerCall(state);
}
BENCHMARK(BM_PhysicsApplyForceRow_Anchor);

}  // namespace
