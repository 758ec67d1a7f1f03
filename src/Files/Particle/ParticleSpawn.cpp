// ParticleSpawn: particle records taken from an emitter's array, their first values drawn in a fixed order, and points spread over regions.
#include "Files/Particle/ParticleSpawn.h"

#include "Files/Code/Script.h"
#include "Files/Particle/CParticle.h"
#include "Files/Particle/ParticleAngles.h"
#include "Files/Particle/ParticleColour.h"
#include "Files/Particle/ParticleEmitters.h"
#include "Files/Particle/ParticleSystemTable.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Random.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>

namespace {

// The gaussian draws: x in [-3, 3) kept with the chance exp(-x^2 / 2), moved into [0, 6).
constexpr double GAUSSIAN_SPAN = 6.0;
constexpr double GAUSSIAN_HALF = 3.0;
// Bounds of a particle's random frame and wiggle phase.
constexpr int32_t RANDOM_FRAME_BOUND = 10000;
constexpr int32_t SEED_BOUND = 100000;

void Grow(CParticleEmitter* emitter, int64_t capacity)
{
    auto* particles = static_cast<CParticle**>(
        MEMORY_REALLOC(emitter->particles, sizeof(CParticle*) * static_cast<uint64_t>(capacity)));
    SUPPORT_ASSERT(particles != nullptr);
    for (int64_t i = emitter->capacity; i < capacity; ++i) {
        particles[i] = nullptr;
    }
    emitter->particles = particles;
    emitter->capacity = static_cast<int32_t>(capacity);
}

// A uniform value in the range, or its low end when the range is not positive.
double Uniform(double min, double max)
{
    const double range = max - min;
    return range > 0.0 ? min + Random_NextDouble(1.0) * range : min;
}

double GaussianDraw()
{
    double x = 0.0;
    do {
        x = (Random_NextDouble(1.0) - 0.5) * GAUSSIAN_SPAN;
    } while (!(std::exp(-x * x / 2.0) > Random_NextDouble(1.0)));
    return x;
}

void Birth(CParticleSystem* system, CParticle* p, float x, float y, int32_t typeIndex, const CParticleType& type)
{
    p->x = p->xprevious = x;
    p->y = p->yprevious = y;
    p->alive = 1;
    p->type = typeIndex;
    p->speed = static_cast<float>(Uniform(type.speedMin, type.speedMax));
    p->direction = static_cast<float>(Uniform(type.dirMin, type.dirMax));
    p->angle = static_cast<float>(Uniform(type.angMin, type.angMax));
    p->life = Real_ToInt32Truncated(Uniform(static_cast<double>(type.lifeMin), static_cast<double>(type.lifeMax)));
    p->age = 0;
    p->colourMode = type.colourMode;
    for (int32_t k = 0; k < PARTICLE_COLOUR_PARAMETERS; ++k) {
        p->colourParams[k] = type.colour[k];
    }
    ParticleColour_Update(p);
    p->alpha = type.alpha[0];
    // One draw for both axes keeps them in proportion.
    const double r = Random_NextDouble(1.0);
    p->xsize = static_cast<float>(type.sizeXMin + (static_cast<double>(type.sizeXMax) - type.sizeXMin) * r);
    p->ysize = static_cast<float>(type.sizeYMin + (static_cast<double>(type.sizeYMax) - type.sizeYMin) * r);
    p->subimage = type.random != 0 ? static_cast<int32_t>(Random_NextInt(RANDOM_FRAME_BOUND)) : type.subimage;
    p->image = static_cast<float>(p->subimage);
    if (system->globalSpace != 0) {
        // Particles turn with the system.
        const double turn = std::atan2(system->matrix.m[4], system->matrix.m[0]);
        p->direction += static_cast<float>(turn * PARTICLE_RADIANS_TO_DEGREES);
    }
    p->seed = static_cast<int32_t>(Random_NextInt(SEED_BOUND));
}

}  // namespace

int64_t ParticleEmitter_Reserve(CParticleEmitter* emitter, int64_t n)
{
    if (n <= 0) {
        return 0;
    }
    const int64_t room = PARTICLE_MAX_PER_EMITTER - emitter->count;
    if (n > room) {
        if (emitter->capReported == 0) {
            DebugConsole->Output("Particle emitter is full (%lld particles): further particles are not made\n",
                                 static_cast<long long>(PARTICLE_MAX_PER_EMITTER));
            emitter->capReported = 1;
        }
        n = std::max<int64_t>(room, 0);
        if (n == 0) {
            return 0;
        }
    }
    if (emitter->capacity <= emitter->count + n) {
        Grow(emitter, std::max<int64_t>(emitter->count + n + PARTICLE_ARRAY_SPARE,
                                        emitter->capacity + emitter->capacity / 2));
    }
    return n;
}

void Particle_SpawnAt(CParticleSystem* system, CParticleEmitter* emitter, float x, float y, int32_t type, int64_t n,
                      bool overrideColour, uint32_t colour)
{
    const CParticleType* record = ParticleType_Get(type);
    if (record == nullptr) {
        return;
    }
    n = ParticleEmitter_Reserve(emitter, n);
    for (int64_t k = 0; k < n; ++k) {
        CParticle*& slot = emitter->particles[emitter->count];
        if (slot == nullptr) {
            slot = static_cast<CParticle*>(MEMORY_ALLOC_CLEAR(sizeof(CParticle)));
            SUPPORT_ASSERT(slot != nullptr);
        }
        Birth(system, slot, x, y, type, *record);
        if (overrideColour) {
            slot->colourMode = PARTICLE_COLOUR_ONE;
            slot->colourParams[0] = colour;
            slot->colour = colour;
        }
        ++emitter->count;
    }
}

void Particle_Spawn(int32_t system, int32_t emitter, float x, float y, int32_t type, int64_t n, bool overrideColour,
                    uint32_t colour)
{
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) {
        Particle_SpawnAt(ParticleSystem_Get(system), record, x, y, type, n, overrideColour, colour);
    }
}

float Particle_RandomInRange(float min, float max, int32_t distribution)
{
    const double range = static_cast<double>(max) - min;
    if (!(range > 0.0)) {
        return min;
    }
    if (distribution == PARTICLE_DISTRIBUTION_GAUSSIAN) {
        const double x = GaussianDraw() + GAUSSIAN_HALF;
        return static_cast<float>(min + x / GAUSSIAN_SPAN * range);
    }
    if (distribution == PARTICLE_DISTRIBUTION_INVGAUSSIAN) {
        double x = GaussianDraw();
        if (x < 0.0) {
            x += GAUSSIAN_SPAN;
        }
        return static_cast<float>(min + x / GAUSSIAN_SPAN * range);
    }
    return static_cast<float>(min + Random_NextDouble(1.0) * range);
}

namespace {

// How many particles an emission makes: the whole part of the number and its fraction as a chance; a
// negative number is one particle with the chance 1 / |number| (none when |number| truncates to 0).
int64_t EmissionCount(double n)
{
    if (n < 0.0) {
        // |number| past the 32-bit range truncates to the most negative integer, whose bound is 2^31.
        const int32_t bound = Real_ToInt32Truncated(-n);
        return bound != 0 && Random_NextInt(bound) == 0 ? 1 : 0;
    }
    if (!(n < static_cast<double>(PARTICLE_MAX_PER_EMITTER) + 1.0)) {
        // Past the cap (or not a number): the reserve takes what the cap leaves.
        return std::isnan(n) ? 0 : PARTICLE_MAX_PER_EMITTER + 1;
    }
    int64_t k = static_cast<int64_t>(n);
    const double fraction = n - static_cast<double>(k);
    if (fraction > 0.0 && fraction >= Random_NextDouble(1.0)) {
        ++k;
    }
    return k;
}

bool InsideShape(int32_t shape, double fx, double fy)
{
    switch (shape) {
    case PARTICLE_REGION_ELLIPSE:
        return (fx - 0.5) * (fx - 0.5) + (fy - 0.5) * (fy - 0.5) <= 0.25;
    case PARTICLE_REGION_DIAMOND:
        return std::fabs(fx - 0.5) + std::fabs(fy - 0.5) <= 0.5;
    default:
        return true;
    }
}

}  // namespace

void Particle_SpawnInRegion(CParticleSystem* system, CParticleEmitter* emitter, float xmin, float ymin, float width,
                            float height, int32_t shape, int32_t distribution, int32_t type, float number)
{
    if (ParticleType_Get(type) == nullptr) {
        return;  // the loop below would wait for particles that can never be made
    }
    double n = number;
    if (emitter->relative != 0) {
        n = static_cast<double>(width) * height * number * PARTICLE_RELATIVE_DENSITY;
    }
    int64_t k = ParticleEmitter_Reserve(emitter, EmissionCount(n));
    if (k == 0) {
        return;
    }
    // The region's frame: its corner and axes, through the system's matrix for a global-space system.
    double ox = xmin, oy = ymin;
    double ax = width, ay = 0.0, bx = 0.0, by = height;
    if (system->globalSpace != 0) {
        const float* m = system->matrix.m;
        const double cx = static_cast<double>(xmin) + system->x;
        const double cy = static_cast<double>(ymin) + system->y;
        ox = cx * m[0] + cy * m[4] + m[12];
        oy = cx * m[1] + cy * m[5] + m[13];
        ax = width * static_cast<double>(m[0]);
        ay = width * static_cast<double>(m[1]);
        bx = height * static_cast<double>(m[4]);
        by = height * static_cast<double>(m[5]);
    }
    while (k > 0) {
        double fx = Particle_RandomInRange(0.0f, 1.0f, distribution);
        double fy = Particle_RandomInRange(0.0f, 1.0f, distribution);
        if (distribution == PARTICLE_DISTRIBUTION_INVGAUSSIAN && shape != PARTICLE_REGION_LINE) {
            // One axis uniform, so the points crowd towards the edges rather than the corners.
            if (Random_NextDouble(1.0) < 0.5) {
                fx = Random_NextDouble(1.0);
            } else {
                fy = Random_NextDouble(1.0);
            }
        }
        if (!InsideShape(shape, fx, fy)) {
            continue;
        }
        if (shape == PARTICLE_REGION_LINE) {
            fy = fx;
        }
        const double x = ox + fx * ax + fy * bx;
        const double y = oy + fx * ay + fy * by;
        Particle_SpawnAt(system, emitter, static_cast<float>(x), static_cast<float>(y), type, 1, false, 0);
        --k;
    }
}
