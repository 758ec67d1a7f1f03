// The managed checks while a rollback game exists: writes into managed instances refused under the managed-object lock, references to unmanaged instances refused, and managed instances not made under the lock.
#include "GameStateTest.h"

#include "Files/Room/CRoom.h"
#include "Files/Room/RoomServices.h"
#include "Harness/ScriptErrorCapture.h"
#include "multiplayer/RollbackState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks what a running rollback game forbids around managed instances, using objects the fixture
// treats as managed (player, bullet) and unmanaged (wall). Three globals steer the checks: a
// switch, a lock depth and the reason that ends the lock's error messages. Lock sets them
// together, Write then tries a variable write and returns both its result and the errors raised.
// Refusing writes and reporting new managed instances need the switch and the lock, while the
// reference check needs the switch alone.
constexpr const char* kReason = "Managed object can't be changed during the draw event";
// A reference tag of another kind of resource (a sprite asset).
constexpr uint32_t kSpriteRefTag = 0x01000001;

class ManagedWriteTest : public GameStateTest {
protected:
    void SetUp() override
    {
        GameStateTest::SetUp();
        // Kept unchanged for TearDown; the copy below differs in one hook, so the other room
        // services go on as the base fixture set them.
        m_rooms = Room_GetServiceHooks();
        RoomServiceHooks hooks = m_rooms;
        // Connects the room code to the rollback lock, so that creating an instance in a room can
        // ask about it.
        hooks.managedObjectLocked = &Rollback_ManagedObjectLocked;
        Room_SetServiceHooks(hooks);
    }
    void TearDown() override
    {
        // These globals outlive the fixture, so a lock left on would reach into later tests. They
        // are cleared and the hooks restored before the base fixture is taken down.
        Rollback_ManagedChecksOn = false;
        Rollback_ManagedLockDepth = 0;
        Rollback_ManagedLockReason = "";
        Room_SetServiceHooks(m_rooms);
        GameStateTest::TearDown();
    }
    static void Lock(bool checks, int32_t depth)
    {
        Rollback_ManagedChecksOn = checks;
        Rollback_ManagedLockDepth = depth;
        // The reason is set only while the lock is held; a depth of 0 leaves it empty.
        Rollback_ManagedLockReason = depth > 0 ? kReason : "";
    }
    // Variable_SetValue of a number; whether it stored and what it raised.
    static std::pair<bool, std::vector<std::string>> Write(CInstance* instance, const char* name, RValue value)
    {
        // The capture must exist before the write, since the errors are raised during it.
        ScriptErrorCapture errors;
        const bool stored = Variable_SetValue(Instance_AsObject(instance), VarId(name), ARRAY_NO_INDEX, &value);
        return {stored, errors.Errors()};
    }

    RoomServiceHooks m_rooms;
};

TEST_F(ManagedWriteTest, ManagedInstancesAreReadOnlyUnderTheLock)
{
    CInstance* player = Make(kPlayerObject);
    CInstance* wall = Make(kWallObject);
    const std::string refused =
        std::string("Writing to variable 'hp' in managed object 'obj_player' which is read-only. ") + kReason;
    // The switch comes first: with it off, a depth of 1 refuses nothing. With it on, a depth of 1
    // or 2 refuses alike, so the depth acts as a nesting count.
    const struct {
        const char* name;
        bool checks;
        int32_t depth;
        bool managedTarget;
        bool stored;
        std::vector<std::string> errors;
    } cases[] = {
        {"no game: the lock is not looked at", false, 1, true, true, {}},
        {"a game without the lock", true, 0, true, true, {}},
        {"under the lock", true, 1, true, false, {refused}},
        {"under the lock twice", true, 2, true, false, {refused}},
        {"an unmanaged instance under the lock", true, 1, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* target = c.managedTarget ? player : wall;
        // A known start value tells the outcomes apart: a refused write leaves 1 and a stored one
        // gives 7.
        SetNumber(Instance_AsObject(target), "hp", 1.0);
        Lock(c.checks, c.depth);
        const auto [stored, errors] = Write(target, "hp", RValue_MakeReal(7.0));
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(Number(Instance_AsObject(target), "hp"), c.stored ? 7.0 : 1.0);
    }
    // Built-in variables are refused the same way.
    Lock(true, 1);
    // Read before the attempt, so the last check compares with the real position and not with an
    // assumed one.
    const float x = player->x;
    const auto [stored, errors] = Write(player, "x", RValue_MakeReal(40.0));
    EXPECT_FALSE(stored);
    EXPECT_EQ(errors, std::vector<std::string>{std::string("Writing to variable 'x' in managed object 'obj_player' "
                                                           "which is read-only. ") + kReason});
    EXPECT_EQ(player->x, x);
}

TEST_F(ManagedWriteTest, OnlyInstanceReferencesToUnmanagedInstancesAreRefused)
{
    CInstance* player = Make(kPlayerObject);
    CInstance* bullet = Make(kBulletObject);
    CInstance* wall = Make(kWallObject);
    // Depth 0 keeps the write lock out of the way, so a refusal here comes from the reference
    // check.
    Lock(true, 0);
    // A refusal needs a managed holder, the instance tag and a live unmanaged target. The asset
    // case carries the same number as the wall's id and is stored because its tag differs; noone
    // and an id without an instance are stored too.
    const struct {
        const char* name;
        RValue value;
        CInstance* holder;
        bool stored;
    } cases[] = {
        {"an unmanaged instance", RValue_MakeRef(INSTANCE_REF_TAG, wall->id), player, false},
        {"a managed instance", RValue_MakeRef(INSTANCE_REF_TAG, bullet->id), player, true},
        {"noone", RValue_MakeRef(INSTANCE_REF_TAG, -4), player, true},
        {"an instance that is gone", RValue_MakeRef(INSTANCE_REF_TAG, kLoadedIdBase + 999), player, true},
        {"an asset", RValue_MakeRef(kSpriteRefTag, wall->id), player, true},
        {"held by an unmanaged instance", RValue_MakeRef(INSTANCE_REF_TAG, wall->id), wall, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable exists with 0 beforehand, so a refused write can be seen to have left it
        // alone.
        Instance_AsObject(c.holder)->AddReal("target", 0.0);
        const auto [stored, errors] = Write(c.holder, "target", c.value);
        EXPECT_EQ(stored, c.stored);
        if (c.stored) {
            EXPECT_EQ(errors, std::vector<std::string>{});
            EXPECT_EQ(Get(Instance_AsObject(c.holder), "target")->i64, c.value.i64);
        } else {
            EXPECT_EQ(errors, std::vector<std::string>{"Writing reference to unmanaged object 'obj_wall' to variable "
                                                       "'target' in managed object 'obj_player'."});
            EXPECT_EQ(Number(Instance_AsObject(c.holder), "target"), 0.0);
        }
    }
}

TEST_F(ManagedWriteTest, ManagedInstancesMadeUnderTheLockAreReported)
{
    Lock(true, 1);
    for (int32_t object : {kPlayerObject, kWallObject}) {
        SCOPED_TRACE(object);
        ScriptErrorCapture errors;
        // The lock does not stop the creation: both objects return an instance, and the managed
        // one raises an error as well.
        CInstance* made = m_room->CreateInstanceAtDepth(0.0f, 0.0f, 0, object);
        ASSERT_NE(made, nullptr) << "the instance has been made all the same";
        m_testRoom.Own(made);
        EXPECT_EQ(errors.Errors(),
                  object == kPlayerObject
                      ? std::vector<std::string>{std::string("Unable to create managed object during draw or destroy "
                                                             "event and before the rollback start event. ") +
                                                 kReason}
                      : std::vector<std::string>{});
    }
}

}  // namespace
