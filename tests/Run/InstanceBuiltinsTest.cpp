// The instance built-ins: targets of every form against exists, find, number, nearest and destroy; creation results; copies; destroy forms; counts of changed instances; id_get.
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/Run_Command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls the instance built-ins directly with hand-made argument arrays and checks the returned
// value, the instance flags and the noted events. The fixture sets up m_a of object 0, m_b of its
// child object 1 and a deactivated instance of object 0. Call passes m_a as self and m_b as other,
// so targets -1 and -2 lead to them. Results that name an instance come back as references: RefId
// checks the tag in the upper 32 bits and returns the lower 32 as a signed id, so noone reads as
// -4.
int32_t RefId(const RValue& value)
{
    EXPECT_EQ(value.Kind(), KIND_REF);
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32), INSTANCE_REF_TAG);
    return static_cast<int32_t>(static_cast<uint32_t>(value.i64));
}

class InstanceBuiltinsTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Room_ResetDestroyedCount();
        m_parent = AddObject(0, "obj_parent");
        m_child = AddObject(1, "obj_child", OBJECT_FLAGS_INITIAL, -1, m_parent);
        AddObject(2, "obj_lone");
        // Linked once all three objects exist, since the tests count m_b under object 0 through
        // its parent.
        Object_LinkAll();
        m_a = Made(10, 0, 0);
        m_b = Made(20, 0, 1);
        m_off = Made(0, 0, 0);
        // Only the flag is set, with no deactivation call, so the lookups have to leave this
        // instance out by its flag: object 0 then counts 2 instances, not 3.
        m_off->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    }

    void TearDown() override
    {
        // The count lives outside the fixture and DestroyForms leaves it at 3, so it is cleared
        // for whatever runs next.
        Room_ResetDestroyedCount();
        DispatchTest::TearDown();
    }

    CInstance* Made(float x, float y, int32_t objectIndex)
    {
        CInstance* instance = MakeInstance(x, y, objectIndex);
        // Clean-up events run only for instances whose creation is done, and DestroyForms expects
        // one.
        instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
        return instance;
    }

    RValue Call(BuiltinFunction function, std::vector<RValue> args)
    {
        RValue result = RValue_MakeUndefined();
        // The vector was taken by value, so data() gives the built-in a writable array without
        // touching the caller's.
        function(result, m_a, m_b, static_cast<int>(args.size()), args.data());
        return result;
    }

    CObject* m_parent = nullptr;
    CObject* m_child = nullptr;
    CInstance* m_a = nullptr;  // self, object 0
    CInstance* m_b = nullptr;  // other, object 1 (a child of 0)
    CInstance* m_off = nullptr;  // deactivated, object 0
};

TEST_F(InstanceBuiltinsTest, TargetsOfEveryForm)
{
    RValue instanceValue = RValue_MakeUndefined();
    RValue_SetObject(&instanceValue, Instance_AsObject(m_b));
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    struct Case {
        const char* what;
        RValue target;
        int32_t number;  // -1: instance_number is not asked (values it reads as other numbers)
        int32_t first;  // id of instance_find(target, 0), -4 for noone
    };
    // Negative numbers are keywords, 0 to 2 are objects of this fixture and large numbers are
    // instance ids. "All" gives 2 because m_off does not count, and object 0 gives 2 because m_b
    // belongs to its child.
    const Case cases[] = {
        {"self", RValue_MakeReal(-1), 1, m_a->id},
        {"other", RValue_MakeReal(-2), 1, m_b->id},
        {"all", RValue_MakeReal(-3), 2, m_a->id},
        {"noone", RValue_MakeReal(-4), 0, -4},
        {"object with a descendant", RValue_MakeReal(0), 2, m_a->id},
        {"descendant", RValue_MakeReal(1), 1, m_b->id},
        {"object without instances", RValue_MakeReal(2), 0, -4},
        {"missing object", RValue_MakeReal(99), 0, -4},
        {"id", RValue_MakeReal(m_b->id), 1, m_b->id},
        {"id of a deactivated instance", RValue_MakeReal(m_off->id), 0, -4},
        {"instance reference", RValue_MakeRef(INSTANCE_REF_TAG, m_a->id), 1, m_a->id},
        {"object reference", RValue_MakeRef(0x01000000, 1), 1, m_b->id},
        {"instance value", instanceValue, -1, m_b->id},
    };
    for (const Case& c : cases) {
        // The expected answer is derived from the find column, so exists and find have to agree on
        // every target, including the instance value that the number and find checks skip.
        EXPECT_EQ(Call(&F_InstanceExists, {c.target}).real, c.first != -4 ? 1.0 : 0.0) << c.what;
        if (c.number >= 0) {
            EXPECT_EQ(Call(&F_InstanceNumber, {c.target}).real, c.number) << c.what;
            EXPECT_EQ(RefId(Call(&F_InstanceFind, {c.target, RValue_MakeReal(0)})), c.first) << c.what;
        }
    }
    // Values that name nothing.
    for (const RValue& nothing : {RValue_MakeUndefined(), array, RValue_MakeRef(0x01000003, 0)}) {
        // The plain number 0 would name object 0, which has instances, so the last value can only
        // fail by its tag.
        EXPECT_EQ(Call(&F_InstanceExists, {nothing}).real, 0.0);
    }
    // Past the end and negative positions.
    EXPECT_EQ(RefId(Call(&F_InstanceFind, {RValue_MakeReal(0), RValue_MakeReal(2)})), -4);
    // Object 0 has matches at positions 0 and 1 alone, so both 2 and -1 give noone instead of
    // wrapping round or clamping.
    EXPECT_EQ(RefId(Call(&F_InstanceFind, {RValue_MakeReal(0), RValue_MakeReal(-1)})), -4);
    EXPECT_EQ(RefId(Call(&F_InstanceFind, {RValue_MakeReal(0), RValue_MakeReal(1)})), m_b->id);
    RValue_Free(&instanceValue);
    RValue_Free(&array);
}

TEST_F(InstanceBuiltinsTest, NearestAndFurthest)
{
    CInstance* tie = Made(30, 0, 0);  // as far from 20 as m_a, met later
    struct Case {
        BuiltinFunction function;
        float x;
        int32_t target;
        int32_t expected;
    };
    // From x = 20 the distances are 10 to m_a, 0 to m_b and 10 to tie; from 100 they are 90, 80
    // and 70. The deactivated instance at 0 would be the furthest in both cases if it counted.
    const Case cases[] = {
        {&F_InstanceNearest, 20, -3, m_b->id},
        {&F_InstanceNearest, 20, 0, m_b->id},
        {&F_InstanceNearest, 15, 2, -4},
        {&F_InstanceNearest, 20, m_b->id, -4},  // ids find nothing
        {&F_InstanceFurthest, 20, -3, m_a->id},  // the first of the tie with tie
        {&F_InstanceFurthest, 100, 0, m_a->id},
        {&F_InstanceNearest, -5, -1, -4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RefId(Call(c.function, {RValue_MakeReal(c.x), RValue_MakeReal(0), RValue_MakeReal(c.target)})),
                  c.expected)
            << c.x << " " << c.target;
    }
    // Guards the tie cases: with equal ids they could not tell the first instance met from the
    // later one.
    EXPECT_NE(tie->id, m_a->id);
}

TEST_F(InstanceBuiltinsTest, ChangedInstancesCountForTheirNewObject)
{
    // False runs no events, so the test is about counting alone.
    Command_ChangeInstance(m_a, 2, false);
    EXPECT_EQ(Command_InstanceNumber(2), 1);
    EXPECT_EQ(Command_InstanceNumber(0), 1);  // the child's instance only
    Run_ClearObjectChanges();
}

TEST_F(InstanceBuiltinsTest, CreationResultsAndTheStructArgument)
{
    // Recording mode collects errors and lets the call go on, so what a built-in returns after an
    // error can be checked too.
    ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
    const RValue xy[] = {RValue_MakeReal(1), RValue_MakeReal(2)};
    RValue made = Call(&F_InstanceCreateDepth, {xy[0], xy[1], RValue_MakeReal(5), RValue_MakeReal(2)});
    CInstance* instance = Instance_Find(RefId(made));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->objectIndex, 2);
    // A missing object gives -1 but a missing layer gives -4, so a caller cannot test for one
    // failure value only.
    EXPECT_EQ(RefId(Call(&F_InstanceCreateDepth, {xy[0], xy[1], RValue_MakeReal(0), RValue_MakeReal(50)})), -1);
    EXPECT_EQ(RefId(Call(&F_InstanceCreateLayer, {xy[0], xy[1], RValue_MakeReal(777), RValue_MakeReal(2)})), -4);
    // The two failed creations raised errors of their own; they are dropped so that the next check
    // sees one message.
    capture.Clear();
    RValue made2 = Call(&F_InstanceCreateDepth, {xy[0], xy[1], RValue_MakeReal(0), RValue_MakeReal(2), RValue_MakeReal(3)});
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"argument 5 needs to be a struct"});
    EXPECT_NE(Instance_Find(RefId(made2)), nullptr) << "suppressed: made without a struct";
}

TEST_F(InstanceBuiltinsTest, DestroyForms)
{
    AddHandler(m_parent, EVENT_DESTROY, 0);
    AddHandler(m_parent, EVENT_CLEAN_UP, 0);
    // Linked again after the handlers were added to the parent, because m_b, an instance of the
    // child, is expected to run them.
    Object_LinkAll();
    Call(&F_InstanceDestroy, {RValue_MakeReal(m_b->id), RValue_MakeBool(false)});
    EXPECT_TRUE(m_b->HasFlag(INSTANCE_FLAG_DESTROYED));
    // False as second argument skips the destroy event but not the clean-up, so one note is left.
    ASSERT_EQ(g_eventNotes.size(), 1u);
    EXPECT_EQ(g_eventNotes[0].event.type, EVENT_CLEAN_UP);
    g_eventNotes.clear();
    // Without arguments the built-in destroys self, here m_a, and runs both events.
    Call(&F_InstanceDestroy, {});
    EXPECT_TRUE(m_a->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_EQ(g_eventNotes.size(), 2u);
    // The compiled game's form: an instance value names its id.
    CInstance* third = Made(0, 0, 2);
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, Instance_AsObject(third));
    // This form takes an array of pointers to values and has no result slot, unlike the form used
    // by Call.
    RValue* values[] = {&value};
    KVC_InstanceDestroy(m_a, m_b, 1, values);
    EXPECT_TRUE(third->HasFlag(INSTANCE_FLAG_DESTROYED));
    RValue_Free(&value);
    // Counts m_b, m_a and third, one for each destroy call above.
    EXPECT_EQ(Room_GetDestroyedCount(), 3);
}

TEST_F(InstanceBuiltinsTest, CopiesRunPreCreateThenCreateWithANewId)
{
    AddHandler(m_parent, EVENT_PRE_CREATE, 0);
    AddHandler(m_parent, EVENT_CREATE, 0);
    Object_LinkAll();
    // Differs from the 10 m_a was made with, so the copy must take the current position and not
    // the starting one.
    m_a->x = 42;
    RValue copied = Call(&F_InstanceCopy, {RValue_MakeBool(true)});
    CInstance* copy = Instance_Find(RefId(copied));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, m_a);
    EXPECT_EQ(copy->x, 42.0f);
    EXPECT_EQ(Instance_Find(m_a->id), m_a);
    ASSERT_EQ(g_eventNotes.size(), 2u);
    EXPECT_EQ(g_eventNotes[0].event.type, EVENT_PRE_CREATE);
    EXPECT_EQ(g_eventNotes[1].event.type, EVENT_CREATE);
    EXPECT_EQ(g_eventNotes[1].self, copy);

    // From a struct: an error and no copy.
    ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
    KVObjectBase* structure = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue result = RValue_MakeUndefined();
    RValue arg = RValue_MakeBool(false);
    const int32_t lastId = Room_GetLastInstanceId();
    // Called directly because Call would pass m_a as self, and here self has to be the struct.
    F_InstanceCopy(result, Object_AsInstance(structure), nullptr, 1, &arg);
    EXPECT_EQ(result.real, -1.0);
    EXPECT_EQ(capture.LastError(), "instance_copy : source is not an instance");
    // An unchanged last id shows that the call stopped before an instance was made, not that one
    // was made and dropped.
    EXPECT_EQ(Room_GetLastInstanceId(), lastId);
}

TEST_F(InstanceBuiltinsTest, IdGetWalksTheActiveList)
{
    EXPECT_EQ(RefId(Call(&F_InstanceIdGet, {RValue_MakeReal(0)})), m_a->id);
    EXPECT_EQ(RefId(Call(&F_InstanceIdGet, {RValue_MakeReal(1)})), m_b->id);
    // The fixture makes three instances, so position 3 is past the end whether or not the
    // deactivated one takes position 2.
    EXPECT_EQ(RefId(Call(&F_InstanceIdGet, {RValue_MakeReal(3)})), -4);
    EXPECT_EQ(RefId(Call(&F_InstanceIdGet, {RValue_MakeReal(-1)})), -4);
}

}  // namespace
