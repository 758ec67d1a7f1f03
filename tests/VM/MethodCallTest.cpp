// Calls of method and function values: call.v, VM_CallMethod, CScriptRef_Invoke, KVC_CallBuiltin and the method built-in.
#include "VM/CallTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Harness/ScriptErrorCapture.h"

#include <string>

namespace {

using MethodCallTest = CallFixture;
using MethodTargetTest = RoomFixture;

// "call.v n" with the callable g_callValues[callable] and the self value g_callValues[selfValue],
// after the arguments (numbers 1 .. n, argument 0 = 1).
std::string CallValueText(int32_t callable, int32_t selfValue, int32_t argumentCount)
{
    std::string text;
    // Pushes the highest number first, which leaves argument 0 nearest the top. For a count of 2
    // the text pushes 2, then 1; for 0 it pushes no arguments at all.
    for (int32_t i = argumentCount; i >= 1; --i) {
        text += "push.i.i " + std::to_string(i) + "\nconv.i.v\n";
    }
    // call.v expects the callable on top, the self value under it and the arguments below both, so
    // this order must not change.
    return text + PushValue(selfValue) + PushValue(callable) + "call.v " + std::to_string(argumentCount) + "\n";
}

// Script 0 observes its self, other, its argument count (observed argument 0) and its first
// argument (observed argument 1), and returns the count.
const char* const kObservingScript = R"(
    push.i.i 0
    conv.i.v
    call.i vm_test_argument 1
    call.i vm_test_argument_count 0
    call.i vm_call_observe 2
    ret.v
)";

TEST_F(MethodCallTest, CallOfAFunctionNumberRunsTheBuiltInWithTheFramesSelf)
{
    KVObjectBase* self = NewStruct();
    KVObjectBase* other = NewStruct();
    // Built-in indexes are looked up by name, as they depend on what has been registered.
    int32_t observe = -1;
    ASSERT_TRUE(Function_Find("vm_call_observe", &observe));
    const int32_t callable = AddValue(RValue_MakeReal(observe));
    // A plain number in the self slot names no object, so the call falls back on the frame's own
    // self.
    const int32_t number = AddValue(RValue_MakeReal(0));
    CCode* code = Code(CallValueText(callable, number, 2) + "ret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        RValue result = RunAs(code, loop, self, other);
        // The observer hands back its argument 0, which is 1 here; the KVC_CallBuiltin test below
        // relies on the same behaviour.
        EXPECT_DOUBLE_EQ(result.real, 1) << LoopName(loop);
        ASSERT_EQ(g_observations.size(), 1u);
        EXPECT_EQ(g_observations[0].self, self);
        // A number as self value: other becomes the frame's self too.
        EXPECT_EQ(g_observations[0].other, self);
        EXPECT_EQ(g_observations[0].argumentCount, 2);
        EXPECT_EQ(g_observations[0].builtinName, "vm_call_observe");
    }
}

TEST_F(MethodCallTest, CallOfAScriptNumberOpensTheCallInTheFrame)
{
    // The last two arguments are no locals and three declared parameters, two more than the call
    // below passes.
    Script(0, kObservingScript, 0, 3);
    KVObjectBase* self = NewStruct();
    const int32_t callable = AddValue(RValue_MakeReal(100000));
    const int32_t number = AddValue(RValue_MakeReal(0));
    CCode* code = Code(CallValueText(callable, number, 1) + "ret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        RValue result = RunAs(code, loop, self, nullptr);
        // The script returns its argument count. One argument was pushed, but the padding to the
        // declared three is counted too.
        EXPECT_DOUBLE_EQ(result.real, 3) << LoopName(loop);
        ASSERT_EQ(g_observations.size(), 1u);
        // The script runs as a nested call inside the frame that is already there, not in a frame
        // of its own.
        EXPECT_EQ(g_observations[0].nestedCalls, 1);
        // Observed argument 1 is the script's own argument 0, the 1 pushed by the caller. Padding
        // must leave it in place.
        EXPECT_DOUBLE_EQ(g_observations[0].arguments[1].real, 1);
        EXPECT_EQ(g_observations[0].self, self);
        // The script declares 3 parameters: the two missing ones are there, undefined.
        EXPECT_DOUBLE_EQ(g_observations[0].arguments[0].real, 3);
    }
}

TEST_F(MethodCallTest, ABoundMethodRunsWithItsObjectAndTheCallersSelfAsOther)
{
    Script(0, kObservingScript);
    KVObjectBase* self = NewStruct();
    KVObjectBase* other = NewStruct();
    KVObjectBase* bound = NewStruct();
    RValue method = RValue_MakeUndefined();
    // F_Method takes the context to bind first and the function second, here the id of script 0.
    RValue args[2] = {RValue_MakeUndefined(), RValue_MakeReal(100000)};
    RValue_SetObject(&args[0], bound);
    F_Method(method, nullptr, nullptr, 2, args);
    ASSERT_EQ(method.Kind(), KIND_OBJECT);
    const int32_t callable = AddValue(method);
    const int32_t undefinedSelf = AddValue(RValue_MakeUndefined());
    CCode* code = Code(CallValueText(callable, undefinedSelf, 0) + "ret.v");
    // With an undefined self value both settings of the option must give the same self and other.
    for (bool callerSelf : {true, false}) {
        g_VMMethodOtherIsCallerSelf = callerSelf;
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            g_observations.clear();
            RunAs(code, loop, self, other);
            ASSERT_EQ(g_observations.size(), 1u);
            EXPECT_EQ(g_observations[0].self, bound) << LoopName(loop);
            // Bound to a struct with an undefined self value: other stays the caller's other unless
            // the option hands bound methods the caller's self.
            EXPECT_EQ(g_observations[0].other, other);
        }
    }
    // With a struct as self value and the option on, other is chosen from the self value.
    g_VMMethodOtherIsCallerSelf = true;
    // A third struct, distinct from the caller's self, its other and the bound object, so that the
    // checks below can tell which one was chosen.
    KVObjectBase* named = NewStruct();
    const int32_t structSelf = AddObject(named);
    CCode* withSelf = Code(CallValueText(callable, structSelf, 0) + "ret.v");
    g_observations.clear();
    RunAs(withSelf, Loop::Threaded, self, other);
    ASSERT_EQ(g_observations.size(), 1u);
    // The binding wins over the self value: the struct passed to call.v does not become self, it
    // turns up as other instead.
    EXPECT_EQ(g_observations[0].self, bound);
    EXPECT_EQ(g_observations[0].other, named);
}

TEST_F(MethodCallTest, AnUnboundMethodTakesItsSelfFromTheSelfValue)
{
    Script(0, kObservingScript);
    KVObjectBase* self = NewStruct();
    KVObjectBase* other = NewStruct();
    KVObjectBase* named = NewStruct();
    // Made without a context, so there is no bound object to compete with the self value of the
    // call.
    RValue method = MethodOfIndex(100000);
    const int32_t callable = AddValue(method);
    const int32_t structSelf = AddObject(named);
    CCode* code = Code(CallValueText(callable, structSelf, 0) + "ret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        RunAs(code, loop, self, other);
        ASSERT_EQ(g_observations.size(), 1u);
        // The opposite of the bound case above: here the struct given as self value does become
        // self, and the caller's self moves to other.
        EXPECT_EQ(g_observations[0].self, named) << LoopName(loop);
        // A method value (not a number) with the option on: other is the caller's self.
        EXPECT_EQ(g_observations[0].other, self);
    }
}

TEST_F(MethodCallTest, AMethodCallRunsWhatItsScriptHoldsNowAndTheMethodItIsGivenNow)
{
    // One caller, its threaded form kept across the runs: the method's script is replaced, then the
    // value called is another method; every call runs what is there at the time of the call.
    Script(0, kObservingScript);
    // Drops its 7 and leaves through exit, so a call of this script gives undefined. That makes it
    // easy to tell from script 0, which returns a number in each case.
    Script(1, "push.i.i 7\nconv.i.v\npopz.v\nexit.i");
    KVObjectBase* self = NewStruct();
    KVObjectBase* bound = NewStruct();
    RValue args[2] = {RValue_MakeUndefined(), RValue_MakeReal(100000)};
    RValue_SetObject(&args[0], bound);
    RValue boundMethod = RValue_MakeUndefined();
    F_Method(boundMethod, nullptr, nullptr, 2, args);
    ASSERT_EQ(boundMethod.Kind(), KIND_OBJECT);
    // The code refers to this slot of g_callValues and not to the method, which is why the value
    // called can be swapped later without building new code.
    const int32_t callable = AddValue(boundMethod);
    const int32_t structSelf = AddObject(NewStruct());
    // Built once and used for all the cases. A fresh code object per case would have no earlier
    // threaded form to go stale, and the test would prove nothing.
    CCode* code = Code(CallValueText(callable, structSelf, 2) + "ret.v");
    struct Case {
        const char* script0;
        int32_t calledIndex;  // the method called: script 0's bound one, or an unbound one of this id
        uint32_t kind;
        double value;
    };
    // The first case returns the argument count 2. The second changes script 0 under the same
    // method and must give 8. The third leaves script 0 alone but calls script 1, whose exit gives
    // undefined.
    const Case cases[] = {
        {kObservingScript, 100000, KIND_NUMBER, 2},
        {"push.i.i 8\nconv.i.v\nret.v", 100000, KIND_NUMBER, 8},
        {"push.i.i 8\nconv.i.v\nret.v", 100001, KIND_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        // Replaces the script's code while boundMethod stays the same object, so the call has to
        // reach the new code through the old method.
        Script(0, c.script0);
        // Overwrites the slot the code pushes from. The first two cases put the bound method
        // there, the third an unbound method of script 1.
        g_callValues[static_cast<size_t>(callable)] = c.calledIndex == 100000 ? boundMethod : MethodOfIndex(c.calledIndex);
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            SCOPED_TRACE(std::string(c.script0) + " calling " + std::to_string(c.calledIndex) + ", " + LoopName(loop));
            g_observations.clear();
            RValue result = RunAs(code, loop, self, nullptr);
            EXPECT_EQ(result.Kind(), c.kind);
            // An undefined result has no number to compare, so its kind is the whole check.
            if (c.kind == KIND_NUMBER) {
                EXPECT_DOUBLE_EQ(result.real, c.value);
            }
            // Holds for the third case too, where the called script leaves through exit and not
            // through ret.
            EXPECT_EQ(g_VMCurrentFrame, nullptr);
            // Compares addresses, not text. This works because the first case stores the
            // kObservingScript pointer itself; the other cases never reach the observer, so there
            // would be nothing to look at.
            if (c.script0 == kObservingScript) {
                ASSERT_EQ(g_observations.size(), 1u);
                EXPECT_EQ(g_observations[0].self, bound);
                EXPECT_DOUBLE_EQ(g_observations[0].arguments[1].real, 1);
            }
        }
    }
    // A script declaring more parameters than the call gives: the missing one is there, undefined.
    Script(0, kObservingScript, 0, 3);
    // The last case left the method of script 1 in the slot, so the bound method of script 0 goes
    // back in.
    g_callValues[static_cast<size_t>(callable)] = boundMethod;
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        RValue result = RunAs(code, loop, self, nullptr);
        // Two arguments are passed and three are now declared, so the count rises from the 2 of
        // the first case to 3, through the same kept code.
        EXPECT_DOUBLE_EQ(result.real, 3) << LoopName(loop);
        ASSERT_EQ(g_observations.size(), 1u);
        EXPECT_EQ(g_observations[0].self, bound);
    }
}

TEST_F(MethodCallTest, ADeclaredLengthPadsTheArgumentsWithUndefined)
{
    // The script declares nothing; the method's own "length" asks for three.
    Script(0, kObservingScript);
    // The cached unbound method is shared: the length goes to a bound one of its own.
    RValue args[2] = {RValue_MakeUndefined(), RValue_MakeReal(100000)};
    // Binding to a struct makes F_Method create a new method object, so the variable added below
    // stays out of the shared one.
    KVObjectBase* bound = NewStruct();
    RValue_SetObject(&args[0], bound);
    RValue boundMethod = RValue_MakeUndefined();
    F_Method(boundMethod, nullptr, nullptr, 2, args);
    ASSERT_EQ(boundMethod.Kind(), KIND_OBJECT);
    // Asks for more arguments than the call passes, while the script itself declares none. Any
    // padding seen below must therefore come from this variable.
    boundMethod.obj->AddReal("length", 3);
    const int32_t callable = AddValue(boundMethod);
    const int32_t undefinedSelf = AddValue(RValue_MakeUndefined());
    CCode* code = Code(CallValueText(callable, undefinedSelf, 1) + "ret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 3) << LoopName(loop);
        ASSERT_EQ(g_observations.size(), 1u);
        // The missing arguments are added behind the one given, which is still the script's
        // argument 0.
        EXPECT_DOUBLE_EQ(g_observations[0].arguments[1].real, 1) << LoopName(loop);
    }
    // Through CScriptRef_Invoke as well.
    RValue one = RValue_MakeReal(1);
    RValue result = RValue_MakeUndefined();
    g_observations.clear();
    // Calls the method straight from C++, with the argument as a plain value and no caller's self
    // or other. The length must count on this path as well, not just for call.v.
    EXPECT_EQ(CScriptRef_Invoke(nullptr, nullptr, &result, static_cast<CScriptRef*>(boundMethod.obj), 1, &one),
              VM_INVOKE_DONE);
    ASSERT_EQ(g_observations.size(), 1u);
    // Observed argument 0 is the script's argument count: one given plus two added.
    EXPECT_DOUBLE_EQ(g_observations[0].arguments[0].real, 3);
    EXPECT_DOUBLE_EQ(result.real, 3);
}

TEST_F(MethodCallTest, CallsOfWhatCannotBeCalledAreReportedAndLeaveTheStackWhole)
{
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "not a function");
    struct Case {
        RValue callable;
        const char* error;
    };
    // The two numbers are rejected with their index in the message. 100077 lies among the script
    // ids, but no such script is registered here. The unset value, the string and the reference
    // are refused by their kind, with messages of their own.
    const Case cases[] = {
        {RValue_MakeReal(99999), "attempting to call invalid function with script index 99999"},
        {RValue_MakeReal(100077), "attempting to call invalid function with script index 100077"},
        {RValue_MakeUnset(), "Unable to find a handler for exception Invalid callv target\n\n"},
        {text, "Invalid callv target #2"},
        {RValue_MakeRef(0x02000001, 3), "Invalid callv target #2"},
    };
    const int32_t undefinedSelf = AddValue(RValue_MakeUndefined());
    for (const Case& c : cases) {
        const int32_t callable = AddValue(c.callable);
        // 9 below the call: a whole stack gives it back after the call's undefined result.
        CCode* code = Code("push.i.i 9\nconv.i.v\n" + CallValueText(callable, undefinedSelf, 2) +
                           "call.i vm_call_observe 2\nret.v");
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            ScriptErrorCapture capture;
            g_observations.clear();
            Run(code, loop);
            // The whole message is compared, including its trailing line breaks where it has them.
            EXPECT_EQ(capture.LastError(), c.error) << LoopName(loop);
            // A single observation means that just the observer placed after the failed call ran.
            ASSERT_EQ(g_observations.size(), 1u) << c.error;
            // The failed call must still take its two arguments, the self value and the callable
            // off the stack and push one undefined. The observer's two arguments are then that
            // undefined, pushed last, and the 9 below it. A leftover argument would show up in
            // place of the 9.
            EXPECT_EQ(g_observations[0].arguments[0].Kind(), KIND_UNDEFINED);
            EXPECT_DOUBLE_EQ(g_observations[0].arguments[1].real, 9);
        }
    }
    // The bad-references switch silences the calls of values that are no functions at all.
    g_VMIgnoreBadReferences = true;
    // Uses the string, one of the values refused by kind, which reported an error a moment ago
    // with the switch off.
    const int32_t textCallable = AddValue(text);
    CCode* silent = Code("push.i.i 9\nconv.i.v\n" + CallValueText(textCallable, undefinedSelf, 2) +
                         "call.i vm_call_observe 2\nret.v");
    ScriptErrorCapture capture;
    g_observations.clear();
    Run(silent, Loop::Threaded);
    // Switched off before the checks, since a failing ASSERT leaves the test at once and would
    // carry the setting into later tests.
    g_VMIgnoreBadReferences = false;
    EXPECT_TRUE(capture.Errors().empty());
    ASSERT_EQ(g_observations.size(), 1u);
    // Silence changes just the report: the stack is cleaned up as before and the call still gives
    // undefined.
    EXPECT_EQ(g_observations[0].arguments[0].Kind(), KIND_UNDEFINED);
    RValue_Free(&text);
}

TEST_F(MethodCallTest, APointerSelfValueCountsOnlyWhenItIsALiveObject)
{
    Script(0, kObservingScript);
    KVObjectBase* named = NewStruct();
    RValue notAnObject = RValue_MakeReal(1);
    const int32_t live = AddValue(RValue_MakePtr(named));
    // An address that belongs to no object made here. The call must turn it down without treating
    // it as a struct.
    const int32_t foreign = AddValue(RValue_MakePtr(reinterpret_cast<void*>(0x1000)));
    // Points at readable memory, but at an RValue and not at an object, so being readable is not
    // enough to pass.
    const int32_t element = AddValue(RValue_MakePtr(&notAnObject));
    // The rule is checked for a script method and for a built-in's method. Both end in the
    // observer, so the same checks serve for the two.
    for (const int32_t callable : {AddValue(MethodOfIndex(100000)), AddValue(MethodOf("vm_call_observe"))}) {
        CCode* called = Code(CallValueText(callable, live, 1) + "ret.v");
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            ScriptErrorCapture capture;
            g_observations.clear();
            RunAs(called, loop, NewStruct(), nullptr);
            EXPECT_TRUE(capture.Errors().empty()) << capture.LastError();
            ASSERT_EQ(g_observations.size(), 1u);
            // A pointer to a live struct works like the struct itself as self value.
            EXPECT_EQ(g_observations[0].self, named) << LoopName(loop);
        }
        // Any other pointer refuses the call, which gives undefined over a whole stack.
        for (const int32_t bad : {foreign, element}) {
            // The 9 is again the mark that shows whether the refused call removed exactly its own
            // values.
            CCode* refused = Code("push.i.i 9\nconv.i.v\n" + CallValueText(callable, bad, 1) +
                                  "call.i vm_call_observe 2\nret.v");
            for (Loop loop : {Loop::Threaded, Loop::Decode}) {
                ScriptErrorCapture capture;
                g_observations.clear();
                Run(refused, loop);
                EXPECT_EQ(capture.LastError(), "Invalid callv self pointer") << LoopName(loop);
                // Either callable would add an observation of its own if the refused call ran,
                // making two.
                ASSERT_EQ(g_observations.size(), 1u) << "only the call after it runs";
                EXPECT_EQ(g_observations[0].arguments[0].Kind(), KIND_UNDEFINED);
                EXPECT_DOUBLE_EQ(g_observations[0].arguments[1].real, 9);
            }
        }
    }
}

TEST_F(MethodCallTest, VMCallMethodCallsScriptsAndBuiltInsByNumber)
{
    Script(0, kObservingScript);
    KVObjectBase* self = NewStruct();
    KVObjectBase* other = NewStruct();
    RValue argument = RValue_MakeReal(6);
    // VM_CallMethod takes an array of pointers to the arguments, not the values in a row as
    // CScriptRef_Invoke does.
    RValue* pointers[1] = {&argument};
    // Starts at a number that no call here returns, so an untouched result cannot pass for the
    // expected 1.
    RValue result = RValue_MakeReal(-1);

    RValue script = RValue_MakeReal(100000);
    g_observations.clear();
    VM_CallMethod(self, other, &result, 1, &script, pointers);
    EXPECT_DOUBLE_EQ(result.real, 1);  // the argument count, returned by the observing script
    ASSERT_EQ(g_observations.size(), 1u);
    EXPECT_EQ(g_observations[0].self, self);
    EXPECT_EQ(g_observations[0].other, other);

    // The same script named by a reference in place of a number; it must be called just the same.
    RValue reference = RValue_MakeRef(VM_SCRIPT_REF_TAG, 100000);
    g_observations.clear();
    VM_CallMethod(self, other, &result, 1, &reference, pointers);
    EXPECT_EQ(g_observations.size(), 1u);

    ScriptErrorCapture capture;
    // Lies past the last built-in, so the number names no function.
    RValue invalid = RValue_MakeReal(Function_Count() + 5);
    VM_CallMethod(self, other, &result, 1, &invalid, pointers);
    // A bad number is reported twice, first with its index and then with the general message. The
    // string below ends in that general message too.
    ASSERT_EQ(capture.Errors().size(), 2u);
    EXPECT_EQ(capture.Errors()[0],
              "attempting to call invalid function with script index " + std::to_string(Function_Count() + 5));
    EXPECT_EQ(capture.Errors()[1], "argument is not a method, unable to call");
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "f");
    VM_CallMethod(self, other, &result, 1, &text, pointers);
    EXPECT_EQ(capture.LastError(), "argument is not a method, unable to call");
    RValue_Free(&text);
    RValue_Free(&result);
}

TEST_F(MethodCallTest, VMCallMethodGivesABoundMethodItsObject)
{
    KVObjectBase* self = NewStruct();
    KVObjectBase* other = NewStruct();
    KVObjectBase* bound = NewStruct();
    int32_t observe = -1;
    ASSERT_TRUE(Function_Find("vm_call_observe", &observe));
    RValue args[2] = {RValue_MakeUndefined(), RValue_MakeReal(observe)};
    RValue_SetObject(&args[0], bound);
    RValue method = RValue_MakeUndefined();
    F_Method(method, nullptr, nullptr, 2, args);
    RValue result = RValue_MakeUndefined();
    // Here the option decides: on, other is the caller's self; off, it is the other passed in.
    // Self is the bound struct either way. With call.v and an undefined self value, tested above,
    // other was the same for both settings.
    for (bool callerSelf : {true, false}) {
        g_VMMethodOtherIsCallerSelf = callerSelf;
        g_observations.clear();
        // With no arguments the pointer array may be null.
        VM_CallMethod(self, other, &result, 0, &method, nullptr);
        ASSERT_EQ(g_observations.size(), 1u);
        EXPECT_EQ(g_observations[0].self, bound);
        EXPECT_EQ(g_observations[0].other, callerSelf ? self : other);
    }
}

TEST_F(MethodCallTest, KVCCallBuiltinPassesContiguousCopiesAsTheCurrentBuiltIn)
{
    int32_t observe = -1;
    ASSERT_TRUE(Function_Find("vm_call_observe", &observe));
    RValue first = RValue_MakeReal(4);
    // An int32 next to a real, so the check below can see that the copy keeps the argument's kind
    // and is not turned into a real.
    RValue second = RValue_MakeInt32(5);
    RValue* pointers[2] = {&first, &second};
    RValue result = RValue_MakeUndefined();
    // The result already owns a string when the call starts, and the built-in's number has to take
    // its place.
    RValue_SetString(&result, "released first");
    EXPECT_EQ(KVC_CallBuiltin(nullptr, nullptr, &result, 2, observe, pointers), &result);
    ASSERT_EQ(g_observations.size(), 1u);
    // The name is what the observer found as the running built-in, so the call must have set it
    // before entering the function.
    EXPECT_EQ(g_observations[0].builtinName, "vm_call_observe");
    ASSERT_EQ(g_observations[0].argumentCount, 2);
    EXPECT_DOUBLE_EQ(g_observations[0].arguments[0].real, 4);
    EXPECT_EQ(g_observations[0].arguments[1].i32, 5);
    // The observer returns its first argument, the 4.
    EXPECT_DOUBLE_EQ(result.real, 4);
}

TEST_F(MethodCallTest, MethodCallSkipsWhatIsNotAMethod)
{
    RValue result = RValue_MakeUndefined();
    RValue number = RValue_MakeReal(3);
    // A number is refused here, although VM_CallMethod accepts numbers as functions. The caller
    // learns of it through the return code.
    EXPECT_EQ(Method_Call(nullptr, nullptr, &result, &number, 0, nullptr), VM_INVOKE_NOT_A_METHOD);
    KVObjectBase* self = NewStruct();
    RValue method = MethodOf("vm_call_observe");
    g_observations.clear();
    // Takes one object and uses it for both self and other.
    EXPECT_EQ(Method_CallSelf(self, &result, &method, 0, nullptr), VM_INVOKE_DONE);
    ASSERT_EQ(g_observations.size(), 1u);
    EXPECT_EQ(g_observations[0].self, self);
    EXPECT_EQ(g_observations[0].other, self);
}

TEST_F(MethodCallTest, TheValueLayersMethodCallsRunByteCode)
{
    Script(0, "push.i.i 12\nconv.i.v\nret.v");
    RValue method = MethodOfIndex(100000);
    RValue result = RValue_MakeUndefined();
    // Starts from the method object itself and not from a value holding it. The 12 shows that the
    // script's byte code really ran.
    Value_CallMethod(&result, method.obj, nullptr, nullptr, 0, nullptr);
    EXPECT_DOUBLE_EQ(result.real, 12);
}

TEST_F(MethodCallTest, IsCallableNamesWhatCanBeCalled)
{
    Script(0, "ret.e");
    // Starts from an empty table so that ext_zero gets index 0, which makes its id 500000.
    Extension_ClearFunctions();
    Extension_AddFunction("ext_zero");
    RValue method = MethodOf("vm_call_observe");
    RValue text = RValue_MakeUndefined();
    // Spells the name of a registered built-in, to show that a string is not looked up by name.
    RValue_SetString(&text, "vm_call_observe");
    struct Case {
        RValue value;
        bool callable;
    };
    // The numbers test the edges of three ranges. Built-ins run from 0 to Function_Count() - 1,
    // scripts start at 100000 and extension functions at 500000. One script and one extension
    // function are registered, so 100001 and 500001 are already outside. A reference counts as
    // callable with the script tag, but not with the other tag tried here.
    const Case cases[] = {
        {method, true},
        {RValue_MakeReal(0), true},
        {RValue_MakeInt32(Function_Count() - 1), true},
        {RValue_MakeReal(Function_Count()), false},
        {RValue_MakeReal(100000), true},
        {RValue_MakeReal(100001), false},
        {RValue_MakeReal(500000), true},
        {RValue_MakeReal(500001), false},
        {RValue_MakeReal(-1), false},
        {RValue_MakeRef(VM_SCRIPT_REF_TAG, 100000), true},
        {RValue_MakeRef(0x02000001, 0), false},
        {text, false},
        {RValue_MakeUndefined(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VM_IsCallable(&c.value), c.callable) << RValue_KindName(&c.value) << " " << c.value.real;
    }
    RValue_Free(&text);
    // The extension table is global, so the entry is removed for the tests that follow.
    Extension_ClearFunctions();
}

TEST_F(MethodCallTest, MethodSharesUnboundMethodsAndMakesBoundOnesEachTime)
{
    Script(0, "ret.e");
    RValue first = MethodOfIndex(100000);
    RValue second = MethodOfIndex(100000);
    // Comparing the object pointers shows that both requests got one shared method, so a variable
    // set on it would be seen by its other users.
    EXPECT_EQ(first.obj, second.obj);
    auto* method = static_cast<CScriptRef*>(first.obj);
    EXPECT_EQ(method->script, Script_Get(0));
    EXPECT_STREQ(method->className, "method");
    ASSERT_NE(method->staticStruct, nullptr);
    // The method uses the static struct of its script and does not get a separate one.
    EXPECT_EQ(method->staticStruct, Script_Get(0)->staticStruct);
    EXPECT_EQ(method->prototype, Method_GetPrototype());

    KVObjectBase* context = NewStruct();
    RValue args[2] = {RValue_MakeUndefined(), RValue_MakeReal(100000)};
    RValue_SetObject(&args[0], context);
    RValue boundA = RValue_MakeUndefined();
    RValue boundB = RValue_MakeUndefined();
    F_Method(boundA, nullptr, nullptr, 2, args);
    F_Method(boundB, nullptr, nullptr, 2, args);
    ASSERT_EQ(boundA.Kind(), KIND_OBJECT);
    // Same context and same function, yet two objects: bound methods are not shared.
    EXPECT_NE(boundA.obj, boundB.obj);
    EXPECT_EQ(static_cast<CScriptRef*>(boundA.obj)->boundSelf.obj, context);

    // A method object as the function: a script method is remade for the new context.
    args[1] = first;
    RValue rebound = RValue_MakeUndefined();
    F_Method(rebound, nullptr, nullptr, 2, args);
    // The shared unbound method must not be bound in place, or each of its other holders would
    // suddenly run with this context.
    EXPECT_NE(rebound.obj, first.obj);
    EXPECT_EQ(static_cast<CScriptRef*>(rebound.obj)->boundSelf.obj, context);
}

TEST_F(MethodCallTest, MethodOfBuiltInsAndExtensionsAndOfNothing)
{
    Extension_ClearFunctions();
    Extension_AddFunction("ext_zero");
    int32_t observe = -1;
    ASSERT_TRUE(Function_Find("vm_call_observe", &observe));
    RValue builtin = MethodOfIndex(observe);
    auto* native = static_cast<CScriptRef*>(builtin.obj);
    EXPECT_NE(native->nativeFunction, nullptr);
    // A built-in's method carries a different class name from a script's, which is "method" in the
    // test above.
    EXPECT_STREQ(native->className, "Function");
    EXPECT_STREQ(native->name, "vm_call_observe");

    RValue extension = MethodOfIndex(500000);
    // The id less the start of the extension range, 500000 - 500000 = 0.
    EXPECT_EQ(static_cast<CScriptRef*>(extension.obj)->extensionIndex, 0);
    EXPECT_STREQ(static_cast<CScriptRef*>(extension.obj)->name, "ext_zero");

    // Two negative numbers, 1 << 24 = 16777216, and 100055, a script id with nothing registered
    // under it. None gives a method object, and the result stays undefined.
    for (double index : {-1.0, -7.0, static_cast<double>(1 << 24), 100055.0}) {
        RValue args[2] = {RValue_MakeUndefined(), RValue_MakeReal(index)};
        RValue result = RValue_MakeUndefined();
        F_Method(result, nullptr, nullptr, 2, args);
        EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << index;
    }
    Extension_ClearFunctions();
}

TEST_F(MethodTargetTest, MethodBindsTheFirstInstanceOfATargetId)
{
    AddObjectDefinition(0, "obj_a");
    CInstance* instance = MakeInstance(0);
    int32_t observe = -1;
    ASSERT_TRUE(Function_Find("vm_call_observe", &observe));
    // The context is the number 0, the index of the object defined above and not the id of an
    // instance. F_Method has to find an instance of that object.
    RValue args[2] = {RValue_MakeReal(0), RValue_MakeReal(observe)};
    RValue method = RValue_MakeUndefined();
    F_Method(method, nullptr, nullptr, 2, args);
    ASSERT_EQ(method.Kind(), KIND_OBJECT);
    EXPECT_EQ(static_cast<CScriptRef*>(method.obj)->boundSelf.obj, instance);

    ScriptErrorCapture capture;
    // No instance or object has this id, so there is nothing to bind, and F_Method reports it
    // instead of returning an unbound method.
    args[0] = RValue_MakeReal(100777);
    RValue missing = RValue_MakeUndefined();
    F_Method(missing, nullptr, nullptr, 2, args);
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(capture.LastError(), "Unable to find instance for id 100777");
    args[0] = RValue_MakeReal(METHOD_CONTEXT_UNBOUND);
    // Reuses the value that was just checked to be undefined, so an object in it now must come
    // from this call.
    F_Method(missing, nullptr, nullptr, 2, args);
    EXPECT_EQ(missing.Kind(), KIND_OBJECT);
    // Still the one report from the id that was not found: asking for an unbound method is no
    // error.
    EXPECT_EQ(capture.Errors().size(), 1u);
}

TEST_F(MethodTargetTest, AReferenceSelfValueNamesTheFirstInstanceOfItsTarget)
{
    AddObjectDefinition(0, "obj_a");
    CInstance* instance = MakeInstance(0);
    KVObjectBase* self = NewStruct();
    RValue method = MethodOf("vm_call_observe");
    const int32_t callable = AddValue(method);
    const int32_t instanceRef = AddValue(RValue_MakeRef(0x04000001, instance->id));
    // The same kind of reference as above, but with an id that no instance here has.
    const int32_t missingRef = AddValue(RValue_MakeRef(0x04000001, 100999));
    CCode* found = Code(CallValueText(callable, instanceRef, 0) + "ret.v");
    CCode* missing = Code(CallValueText(callable, missingRef, 0) + "ret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        RunAs(found, loop, self, nullptr);
        ASSERT_EQ(g_observations.size(), 1u);
        EXPECT_EQ(g_observations[0].self, instance);
        // Once the reference has been resolved to the instance, the call behaves as with a struct
        // as self value, and the caller's self becomes other.
        EXPECT_EQ(g_observations[0].other, self);

        ScriptErrorCapture capture;
        g_observations.clear();
        RunAs(missing, loop, self, nullptr);
        EXPECT_EQ(capture.LastError(), "Unable to get object for index 100999\n");
        ASSERT_EQ(g_observations.size(), 1u);
        // Unlike a bad pointer, a reference that finds nothing does not stop the call. The error
        // is reported and the method then runs with the caller's own self.
        EXPECT_EQ(g_observations[0].self, self);
    }
}

}  // namespace
