// What struct member instructions and method calls keep between runs of one instruction: each run reads what the struct and the method hold then.
#include "VM/CallTestSupport.h"

#include "Files/Builtins/VariableBuiltins.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Code/VM/VMPushPop.h"

#include <string>

namespace {

using MethodCacheTest = CallFixture;

// The member instructions run for real (the variable family), the others as the call tests run them.
class MemberCacheTest : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        VM_RegisterStackInstructions();
    }
};

// Member ids of the structs (members are found by id).
constexpr int32_t kX = 100010;
constexpr int32_t kY = 100011;
constexpr int32_t kMore = 100100;

double MemberOf(KVObjectBase* object, int32_t id)
{
    const RValue* member = object->FindVar(id);
    return member != nullptr && member->Kind() == KIND_NUMBER ? member->real : -1.0;
}

TEST_F(MemberCacheTest, MemberReadsAndStoresFollowTheStructsVariablesAsTheyChange)
{
    // One read and one store, their threaded forms kept across the runs, while the struct running
    // as self loses and regains x (x's old slot going to y), grows its map, and is replaced by
    // another struct.
    CCode* read = Code("push.v self " + std::to_string(kX) + "\nret.v");
    CCode* store = Code("push.i.i 9\nconv.i.v\npop.v.v self " + std::to_string(kX) + "\npush.i.i 0\nconv.i.v\nret.v");
    KVObjectBase* s = NewStruct();
    s->AddRealById(kX, 1);
    const auto readAs = [&](KVObjectBase* self) {
        RValue result = RunAs(read, Loop::Threaded, self, nullptr);
        return result.Kind() == KIND_NUMBER ? result.real : -1.0;
    };
    EXPECT_DOUBLE_EQ(readAs(s), 1);
    ASSERT_TRUE(Variables_Remove(s, kX));
    s->AddRealById(kY, 2);
    s->AddRealById(kX, 3);
    EXPECT_DOUBLE_EQ(readAs(s), 3);

    RunAs(store, Loop::Threaded, s, nullptr);
    EXPECT_DOUBLE_EQ(MemberOf(s, kX), 9);
    ASSERT_TRUE(Variables_Remove(s, kX));
    s->AddRealById(kY + 1, 4);
    s->AddRealById(kX, 5);
    RunAs(store, Loop::Threaded, s, nullptr);
    EXPECT_DOUBLE_EQ(MemberOf(s, kX), 9);
    EXPECT_DOUBLE_EQ(MemberOf(s, kY), 2);
    EXPECT_DOUBLE_EQ(MemberOf(s, kY + 1), 4);

    // Members added until the map has grown several times: x's slot stays x's.
    for (int32_t k = 0; k < 64; ++k) {
        s->AddRealById(kMore + k, k);
    }
    s->FindVar(kX)->real = 6;
    EXPECT_DOUBLE_EQ(readAs(s), 6);

    KVObjectBase* t = NewStruct();
    t->AddRealById(kX, 7);
    EXPECT_DOUBLE_EQ(readAs(t), 7);
    RunAs(store, Loop::Threaded, t, nullptr);
    EXPECT_DOUBLE_EQ(MemberOf(t, kX), 9);
    EXPECT_DOUBLE_EQ(MemberOf(s, kX), 6);
    // Both loops agree on the last state.
    EXPECT_DOUBLE_EQ(RunAs(read, Loop::Decode, t, nullptr).real, readAs(t));
}

TEST_F(MethodCacheTest, AMethodsDeclaredLengthIsReadAtEveryCall)
{
    // A bound method of script 0 (which returns its argument count) called with one argument by
    // one call.v, its threaded form kept: the method gains a length, and its value changes. The
    // first call builds the script's threaded form, so the second is the first the call keeps.
    Script(0, "call.i vm_test_argument_count 0\nret.v");
    RValue args[2] = {RValue_MakeUndefined(), RValue_MakeReal(100000)};
    RValue_SetObject(&args[0], NewStruct());
    RValue method = RValue_MakeUndefined();
    F_Method(method, nullptr, nullptr, 2, args);
    ASSERT_EQ(method.Kind(), KIND_OBJECT);
    const int32_t callable = AddValue(method);
    const int32_t number = AddValue(RValue_MakeReal(0));
    CCode* code = Code("push.i.i 1\nconv.i.v\n" + PushValue(number) + PushValue(callable) + "call.v 1\nret.v");
    struct Step {
        double length;  // below 0: none
        double count;
    };
    const Step steps[] = {{-1, 1}, {-1, 1}, {3, 3}, {1, 1}, {3, 3}, {0, 1}};
    // The name is known before the method gains the variable (naming a new variable is a change of
    // its own that every call notices).
    NewStruct()->AddReal("length", 0);
    for (const Step& step : steps) {
        if (step.length >= 0) {
            RValue* length = method.obj->FindVarByName("length");
            if (length == nullptr) {
                method.obj->AddReal("length", step.length);
            } else {
                length->real = step.length;
            }
        }
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            SCOPED_TRACE(std::to_string(step.length) + ", " + LoopName(loop));
            RValue result = RunAs(code, loop, NewStruct(), nullptr);
            ASSERT_EQ(result.Kind(), KIND_NUMBER);
            EXPECT_DOUBLE_EQ(result.real, step.count);
        }
    }
}

}  // namespace
