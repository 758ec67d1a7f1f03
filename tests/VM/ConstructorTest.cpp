// Constructors run from byte code through both loops: new of script ids and method values, static structs, inheritance and instanceof.
#include "VM/CallTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/InternalBuiltins.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/RuntimeAlloc.h"
#include "Files/Code/Value/ValueText.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Harness/ScriptErrorCapture.h"

#include <gmock/gmock.h>

#include <string>

namespace {

// Runs constructors written as byte-code text and checks the structs they make. ScriptNamed binds
// a text to a script slot, and slot n is reached as id kScriptBase + n, so slot 1 is 100001. Most
// tests then run a second text that calls new through RunAs, and compare the members, the
// prototype and the static struct of the constructor. The global object, the method cache and the
// shared prototypes are state that outlives a test, so the fixture resets them around each one.
constexpr int32_t kScriptBase = 100000;

// Adds the name when it is not yet known, so the id is valid only for the registry as it stands.
// Texts must therefore be built inside a test, after SetUp.
int32_t Id(const char* name)
{
    return Code_Variable_FindOrAdd(nullptr, name);
}

std::string Ref(const char* name)
{
    return "self " + std::to_string(Id(name));
}

// Stores argument k of the running call into self's member.
std::string StoreArgument(int32_t k, const char* member)
{
    // The argument number goes in as a value, vm_test_argument replaces it with that argument, and
    // the pop moves it into the member. With k = 1 the second argument of the constructor is
    // stored.
    return "push.i.i " + std::to_string(k) + "\nconv.i.v\ncall.i vm_test_argument 1\npop.v.v " + Ref(member) + "\n";
}

// Arguments are pushed last first: the value pushed just before a call is its argument 0.
std::string PushInt(int32_t n)
{
    return "push.i " + std::to_string(n) + "\nconv.i.v\n";
}

// The 0 returned here is not what new yields: the tests still expect the struct.
const char* const kReturn = "push.i.i 0\nconv.i.v\nret.v\n";

// A missing member and one that is not a number both give -1. The tests store only positive
// numbers, so -1 can't pass for a stored value.
double Member(KVObjectBase* object, const char* name)
{
    const RValue* variable = object->FindVarByName(name);
    return variable != nullptr && variable->Kind() == KIND_NUMBER ? variable->real : -1;
}

class ConstructorTest : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        static const bool registered = (InternalBuiltins_Register(), true);
        (void)registered;
        // Constructors store into their struct: the real stack family runs.
        VM_RegisterStackInstructions();
        // Tests bind different scripts to the same slots, so a method cached for id 100000 by an
        // earlier test must not be found again.
        Method_ClearCache();
        // Other fixtures start the variable-name registry afresh: the shared prototypes are made
        // again so that their "toString" members carry the ids the registry gives now.
        Struct_ReleasePrototypes();
        // A fresh global object means no constructor is defined under a name such as "Point" when
        // the test starts. The old one is put back in TearDown.
        m_savedGlobal = g_pGlobalObject;
        g_pGlobalObject = NewStruct();
    }

    void TearDown() override
    {
        // Restored before the base fixture is torn down, so that the struct made for this test is
        // no longer the global object by then.
        g_pGlobalObject = m_savedGlobal;
        Method_ClearCache();
        CallFixture::TearDown();
    }

    // Binds a constructor script (or a plain one) to slot index under the name.
    CCode* ScriptNamed(int32_t index, const char* name, const std::string& text, bool constructor = true)
    {
        CCode* code = Code(text, name);
        // This flag is the only difference between the two kinds of script made here.
        // NewOfAPlainScriptIsRefused leaves it out to get the errors from new.
        if (constructor) {
            code->flags |= CODE_FLAG_CONSTRUCTOR;
        }
        Script_SetCode(index, code);
        Script_Get(index)->name = name;
        return code;
    }

    // The struct a run returned; the test fails when it is none.
    static KVObjectBase* StructOf(const RValue& result, Loop loop)
    {
        // A wrong kind is recorded and null is returned, so callers must check for null before
        // they use the struct.
        EXPECT_EQ(result.Kind(), KIND_OBJECT) << LoopName(loop);
        return result.Kind() == KIND_OBJECT ? result.obj : nullptr;
    }

    KVObjectBase* m_savedGlobal = nullptr;
};

// The script id is pushed last and is argument 0 of the call, which makes the count 3 for two
// constructor arguments. The constructor sees them without the id: 3 becomes its argument 0 and
// lands in px, 7 becomes argument 1 and lands in py.
TEST_F(ConstructorTest, NewOfAScriptIdDefinesTheGlobalConstructorAndRunsIt)
{
    ScriptNamed(0, "Point", StoreArgument(0, "px") + StoreArgument(1, "py") + kReturn);
    CCode* code = Code(PushInt(7) + PushInt(3) + PushInt(kScriptBase) + "call.i @@NewTDLObject@@ 3\nret.v");
    // Kept across both loops. The first run defines the global, and the second must find the same
    // object, since the global object is not replaced in between.
    KVObjectBase* firstConstructor = nullptr;
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture errors;
        KVObjectBase* point = StructOf(RunAs(code, loop, NewStruct(), nullptr), loop);
        ASSERT_NE(point, nullptr);
        EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
        EXPECT_EQ(Member(point, "px"), 3) << LoopName(loop);
        EXPECT_EQ(Member(point, "py"), 7) << LoopName(loop);
        EXPECT_STREQ(point->className, "Point");
        const RValue* global = g_pGlobalObject->FindVarByName("Point");
        ASSERT_NE(global, nullptr);
        ASSERT_EQ(global->Kind(), KIND_OBJECT);
        auto* constructor = static_cast<CScriptRef*>(global->obj);
        EXPECT_NE(constructor->flags & KVOBJECT_FLAG_CONSTRUCTIBLE, 0u);
        EXPECT_EQ(point->prototype, constructor->staticStruct);
        EXPECT_STREQ(constructor->staticStruct->className, "Point");
        if (firstConstructor == nullptr) {
            firstConstructor = constructor;
        }
        EXPECT_EQ(constructor, firstConstructor) << "a second new reuses the global";
        // The count of running constructions must be back at zero once new has returned.
        EXPECT_EQ(g_VMConstructionsInProgress, 0);
    }
}

// Here new gets a method value from g_callValues in place of a script id. The struct's prototype
// must be the static struct held by that same method value.
TEST_F(ConstructorTest, NewOfAMethodValueRunsTheConstructHookAndInstanceOfFindsIt)
{
    ScriptNamed(0, "Point", StoreArgument(0, "px") + StoreArgument(1, "py") + kReturn);
    const int32_t constructor = AddValue(MethodOfIndex(kScriptBase));
    CCode* make = Code(PushInt(4) + PushInt(2) + PushValue(constructor) + "call.i @@new@@ 3\nret.v");
    // The struct left by new stays on the stack while the constructor is pushed over it. So
    // instanceof gets the constructor as argument 0 and the struct as argument 1.
    CCode* test = Code(PushInt(4) + PushInt(2) + PushValue(constructor) + "call.i @@new@@ 3\n" +
                       PushValue(constructor) + "call.i @@instanceof@@ 2\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture errors;
        KVObjectBase* point = StructOf(RunAs(make, loop, NewStruct(), nullptr), loop);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(Member(point, "px"), 2) << LoopName(loop);
        EXPECT_EQ(Member(point, "py"), 4) << LoopName(loop);
        EXPECT_EQ(point->prototype, static_cast<CScriptRef*>(g_callValues[constructor].obj)->staticStruct);
        RValue answer = RunAs(test, loop, NewStruct(), nullptr);
        // The answer is of the bool kind but carries its truth as a number in real, so both are
        // checked.
        EXPECT_EQ(answer.Kind(), KIND_BOOL) << LoopName(loop);
        EXPECT_EQ(answer.real, 1.0) << LoopName(loop);
        EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
    }
}

// With 5 given to new, Square passes 4 on to Shape by a plain call of 100001 and drops its result.
// Both bodies store into the same self, so one struct ends up with sides = 4 and side = 5.
TEST_F(ConstructorTest, InheritedConstructorsChainTheirStaticStructs)
{
    // Square(side) : Shape(4): links its static struct to Shape's, runs Shape, then its own body.
    ScriptNamed(0, "Square", PushInt(kScriptBase + 1) + "call.i @@CopyStatic@@ 1\npopz.v\n" + PushInt(4) +
                                 "call.i 100001 1\npopz.v\n" + StoreArgument(0, "side") + kReturn);
    ScriptNamed(1, "Shape", StoreArgument(0, "sides") + kReturn);
    ScriptNamed(2, "Circle", kReturn);
    const int32_t square = AddValue(MethodOfIndex(kScriptBase));
    const int32_t shape = AddValue(MethodOfIndex(kScriptBase + 1));
    const int32_t circle = AddValue(MethodOfIndex(kScriptBase + 2));
    const std::string makeSquare = PushInt(5) + PushInt(kScriptBase) + "call.i @@NewTDLObject@@ 2\n";
    CCode* make = Code(makeSquare + "ret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture errors;
        KVObjectBase* made = StructOf(RunAs(make, loop, NewStruct(), nullptr), loop);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
        EXPECT_EQ(Member(made, "side"), 5) << LoopName(loop);
        EXPECT_EQ(Member(made, "sides"), 4) << LoopName(loop);
        // The static structs are read through the method values, although the struct was made by
        // script id. Equal pointers show that both ways lead to one static struct per constructor.
        KVObjectBase* squareStatic = static_cast<CScriptRef*>(g_callValues[square].obj)->staticStruct;
        KVObjectBase* shapeStatic = static_cast<CScriptRef*>(g_callValues[shape].obj)->staticStruct;
        EXPECT_EQ(made->prototype, squareStatic);
        EXPECT_EQ(squareStatic->prototype, shapeStatic);
        EXPECT_STREQ(shapeStatic->className, "Shape");
        // instanceof must follow the prototype chain from the struct to Square's static struct and
        // on to Shape's. Circle has a static struct outside that chain, so it gives 0.
        for (const auto& [k, expected] : {std::pair{square, 1.0}, std::pair{shape, 1.0}, std::pair{circle, 0.0}}) {
            CCode* test = Code(makeSquare + PushValue(k) + "call.i @@instanceof@@ 2\nret.v");
            RValue answer = RunAs(test, loop, NewStruct(), nullptr);
            EXPECT_EQ(answer.real, expected) << LoopName(loop) << " constructor " << k;
        }
        EXPECT_EQ(g_VMConstructionsInProgress, 0);
    }
}

TEST_F(ConstructorTest, ConstructedStructsPrintAsStructs)
{
    ScriptNamed(0, "Point", StoreArgument(0, "px") + StoreArgument(1, "py") + kReturn);
    CCode* code = Code(PushInt(7) + PushInt(3) + PushInt(kScriptBase) + "call.i @@NewTDLObject@@ 3\nret.v");
    KVObjectBase* point = StructOf(RunAs(code, Loop::Threaded, NewStruct(), nullptr), Loop::Threaded);
    ASSERT_NE(point, nullptr);
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, point);
    // The buffer starts as null with capacity 0, so RValue_ToText has to allocate it. The caller
    // owns it and frees it with KVFree, after the text has been copied.
    char* start = nullptr;
    char* position = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&position, &start, &capacity, &value);
    const std::string text = start != nullptr ? start : "";
    KVFree(start);
    // Either member order is accepted, so the test does not depend on how the struct lays out its
    // variables.
    EXPECT_THAT(text, ::testing::AnyOf(::testing::Eq("{ px : 3, py : 7 }"), ::testing::Eq("{ py : 7, px : 3 }")));
}

// The script id and the method value take different paths through new, and each reports its own
// message. As the texts differ, the second check can't pass on the error left by the first run.
TEST_F(ConstructorTest, NewOfAPlainScriptIsRefused)
{
    ScriptNamed(0, "helper", kReturn, false);
    const int32_t method = AddValue(MethodOfIndex(kScriptBase));
    CCode* byId = Code(PushInt(kScriptBase) + "call.i @@NewTDLObject@@ 1\nret.v");
    CCode* byValue = Code(PushValue(method) + "call.i @@new@@ 1\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture errors;
        RunAs(byId, loop, NewStruct(), nullptr);
        EXPECT_EQ(errors.LastError(), "target function for 'new' must be a constructor") << LoopName(loop);
        RunAs(byValue, loop, NewStruct(), nullptr);
        EXPECT_EQ(errors.LastError(), "Trying to construct something that does not have a constructor")
            << LoopName(loop);
    }
}

TEST_F(ConstructorTest, SetStaticGivesSelfTheRunningCodesStaticStruct)
{
    CCode* code = Code(PushInt(0) + "call.i @@SetStatic@@ 1\npopz.v\n" + kReturn, "static_owner");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        // A new self for each loop starts without the prototype set by the previous run, so each
        // loop has to set it itself.
        KVObjectBase* self = NewStruct();
        RunAs(code, loop, self, nullptr);
        // The static struct belongs to the running code and takes the code's name as its class
        // name.
        EXPECT_EQ(self->prototype, Code_GetStaticStruct(code)) << LoopName(loop);
        EXPECT_STREQ(self->prototype->className, "static_owner");
    }
}

}  // namespace
