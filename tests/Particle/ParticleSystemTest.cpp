// Particle systems and emitters: the direct and sorted tables with their cache and growth, the rolls of delays and intervals, systems made from assets, and the matrix an update builds.
#include "ParticleTestSupport.h"

#include "Files/Particle/ParticleSpawn.h"
#include "Files/Support/Support_Random.h"
#include "Harness/ConsoleCapture.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using ParticleSystemTest = ParticleTest;

// Ids come from two tables. A run-time id is the index of its slot in the direct table, so holes
// are filled before the table grows. A room-data id is kept as given and placed by sorted order.
// The test adds to both, then looks up, counts and walks across them.
TEST_F(ParticleSystemTest, RunTimeIdsTakeTheFirstEmptySlotAndRoomDataIdsASortedPlace)
{
    EXPECT_EQ(ParticleSystem_AddRecord(-1), 0);
    EXPECT_EQ(ParticleSystem_AddRecord(-1), 1);
    EXPECT_EQ(ParticleSystem_AddRecord(-1), 2);
    // This opens a hole between 0 and 2, so the next add must give 1 rather than 3.
    ParticleSystem_DestroyRecord(1);
    EXPECT_EQ(ParticleSystem_Get(1), nullptr);
    EXPECT_EQ(ParticleSystem_AddRecord(-1), 1);
    // Slots 0 to 2 are full by now, so the 12 is dropped and the record lands in slot 3.
    EXPECT_EQ(ParticleSystem_AddRecord(12), 3) << "an id below the room-data range is a run-time one";
    // The ids are added out of order so that the walk at the end can show the table sorts them
    // itself.
    for (int32_t id : {0x800005, 0x800001, 0x800003}) {
        EXPECT_EQ(ParticleSystem_AddRecord(id), id);
    }
    EXPECT_EQ(ParticleSystem_AddRecord(0x800003), -1) << "an id is held once";
    for (int32_t id : {0x800001, 0x800003, 0x800005, 0, 3}) {
        ASSERT_NE(ParticleSystem_Get(id), nullptr) << id;
        EXPECT_EQ(ParticleSystem_Get(id)->id, id);
    }
    // Three lookups that must miss: a negative id, the index just past the last direct slot, and a
    // gap between two held sorted ids.
    EXPECT_EQ(ParticleSystem_Get(-1), nullptr);
    EXPECT_EQ(ParticleSystem_Get(4), nullptr);
    EXPECT_EQ(ParticleSystem_Get(0x800002), nullptr);
    EXPECT_EQ(ParticleSystem_Count(), 4 + 3) << "direct slots and sorted entries";
    int32_t highest = 0;
    int32_t slots = 0;
    EXPECT_EQ(ParticleSystem_CountSlots(&highest, &slots), 7);
    EXPECT_EQ(highest, 0x800005);
    // Slots count room, not records: four direct slots plus room for four sorted entries, of which
    // three are filled. That is why this gives 8 where the count gives 7.
    EXPECT_EQ(slots, 4 + 4);
    // The cached record goes with its system.
    ASSERT_NE(ParticleSystem_Get(0x800003), nullptr);
    // The lookup just before makes this the record found last, so a destroy that left the cache
    // alone would show up in the next line as a stale hit.
    ParticleSystem_DestroyRecord(0x800003);
    EXPECT_EQ(ParticleSystem_Get(0x800003), nullptr);
    // The walk: run-time systems first, then room-data ones by id.
    std::vector<int32_t> order;
    // A position may hold nothing, so the walk has to skip null results instead of stopping at the
    // first one.
    for (int32_t at = 0; at < ParticleSystemTable_Positions(); ++at) {
        if (const CParticleSystem* system = ParticleSystemTable_At(at)) order.push_back(system->id);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 0x800001, 0x800005}));
}

TEST_F(ParticleSystemTest, TheSortedTableDoublesWhenFullAndHalvesAtAQuarter)
{
    EXPECT_EQ(ParticleSystemTable_SortedCapacity(), PARTICLE_SYSTEM_SORTED_START);
    // Nine entries no longer fit in eight places, so the doubling has to reach 16.
    for (int32_t k = 0; k < 9; ++k) {
        ParticleSystem_AddRecord(PARTICLE_SYSTEM_SORTED_IDS + k);
    }
    EXPECT_EQ(ParticleSystemTable_SortedCapacity(), 16);
    struct Step {
        int32_t removed;
        int32_t capacity;
    };
    // 9 entries in 16: removals down to 4 halve to 8, down to 2 halve to 4, to 1 halve to 2; the last
    // removal leaves the capacity.
    const Step steps[] = {{8, 16}, {7, 16}, {6, 16}, {5, 16}, {4, 8}, {3, 8}, {2, 4}, {1, 2}, {0, 2}};
    // The ids go from the highest down, so each removal takes the last entry in sorted order. The
    // steps can't be reordered, since each capacity follows from the one the step before left.
    for (const Step& step : steps) {
        ParticleSystem_DestroyRecord(PARTICLE_SYSTEM_SORTED_IDS + step.removed);
        EXPECT_EQ(ParticleSystemTable_SortedCapacity(), step.capacity) << "after removing " << step.removed;
    }
    EXPECT_EQ(ParticleSystem_Count(), 0);
}

// Each case runs the generator twice from the same seed: once by hand to work out the expected
// value, once through the roll itself. Matching values show the formula, and matching generator
// states show that the roll used up the same draws.
TEST_F(ParticleSystemTest, DelaysAndIntervalsRollByTheirUnit)
{
    struct Case {
        double a, b;
        int32_t unit;
        // False where the roll must leave the generator alone: equal ends, or a frame range
        // narrower than one whole frame.
        bool draws;
        double expected;  // with draws: the low end, the draw added
    };
    const Case cases[] = {
        {4, 4, PARTICLE_UNIT_FRAMES, false, 4},
        {3, 7, PARTICLE_UNIT_FRAMES, true, 3},
        {7, 3, PARTICLE_UNIT_FRAMES, true, 3},       // reversed
        {2, 2.5, PARTICLE_UNIT_FRAMES, false, 2},    // less than a frame: no whole number to draw
        {0.5, 1.5, PARTICLE_UNIT_SECONDS, true, 0.5},
    };
    for (const Case& c : cases) {
        Random_SetSeed(0);
        double expected = c.expected;
        // The width is taken without its sign, so a reversed range works like a forward one: 7..3
        // draws from a width of 4 and adds it to the low end 3. Frames draw a whole number,
        // seconds a fraction.
        if (c.draws) {
            expected += c.unit == PARTICLE_UNIT_FRAMES ? Random_NextInt(static_cast<int32_t>(std::fabs(c.b - c.a)))
                                                      : Random_NextDouble(std::fabs(c.b - c.a));
        }
        // The number that follows stands for the generator's state. If the roll drew once too
        // often or too seldom, its own next number would differ from this one.
        const uint32_t after = Random_NextUInt32();
        Random_SetSeed(0);
        EXPECT_DOUBLE_EQ(ParticleTime_Roll(c.a, c.b, c.unit), expected) << c.a << ".." << c.b;
        EXPECT_EQ(Random_NextUInt32(), after) << "draws of " << c.a << ".." << c.b;
    }
}

TEST_F(ParticleSystemTest, EmittersAreReusedCountedAndReportTheirStreamErrors)
{
    const int32_t system = NewSystem();
    EXPECT_EQ(ParticleEmitter_Create(system), 0);
    EXPECT_EQ(ParticleEmitter_Create(system), 1);
    EXPECT_EQ(ParticleEmitter_Create(-3), -1);
    EXPECT_EQ(ParticleEmitter_CountInUse(), 2);
    // The emitter leaves the in-use count at once, but the update below has to run before the test
    // expects index 0 to be handed out again.
    ParticleEmitter_Destroy(system, 0);
    EXPECT_EQ(ParticleEmitter_CountInUse(), 1);
    ParticleSystem_Update(system);  // no particles: draining ends
    EXPECT_EQ(ParticleEmitter_Create(system), 0);
    // Clearing keeps the emitter in use with its defaults.
    ParticleEmitter_SetRegion(system, 0, 1, 2, 3, 4, PARTICLE_REGION_DIAMOND, PARTICLE_DISTRIBUTION_GAUSSIAN);
    // The region and delay are set away from their defaults first, so that the checks after the
    // clear have something to see undone.
    ParticleEmitter_SetDelay(system, 0, 5, 5, PARTICLE_UNIT_FRAMES);
    ParticleEmitter_Clear(system, 0);
    const CParticleEmitter* emitter = Emitter(system, 0);
    EXPECT_EQ(emitter->inUse, 1);
    EXPECT_EQ(emitter->shape, PARTICLE_REGION_RECTANGLE);
    EXPECT_EQ(emitter->xmax, 0.0f);
    EXPECT_EQ(emitter->delay, 0.0);
    EXPECT_EQ(emitter->delayUnit, PARTICLE_UNIT_FRAMES);
    // The stream setter stores on a destroyed emitter too; missing ones are said on the error console.
    ParticleEmitter_Destroy(system, 1);
    ConsoleCapture errors(&ErrorConsole);
    ParticleEmitter_SetStream(system, 1, 3, 2.0f);
    // The set-up emptied the type table and this test made no type, yet the 3 is stored as given:
    // the setter does not require the type to exist.
    EXPECT_EQ(Emitter(system, 1)->type, 3);
    EXPECT_EQ(Emitter(system, 1)->number, 2.0f);
    // The system is looked up before the emitter, so each call reports only the first thing it
    // misses. The captured messages run together with no separator, which the expected text
    // copies.
    ParticleEmitter_SetStream(system + 50, 0, 0, 1.0f);
    ParticleEmitter_SetStream(system, 9, 0, 1.0f);
    EXPECT_EQ(errors.Text(), "part_emitter_stream :: particle system does not exist!"
                             "part_emitter_stream :: specified emitter does not exist");
    ParticleEmitter_DestroyAll(system);
    EXPECT_EQ(ParticleEmitter_CountInUse(), 0);
}

TEST_F(ParticleSystemTest, ASystemFromAnAssetCopiesItsEmittersFromTheLastEntryToTheFirst)
{
    const int32_t type = StillType();
    std::vector<int32_t> emitters;
    // The emitter-asset list starts empty, so asset k gets index k. Its name and its burst number
    // both carry k, which lets the checks below tell the copies apart.
    for (int k = 0; k < 4; ++k) {
        CParticleEmitter settings;
        settings.mode = PARTICLE_EMITTER_BURST;
        settings.number = static_cast<float>(k);
        settings.xmin = settings.xmax = static_cast<float>(10 * k);
        settings.type = type;
        settings.enabled = k != 3 ? 1 : 0;
        emitters.push_back(ParticleTest_AddEmitterAsset(settings, ("em" + std::to_string(k)).c_str()));
    }
    ParticleEmitterAsset_Add(nullptr);  // an empty entry, index 4
    // Read from the back, the list gives 99 (missing), 2, 4 (empty), 1 and 3, so the system ends
    // up with em2, em1 and em3 in that order.
    const int32_t asset = ParticleTest_AddSystemAsset({3, 1, 4, 2, 99}, 1, true, "ps_test");
    const int32_t system = NewSystem();
    ParticleSystem_ApplyAsset(system, asset);
    const CParticleSystem* record = System(system);
    EXPECT_EQ(record->assetIndex, asset);
    EXPECT_EQ(record->oldToNew, 0) << "draw order 1: newest first";
    EXPECT_EQ(record->globalSpace, 1);
    ASSERT_EQ(record->emitterCount, 3) << "the empty and the missing entry are passed over";
    const char* names[] = {"em2", "em1", "em3"};
    const int32_t made[] = {2, 1, 0};  // burst at once, each its number; emitter 3 is disabled
    // Skipping the two letters of the name leaves the asset's index, so "em2" leads back to asset
    // 2. The name check compares pointers, not text, because the copy must hold a string of its
    // own.
    for (int32_t e = 0; e < 3; ++e) {
        EXPECT_STREQ(record->emitters[e]->name, names[e]);
        EXPECT_NE(record->emitters[e]->name, ParticleEmitterAsset_Get(std::stoi(names[e] + 2))->name) << "a copy";
        EXPECT_EQ(record->emitters[e]->count, made[e]) << names[e];
    }
    EXPECT_EQ(ParticleSystem_GetSourceAsset(system), asset);
    EXPECT_EQ(ParticleSystem_FindAsset("ps_test"), asset);
    EXPECT_STREQ(ParticleSystem_GetAssetName(asset), "ps_test");
    EXPECT_FALSE(ParticleSystem_AssetExists(asset + 1));
}

TEST_F(ParticleSystemTest, TheMatrixPlacesLocalPointsByElementOriginPositionAndAngle)
{
    // The reader lambda below captures nothing, so the placement it reports has to live in static
    // storage.
    static ParticleElementPlacement s_element;
    const int32_t system = NewSystem();
    CParticleSystem* record = System(system);
    record->xorigin = 4;
    record->yorigin = 2;
    ParticleSystem_SetPosition(system, 10, 20);
    ParticleSystem_SetAngle(system, 30);
    // Applies the matrix to a point with z = 0 and w = 1: the x and y columns plus the translation
    // in m[12] and m[13].
    const auto map = [&](float x, float y, float* outX, float* outY) {
        const float* m = record->matrix.m;
        *outX = x * m[0] + y * m[4] + m[12];
        *outY = x * m[1] + y * m[5] + m[13];
    };
    struct Case {
        bool element;
        ParticleElementPlacement placement;
    };
    // The first case has no element and so uses scale 1 and the system's 30 degrees alone. The
    // second adds a shift of (100, 50), scales of 2 and 3, and 15 degrees, for 45 in all.
    const Case cases[] = {{false, {}}, {true, {100, 50, 2, 3, 15}}};
    for (const Case& c : cases) {
        s_element = c.placement;
        record->elementId = c.element ? 7 : -1;
        ParticleSystem_SetElementReader([](int32_t id, ParticleElementPlacement* placement) {
            *placement = s_element;
            return id == 7;
        });
        // The matrix is built here from the origin, position, angle and element, so all of them
        // must be set before this call.
        ParticleSystem_Update(system);
        // A particle at local p is drawn at p + position: R(S(p - origin)) + element + position.
        const float px = 30;
        const float py = -5;
        const double sx = c.element ? c.placement.xscale : 1.0;
        const double sy = c.element ? c.placement.yscale : 1.0;
        const double degrees = 30.0 + (c.element ? c.placement.angle : 0.0);
        const double a = degrees * 3.14159265358979323846 / 180.0;
        // With the element, (30, -5) less the origin is (26, -7), scaled to (52, -21). Turned by
        // 45 degrees and shifted, it comes out near (131.92, 18.38).
        const double lx = (px - 4) * sx;
        const double ly = (py - 2) * sy;
        // Counter-clockwise on a screen whose y points down.
        const double ex = lx * std::cos(a) + ly * std::sin(a) + (c.element ? c.placement.x : 0.0) + 10;
        const double ey = -lx * std::sin(a) + ly * std::cos(a) + (c.element ? c.placement.y : 0.0) + 20;
        float x = 0;
        float y = 0;
        // The point goes in with the position already added, as (40, 15), so the matrix must take
        // the position off before it scales and turns, and put it back afterwards.
        map(px + 10, py + 20, &x, &y);
        EXPECT_NEAR(x, ex, 1e-3) << (c.element ? "with" : "without") << " an element";
        EXPECT_NEAR(y, ey, 1e-3) << (c.element ? "with" : "without") << " an element";
    }
}

TEST_F(ParticleSystemTest, AGlobalSpaceSystemSpawnsThroughItsMatrixAndTurnsItsParticles)
{
    const int32_t system = NewSystem();
    const int32_t emitter = ParticleEmitter_Create(system);
    const int32_t type = StillType();
    // Equal ends and no increment or wiggle fix the type's own direction at 10, so whatever is
    // above that in the particle comes from the system.
    ParticleType_SetDirection(type, 10, 10, 0, 0);
    ParticleSystem_SetGlobalSpace(system, true);
    ParticleSystem_SetPosition(system, 50, 60);
    ParticleSystem_SetAngle(system, 90);
    ParticleSystem_Update(system);  // builds the matrix
    // A line region from (2, 0) to (2, 0): one point, mapped to (50, 60) + the turned (2, 0).
    ParticleEmitter_SetRegion(system, emitter, 2, 2, 0, 0, PARTICLE_REGION_RECTANGLE, PARTICLE_DISTRIBUTION_LINEAR);
    ParticleEmitter_Burst(system, emitter, type, 1);
    const CParticle* p = Particles(system, emitter)[0];
    // Turning (2, 0) by 90 degrees counter-clockwise with y pointing down gives (0, -2), hence
    // (50, 58). The direction is 10 + 90 = 100.
    EXPECT_NEAR(p->x, 50.0f, 1e-4);
    EXPECT_NEAR(p->y, 58.0f, 1e-4) << "turned 90 degrees counter-clockwise";
    EXPECT_NEAR(p->direction, 100.0f, 1e-4) << "the system's turn is added";
}

}  // namespace
