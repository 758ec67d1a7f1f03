// Particle benchmarks: 100,000 live particles of one emitter through the three step passes and through the drawing into a real device's batch, each against a plain loop doing the same arithmetic over the same pointer array.
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Particle/CParticle.h"
#include "Files/Particle/EmbeddedTextureTable.h"
#include "Files/Particle/EmbeddedTextures.h"
#include "Files/Particle/ParticleDraw.h"
#include "Files/Particle/ParticleEmitters.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Particle/ParticleStep.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Particle/ParticleWiggle.h"
#include "Files/Support/Support_Random.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A big effect's worth of particles in one emitter.
constexpr int32_t kParticles = 100000;
// The type's shape, the check for existing textures and the drawing anchor all use this index, so
// they stay on the same texture.
constexpr int32_t kDisk = 1;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;

// The type every particle is of: gravity, increments, two colours over the life, two alphas, a shape.
void ConfigureType(int32_t type)
{
    ParticleType_SetShape(type, kDisk);
    // About 1.07 billion steps, so no particle dies during a run and every iteration handles the
    // same kParticles.
    ParticleType_SetLife(type, INT_MAX / 2, INT_MAX / 2);
    ParticleType_SetSize(type, 0.2f, 0.4f, 0.0001f, 0.0f);
    ParticleType_SetSpeed(type, 0.5f, 2.0f, 0.001f, 0.0f);
    ParticleType_SetDirection(type, 0.0f, 360.0f, 0.5f, 0.0f);
    ParticleType_SetOrientation(type, 0.0f, 360.0f, 1.0f, 0.0f, false);
    // Angles run counter-clockwise while y grows downwards, so 270 degrees pulls down the screen:
    // -sin(270) * 0.05 is +0.05 in y.
    ParticleType_SetGravity(type, 0.05f, 270.0f);
    ParticleType_SetColour2(type, 0x0000FF, 0xFF8000);
    ParticleType_SetAlpha2(type, 1.0f, 0.2f);
}

// The emitter with its particles, the generator's state and the tables put back when it goes.
class BenchParticles {
public:
    BenchParticles()
    {
        // Saved before anything is created, because making the particles draws random numbers.
        Random_SaveState(&m_random);
        // Must be read before this object adds its own type and system; it tells the destructor
        // whether the tables may be cleared entirely.
        m_emptyTables = ParticleType_Count() == 0 && ParticleSystem_Count() == 0;
        m_type = ParticleType_Create();
        ConfigureType(m_type);
        m_system = ParticleSystem_AddRecord(-1);
        const int32_t emitter = ParticleEmitter_Create(m_system);
        ParticleEmitter_SetRegion(m_system, emitter, 0.0f, kBenchTargetSide, 0.0f, kBenchTargetSide,
                                  PARTICLE_REGION_RECTANGLE, PARTICLE_DISTRIBUTION_LINEAR);
        ParticleEmitter_Burst(m_system, emitter, m_type, kParticles);
        // Looked up once after the burst and used for the whole run; the pointers must not be used
        // after the destructor has destroyed the records.
        system = ParticleSystem_Get(m_system);
        emitter_ = ParticleEmitter_Get(m_system, emitter);
        type = ParticleType_Get(m_type);
    }
    ~BenchParticles()
    {
        // The system goes first because its particles refer to the type. The whole tables are
        // emptied only if they were empty at the start, so records made elsewhere survive.
        ParticleSystem_DestroyRecord(m_system);
        ParticleType_Destroy(m_type);
        if (m_emptyTables) {
            ParticleSystem_DestroyAll();
            ParticleType_DestroyAll();
        }
        Random_LoadState(m_random);
    }
    BenchParticles(const BenchParticles&) = delete;
    BenchParticles& operator=(const BenchParticles&) = delete;

    CParticleSystem* system = nullptr;
    CParticleEmitter* emitter_ = nullptr;
    const CParticleType* type = nullptr;

private:
    RandomState m_random{};
    bool m_emptyTables = false;
    int32_t m_type = -1;
    int32_t m_system = -1;
};

void ReportRate(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kParticles);
    // kIsRate divides by seconds, and the 1000 turns that into milliseconds: at 2 ms an iteration,
    // 500 iterations a second times 100000 / 1000 gives 50000.
    state.counters["particles_per_ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kParticles / 1000.0, benchmark::Counter::kIsRate);
}

void BM_ParticleStep(benchmark::State& state)
{
    BenchParticles bench;
    // A smaller count would still run but ReportRate, which multiplies by kParticles, would then
    // show a wrong rate.
    if (bench.emitter_ == nullptr || bench.emitter_->count != kParticles) {
        state.SkipWithError("the particles were not made");
        return;
    }
    for (auto _ : state) {
        // Life, motion, look is also the order of the anchor's loops, where the first settles the
        // count that the other two walk.
        ParticleEmitter_StepLife(bench.system, bench.emitter_);
        ParticleEmitter_StepMotion(bench.emitter_);
        ParticleEmitter_StepLook(bench.emitter_);
    }
    ReportRate(state);
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

// The anchor: the same three loops over the same records with the type's values at hand, no lookups,
// spawn checks or sprite frames.
void BM_ParticleStep_Anchor(benchmark::State& state)
{
    BenchParticles bench;
    // A local copy, so writes through the particle pointers cannot force the type's values to be
    // read again.
    const CParticleType t = *bench.type;
    CParticleEmitter* emitter = bench.emitter_;
    for (auto _ : state) {
        CParticle** particles = emitter->particles;
        int32_t kept = 0;
        for (int32_t i = 0; i < emitter->count; ++i) {
            CParticle* p = particles[i];
            // The age is raised before the test, so a particle with a life of 10 dies in the step
            // that brings its age to 10.
            if (++p->age >= p->life) {
                p->alive = 0;
            }
            if (p->alive != 0) {
                // Swapping instead of overwriting keeps every pointer in the array. With A, dead B
                // and C the result is A, C, B and a count of 2: survivors keep their order and the
                // dead one lies past the count.
                particles[i] = particles[kept];
                particles[kept++] = p;
            }
        }
        emitter->count = kept;
        for (int32_t i = 0; i < kept; ++i) {
            CParticle* p = particles[i];
            p->xprevious = p->x;
            p->yprevious = p->y;
            p->speed = std::max(0.0f, p->speed + t.speedIncr);
            p->direction += t.dirIncr;
            p->angle += t.angIncr;
            const double direction = p->direction * kDegreesToRadians;
            const double gravity = t.gravDir * kDegreesToRadians;
            // Speed and direction become a vector so that gravity can be added; the sum is turned
            // back into both below. The y part is negated because y grows downwards.
            const double vx = std::cos(direction) * p->speed + std::cos(gravity) * t.gravAmount;
            const double vy = -std::sin(direction) * p->speed - std::sin(gravity) * t.gravAmount;
            const double a = std::atan2(vy, vx) * kRadiansToDegrees;
            // Turns the atan2 result back into a counter-clockwise angle: -90 (up the screen)
            // becomes 90, and 90 (down) becomes 270. The next line wraps a value that rounded to
            // 360 back to 0.
            double d = a <= 0.0 ? -a : 360.0 - a;
            d -= std::floor(d / 360.0) * 360.0;
            p->direction = static_cast<float>(d);
            p->speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
            const double dw = ParticleWiggle_Wave(p->age, p->seed, 3, 24);
            const double sw = ParticleWiggle_Wave(p->age, p->seed, 4, 20);
            // The wiggled direction and speed move the position only. They are not stored in the
            // particle, so the wiggle does not build up from step to step.
            const double md = (p->direction + dw * t.dirWiggle) * kDegreesToRadians;
            const double ms = p->speed + sw * t.speedWiggle;
            p->x = static_cast<float>(p->x + std::cos(md) * ms);
            p->y = static_cast<float>(p->y - std::sin(md) * ms);
        }
        for (int32_t i = 0; i < kept; ++i) {
            CParticle* p = particles[i];
            p->xsize = std::max(0.0f, p->xsize + t.sizeXIncr);
            p->ysize = std::max(0.0f, p->ysize + t.sizeYIncr);
            const double ratio = static_cast<double>(p->age) / p->life;
            p->colour = Colour_Merge(p->colourParams[0], p->colourParams[1], std::min(1.0, ratio));
            const double u = 2.0 * ratio;
            // Two straight pieces that meet at alpha[1] in mid-life. At a quarter of the life u is
            // 0.5, half alpha[0] and half alpha[1]; at three quarters u is 1.5, half alpha[1] and
            // half alpha[2].
            p->alpha = static_cast<float>(u < 1.0 ? (1.0 - u) * t.alpha[0] + u * t.alpha[1]
                                                  : (u - 1.0) * t.alpha[2] + (2.0 - u) * t.alpha[1]);
        }
    }
    ReportRate(state);
}
BENCHMARK(BM_ParticleStep_Anchor)->Unit(benchmark::kMicrosecond);

// The device with a 1 x 1 surface as the target (the pixels cost next to nothing), the shape textures
// made, and both put back when it goes.
class DrawTarget {
public:
    DrawTarget()
    {
        // Returning here leaves ready false, no surface and no shapes made, so the destructor does
        // nothing.
        if (!BenchDevice_Ensure()) {
            return;
        }
        // Textures that already exist belong to someone else; only those made here are freed
        // again.
        m_shapesMade = ParticleShapes_GetTexture(kDisk) == nullptr;
        if (m_shapesMade) {
            EmbeddedTextures_Init(kEmbeddedTextureTable);
            ParticleShapes_CreateTextures();
        }
        m_surface = GR_Surface_Create(1, 1, -1, 6);
        // A surface that was created but could not become the target leaves ready false, yet the
        // destructor still frees it, since it tests the two separately.
        ready = m_surface >= 0 && GR_Surface_SetTarget(0, m_surface, -1);
    }
    ~DrawTarget()
    {
        // The target is reset before its surface is freed, so the device is not left drawing into
        // a freed surface.
        if (ready) {
            GR_Surface_ResetTarget();
        }
        if (m_surface >= 0) {
            GR_Surface_Free(m_surface, true);
        }
        if (m_shapesMade) {
            ParticleShapes_FreeTextures();
            EmbeddedTextures_Init(nullptr);
        }
    }
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;

    bool ready = false;

private:
    int32_t m_surface = -1;
    bool m_shapesMade = false;
};

// Ends each iteration of both drawing benchmarks, so both pay for submitting their batch inside
// the timed loop.
void EndDraw()
{
    VertexBuilder_Flush();
    VertexBuilder_BeginFrame();
}

void BM_ParticleDraw(benchmark::State& state)
{
    // Declared before the particles and so destroyed after them: the surface and textures outlast
    // everything drawn with them.
    DrawTarget target;
    BenchParticles bench;
    if (!target.ready) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        // Nothing steps the particles here, so every iteration draws the same picture.
        ParticleEmitter_DrawRange(bench.system, bench.emitter_, 0, bench.emitter_->count, 1, 0xFFFFFF, 1.0f);
        EndDraw();
    }
    // Placed after the loop so that it is not timed, and before the destructors free the surface
    // and the textures.
    BenchDevice_Wait();
    ReportRate(state);
}
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMicrosecond);

// The anchor: the same wiggles, tints and corners, six vertices written per particle into the same
// batch with the shape's texture, without the look's choice or the blend switch.
void BM_ParticleDraw_Anchor(benchmark::State& state)
{
    DrawTarget target;
    BenchParticles bench;
    if (!target.ready) {
        state.SkipWithError("no device");
        return;
    }
    const CParticleType t = *bench.type;
    D3DTexture* texture = ParticleShapes_GetTexture(kDisk);
    const CParticleSystem& system = *bench.system;
    for (auto _ : state) {
        CParticle* const* particles = bench.emitter_->particles;
        const int32_t count = bench.emitter_->count;
        for (int32_t i = 0; i < count; ++i) {
            const CParticle* p = particles[i];
            const double aw = ParticleWiggle_Wave(p->age, p->seed, 2, 16);
            const double zw = ParticleWiggle_Wave(p->age, p->seed, 1, 16);
            const double angle = (p->angle + aw * t.angWiggle) * kDegreesToRadians;
            const auto xs = static_cast<float>((p->xsize + zw * t.sizeXWiggle) * t.xscale);
            const auto ys = static_cast<float>((p->ysize + zw * t.sizeYWiggle) * t.yscale);
            const uint32_t tint = Colour_Multiply(system.colour, Colour_Multiply(p->colour, 0xFFFFFF));
            const float alpha = system.alpha * p->alpha;
            // Truncation drops the fraction towards zero, so a centre at 12.7 is drawn at 12.
            const float cx = std::trunc(system.x + p->x);
            const float cy = std::trunc(system.y + p->y);
            const double c = std::cos(angle);
            const double s = std::sin(angle);
            // Corners run clockwise on the screen from the top left, 32 units from the centre at
            // size 1; a scaled size of 0.25 gives 8.
            float points[8] = {-32 * xs, -32 * ys, 32 * xs, -32 * ys, 32 * xs, 32 * ys, -32 * xs, 32 * ys};
            for (int k = 0; k < 4; ++k) {
                // Both coordinates are copied first because each new one needs both old ones. With
                // y downwards this turns counter-clockwise: at 90 degrees the offset (8, 0)
                // becomes (0, -8), above the centre.
                const double dx = points[2 * k];
                const double dy = points[2 * k + 1];
                points[2 * k] = static_cast<float>(cx + c * dx + s * dy);
                points[2 * k + 1] = static_cast<float>(cy - s * dx + c * dy);
            }
            GR_EmitTexturedQuad(texture, points, 0.0f, 0.0f, 1.0f, 1.0f, GR_GetQuadColours(tint, alpha));
        }
        EndDraw();
    }
    BenchDevice_Wait();
    ReportRate(state);
}
BENCHMARK(BM_ParticleDraw_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
