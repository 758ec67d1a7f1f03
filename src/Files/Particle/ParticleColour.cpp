// ParticleColour: the colour modes at birth and over a particle's life, and the alpha rule.
#include "Files/Particle/ParticleColour.h"

#include "Files/Graphics/Colour.h"
#include "Files/Particle/CParticleEmitter.h"
#include "Files/Particle/ParticleSpawn.h"
#include "Files/Support/Support_Random.h"

#include <algorithm>

namespace {

// Hue, saturation and value are bytes.
constexpr float HSV_MAX = 255.0f;

// Draws a value between the bounds and drops its fraction: 14.7 becomes 14.
int32_t Channel(uint32_t min, uint32_t max)
{
    return static_cast<int32_t>(
        Particle_RandomInRange(static_cast<float>(min), static_cast<float>(max), PARTICLE_DISTRIBUTION_LINEAR));
}

float HsvPart(uint32_t min, uint32_t max)
{
    const float v = static_cast<float>(Channel(min, max));
    // Parameters can exceed a byte, so a drawn 300 is held to 255.
    return std::clamp(v, 0.0f, HSV_MAX);
}

uint32_t BirthColour(const CParticle& p)
{
    const uint32_t* c = p.colourParams;
    switch (p.colourMode) {
    case PARTICLE_COLOUR_RGB: {
        // Separate statements fix the order of the random draws; as call arguments their order
        // would be unspecified, and the same seed could give other colours.
        const int32_t r = Channel(c[0], c[1]);
        const int32_t g = Channel(c[2], c[3]);
        const int32_t b = Channel(c[4], c[5]);
        return Colour_MakeRGB(r, g, b);
    }
    case PARTICLE_COLOUR_HSV: {
        const float h = HsvPart(c[0], c[1]);
        const float s = HsvPart(c[2], c[3]);
        const float v = HsvPart(c[4], c[5]);
        return Colour_HSVToRGB(h, s, v);
    }
    case PARTICLE_COLOUR_MIX:
        // One random fraction serves the whole blend, so the result lies between the two colours.
        return Colour_Merge(c[0], c[1], Random_NextDouble(1.0));
    // The one-, two- and three-colour modes start at their first colour, as does an unknown mode.
    default:
        return c[0];
    }
}

}  // namespace

void ParticleColour_Update(CParticle* particle)
{
    const int32_t age = particle->age;
    const int32_t life = particle->life;
    // Also keeps a zero life away from the division below. A particle without a life gets its
    // birth colour on each call, which draws anew in the random modes.
    if (!(age > 0 && life > 0)) {
        particle->colour = BirthColour(*particle);
        return;
    }
    const uint32_t* c = particle->colourParams;
    const double ratio = static_cast<double>(age) / life;
    switch (particle->colourMode) {
    case PARTICLE_COLOUR_ONE:
        particle->colour = c[0];
        break;
    case PARTICLE_COLOUR_TWO:
        // Capped so that an age past the life stays at the second colour.
        particle->colour = Colour_Merge(c[0], c[1], std::min(1.0, ratio));
        break;
    case PARTICLE_COLOUR_THREE: {
        // Runs from 0 to 2, one unit per half of the life: age 75 of 100 gives 1.5, halfway from
        // the second colour to the third.
        const double t = std::min(2.0, 2.0 * ratio);
        particle->colour = t < 1.0 ? Colour_Merge(c[0], c[1], t) : Colour_Merge(c[1], c[2], t - 1.0);
        break;
    }
    default:
        break;  // fixed at birth
    }
}

void ParticleAlpha_Update(CParticle* particle, const CParticleType& type)
{
    // Same 0 to 2 scale as the three-colour mode: age 25 of 100 gives 0.5, the mean of the first
    // two alphas. Without a life it is 1, which selects the middle alpha.
    const double t = particle->life > 0 ? 2.0 * particle->age / particle->life : 1.0;
    const double alpha = t < 1.0 ? (1.0 - t) * type.alpha[0] + t * type.alpha[1]
                                 : (t - 1.0) * type.alpha[2] + (2.0 - t) * type.alpha[1];
    particle->alpha = static_cast<float>(alpha);
}
