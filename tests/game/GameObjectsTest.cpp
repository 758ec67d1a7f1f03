// The manager's and the player's events on the game's own data file in process: exits and their codes, slides, scenery, attempts, and walking.
#include "GameRunFixture.h"

#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunInstances.h"
#include "Harness/BuiltinRowCall.h"
#include "game/KVCGame.h"
#include "game/KVCGameAssets.h"
#include "game/KVCGameSupport.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The game's room is square; every position below is relative to it.
constexpr double kRoom = 256.0;
constexpr double kMiddle = kRoom / 2;
// Just past an exit band, and where a slide leaves the player (20 px inside).
constexpr double kPastLow = 10.0;
constexpr double kPastHigh = kRoom - 10.0;
constexpr double kHeldLow = 20.0;
constexpr double kHeldHigh = kRoom - 20.0;
// Scenery beyond this far outside the room is culled at a slide's end.
constexpr double kCullBand = 16.0;

enum Key : uint32_t { kLeft = 37, kUp = 38, kRight = 39, kDown = 40 };

std::vector<SceneryPiece> Shifted(std::vector<SceneryPiece> pieces, double dx, double dy)
{
    for (SceneryPiece& p : pieces) {
        p.x += dx;
        p.y += dy;
    }
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

// The pieces of after that are not in before (both sorted).
std::vector<SceneryPiece> Added(const std::vector<SceneryPiece>& before, const std::vector<SceneryPiece>& after)
{
    std::vector<SceneryPiece> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}

bool Culled(const SceneryPiece& p)
{
    return p.x < -kCullBand || p.y < -kCullBand || p.x > kRoom + kCullBand || p.y > kRoom + kCullBand;
}

class GameManagerTest : public GameRunTest {
protected:
    // The player placed at (x, y), then one manager step.
    void ExitAt(double x, double y) const
    {
        Place(Player(), x, y);
        ManagerStep();
    }
    // The room generated for a seed, moved back to the room's own coordinates.
    std::vector<SceneryPiece> RoomOf(const RValue& seed, double offsetY) const
    {
        const std::vector<SceneryPiece> before = Scenery();
        GenerateRoom(seed, 0, offsetY);
        return Shifted(Added(before, Scenery()), 0, -offsetY);
    }
};

struct ExitCase {
    const char* name;
    double x, y;
    int code;
    double dirX, dirY;
    double heldX, heldY;  // where the slide leaves the player
};

TEST_F(GameManagerTest, ExitsRecordTheFirstMatchingCodeAndSlidesLeaveThePlayerInside)
{
    const ExitCase cases[] = {
        {"right and top at once: right first", kPastHigh, kPastLow, 0, -1, 0, kHeldLow, kHeldLow},
        {"top", kMiddle, kPastLow, 1, 0, 1, kMiddle, kHeldHigh},
        {"left and bottom at once: left first", kPastLow, kPastHigh, 2, 1, 0, kHeldHigh, kHeldHigh},
        {"bottom", kMiddle, kPastHigh, 3, 0, -1, kMiddle, kHeldLow},
    };
    uint64_t packed = 0;
    int32_t recorded = 0;
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExitAt(c.x, c.y);
        packed = (packed << 2) | static_cast<uint64_t>(c.code);
        ++recorded;
        EXPECT_EQ(Number(Manager(), KVC_VAR_STATE), 1.0);
        EXPECT_EQ(Number(Manager(), KVC_VAR_TRANS_DIR_X), c.dirX);
        EXPECT_EQ(Number(Manager(), KVC_VAR_TRANS_DIR_Y), c.dirY);
        EXPECT_EQ(Number(Manager(), KVC_VAR_SEQUENCE_STEP), recorded);
        EXPECT_EQ(SequenceByte(recorded - 1), c.code);
        RValue hash = Variable(Manager(), KVC_VAR_SEQUENCE_HASH);
        EXPECT_EQ(hash.Kind(), static_cast<uint32_t>(KIND_INT64));
        EXPECT_EQ(static_cast<uint64_t>(hash.i64), packed);
        // A room's side at 4 pixels a step.
        EXPECT_EQ(FinishSlide(), static_cast<int>(kRoom / 4));
        EXPECT_EQ(BuiltIn(Player(), KVC_VAR_X), c.heldX);
        EXPECT_EQ(BuiltIn(Player(), KVC_VAR_Y), c.heldY);
        // 20 pixels inside lies within the opposite exit's band of 16: the next step records nothing.
        ManagerStep();
        EXPECT_EQ(Number(Manager(), KVC_VAR_STATE), 0.0);
        EXPECT_EQ(Number(Manager(), KVC_VAR_SEQUENCE_STEP), recorded);
    }
    ExitAt(kMiddle, kMiddle);
    EXPECT_EQ(Number(Manager(), KVC_VAR_STATE), 0.0) << "inside the room nothing is recorded";
    EXPECT_EQ(m_errors->Errors(), std::vector<std::string>{});
}

TEST_F(GameManagerTest, ASlideCullsTheOldRoomAndKeepsTheNewOne)
{
    struct SlideCase {
        const char* name;
        double x, y;
        double offsetX, offsetY;  // where the next room is placed
    };
    const SlideCase cases[] = {
        {"right", kPastHigh, kMiddle, kRoom, 0},
        {"top: the next room lies above and the world slides down", kMiddle, kPastLow, 0, -kRoom},
        {"left", kPastLow, kMiddle, -kRoom, 0},
        {"bottom", kMiddle, kPastHigh, 0, kRoom},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SceneryPiece> old = Scenery();
        ASSERT_FALSE(old.empty());
        ExitAt(c.x, c.y);
        const std::vector<SceneryPiece> next = Added(old, Scenery());
        ASSERT_GE(next.size(), 4u);
        ASSERT_LE(next.size(), 8u);
        for (const SceneryPiece& p : next) {
            EXPECT_TRUE(p.object == KVC_OBJECT_SCENERY_A || p.object == KVC_OBJECT_SCENERY_B);
            EXPECT_GE(p.x - c.offsetX, 16.0);
            EXPECT_LE(p.x - c.offsetX, kRoom - 16);
            EXPECT_GE(p.y - c.offsetY, 16.0);
            EXPECT_LE(p.y - c.offsetY, kRoom - 16);
        }
        // One slide step moves every piece 4 pixels against the next room's side.
        const std::vector<SceneryPiece> atExit = Scenery();
        ManagerStep();
        const double stepX = c.offsetX == 0 ? 0 : (c.offsetX > 0 ? -4 : 4);
        const double stepY = c.offsetY == 0 ? 0 : (c.offsetY > 0 ? -4 : 4);
        EXPECT_EQ(Scenery(), Shifted(atExit, stepX, stepY));
        FinishSlide();
        std::vector<SceneryPiece> expected;
        for (const SceneryPiece& p : Shifted(old, -c.offsetX, -c.offsetY)) {
            if (!Culled(p)) {
                expected.push_back(p);
            }
        }
        for (const SceneryPiece& p : Shifted(next, -c.offsetX, -c.offsetY)) {
            EXPECT_FALSE(Culled(p));
            expected.push_back(p);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Scenery(), expected);
        EXPECT_EQ(Number(Manager(), KVC_VAR_BG_X), 0.0);
        EXPECT_EQ(Number(Manager(), KVC_VAR_BG_Y), 0.0);
    }
}

TEST_F(GameManagerTest, TheSamePathGivesTheSameSceneryAndDistantSeedsDiffer)
{
    // The first room was made from code 0; a failed attempt's reset brings it back.
    const std::vector<SceneryPiece> first = Scenery();
    EXPECT_EQ(RoomOf(RValue_MakeInt64(0), 4 * kRoom), first);
    EXPECT_EQ(RoomOf(RValue_MakeReal(0), 8 * kRoom), first);
    // A path reached by walking and by calling directly.
    const std::vector<SceneryPiece> beforeExit = Scenery();
    ExitAt(kMiddle, kPastLow);
    const std::vector<SceneryPiece> walked = Shifted(Added(beforeExit, Scenery()), 0, kRoom);
    EXPECT_EQ(RoomOf(RValue_MakeInt64(1), 12 * kRoom), walked);
    EXPECT_NE(walked, first);

    struct SeedPair {
        const char* name;
        int64_t a, b;
    };
    const SeedPair pairs[] = {
        {"products below -2^31", -100000000, -200000000},
        {"products near 2^63", std::numeric_limits<int64_t>::max() / 77 - 100000000,
         std::numeric_limits<int64_t>::max() / 77 - 200000000},
        {"products that wrap", std::numeric_limits<int64_t>::max() / 7, std::numeric_limits<int64_t>::max() / 5},
    };
    double offset = 16 * kRoom;
    for (const SeedPair& p : pairs) {
        SCOPED_TRACE(p.name);
        const std::vector<SceneryPiece> a = RoomOf(RValue_MakeInt64(p.a), offset);
        const std::vector<SceneryPiece> again = RoomOf(RValue_MakeInt64(p.a), offset + 4 * kRoom);
        const std::vector<SceneryPiece> b = RoomOf(RValue_MakeInt64(p.b), offset + 8 * kRoom);
        EXPECT_EQ(a, again);
        EXPECT_NE(a, b);
        offset += 12 * kRoom;
    }
    EXPECT_EQ(m_errors->Errors(), std::vector<std::string>{});
}

TEST_F(GameManagerTest, AFailedAttemptEndsInTheOldBufferAndTheNextStartsANewOne)
{
    const std::vector<SceneryPiece> first = Scenery();
    // 31 codes that are not the winning path's first 31 (all right exits).
    for (int k = 0; k < 31; ++k) {
        ExitAt(kPastHigh, kMiddle);
        FinishSlide();
    }
    ASSERT_EQ(Number(Manager(), KVC_VAR_SEQUENCE_STEP), 31.0);
    EXPECT_EQ(SequenceByte(30), 0.0);
    const RValue fullAt = Builtin_CallRow("buffer_tell", {Variable(Manager(), KVC_VAR_SEQUENCE_BUFFER)}, Manager(),
                                          Manager());
    EXPECT_EQ(RValue_ToReal(&fullAt), 31.0);
    // The 32nd code (a left exit) goes to the old buffer's last byte before the test fails.
    const std::vector<SceneryPiece> before = Scenery();
    ExitAt(kPastLow, kMiddle);
    EXPECT_FALSE(Flag(Manager(), KVC_VAR_SOLVED));
    EXPECT_EQ(Number(Manager(), KVC_VAR_SEQUENCE_STEP), 0.0);
    const RValue hash = Variable(Manager(), KVC_VAR_SEQUENCE_HASH);
    EXPECT_EQ(hash.Kind(), static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(hash.real, 0.0);
    // The old buffer stood at its end; the new one is empty (its index may be the old one's again).
    const RValue position = Builtin_CallRow("buffer_tell", {Variable(Manager(), KVC_VAR_SEQUENCE_BUFFER)}, Manager(),
                                            Manager());
    EXPECT_EQ(RValue_ToReal(&position), 0.0);
    // The slide still starts, towards the first room's scenery again.
    EXPECT_EQ(Number(Manager(), KVC_VAR_STATE), 1.0);
    EXPECT_EQ(Shifted(Added(before, Scenery()), kRoom, 0), first);
    FinishSlide();
    ExitAt(kMiddle, kPastHigh);
    EXPECT_EQ(Number(Manager(), KVC_VAR_SEQUENCE_STEP), 1.0);
    EXPECT_EQ(SequenceByte(0), 3.0);
    EXPECT_EQ(SequenceByte(1), 0.0);
    EXPECT_EQ(m_errors->Errors(), std::vector<std::string>{});
}

TEST_F(GameManagerTest, NothingIsRecordedWithoutAPlayerOrOnceSolved)
{
    SetVariable(Manager(), KVC_VAR_SOLVED, RValue_MakeBool(true));
    ExitAt(kPastHigh, kMiddle);
    EXPECT_EQ(Number(Manager(), KVC_VAR_STATE), 0.0);
    EXPECT_EQ(Number(Manager(), KVC_VAR_SEQUENCE_STEP), 0.0);

    SetVariable(Manager(), KVC_VAR_SOLVED, RValue_MakeBool(false));
    KVC_InstanceDestroy(Player(), Player(), 0, nullptr);
    ManagerStep();
    EXPECT_EQ(Number(Manager(), KVC_VAR_STATE), 0.0);
    EXPECT_EQ(Number(Manager(), KVC_VAR_SEQUENCE_STEP), 0.0);
    EXPECT_EQ(m_errors->Errors(), std::vector<std::string>{});
}

// ---- The player ----

class GamePlayerTest : public GameRunTest {
protected:
    struct Look {
        double dx, dy;
        int32_t sprite;
        double imageSpeed;
    };
    // One player step with the keys held; how it moved and looks.
    Look StepWith(std::initializer_list<uint32_t> keys) const
    {
        for (uint32_t key : keys) {
            HoldKey(key, true);
        }
        const double x = BuiltIn(Player(), KVC_VAR_X);
        const double y = BuiltIn(Player(), KVC_VAR_Y);
        PlayerStep();
        for (uint32_t key : keys) {
            HoldKey(key, false);
        }
        return {BuiltIn(Player(), KVC_VAR_X) - x, BuiltIn(Player(), KVC_VAR_Y) - y,
                static_cast<int32_t>(BuiltIn(Player(), KVC_VAR_SPRITE_INDEX)),
                BuiltIn(Player(), KVC_VAR_IMAGE_SPEED)};
    }
    // An instance of the manager's object that ran no events: it has none of the game's variables.
    static CInstance* BareManager()
    {
        auto* bare = new CInstance(0, 0, Room_NextInstanceId(), KVC_OBJECT_MANAGER, true);
        Run_CurrentRoom->AddInstance(bare);
        return bare;
    }
};

TEST_F(GamePlayerTest, KeysWalkTwoPixelsAStepAndPickTheSpriteHorizontalLast)
{
    EXPECT_EQ(Number(Player(), KVC_VAR_MOVE_SPEED), 2.0);
    EXPECT_EQ(BuiltIn(Player(), KVC_VAR_SPRITE_INDEX), KVC_SPRITE_WALK_DOWN);
    EXPECT_EQ(BuiltIn(Player(), KVC_VAR_IMAGE_SPEED), 0.0);
    struct WalkCase {
        const char* name;
        std::initializer_list<uint32_t> keys;
        Look look;
    };
    const WalkCase cases[] = {
        {"right and down", {kRight, kDown}, {2, 2, KVC_SPRITE_WALK_RIGHT, 1}},
        {"left and up", {kLeft, kUp}, {-2, -2, KVC_SPRITE_WALK_LEFT, 1}},
        {"down", {kDown}, {0, 2, KVC_SPRITE_WALK_DOWN, 1}},
        {"up", {kUp}, {0, -2, KVC_SPRITE_WALK_UP, 1}},
        {"up and down cancel, left walks", {kUp, kDown, kLeft}, {-2, 0, KVC_SPRITE_WALK_LEFT, 1}},
        {"left and right cancel: standing keeps the last sprite", {kLeft, kRight}, {0, 0, KVC_SPRITE_WALK_LEFT, 0}},
        {"up, then no key", {kUp}, {0, -2, KVC_SPRITE_WALK_UP, 1}},
        {"no key keeps the up sprite", {}, {0, 0, KVC_SPRITE_WALK_UP, 0}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetBuiltIn(Player(), KVC_VAR_IMAGE_INDEX, 1);
        const Look look = StepWith(c.keys);
        EXPECT_EQ(look.dx, c.look.dx);
        EXPECT_EQ(look.dy, c.look.dy);
        EXPECT_EQ(look.sprite, c.look.sprite);
        EXPECT_EQ(look.imageSpeed, c.look.imageSpeed);
        if (c.look.imageSpeed == 0) {
            EXPECT_EQ(BuiltIn(Player(), KVC_VAR_IMAGE_INDEX), 0.0) << "standing shows frame 0";
        }
    }
    EXPECT_EQ(m_errors->Errors(), std::vector<std::string>{});
}

TEST_F(GamePlayerTest, OnlyASlidingOrSolvedManagerHoldsThePlayer)
{
    struct HoldCase {
        const char* name;
        bool bare;                // a manager without the game's variables in place of the real one
        KVCVariable variable;     // set on it before the step (KVC_VAR_COUNT: none)
        RValue value;
        bool held;
    };
    const HoldCase cases[] = {
        {"playing", false, KVC_VAR_STATE, RValue_MakeInt64(0), false},
        {"sliding", false, KVC_VAR_STATE, RValue_MakeInt64(1), true},
        {"solved", false, KVC_VAR_SOLVED, RValue_MakeBool(true), true},
        {"a manager without state or solved", true, KVC_VAR_COUNT, RValue_MakeUndefined(), false},
        {"a bare manager sliding", true, KVC_VAR_STATE, RValue_MakeInt64(1), true},
        {"a bare manager solved", true, KVC_VAR_SOLVED, RValue_MakeBool(true), true},
        {"a bare manager playing", true, KVC_VAR_STATE, RValue_MakeReal(0), false},
    };
    CInstance* real = Manager();
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* manager = real;
        if (c.bare) {
            if (real != nullptr) {
                KVC_InstanceDestroy(real, real, 0, nullptr);
                real = nullptr;
            }
            manager = BareManager();
        }
        if (c.variable != KVC_VAR_COUNT) {
            SetVariable(manager, c.variable, c.value);
        }
        const Look look = StepWith({kRight});
        EXPECT_EQ(look.dx, c.held ? 0.0 : 2.0);
        EXPECT_EQ(look.sprite, c.held ? KVC_SPRITE_WALK_DOWN : KVC_SPRITE_WALK_RIGHT);
        // Back to the start for the next case.
        SetBuiltIn(Player(), KVC_VAR_SPRITE_INDEX, KVC_SPRITE_WALK_DOWN);
        if (manager != real) {
            KVC_InstanceDestroy(manager, manager, 0, nullptr);
        } else {
            SetVariable(real, KVC_VAR_STATE, RValue_MakeInt64(0));
            SetVariable(real, KVC_VAR_SOLVED, RValue_MakeBool(false));
        }
    }
    // No manager at all: the player still walks.
    const Look alone = StepWith({kLeft});
    EXPECT_EQ(alone.dx, -2.0);
    EXPECT_EQ(m_errors->Errors(), std::vector<std::string>{});
}

}  // namespace
