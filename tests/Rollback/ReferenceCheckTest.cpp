// The instance reference check: the warnings for references a rollback state would lose, named by their variable, each shared or self-holding value walked once.
#include "GameStateTest.h"

#include "Harness/ConsoleCapture.h"
#include "multiplayer/RollbackGameState.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The cases plant references in the variables of instances made through the GameStateTest helpers,
// then compare the console lines that Check prints with texts built by Warning. Check hands the
// whole managed list to one ReferenceCheck but walks just the persistent instances, so flags and
// variables must be in place before it is called. Where several warnings are expected, both lists
// are sorted first: the order of the walk stays open, while a repeated warning still fails the
// comparison.
constexpr uint32_t kDsMapTag = 0x02000002;
constexpr int32_t kOtherRoomInstance = 123456;

std::string Warning(const char* variable)
{
    return std::string("Warning! Object referenced in variable '") + variable +
           "' does not exist in the current room. Likely caused by creating the object in a different room. This "
           "reference will be replaced with 'undefined' in Rollback state.\n";
}

class ReferenceCheckTest : public GameStateTest {
protected:
    // The warnings of a check over the persistent managed instances, as the session runs it.
    std::vector<std::string> Check()
    {
        // The capture must be alive before the walk starts, because the warnings are read back
        // from ErrorConsole.
        ConsoleCapture console(&ErrorConsole);
        const std::vector<CInstance*> managed = Rollback_CollectManagedInstances();
        // The checker gets every managed instance, not just the persistent ones walked below: a
        // reference to a managed instance that is not persistent is not lost.
        Rollback::ReferenceCheck check(managed);
        for (CInstance* instance : managed) {
            if (instance->HasFlag(INSTANCE_FLAG_PERSISTENT)) {
                check.CheckObject(instance);
            }
        }
        return console.Lines();
    }

    CInstance* Persistent(int32_t object)
    {
        CInstance* instance = Make(object);
        instance->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
        return instance;
    }
};

TEST_F(ReferenceCheckTest, ALostReferenceIsNamedByTheVariableArrayOrStructMemberThatHoldsIt)
{
    CInstance* keeper = Persistent(kPlayerObject);
    KVObjectBase* self = Instance_AsObject(keeper);
    Set(self, "check_direct", RValue_MakeRef(INSTANCE_REF_TAG, kOtherRoomInstance));
    // The number at index 0 must stay silent. The reference at index 1 is reported under the
    // variable that holds the array, without its index.
    RValue list = NewArray({RValue_MakeReal(1), RValue_MakeRef(INSTANCE_REF_TAG, kOtherRoomInstance)});
    Set(self, "check_list", list);
    KVObjectBase* info = NewStruct();
    Set(info, "check_member", RValue_MakeRef(INSTANCE_REF_TAG, kOtherRoomInstance));
    SetObject(self, "check_info", info);
    std::vector<std::string> warnings = Check();
    std::sort(warnings.begin(), warnings.end());
    std::vector<std::string> expected = {Warning("check_direct"), Warning("check_list"), Warning("check_member")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warnings, expected);
}

TEST_F(ReferenceCheckTest, SharedAndSelfHoldingValuesAreWalkedOnce)
{
    CInstance* keeper = Persistent(kPlayerObject);
    KVObjectBase* self = Instance_AsObject(keeper);
    KVObjectBase* shared = NewStruct();
    Set(shared, "check_lost", RValue_MakeRef(INSTANCE_REF_TAG, kOtherRoomInstance));
    // The struct is a member of itself, so a walk that did not remember visited structs would not
    // end here.
    SetObject(shared, "check_again", shared);
    SetObject(self, "check_one", shared);
    // This is the second route to the same struct. Walking it once per route would print the
    // check_lost warning twice.
    SetObject(self, "check_two", shared);
    RValue loop = NewArray({RValue_MakeRef(INSTANCE_REF_TAG, kOtherRoomInstance)});
    RefArray_EnsureIndex(loop.arr, &loop, nullptr, 1);
    self->AddValue("check_loop", &loop);
    // The local value is given up before the check, which must still reach the array through
    // check_loop.
    RValue_Free(&loop);
    std::vector<std::string> warnings = Check();
    std::sort(warnings.begin(), warnings.end());
    std::vector<std::string> expected = {Warning("check_lost"), Warning("check_loop")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warnings, expected);
}

TEST_F(ReferenceCheckTest, ManagedInstancesHandlesAndUncheckedInstancesPrintNothing)
{
    CInstance* keeper = Persistent(kPlayerObject);
    // Without the persistent flag this instance is not walked, yet it is in the managed list, so
    // check_managed below resolves.
    CInstance* other = Make(kBulletObject);
    CInstance* plain = Make(kPlayerObject);  // not persistent: not checked
    CInstance* wall = Make(kWallObject);
    KVObjectBase* self = Instance_AsObject(keeper);
    Set(self, "check_managed", RValue_MakeRef(INSTANCE_REF_TAG, other->id));
    // A negative id stands for no instance at all, so there is nothing to lose.
    Set(self, "check_noone", RValue_MakeRef(INSTANCE_REF_TAG, -4));
    // A handle keeps its tag in a state: nothing is lost.
    Set(self, "check_map", RValue_MakeRef(kDsMapTag, 3));
    // An instance held as an object is only named, never walked.
    Set(Instance_AsObject(wall), "check_far", RValue_MakeRef(INSTANCE_REF_TAG, kOtherRoomInstance));
    SetObject(self, "check_wall", Instance_AsObject(wall));
    Set(Instance_AsObject(plain), "check_far", RValue_MakeRef(INSTANCE_REF_TAG, kOtherRoomInstance));
    EXPECT_EQ(Check(), std::vector<std::string>{});
}

}  // namespace
