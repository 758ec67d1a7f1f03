// VMExecuteCall: the table of open script_execute boundaries and the built-in state each holds.
#include "Files/Code/VM/VMExecuteCall.h"

#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/CCode.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/VMThreadedStep.h"
#include "Files/Script/ScriptPerform.h"
#include "Files/Support/Support_Assert.h"

namespace {

// Boundaries open at once. Each nested script_execute of a script takes one; past this many the
// built-in's own nested entry runs, which bounds the native stack as it always has.
constexpr int32_t kMaxExecuteBoundaries = 64;

// What a boundary replaced, put back when its call closes. The stack-trace frame lives here: the
// table never moves, so the list may point into it.
struct ExecuteBoundary {
    const VMFrame* frame;
    int32_t record;  // the call's record, as a distance from the top of the frame's block
    int32_t scriptIndex;
    int32_t permit;
    const FunctionRecord* builtin;
    bool contextPushed;
    StackTraceFrame trace;
};

ExecuteBoundary g_Boundaries[kMaxExecuteBoundaries];
BuiltinFunction g_ScriptExecute = nullptr;

// Boundaries an exception's handler closed, whose state goes back once what ran inside them has
// unwound (see VM_DeferExecuteBoundaryCloses), innermost first.
ExecuteBoundary g_Closed[kMaxExecuteBoundaries];
int32_t g_ClosedCount = 0;
bool g_Deferring = false;

// The boundary's state back: in the order the built-in's call ends (permit, context, trace frame,
// current built-in), with an error held back named first, as the nested entry's run names it.
void Restore(const ExecuteBoundary& boundary, bool noteError)
{
    if (noteError && Code_HasPendingError()) {
        Script_PrefixLastError(boundary.scriptIndex);
    }
    g_VMConstructionsInProgress = boundary.permit;
    if (boundary.contextPushed) {
        GC_PopContext(1);
    }
    *g_StackTraceHeadLocation = boundary.trace.previous;
    RFunction_SetCurrent(boundary.builtin);
}

}  // namespace

int32_t g_VMExecuteDepth = 0;

void VM_SetScriptExecuteBuiltin(BuiltinFunction function)
{
    g_ScriptExecute = function;
}

bool VM_IsScriptExecuteStep(const VMThreadedStep& step)
{
    if (g_ScriptExecute == nullptr || step.operand == nullptr || (step.word & VMI_SHORT_MASK) == 0) {
        return false;
    }
    const FunctionRecord* record = Function_GetRecord(static_cast<int32_t>(*step.operand));
    return record != nullptr && record->function == g_ScriptExecute;
}

bool VM_ExecuteBoundaryFits()
{
    // Opening one must not allocate: an allocation failure raises a script exception, which must
    // not pass through a step routine (the built-in's call grows the context stack instead).
    return g_VMExecuteDepth < kMaxExecuteBoundaries && GC_ContextPushFits();
}

void VM_OpenExecuteBoundary(const VMFrame* frame, int32_t builtin, int32_t scriptIndex)
{
    SUPPORT_ASSERT(VM_ExecuteBoundaryFits());
    const FunctionRecord* record = Function_GetRecord(builtin);
    ExecuteBoundary& boundary = g_Boundaries[g_VMExecuteDepth++];
    boundary.frame = frame;
    boundary.record = frame->DistanceFromTop(frame->callRecord);
    boundary.scriptIndex = scriptIndex;
    // In the order the built-in's call takes them: current built-in, trace frame, context, permit.
    boundary.builtin = RFunction_SetCurrent(record);
    boundary.trace = StackTraceFrame{*g_StackTraceHeadLocation, record->name, STACK_TRACE_NO_LINE};
    *g_StackTraceHeadLocation = &boundary.trace;
    const int32_t depth = GC_GetContextDepth();
    GC_PushContext(nullptr);
    boundary.contextPushed = GC_GetContextDepth() > depth;
    boundary.permit = g_VMConstructionsInProgress;
    g_VMConstructionsInProgress = 1;
    Code_SetPendingError(false);
}

bool VM_MatchesExecuteBoundary(const VMFrame* frame, const VMCallRecord* record)
{
    const ExecuteBoundary& boundary = g_Boundaries[g_VMExecuteDepth - 1];
    return boundary.frame == frame && boundary.record == frame->DistanceFromTop(record);
}

void VM_CloseExecuteBoundary(bool noteError)
{
    SUPPORT_ASSERT(g_VMExecuteDepth > 0);
    const ExecuteBoundary& boundary = g_Boundaries[--g_VMExecuteDepth];
    if (g_Deferring) {
        SUPPORT_ASSERT(g_ClosedCount < kMaxExecuteBoundaries);
        g_Closed[g_ClosedCount++] = boundary;
        return;
    }
    Restore(boundary, noteError);
}

void VM_DeferExecuteBoundaryCloses(bool on)
{
    g_Deferring = on;
}

void VM_SettleExecuteBoundaries()
{
    for (int32_t i = 0; i < g_ClosedCount; ++i) {
        Restore(g_Closed[i], true);
    }
    g_ClosedCount = 0;
}
