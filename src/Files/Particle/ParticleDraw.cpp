// ParticleDraw: the look of each particle chosen, its drawn wiggles, the additive switch and the six vertices of a shape.
#include "Files/Particle/ParticleDraw.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Particle/CParticle.h"
#include "Files/Particle/ParticleAngles.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Particle/ParticleWiggle.h"
#include "Files/Sprite/SpriteDraw.h"

#include <cmath>

namespace {

// The drawn wiggles: triangle waves over 16 steps, the angle's phase from twice the seed.
constexpr int32_t DRAW_WIGGLE_PERIOD = 16;
// A particle's angle and size waves share its age, seed and period; the differing factors are what
// set them apart.
constexpr int32_t ANGLE_SEED_FACTOR = 2;
constexpr int32_t SIZE_SEED_FACTOR = 1;
// Below this angle (radians) a shape's quad is not turned.
constexpr double ROTATION_THRESHOLD = 0.0001;
constexpr int BLEND_MODE_ADDITIVE = 1;
// The blend factors an additive particle changes.
constexpr int kBlendStates[] = {RS_SrcBlend, RS_DestBlend, RS_SrcBlendAlpha, RS_DestBlendAlpha};
constexpr int kBlendStateCount = static_cast<int>(sizeof kBlendStates / sizeof kBlendStates[0]);

// Building one reads the current blend states, so it has to exist before the additive mode is set.
// Restoring changes nothing in it and can be repeated.
struct SavedBlend {
    uint32_t values[kBlendStateCount];

    SavedBlend()
    {
        for (int k = 0; k < kBlendStateCount; ++k) {
            values[k] = g_RenderStateManager.GetRenderState(kBlendStates[k]);
        }
    }
    void Restore() const
    {
        for (int k = 0; k < kBlendStateCount; ++k) {
            g_RenderStateManager.SetRenderState(kBlendStates[k], values[k]);
        }
    }
};

// Builds the quad around the origin, scales it, turns it by an angle in degrees and moves it to
// the position. A negative scale mirrors the shape.
void DrawShapeQuad(D3DTexture* texture, float x, float y, float xscale, float yscale, double angle, uint32_t colour,
                   float alpha)
{
    // The centre is cut to whole coordinates, towards zero: 10.7 becomes 10 and -10.7 becomes -10.
    // Only this path does so; sprites and overrides are given the position unrounded.
    const float cx = std::trunc(x);
    const float cy = std::trunc(y);
    const float left = -PARTICLE_SHAPE_HALF_SIDE * xscale;
    const float right = PARTICLE_SHAPE_HALF_SIDE * xscale;
    const float top = -PARTICLE_SHAPE_HALF_SIDE * yscale;
    const float bottom = PARTICLE_SHAPE_HALF_SIDE * yscale;
    // Corners top-left, top-right, bottom-right, bottom-left.
    float points[8] = {left, top, right, top, right, bottom, left, bottom};
    const double radians = angle * PARTICLE_DEGREES_TO_RADIANS;
    if (std::fabs(radians) >= ROTATION_THRESHOLD) {
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        for (int k = 0; k < 4; ++k) {
            // Both offsets are copied first, because the x written below would otherwise spoil the
            // y computed after it.
            const double dx = points[2 * k];
            const double dy = points[2 * k + 1];
            // With y growing downwards this turns counterclockwise: at 90 degrees an offset of
            // (10, 0) becomes (0, -10), straight up.
            points[2 * k] = static_cast<float>(cx + c * dx + s * dy);
            points[2 * k + 1] = static_cast<float>(cy - s * dx + c * dy);
        }
    } else {
        for (int k = 0; k < 4; ++k) {
            points[2 * k] += cx;
            points[2 * k + 1] += cy;
        }
    }
    GR_EmitTexturedQuad(texture, points, 0.0f, 0.0f, 1.0f, 1.0f, GR_GetQuadColours(colour, alpha));
}

}  // namespace

// Draws the particles from first up to but not including end, in steps of either sign, so one loop
// serves both drawing orders: first 4, end -1, step -1 draws 4 down to 0. The caller must keep the
// visited indexes within the emitter's live particles.
void ParticleEmitter_DrawRange(const CParticleSystem* system, const CParticleEmitter* emitter, int32_t first,
                               int32_t end, int32_t step, uint32_t colour, float alpha)
{
    // A zero step would never reach the end.
    if (step == 0) {
        return;
    }
    // Particles of a global-space system already hold room coordinates, so adding the system's
    // position would shift them twice.
    const float ox = system->globalSpace != 0 ? 0.0f : system->x;
    const float oy = system->globalSpace != 0 ? 0.0f : system->y;
    // Taken once before the loop, so it holds the caller's blending whichever particle turns out
    // to be additive first.
    const SavedBlend saved;
    bool additive = false;
    for (int32_t i = first; step > 0 ? i < end : i > end; i += step) {
        const CParticle* p = emitter->particles[i];
        // Particles with no life and those whose type no longer exists are skipped.
        const CParticleType* type = p->life > 0 ? ParticleType_Get(p->type) : nullptr;
        if (type == nullptr) {
            continue;
        }
        CSprite* sprite = Sprite_Get(type->sprite);
        TPageEntry* override = nullptr;
        D3DTexture* texture = nullptr;
        if (sprite != nullptr) {
            // A sprite without frames draws nothing; the type's shape stands in only when there is
            // no sprite at all.
            if (Sprite_GetFrameCount(type->sprite) < 1) {
                continue;
            }
        } else {
            // An override takes precedence, and the built-in texture is looked up only without
            // one.
            override = ParticleShapes_GetOverride(type->shape);
            texture = override == nullptr ? ParticleShapes_GetTexture(type->shape) : nullptr;
            if (override == nullptr && texture == nullptr) {
                continue;  // not a shape, or its texture was never made
            }
        }
        // Both waves are worked out from age and seed at each draw and never stored, so drawing
        // leaves the particle as it was.
        const double angleWave = ParticleWiggle_Wave(p->age, p->seed, ANGLE_SEED_FACTOR, DRAW_WIGGLE_PERIOD);
        const double sizeWave = ParticleWiggle_Wave(p->age, p->seed, SIZE_SEED_FACTOR, DRAW_WIGGLE_PERIOD);
        // All in degrees: angle 10, direction 90 and a wave of 0.5 with wiggle 20 give 110 for a
        // relative type, 20 otherwise.
        const double angle = p->angle + (type->angRelative != 0 ? p->direction : 0.0f) + angleWave * type->angWiggle;
        // The wiggle is added to the size before the type's scale applies: (1 + 0.5 * 0.4) * 2 =
        // 2.4.
        const auto xscale = static_cast<float>((p->xsize + sizeWave * type->sizeXWiggle) * type->xscale);
        const auto yscale = static_cast<float>((p->ysize + sizeWave * type->sizeYWiggle) * type->yscale);
        // Blending changes only where additive and normal particles meet, so three additive ones
        // followed by a normal one cost one switch and one restore.
        if (type->additive != 0) {
            if (!additive) {
                GR_SetBlendMode(BLEND_MODE_ADDITIVE);
                additive = true;
            }
        } else if (additive) {
            saved.Restore();
            additive = false;
        }
        // System, particle and caller each tint the result, and their alphas multiply likewise:
        // 0.5 * 0.5 * 1 gives 0.25.
        const uint32_t tint = Colour_Multiply(system->colour, Colour_Multiply(p->colour, colour));
        const float opacity = system->alpha * p->alpha * alpha;
        const float x = ox + p->x;
        const float y = oy + p->y;
        if (sprite != nullptr) {
            Sprite_Draw(*sprite, p->image, x, y, xscale, yscale, static_cast<float>(angle), tint, opacity);
        } else if (override != nullptr) {
            // This call is given radians, while the sprite and shape calls are given degrees.
            GR_TPE_Draw(override, PARTICLE_SHAPE_HALF_SIDE, PARTICLE_SHAPE_HALF_SIDE, x, y, xscale, yscale,
                        static_cast<float>(angle * PARTICLE_DEGREES_TO_RADIANS), tint, opacity);
        } else {
            DrawShapeQuad(texture, x, y, xscale, yscale, angle, tint, opacity);
        }
    }
    // If the last particle drawn was additive, the caller's blending is put back here, or later
    // drawing would inherit the additive mode.
    if (additive) {
        saved.Restore();
    }
}
