// Activation built-ins: notme, instances changed earlier in the step, spaces 0 to 3, region edges, sprite-less region activation, ids across spaces.
#include "Harness/DispatchTestSupport.h"

#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Run/RunInstances.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Calls the activation and deactivation built-ins directly and reads their effect from each
// instance's deactivated flag. Every test makes its instances, passes arguments through Call and
// checks the outcome with Off. Object 0 has a square sprite, so regions are tested against its
// box; object 1 has none and is judged by its position. Instances start in space 0, and the tests
// move them to another space by setting a flag bit.
class ActivationTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        const int32_t sprite = AddSquareSprite();
        AddObject(0, "obj_square", OBJECT_FLAGS_INITIAL, sprite);
        AddObject(1, "obj_plain");
        // Linking comes last, once both definitions exist.
        Object_LinkAll();
    }

    void TearDown() override
    {
        // Activation changes are dropped before the base fixture is torn down, while the instances
        // of the test still belong to it.
        Run_ClearActivationChanges();
        DispatchTest::TearDown();
    }

    // Passes the same instance as self and other and throws the result away, because these tests
    // judge only the flags. The argument vector is a copy, so the built-in has storage it may
    // write to.
    void Call(BuiltinFunction function, CInstance* self, std::vector<RValue> args)
    {
        RValue result = RValue_MakeUndefined();
        function(result, self, self, static_cast<int>(args.size()), args.data());
    }

    static bool Off(const CInstance* instance) { return instance->HasFlag(INSTANCE_FLAG_DEACTIVATED); }
};

TEST_F(ActivationTest, DeactivateAllAndNotme)
{
    CInstance* caller = MakeInstance(0, 0, 1);
    CInstance* another = MakeInstance(5, 5, 1);
    Call(&F_InstanceDeactivateAll, caller, {RValue_MakeBool(true)});
    EXPECT_FALSE(Off(caller));
    EXPECT_TRUE(Off(another));
    // Found again although still in the active list.
    Call(&F_InstanceActivateAll, caller, {});
    EXPECT_FALSE(Off(another));
    // With notme false the caller goes to sleep too.
    Call(&F_InstanceDeactivateAll, caller, {RValue_MakeBool(false)});
    EXPECT_TRUE(Off(caller));
    // An instance made between two calls is met by the second.
    CInstance* late = MakeInstance(9, 9, 1);
    Call(&F_InstanceDeactivateAll, nullptr, {RValue_MakeBool(false)});
    EXPECT_TRUE(Off(late));
}

TEST_F(ActivationTest, SpacesZeroToThree)
{
    // The position in this array is the space number: no flag bit means space 0.
    const uint32_t spaceFlags[] = {0, INSTANCE_FLAG_COLLISION_SPACE_1, INSTANCE_FLAG_COLLISION_SPACE_2};
    for (int32_t space = 0; space <= 3; ++space) {
        std::vector<CInstance*> made;
        for (uint32_t flags : spaceFlags) {
            CInstance* instance = MakeInstance(0, 0, 1);
            instance->instanceFlags |= flags;
            made.push_back(instance);
        }
        Call(&F_InstanceDeactivateAll, nullptr, {RValue_MakeBool(false), RValue_MakeReal(space)});
        for (int32_t i = 0; i < 3; ++i) {
            // Space 3 stands for all of them. In round 1 only instance 1 goes off; in round 3 all
            // three do.
            EXPECT_EQ(Off(made[static_cast<size_t>(i)]), space == 3 || space == i) << "space " << space << " instance " << i;
        }
        Call(&F_InstanceActivateAll, nullptr, {RValue_MakeReal(3)});
        for (CInstance* instance : made) {
            EXPECT_FALSE(Off(instance)) << "space " << space;
            instance->instanceFlags |= INSTANCE_FLAG_DESTROYED;  // out of the next round
        }
    }
}

TEST_F(ActivationTest, ARegionTouchingTheBoxCountsAsInside)
{
    CInstance* square = MakeInstance(100, 100, 0);
    // The box must be current before its right side is read: 84..116 around x 100, so the region
    // below spans x 116..166.
    square->ComputeBoundingBox(false);
    const float right = square->bbox[2];
    for (bool inside : {true, false}) {
        // The region starts at the box's right edge.
        Call(&F_InstanceDeactivateRegion, nullptr,
             {RValue_MakeReal(right), RValue_MakeReal(0), RValue_MakeReal(50), RValue_MakeReal(500),
              RValue_MakeBool(inside), RValue_MakeBool(false)});
        // Touching counts as inside: with inside true the square is switched off, with inside
        // false it is spared.
        EXPECT_EQ(Off(square), inside) << "inside " << inside;
        Call(&F_InstanceActivateAll, nullptr, {RValue_MakeReal(3)});
    }
}

TEST_F(ActivationTest, ActivateRegionDecidesSpritelessInstancesByPosition)
{
    CInstance* plain = MakeInstance(100, 100, 1);
    CInstance* far = MakeInstance(400, 400, 1);
    Call(&F_InstanceDeactivateAll, nullptr, {RValue_MakeBool(false)});
    // The region spans x 100..110 and y 90..100, so the point (100, 100) lies exactly on its
    // corner.
    Call(&F_InstanceActivateRegion, nullptr,
         {RValue_MakeReal(100), RValue_MakeReal(90), RValue_MakeReal(10), RValue_MakeReal(10), RValue_MakeBool(true)});
    EXPECT_FALSE(Off(plain)) << "on the region's edge";
    EXPECT_TRUE(Off(far));
}

TEST_F(ActivationTest, AnIdIsActivatedInAnySpaceAnObjectOnlyInTheCallersSpace)
{
    CInstance* caller = MakeInstance(0, 0, 1);
    CInstance* ui = MakeInstance(0, 0, 0);
    ui->instanceFlags |= INSTANCE_FLAG_COLLISION_SPACE_2;
    ui->Deactivate();
    // Without a space argument the caller's space 0 is searched, which leaves the instance in
    // space 2 asleep.
    Call(&F_InstanceActivateObject, caller, {RValue_MakeReal(0)});
    EXPECT_TRUE(Off(ui));
    Call(&F_InstanceActivateObject, caller, {RValue_MakeReal(0), RValue_MakeReal(2)});
    EXPECT_FALSE(Off(ui));
    ui->Deactivate();
    Call(&F_InstanceActivateObject, caller, {RValue_MakeReal(ui->id)});
    EXPECT_FALSE(Off(ui));
    // Deactivating by object keeps to the space too.
    Call(&F_InstanceDeactivateObject, caller, {RValue_MakeReal(0)});
    EXPECT_FALSE(Off(ui));
    // Target -1 is the caller itself, which can also wake itself again.
    Call(&F_InstanceDeactivateObject, caller, {RValue_MakeReal(-1)});
    EXPECT_TRUE(Off(caller));
    Call(&F_InstanceActivateObject, caller, {RValue_MakeReal(-1)});
    EXPECT_FALSE(Off(caller));
}

}  // namespace
