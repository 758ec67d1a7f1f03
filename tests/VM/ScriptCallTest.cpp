// Script calls from byte code: deep recursion inside one frame, constructors, missing scripts, returns without a value and scripts as assets.
#include "VM/CallTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Debug/Profiler.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptTable.h"
#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"
#include "Harness/ScriptErrorCapture.h"

#include <cstdlib>
#include <string>

namespace {

using ScriptCallTest = CallFixture;

// The code vm_test_rebind gives script slot 0.
CCode* g_reboundCode = nullptr;

void RebindScript0(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Script_SetCode(0, g_reboundCode);
}

// depth(n): observes at n = 0, else depth(n - 1) + 1.
const char* const kDepthScript = R"(
    push.i.i 0
    conv.i.v
    call.i vm_test_argument 1
    push.i.i 0
    conv.i.v
    set.v.v eq
    bf deeper
    push.i.i 0
    conv.i.v
    call.i vm_call_observe 1
    ret.v
deeper:
    push.i.i 0
    conv.i.v
    call.i vm_test_argument 1
    push.i.i 1
    conv.i.v
    sub.v.v
    call.i 100000 1
    push.i.i 1
    conv.i.v
    add.v.v
    ret.v
)";

TEST_F(ScriptCallTest, TenThousandNestedScriptCallsStayInOneFrame)
{
    constexpr int kDepth = 10000;
    Script(0, kDepthScript, 0, 1);
    CCode* code = Code("push.i " + std::to_string(kDepth) + "\nconv.i.v\ncall.i vm_call_observe 1\npopz.v\n"
                       "push.i " + std::to_string(kDepth) + "\nconv.i.v\ncall.i 100000 1\nret.v");
    const int32_t blocksBefore = MemoryManager::GetStackPool().GetUsedCount();
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, kDepth) << LoopName(loop);
        ASSERT_EQ(g_observations.size(), 2u);
        const CallObservation& top = g_observations[0];
        const CallObservation& deepest = g_observations[1];
        EXPECT_EQ(deepest.nestedCalls, kDepth + 1);
        // The deepest built-in call sits as deep in the native stack as the first one: the calls did
        // not recurse natively.
        const auto distance = std::llabs(static_cast<const char*>(top.nativeStack) -
                                         static_cast<const char*>(deepest.nativeStack));
        EXPECT_LT(distance, 4096) << LoopName(loop);
        EXPECT_EQ(MemoryManager::GetStackPool().GetUsedCount(), blocksBefore) << LoopName(loop);
    }
}

// The child of a profiler node with the key, or -1.
int32_t ChildWithKey(const std::vector<ProfilerNode>& nodes, int32_t parent, uint32_t key)
{
    for (int32_t child = nodes[static_cast<size_t>(parent)].firstChild; child >= 0;
         child = nodes[static_cast<size_t>(child)].nextSibling) {
        if (nodes[static_cast<size_t>(child)].key == key) {
            return child;
        }
    }
    return -1;
}

TEST_F(ScriptCallTest, WhileProfiledScriptCallsAndBuiltinsNestInTheCallTreeAndAllClose)
{
    CCode* script = Script(0, kDepthScript, 0, 1);
    CCode* code = Code("push.i 1\nconv.i.v\ncall.i 100000 1\nret.v");
    const auto codeKey =
        (PROFILER_KIND_CODE << PROFILER_KIND_SHIFT) | (static_cast<uint32_t>(script->index) & PROFILER_ID_MASK);
    const auto observeKey = (PROFILER_KIND_BUILTIN << PROFILER_KIND_SHIFT) |
                            static_cast<uint32_t>(Function_FindBuiltin("vm_call_observe"));
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        SCOPED_TRACE(LoopName(loop));
        g_Profiler.Init(nullptr, 0);
        g_Profiler.SetEnabled(true);
        g_Profiler.BeginFrame();
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 1);
        EXPECT_EQ(g_Profiler.OpenEntries(), 0);  // every call opened was closed
        const std::vector<ProfilerNode> nodes = g_Profiler.Nodes();
        g_Profiler.Free();
        // depth(1) calls depth(0), which observes: the same script under itself is a node of its own.
        const int32_t outer = ChildWithKey(nodes, 0, codeKey);
        ASSERT_GE(outer, 0);
        const int32_t inner = ChildWithKey(nodes, outer, codeKey);
        ASSERT_GE(inner, 0);
        EXPECT_EQ(nodes[static_cast<size_t>(outer)].calls, 1u);
        EXPECT_EQ(nodes[static_cast<size_t>(inner)].calls, 1u);
        EXPECT_GE(ChildWithKey(nodes, inner, observeKey), 0);
        EXPECT_EQ(ChildWithKey(nodes, outer, observeKey), -1);
    }
}

// A script call keeps the callee its id named when it last looked, only until something rebinds:
// the same call, run again after a built-in gave the script slot other code, runs the new code.
TEST_F(ScriptCallTest, ACallFindsItsScriptAgainAfterTheSlotIsRebound)
{
    Function_Add("vm_test_rebind", &RebindScript0, 0);
    CCode* code = Code(R"(
        push.i.i 0
        conv.i.v
        pop.v.v local 100001
    again:
        call.i 100000 0
        push.l.v local 100001
        add.v.v
        pop.v.v local 100001
        push.l.v local 100001
        push.i.i 5
        set.i.v gt
        bt done
        call.i vm_test_rebind 0
        popz.v
        b again
    done:
        push.l.v local 100001
        ret.v)", "test_main", 1);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        Script(0, "push.i.i 1\nconv.i.v\nret.v");
        g_reboundCode = Code("push.i.i 10\nconv.i.v\nret.v", "test_rebound");
        // 1 from the first binding, then 10 from the slot's new code.
        EXPECT_DOUBLE_EQ(Run(code, loop).real, 11) << LoopName(loop);
    }
    g_reboundCode = nullptr;
}

TEST_F(ScriptCallTest, AConstructorCalledOutsideNewIsAScriptMistake)
{
    constexpr int32_t kConstructorArgumentWord = 0;
    CCode* constructor = Script(0, "push.i.i 5\nconv.i.v\nret.v", 0, kConstructorArgumentWord);
    constructor->flags |= CODE_FLAG_CONSTRUCTOR;
    CCode* code = Code("call.i 100000 0\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        {
            ScriptErrorCapture capture;
            RValue result = Run(code, loop);
            EXPECT_EQ(capture.LastError(),
                      "calling a constructor directly - constructors should only be called using new");
            EXPECT_DOUBLE_EQ(result.real, 5) << LoopName(loop);
        }
        {
            ScriptErrorCapture capture;
            g_VMConstructionsInProgress = 1;
            RValue result = Run(code, loop);
            g_VMConstructionsInProgress = 0;
            EXPECT_TRUE(capture.Errors().empty());
            EXPECT_DOUBLE_EQ(result.real, 5);
        }
    }
}

TEST_F(ScriptCallTest, ACallOfAMissingScriptEndsTheCodeWithAFault)
{
    CCode* code = Code("push.i.i 1\nconv.i.v\ncall.i 100042 1\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        ScriptErrorCapture capture;
        RValue result = Run(code, loop);
        EXPECT_EQ(capture.LastError(), "call to non-existent script\n");
        EXPECT_DOUBLE_EQ(result.real, kResultMarker) << LoopName(loop);
        EXPECT_EQ(g_VMCurrentFrame, nullptr);
    }
}

TEST_F(ScriptCallTest, AScriptWithoutByteCodeGivesUndefined)
{
    CCode* empty = Code("ret.e");
    Script_SetCode(0, empty);
    CCode* code = Code("push.i.i 1\nconv.i.v\ncall.i 100000 1\ncall.i vm_test_kind 1\nret.v");
    // A natively compiled block has no buffer.
    VMBuffer* buffer = empty->buffer;
    empty->buffer = nullptr;
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, KIND_UNDEFINED) << LoopName(loop);
    }
    empty->buffer = buffer;
}

// A script that ends without a value (ret.e, exit) gives undefined in the slot of its arguments:
// the caller's value below the call is untouched and the arguments, a string among them, are
// released, through the threaded loop's own return as through the general one.
TEST_F(ScriptCallTest, AScriptEndingWithoutAValueGivesUndefinedAndReleasesItsArguments)
{
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "held by the caller only");
    const int32_t textValue = AddValue(text);
    RValue_Free(&text);
    const RefString* record = g_callValues[static_cast<size_t>(textValue)].str;
    struct Case {
        const char* body;
        const char* arguments;
        int32_t argumentCount;
    };
    const std::string stringArgument = PushValue(textValue);
    const Case cases[] = {
        {"ret.e", "", 0},
        {"ret.e", "push.i.i 3\nconv.i.v\npush.i.i 4\nconv.i.v\n", 2},
        {"ret.e", stringArgument.c_str(), 1},
        {"push.i.i 9\nconv.i.v\npopz.v\nexit.i", stringArgument.c_str(), 1},
        {"exit.i", "push.i.i 3\nconv.i.v\n", 1},
    };
    // Through this fixture's measuring return and the interpreter's own (with its threaded close).
    const VMHandler measuringReturn = VM_GetHandler(VMH_RET);
    for (const Case& c : cases) {
        Script(0, c.body);
        // 7 below the call, then 7 + the kind of what the call gave.
        CCode* code = Code(std::string("push.i.i 7\nconv.i.v\n") + c.arguments + "call.i 100000 " +
                           std::to_string(c.argumentCount) + "\ncall.i vm_test_kind 1\nadd.v.v\nret.v");
        for (int k = 0; k < 4; ++k) {
            const Loop loop = k % 2 == 0 ? Loop::Threaded : Loop::Decode;
            VM_RegisterHandler(VMH_RET, k < 2 ? measuringReturn : &DoRet);
            SCOPED_TRACE(std::string(c.body) + " with " + std::to_string(c.argumentCount) + " arguments, " +
                         LoopName(loop) + (k < 2 ? "" : ", own return"));
            RValue result = Run(code, loop);
            EXPECT_DOUBLE_EQ(result.real, 7 + KIND_UNDEFINED);
            EXPECT_EQ(record->RefCount(), 1);
            EXPECT_EQ(g_VMCurrentFrame, nullptr);
        }
    }
}

TEST_F(ScriptCallTest, ALocalFirstWrittenByACalleeThatRaisesIsUnsetInItsNextCall)
{
    // Script 0 with argument 1 sets its local, probes and raises; with argument 0 it only probes.
    Script(0, R"(
        push.i.i 0
        conv.i.v
        call.i vm_test_argument 1
        push.i.i 0
        conv.i.v
        set.v.v eq
        bt probe
        push.i.i 5
        conv.i.v
        pop.v.v local 100001
        call.i vm_test_probe 0
        popz.v
        call.i vm_test_error 0
        popz.v
    probe:
        call.i vm_test_probe 0
        ret.v
    )", 1, 1);
    // The interpreter's own return, so that the threaded loop closes the calls itself.
    VM_RegisterHandler(VMH_RET, &DoRet);
    CCode* raising = Code("push.i.i 1\nconv.i.v\ncall.i 100000 1\nret.v", "test_raising");
    CCode* probing = Code("push.i.i 0\nconv.i.v\ncall.i 100000 1\nret.v", "test_probing");
    const int32_t usedBefore = MemoryManager::GetStackPool().GetUsedCount();
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        SCOPED_TRACE(LoopName(loop));
        g_snapshots.clear();
        {
            ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
            EXPECT_THROW(Run(raising, loop), ScriptErrorThrown);
        }
        EXPECT_EQ(g_VMCurrentFrame, nullptr);
        EXPECT_EQ(MemoryManager::GetStackPool().GetUsedCount(), usedBefore);
        Run(probing, loop);
        ASSERT_EQ(g_snapshots.size(), 2u);
        EXPECT_DOUBLE_EQ(g_snapshots[0].local100001, 5);
        EXPECT_TRUE(g_snapshots[0].slotsLive);
        // The same slot, in the same place of a new stack: never written in this call.
        EXPECT_DOUBLE_EQ(g_snapshots[1].local100001, -1);
    }
}

TEST_F(ScriptCallTest, ScriptsAreAssetsOfTheirSlots)
{
    Script_ClearNames();
    Script_AddName("first");
    Script_AddName(nullptr);
    Script_AddName("third");
    CCode* third = Script(2, "ret.e");
    third->index = 77;
    Script(0, "ret.e");
    ASSERT_NE(Script_Get(2), nullptr);
    EXPECT_STREQ(Script_Get(2)->name, "third");
    EXPECT_EQ(Script_Get(2)->GetCode(), third);
    EXPECT_EQ(Script_Get(1), nullptr);
    EXPECT_TRUE(Script_Exists(100002));
    EXPECT_TRUE(Script_Exists(2));
    EXPECT_FALSE(Script_Exists(100001));
    EXPECT_FALSE(Script_Exists(600002));
    EXPECT_EQ(Script_Count(), 3);
    EXPECT_EQ(Script_FindByCodeIndex(third->index), Script_Get(2));
    Script_ClearNames();
}

}  // namespace
