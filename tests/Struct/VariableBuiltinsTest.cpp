// The variable and struct built-ins and deep cloning: access by name, names, removal, pre and post, static structs, clones, method re-binding and instance copies.
#include "Harness/InstanceTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "Struct/StructTestSupport.h"

#include "Files/Builtins/VariableBuiltins.h"
#include "Files/Builtins/VariableClone.h"
#include "Files/Code/Script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Calls a built-in with copies of the arguments; the caller owns the result.
RValue Call(Builtin builtin, std::vector<RValue> args, CInstance* self = nullptr)
{
    // The built-in works on its own array of copies, which is freed below. What the args
    // themselves hold is not released here, so Set can free its value after the call.
    std::vector<RValue> copies;
    for (const RValue& a : args) {
        RValue copy = RValue_MakeUndefined();
        RValue_CopyInit(&copy, &a);
        copies.push_back(copy);
    }
    RValue result = RValue_MakeUndefined();
    // The same instance serves as self and other; it is null unless a test passes one.
    builtin(result, self, self, static_cast<int>(copies.size()), copies.data());
    for (RValue& c : copies) {
        RValue_Free(&c);
    }
    return result;
}

RValue Obj(KVObjectBase* object) { return ObjectValue(object); }
RValue Str(const char* text) { return StringValue(text); }
RValue Num(double d) { return RValue_MakeReal(d); }

std::string VarName(int32_t i)
{
    // The longest text, "v-2147483648", takes 12 characters plus the terminator, so 16 bytes hold
    // any int32_t.
    char name[16];
    std::snprintf(name, sizeof name, "v%d", i);
    return name;
}

std::string Text(const RValue* value)
{
    TextBuilder text;
    text.AppendValue(value);
    return text.Text();
}

class VariableBuiltinsTest : public InstanceTest {
protected:
    // The instance fixture is set up first, then the built-ins are registered; the registration
    // happens once however many tests run.
    void SetUp() override
    {
        InstanceTest::SetUp();
        StructTest_Install();
    }
    void TearDown() override
    {
        // The cloner is static state shared by all objects. Clearing it here keeps the one
        // installed by the instance copy test from reaching later tests.
        KVObjectBase::SetVariableCloner(nullptr);
        InstanceTest::TearDown();
    }

    // Reads a numeric answer and releases the result, so it suits calls whose returned value is
    // not needed afterwards.
    static double Real(Builtin builtin, std::vector<RValue> args)
    {
        Held result(Call(builtin, std::move(args)));
        return RValue_ToReal(&result.value);
    }
    // Returns a borrowed pointer, or null when the value is not an object. The value, usually in a
    // Held, keeps its own hold on the object.
    static KVObjectBase* ObjectOf(const RValue& value) { return value.Kind() == KIND_OBJECT ? value.obj : nullptr; }
    static RValue Get(KVObjectBase* object, const char* name)
    {
        return Call(&F_VariableStructGet, {Obj(object), Str(name)});
    }
    // Takes over the value: the built-in receives a copy, and the caller's hold is released
    // afterwards. A caller that wants to go on using a counted value needs a hold of its own.
    static void Set(KVObjectBase* object, const char* name, RValue value)
    {
        Held dropped(Call(&F_VariableStructSet, {Obj(object), Str(name), value}));
        RValue_Free(&value);
    }
};

// Removes every third of 60 names, then looks up all of them: a removal that moves other entries
// must leave those entries reachable by name. Values equal their index, so an entry mixed up with
// another shows as a wrong number.
TEST_F(VariableBuiltinsTest, RemovalKeepsEveryMovedEntryFindable)
{
    KVObjectBase* s = NewScriptStruct();
    const int32_t kCount = 60;
    for (int32_t i = 0; i < kCount; ++i) {
        Set(s, VarName(i).c_str(), Num(i));
    }
    for (int32_t i = 0; i < kCount; i += 3) {
        Held none(Call(&F_VariableStructRemove, {Obj(s), Str(VarName(i).c_str())}));
    }
    for (int32_t i = 0; i < kCount; ++i) {
        const std::string name = VarName(i);
        Held value(Get(s, name.c_str()));
        if (i % 3 == 0) {
            EXPECT_EQ(value.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED)) << name;
        } else {
            EXPECT_EQ(RValue_ToReal(&value.value), i) << name;
        }
    }
    // Indices 0, 3, up to 57 are gone, which is 20 names, so 60 - 20 = 40 remain.
    EXPECT_EQ(Real(&F_VariableStructNamesCount, {Obj(s)}), kCount - kCount / 3);
    // This pass covers all 60 names, including the 20 already removed, so removing an absent name
    // has to be harmless too.
    for (int32_t i = 0; i < kCount; ++i) {
        Held none(Call(&F_VariableStructRemove, {Obj(s), Str(VarName(i).c_str())}));
    }
    Held names(Call(&F_VariableStructGetNames, {Obj(s)}));
    // A struct with no variables left must still give an array, of length 0, and not undefined.
    // The length is read from arr, so the kind is asserted first.
    ASSERT_EQ(names.value.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(RefArray_Length(names.value.arr), 0);
    // A number that names no struct gives a count of -1, which sets it apart from an empty
    // struct's 0.
    EXPECT_EQ(Real(&F_VariableStructNamesCount, {Num(-4)}), -1.0);
}

// Works on ids directly through the hash built-ins, so the collisions are chosen and do not depend
// on how names are hashed.
TEST_F(VariableBuiltinsTest, RemovingFromAChainOfCollidingIdsKeepsTheRestFindable)
{
    // Ids a multiple of every table size apart share one home slot and queue up behind it.
    constexpr int32_t kSpacing = 4096;
    constexpr int32_t kCount = 24;
    KVObjectBase* s = NewScriptStruct();
    // For k = 1 and 2 the ids are 4101 and 8197; both leave 5 when divided by any power of two up
    // to 4096.
    auto id = [](int32_t k) { return Num(static_cast<double>(kSpacing) * k + 5); };
    for (int32_t k = 1; k <= kCount; ++k) {
        Held none(Call(&F_StructSetFromHash, {Obj(s), id(k), Num(k)}));
    }
    // Removes k = 1, 5, 9, 13, 17 and 21, so gaps open at the front and in the middle of the
    // chain. The lookups below must still get past them to the 18 entries that stay.
    for (int32_t k = 1; k <= kCount; k += 4) {
        Held none(Call(&F_StructRemoveFromHash, {Obj(s), id(k)}));
    }
    for (int32_t k = 1; k <= kCount; ++k) {
        Held value(Call(&F_StructGetFromHash, {Obj(s), id(k)}));
        if (k % 4 == 1) {
            EXPECT_EQ(value.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED)) << k;
        } else {
            EXPECT_EQ(RValue_ToReal(&value.value), k) << k;
        }
    }
    EXPECT_EQ(s->VariableCount(), kCount - kCount / 4);
}

TEST_F(VariableBuiltinsTest, NamesExistsAndHashes)
{
    KVObjectBase* s = NewScriptStruct();
    Set(s, "alpha", Num(1));
    Set(s, "beta", Str("two"));
    Held names(Call(&F_VariableStructGetNames, {Obj(s)}));
    std::vector<std::string> texts;
    for (int32_t i = 0; i < RefArray_Length(names.value.arr); ++i) {
        texts.push_back(Text(RefArray_ElementAt(names.value.arr, i)));
    }
    // Sorting makes the check independent of the order in which the names are returned.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(Real(&F_VariableStructExists, {Obj(s), Str("alpha")}), 1.0);
    EXPECT_EQ(Real(&F_VariableStructExists, {Obj(s), Str("gamma")}), 0.0);
    // The id travels as a real, as it does in script, and must still find the variable set by
    // name.
    const double hash = Real(&F_VariableGetHash, {Str("beta")});
    Held byHash(Call(&F_StructGetFromHash, {Obj(s), Num(hash)}));
    EXPECT_EQ(Text(&byHash.value), "two");
    EXPECT_EQ(Real(&F_StructExistsFromHash, {Obj(s), Num(-1)}), 0.0);
    // An internal name gets -1 in place of an id, and the line above shows that -1 does not exist
    // in the struct.
    EXPECT_EQ(Real(&F_VariableGetHash, {Str("@@Dispose@@")}), -1.0);
}

TEST_F(VariableBuiltinsTest, SettersRefuseInternalAndEmptyNamesAndPrePostAnswer)
{
    KVObjectBase* s = NewScriptStruct();
    struct Case {
        Builtin builtin;
        const char* name;
        const char* error;
    };
    // The expected texts differ on purpose: for an empty name the plain and post setters give the
    // variable_struct_set prefix, while the pre setter gives none.
    const Case cases[] = {
        {&F_VariableStructSet, "", "variable_struct_set: illegal to use empty names"},
        {&F_VariableStructSetPost, "", "variable_struct_set: illegal to use empty names"},
        {&F_VariableStructSetPre, "", "illegal to use empty names"},
        {&F_VariableStructSet, "@@x", "illegal to use internal names (names that start with @@)"},
        {&F_VariableStructSetPre, "@@x", "illegal to use internal names (names that start with @@)"},
    };
    ScriptErrorCapture errors;
    for (const Case& c : cases) {
        // Clearing before each case makes sure that LastError comes from this call and not from
        // the previous one.
        errors.Clear();
        Held dropped(Call(c.builtin, {Obj(s), Str(c.name), Num(1)}));
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
    }
    // Drops the refusals above, so the empty check at the end covers only the valid calls.
    errors.Clear();
    Set(s, "n", Num(1));
    // Post answers the value from before the write: n goes from 1 to 5 and the call returns 1. Pre
    // answers the new value: n goes from 5 to 7 and the call returns 7.
    EXPECT_EQ(Real(&F_VariableStructSetPost, {Obj(s), Str("n"), Num(5)}), 1.0);
    EXPECT_EQ(Real(&F_VariableStructSetPre, {Obj(s), Str("n"), Num(7)}), 7.0);
    Held now(Get(s, "n"));
    EXPECT_EQ(RValue_ToReal(&now.value), 7.0);
    EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(VariableBuiltinsTest, ExistsOverEveryInstanceOfAnObject)
{
    AddObject(0, "obj_a");
    MakeInstance(0, 0, 0);
    CInstance* second = MakeInstance(0, 0, 0);
    // Only the second instance gets hp, so a lookup that stopped at the first instance of object 0
    // would answer 0.
    Set(Instance_AsObject(second), "hp", Num(3));
    EXPECT_EQ(Real(&F_VariableStructExists, {Num(0), Str("hp")}), 1.0);
    second->instanceFlags |= 1;  // destroyed: no longer counted
    EXPECT_EQ(Real(&F_VariableStructExists, {Num(0), Str("hp")}), 0.0);
}

TEST_F(VariableBuiltinsTest, StaticStructsRefuseCycles)
{
    KVObjectBase* a = NewScriptStruct();
    KVObjectBase* b = NewScriptStruct();
    ScriptErrorCapture errors;
    // The shortest cycle, a struct as its own static, is refused.
    Held none(Call(&F_StaticSet, {Obj(a), Obj(a)}));
    EXPECT_EQ(errors.LastError(), "static_set :: infinite loop detected, unable to set");
    errors.Clear();
    Held linked(Call(&F_StaticSet, {Obj(a), Obj(b)}));
    EXPECT_TRUE(errors.Errors().empty());
    Held got(Call(&F_StaticGet, {Obj(a)}));
    EXPECT_EQ(ObjectOf(got.value), b);
    // Kept to show that the refused link from b to a, which would close the loop a, b, a, leaves
    // b's prototype as it was.
    KVObjectBase* before = b->prototype;
    Held back(Call(&F_StaticSet, {Obj(b), Obj(a)}));
    EXPECT_EQ(errors.LastError(), "static_set :: infinite loop detected, unable to set");
    EXPECT_EQ(b->prototype, before);
    // A plain number has no static struct, so the answer is undefined.
    Held small(Call(&F_StaticGet, {Num(5)}));
    EXPECT_EQ(small.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
}

// The root holds itself and reaches one array under two names. The clone must repeat that shape
// with new objects, not point back into the source or copy the array twice.
TEST_F(VariableBuiltinsTest, ClonesKeepCyclesAndSharingAndStopAtTheDepth)
{
    KVObjectBase* root = NewScriptStruct();
    Set(root, "me", Obj(root));
    Held shared(RValue_MakeUndefined());
    RValue_SetNewArray(&shared.value, root);
    Set(root, "left", shared.value);
    RValue_CopyInit(&shared.value, &shared.value);
    Set(root, "right", shared.value);
    Held clone(Call(&F_VariableClone, {Obj(root)}));
    KVObjectBase* copy = ObjectOf(clone.value);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, root);
    Held me(Get(copy, "me"));
    // The self reference leads to the clone itself, which also shows that the cycle does not make
    // cloning run on forever.
    EXPECT_EQ(ObjectOf(me.value), copy);
    Held left(Get(copy, "left"));
    Held right(Get(copy, "right"));
    ASSERT_EQ(left.value.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    // Both names share one array inside the clone, and the next check shows that it is not the
    // source's array.
    EXPECT_EQ(left.value.arr, right.value.arr);
    EXPECT_NE(left.value.arr, shared.value.arr);

    // Depth 0: the top struct is new, what it holds is shared.
    KVObjectBase* inner = NewScriptStruct();
    KVObjectBase* outer = NewScriptStruct();
    Set(outer, "inner", Obj(inner));
    Held shallow(Call(&F_VariableClone, {Obj(outer), Num(0)}));
    EXPECT_NE(ObjectOf(shallow.value), outer);
    Held sharedInner(Get(ObjectOf(shallow.value), "inner"));
    EXPECT_EQ(ObjectOf(sharedInner.value), inner);
}

// Compares two methods stored in the same struct, one bound to the struct being cloned and one to
// a struct outside it. Only the first binding may change.
TEST_F(VariableBuiltinsTest, MethodsBoundInsideTheCloneFollowIt)
{
    KVObjectBase* outside = NewScriptStruct();
    KVObjectBase* root = NewScriptStruct();
    // The built-in merely gives the method something to wrap; it is not called through it in this
    // test.
    CScriptRef* own = NativeFunction(&F_VariableGetHash);
    own->SetBoundSelf(root);
    CScriptRef* foreign = NativeFunction(&F_VariableGetHash);
    foreign->SetBoundSelf(outside);
    Set(root, "own", Obj(own));
    Set(root, "foreign", Obj(foreign));
    Held clone(Call(&F_VariableClone, {Obj(root)}));
    KVObjectBase* copy = ObjectOf(clone.value);
    Held ownCopy(Get(copy, "own"));
    Held foreignCopy(Get(copy, "foreign"));
    auto* ownMethod = static_cast<CScriptRef*>(ObjectOf(ownCopy.value));
    auto* foreignMethod = static_cast<CScriptRef*>(ObjectOf(foreignCopy.value));
    ASSERT_NE(ownMethod, nullptr);
    EXPECT_NE(ownMethod, own);
    EXPECT_EQ(ownMethod->boundSelf.obj, copy);
    EXPECT_EQ(foreignMethod->boundSelf.obj, outside);
    // Re-binding applies to the copied method only; the source method stays bound to the source.
    EXPECT_EQ(own->boundSelf.obj, root);
}

TEST_F(VariableBuiltinsTest, DeepNestingClonesWithoutExhaustingTheStack)
{
    // Deep enough that cloning with one native call per level would risk overflowing the stack.
    constexpr int32_t kDepth = 200000;
    Held top(RValue_MakeUndefined());
    RValue_SetNewArray(&top.value, nullptr);
    RefArray* level = top.value.arr;
    for (int32_t i = 0; i < kDepth; ++i) {
        RValue next = RValue_MakeUndefined();
        RValue_SetNewArray(&next, nullptr);
        // The pointer is taken before next is freed; afterwards the array stays alive through slot
        // 0 of the level above it.
        RefArray* record = next.arr;
        RefArray_EnsureIndex(level, &next, nullptr, 0);
        RValue_Free(&next);
        level = record;
    }
    // The depth limit lies above the real nesting, so it cannot cut the clone short.
    Held clone(Call(&F_VariableClone, {top.value, Num(kDepth + 10)}));
    int32_t levels = 0;
    // Counts arrays that hold an element. The innermost one is empty and ends the loop, so a depth
    // of 2 would mean three arrays and a count of 2.
    for (RefArray* r = clone.value.arr; r != nullptr && RefArray_Length(r) > 0; ++levels) {
        EXPECT_NE(r, top.value.arr);
        r = RefArray_ElementAt(r, 0)->arr;
    }
    EXPECT_EQ(levels, kDepth);
}

// Two sources that cannot be cloned, an unset value and a shared prototype object, each with its
// own error text.
TEST_F(VariableBuiltinsTest, CloningFailuresRaiseTheirErrors)
{
    ScriptErrorCapture errors;
    Held unset(Call(&F_VariableClone, {RValue_MakeUnset()}));
    EXPECT_EQ(errors.LastError(), "variable_clone :: argument is unset");
    KVObjectBase* statics = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
    Held refused(Call(&F_VariableClone, {Obj(statics)}));
    EXPECT_EQ(errors.LastError(), "variable_clone(): Unable to clone a static structure");
}

TEST_F(VariableBuiltinsTest, InstanceCopiesCloneOneLevelAndRebindToTheCopy)
{
    // CopyVarsFrom belongs to the object class, so the cloning code is plugged in through this
    // static hook before the copy; TearDown removes it again.
    KVObjectBase::SetVariableCloner(&Variables_CopyInto);
    AddObject(0, "obj_a");
    CInstance* source = MakeInstance(0, 0, 0);
    CInstance* target = MakeInstance(0, 0, 0);
    KVObjectBase* bag = NewScriptStruct();
    KVObjectBase* deep = NewScriptStruct();
    Set(bag, "deep", Obj(deep));
    Set(Instance_AsObject(source), "bag", Obj(bag));
    CScriptRef* method = NativeFunction(&F_VariableGetHash);
    // Bound to the source instance, so the copy has a binding that must move to the target.
    method->SetBoundSelf(Instance_AsObject(source));
    Set(Instance_AsObject(source), "act", Obj(method));
    Instance_AsObject(target)->CopyVarsFrom(Instance_AsObject(source), false);
    Held bagCopy(Get(Instance_AsObject(target), "bag"));
    KVObjectBase* copiedBag = ObjectOf(bagCopy.value);
    ASSERT_NE(copiedBag, nullptr);
    EXPECT_NE(copiedBag, bag);
    Held deepCopy(Get(copiedBag, "deep"));
    // The struct inside the bag is a new one as well, not shared with the source.
    EXPECT_NE(ObjectOf(deepCopy.value), deep);
    Held actCopy(Get(Instance_AsObject(target), "act"));
    auto* copiedMethod = static_cast<CScriptRef*>(ObjectOf(actCopy.value));
    ASSERT_NE(copiedMethod, nullptr);
    // The copied method now acts on the target, while the last check shows that the source's
    // method still acts on the source.
    EXPECT_EQ(copiedMethod->boundSelf.obj, Instance_AsObject(target));
    EXPECT_EQ(method->boundSelf.obj, Instance_AsObject(source));
}

}  // namespace
