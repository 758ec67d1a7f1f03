// Run-time support of compiled code: with-blocks, method values, failed variable reads, text helpers, and event and key names.
#include "Error/ErrorTestSupport.h"

#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RuntimeStrings.h"
#include "Files/Code/VM/KVCMethod.h"
#include "Files/Code/VM/KVCWith.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/VariableGetError.h"
#include "Files/Run/EventName.h"
#include "Files/Object/CObject.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Harness/ScriptErrorCapture.h"

#include <string>
#include <thread>

namespace {

// Checks support functions by calling them directly from C++, without running byte code. The
// fixture supplies two separate structs as the running self and other, which the with-block,
// method and variable-read tests pass in, bind or make current. With-blocks are driven through
// begin, next and end, and the running pair must come back unchanged at the end. The text helpers
// and the event and key names need no objects, so their tests stand outside the fixture.
class RuntimeSupportTest : public ErrorsTest {
protected:
    // The object tables are set up after the base fixture and before the structs are created;
    // TearDown releases in the opposite order, with the base last.
    void SetUp() override
    {
        ErrorsTest::SetUp();
        Object_Init();
        self = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        other = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    }

    void TearDown() override
    {
        Object_Free();
        ErrorsTest::TearDown();
    }

    // Two distinct objects, so that a with-block that swaps self and other can be told from one
    // that leaves them alone.
    KVObjectBase* self = nullptr;
    KVObjectBase* other = nullptr;
};

TEST_F(RuntimeSupportTest, WithTargetsThatNameOneObjectOrNothing)
{
    KVObjectBase* visited = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue structValue = RValue_MakeUndefined();
    RValue_SetObject(&structValue, visited);
    struct Case {
        const char* name;
        RValue target;
        // What KVC_WithBegin returns: 1 for a single visited object, 0 for an object index or
        // instance id that matches nothing, and -1 for targets such as noone, global or undefined
        // that offer nothing to visit.
        int32_t count;
        KVObjectBase* firstSelf;
        KVObjectBase* firstOther;
    };
    // When something is visited, the visited object becomes self and the old self becomes other.
    // For target -2 the pair (self, other) turns into (other, self), and the end call restores
    // (self, other). With a count of 0 or -1 the pair does not change at all.
    const Case cases[] = {
        {"noone", RValue_MakeReal(-4), -1, self, other},
        {"global", RValue_MakeInt32(-5), -1, self, other},
        {"the stack target stands for noone", RValue_MakeReal(-9), -1, self, other},
        {"undefined", RValue_MakeUndefined(), -1, self, other},
        {"self", RValue_MakeReal(-1), 1, self, self},
        {"other", RValue_MakeReal(-2), 1, other, self},
        {"a struct", structValue, 1, visited, self},
        {"an object without instances", RValue_MakeReal(2), 0, self, other},
        {"an instance id that names nothing", RValue_MakeReal(100123), 0, self, other},
        {"all without a room", RValue_MakeReal(-3), -1, self, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The iterator calls write through these pointers, so each case starts from a fresh pair.
        CInstance* runningSelf = Object_AsInstance(self);
        CInstance* runningOther = Object_AsInstance(other);
        KVCWithIterator iterator;
        EXPECT_EQ(KVC_WithBegin(&iterator, &runningSelf, &runningOther, &c.target), c.count);
        EXPECT_EQ(Instance_AsObject(runningSelf), c.firstSelf);
        EXPECT_EQ(Instance_AsObject(runningOther), c.firstOther);
        // Next is called even where begin returned 0 or -1, and must then report that there is no
        // further object.
        EXPECT_FALSE(KVC_WithNext(&iterator, &runningSelf, runningOther)) << "one object at most";
        KVC_WithEnd(&iterator, &runningSelf, &runningOther);
        EXPECT_EQ(Instance_AsObject(runningSelf), self);
        EXPECT_EQ(Instance_AsObject(runningOther), other);
    }
    // The struct case uses the same object, so the value is released only after the last case has
    // run.
    RValue_Free(&structValue);
}

TEST_F(RuntimeSupportTest, AWithTargetOfAnotherKindIsAnErrorAndVisitsNothing)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    ScriptErrorCapture errors;
    CInstance* runningSelf = Object_AsInstance(self);
    CInstance* runningOther = Object_AsInstance(other);
    KVCWithIterator iterator;
    EXPECT_EQ(KVC_WithBegin(&iterator, &runningSelf, &runningOther, &array), -1);
    // A count of -1 is also what noone gives without complaint; the reported text is what sets a
    // wrong kind of target apart.
    EXPECT_EQ(errors.LastError(), "invalid with reference");
    EXPECT_EQ(Instance_AsObject(runningSelf), self);
    KVC_WithEnd(&iterator, &runningSelf, &runningOther);
    RValue_Free(&array);
}

// The method test finds the script through this function's address. The body differs from that of
// LooseFunction, so a linker that folds identical functions cannot give both the same address.
RValue& CompiledScript(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    RValue_SetReal(&result, 1);
    return result;
}

RValue& LooseFunction(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    return result;
}

TEST_F(RuntimeSupportTest, MethodsOfCompiledFunctionsTakeTheirScriptsStaticStruct)
{
    // Static because the script keeps a pointer to the entry, which must not dangle once the test
    // body returns.
    static const KVCScriptEntry entry = {"scr_point", reinterpret_cast<void*>(&CompiledScript), nullptr};
    CCode* code = Code("ret.v\n");
    // Setting code gives slot 0 a script that can be fetched; the code is then taken away again,
    // leaving the native entry as the script's link to its function.
    Script_SetCode(0, code);
    CScript* script = Script_Get(0);
    ASSERT_NE(script, nullptr);
    Script_SetCode(0, nullptr);
    script->nativeEntry = &entry;
    script->name = "scr_point";
    // Or-ed in so that the other bits of codeIndex survive. This flag is what makes the method
    // constructible below, while the loose function's method is not.
    script->codeIndex |= SCRIPT_CONSTRUCTOR_FLAG;

    RValue value = RValue_MakeUndefined();
    KVC_MakeMethod(&value, &CompiledScript, Object_AsInstance(self));
    ASSERT_EQ(value.Kind(), KIND_OBJECT);
    auto* method = static_cast<CScriptRef*>(value.obj);
    EXPECT_EQ(method->kind, OBJECT_KIND_METHOD);
    EXPECT_EQ(method->compiledFunction, &CompiledScript);
    EXPECT_EQ(method->boundSelf.obj, self);
    EXPECT_NE(method->flags & KVOBJECT_FLAG_CONSTRUCTIBLE, 0u);
    ASSERT_NE(method->staticStruct, nullptr);
    EXPECT_STREQ(method->staticStruct->className, "scr_point");
    EXPECT_EQ(method->staticStruct, script->staticStruct) << "made once and kept by the script";

    // A function of no script, unbound.
    RValue plain = RValue_MakeUndefined();
    KVC_MakeMethod(&plain, &LooseFunction, nullptr);
    ASSERT_EQ(plain.Kind(), KIND_OBJECT);
    auto* unbound = static_cast<CScriptRef*>(plain.obj);
    // A null self is stored as undefined, not as an object value holding a null pointer.
    EXPECT_EQ(unbound->boundSelf.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(unbound->staticStruct, nullptr);
    EXPECT_EQ(unbound->flags & KVOBJECT_FLAG_CONSTRUCTIBLE, 0u);
    RValue_Free(&plain);
    RValue_Free(&value);
}

TEST_F(RuntimeSupportTest, AFailedVariableReadSaysWhy)
{
    struct Case {
        int32_t target;
        const char* error;
    };
    // Target -4 gets the same message as an object index without instances. Only -1 finds an
    // object to read from, so its message names the variable and the last number instead.
    const Case cases[] = {
        {5, "Unable to find any instance for object index '5' name '<undefined>'"},
        {100123, "Unable to find any instance for object index '100123' name '<undefined>'"},
        {-4, "Unable to find any instance for object index '-4' name '<undefined>'"},
        // Self (a struct, which has no instance id) lacks the variable.
        {-1, "Variable Get -1 (100004, -2147483648)"},
    };
    // Target -1 is resolved through the current self, so it has to be set before the loop; it is
    // cleared afterwards so that no pointer to this test's struct stays behind.
    VM_SetCurrentSelf(self);
    for (const Case& c : cases) {
        ScriptErrorCapture errors;
        RValue out = RValue_MakeUndefined();
        // The bit pattern 0x80000000 becomes -2147483648 as a signed number, which is the value
        // the last case expects in its text.
        VM_VariableGetError(c.target, 100004, static_cast<int32_t>(0x80000000), &out);
        EXPECT_EQ(errors.LastError(), c.error);
        RValue_Free(&out);
    }
    VM_SetCurrentSelf(nullptr);
}

TEST(RuntimeStrings, BoundedLengthAndFormatting)
{
    EXPECT_EQ(String_LengthBounded("abc", 2), 2u);
    EXPECT_EQ(String_LengthBounded("abc", 10), 3u);
    EXPECT_EQ(String_LengthBounded(nullptr, 10), 0u);
    char buffer[4];
    // Four bytes hold three digits and the terminator, so 12345 is cut to "123", while the return
    // value is still the full length of 5, as with snprintf.
    EXPECT_EQ(String_Format(buffer, sizeof buffer, "%d", 12345), 5);
    EXPECT_STREQ(buffer, "123");
    EXPECT_STREQ(String_Empty(), "");
}

TEST(EventName, NamesOfEventsAndKeys)
{
    struct Case {
        int32_t type;
        int32_t number;
        const char* name;
    };
    // The rows sit on both sides of the boundaries. Under type 7, number 59 still has the "Other
    // Event" prefix and 64 already has "Async Event", and both prefixes are kept when the number
    // itself has no name. Types 12 and 15 are unknown although 14 between them is named.
    const Case events[] = {
        {0, 0, "Create Event"},
        {3, 1, " Step Event1"},
        {5, 32, "Keyboard Event for <Space> Key"},
        {6, 22, "Mouse Event for Joystick 1 Button 2"},
        {6, 12, "Mouse Event for <unknown>"},
        {7, 4, "Other Event: Room Start"},
        {7, 59, "Other Event: <unknown>"},
        {7, 64, "Async Event: <unknown>"},
        {7, 75, "Async Event: System Event"},
        {7, 81, "Async Event: <unknown>"},
        {10, 112, "Key Release Event for F1 Key"},
        {12, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
        {15, 0, "<Unknown Event>"},
    };
    for (const Case& c : events) {
        EXPECT_STREQ(Event_GetName(c.type, c.number), c.name) << c.type << "," << c.number;
    }
    EXPECT_STREQ(Key_GetName(65), "A-key");
    // Key codes are Windows virtual keys, not characters: 97 is keypad 1 and not a lower-case a.
    // F12 at 123 is the last function key with a name, and 0 has a text of its own, apart from
    // unknown codes.
    EXPECT_STREQ(Key_GetName(97), "Keypad-1");
    EXPECT_STREQ(Key_GetName(123), "F12");
    EXPECT_STREQ(Key_GetName(124), "<unknown>");
    EXPECT_STREQ(Key_GetName(0), "<no key>");
}

}  // namespace

namespace {

// Reports come from any thread: a name formatted on one thread is not overwritten by another's.
TEST(EventNameThreads, EachThreadFormatsIntoItsOwnBuffer)
{
    // Kept as a bare pointer on purpose of the check: if the threads shared one buffer, this text
    // would read "alarm 9" after the other thread's call.
    const char* mine = Event_GetName(2, 7);
    std::string other;
    // The text is copied into a string inside the thread, because that thread's buffer may be gone
    // once it has ended; the join makes the copy complete before it is read.
    std::thread([&other] { other = Event_GetName(2, 9); }).join();
    EXPECT_STREQ(mine, "Alarm Event for alarm 7");
    EXPECT_EQ(other, "Alarm Event for alarm 9");
    const char* key = Key_GetName('Q');
    std::thread([] { Key_GetName('Z'); }).join();
    EXPECT_STREQ(key, "Q-key");
}

}  // namespace
