// Arguments objects of method calls, accessor getters and setters, and the collector's dispose calls.
#include "VM/CallTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/VM/VMAccessor.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/VMArguments.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Script/ScriptCode.h"

namespace {

using ArgumentsTest = CallFixture;

// Reads an own property as a double. It gives -1 for everything that is not KIND_NUMBER, a missing
// property included, so -1 cannot serve as an expected value.
double NumberOf(KVObjectBase* object, const char* name)
{
    RValue out = RValue_MakeUndefined();
    object->getOwnProperty(object, &out, name);
    const double number = out.Kind() == KIND_NUMBER ? out.real : -1;
    RValue_Free(&out);
    return number;
}

// Tells an undefined property from an unset one. The value starts as undefined, so KIND_UNSET can
// only have been written by the property read itself.
uint32_t KindOf(KVObjectBase* object, const char* name)
{
    RValue out = RValue_MakeUndefined();
    object->getOwnProperty(object, &out, name);
    const uint32_t kind = out.Kind();
    RValue_Free(&out);
    return kind;
}

TEST_F(ArgumentsTest, AnArgumentsObjectHoldsLengthElementsAndCallee)
{
    RValue method = MethodOf("vm_call_observe");
    auto* function = static_cast<CScriptRef*>(method.obj);
    RValue values[2] = {RValue_MakeReal(10), RValue_MakeReal(20)};
    RValue out = RValue_MakeUndefined();
    // The last argument decides about the callee: false stores the function under "callee", true,
    // used further down, leaves it out.
    Arguments_Create(&out, function, 2, values, false);
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    KVObjectBase* arguments = out.obj;
    EXPECT_STREQ(arguments->className, VM_ARGUMENTS_CLASS_NAME);
    EXPECT_DOUBLE_EQ(NumberOf(arguments, "length"), 2);
    EXPECT_DOUBLE_EQ(NumberOf(arguments, "0"), 10);
    EXPECT_DOUBLE_EQ(NumberOf(arguments, "1"), 20);
    // "2" is a well-formed index just past the two elements and reads as undefined. The next two
    // names are no usable index, one for its letter and one because 99999999999 does not fit in 32
    // bits, so they read as unset.
    EXPECT_EQ(KindOf(arguments, "2"), KIND_UNDEFINED);
    EXPECT_EQ(KindOf(arguments, "01x"), KIND_UNSET);
    EXPECT_EQ(KindOf(arguments, "99999999999"), KIND_UNSET);
    const RValue* callee = arguments->FindVarByName("callee");
    ASSERT_NE(callee, nullptr);
    EXPECT_EQ(callee->obj, function);

    // A declared length above the count gives the holder room for the missing ones; no callee.
    KVObjectBase* bound = NewStruct();
    // The arguments of F_Method: the object to bind, filled in below, and 100000, the index of the
    // script in slot 0.
    RValue args[2] = {RValue_MakeUndefined(), RValue_MakeReal(100000)};
    Script(0, "ret.e");
    RValue_SetObject(&args[0], bound);
    RValue lengthy = RValue_MakeUndefined();
    F_Method(lengthy, nullptr, nullptr, 2, args);
    // Raises the declared length of this one function object to 4 while a single value is passed.
    // The arguments object then reports length 1, the passed count, but its holder gets 4 slots,
    // the larger of the two.
    lengthy.obj->AddReal("length", 4);
    Arguments_Create(&out, static_cast<CScriptRef*>(lengthy.obj), 1, values, true);
    EXPECT_DOUBLE_EQ(NumberOf(out.obj, "length"), 1);
    EXPECT_EQ(out.obj->FindVarByName("callee"), nullptr);
    const RValue* holder = out.obj->FindVar(VM_ARGUMENTS_HOLDER_ID);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->obj->slotCount, 4);
}

TEST_F(ArgumentsTest, AByteCodeMethodThatReadsItsArgumentsGetsAnArgumentsObject)
{
    // The flag sits above the parameter count in the script's argument word, so it is shifted into
    // place; a later test combines it with a count of 2.
    constexpr int32_t kBuildsArguments = static_cast<int32_t>(CODE_FLAG_BUILDS_ARGUMENTS << CODE_ARGUMENT_FLAGS_SHIFT);
    // The probe shows the script's locals object, which keeps the arguments object.
    Script(0, "call.i vm_test_probe 0\nret.v", 2, kBuildsArguments);
    RValue method = MethodOfIndex(100000);
    RValue values[3] = {RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3)};
    RValue result = RValue_MakeUndefined();
    g_snapshots.clear();
    EXPECT_EQ(CScriptRef_Invoke(nullptr, nullptr, &result, static_cast<CScriptRef*>(method.obj), 3, values),
              VM_INVOKE_DONE);
    ASSERT_EQ(g_snapshots.size(), 1u);
    // This pointer is used after the call has returned. That works only because code with the
    // arguments flag keeps its locals object alive, which the end of the test checks through the
    // registry.
    KVObjectBase* locals = g_snapshots[0].locals;
    ASSERT_NE(locals, nullptr);
    const RValue* arguments = locals->FindVar(VM_LOCALS_ARGUMENTS_ID);
    ASSERT_NE(arguments, nullptr);
    ASSERT_EQ(arguments->Kind(), KIND_OBJECT);
    EXPECT_DOUBLE_EQ(NumberOf(arguments->obj, "length"), 3);
    EXPECT_DOUBLE_EQ(NumberOf(arguments->obj, "2"), 3);
    // Code that reads its arguments object keeps its locals after the call.
    ASSERT_GE(locals->registrySlot, 0);
    EXPECT_EQ(g_GCRegistry.objects[locals->registrySlot], locals);
}

// What the running call's locals hold as its arguments object: length, argument 0, whether a callee.
struct ArgumentsSeen {
    // The values of -1 and false stay when the running call has no arguments object, so such a
    // call cannot pass for one with real numbers.
    double length = -1;
    double first = -1;
    bool callee = false;
};
std::vector<ArgumentsSeen> g_argumentsSeen;

// Called from byte code, it looks at the locals of the current frame, those of the calling script.
// It records an entry even if it finds nothing, so the number of entries tells how often it ran.
void SeeArguments(RValue&, CInstance*, CInstance*, int, RValue*)
{
    ArgumentsSeen seen;
    KVObjectBase* locals = g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->locals : nullptr;
    const RValue* arguments = locals != nullptr ? locals->FindVar(VM_LOCALS_ARGUMENTS_ID) : nullptr;
    if (arguments != nullptr && arguments->Kind() == KIND_OBJECT) {
        seen.length = NumberOf(arguments->obj, "length");
        seen.first = NumberOf(arguments->obj, "0");
        seen.callee = arguments->obj->FindVarByName("callee") != nullptr;
    }
    g_argumentsSeen.push_back(seen);
}

TEST_F(ArgumentsTest, AScriptCallOfCodeThatReadsItsArgumentsKeepsThemInItsLocals)
{
    // The static makes the registration happen once per process, even if the test is repeated. The
    // comma expression only supplies a value to initialise it with.
    static const bool registered = (Function_Add("vm_call_see_arguments", &SeeArguments, 0), true);
    (void)registered;
    constexpr int32_t kBuildsArguments = static_cast<int32_t>(CODE_FLAG_BUILDS_ARGUMENTS << CODE_ARGUMENT_FLAGS_SHIFT);
    // Two declared parameters.
    Script(0, "call.i vm_call_see_arguments 0\nret.v", 2, kBuildsArguments | 2);
    // The same script is reached in two ways: by its index in the instruction, and through a
    // method value pushed on the stack after an undefined self. Both pass the single argument 5.
    CCode* byIndex = Code("push.i.i 5\nconv.i.v\ncall.i 100000 1\nret.v");
    const int32_t callable = AddValue(MethodOfIndex(100000));
    const int32_t undefinedSelf = AddValue(RValue_MakeUndefined());
    CCode* byValue = Code("push.i.i 5\nconv.i.v\n" + PushValue(undefinedSelf) + PushValue(callable) + "call.v 1\nret.v");
    for (CCode* code : {byIndex, byValue}) {
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            g_argumentsSeen.clear();
            Run(code, loop);
            ASSERT_EQ(g_argumentsSeen.size(), 1u);
            // One argument is passed but two parameters are declared, so the length is 2: a call
            // with too few arguments is filled up to the declared count.
            EXPECT_DOUBLE_EQ(g_argumentsSeen[0].length, 2) << LoopName(loop);
            EXPECT_DOUBLE_EQ(g_argumentsSeen[0].first, 5);
            // Only a method call names its callee.
            EXPECT_EQ(g_argumentsSeen[0].callee, code == byValue);
        }
    }
}

// An accessor object as @@NewProperty@@ makes it: the getter in variable 0, the setter in 1.
KVObjectBase* MakeAccessor(KVObjectBase* getter, KVObjectBase* setter)
{
    // Two slots, one per function. A null function leaves its variable out altogether, and the
    // stored references get the accessor kind instead of the object kind that AddObjectById gives
    // them.
    KVObjectBase* accessor = KVObjectBase_Create(2, KIND_UNSET, OBJECT_KIND_ACCESSOR);
    if (getter != nullptr) {
        accessor->AddObjectById(ACCESSOR_GETTER_ID, getter)->kind = KIND_ACCESSOR;
    }
    if (setter != nullptr) {
        accessor->AddObjectById(ACCESSOR_SETTER_ID, setter)->kind = KIND_ACCESSOR;
    }
    return accessor;
}

// Wraps the accessor object as it would stand in a variable: the kind is what marks the value as
// an accessor, so it is set by hand together with the pointer.
RValue AccessorValue(KVObjectBase* accessor)
{
    RValue value = RValue_MakeUndefined();
    value.obj = accessor;
    value.kind = KIND_ACCESSOR;
    return value;
}

double g_nativeStored = 0;

// Serves as getter and setter at once and tells them apart by the value: a number is stored,
// anything else is overwritten with the stored number. Other is expected to be null, unlike in the
// calls of script methods.
void NativeAccess(KVObjectBase*, KVObjectBase* other, RValue* value)
{
    EXPECT_EQ(other, nullptr);
    if (value->Kind() == KIND_NUMBER) {
        g_nativeStored = value->real;
    } else {
        RValue_SetReal(value, g_nativeStored);
    }
}

TEST_F(ArgumentsTest, AccessorsCallTheirGetterAndSetterWithSelfAsSelfAndOther)
{
    KVObjectBase* self = NewStruct();
    // Byte code getter: returns 8; native setter: observes its argument.
    Script(0, "push.i.i 8\nconv.i.v\nret.v");
    RValue getter = MethodOfIndex(100000);
    RValue setter = MethodOf("vm_call_observe");
    RValue accessor = AccessorValue(MakeAccessor(getter.obj, setter.obj));
    RValue got = RValue_MakeUndefined();
    Accessor_Get(self, &got, &accessor);
    EXPECT_DOUBLE_EQ(got.real, 8);

    RValue newValue = RValue_MakeReal(5);
    g_observations.clear();
    Accessor_Set(self, &newValue, &accessor);
    ASSERT_EQ(g_observations.size(), 1u);
    EXPECT_EQ(g_observations[0].self, self);
    EXPECT_EQ(g_observations[0].other, self);
    ASSERT_EQ(g_observations[0].argumentCount, 1);
    EXPECT_DOUBLE_EQ(g_observations[0].arguments[0].real, 5);

    // Missing functions: no getter gives undefined, no setter makes the accessor value undefined.
    RValue empty = AccessorValue(MakeAccessor(nullptr, nullptr));
    // Set to 3 first, so that the undefined seen afterwards must come from the get and is not a
    // leftover.
    RValue_SetReal(&got, 3);
    Accessor_Get(self, &got, &empty);
    EXPECT_EQ(got.Kind(), KIND_UNDEFINED);
    // The set changes the accessor value it was handed, not self, which is why the check looks at
    // empty.
    Accessor_Set(self, &newValue, &empty);
    EXPECT_EQ(empty.Kind(), KIND_UNDEFINED);

    // A function object with only a native entry.
    KVObjectBase* entryOnly = NewStruct();
    entryOnly->AddPtr("[[Call_Cpp_Builtin]]", reinterpret_cast<void*>(&NativeAccess));
    RValue native = AccessorValue(MakeAccessor(entryOnly, entryOnly));
    // The set has to come first: the get that follows answers the number the set left in
    // g_nativeStored.
    Accessor_Set(self, &newValue, &native);
    EXPECT_DOUBLE_EQ(g_nativeStored, 5);
    Accessor_Get(self, &got, &native);
    EXPECT_DOUBLE_EQ(got.real, 5);
}

std::vector<KVObjectBase*> g_disposed;

// Keeps only the address for comparison, and checks that a dispose call passes the dying object as
// both self and other.
void RecordDispose(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    EXPECT_EQ(self, other);
    g_disposed.push_back(reinterpret_cast<KVObjectBase*>(self));
}

TEST_F(ArgumentsTest, TheCollectorRunsDisposeMethodsThroughTheCallLayer)
{
    // The collector switch and the global object are process-wide, so both are saved here and put
    // back at the end. The check in between is an EXPECT, which lets the test reach the restoring
    // lines even when it fails.
    const bool enabled = GC_GetState().enabled;
    GC_GetState().enabled = true;
    KVObjectBase* globalBefore = g_pGlobalObject;
    g_pGlobalObject = nullptr;
    g_disposed.clear();
    // No object refers to doomed, and the local pointer does not keep it alive for the collector,
    // so the first collection finds it dead and calls its dispose method exactly once.
    KVObjectBase* doomed = NewStruct();
    CScriptRef* dispose = CScriptRef_CreateNative(&RecordDispose, 0, false);
    doomed->AddObject("@@Dispose@@", dispose);
    GC_CollectAll();
    EXPECT_EQ(g_disposed, std::vector<KVObjectBase*>{doomed});
    GC_CollectAll();
    g_pGlobalObject = globalBefore;
    GC_GetState().enabled = enabled;
}

}  // namespace
