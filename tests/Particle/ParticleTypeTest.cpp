// Particle types: the lowest-slot table, the reset that keeps the blend, the alpha setters, the colour modes over a life, and destroyed types.
#include "ParticleTestSupport.h"

#include "Files/Graphics/Colour.h"
#include "Files/Particle/ParticleColour.h"
#include "Files/Particle/ParticleSpawn.h"
#include "Files/Particle/ParticleStep.h"
#include "Files/Support/Support_Random.h"

#include <cstring>
#include <vector>

namespace {

using ParticleTypeTest = ParticleTest;

TEST_F(ParticleTypeTest, CreationTakesTheLowestEmptySlotAndGrowsByOne)
{
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 2);
    // Slot 0 is emptied while 1 and 2 stay filled, so a table that only appended would give 3 here
    // instead of 0.
    ParticleType_Destroy(0);
    EXPECT_FALSE(ParticleType_Exists(0));
    EXPECT_EQ(ParticleType_Count(), 3) << "a destroyed type leaves its slot";
    EXPECT_EQ(ParticleType_Create(), 0) << "the emptied slot is taken again";
    ParticleType_Destroy(2);
    EXPECT_EQ(ParticleType_Create(), 2) << "slots 0 and 1 filled, 2 empty";
    EXPECT_EQ(ParticleType_Create(), 3);
    EXPECT_EQ(ParticleType_Count(), 4) << "a full table grows by one slot";
    int32_t highest = 0;
    int32_t slots = 0;
    // Emptying the last slot does not shrink the table: three types live, the highest index is 2,
    // but four slots remain.
    ParticleType_Destroy(3);
    EXPECT_EQ(ParticleType_CountSlots(&highest, &slots), 3);
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(slots, 4);
    // Setters and queries pass over indexes that name no type.
    ParticleType_SetLife(3, 5, 5);
    // These calls have no result to check. What counts is that they return normally and that
    // setting a life on slot 3 does not bring a type into being there.
    ParticleType_SetColour1(-1, 0x123456);
    ParticleType_Reset(99);
    EXPECT_FALSE(ParticleType_Exists(3));
    EXPECT_FALSE(ParticleType_Exists(-1));
}

TEST_F(ParticleTypeTest, ResetRestoresEveryDefaultButTheBlendAndTheLastThreeColourParameters)
{
    const int32_t type = ParticleType_Create();
    ParticleType_SetSprite(type, 4, false, true, true);
    ParticleType_SetSubimage(type, 3);
    ParticleType_SetSize(type, 0.5f, 2.0f, 0.1f, 0.2f);
    ParticleType_SetScale(type, 3.0f, 4.0f);
    ParticleType_SetLife(type, 10, 20);
    ParticleType_SetStep(type, 2, 7);
    ParticleType_SetDeath(type, -3, 8);
    ParticleType_SetSpeed(type, 1, 2, 3, 4);
    ParticleType_SetDirection(type, 5, 6, 7, 8);
    ParticleType_SetOrientation(type, 9, 10, 11, 12, true);
    ParticleType_SetGravity(type, 0.5f, 90.0f);
    ParticleType_SetColourRGB(type, 1, 2, 3, 4, 5, 6);
    ParticleType_SetAlpha3(type, 0.1f, 0.2f, 0.3f);
    ParticleType_SetBlend(type, true);

    ParticleType_Reset(type);
    // The expected record is a freshly made type plus what the reset leaves alone: the additive
    // blend, and 4, 5 and 6, the last three values given to the RGB setter. The first three colour
    // parameters must be back at their defaults.
    CParticleType expected;
    expected.additive = 1;
    expected.colour[3] = 4;
    expected.colour[4] = 5;
    expected.colour[5] = 6;
    const CParticleType& t = *ParticleType_Get(type);
    // Flattening the fields into one list of doubles lets a single comparison cover them all. A
    // field added to the type is only covered once it is listed here too.
    const auto fields = [](const CParticleType& f) {
        return std::vector<double>{
            double(f.sprite),     double(f.subimage),  double(f.animate),   double(f.stretch),    double(f.random),
            double(f.shape),      f.sizeXMin,          f.sizeXMax,          f.sizeYMin,           f.sizeYMax,
            f.sizeXIncr,          f.sizeYIncr,         f.sizeXWiggle,       f.sizeYWiggle,        f.xscale,
            f.yscale,             double(f.lifeMin),   double(f.lifeMax),   double(f.deathType),  double(f.deathNumber),
            double(f.stepType),   double(f.stepNumber), f.speedMin,         f.speedMax,           f.speedIncr,
            f.speedWiggle,        f.dirMin,            f.dirMax,            f.dirIncr,            f.dirWiggle,
            f.gravAmount,         f.gravDir,           f.angMin,            f.angMax,             f.angIncr,
            f.angWiggle,          double(f.angRelative), double(f.colourMode), double(f.colour[0]), double(f.colour[1]),
            double(f.colour[2]),  double(f.colour[3]), double(f.colour[4]), double(f.colour[5]),  f.alpha[0],
            f.alpha[1],           f.alpha[2],          double(f.additive)};
    };
    EXPECT_EQ(fields(t), fields(expected));
    // The shape setter gives up the sprite.
    ParticleType_SetSprite(type, 4, true, false, false);
    // The type has sprite 4 at this point, so the -1 below can only come from the shape setter.
    ParticleType_SetShape(type, 6);
    EXPECT_EQ(ParticleType_Get(type)->sprite, -1);
    EXPECT_EQ(ParticleType_Get(type)->shape, 6);
}

// A particle of the type at the age, as the passes see it.
CParticle Aged(int32_t type, int32_t age, int32_t life)
{
    // No spawn is run, so the fields the colour and alpha passes read are filled in by hand. The
    // colour mode and its parameters are the particle's own copies, taken from the type as it is
    // at this moment.
    CParticle particle{};
    particle.type = type;
    particle.age = age;
    particle.life = life;
    const CParticleType* record = ParticleType_Get(type);
    particle.colourMode = record->colourMode;
    std::memcpy(particle.colourParams, record->colour, sizeof particle.colourParams);
    return particle;
}

TEST_F(ParticleTypeTest, AlphaAndTheBlendingColourModesFollowTheAge)
{
    const int32_t type = ParticleType_Create();
    // The two-value setter puts the middle alpha at the average, 0.5, so the alpha rises in a
    // straight line: age 2 of 10 gives 0.2.
    ParticleType_SetAlpha2(type, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(ParticleType_Get(type)->alpha[1], 0.5f);
    ParticleType_SetColour3(type, 0x0000FF, 0x00FF00, 0xFF0000);
    struct Case {
        int32_t age;
        float alpha;
        uint32_t colour;
    };
    // Each half of the life blends one pair of colours, so the share of life is doubled within its
    // half. Age 2 of 10 is 0.2, or 0.4 of the way from the first colour to the second; age 9 is
    // 0.4 past the middle, or 0.8 of the way to the third.
    const Case cases[] = {
        {0, 0.0f, 0x0000FF},  // birth
        {2, 0.2f, Colour_Merge(0x0000FF, 0x00FF00, 0.4)},
        {5, 0.5f, 0x00FF00},  // mid-life: exactly c2
        {9, 0.9f, Colour_Merge(0x00FF00, 0xFF0000, 0.8)},
        {10, 1.0f, 0xFF0000},
    };
    for (const Case& c : cases) {
        CParticle particle = Aged(type, c.age, 10);
        ParticleColour_Update(&particle);
        ParticleAlpha_Update(&particle, *ParticleType_Get(type));
        EXPECT_EQ(particle.colour, c.colour) << "age " << c.age;
        EXPECT_NEAR(particle.alpha, c.alpha, 1e-6) << "age " << c.age;
    }
    ParticleType_SetColour2(type, 0x000000, 0xFFFFFF);
    // Age 15 of 10 is one and a half lives, which would run past the second colour if the blend
    // were not held at its end.
    CParticle two = Aged(type, 15, 10);
    ParticleColour_Update(&two);
    EXPECT_EQ(two.colour, 0xFFFFFFu) << "two colours stop at the second one";
    // A life of 0 gives no share of life to work out, so the alpha can't come from the age at all.
    CParticle none = Aged(type, 4, 0);
    ParticleAlpha_Update(&none, *ParticleType_Get(type));
    EXPECT_FLOAT_EQ(none.alpha, 0.5f) << "without a life the alpha is the middle one";
}

TEST_F(ParticleTypeTest, TheRandomColourModesDrawOnceAtBirthAndKeepTheirColour)
{
    const int32_t rgb = ParticleType_Create();
    ParticleType_SetColourRGB(rgb, 10, 20, 30, 30, 200, 250);
    const int32_t hsv = ParticleType_Create();
    // Both saturation ends lie above 255, and the expected colour below uses 255. The value's two
    // ends are equal, so like green it takes no draw, and only the hue is random.
    ParticleType_SetColourHSV(hsv, 0, 255, 400, 300, 100, 100);
    const int32_t mix = ParticleType_Create();
    ParticleType_SetColourMix(mix, 0x0000FF, 0xFF0000);

    // The draws in order: red and blue (green's range is empty), hue (saturation's range is
    // reversed, so its low end), the blend.
    Random_SetSeed(0);
    // The casts go through float before dropping the fraction so that the result is rounded the
    // same way as the value under test. Red is 10 plus up to 10, blue 200 plus up to 50.
    const auto red = static_cast<int32_t>(static_cast<float>(10 + Random_NextDouble(1.0) * 10));
    const auto blue = static_cast<int32_t>(static_cast<float>(200 + Random_NextDouble(1.0) * 50));
    const auto hue = static_cast<int32_t>(static_cast<float>(Random_NextDouble(1.0) * 255));
    const double blend = Random_NextDouble(1.0);
    const uint32_t expected[3] = {Colour_MakeRGB(red, 30, blue), Colour_HSVToRGB(static_cast<float>(hue), 255, 100),
                                  Colour_Merge(0x0000FF, 0xFF0000, blend)};

    // All three types share one run of the generator, so they must be updated in the same order as
    // the draws above.
    Random_SetSeed(0);
    const int32_t types[3] = {rgb, hsv, mix};
    for (int k = 0; k < 3; ++k) {
        CParticle particle = Aged(types[k], 0, 10);
        ParticleColour_Update(&particle);
        EXPECT_EQ(particle.colour, expected[k]) << "mode " << ParticleType_Get(types[k])->colourMode;
        // The second update must neither change the colour nor draw. A stray draw would also shift
        // the numbers the next type gets and fail its check.
        particle.age = 6;
        ParticleColour_Update(&particle);
        EXPECT_EQ(particle.colour, expected[k]) << "fixed for life";
    }
}

TEST_F(ParticleTypeTest, ADestroyedTypesParticlesAgeOutUnseenAndAreNeverTakenOverByItsSlotsNextType)
{
    const int32_t system = NewSystem();
    const int32_t emitter = ParticleEmitter_Create(system);
    // The life is exactly 3, so the number of updates until the particles die is known.
    const int32_t type = StillType(3);
    ParticleType_SetSpeed(type, 2, 2, 0, 0);
    // The particles are spawned before the type is destroyed, so they already carry their own life
    // and speed when it goes.
    Particle_Spawn(system, emitter, 10, 10, type, 2, false, 0);
    ParticleType_Destroy(type);
    const int32_t next = ParticleType_Create();
    ASSERT_EQ(next, type) << "the slot is reused";
    ParticleType_SetSpeed(next, 5, 5, 0, 0);
    ParticleType_SetLife(next, 100, 100);
    // The particles must have lost the old index, because it now names the new type, whose speed
    // of 5 and life of 100 would otherwise apply to them.
    for (CParticle* p : Particles(system, emitter)) {
        EXPECT_EQ(p->type, PARTICLE_TYPE_NONE);
    }
    // Two updates bring the particles to age 2 of 3, so they are still there for the position
    // check.
    ParticleSystem_Update(system);
    ParticleSystem_Update(system);
    for (const CParticle* p : Particles(system, emitter)) {
        EXPECT_FLOAT_EQ(p->x, 10.0f) << "not moved";
    }
    // The third update reaches the life of 3 they were born with, not the 100 of the type now in
    // the slot, and both are removed.
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 0) << "they still age and die";
}

}  // namespace
