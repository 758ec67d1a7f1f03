// Reading and writing through debug references: every reference form, vanished owners, missing elements and edits of shared arrays.
#include "Harness/InstanceTestSupport.h"

#include "Files/Code/Script.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Debug/DbgRef.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The caller owns the returned value and frees it once the array has been added to a struct.
RValue ArrayOf(const std::vector<double>& values)
{
    RValue holder = RValue_MakeUndefined();
    // The size passed here adds no elements: five pushes must give an array of length 5, as the
    // tests check.
    Script_ReturnNewArray(holder, static_cast<int32_t>(values.size()));
    for (double v : values) {
        Script_ArrayPush(holder, RValue_MakeReal(v));
    }
    return holder;
}

// A name not yet known gets an id too, so a case such as "absent" fails because the object lacks
// the variable, not for want of an id.
int32_t Id(const char* name)
{
    return Code_Variable_FindOrAdd(nullptr, name);
}

// A variable (or its element) of an object, read without any debug reference.
double Direct(KVObjectBase* object, const char* name, int32_t index = ARRAY_NO_INDEX)
{
    RValue* variable = object->FindVar(Id(name));
    // No test stores -1, so a missing variable, a value that is no array or an index past the end
    // fails the comparison instead of passing by chance.
    if (variable == nullptr) {
        return -1.0;
    }
    if (index == ARRAY_NO_INDEX) {
        return RValue_ToReal(variable);
    }
    if (variable->Kind() != KIND_ARRAY || index >= RefArray_Length(variable->arr)) {
        return -1.0;
    }
    return RValue_ToReal(RefArray_ElementAt(variable->arr, index));
}

// m_dataValue holds the outer struct, whose variable "inner" holds the inner one. References are
// made by handle, and Read and Write look the handle up again on each call, so a test can change
// or destroy the owner in between.
class DbgRefValueTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        DbgRef_ResetForTest();
        // data = {hp: 5, which: 2, last: 4, list: [10, 20, 30, 40, 50], inner: {speed: 2, grid: [7, 8]}}
        m_data = Struct_Create(&m_dataValue);
        m_data->AddReal("hp", 5);
        m_data->AddReal("which", 2);
        m_data->AddReal("last", 4);
        RValue list = ArrayOf({10, 20, 30, 40, 50});
        m_data->AddValue("list", &list);
        // The struct's variable now holds the array, so the local share is given up. The shared
        // array test relies on knowing who holds it.
        RValue_Free(&list);
        RValue innerValue = RValue_MakeUndefined();
        m_inner = Struct_Create(&innerValue);
        m_inner->AddReal("speed", 2);
        RValue grid = ArrayOf({7, 8});
        m_inner->AddValue("grid", &grid);
        RValue_Free(&grid);
        m_data->AddValue("inner", &innerValue);
        // m_inner stays valid after this, because the variable "inner" still holds the struct.
        RValue_Free(&innerValue);
    }
    void TearDown() override
    {
        // The references name m_data as their owner, so they go before the value that holds it.
        DbgRef_ResetForTest();
        RValue_Free(&m_dataValue);
        InstanceTest::TearDown();
    }

    // Creating the reference does not check the variable: a missing name or an index past the end
    // still gives a handle, and only reading or writing it fails.
    int32_t Top(const char* name, int32_t index = DBGREF_NO_INDEX)
    {
        return DbgRef_Create(name, m_data, Id(name), index);
    }

    // A failed read sets out to -1, so a number left from an earlier read cannot be taken for the
    // new one.
    static bool Read(int32_t handle, double* out)
    {
        RValue value = RValue_MakeUndefined();
        const bool read = DbgRef_GetValue(DbgRef_Get(handle), &value);
        *out = read ? RValue_ToReal(&value) : -1.0;
        RValue_Free(&value);
        return read;
    }

    // Returns false when the reference leads nowhere and nothing was stored.
    static bool Write(int32_t handle, double value)
    {
        const RValue v = RValue_MakeReal(value);
        return DbgRef_SetValue(DbgRef_Get(handle), &v);
    }

    RValue m_dataValue = RValue_MakeUndefined();
    // Plain pointers that own nothing; they are good only while m_dataValue holds the outer
    // struct.
    KVObjectBase* m_data = nullptr;
    KVObjectBase* m_inner = nullptr;
};

TEST_F(DbgRefValueTest, EachFormReadsAndWritesWhereTheVariableLives)
{
    struct Case {
        const char* form;
        // Built inside the loop, so a failure while making the reference is reported with the name
        // of its form.
        std::function<int32_t()> make;
        double expected;
        // Where the write must land, read straight from the structs.
        std::function<double()> underlying;
    };
    // Locals let the [=] lambdas capture the object pointers themselves; naming the members there
    // would capture this.
    KVObjectBase* data = m_data;
    KVObjectBase* inner = m_inner;
    // The cases share one struct and each writes 99 to a slot no other case uses, so every
    // expected value is still the original one. "which" (2) and "last" (4) serve as indices and
    // are never written: they lead to list[2] = 30 and list[4] = 50.
    const std::vector<Case> cases = {
        {"variable", [&] { return Top("hp"); }, 5, [=] { return Direct(data, "hp"); }},
        {"variable at an index", [&] { return Top("list", 1); }, 20, [=] { return Direct(data, "list", 1); }},
        {"variable at another reference's value",
         [&] { return DbgRef_CreateIndexed("list", m_data, Id("list"), Top("which")); }, 30,
         [=] { return Direct(data, "list", 2); }},
        {"element", [&] { return DbgRef_CreateElement(Top("list"), 0); }, 10,
         [=] { return Direct(data, "list", 0); }},
        {"element by reference", [&] { return DbgRef_CreateElementByRef(Top("list"), Top("last")); }, 50,
         [=] { return Direct(data, "list", 4); }},
        {"member", [&] { return DbgRef_CreateMember(Top("inner"), Id("speed"), DBGREF_NO_INDEX); }, 2,
         [=] { return Direct(inner, "speed"); }},
        {"member at an index", [&] { return DbgRef_CreateMember(Top("inner"), Id("grid"), 1); }, 8,
         [=] { return Direct(inner, "grid", 1); }},
        {"element of a member",
         [&] { return DbgRef_CreateElement(DbgRef_CreateMember(Top("inner"), Id("grid"), DBGREF_NO_INDEX), 0); },
         7, [=] { return Direct(inner, "grid", 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const int32_t handle = c.make();
        ASSERT_GE(handle, 0);
        double value = 0;
        ASSERT_TRUE(Read(handle, &value));
        EXPECT_EQ(value, c.expected);
        ASSERT_TRUE(Write(handle, 99));
        ASSERT_TRUE(Read(handle, &value));
        EXPECT_EQ(value, 99);
        // Reading back through the same reference could agree with a write that went to the wrong
        // place, so the slot is also read from its struct.
        EXPECT_EQ(c.underlying(), 99);
    }
}

TEST_F(DbgRefValueTest, WhatCannotBeReadIsNeitherReadNorWritten)
{
    struct Case {
        const char* form;
        std::function<int32_t()> make;
    };
    // Each form gives a valid handle and fails only when resolved. In the last case the index
    // comes from list[0], which is 10, while the list has five elements.
    const std::vector<Case> cases = {
        {"index past the end", [&] { return Top("list", 5); }},
        {"element past the end", [&] { return DbgRef_CreateElement(Top("list"), 5); }},
        {"negative element", [&] { return DbgRef_CreateElement(Top("list"), -1); }},
        {"element of a number", [&] { return DbgRef_CreateElement(Top("hp"), 0); }},
        {"member of a number", [&] { return DbgRef_CreateMember(Top("hp"), Id("speed"), DBGREF_NO_INDEX); }},
        {"member not there", [&] { return DbgRef_CreateMember(Top("inner"), Id("absent"), DBGREF_NO_INDEX); }},
        {"variable not there", [&] { return Top("absent"); }},
        {"index reference not a number", [&] { return DbgRef_CreateElementByRef(Top("list"), Top("inner")); }},
        {"index reference out of range",
         [&] { return DbgRef_CreateElementByRef(Top("list"), DbgRef_CreateElement(Top("list"), 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const int32_t handle = c.make();
        ASSERT_GE(handle, 0);
        // Starts as a number, so the unset kind below shows that the failed read itself cleared
        // the value.
        RValue value = RValue_MakeReal(1);
        EXPECT_FALSE(DbgRef_GetValue(DbgRef_Get(handle), &value));
        EXPECT_EQ(value.Kind(), KIND_UNSET);
        EXPECT_FALSE(Write(handle, 99));
    }
    // Nothing grew and nothing turned into an array.
    EXPECT_EQ(RefArray_Length(m_data->FindVar(Id("list"))->arr), 5);
    EXPECT_EQ(Direct(m_data, "hp"), 5);
    // The failed write must not have created the variable, although its name has an id by now.
    EXPECT_EQ(m_inner->FindVar(Id("absent")), nullptr);
    RValue none = RValue_MakeUndefined();
    // A null reference is refused in both directions.
    EXPECT_FALSE(DbgRef_GetValue(nullptr, &none));
    EXPECT_FALSE(DbgRef_SetValue(nullptr, &none));
}

TEST_F(DbgRefValueTest, AVanishedOwnerReadsNothingAndDropsWrites)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->AddReal("hp", 4);
    const int32_t handle = DbgRef_Create("hp", instance, Id("hp"), DBGREF_NO_INDEX);
    const int32_t element = DbgRef_CreateElement(handle, 0);
    double value = 0;
    // The read works while the instance lives, so the failure after its destruction comes from the
    // lost owner.
    ASSERT_TRUE(Read(handle, &value));
    EXPECT_EQ(value, 4);
    DestroyInstance(instance);
    EXPECT_FALSE(Read(handle, &value));
    EXPECT_FALSE(Write(handle, 1));
    EXPECT_FALSE(Read(element, &value));
    EXPECT_FALSE(Write(element, 1));
}

// An element edit of an array that another variable shares is copied by the array rule; the copy is
// what the referenced variable must hold afterwards, and the other holder keeps the old array.
TEST_F(DbgRefValueTest, AnEditOfASharedArrayLandsInTheReferencedVariableOnly)
{
    RValue shared = RValue_MakeUndefined();
    // The copy shares the array rather than duplicating it. Once the local share is freed, "list"
    // and "alias" are its two holders.
    RValue_CopyInit(&shared, m_data->FindVar(Id("list")));
    m_inner->AddValue("alias", &shared);
    RValue_Free(&shared);
    const uint64_t savedOwner = g_CurrentArrayOwner;
    // The overlay edits outside any script frame: the array belongs to another owner.
    g_CurrentArrayOwner = 0x5eed;
    const int32_t nested = DbgRef_CreateElement(DbgRef_CreateMember(Top("inner"), Id("alias"), DBGREF_NO_INDEX), 2);
    const int32_t direct = DbgRef_CreateElement(Top("list"), 1);
    EXPECT_TRUE(Write(direct, 21));
    EXPECT_TRUE(Write(nested, 31));
    // The writes are checked with EXPECT, which does not leave the test, so the owner is put back
    // even when one of them fails.
    g_CurrentArrayOwner = savedOwner;
    // The list is now {10, 21, 30, 40, 50} and the alias {10, 20, 31, 40, 50}: each edit shows in
    // its own variable and the other keeps the old number.
    EXPECT_EQ(Direct(m_data, "list", 1), 21);
    EXPECT_EQ(Direct(m_data, "list", 2), 30);
    EXPECT_EQ(Direct(m_inner, "alias", 1), 20);
    EXPECT_EQ(Direct(m_inner, "alias", 2), 31);
}

}  // namespace
