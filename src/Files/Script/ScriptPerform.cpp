// Script_Perform: byte-code scripts through the code runner, compiled scripts directly, built-ins with their trace frame.
#include "Files/Script/ScriptPerform.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/VM/VMExecuteCall.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptState.h"

#include <cstdio>
#include <memory>

namespace {

// Longest "In script" error text, as the error reports keep it.
constexpr size_t kScriptErrorTextBytes = 1024;
// Arguments a compiled call gets pointers to without an allocation; more are rare.
constexpr int32_t kInlineArgumentPointers = 16;

// Makes the given arguments those of the running call (what the argument built-ins read) and puts
// the call's own back on every way out. Outside the interpreter nobody reads them.
class CurrentArgumentsScope {
public:
    // The frame is remembered here because g_VMCurrentFrame may name another frame by the time the
    // scope ends; the destructor must restore the one it changed.
    CurrentArgumentsScope(RValue* arguments, int32_t count) : m_frame(g_VMCurrentFrame)
    {
        if (m_frame != nullptr) {
            m_arguments = m_frame->arguments;
            m_count = m_frame->argumentCount;
            m_frame->arguments = arguments;
            m_frame->argumentCount = count;
        }
    }
    ~CurrentArgumentsScope()
    {
        if (m_frame != nullptr) {
            m_frame->arguments = m_arguments;
            m_frame->argumentCount = m_count;
        }
    }
    // A copy would restore the saved arguments a second time, possibly after the frame has moved
    // on to others.
    CurrentArgumentsScope(const CurrentArgumentsScope&) = delete;
    CurrentArgumentsScope& operator=(const CurrentArgumentsScope&) = delete;

private:
    VMFrame* m_frame;
    RValue* m_arguments = nullptr;
    int32_t m_count = 0;
};

// The script's own frame holds the arguments (a byte-code script reads its arguments from it).
bool RunByteCode(int32_t index, CCode* code, CInstance* self, CInstance* other, int32_t count, RValue* result,
                 RValue* arguments)
{
    // Code without a runnable byte-code buffer, or with execution switched off, counts as a
    // successful run that does nothing: result is left as the caller set it.
    if (code->nativeEntry != nullptr || code->buffer == nullptr || code->buffer->size <= 0 || !Code_IsExecutionEnabled()) {
        return true;
    }
    // The flag is cleared first so that the check after VM_Execute reports an error of this run,
    // not one left by an earlier run.
    Code_SetPendingError(false);
    VM_Execute(code, Instance_AsObject(self), Instance_AsObject(other), result, nullptr, count, arguments);
    const bool ok = !Code_HasPendingError();
    if (!ok) {
        Script_PrefixLastError(index);
    }
    return ok;
}

void RunCompiled(const KVCScriptEntry* entry, CInstance* self, CInstance* other, int32_t count, RValue* result,
                 RValue* arguments)
{
    // An entry without a function is skipped quietly, and RunScript still reports the script as
    // performed.
    if (entry->function == nullptr) {
        return;
    }
    RValue* inlinePointers[kInlineArgumentPointers];
    std::unique_ptr<RValue*[]> heapPointers;
    RValue** pointers = inlinePointers;
    // With 16 arguments the stack array is enough; with 17 a heap array takes its place.
    // heapPointers is declared outside this block so that the array outlives the call below.
    if (count > kInlineArgumentPointers) {
        heapPointers = std::make_unique<RValue*[]>(static_cast<size_t>(count));
        pointers = heapPointers.get();
    }
    for (int32_t i = 0; i < count; ++i) {
        // Compiled functions take an array of pointers, so each one points into the caller's
        // values and a write through it reaches the caller's argument. Without an arguments array
        // the function receives null instead of a pointer array.
        pointers[i] = arguments != nullptr ? &arguments[i] : nullptr;
    }
    reinterpret_cast<CompiledFunction>(entry->function)(self, other, *result, count, arguments != nullptr ? pointers : nullptr);
}

bool RunScript(int32_t index, CInstance* self, CInstance* other, int32_t count, RValue* result, RValue* arguments)
{
    CScript* script = Script_Get(index);
    if (script == nullptr) {
        return false;
    }
    // A code block takes precedence over a native entry. A script with neither is reported as not
    // performed, just like an empty slot.
    if (script->code != nullptr) {
        return RunByteCode(index, script->code, self, other, count, result, arguments);
    }
    if (script->nativeEntry != nullptr) {
        RunCompiled(script->nativeEntry, self, other, count, result, arguments);
        return true;
    }
    return false;
}

bool RunBuiltin(int32_t id, CInstance* self, CInstance* other, int32_t count, RValue* result, RValue* arguments)
{
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t declared = 0;
    if (!Function_Get(id, &name, &function, &declared) || function == nullptr) {
        return false;
    }
    // Both scopes must surround the call: the built-in's record and its trace frame hold while it
    // runs and are undone in reverse order on return.
    CurrentBuiltinScope current(Function_GetRecord(id));
    StackTraceScope frame(name, STACK_TRACE_NO_LINE);
    function(*result, self, other, count, arguments);
    return true;
}

}  // namespace

void Script_PrefixLastError(int32_t index)
{
    char prefixed[kScriptErrorTextBytes];
    // The new text is built in a local buffer before it replaces the old one, which it contains.
    // At most 1023 characters and the terminator fit, so a long message loses its end and keeps
    // the script name in front.
    std::snprintf(prefixed, sizeof(prefixed), "In script %s:\n%s", Script_GetName(index), Script_LastErrorText().c_str());
    Error_SetLastText(prefixed);
}

bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t count, RValue* result, RValue* arguments)
{
    CurrentArgumentsScope current(arguments, count);
    ScopedRValue scratch;
    // A caller that wants no result still needs somewhere for the callee to write; scratch takes
    // the value and is released when this call returns.
    RValue* target = result != nullptr ? result : &scratch.value;
    bool performed = false;
    // Script ids start at 100000, so 100003 runs slot 3. Lower ids index the function registry; a
    // negative id, or one between the registry's end and the script base, matches neither branch
    // and gives false.
    if (id >= FUNCTION_ID_SCRIPT_BASE) {
        performed = RunScript(Function_ScriptIndexFromId(id), self, other, count, target, arguments);
    } else if (id >= 0 && id < Function_Count()) {
        performed = RunBuiltin(id, self, other, count, target, arguments);
    }
    return performed;
}

bool Script_PerformEx(int32_t id, CInstance* self, CInstance* other, int32_t count, RValue* result,
                      const ScriptArguments* block)
{
    // The argument count is taken from the count parameter and block->count is not read, so the
    // two have to agree.
    return Script_Perform(id, self, other, count, result, block != nullptr ? block->values : nullptr);
}

void Script_SetExecuteBuiltin(BuiltinFunction function)
{
    VM_SetScriptExecuteBuiltin(function);
}
