// The ready-made effects: the speed factor and its rounding, the kinds at their sizes, where the particles of puffs and rain fall under seed 0, and the shared and layer systems they are fired into.
#include "ParticleTestSupport.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerParticleEffects.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Particle/ParticleEffects.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Random.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/InstanceTestSupport.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kSmall = 0;
constexpr int32_t kMedium = 1;
constexpr int32_t kLarge = 2;

// Effects are fired into one plain system, or through the built-ins into shared and layer systems,
// inside a test room. The speed factor comes from global state, which Speed sets and TearDown puts
// back to zero.
class ParticleEffectTest : public ParticleRoomTest {
protected:
    void SetUp() override
    {
        ParticleRoomTest::SetUp();
        ParticleTest_RegisterFamily();
        // The hooks start as a copy of the saved set and one entry is replaced, so a change of a
        // system's depth moves it to that depth while the other hooks stay as they were.
        RunHooks hooks = m_savedHooks;
        hooks.particleSystemDepthChanged = ParticleSystem_MoveToDepth;
        Run_SetHooks(hooks);
        m_system = ParticleSystem_AddRecord(-1);
    }
    void TearDown() override
    {
        Speed(0, 0);
        ParticleRoomTest::TearDown();
    }

    // The game speed g and the measured rate m the speed factor reads.
    static void Speed(double g, int32_t m)
    {
        // The two values live in different places, the game speed object and the run clock, and
        // the effects read both.
        GameSpeed_SetFPS(&g_GameSpeed, g);
        Run_GetClock().fps = m;
    }
    // Emitters are walked in index order, so positions in the list can stand for the order of
    // making. The pointers name live particles, so the tests gather them again after each clear.
    std::vector<CParticle*> All() const
    {
        std::vector<CParticle*> all;
        for (int32_t e = 0; e < ParticleSystem_EmitterCount(m_system); ++e) {
            for (CParticle* p : ParticleTest_Particles(m_system, e)) {
                all.push_back(p);
            }
        }
        return all;
    }
    static void Call(const char* name, std::vector<RValue> args) { Builtin_CallRow(name, std::move(args)); }

    int32_t m_system = -1;
};

TEST_F(ParticleEffectTest, TheSpeedFactorFollowsTheGameSpeedOrASlowerMeasuredRate)
{
    struct Case {
        double g;
        int32_t m;
        float factor;
    };
    // The rows fit 30 / g, or 30 / m once the measured rate lags by ten or more: 60 at 50 gives 30
    // / 50 = 0.6, while 60 at 51 still gives 30 / 60 = 0.5. The factor stays at 1 for a game speed
    // of 30 even when the rate drops to 10, and a NaN speed also gives 1.
    const Case cases[] = {
        {60, 60, 0.5f},          {30, 60, 1.0f},          {30, 10, 1.0f}, {60, 30, 1.0f},
        {60, 50, 0.6f},          {60, 51, 0.5f},          {120, 60, 0.5f}, {120, 100, 0.3f},
        {31, 31, 30.0f / 31.0f}, {1e12, 60, 0.5f},        {std::nan(""), 60, 1.0f},
    };
    for (const Case& c : cases) {
        Speed(c.g, c.m);
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.factor) << c.g << " at " << c.m;
    }
    struct Steps {
        double v;
        float f;
        int32_t steps;
    };
    // Steps are v / f rounded to the nearest whole number, with halves going to the even one: 2.5
    // gives 2 and 3.5 gives 4. Results beyond the int range are held at its ends, as with 100 /
    // 1e-9 = 1e11.
    const Steps steps[] = {
        {10, 0.5f, 20}, {12, 0.5f, 24}, {2.5, 1, 2}, {3.5, 1, 4}, {-2.5, 1, -2},
        {1e10, 1, INT_MAX}, {-1e10, 1, INT_MIN}, {100, 1e-9f, INT_MAX},
    };
    for (const Steps& s : steps) {
        EXPECT_EQ(Effect_Steps(s.v, s.f), s.steps) << s.v << " / " << s.f;
    }
    // A huge game speed with the rate keeping up: lives are held at the top of the range.
    Speed(2e9, 2000000000);
    Effect_Fire(m_system, 9, 0, 0, kSmall, 0xFFFFFF);
    EXPECT_EQ(ParticleType_Get(EffectTypes_Get(9))->lifeMin, INT_MAX);
}

TEST_F(ParticleEffectTest, KindsTakeTheirSettingsForTheSizeAndTheSpeedFactor)
{
    // At factor 0.5 lives double and growth per step halves: 10 to 12 steps become 20 to 24, and
    // 0.15 becomes 0.075. The effect so reaches the same size, spread over more steps.
    Speed(60, 60);
    Effect_Fire(m_system, 1, 10, 20, kSmall, 0x0000FF);
    const CParticleType& ring = *ParticleType_Get(EffectTypes_Get(1));
    EXPECT_EQ(ring.lifeMin, 20);
    EXPECT_EQ(ring.lifeMax, 24);
    EXPECT_FLOAT_EQ(ring.sizeXIncr, 0.15f * 0.5f);
    EXPECT_EQ(ring.shape, 6);
    EXPECT_EQ(ring.alpha[0], 1.0f);
    EXPECT_EQ(ring.alpha[2], 0.0f);
    ASSERT_EQ(All().size(), 1u);
    EXPECT_GE(All()[0]->life, 20);
    EXPECT_LE(All()[0]->life, 24);
    EXPECT_EQ(All()[0]->x, 10.0f);

    // Factor 1 leaves the settings unscaled, so the numbers below are the kind's own. The ring's
    // particle is cleared first, or it would be counted with the sparks.
    Speed(30, 30);
    ParticleSystem_ClearParticles(m_system);
    Effect_Fire(m_system, 3, 50, 60, kLarge, 0x3366CC);
    const CParticleType& sparks = *ParticleType_Get(EffectTypes_Get(3));
    ASSERT_EQ(All().size(), 250u);
    for (const CParticle* p : All()) {
        EXPECT_EQ(p->colour, 0x3366CCu);
        EXPECT_GE(p->speed, 0.5f);
        EXPECT_LE(p->speed, 8.0f);
    }
    EXPECT_FLOAT_EQ(sparks.gravAmount, 0.17f);
    EXPECT_EQ(sparks.gravDir, 270.0f);
    EXPECT_EQ(sparks.lifeMin, 30);
    EXPECT_EQ(sparks.lifeMax, 40);
    EXPECT_EQ(sparks.dirMax, 360.0f);

    // Kind 0: twenty in the colour, then the dark core.
    ParticleSystem_ClearParticles(m_system);
    // This kind uses two types. The core comes from the second one, stays black whatever colour is
    // passed, and is spawned last, which puts it at index 20.
    Effect_Fire(m_system, 0, 5, 5, kMedium, 0x00FF00);
    ASSERT_EQ(All().size(), 21u);
    EXPECT_EQ(All()[0]->colour, 0x00FF00u);
    EXPECT_EQ(All()[20]->colour, 0x000000u);
    EXPECT_EQ(All()[20]->type, EffectTypes_Get(0, 1));
    EXPECT_EQ(ParticleType_Get(EffectTypes_Get(0, 1))->lifeMin, 17);

    // Unknown kinds do nothing.
    ParticleSystem_ClearParticles(m_system);
    // The two calls try a number above the kinds fired elsewhere in these tests and a negative
    // one; neither may spawn anything.
    Effect_Fire(m_system, 12, 0, 0, kSmall, 0);
    Effect_Fire(m_system, -1, 0, 0, kSmall, 0);
    EXPECT_TRUE(All().empty());
}

// What a size changes: the type's settings and the particles made.
std::vector<double> Look(const CParticleType& t, size_t particles)
{
    // Everything is widened to double so that two looks compare in one step. The particle count is
    // part of it because kinds such as rain also differ by how many they make.
    return {t.sizeXMin, t.sizeXMax, t.sizeXIncr, t.speedMin, t.speedMax, t.speedIncr, t.gravAmount,
            static_cast<double>(t.lifeMin), static_cast<double>(t.lifeMax), t.xscale, t.yscale,
            static_cast<double>(t.shape), t.alpha[0], t.alpha[1], t.alpha[2], static_cast<double>(particles)};
}

TEST_F(ParticleEffectTest, AnySizeButSmallAndLargeIsMedium)
{
    for (int32_t kind = 0; kind < EFFECT_KIND_COUNT; ++kind) {
        std::vector<double> looks[4];
        // Medium comes first as the yardstick, then 7 as a size with no meaning of its own. The
        // speed is left alone throughout, so a difference between looks can only come from the
        // size.
        const int32_t sizes[4] = {kMedium, 7, kSmall, kLarge};
        for (int32_t k = 0; k < 4; ++k) {
            ParticleSystem_ClearParticles(m_system);
            Effect_Fire(m_system, kind, 0, 0, sizes[k], 0xFFFFFF);
            // The values are copied out at once, because the next fire of the kind sets up the
            // same type again for another size.
            looks[k] = Look(*ParticleType_Get(EffectTypes_Get(kind)), All().size());
        }
        EXPECT_EQ(looks[1], looks[0]) << "kind " << kind << ": size 7 is medium";
        EXPECT_NE(looks[2], looks[0]) << "kind " << kind << ": small differs";
        EXPECT_NE(looks[3], looks[0]) << "kind " << kind << ": large differs";
    }
}

// How many draws one spawn of the kind takes: the count that, after every particle's own draws, brings
// the generator from before to after.
int32_t DrawsPerSpawn(const RandomState& before, const RandomState& after, int32_t particles, int32_t ownDraws)
{
    // The count is found by trial: for each n the generator is wound back and run for particles x
    // (ownDraws + n) draws. With six particles, two own draws and n = 3 that is 30 draws. The
    // generator is left wherever the last trial ended, so callers load their saved state again.
    for (int32_t n = 0; n < 16; ++n) {
        Random_LoadState(before);
        for (int32_t k = 0; k < particles * (ownDraws + n); ++k) {
            Random_NextUInt32();
        }
        RandomState reached{};
        Random_SaveState(&reached);
        if (std::memcmp(&reached, &after, sizeof reached) == 0) {
            return n;
        }
    }
    // No count below 16 fits; the callers assert on this before using the result.
    return -1;
}

// Moves the generator past draws whose values do not matter to the position being checked.
void Skip(int32_t draws)
{
    for (int32_t k = 0; k < draws; ++k) {
        Random_NextUInt32();
    }
}

TEST_F(ParticleEffectTest, PuffsAndRainFallWhereTheirDrawsPutThem)
{
    // The effect types are made up front, so that work does not fall between the two saved
    // generator states.
    Effect_Init();
    // Puffs, small: six particles, the first draw moving y and the second x.
    RandomState before{};
    Random_SaveState(&before);
    Effect_Fire(m_system, 4, 100, 50, kSmall, 0xFFFFFF);
    RandomState after{};
    Random_SaveState(&after);
    const int32_t spawnDraws = DrawsPerSpawn(before, after, 6, 2);
    ASSERT_GE(spawnDraws, 0);
    // The generator goes back to where the effect found it, so the loop can repeat the same draws
    // and predict each particle's place.
    Random_LoadState(before);
    std::vector<CParticle*> puffs = All();
    ASSERT_EQ(puffs.size(), 6u);
    for (const CParticle* p : puffs) {
        // The order of these two lines matters: swapping them would give x the draw that belongs
        // to y.
        const auto dy = static_cast<float>(Random_NextInt(10));
        const auto dx = static_cast<float>(Random_NextInt(10));
        Skip(spawnDraws);
        // A draw of 7 puts x at 100 - 5 + 7 = 102. Whole numbers this small are exact in a float,
        // so plain equality holds.
        EXPECT_EQ(p->x, 100.0f - 5.0f + dx);
        EXPECT_EQ(p->y, 50.0f - 5.0f + dy);
    }

    // Rain, small: two particles over 1.2 room widths above the room, the x draw first, whatever x, y.
    ParticleSystem_ClearParticles(m_system);
    Random_SaveState(&before);
    Effect_Fire(m_system, 10, 999, 999, kSmall, 0xFFFFFF);
    Random_SaveState(&after);
    const int32_t rainDraws = DrawsPerSpawn(before, after, 2, 2);
    ASSERT_GE(rainDraws, 0);
    Random_LoadState(before);
    const std::vector<CParticle*> rain = All();
    ASSERT_EQ(rain.size(), 2u);
    for (const CParticle* p : rain) {
        // Computed in double and narrowed once at the end, since the comparison is exact. In a
        // room 100 wide a draw of 0.5 gives x 60, and a y draw of 5 gives -25, above the room's
        // top edge.
        const auto x = static_cast<float>(m_room->width * Random_NextDouble(1.0) * 1.2);
        const auto y = static_cast<float>(Random_NextDouble(20.0) - 30.0);
        Skip(rainDraws);
        EXPECT_EQ(p->x, x);
        EXPECT_EQ(p->y, y);
    }
    // A drop's life follows the room's height: 480 gives 96 steps.
    EXPECT_EQ(ParticleType_Get(EffectTypes_Get(10))->lifeMin, static_cast<int32_t>(std::nearbyint(m_room->height * 0.2)));

    // Rain and snow want a room; the sizes give 2, 5, 9 drops and 1, 3, 7 flakes.
    struct Case {
        int32_t kind, size;
        size_t particles;
    };
    const Case counts[] = {{10, kMedium, 5}, {10, kLarge, 9}, {11, kSmall, 1}, {11, kMedium, 3}, {11, kLarge, 7}};
    for (const Case& c : counts) {
        ParticleSystem_ClearParticles(m_system);
        Effect_Fire(m_system, c.kind, 0, 0, c.size, 0xFFFFFF);
        EXPECT_EQ(All().size(), c.particles) << c.kind << " at " << c.size;
    }
    CRoom* room = Run_CurrentRoom;
    Run_CurrentRoom = nullptr;
    ParticleSystem_ClearParticles(m_system);
    Effect_Fire(m_system, 10, 0, 0, kLarge, 0xFFFFFF);
    Effect_Fire(m_system, 11, 0, 0, kLarge, 0xFFFFFF);
    // The room is put back before the check, so whatever runs later finds it again even if the
    // check fails.
    Run_CurrentRoom = room;
    EXPECT_TRUE(All().empty()) << "no room, no rain or snow";
}

TEST_F(ParticleEffectTest, SharedSystemsLieBelowAndAboveAndOnlyThemTheClearEmpties)
{
    CLayer* effects = Layer_Create(m_room, 30, "Effects", LAYER_KIND_ROOM);
    // The layer is first addressed by its name and later by a reference; both ways have to reach
    // the same system.
    Call("effect_create_layer", {RowArg_Text("Effects"), RValue_MakeReal(6), RValue_MakeReal(1), RValue_MakeReal(2),
                                 RValue_MakeReal(kSmall), RValue_MakeReal(0xFF)});
    Call("effect_create_above", {RValue_MakeReal(6), RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(kSmall),
                                 RValue_MakeReal(0xFF)});
    Call("effect_create_below", {RValue_MakeReal(7), RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(kSmall),
                                 RValue_MakeReal(0xFF)});
    Run_ProcessDeferred();
    const int32_t below = Effect_SharedSystem(false);
    const int32_t above = Effect_SharedSystem(true);
    ASSERT_NE(below, -1);
    ASSERT_NE(above, -1);
    // The effect above was fired first, yet the system below has the lower id, so the first shared
    // effect makes both, in a fixed order.
    EXPECT_LT(below, above) << "the one below is made first";
    struct Shared {
        int32_t id;
        int32_t depth;
    };
    // Each shared system holds one particle, which shows that the two calls did not land in the
    // same one.
    for (const Shared& s : {Shared{below, EFFECT_BELOW_DEPTH}, Shared{above, EFFECT_ABOVE_DEPTH}}) {
        EXPECT_EQ(ParticleSystem_Get(s.id)->destroyAtRoomEnd, 0) << "persistent";
        const CLayer* layer = Layer_FindByID(m_room, ParticleSystem_GetLayer(s.id));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->depth, s.depth);
        EXPECT_EQ(ParticleSystem_CountParticles(s.id), 1);
    }
    const int32_t own = effects->effectSystemId;
    ASSERT_TRUE(ParticleSystem_Exists(own));
    EXPECT_EQ(ParticleSystem_GetLayer(own), effects->id);
    EXPECT_EQ(ParticleSystem_Get(own)->destroyAtRoomEnd, 1) << "a layer's system ends with its room";
    Call("effect_create_layer", {RValue_MakeRef(kLayerTag, effects->id), RValue_MakeReal(6), RValue_MakeReal(1),
                                 RValue_MakeReal(2), RValue_MakeReal(kSmall), RValue_MakeReal(0xFF)});
    // The layer remembers its system's id, so a second effect joins the first and the count goes
    // to 2.
    EXPECT_EQ(effects->effectSystemId, own) << "made on first use only";
    EXPECT_EQ(ParticleSystem_CountParticles(own), 2);

    Call("effect_clear", {});
    EXPECT_EQ(ParticleSystem_CountParticles(below), 0);
    EXPECT_EQ(ParticleSystem_CountParticles(above), 0);
    EXPECT_EQ(ParticleSystem_CountParticles(own), 2) << "the layer's particles live on";

    // At a depth: the dynamic layer of that depth, made when missing, and kept for the next effect.
    Call("effect_create_depth", {RValue_MakeReal(-40), RValue_MakeReal(7), RValue_MakeReal(0), RValue_MakeReal(0),
                                 RValue_MakeReal(kLarge), RValue_MakeReal(0xFF)});
    CLayer* dynamic = Layer_FindDynamicAtDepth(m_room, -40, true);
    ASSERT_NE(dynamic, nullptr);
    const int32_t atDepth = dynamic->effectSystemId;
    EXPECT_EQ(ParticleSystem_GetLayer(atDepth), dynamic->id);
    Call("effect_create_depth", {RValue_MakeReal(-40), RValue_MakeReal(7), RValue_MakeReal(0), RValue_MakeReal(0),
                                 RValue_MakeReal(kLarge), RValue_MakeReal(0xFF)});
    // The second call has to find the layer made by the first; a second layer at -40 would leave
    // just one particle in this system.
    EXPECT_EQ(Layer_FindDynamicAtDepth(m_room, -40, true), dynamic);
    EXPECT_EQ(ParticleSystem_CountParticles(atDepth), 2);

    // A layer's stored id that now names a system on another layer is not its system any more.
    const int32_t stranger = ParticleSystem_CreateOnLayer(-1, false, -1);
    // The stored id is overwritten by hand with a system that exists but lies elsewhere. Checking
    // existence alone would accept it, so the system's layer has to be compared too; the effect
    // then makes a new system and leaves the stranger empty.
    effects->effectSystemId = stranger;
    Effect_FireOnLayer(effects, 6, 0, 0, kSmall, 0xFF);
    EXPECT_NE(effects->effectSystemId, stranger);
    EXPECT_EQ(ParticleSystem_CountParticles(stranger), 0);
}

TEST_F(ParticleEffectTest, TypesAndSharedSystemsAreMadeAgainOnceTheirTablesWereEmptied)
{
    Effect_Init();
    const int32_t ring = EffectTypes_Get(1);
    ASSERT_NE(ring, -1);
    Effect_Init();
    EXPECT_EQ(EffectTypes_Get(1), ring) << "made once";
    // Losing a single type is enough for the set to count as missing, which is what makes the next
    // Effect_Init act.
    ParticleType_Destroy(ring);
    EXPECT_FALSE(EffectTypes_Exist());
    Effect_Init();
    EXPECT_TRUE(ParticleType_Exists(EffectTypes_Get(1))) << "a lost one is made again";

    // After every system and type went, a new system may take an old id: the effects make their own.
    const int32_t oldAbove = Effect_SharedSystem(true);
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    // Destroying all systems also drops the remembered shared ids; a stale one could match a
    // system made later for something else.
    EXPECT_EQ(Effect_SharedSystem(false), -1);
    EXPECT_FALSE(EffectTypes_Exist());
    int32_t script = -1;
    // Systems are made until one gets the id the shared system had, which relies on ids being
    // handed out upwards; the assert after the loop confirms that it landed exactly there.
    while (script < oldAbove) {
        script = ParticleSystem_CreateOnLayer(-1, true, -1);
    }
    ASSERT_EQ(script, oldAbove);
    // The effect has to make its own shared system here: the script's one has the old id but must
    // stay empty. The types, destroyed above as well, are made again by the same call.
    Effect_FireShared(true, 6, 0, 0, kSmall, 0xFF);
    EXPECT_EQ(ParticleSystem_CountParticles(script), 0);
    EXPECT_NE(Effect_SharedSystem(true), script);
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_SharedSystem(true)), 1);
    EXPECT_TRUE(EffectTypes_Exist());
}

}  // namespace
