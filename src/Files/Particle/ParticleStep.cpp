// ParticleStep: ageing with death and step spawns and a stable compaction, motion with gravity and wiggles, and the look of each particle.
#include "Files/Particle/ParticleStep.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/Code/Script.h"
#include "Files/Particle/CParticle.h"
#include "Files/Particle/ParticleAngles.h"
#include "Files/Particle/ParticleColour.h"
#include "Files/Particle/ParticleSpawn.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Particle/ParticleWiggle.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Support/Support_Random.h"

#include <cmath>

const char* const kParticleSameTypeSpawnError = "Error: a particle cannot spawn another of the same type";

namespace {

constexpr double FULL_TURN = 360.0;
// Directions gravity gives a particle with no horizontal speed.
constexpr float DOWN = 270.0f;
constexpr float UP = 90.0f;
// The motion wiggles: triangle waves over these periods (in steps) and phase multipliers of the seed.
constexpr int32_t DIRECTION_PERIOD = 24;
constexpr int32_t DIRECTION_SEED_FACTOR = 3;
constexpr int32_t SPEED_PERIOD = 20;
constexpr int32_t SPEED_SEED_FACTOR = 4;

// d > 0: d particles; d < 0: one with the chance 1 / |d|.
void SpawnByNumber(CParticleSystem* system, CParticleEmitter* emitter, float x, float y, int32_t type, int32_t d)
{
    if (d > 0) {
        Particle_SpawnAt(system, emitter, x, y, type, d, false, 0);
    } else if (d < 0) {
        const double r = Random_NextDouble(1.0);
        if (static_cast<int64_t>(r * -static_cast<double>(d)) == 0) {
            Particle_SpawnAt(system, emitter, x, y, type, 1, false, 0);
        }
    }
}

// The type of a particle, looked up again only when it differs from the one before (an emitter's
// particles are mostly of one type, and no type is made or destroyed during a pass).
class TypeCache {
public:
    const CParticleType* Get(int32_t index)
    {
        if (index != m_index) {
            m_index = index;
            m_type = ParticleType_Get(index);
        }
        return m_type;
    }

private:
    int32_t m_index = PARTICLE_TYPE_NONE;
    const CParticleType* m_type = nullptr;
};

// Each particle of the emitter with its type; particles whose type is gone are passed over.
template <class Visit>
void ForEachTyped(CParticleEmitter* emitter, Visit visit)
{
    CParticle** particles = emitter->particles;
    const int32_t count = emitter->count;
    TypeCache types;
    for (int32_t i = 0; i < count; ++i) {
        CParticle* p = particles[i];
        if (const CParticleType* type = types.Get(p->type)) {
            visit(p, *type);
        }
    }
}

void Compact(CParticleEmitter* emitter)
{
    CParticle** particles = emitter->particles;
    int32_t kept = 0;
    for (int32_t i = 0; i < emitter->count; ++i) {
        if (particles[i]->alive != 0) {
            // The dead records move up and stay in the array for reuse.
            CParticle* live = particles[i];
            particles[i] = particles[kept];
            particles[kept++] = live;
        }
    }
    emitter->count = kept;
    if (kept < PARTICLE_MAX_PER_EMITTER) {
        emitter->capReported = 0;
    }
}

void Move(CParticle* p, const CParticleType& t)
{
    p->xprevious = p->x;
    p->yprevious = p->y;
    p->speed += t.speedIncr;
    if (p->speed < 0.0f) {
        p->speed = 0.0f;
    }
    p->direction += t.dirIncr;
    p->angle += t.angIncr;
    if (t.gravAmount != 0.0f) {
        const double direction = p->direction * PARTICLE_DEGREES_TO_RADIANS;
        const double gravity = t.gravDir * PARTICLE_DEGREES_TO_RADIANS;
        const double vx = std::cos(direction) * p->speed + std::cos(gravity) * t.gravAmount;
        const double vy = -std::sin(direction) * p->speed - std::sin(gravity) * t.gravAmount;
        if (vx != 0.0) {
            const double a = std::atan2(vy, vx) * PARTICLE_RADIANS_TO_DEGREES;
            double d = a <= 0.0 ? -a : FULL_TURN - a;
            d -= std::floor(d / FULL_TURN) * FULL_TURN;
            p->direction = static_cast<float>(d);
        } else if (vy > 0.0) {
            p->direction = DOWN;
        } else if (vy < 0.0) {
            p->direction = UP;
        }
        // Both 0: no direction to take, the old one stays.
        p->speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
    }
    const double directionWave = ParticleWiggle_Wave(p->age, p->seed, DIRECTION_SEED_FACTOR, DIRECTION_PERIOD);
    const double speedWave = ParticleWiggle_Wave(p->age, p->seed, SPEED_SEED_FACTOR, SPEED_PERIOD);
    const double d = (p->direction + directionWave * t.dirWiggle) * PARTICLE_DEGREES_TO_RADIANS;
    const double s = p->speed + speedWave * t.speedWiggle;
    p->x = static_cast<float>(p->x + std::cos(d) * s);
    p->y = static_cast<float>(p->y - std::sin(d) * s);
}

void AdvanceFrame(CParticle* p, const CParticleType& t)
{
    CSprite* sprite = Sprite_Get(t.sprite);
    if (sprite == nullptr || Sprite_GetFrameCount(t.sprite) < 1) {
        return;
    }
    if (t.animate == 0) {
        p->image = static_cast<float>(p->subimage);
        return;
    }
    const bool skeleton = sprite->kind == SPRITE_KIND_SKELETON;
    // A skeleton sprite's image is a time in seconds.
    const double fps = skeleton ? GameSpeed_GetFPS(&g_GameSpeed) : 1.0;
    if (t.stretch != 0) {
        double frames = static_cast<double>(sprite->frameCount);
        if (skeleton) {
            const double framesPerSecond = sprite->playbackSpeedType == SPRITE_SPEED_PER_GAME_FRAME
                                               ? fps
                                               : static_cast<double>(sprite->playbackSpeed);
            const double length = SkeletonSprite_GetFrameCount(sprite->skeleton, sprite);
            frames = framesPerSecond > 0.0 ? length / framesPerSecond : 0.0;
        }
        if (p->life > 0) {
            p->image = static_cast<float>(p->subimage + p->age * frames / p->life);
        }
        return;
    }
    if (fps > 0.0) {
        p->image = static_cast<float>(p->image + 1.0 / fps);
    }
}

// Size, colour, alpha and (for a sprite) the frame of one step.
void ChangeLook(CParticle* p, const CParticleType& t)
{
    p->xsize += t.sizeXIncr;
    if (p->xsize < 0.0f) {
        p->xsize = 0.0f;
    }
    p->ysize += t.sizeYIncr;
    if (p->ysize < 0.0f) {
        p->ysize = 0.0f;
    }
    ParticleColour_Update(p);
    ParticleAlpha_Update(p, t);
    if (t.sprite != -1) {
        AdvanceFrame(p, t);
    }
}

}  // namespace

bool ParticleEmitter_StepLife(CParticleSystem* system, CParticleEmitter* emitter)
{
    bool sameType = false;
    bool died = false;
    TypeCache types;
    // A spawn may grow the array and adds to the count: both are read anew every turn.
    for (int32_t i = 0; i < emitter->count; ++i) {
        CParticle* p = emitter->particles[i];
        p->age = Int32_WrapAdd(p->age, 1);
        const CParticleType* type = types.Get(p->type);
        if (p->age >= p->life) {
            p->alive = 0;
            died = true;
            if (type != nullptr) {
                SpawnByNumber(system, emitter, p->x, p->y, type->deathType, type->deathNumber);
            }
        }
        if (p->alive == 0 || type == nullptr || type->stepNumber == 0) {
            continue;
        }
        if (type->stepType == p->type) {
            sameType = true;
            continue;
        }
        SpawnByNumber(system, emitter, p->x, p->y, type->stepType, type->stepNumber);
    }
    if (died) {
        Compact(emitter);
    }
    return sameType;
}

void ParticleEmitter_StepMotion(CParticleEmitter* emitter)
{
    ForEachTyped(emitter, Move);
}

void ParticleEmitter_StepLook(CParticleEmitter* emitter)
{
    ForEachTyped(emitter, ChangeLook);
}
