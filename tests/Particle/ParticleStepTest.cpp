// Spawning and stepping: a particle's first values and twenty steps against the generator's draws, the edge cases of numbers, spawns, delays and intervals, regions, and the cap on an emitter.
#include "ParticleTestSupport.h"

#include "Files/Graphics/Colour.h"
#include "Files/Particle/ParticleSpawn.h"
#include "Files/Particle/ParticleStep.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Random.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

#include <climits>
#include <cmath>
#include <functional>
#include <string>

namespace {

// Compares particles with a second calculation of the same passes, and counts what emitters make
// in cases at the edge of the rules. The generator is seeded so that the test can take the draws a
// spawn will take, which makes their order part of what is checked. The other tests start from a
// Rig of one system, one emitter and one long-lived type, or from an asset emitter with a set
// delay and interval. Cases are tables of functions, with a reset before each so that none sees
// another's records.
constexpr double kPi = 3.14159265358979323846;

using ParticleStepTest = ParticleTest;

// The triangle wave of a wiggle: phase (age + factor x seed) mod period over a quarter period, folded
// above 2, less 1.
double Wave(int64_t age, int64_t seed, int64_t factor, int64_t period)
{
    // With period 20, a phase of 0 gives -1, 5 gives 0, 10 gives the peak of 1, and 15 is 3
    // quarter periods, folded to 1, which gives 0 again. The 64-bit arguments keep the sum with
    // factor * seed from overflowing.
    double value = static_cast<double>((age + factor * seed) % period) / (static_cast<double>(period) / 4.0);
    if (value > 2.0) {
        value = 4.0 - value;
    }
    return value - 1.0;
}

// What one particle of the golden type should hold, computed from the description of the passes.
struct Expected {
    int32_t age = 0, life = 0, seed = 0;
    float x = 0, y = 0, speed = 0, direction = 0, angle = 0, xsize = 0, ysize = 0, alpha = 1;
    uint32_t colour = 0;
};

TEST_F(ParticleStepTest, AParticlesFirstValuesAndTwentyStepsFollowTheGeneratorsDraws)
{
    const int32_t type = ParticleType_Create();
    // The four numbers are minimum, maximum, growth per step and wiggle, as the calculation below
    // uses them.
    ParticleType_SetSpeed(type, 1.0f, 3.0f, 0.05f, 2.0f);
    ParticleType_SetDirection(type, 30.0f, 60.0f, 1.0f, 10.0f);
    // The orientation's wiggle of 5, like the 0.1 of the x size, has no part in the expected
    // values: the stored angle and size grow by their increments alone.
    ParticleType_SetOrientation(type, 0.0f, 90.0f, 2.0f, 5.0f, false);
    ParticleType_SetLife(type, 40, 60);
    ParticleType_SetColour2(type, 0x0000FF, 0xFF0000);
    ParticleType_SetAlpha3(type, 1.0f, 0.5f, 0.0f);
    ParticleType_SetSizeX(type, 0.5f, 1.5f, 0.01f, 0.1f);
    ParticleType_SetSizeY(type, 1.0f, 2.0f, -0.02f, 0.0f);
    ParticleType_SetGravity(type, 0.2f, 270.0f);
    const int32_t system = NewSystem();
    const int32_t emitter = ParticleEmitter_Create(system);

    // The draws of a spawn in their order: speed, direction, orientation, life, size, seed.
    Random_SetSeed(0);
    Expected e;
    e.x = 100.0f;
    e.y = 50.0f;
    e.speed = static_cast<float>(1.0 + Random_NextDouble(1.0) * 2.0);
    e.direction = static_cast<float>(30.0 + Random_NextDouble(1.0) * 30.0);
    e.angle = static_cast<float>(Random_NextDouble(1.0) * 90.0);
    // The cast cuts the fraction: a draw of 0.99 gives 59.8, so a life of 59.
    e.life = static_cast<int32_t>(40.0 + Random_NextDouble(1.0) * 20.0);
    // One draw serves both sizes: 0.5 gives an x size of 1.0 and a y size of 1.5. A second draw
    // here would also change the seed that follows.
    const double r = Random_NextDouble(1.0);
    e.xsize = static_cast<float>(0.5 + 1.0 * r);
    e.ysize = static_cast<float>(1.0 + 1.0 * r);
    e.seed = static_cast<int32_t>(Random_NextInt(100000));
    e.colour = 0x0000FF;

    Random_SetSeed(0);
    Particle_Spawn(system, emitter, 100.0f, 50.0f, type, 1, false, 0);
    ASSERT_EQ(ParticleSystem_CountParticles(system), 1);
    const CParticle* p = Particles(system, emitter)[0];
    EXPECT_EQ(p->life, e.life);
    EXPECT_EQ(p->seed, e.seed);
    EXPECT_EQ(p->age, 0);
    EXPECT_FLOAT_EQ(p->speed, e.speed);
    EXPECT_FLOAT_EQ(p->direction, e.direction);
    EXPECT_FLOAT_EQ(p->angle, e.angle);
    EXPECT_FLOAT_EQ(p->xsize, e.xsize);
    EXPECT_FLOAT_EQ(p->ysize, e.ysize);
    EXPECT_EQ(p->colour, e.colour);
    EXPECT_FLOAT_EQ(p->alpha, 1.0f);
    EXPECT_FLOAT_EQ(p->xprevious, 100.0f);

    for (int step = 1; step <= 20; ++step) {
        // The age goes up first, so the waves, colour and alpha of a step are worked out with the
        // new age.
        ++e.age;
        e.speed += 0.05f;
        e.direction += 1.0f;
        e.angle += 2.0f;
        // Gravity is added as a vector and the stored speed and direction are rebuilt from the
        // sum. Since y grows downwards the sines are negated: direction 270 adds +0.2 to vy.
        const double vx = std::cos(e.direction * kPi / 180.0) * e.speed + std::cos(270.0 * kPi / 180.0) * 0.2f;
        const double vy = -std::sin(e.direction * kPi / 180.0) * e.speed - std::sin(270.0 * kPi / 180.0) * 0.2f;
        const double a = std::atan2(vy, vx) * 180.0 / kPi;
        // Turns the screen angle back into a direction that runs anticlockwise from 0 up to 360:
        // straight down has a = 90 and becomes 270, straight up has a = -90 and becomes 90.
        double direction = a <= 0.0 ? -a : 360.0 - a;
        direction -= std::floor(direction / 360.0) * 360.0;
        e.direction = static_cast<float>(direction);
        e.speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
        // The wiggles go into local values, so they move the particle without piling up in its
        // stored direction and speed. Their factors and periods differ, which keeps the two waves
        // out of step.
        const double d = (e.direction + Wave(e.age, e.seed, 3, 24) * 10.0) * kPi / 180.0;
        const double s = e.speed + Wave(e.age, e.seed, 4, 20) * 2.0;
        // The position before the move is what xprevious and yprevious must hold after the update.
        const float x0 = e.x;
        const float y0 = e.y;
        e.x = static_cast<float>(e.x + std::cos(d) * s);
        e.y = static_cast<float>(e.y - std::sin(d) * s);
        e.xsize += 0.01f;
        e.ysize -= 0.02f;
        e.colour = Colour_Merge(0x0000FF, 0xFF0000, static_cast<double>(e.age) / e.life);
        const double t = 2.0 * e.age / e.life;
        // Alpha runs from 1 to 0.5 over the first half of the life and on to 0 over the second:
        // life 50 at age 10 has t = 0.4 and alpha 0.6 * 1 + 0.4 * 0.5 = 0.8. As life is at least
        // 40, twenty steps reach t = 1 at most, where the second arm gives 0.5.
        e.alpha = static_cast<float>(t < 1.0 ? (1.0 - t) * 1.0 + t * 0.5 : (t - 1.0) * 0.0 + (2.0 - t) * 0.5);

        ParticleSystem_Update(system);
        ASSERT_EQ(ParticleSystem_CountParticles(system), 1);
        p = Particles(system, emitter)[0];
        SCOPED_TRACE("step " + std::to_string(step));
        EXPECT_EQ(p->age, e.age);
        EXPECT_NEAR(p->x, e.x, 1e-3);
        EXPECT_NEAR(p->y, e.y, 1e-3);
        EXPECT_FLOAT_EQ(p->xprevious, x0);
        EXPECT_FLOAT_EQ(p->yprevious, y0);
        EXPECT_NEAR(p->speed, e.speed, 1e-4);
        EXPECT_NEAR(p->direction, e.direction, 1e-3);
        EXPECT_NEAR(p->angle, e.angle, 1e-4);
        EXPECT_NEAR(p->xsize, e.xsize, 1e-5);
        EXPECT_NEAR(p->ysize, e.ysize, 1e-5);
        EXPECT_EQ(p->colour, e.colour);
        EXPECT_NEAR(p->alpha, e.alpha, 1e-6);
    }
}

// An emitter over a 10 x 10 region that keeps what it makes.
struct Rig {
    int32_t system;
    int32_t emitter;
    int32_t type;
};

Rig StillEmitter()
{
    // The emitter starts as 0 and is filled in on the next line, because creating it needs the
    // system's id.
    Rig s{ParticleSystem_AddRecord(-1), 0, ParticleType_Create()};
    s.emitter = ParticleEmitter_Create(s.system);
    // Equal bounds fix the life, and it is long enough that counts in the cases change by spawning
    // unless a case sets a shorter one.
    ParticleType_SetLife(s.type, 100000, 100000);
    ParticleEmitter_SetRegion(s.system, s.emitter, 0, 10, 0, 10, PARTICLE_REGION_RECTANGLE, PARTICLE_DISTRIBUTION_LINEAR);
    return s;
}

// Counts after each of n bursts.
std::vector<int32_t> BurstCounts(const Rig& s, float number, int n)
{
    std::vector<int32_t> added;
    for (int k = 0; k < n; ++k) {
        const int32_t before = ParticleSystem_CountParticles(s.system);
        ParticleEmitter_Burst(s.system, s.emitter, s.type, number);
        // Stores what one burst added, not the running total. No update runs between bursts, so no
        // particle can die and spoil the difference.
        added.push_back(ParticleSystem_CountParticles(s.system) - before);
    }
    return added;
}

int32_t Sum(const std::vector<int32_t>& values)
{
    int32_t sum = 0;
    for (int32_t v : values) sum += v;
    return sum;
}

// An emitter of an asset in a new system: its settings given, the system made from the asset.
int32_t SystemFromEmitterAsset(const CParticleEmitter& settings)
{
    const int32_t asset = ParticleTest_AddSystemAsset({ParticleTest_AddEmitterAsset(settings)});
    const int32_t system = ParticleSystem_AddRecord(-1);
    // Applying the asset makes its emitters and lets a burst without delay emit at once, so the
    // system may hold particles before its first update.
    ParticleSystem_ApplyAsset(system, asset);
    return system;
}

// The settings of an asset emitter of still particles: its mode and number, its delay and interval
// (minimum and maximum alike) in frames.
CParticleEmitter TimedEmitter(int32_t mode, float number, double delay = 0.0, double interval = 0.0)
{
    CParticleEmitter settings;
    settings.mode = mode;
    settings.number = number;
    // Equal minimum and maximum leave nothing to chance, so the update on which an emission falls
    // can be stated exactly.
    settings.delayMin = settings.delayMax = delay;
    settings.intervalMin = settings.intervalMax = interval;
    settings.type = ParticleRecords::StillType();
    return settings;
}

// Particles after each of n updates.
std::vector<int32_t> CountsOverUpdates(int32_t system, int n)
{
    std::vector<int32_t> counts;
    for (int k = 0; k < n; ++k) {
        ParticleSystem_Update(system);
        // Stores the running total, unlike BurstCounts, so {1, 2, 3} means one new particle per
        // update.
        counts.push_back(ParticleSystem_CountParticles(system));
    }
    return counts;
}

struct EdgeCase {
    const char* name;
    std::function<void()> check;
};

TEST_F(ParticleStepTest, EdgeCasesOfNumbersSpawnsDelaysIntervalsAndDraining)
{
    const EdgeCase cases[] = {
        {"number 2.5 makes 2 and, half of the time, a third",
         [] {
             const Rig s = StillEmitter();
             const std::vector<int32_t> added = BurstCounts(s, 2.5f, 1000);
             for (int32_t a : added) EXPECT_TRUE(a == 2 || a == 3) << a;
             // The mean is 1000 * 2.5 = 2500 with a standard deviation of about 16, so a margin of
             // 100 leaves ample space for chance.
             EXPECT_NEAR(Sum(added), 2500, 100);
         }},
        {"number -4 makes one about every fourth emission",
         [] {
             const Rig s = StillEmitter();
             const std::vector<int32_t> added = BurstCounts(s, -4.0f, 4000);
             for (int32_t a : added) EXPECT_TRUE(a == 0 || a == 1) << a;
             // A negative number n emits one particle with a chance of 1 in -n: 4000 bursts at 1
             // in 4 give about 1000, with a standard deviation of about 27.
             EXPECT_NEAR(Sum(added), 1000, 100);
         }},
        {"number -0.5 makes nothing and draws nothing",
         [] {
             const Rig s = StillEmitter();
             Random_SetSeed(7);
             BurstCounts(s, -0.5f, 3);
             // The next value is compared with the first one after the same seed; a draw taken by
             // the bursts would have moved the sequence on.
             const uint32_t next = Random_NextUInt32();
             Random_SetSeed(7);
             EXPECT_EQ(next, Random_NextUInt32());
             EXPECT_EQ(ParticleSystem_CountParticles(s.system), 0);
         }},
        {"a type that does not exist makes nothing over a region, at once",
         [] {
             const Rig s = StillEmitter();
             ParticleEmitter_Burst(s.system, s.emitter, 42, 5.0f);
             EXPECT_EQ(ParticleSystem_CountParticles(s.system), 0);
         }},
        {"a relative number scales by the area",
         [] {
             const Rig s = StillEmitter();
             ParticleEmitter_SetRegion(s.system, s.emitter, 0, 1000, 0, 1000, 0, 0);
             ParticleEmitter_SetRelative(s.system, s.emitter, true);
             BurstCounts(s, 1.0f, 1);
             EXPECT_EQ(ParticleSystem_CountParticles(s.system), 30) << "1000 x 1000 x 0.00003";
         }},
        {"step number -1 spawns one every step",
         [] {
             const Rig s = StillEmitter();
             const int32_t child = ParticleType_Create();
             ParticleType_SetLife(child, 1000, 1000);
             // One chance in one means a spawn each step. The child type has no step of its own,
             // so five updates add five to the first particle and make 6.
             ParticleType_SetStep(s.type, -1, child);
             Particle_Spawn(s.system, s.emitter, 1, 1, s.type, 1, false, 0);
             CountsOverUpdates(s.system, 5);
             EXPECT_EQ(ParticleSystem_CountParticles(s.system), 6);
         }},
        {"a type stepping its own type raises once per update and spawns nothing",
         [] {
             const Rig s = StillEmitter();
             ParticleType_SetStep(s.type, 2, s.type);
             Particle_Spawn(s.system, s.emitter, 1, 1, s.type, 3, false, 0);
             ScriptErrorCapture errors;
             CountsOverUpdates(s.system, 2);
             // Three particles over two updates give two errors, not six: one per update, however
             // many particles share the type.
             EXPECT_EQ(errors.Errors(), (std::vector<std::string>(2, kParticleSameTypeSpawnError)));
             EXPECT_EQ(ParticleSystem_CountParticles(s.system), 3);
         }},
        {"a type may die into its own type",
         [] {
             const Rig s = StillEmitter();
             ParticleType_SetLife(s.type, 2, 2);
             ParticleType_SetDeath(s.type, 1, s.type);
             Particle_Spawn(s.system, s.emitter, 1, 1, s.type, 1, false, 0);
             // The first update brings the age to 1, the second to 2, where the particle dies and
             // spawns its successor. That one joins the list while the pass is still running and
             // is reached by it, hence its age of 1.
             CountsOverUpdates(s.system, 2);
             ASSERT_EQ(ParticleSystem_CountParticles(s.system), 1);
             EXPECT_EQ(Particles(s.system, s.emitter)[0]->age, 1) << "the new one was aged in the same pass";
         }},
        {"gravity 0.5 down from rest moves down half a pixel and points down",
         [] {
             const Rig s = StillEmitter();
             ParticleType_SetGravity(s.type, 0.5f, 270.0f);
             Particle_Spawn(s.system, s.emitter, 5, 5, s.type, 1, false, 0);
             ParticleSystem_Update(s.system);
             const CParticle* p = Particles(s.system, s.emitter)[0];
             // The velocity from rest is (0, 0.5), so y goes from 5 to 5.5 in the same update that
             // applies the gravity.
             EXPECT_NEAR(p->y, 5.5f, 1e-5);
             EXPECT_NEAR(p->x, 5.0f, 1e-5);
             EXPECT_NEAR(p->direction, 270.0f, 1e-4);
         }},
        {"wiggles bend the path but not the stored speed and direction",
         [] {
             const Rig s = StillEmitter();
             ParticleType_SetSpeed(s.type, 3, 3, 0, 2);
             ParticleType_SetDirection(s.type, 0, 0, 0, 10);
             Particle_Spawn(s.system, s.emitter, 0, 0, s.type, 1, false, 0);
             float lowest = 0.0f;
             float highest = 0.0f;
             // 24 updates cover one whole period of the direction's wiggle. At speed 3 a swing of
             // 10 degrees shifts y by about 0.52 in a step, so the path must spread by more than
             // 0.5 if the wiggle is applied.
             for (int k = 0; k < 24; ++k) {
                 ParticleSystem_Update(s.system);
                 const CParticle* p = Particles(s.system, s.emitter)[0];
                 EXPECT_FLOAT_EQ(p->speed, 3.0f);
                 EXPECT_FLOAT_EQ(p->direction, 0.0f);
                 lowest = std::min(lowest, p->y);
                 highest = std::max(highest, p->y);
             }
             EXPECT_GT(highest - lowest, 0.5f) << "the path waves";
         }},
        {"wiggle phases of very old particles wrap",
         [] {
             const Rig s = StillEmitter();
             ParticleType_SetLife(s.type, INT_MAX, INT_MAX);
             ParticleType_SetSpeed(s.type, 1, 1, 0, 1);
             Particle_Spawn(s.system, s.emitter, 0, 0, s.type, 1, false, 0);
             CParticle* p = Particles(s.system, s.emitter)[0];
             // The age is written directly, as stepping up to it would take some two thousand
             // million updates.
             p->age = INT_MAX - 10;
             p->seed = 99999;
             ParticleSystem_Update(s.system);
             // The sum is taken unsigned, where overflow is defined, and then read as signed:
             // 2147483638 + 399996 becomes -2147083662. Its remainder by 20 is -2, so the wave is
             // -0.4 - 1 = -1.4 and x is expected at -0.4, below the usual range of -1 to 1.
             const auto phase = static_cast<int32_t>(static_cast<uint32_t>(p->age) + 4u * 99999u);
             double wave = (phase % 20) / 5.0;
             wave = (wave > 2.0 ? 4.0 - wave : wave) - 1.0;
             EXPECT_NEAR(p->x, 1.0 + wave, 1e-5);
         }},
        {"a reversed life range gives the minimum without a draw",
         [] {
             const Rig s = StillEmitter();
             ParticleType_SetLife(s.type, 10, 5);
             Particle_Spawn(s.system, s.emitter, 0, 0, s.type, 1, false, 0);
             EXPECT_EQ(Particles(s.system, s.emitter)[0]->life, 10);
         }},
        {"a burst emitter of an asset without delay emits once, at creation",
         [] {
             const int32_t system = SystemFromEmitterAsset(TimedEmitter(PARTICLE_EMITTER_BURST, 4));
             EXPECT_EQ(ParticleSystem_CountParticles(system), 4);
             // The count stays at 4, which shows that the updates do not repeat the burst made at
             // creation.
             EXPECT_EQ(CountsOverUpdates(system, 5), (std::vector<int32_t>(5, 4)));
         }},
        {"a burst emitter with a delay of 10 frames emits on the tenth update",
         [] {
             const int32_t system = SystemFromEmitterAsset(TimedEmitter(PARTICLE_EMITTER_BURST, 1, 10));
             // Each update takes one frame off the delay, so the tenth brings it to zero and emits
             // in that same update.
             EXPECT_EQ(CountsOverUpdates(system, 12), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
         }},
        {"a stream emitter with interval 0 emits every update",
         [] {
             const int32_t system = SystemFromEmitterAsset(TimedEmitter(PARTICLE_EMITTER_STREAM, 1));
             EXPECT_EQ(CountsOverUpdates(system, 3), (std::vector<int32_t>{1, 2, 3}));
         }},
        {"a stream emitter with an interval of 3 frames emits on every third update",
         [] {
             const int32_t system = SystemFromEmitterAsset(TimedEmitter(PARTICLE_EMITTER_STREAM, 1, 0, 3));
             // The first emission waits a full interval as well: updates 3 and 6 emit, and nothing
             // is made at creation.
             EXPECT_EQ(CountsOverUpdates(system, 7), (std::vector<int32_t>{0, 0, 1, 1, 1, 2, 2}));
         }},
        {"a delay in seconds counts down the frame's length",
         [] {
             CParticleEmitter settings = TimedEmitter(PARTICLE_EMITTER_BURST, 1, 0.05);
             settings.delayUnit = PARTICLE_UNIT_SECONDS;
             const int32_t system = SystemFromEmitterAsset(settings);
             Run_GetClock().deltaTime = 20000;  // 20 ms
             // At 20 ms a frame, the delay of 50 ms goes to 30, then 10, and runs out on the third
             // update.
             EXPECT_EQ(CountsOverUpdates(system, 3), (std::vector<int32_t>{0, 0, 1}));
             // The clock is shared, so it is set to 0 again for the cases that follow.
             Run_GetClock().deltaTime = 0;
         }},
        {"a destroyed emitter drains before its slot is reused",
         [] {
             const Rig s = StillEmitter();
             ParticleType_SetLife(s.type, 3, 3);
             ParticleType_SetSpeed(s.type, 1, 1, 0, 0);
             Particle_Spawn(s.system, s.emitter, 0, 0, s.type, 2, false, 0);
             ParticleEmitter_Destroy(s.system, s.emitter);
             EXPECT_FALSE(ParticleEmitter_Exists(s.system, s.emitter));
             // A destroyed emitter leaves the count at once, though its particles live on and keep
             // its slot.
             EXPECT_EQ(ParticleEmitter_CountInUse(), 0);
             ParticleSystem_Update(s.system);
             EXPECT_FLOAT_EQ(Particles(s.system, s.emitter)[0]->x, 1.0f) << "still moving";
             EXPECT_EQ(ParticleEmitter_Create(s.system), 1) << "draining: not reused yet";
             ParticleEmitter_Destroy(s.system, 1);
             // With the update above, these two make three, the particles' whole life. Emitter 1
             // was destroyed without particles, so slot 0 is free again and is the first to be
             // given out.
             CountsOverUpdates(s.system, 2);
             EXPECT_EQ(ParticleSystem_CountParticles(s.system), 0);
             EXPECT_EQ(ParticleEmitter_Create(s.system), 0) << "the last particle died";
             ParticleEmitter_DestroyAll(s.system);
         }},
        {"a system without automatic update stays frozen until it is updated",
         [] {
             const Rig s = StillEmitter();
             ParticleType_SetSpeed(s.type, 1, 1, 0, 0);
             Particle_Spawn(s.system, s.emitter, 0, 0, s.type, 1, false, 0);
             ParticleSystem_SetAutomaticUpdate(s.system, false);
             // UpdateAll passes over a system whose automatic update is off, while the direct call
             // below steps it whatever the flag says.
             ParticleSystem_UpdateAll();
             EXPECT_FLOAT_EQ(Particles(s.system, s.emitter)[0]->x, 0.0f);
             ParticleSystem_Update(s.system);
             EXPECT_FLOAT_EQ(Particles(s.system, s.emitter)[0]->x, 1.0f);
             ParticleSystem_SetAutomaticUpdate(s.system, true);
             ParticleSystem_UpdateAll();
             EXPECT_FLOAT_EQ(Particles(s.system, s.emitter)[0]->x, 2.0f);
         }},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so the fixture's own setup does not run between them.
        ParticleTest_Reset();
        c.check();
    }
}

TEST_F(ParticleStepTest, RegionsKeepTheirPointsInsideTheirShape)
{
    struct Case {
        int32_t shape;
        int32_t distribution;
        // The point is given as a fraction of the region, 0 to 1 on both axes. The ellipse then
        // has radius 0.5, hence 0.25 for its square, the diamond a summed distance of 0.5 from the
        // centre, and the line runs where x equals y. The 1e-6 allows for float rounding.
        std::function<bool(float, float)> inside;  // in the unit square
    };
    const Case cases[] = {
        {PARTICLE_REGION_RECTANGLE, PARTICLE_DISTRIBUTION_LINEAR, [](float, float) { return true; }},
        {PARTICLE_REGION_ELLIPSE, PARTICLE_DISTRIBUTION_GAUSSIAN,
         [](float x, float y) { return (x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5) <= 0.25 + 1e-6; }},
        {PARTICLE_REGION_DIAMOND, PARTICLE_DISTRIBUTION_INVGAUSSIAN,
         [](float x, float y) { return std::fabs(x - 0.5) + std::fabs(y - 0.5) <= 0.5 + 1e-6; }},
        {PARTICLE_REGION_LINE, PARTICLE_DISTRIBUTION_INVGAUSSIAN, [](float x, float y) { return std::fabs(x - y) < 1e-6; }},
    };
    for (const Case& c : cases) {
        ParticleTest_Reset();
        const Rig s = StillEmitter();
        ParticleEmitter_SetRegion(s.system, s.emitter, 100, 200, 50, 150, c.shape, c.distribution);
        // A whole number takes no chance of an extra particle, so exactly 500 must appear.
        BurstCounts(s, 500.0f, 1);
        ASSERT_EQ(ParticleSystem_CountParticles(s.system), 500) << "shape " << c.shape;
        for (const CParticle* p : Particles(s.system, s.emitter)) {
            // The region spans 100 to 200 in x and 50 to 150 in y, so a particle at (150, 75)
            // becomes (0.5, 0.25).
            const float fx = (p->x - 100.0f) / 100.0f;
            const float fy = (p->y - 50.0f) / 100.0f;
            // The bounds are checked here for each shape, which is why the rectangle's own test
            // can return true.
            EXPECT_TRUE(fx >= 0.0f && fx <= 1.0f && fy >= 0.0f && fy <= 1.0f) << "shape " << c.shape;
            EXPECT_TRUE(c.inside(fx, fy)) << "shape " << c.shape << " at " << fx << ", " << fy;
        }
    }
}

TEST_F(ParticleStepTest, TheCapOnAnEmitterEndsSpawnChainsAndHugeNumbers)
{
    struct Case {
        const char* name;
        std::function<void(const Rig&)> arrange;
        int32_t survivors;
    };
    const Case cases[] = {
        {"A and B spawn each other every step",
         [](const Rig& s) {
             const int32_t b = ParticleType_Create();
             ParticleType_SetLife(b, 1000, 1000);
             ParticleType_SetStep(s.type, 1, b);
             // Each new particle is stepped in the pass that made it and spawns the other type in
             // turn. One update therefore goes on from a single particle until the cap refuses
             // more, and the emitter is left full.
             ParticleType_SetStep(b, 1, s.type);
             Particle_Spawn(s.system, s.emitter, 0, 0, s.type, 1, false, 0);
         },
         static_cast<int32_t>(PARTICLE_MAX_PER_EMITTER)},
        {"a type of life 1 dies into itself",
         [](const Rig& s) {
             ParticleType_SetLife(s.type, 1, 1);
             // Each successor ages to 1 and dies within the same pass, so the chain ends when the
             // cap refuses the next one. None of the particles is alive by then, hence 0
             // survivors.
             ParticleType_SetDeath(s.type, 1, s.type);
             Particle_Spawn(s.system, s.emitter, 0, 0, s.type, 1, false, 0);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleTest_Reset();
        const Rig s = StillEmitter();
        c.arrange(s);
        // The capture must be in place before the update, as the message comes in the middle of
        // it.
        ConsoleCapture debug(&DebugConsole);
        ParticleSystem_Update(s.system);
        EXPECT_EQ(ParticleSystem_CountParticles(s.system), c.survivors);
        EXPECT_EQ(debug.Lines().size(), 1u) << debug.Text();
        EXPECT_TRUE(debug.Contains("Particle emitter is full")) << debug.Text();
    }
    ParticleTest_Reset();
    const Rig s = StillEmitter();
    ConsoleCapture debug(&DebugConsole);
    // The count is passed in 64 bits because 2^31 is one more than a signed 32-bit number can
    // hold; narrowed too early it would turn negative instead of being cut to the cap.
    Particle_Spawn(s.system, s.emitter, 0, 0, s.type, int64_t{1} << 31, false, 0);
    EXPECT_EQ(ParticleSystem_CountParticles(s.system), PARTICLE_MAX_PER_EMITTER) << "2^31 is cut to the cap";
    // The emitter is already full, so these five are refused without a second message.
    Particle_Spawn(s.system, s.emitter, 0, 0, s.type, 5, false, 0);
    EXPECT_EQ(debug.Lines().size(), 1u) << "said once";
}

}  // namespace
