// The internal built-ins called directly: typeof, instanceof chains, literals, accessors, scopes, test reports and new.
#include "Struct/StructTestSupport.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/InternalBuiltins.h"
#include "Files/Code/Struct/JSProperties.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/VM/VMAccessor.h"
#include "Files/Code/VM/VMState.h"
#include "Harness/ScriptErrorCapture.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

// Calls the script runtime's internal built-ins by name through CallInternal and checks the value
// that comes back, the error text that is raised, and the runtime globals that a call reads or
// must leave alone. Most tests run a table of rows through one loop, with a fresh
// ScriptErrorCapture for each row wherever an error text is compared. Native functions stand in
// for script functions, and the few file-level globals carry what a setter or constructor saw back
// to its test. Tests that set the array owner, the copy-on-write switch or the global object save
// the old value first and put it back at the end.
constexpr uint32_t kSpriteTag = 0x01000001;

using InternalBuiltinsTest = StructTest;

// Turns a missing text into a visible placeholder, because building a std::string from a null
// pointer is undefined behaviour; a value without text then fails its comparison with a readable
// message.
std::string TextOf(const RValue& value)
{
    const char* text = RValue_StringText(&value);
    return text != nullptr ? text : "<no text>";
}

// Leaves the result untouched, for tests where only the function object around it matters and not
// what a call does.
void ReturnNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Looks up the index of the first name only and reaches the rest by offset, so an entry that is
// inserted, removed or moved shifts every later row and fails here. For example, @@typeof@@ must
// sit at first + 14.
TEST_F(InternalBuiltinsTest, RegisteredInOrderWithTheirDeclaredArgumentCounts)
{
    // Compiled code calls these by index, so their order and counts are fixed.
    const struct {
        const char* name;
        // The declared count does not limit a call: @@NewTDLArray@@ declares 0 and takes three
        // elements in a later test, and @@new@@ declares 1 and is called with two arguments.
        int32_t argumentCount;
    } expected[] = {
        {"@@NewTDLObject@@", 0}, {"@@NewTDLArray@@", 0}, {"@@This@@", 0}, {"@@Global@@", 0},
        {"@@try_hook@@", 2}, {"@@try_unhook@@", 0}, {"@@throw@@", 1}, {"@@finish_catch@@", 0},
        {"@@finish_finally@@", 0}, {"$PRINT", 1}, {"$FAIL", 1}, {"$ERROR", 1}, {"ERROR", 1},
        {"testFailed", 1}, {"@@typeof@@", 1}, {"@@new@@", 1}, {"@@delete@@", 1},
        {"exception_unhandled_handler", 1}, {"@@instanceof@@", 2}, {"@@Null@@", 0}, {"@@NullObject@@", 0},
        {"@@Other@@", 0}, {"@@GetInstance@@", 1}, {"@@GlobalScope@@", 0}, {"@@NewObject@@", 0},
        {"@@NewProperty@@", 0}, {"@@CopyStatic@@", 1}, {"@@SetStatic@@", 1},
    };
    int32_t first = -1;
    // This has to stop the test on failure, since every lookup in the loop is relative to the
    // index found here.
    ASSERT_TRUE(Function_Find("@@NewTDLObject@@", &first));
    BuiltinFunction fail = nullptr;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(expected)); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        // No row expects -2, so a lookup that left the count unwritten would fail the comparison.
        int32_t argumentCount = -2;
        ASSERT_TRUE(Function_Get(first + i, &name, &function, &argumentCount)) << i;
        EXPECT_STREQ(name, expected[i].name) << i;
        EXPECT_EQ(argumentCount, expected[i].argumentCount) << name;
        // $FAIL comes before its three aliases in the table, so its function pointer is already
        // stored when they are compared with it. Keep that order when editing the rows.
        if (std::string(name) == "$FAIL") {
            fail = function;
        }
        if (std::string(name) == "$ERROR" || std::string(name) == "ERROR" || std::string(name) == "testFailed") {
            EXPECT_EQ(function, fail) << name << " is the same function as $FAIL";
        }
    }
}

// Covers one value for each kind in the table. Null answers "object" while undefined and unset
// both answer "undefined", and arrays, raw pointers and accessors share the answer "[[unknown]]".
TEST_F(InternalBuiltinsTest, TypeOfEveryKind)
{
    Held method(ObjectValue(NativeFunction(&ReturnNothing)));
    Held structValue(ObjectValue(NewScriptStruct()));
    Held text(StringValue("s"));
    Held array(CallInternal("@@NewTDLArray@@", {}));
    Held accessor(CallInternal("@@NewProperty@@", {}));
    const struct {
        const char* name;
        RValue value;
        const char* type;
    } cases[] = {
        {"Number", RValue_MakeReal(1), "number"},
        {"Int32", RValue_MakeInt32(1), "number"},
        {"Int64", RValue_MakeInt64(1), "number"},
        {"Reference", RValue_MakeRef(kSpriteTag, 1), "number"},
        {"String", text.value, "string"},
        {"Undefined", RValue_MakeUndefined(), "undefined"},
        {"Unset", RValue_MakeUnset(), "undefined"},
        {"Method", method.value, "function"},
        {"Struct", structValue.value, "object"},
        {"Null", RValue_MakeNull(), "object"},
        {"Bool", RValue_MakeBool(false), "boolean"},
        {"Array", array.value, "[[unknown]]"},
        {"Pointer", RValue_MakePtr(nullptr), "[[unknown]]"},
        {"Accessor", accessor.value, "[[unknown]]"},
    };
    for (const auto& c : cases) {
        Held type(CallInternal("@@typeof@@", {c.value}));
        EXPECT_EQ(TextOf(type.value), c.type) << c.name;
    }
}

// A function object whose instances carry prototype in their chains.
CScriptRef* FunctionWithPrototype(KVObjectBase* prototype)
{
    // Passing true makes the function usable as a constructor: the tests of new accept functions
    // made this way and expect an error for those made without it.
    CScriptRef* function = NativeFunction(&ReturnNothing, true);
    // instanceof compares against the object in this slot. A function that has nothing there
    // raises an error instead of answering false, as the FunctionWithoutPrototype row shows.
    function->AddObjectById(FUNCTION_PROTOTYPE_SLOT, prototype);
    return function;
}

TEST_F(InternalBuiltinsTest, InstanceOfWalksThePrototypeChain)
{
    ScriptErrorCapture errors;
    KVObjectBase* base = NewScriptStruct();
    KVObjectBase* derived = NewScriptStruct();
    // Builds the chain instance, derived, base. The prototype that base received at its creation
    // is left in place, and through it the search is expected to reach the root prototype.
    derived->prototype = base;
    KVObjectBase* unrelated = NewScriptStruct();
    KVObjectBase* instance = NewScriptStruct();
    instance->prototype = derived;
    Held value(ObjectValue(instance));
    // The search starts at the instance's prototype and not at the instance, which is why
    // TheObjectItself expects false although the two pointers are equal.
    const struct {
        const char* name;
        KVObjectBase* prototype;
        bool expected;
    } cases[] = {
        {"DirectPrototype", derived, true},
        {"PrototypeOfThePrototype", base, true},
        {"ScriptStructPrototypeAtTheEnd", Struct_GetRootPrototype(), true},
        {"Unrelated", unrelated, false},
        {"TheObjectItself", instance, false},
    };
    for (const auto& c : cases) {
        Held function(ObjectValue(FunctionWithPrototype(c.prototype)));
        // The right-hand side of the operator comes first: "value instanceof function" is passed
        // as function, value.
        Held answer(CallInternal("@@instanceof@@", {function.value, value.value}));
        EXPECT_EQ(answer.value.Kind(), KIND_BOOL) << c.name;
        // A bool keeps its truth in the real field, so it is read by comparing with zero.
        EXPECT_EQ(answer.value.real != 0.0, c.expected) << c.name;
    }
    Held function(ObjectValue(FunctionWithPrototype(derived)));
    // A number on the left quietly gives false, whereas a number on the right raises an error, as
    // the next test checks.
    Held number(CallInternal("@@instanceof@@", {function.value, RValue_MakeReal(3)}));
    EXPECT_EQ(number.value.real, 0.0) << "a left side that is no object is no instance";
    EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(InternalBuiltinsTest, InstanceOfErrors)
{
    Held withPrototype(ObjectValue(FunctionWithPrototype(NewScriptStruct())));
    Held withoutPrototype(ObjectValue(NativeFunction(&ReturnNothing)));
    CScriptRef* hookless = NativeFunction(&ReturnNothing);
    // Clearing the hook leaves an object that is still a function, which separates error (2) from
    // error (1), raised for an object that is no function at all.
    hookless->hasInstance = nullptr;
    Held noHook(ObjectValue(hookless));
    Held structValue(ObjectValue(NewScriptStruct()));
    const struct {
        const char* name;
        // The columns stand in the order of the call, right side before left side.
        RValue right;
        RValue left;
        const char* error;
    } cases[] = {
        {"UnsetLeft", withPrototype.value, RValue_MakeUnset(),
         UNCAUGHT_REFERENCE_ERROR("lhs of instanceof does not exist")},
        {"UnsetRight", RValue_MakeUnset(), structValue.value,
         UNCAUGHT_REFERENCE_ERROR("rhs of instanceof does not exist")},
        {"RightNoObject", RValue_MakeReal(1), structValue.value,
         "Trying to look for instances of something which isn't an object"},
        {"RightNoFunction", structValue.value, structValue.value,
         "Trying to find instances of something which isn't a function (1)"},
        {"RightWithoutHook", noHook.value, structValue.value,
         "Trying to find instances of something which isn't a function (2)"},
        {"FunctionWithoutPrototype", withoutPrototype.value, structValue.value,
         "Left-hand side of instanceof is not an object"},
    };
    for (const auto& c : cases) {
        ScriptErrorCapture errors;
        // With this capture the call returns even after raising its error, and the result must
        // then be a proper false and not an undefined value.
        Held answer(CallInternal("@@instanceof@@", {c.right, c.left}));
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
        EXPECT_EQ(answer.value.Kind(), KIND_BOOL) << c.name;
        EXPECT_EQ(answer.value.real, 0.0) << c.name;
    }
}

TEST_F(InternalBuiltinsTest, ArrayLiteralsHoldTheArgumentsAndBelongToNoFrame)
{
    KVObjectBase* element = NewScriptStruct();
    Held text(StringValue("a"));
    const uint64_t owner = g_CurrentArrayOwner;
    // A current owner other than zero makes the later check meaningful: the literal must end up
    // with owner 0 and not with 0x1234.
    g_CurrentArrayOwner = 0x1234;
    Held array(CallInternal("@@NewTDLArray@@", {RValue_MakeReal(1), text.value, ObjectValue(element)}));
    // Building a literal must not change the current owner either, since the code running around
    // it goes on using that value.
    EXPECT_EQ(g_CurrentArrayOwner, 0x1234u);
    g_CurrentArrayOwner = owner;
    ASSERT_EQ(array.value.Kind(), KIND_ARRAY);
    RefArray* record = array.value.arr;
    ASSERT_EQ(RefArray_Length(record), 3);
    EXPECT_EQ(record->owner, 0u);
    EXPECT_EQ(RefArray_ElementAt(record, 0)->real, 1);
    EXPECT_EQ(TextOf(*RefArray_ElementAt(record, 1)), "a");
    EXPECT_EQ(RefArray_ElementAt(record, 2)->obj, element);
    Held empty(CallInternal("@@NewTDLArray@@", {}));
    EXPECT_EQ(RefArray_Length(empty.value.arr), 0);
}

// Copy-on-write of a literal: its first reader owns it; another owner writes in place while the
// literal is held once and copies it as soon as a second value shares it.
TEST_F(InternalBuiltinsTest, AnArrayLiteralIsCopiedForAnotherOwnerOnlyWhenShared)
{
    const bool copyOnWrite = g_ArrayCopyOnWrite;
    const uint64_t owner = g_CurrentArrayOwner;
    g_ArrayCopyOnWrite = true;
    Held array(CallInternal("@@NewTDLArray@@", {RValue_MakeReal(1)}));
    RefArray* literal = array.value.arr;
    EXPECT_EQ(literal->refCount, 1) << "counted once, for the value that holds it";

    // Owner 0x10 stands for the first reader. Reading one element is enough to move the literal's
    // owner from 0 to 0x10.
    g_CurrentArrayOwner = 0x10;
    Held read(RValue_MakeUndefined());
    EXPECT_TRUE(RValue_ArrayIndex(&read.value, &array.value, nullptr, 0, false, false));
    EXPECT_EQ(literal->owner, 0x10u);
    // The writer now differs from the recorded owner 0x10, but the literal has a single reference,
    // so element 0 goes from 1 to 2 without a copy.
    g_CurrentArrayOwner = 0x20;
    RValue two = RValue_MakeReal(2);
    RValue_SetIndexed(&array.value, &two, nullptr, 0);
    EXPECT_EQ(array.value.arr, literal) << "held once: written in place";
    EXPECT_EQ(RefArray_ElementAt(literal, 0)->real, 2);

    Held sharer(RValue_MakeUndefined());
    // A second value now refers to the same array, so a write through the first one would be
    // visible through the sharer if no copy were made.
    RValue_Set(&sharer.value, &array.value);
    RValue three = RValue_MakeReal(3);
    // The copy receives 3 while the original keeps 2 for the sharer. The count of the original
    // falls from two to one, because the written value now refers to the copy.
    RValue_SetIndexed(&array.value, &three, nullptr, 0);
    ASSERT_NE(array.value.arr, literal) << "shared: copied first";
    EXPECT_EQ(RefArray_ElementAt(array.value.arr, 0)->real, 3);
    EXPECT_EQ(RefArray_ElementAt(literal, 0)->real, 2);
    EXPECT_EQ(sharer.value.arr, literal);
    EXPECT_EQ(literal->refCount, 1) << "the copy gave back the reference it took over";

    g_ArrayCopyOnWrite = copyOnWrite;
    g_CurrentArrayOwner = owner;
}

TEST_F(InternalBuiltinsTest, StructLiteralsTakeNamedPairsWithAllPropertyFlags)
{
    Held nameA(StringValue("literalA"));
    Held nameB(StringValue("literalB"));
    Held valueB(StringValue("bee"));
    // Five arguments make two full pairs and a lone name. The lone one repeats literalA, so the
    // checks below also show that it neither overwrites the 1 nor adds a third variable.
    Held result(CallInternal("@@NewObject@@", {nameA.value, RValue_MakeReal(1), nameB.value, valueB.value, nameA.value}));
    ASSERT_EQ(result.value.Kind(), KIND_OBJECT);
    KVObjectBase* object = result.value.obj;
    EXPECT_STREQ(object->className, STRUCT_CLASS_NAME);
    EXPECT_EQ(object->prototype, Struct_GetRootPrototype());
    EXPECT_EQ(object->VariableCount(), 2) << "an incomplete pair at the end adds nothing";
    RValue* a = object->FindVarByName("literalA");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->real, 1);
    EXPECT_EQ(a->flags, PROPERTY_FLAGS_ALL);
    EXPECT_EQ(TextOf(*object->FindVarByName("literalB")), "bee");
}

// Written by the setter below, so that a test can see that the setter ran and which value it
// received.
double g_setValue = 0;

void GetFortyTwo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, 42);
}

void RememberValue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call without arguments leaves -1, which cannot be mistaken for the 8 that the test stores.
    g_setValue = argc > 0 ? args[0].real : -1;
}

TEST_F(InternalBuiltinsTest, AccessorsHoldTheGetterAndSetter)
{
    CScriptRef* getter = NativeFunction(&GetFortyTwo);
    CScriptRef* setter = NativeFunction(&RememberValue);
    // The setter is the first argument and the getter the second. Swapping them would make reads
    // run the setter.
    Held accessor(CallInternal("@@NewProperty@@", {ObjectValue(setter), ObjectValue(getter)}));
    ASSERT_EQ(accessor.value.Kind(), KIND_ACCESSOR);
    KVObjectBase* holder = accessor.value.obj;
    EXPECT_EQ(holder->kind, OBJECT_KIND_ACCESSOR);
    // The getter is stored under its id with the accessor kind and not the object kind, the same
    // kind that the value around the holder has.
    EXPECT_EQ(holder->FindVar(ACCESSOR_GETTER_ID)->Kind(), KIND_ACCESSOR);
    EXPECT_EQ(holder->FindVar(ACCESSOR_GETTER_ID)->obj, getter);
    EXPECT_EQ(holder->FindVar(ACCESSOR_SETTER_ID)->obj, setter);

    KVObjectBase* self = NewScriptStruct();
    Held read;
    // Reading through the accessor runs the getter with self as its object, and the 42 it puts in
    // its result becomes the value read.
    Accessor_Get(self, &read.value, &accessor.value);
    EXPECT_EQ(read.value.real, 42);
    RValue stored = RValue_MakeReal(8);
    Accessor_Set(self, &stored, &accessor.value);
    EXPECT_EQ(g_setValue, 8);

    // An undefined setter creates no variable at all, so the lookup of its id returns null and not
    // an undefined value.
    Held getterOnly(CallInternal("@@NewProperty@@", {RValue_MakeUndefined(), ObjectValue(getter)}));
    EXPECT_EQ(getterOnly.value.obj->FindVar(ACCESSOR_SETTER_ID), nullptr);
}

TEST_F(InternalBuiltinsTest, ScopeValues)
{
    KVObjectBase* self = NewScriptStruct();
    KVObjectBase* other = NewScriptStruct();
    KVObjectBase* global = NewScriptStruct();
    KVObjectBase* savedGlobal = g_pGlobalObject;
    // Installing a fresh struct as the global object gives the two global rows a pointer of their
    // own to compare, distinct from self and other.
    g_pGlobalObject = global;
    const struct {
        const char* name;
        std::vector<RValue> arguments;
        uint32_t kind;
        // A null pointer is a real expectation for @@NullObject@@, which returns the object kind
        // with no object in it, while @@Null@@ returns the null kind.
        KVObjectBase* object;
    } cases[] = {
        {"@@This@@", {}, KIND_OBJECT, self},
        {"@@Other@@", {}, KIND_OBJECT, other},
        {"@@Global@@", {}, KIND_OBJECT, global},
        {"@@GlobalScope@@", {}, KIND_OBJECT, global},
        {"@@NullObject@@", {}, KIND_OBJECT, nullptr},
        {"@@Null@@", {}, KIND_NULL, nullptr},
        {"@@GetInstance@@", {ObjectValue(other)}, KIND_OBJECT, other},
        {"@@GetInstance@@", {RValue_MakeReal(-1)}, KIND_OBJECT, self},
        {"@@GetInstance@@", {RValue_MakeReal(-2)}, KIND_OBJECT, other},
        {"@@delete@@", {ObjectValue(other)}, KIND_UNDEFINED, nullptr},
    };
    for (const auto& c : cases) {
        // Self and other are passed to each call, which lets -1 resolve to self and -2 to other in
        // @@GetInstance@@.
        Held result(CallInternal(c.name, c.arguments, self, other));
        EXPECT_EQ(result.value.Kind(), c.kind) << c.name;
        // Rows of another kind carry no object to compare, so only their kind is checked.
        if (c.kind == KIND_OBJECT) {
            EXPECT_EQ(result.value.obj, c.object) << c.name;
        }
    }
    g_pGlobalObject = savedGlobal;
}

TEST_F(InternalBuiltinsTest, ToInstanceNamesObjectsOnly)
{
    KVObjectBase* object = NewScriptStruct();
    // The text looks like a number but must not be converted and looked up as one.
    Held text(StringValue("100001"));
    const RValue objectValue = ObjectValue(object);
    EXPECT_EQ(RValue_ToInstance(&objectValue), object);
    const RValue noInstance = RValue_MakeReal(987654);
    EXPECT_EQ(RValue_ToInstance(&noInstance), nullptr);
    EXPECT_EQ(RValue_ToInstance(&text.value), nullptr);
}

TEST_F(InternalBuiltinsTest, TestReportsRaiseTheirTextAsIs)
{
    for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"}) {
        ScriptErrorCapture errors;
        // The text holds format specifiers on purpose. If it were used as a format string, %s and
        // %d would be replaced or would read arguments that do not exist.
        Held text(StringValue("50%s off %d"));
        Held result(CallInternal(name, {text.value}));
        EXPECT_EQ(errors.LastError(), "50%s off %d") << name;
    }
    ScriptErrorCapture errors;
    // Unlike the four names above, $PRINT must raise no error.
    Held print(CallInternal("$PRINT", {RValue_MakeReal(1)}));
    EXPECT_TRUE(errors.Errors().empty());
}

// The rows go from no value at all to a function that lacks only the construct hook, and each
// stage has its own message. A missing argument and an unset one count as the same case.
TEST_F(InternalBuiltinsTest, NewThroughTheConstructHook)
{
    Held plain(ObjectValue(NativeFunction(&ReturnNothing)));
    Held constructible(ObjectValue(NativeFunction(&ReturnNothing, true)));
    Held structValue(ObjectValue(NewScriptStruct()));
    const struct {
        const char* name;
        std::vector<RValue> arguments;
        const char* error;
    } cases[] = {
        {"NoArguments", {}, UNCAUGHT_REFERENCE_ERROR("Trying to find a constructor which does not exist")},
        {"Unset", {RValue_MakeUnset()}, UNCAUGHT_REFERENCE_ERROR("Trying to find a constructor which does not exist")},
        {"Number", {RValue_MakeReal(3)}, "Trying to construct something which isn't an object"},
        {"Struct", {structValue.value}, "Trying to construct something that isn't a function"},
        {"WithoutHook", {plain.value}, "Trying to construct something that does not have a constructor"},
    };
    for (const auto& c : cases) {
        ScriptErrorCapture errors;
        Held result(CallInternal("@@new@@", c.arguments));
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
    }
    ScriptErrorCapture errors;
    Held made(CallInternal("@@new@@", {constructible.value, RValue_MakeReal(1)}));
    EXPECT_TRUE(errors.Errors().empty());
    ASSERT_EQ(made.value.Kind(), KIND_OBJECT);
    EXPECT_STREQ(made.value.obj->className, STRUCT_CLASS_NAME);
}

// A snapshot taken while the constructor runs, since the number of constructions in progress is
// back to zero by the time new returns.
struct ConstructorCall {
    KVObjectBase* self = nullptr;
    KVObjectBase* other = nullptr;
    int argc = 0;
    double firstArgument = 0;
    int32_t constructions = 0;
    KVObjectBase* context = nullptr;
};

// Shared by the tests that use ObservingConstructor, so each of them clears it before its first
// call.
std::vector<ConstructorCall> g_constructorCalls;
bool g_constructorFails = false;

void ObservingConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The call is recorded before any error is raised, so a failing constructor still leaves its
    // entry. The values follow the field order of ConstructorCall and must be kept in step with
    // it.
    g_constructorCalls.push_back({Instance_AsObject(self), Instance_AsObject(other), argc,
                                  argc > 0 ? args[0].real : 0, g_VMConstructionsInProgress, GC_GetContext()});
    RValue_SetReal(&result, 99);  // dropped by new
    if (g_constructorFails) {
        VM_Error("%s", "constructor failed");
    }
}

TEST_F(InternalBuiltinsTest, NewObjectRunsTheConstructorOnTheNewStruct)
{
    g_constructorCalls.clear();
    KVObjectBase* caller = NewScriptStruct();
    KVObjectBase* bound = NewScriptStruct();
    KVObjectBase* staticStruct = Struct_CreatePrototype();
    CScriptRef* constructor = NativeFunction(&ObservingConstructor, true);
    // The static struct of the constructor becomes the prototype of the instances it makes.
    constructor->SetStaticStruct(staticStruct);
    // The constructor itself is the first argument and is not passed on: it sees only 5 and 6,
    // hence an argc of 2 and a first argument of 5.
    Held made(CallInternal("@@NewTDLObject@@", {ObjectValue(constructor), RValue_MakeReal(5), RValue_MakeReal(6)},
                           caller, nullptr));
    // The constructor set its result to 99, so an object here shows that new returns the struct
    // and not that number.
    ASSERT_EQ(made.value.Kind(), KIND_OBJECT);
    KVObjectBase* instance = made.value.obj;
    EXPECT_EQ(instance->prototype, staticStruct);
    ASSERT_EQ(g_constructorCalls.size(), 1u);
    EXPECT_EQ(g_constructorCalls[0].self, instance);
    EXPECT_EQ(g_constructorCalls[0].other, caller) << "an unbound constructor sees the caller's self as other";
    EXPECT_EQ(g_constructorCalls[0].argc, 2);
    EXPECT_EQ(g_constructorCalls[0].firstArgument, 5);
    // The counter is 1 while the constructor runs and 0 again afterwards.
    EXPECT_EQ(g_constructorCalls[0].constructions, 1);
    EXPECT_EQ(g_VMConstructionsInProgress, 0);

    // Binding a self changes only what the constructor sees as other. Its self remains the newly
    // made struct, and the caller is no longer passed.
    constructor->SetBoundSelf(bound);
    Held again(CallInternal("@@NewTDLObject@@", {ObjectValue(constructor)}, caller, nullptr));
    ASSERT_EQ(g_constructorCalls.size(), 2u);
    EXPECT_EQ(g_constructorCalls[1].self, again.value.obj);
    EXPECT_EQ(g_constructorCalls[1].other, bound);
    EXPECT_EQ(g_constructorCalls[1].argc, 0);
}

TEST_F(InternalBuiltinsTest, NewObjectRefusesWhatIsNoConstructor)
{
    Held plain(ObjectValue(NativeFunction(&ReturnNothing)));
    Held structValue(ObjectValue(NewScriptStruct()));
    const struct {
        const char* name;
        // The number 0 is refused as "isn't a function", although it could be the index of a
        // built-in. @@new@@ reports a number with a different text, so the two tables cannot share
        // their messages.
        RValue constructor;
        const char* error;
    } cases[] = {
        {"Unset", RValue_MakeUnset(), UNCAUGHT_REFERENCE_ERROR("Trying to find a constructor which does not exist")},
        {"BuiltinIndex", RValue_MakeReal(0), "Trying to construct something that isn't a function"},
        {"Struct", structValue.value, "Trying to construct something that isn't a function"},
        {"PlainMethod", plain.value, "target function for 'new' must be a constructor"},
    };
    for (const auto& c : cases) {
        ScriptErrorCapture errors;
        Held made(CallInternal("@@NewTDLObject@@", {c.constructor}));
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
        EXPECT_EQ(made.value.Kind(), KIND_OBJECT) << c.name << ": the new struct is made first";
    }
}

TEST_F(InternalBuiltinsTest, AFailingConstructorRestoresTheCounterAndTheContext)
{
    g_constructorCalls.clear();
    CScriptRef* constructor = NativeFunction(&ObservingConstructor, true);
    KVObjectBase* contextBefore = GC_GetContext();
    // Starting from a known zero makes the later check show that the failed call took back its own
    // increment.
    g_VMConstructionsInProgress = 0;
    g_constructorFails = true;
    {
        // In this mode a script error leaves the call as a C++ exception, so the code after the
        // constructor call is skipped and cleanup has to happen during unwinding.
        ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
        EXPECT_THROW(CallInternal("@@NewTDLObject@@", {ObjectValue(constructor)}), ScriptErrorThrown);
    }
    // Reset before the checks, because the flag is global and would make every later use of
    // ObservingConstructor fail.
    g_constructorFails = false;
    EXPECT_EQ(g_VMConstructionsInProgress, 0);
    EXPECT_EQ(GC_GetContext(), contextBefore);
    // One recorded call proves that the error came from inside the constructor and not from an
    // earlier refusal, which would have left the counter and context unchanged anyway.
    ASSERT_EQ(g_constructorCalls.size(), 1u);
}

}  // namespace
