// Physics particles: the solver's step of water resting in a static box at two sizes against a plain loop integrating gravity over the same arrays, and physics_particle_draw of 50,000 particles against a plain loop writing the same vertices.
#include "BenchScript.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/PhysicsFamily.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Room/CRoom.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Harness/TestRoom.h"
#include "PhysicsParticles/PhysicsParticles.h"

#include <box2d/box2d.h>
#include <benchmark/benchmark.h>

#include "BenchDevice.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Water 50 particles deep and as wide as the count makes it, so that both sizes press alike: the
// larger has four times the particles in the same depth.
constexpr int kRows = 50;
constexpr float kRadius = 0.1f;
constexpr float kSpacing = 0.75f * 2.0f * kRadius;  // the solver's own fill spacing
constexpr float kGravity = 10.0f;
constexpr float kStep = 1.0f / 60.0f;
// Steps the water settles for before the timing starts: the first ones are a fall, not a rest.
constexpr int kSettleSteps = 120;
constexpr float kWallThickness = 1.0f;

// Particles per millisecond, as the counter "particles_per_ms".
void ReportParticles(benchmark::State& state, int64_t count)
{
    state.counters["particles_per_ms"] = benchmark::Counter(static_cast<double>(count) / 1000.0,
                                                            benchmark::Counter::kIsIterationInvariantRate);
}

// A library world with a floor and two walls, and the water in it, settled.
class WaterBox {
public:
    explicit WaterBox(int count)
    {
        m_world = std::make_unique<b2World>(b2Vec2(0.0f, kGravity));
        const int columns = count / kRows;
        const float width = static_cast<float>(columns) * kSpacing;
        const float height = static_cast<float>(kRows) * kSpacing;
        AddWall(0.5f * width, kWallThickness, 0.5f * width + kWallThickness, kWallThickness);
        AddWall(-kWallThickness, -height, kWallThickness, 2.0f * height);
        AddWall(width + kWallThickness, -height, kWallThickness, 2.0f * height);
        system = std::make_unique<b2ParticleSystem>(m_world.get());
        system->SetRadius(kRadius);
        b2ParticleDef particle;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < columns; ++column) {
                particle.position.Set((static_cast<float>(column) + 0.5f) * kSpacing,
                                      -(static_cast<float>(row) + 0.5f) * kSpacing);
                system->CreateParticle(particle);
            }
        }
        for (int i = 0; i < kSettleSteps; ++i) {
            system->Step(kStep);
        }
    }

    std::unique_ptr<b2ParticleSystem> system;

private:
    void AddWall(float x, float y, float halfWidth, float halfHeight)
    {
        b2BodyDef definition;
        definition.position.Set(x, y);
        b2PolygonShape box;
        box.SetAsBox(halfWidth, halfHeight);
        m_world->CreateBody(&definition)->CreateFixture(&box, 0.0f);
    }

    std::unique_ptr<b2World> m_world;
};

void BM_WaterParticleStep(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    WaterBox water(count);
    if (water.system->GetParticleCount() != count) {
        state.SkipWithError("the water was not made");
        return;
    }
    for (auto _ : state) {
        water.system->Step(kStep);
    }
    ReportParticles(state, count);
}
BENCHMARK(BM_WaterParticleStep)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The anchor: gravity integrated over the same arrays, nothing else.
void BM_WaterParticleStep_Anchor(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    WaterBox water(count);
    b2Vec2* positions = water.system->GetPositionBuffer();
    b2Vec2* velocities = water.system->GetVelocityBuffer();
    const b2Vec2 change(0.0f, kGravity * kStep);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            velocities[i] += change;
            positions[i] += kStep * velocities[i];
        }
        benchmark::ClobberMemory();
    }
    ReportParticles(state, count);
}
BENCHMARK(BM_WaterParticleStep_Anchor)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

constexpr int kDrawnParticles = 50000;
constexpr float kDrawScale = 0.1f;
constexpr int32_t kPageSide = 4;

// The device drawing into a 1 x 1 surface (the pixels cost next to nothing), a room whose world
// holds the particles, and a one-frame white sprite; all put back when it goes.
class DrawScene {
public:
    DrawScene()
    {
        if (!BenchDevice_Ensure()) {
            return;
        }
        Function_Physics_Register();
        CRoom* room = m_room.Open();
        room->physicsWorld = new CPhysicsWorld(kDrawScale, 60);
        world = room->physicsWorld;
        // Spread over the target, many particles to a pixel.
        for (int i = 0; i < kDrawnParticles; ++i) {
            const auto x = static_cast<float>(i % kBenchTargetSide);
            const auto y = static_cast<float>(i / kBenchTargetSide % kBenchTargetSide);
            world->CreateParticle(0, x, y, 0, 0, 0x80FF40, 1.0f, 0);
        }
        const std::vector<uint32_t> white(kPageSide * kPageSide, 0xFFFFFFFF);
        m_page = GR_Texture_Create(kPageSide, kPageSide, reinterpret_cast<const uint8_t*>(white.data()),
                                   static_cast<uint32_t>(white.size() * 4), 6, 0);
        Sprite_ListenForDeletes();
        m_entry = TPageEntry{0, 0, kPageSide, kPageSide, 0, 0, kPageSide, kPageSide, kPageSide, kPageSide,
                             static_cast<int16_t>(m_page)};
        m_list[0] = &m_entry;
        spriteIndex = Sprite_AddNew("spr_bench_water");
        sprite = Sprite_Get(spriteIndex);
        sprite->tpes = m_list;
        sprite->frameCount = 1;
        sprite->xorigin = kPageSide / 2;
        sprite->yorigin = kPageSide / 2;
        m_surface = GR_Surface_Create(1, 1, -1, 6);
        ready = m_page >= 0 && m_surface >= 0 && GR_Surface_SetTarget(0, m_surface, -1);
    }
    ~DrawScene()
    {
        if (ready) {
            GR_Surface_ResetTarget();
        }
        if (m_surface >= 0) {
            GR_Surface_Free(m_surface, true);
        }
        if (sprite != nullptr) {
            sprite->tpes = nullptr;
            if (!Sprite_RemoveLast(spriteIndex)) {
                Sprite_Delete(spriteIndex);
            }
        }
        if (m_page >= 0) {
            GR_Texture_Free(m_page);
        }
        m_room.Close();
    }
    DrawScene(const DrawScene&) = delete;
    DrawScene& operator=(const DrawScene&) = delete;

    bool ready = false;
    CPhysicsWorld* world = nullptr;
    CSprite* sprite = nullptr;
    int32_t spriteIndex = -1;

private:
    BenchScriptScope m_scope;
    TestRoom m_room;
    TPageEntry m_entry{};
    TPageEntry* m_list[1]{};
    int32_t m_page = -1;
    int32_t m_surface = -1;
};

void EndDraw()
{
    VertexBuilder_Flush();
    VertexBuilder_BeginFrame();
}

void BM_WaterParticleDraw(benchmark::State& state)
{
    DrawScene scene;
    if (!scene.ready) {
        state.SkipWithError("no device");
        return;
    }
    const FunctionRecord* row = BenchScript_Builtin(state, "physics_particle_draw");
    if (row == nullptr) {
        return;
    }
    RValue args[4] = {RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeRef(0x1000001, scene.spriteIndex),
                      RValue_MakeReal(0)};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        row->function(result, nullptr, nullptr, 4, args);
        EndDraw();
    }
    BenchDevice_Wait();
    ReportParticles(state, kDrawnParticles);
}
BENCHMARK(BM_WaterParticleDraw)->Unit(benchmark::kMillisecond);

// The anchor: the same six vertices per particle written into batches of the same texture, with no
// choice of particles and nothing read but positions and colours.
void BM_WaterParticleDraw_Anchor(benchmark::State& state)
{
    DrawScene scene;
    if (!scene.ready) {
        state.SkipWithError("no device");
        return;
    }
    const CTexture* texture = GR_TPE_GetTexture(scene.sprite->tpes[0]);
    const b2ParticleSystem* system = scene.world->GetParticleSystem();
    const b2Vec2* positions = system->GetPositionBuffer();
    const b2ParticleColor* colours = system->GetColorBuffer();
    const float half = kPageSide / 2;
    const float u = static_cast<float>(kPageSide) * texture->texelWidth;
    const float v = static_cast<float>(kPageSide) * texture->texelHeight;
    const int32_t perBatch = VertexBuilder_GetMaxVerts() / 6;
    for (auto _ : state) {
        const float z = GR_GetDrawDepth();
        for (int32_t first = 0; first < kDrawnParticles; first += perBatch) {
            const int32_t batch = std::min(perBatch, kDrawnParticles - first);
            auto* out = static_cast<VertexTextured*>(
                VertexBuilder_Alloc(kPrimTriangleList, texture->deviceTexture, kStrideTextured, batch * 6));
            for (int32_t i = first; i < first + batch; ++i, out += 6) {
                const float x = positions[i].x / kDrawScale - half;
                const float y = positions[i].y / kDrawScale - half;
                const b2ParticleColor& c = colours[i];
                const uint32_t word = static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.b) << 16 |
                                      static_cast<uint32_t>(c.g) << 8 | c.r;
                const VertexTextured topLeft = {0.0f, 0.0f, word, x, y, z};
                const VertexTextured bottomRight = {u, v, word, x + kPageSide, y + kPageSide, z};
                out[0] = topLeft;
                out[1] = {u, 0.0f, word, x + kPageSide, y, z};
                out[2] = bottomRight;
                out[3] = bottomRight;
                out[4] = {0.0f, v, word, x, y + kPageSide, z};
                out[5] = topLeft;
            }
        }
        EndDraw();
    }
    BenchDevice_Wait();
    ReportParticles(state, kDrawnParticles);
}
BENCHMARK(BM_WaterParticleDraw_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace
