// Built-in variable table, reads and writes by target, read-only refusal, array index rules and target names.
#include <gtest/gtest.h>

#include <string>

#include "Harness/InstanceTestSupport.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/Struct/Property.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/GlobalVariables.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Run/RunInstances.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptTable.h"
#include "Harness/ChildProcess.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// Exercises reads and writes of variables through each kind of target: one instance, an object
// index, all instances, self, other, the global scope and value targets. The fixture builds four
// instances of a small object tree and gives each a different x, so the number a read returns
// tells which instance answered. Lookups report through return values, g_VariableTargetNotFound,
// g_ArrayIndexError and captured script errors, and the tests compare these channels. Much of this
// state is process-wide, so it is set up per test and put back: the global object, the current
// self, the current room and the running frame.
void TestFunction(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, 1.0);
}

// Lets a test see that the setter ran, since a write caught by a property leaves no variable
// behind to inspect.
double g_PropertyStored = 0.0;

// The assigned value arrives as args[0], and its real field is read without a kind check, so the
// tests may only assign reals through this property.
void PropertySetter(KVObjectBase*, KVObjectBase*, RValue*, int, RValue** args)
{
    g_PropertyStored = args[0]->real;
}

class VariableAccessTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        ids = TestBuiltins_Get();
        parent = AddObject(1, "parent");
        // The parent passed here is what lets target 1 reach instances of object 2. Object 3 has
        // no parent, so it stays out of those lookups.
        child = AddObject(2, "child", OBJECT_FLAGS_INITIAL, -1, parent);
        AddObject(3, "other");
        AddObject(4, "empty");
        // The first argument becomes x and the last is the object index, so p1, c1, c2 and o1 have
        // x 1, 2, 3 and 4, all with y 0.
        p1 = MakeInstance(1, 0, 1);
        c1 = MakeInstance(2, 0, 2);
        c2 = MakeInstance(3, 0, 2);
        o1 = MakeInstance(4, 0, 3);
        hp = Code_Variable_FindOrAdd(nullptr, "hp");
        // The 16 slots matter later: one test sets slotCount to 0 and then back to this same
        // number. The root keeps the collector from freeing an object that only a global pointer
        // refers to.
        g_pGlobalObject = KVObjectBase_Create(16, KIND_UNSET, OBJECT_KIND_STRUCT);
        GC_AddRoot(g_pGlobalObject);
    }
    void TearDown() override
    {
        // The root has to go while the pointer still names the object; after the next line there
        // is nothing left to pass.
        GC_RemoveRoot(g_pGlobalObject);
        g_pGlobalObject = nullptr;
        // One test makes o1 the current self, and this drops that pointer so it does not carry
        // over into the next test.
        VM_SetCurrentSelf(nullptr);
        InstanceTest::TearDown();
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void
    // function. When a read fails, the target is printed and the returned number means nothing.
    double ReadX(int32_t target)
    {
        RValue out = RValue_MakeUndefined();
        EXPECT_TRUE(Variable_GetFromTarget(target, ids.x, ARRAY_NO_INDEX, &out, false, false)) << target;
        return out.real;
    }

    TestBuiltins ids{};
    CObject* parent = nullptr;
    CObject* child = nullptr;
    CInstance* p1 = nullptr;
    CInstance* c1 = nullptr;
    CInstance* c2 = nullptr;
    CInstance* o1 = nullptr;
    // Id of an ordinary user variable. SetUp registers the name only, so no instance holds a value
    // for it until a test writes one.
    int32_t hp = -1;
};

TEST_F(VariableAccessTest, BuiltinsAreNumberedInRegistrationOrderWithTheBoundary)
{
    EXPECT_EQ(ids.x, 0);
    EXPECT_EQ(ids.y, 1);
    EXPECT_EQ(ids.id, 2);
    EXPECT_EQ(ids.alarm, 3);
    // The boundary is a count, not an entry of its own: ids 0 to 3 belong to instances, and score,
    // the first process-wide variable, takes id 4 as well.
    EXPECT_EQ(ids.boundary, 4);
    EXPECT_EQ(Variable_BuiltIn_InstanceCount(), 4);
    EXPECT_EQ(ids.score, 4);
    EXPECT_EQ(ids.room, 5);
    EXPECT_STREQ(Variable_BuiltIn_GetName(ids.room), "room");
    EXPECT_STREQ(Variable_BuiltIn_GetName(9999), "<unknown built-in variable>");
    EXPECT_EQ(Variable_BuiltIn_Get(ids.id)->canSet, 0);
    EXPECT_EQ(Variable_BuiltIn_Get(ids.x)->canSet, 1);
    // Preloaded with 5 so that the failed lookup below is seen to reset the result to unset rather
    // than leave it alone.
    RValue out = RValue_MakeReal(5);
    EXPECT_FALSE(Variable_BuiltIn_Get(p1, 9999, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(out.Kind(), KIND_UNSET);
    EXPECT_TRUE(Variable_BuiltIn_Get(p1, ids.id, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(out.real, p1->id);
}

// Fills the table in a process of its own, so that the filler entries cannot disturb tests that
// rely on the small table.
TEST_CHILD(BuiltinTableOverflow)
{
    TestBuiltins_Get();
    while (Variable_BuiltIn_Count() < BUILTIN_VARIABLE_CAPACITY) {
        // The current count is part of the name, which makes each filler name different from the
        // others.
        Variable_BuiltIn_Add(("filler" + std::to_string(Variable_BuiltIn_Count())).c_str(), nullptr, nullptr);
    }
    // The table is full here. The call has to return normally, leave the count at capacity and
    // leave the name unfindable.
    Variable_BuiltIn_Add("one_too_many", nullptr, nullptr);
    bool ok = Variable_BuiltIn_Count() == BUILTIN_VARIABLE_CAPACITY && Variable_BuiltIn_Find("one_too_many") < 0;
    return ok ? 0 : 1;
}

TEST(BuiltinTable, TheFiveHundredAndFirstVariableIsRefused)
{
    // The child reports its own checks through the exit code, while the refusal message can only
    // be looked for in its captured output.
    ChildResult result = TestChild_Run("BuiltinTableOverflow");
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_NE(result.output.find("INTERNAL ERROR: Adding too many variables"), std::string::npos) << result.output;
}

// Removes candidates for object 1 one at a time, each in another way: p1 is deactivated, c1 is
// flagged destroyed, c2 is flagged excluded. The answer moves from 1 to 2 to 3 and then the lookup
// fails.
TEST_F(VariableAccessTest, ObjectTargetsReachDescendantsAndSkipInactiveInstances)
{
    EXPECT_EQ(ReadX(1), 1.0);  // the parent's own instance comes first
    EXPECT_EQ(ReadX(2), 2.0);
    p1->Deactivate();
    EXPECT_EQ(ReadX(1), 2.0);  // then its descendants'
    c1->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_EQ(ReadX(1), 3.0);
    c2->instanceFlags |= INSTANCE_FLAG_EXCLUDED;
    RValue out = RValue_MakeUndefined();
    EXPECT_FALSE(Variable_GetFromTarget(1, ids.x, ARRAY_NO_INDEX, &out, false, false));
    // The return value alone only says that the read failed; this flag says that no instance was
    // found. It is clear again after the successful reads below.
    EXPECT_TRUE(g_VariableTargetNotFound);
    EXPECT_EQ(ReadX(TARGET_ALL), 4.0);  // the first qualifying room instance
    EXPECT_EQ(ReadX(o1->id), 4.0);
    EXPECT_FALSE(g_VariableTargetNotFound);
    EXPECT_FALSE(Variable_GetFromTarget(c1->id, ids.x, ARRAY_NO_INDEX, &out, false, false));  // destroyed
    EXPECT_FALSE(Variable_GetFromTarget(TARGET_NONE, ids.x, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_FALSE(Variable_GetFromTarget(4, ids.x, ARRAY_NO_INDEX, &out, false, false));  // no instances
    // Object 4 had no instance in the check just above, so the 4.0 read next can only come from o1
    // under its new object.
    o1->ChangeObject(4);
    EXPECT_EQ(ReadX(4), 4.0);  // an instance changed into the object during this step
}

TEST_F(VariableAccessTest, UserVariablesFollowTheArrayIndexRules)
{
    RValue value = RValue_MakeReal(7);
    // Writing index 2 of a variable that does not exist creates an array just long enough to hold
    // it, so its length is 3.
    ASSERT_TRUE(Variable_SetValue(c1, hp, 2, &value));
    RValue* stored = c1->FindVar(hp);
    ASSERT_EQ(stored->Kind(), KIND_ARRAY);
    EXPECT_EQ(RefArray_Length(stored->arr), 3);
    RValue out = RValue_MakeUndefined();
    ASSERT_TRUE(Variable_GetValue(c1, hp, 2, &out, false, false));
    EXPECT_EQ(out.real, 7.0);
    // Cleared first so that a pending error seen below comes from the read of index 5. The
    // unchecked read only records the bad index; the checked read is the one that turns it into a
    // message.
    g_ArrayIndexError.pending = false;
    EXPECT_FALSE(Variable_GetValue(c1, hp, 5, &out, false, false));
    EXPECT_TRUE(g_ArrayIndexError.pending);
    EXPECT_EQ(g_ArrayIndexError.index, 5);
    ASSERT_TRUE(Variable_GetValue(c1, hp, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_EQ(out.Kind(), KIND_ARRAY);
    // A read without an index hands back the array itself, so out is released before it is used
    // for other results.
    RValue_Free(&out);

    RValue number = RValue_MakeReal(3);
    ASSERT_TRUE(Variable_SetValue(c2, hp, ARRAY_NO_INDEX, &number));
    ScriptErrorCapture errors;
    // Index 0 is not the same as no index: c2 holds the plain number 3, and asking for its element
    // 0 is a script error.
    EXPECT_FALSE(Variable_GetValue(c2, hp, 0, &out, false, false));
    EXPECT_EQ(errors.LastError(), "trying to index a variable which is not an array");

    int32_t missing = Code_Variable_FindOrAdd(nullptr, "never_set");
    out = RValue_MakeReal(1);
    // A plain read of an unknown variable resets out and must not create the variable as a side
    // effect.
    EXPECT_FALSE(Variable_GetValue(c2, missing, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_EQ(out.Kind(), KIND_UNSET);
    EXPECT_EQ(c2->FindVar(missing), nullptr);
    // With both trailing arguments true the call prepares a place to write to: the missing
    // variable becomes an array and out receives a pointer instead of a value.
    ASSERT_TRUE(Variable_GetValue(c2, missing, 1, &out, true, true));  // writing makes it an array
    EXPECT_EQ(c2->FindVar(missing)->Kind(), KIND_ARRAY);
    EXPECT_EQ(out.Kind(), KIND_PTR);
}

TEST_F(VariableAccessTest, BuiltinsGoThroughGetterAndSetterAndReadOnlyOnesRefuse)
{
    RValue value = RValue_MakeReal(55);
    // The dirty flag checked below proves that the setter ran, because merely storing the number
    // would not mark the bounding box.
    EXPECT_TRUE(Variable_SetValue(c1, ids.x, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(c1->x, 55.0f);
    EXPECT_TRUE(c1->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    ScriptErrorCapture errors;
    // The entry for id was registered with canSet 0, so the write is refused with an error that
    // ends in a newline.
    EXPECT_FALSE(Variable_SetValue(c1, ids.id, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(errors.LastError(), "unable to set built in variable id\n");
    value = RValue_MakeReal(10);
    EXPECT_TRUE(Variable_SetValue(c1, ids.alarm, 3, &value));
    EXPECT_EQ(c1->GetAlarm(3), 10);
    RValue out = RValue_MakeUndefined();
    ASSERT_TRUE(Variable_GetValue(c1, ids.alarm, 3, &out, false, false));
    EXPECT_EQ(out.real, 10.0);
    value = RValue_MakeReal(4);
    EXPECT_TRUE(Variable_SetValue(c1, ids.alarm, 12, &value));  // outside the twelve: element 0
    EXPECT_EQ(c1->GetAlarm(0), 4);
    // Ids of the process-wide block and non-instance objects never reach the table here.
    g_TestScore = 0.0;
    value = RValue_MakeReal(99);
    // Score has id 4, which is not below the instance boundary, so a write to an instance succeeds
    // without calling the score setter, and g_TestScore stays 0.
    EXPECT_TRUE(Variable_SetValue(c1, ids.score, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(g_TestScore, 0.0);
    KVObjectBase* object = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
    // The same id 0 that means the built-in x on an instance is an ordinary variable on a struct,
    // stored and read back like any other.
    EXPECT_TRUE(Variable_SetValue(object, ids.x, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(object->FindVar(ids.x)->real, 99.0);
    EXPECT_TRUE(Variable_GetValue(object, ids.x, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_EQ(out.real, 99.0);
}

TEST_F(VariableAccessTest, PrototypesAndTheCodeScopeAreSearched)
{
    KVObjectBase* base = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
    base->AddRealById(hp, 30);
    KVObjectBase* derived = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
    derived->prototype = base;
    RValue out = RValue_MakeUndefined();
    ASSERT_TRUE(Variable_GetValue(derived, hp, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_EQ(out.real, 30.0);
    EXPECT_EQ(derived->FindVar(hp), nullptr);  // read from the prototype, not copied

    KVObjectBase* orphan = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
    // Baseline for the next step: with neither a prototype nor a running frame there is nowhere
    // else to look, so the read fails.
    EXPECT_FALSE(Variable_GetValue(orphan, hp, ARRAY_NO_INDEX, &out, false, false));
    // Objects without prototype search the chain of the object the running code block holds.
    auto* code = new CCode(CODE_NO_INDEX, 0);
    // The scope object is carried as an integer holding its address, which is why the cast is
    // needed.
    code->extra = reinterpret_cast<uintptr_t>(base);
    VMFrame frame{};
    frame.code = code;
    g_VMCurrentFrame = &frame;
    // The result is kept and asserted only after the cleanup. A failing ASSERT returns at once,
    // which would leave g_VMCurrentFrame pointing at a dead local and the code block undeleted.
    bool found = Variable_GetValue(orphan, hp, ARRAY_NO_INDEX, &out, false, false);
    g_VMCurrentFrame = nullptr;
    delete code;
    ASSERT_TRUE(found);
    EXPECT_EQ(out.real, 30.0);

    int32_t guarded = Code_Variable_FindOrAdd(nullptr, "guarded");
    // The property has a setter and no getter. It sits on base, so a write to derived has to
    // search the prototype chain before it may create a variable.
    base->AddObjectById(guarded, Property_Create(nullptr, nullptr, &PropertySetter));
    RValue value = RValue_MakeReal(8);
    EXPECT_TRUE(Variable_SetValue(derived, guarded, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(g_PropertyStored, 8.0);
    EXPECT_EQ(derived->FindVar(guarded), nullptr);  // written through the prototype's property
}

TEST_F(VariableAccessTest, SetOnTargetWritesEveryQualifyingInstance)
{
    RValue value = RValue_MakeReal(5);
    c2->Deactivate();
    // Target 1 covers p1, c1 and c2, but c2 has just been deactivated, so only the first two
    // receive the variable. o1 belongs to an unrelated object.
    EXPECT_TRUE(Variable_SetOnTarget(1, hp, ARRAY_NO_INDEX, &value));
    EXPECT_NE(p1->FindVar(hp), nullptr);
    EXPECT_NE(c1->FindVar(hp), nullptr);
    EXPECT_EQ(c2->FindVar(hp), nullptr);  // deactivated
    EXPECT_EQ(o1->FindVar(hp), nullptr);
    EXPECT_TRUE(Variable_SetOnTarget(TARGET_ALL, ids.y, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(o1->y, 5.0f);
    EXPECT_EQ(c2->y, 0.0f);
    EXPECT_TRUE(Variable_SetOnTarget(c2->id, hp, ARRAY_NO_INDEX, &value));  // by id a deactivated one is written
    EXPECT_NE(c2->FindVar(hp), nullptr);

    ScriptErrorCapture errors;
    // The message depends on the target: object 4 exists and is named, 9 is no object and prints a
    // null name, and 199999 and the all target leave the name out.
    EXPECT_FALSE(Variable_SetOnTarget(4, hp, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(errors.LastError(), "Unable to find any instance for object index '4' name 'empty'");
    EXPECT_FALSE(Variable_SetOnTarget(9, hp, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(errors.LastError(), "Unable to find any instance for object index '9' name '(null)'");
    EXPECT_FALSE(Variable_SetOnTarget(199999, hp, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(errors.LastError(), "Unable to find any instance for object index '199999'");
    // Without a current room the all target has no instances to go through, so it fails like an
    // object without instances.
    Run_SetCurrentRoom(nullptr);
    EXPECT_FALSE(Variable_SetOnTarget(TARGET_ALL, hp, ARRAY_NO_INDEX, &value));
    EXPECT_EQ(errors.LastError(), "Unable to find any instance for object index '-3'");
    // Shares the error text of the failed writes and also returns null, so callers have to test
    // the result.
    EXPECT_EQ(Instance_FindFirstForObject(9), nullptr);
    EXPECT_EQ(errors.LastError(), "Unable to find any instance for object index '9' name '(null)'");
    EXPECT_EQ(Instance_FindFirstForObject(1), p1);
    // Puts the fixture's room back before TearDown runs.
    Run_SetCurrentRoom(m_room);
}

TEST_F(VariableAccessTest, CheckedReadsRaiseTheirErrors)
{
    RValue out = RValue_MakeReal(1);
    // The checked read treats the none target as a success with an undefined result, whereas
    // Variable_GetFromTarget returns false for it.
    EXPECT_TRUE(Variable_GetFromTargetIdChecked(TARGET_NONE, hp, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_EQ(out.Kind(), KIND_UNDEFINED);
    out = RValue_MakeReal(1);
    EXPECT_TRUE(Variable_GetFromTargetIdChecked(199999, hp, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_EQ(out.real, 1.0);  // a missing instance leaves out unchanged

    ScriptErrorCapture errors;
    EXPECT_FALSE(Variable_GetFromTargetIdChecked(4, hp, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_EQ(errors.LastError(), "Unable to find any instance for object index '4' name 'empty'");

    RValue value = RValue_MakeReal(7);
    // Writing index 2 makes the array three long, which is the [3] in the message below; index 10
    // lies outside it.
    Variable_SetValue(c1, hp, 2, &value);
    EXPECT_FALSE(Variable_GetFromTargetIdChecked(c1->id, hp, 10, &out, false, false));
    EXPECT_EQ(errors.LastError(), "Variable Index [10] out of range [3] - " + std::to_string(c1->id) + "." +
                                      std::to_string(hp) + "(" + std::to_string(hp) + ",10)");

    // o1 never receives hp, so a read through self finds the instance but not the variable and
    // gives a different message from a missing instance.
    VM_SetCurrentSelf(o1);
    EXPECT_FALSE(Variable_GetFromTargetIdChecked(TARGET_SELF, hp, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_EQ(errors.LastError(), "Variable Get " + std::to_string(o1->id) + " (" + std::to_string(hp) + ", " +
                                      std::to_string(ARRAY_NO_INDEX) + ")");

    RValue target = RValue_MakeUndefined();
    RValue_SetObject(&target, o1);
    EXPECT_FALSE(Variable_GetFromTargetChecked(&target, hp, ARRAY_NO_INDEX, &out, false, false));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test and the rest of the message is left open.
    EXPECT_EQ(errors.LastError().rfind("Unable to get variable hp from object ", 0), 0u);
    RValue number = RValue_MakeReal(2.9);  // truncated to the object index 2
    ASSERT_TRUE(Variable_GetFromTargetChecked(&number, ids.x, ARRAY_NO_INDEX, &out, false, false));
    EXPECT_EQ(out.real, 2.0);
}

TEST_F(VariableAccessTest, ValueTargetsNameSelfOtherOrAnObject)
{
    RValue out = RValue_MakeUndefined();
    // Self is given as an int32 and other as a real, showing that both number kinds are accepted.
    // With c1 as self and o1 as other, the expected x values are 2 and 4.
    RValue self = RValue_MakeInt32(TARGET_SELF);
    ASSERT_TRUE(Variable_GetFromValueTarget(&self, ids.x, ARRAY_NO_INDEX, &out, c1, o1));
    EXPECT_EQ(out.real, 2.0);
    RValue other = RValue_MakeReal(TARGET_OTHER);
    ASSERT_TRUE(Variable_GetFromValueTarget(&other, ids.x, ARRAY_NO_INDEX, &out, c1, o1));
    EXPECT_EQ(out.real, 4.0);
    RValue object = RValue_MakeUndefined();
    RValue_SetObject(&object, p1);
    ASSERT_TRUE(Variable_GetFromValueTarget(&object, ids.x, ARRAY_NO_INDEX, &out, c1, o1));
    EXPECT_EQ(out.real, 1.0);
    RValue text = RValue_MakeUndefined();
    // A string is no valid target even when its text consists of digits; it is not converted to an
    // instance id.
    RValue_SetString(&text, "100001");
    EXPECT_FALSE(Variable_GetFromValueTarget(&text, ids.x, ARRAY_NO_INDEX, &out, c1, o1));
    RValue_Free(&text);
}

TEST_F(VariableAccessTest, TargetNamesForMessages)
{
    EXPECT_STREQ(Variable_GetTargetObjectName(c1, o1, TARGET_SELF, hp), "child");
    EXPECT_STREQ(Variable_GetTargetObjectName(c1, o1, TARGET_OTHER, hp), "other");
    EXPECT_STREQ(Variable_GetTargetObjectName(c1, o1, 1, hp), "parent");
    KVObjectBase* script = KVObjectBase_Create(4, KIND_UNSET, OBJECT_KIND_STRUCT);
    // A known prefix is cut from the class name, leaving Player_Move. The generated struct name
    // below is reduced to the bare word struct, without its number.
    script->className = "tdl_Script_Player_Move";
    EXPECT_STREQ(Variable_GetTargetObjectName(script, nullptr, TARGET_SELF, hp), "Player_Move");
    script->className = "___struct___12";
    EXPECT_STREQ(Variable_GetTargetObjectName(script, nullptr, TARGET_SELF, hp), "struct");
    auto* method = new CScriptRef();
    EXPECT_STREQ(Variable_GetTargetObjectName(method, nullptr, TARGET_SELF, hp), "function");
    g_pGlobalObject->className = "global";
    // The flag table has to exist before a flag can be set in it, and it is released again once
    // the lookups that depend on it are done.
    Variable_Global_Init();
    Variable_SetGlobalFlag(hp, true);
    EXPECT_STREQ(Variable_GetTargetObjectName(c1, o1, -6, hp), "global");  // a global-flagged user id
    EXPECT_STREQ(Variable_GetTargetObjectName(c1, o1, -6, ids.score), "global");  // a process-wide built-in
    EXPECT_STREQ(Variable_GetTargetObjectName(c1, o1, -8, ids.x), "child");
    Variable_Global_Release();
    // Reset so that the true value checked below can only come from the lookup of object 9.
    g_VariableTargetNotFound = false;
    EXPECT_STREQ(Variable_GetTargetObjectName(c1, o1, 9, hp), "<unknown_object>");
    EXPECT_TRUE(g_VariableTargetNotFound);
}

TEST_F(VariableAccessTest, GlobalsAreMadeOnUseAndUnsetFunctionNamesReadAsMethods)
{
    Function_Add("test_global_function", &TestFunction, 0);
    int32_t named = Code_Variable_FindOrAdd(nullptr, "test_global_function");
    RValue out = RValue_MakeUndefined();
    // Nothing has been stored under this name, so the read falls back to the function registry and
    // wraps the native function in a method object.
    Variable_GetGlobal(named, ARRAY_NO_INDEX, &out, false, false);
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    ASSERT_EQ(out.obj->kind, OBJECT_KIND_METHOD);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->nativeFunction, &TestFunction);

    int32_t level = Code_Variable_FindOrAdd(nullptr, "level");
    RValue value = RValue_MakeReal(3);
    Variable_SetGlobal(level, ARRAY_NO_INDEX, &value);
    EXPECT_EQ(g_pGlobalObject->FindVar(level)->flags, 7u);
    // Any number other than 7 would do: a write that set the flags again would turn the 2 back
    // into 7.
    g_pGlobalObject->FindVar(level)->flags = 2;
    Variable_SetGlobal(level, ARRAY_NO_INDEX, &value);
    EXPECT_EQ(g_pGlobalObject->FindVar(level)->flags, 2u);  // later writes keep the flags
    // The global holds a plain number at this point; an indexed write is still accepted, and
    // element 1 can then be read back.
    Variable_SetGlobal(level, 1, &value);
    ASSERT_TRUE(Variable_GetGlobal(level, 1, &out, false, false));
    EXPECT_EQ(out.real, 3.0);
    // A slot count of 0 counts as having no scope, so the read fails although the variable is
    // still stored. Putting 16 back makes it readable again.
    g_pGlobalObject->slotCount = 0;  // no global scope yet
    EXPECT_FALSE(Variable_GetGlobal(level, 1, &out, false, false));
    g_pGlobalObject->slotCount = 16;
    ASSERT_TRUE(Variable_GetFromTargetIdChecked(TARGET_GLOBAL, level, 1, &out, false, false));
    EXPECT_EQ(out.real, 3.0);
}

TEST_F(VariableAccessTest, UnsetGlobalsNamedLikeScriptsAndExtensionFunctionsReadAsTheirMethods)
{
    const int32_t slot = Script_AddName("test_global_script");
    CCode code(0, 0);
    // The script table now refers to a local code block, so the tables have to be cleared before
    // this test returns.
    Script_SetCode(slot, &code);
    ASSERT_NE(Script_Get(slot), nullptr);
    const int32_t extension = Extension_AddFunction("test_global_extension");

    RValue out = RValue_MakeUndefined();
    Variable_GetGlobal(Code_Variable_FindOrAdd(nullptr, "test_global_script"), ARRAY_NO_INDEX, &out, false, false);
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    ASSERT_EQ(out.obj->kind, OBJECT_KIND_METHOD);
    // The method must point to the very script object in the table, so the pointers are compared.
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->script, Script_Get(slot));

    Variable_GetGlobal(Code_Variable_FindOrAdd(nullptr, "test_global_extension"), ARRAY_NO_INDEX, &out, false, false);
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    ASSERT_EQ(out.obj->kind, OBJECT_KIND_METHOD);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->extensionIndex, extension);

    // Each read of the unset global makes a method of its own; a name that is no function stays unset.
    RValue again = RValue_MakeUndefined();
    Variable_GetGlobal(Code_Variable_FindOrAdd(nullptr, "test_global_extension"), ARRAY_NO_INDEX, &again, false,
                       false);
    EXPECT_NE(again.obj, out.obj);
    Variable_GetGlobal(Code_Variable_FindOrAdd(nullptr, "test_no_function"), ARRAY_NO_INDEX, &out, false, false);
    EXPECT_EQ(out.Kind(), KIND_UNSET);

    // Script and extension names are process-wide, so they are removed to keep later tests from
    // resolving them.
    Script_ClearCode();
    Script_ClearNames();
    Extension_ClearFunctions();
}

}  // namespace
