// The misc family of built-ins: events, alarms, variables and structs, dates, the collector and debugging.
#include "Files/Function/Function_Misc.h"

#include "Files/Code/Script.h"
#include "Files/Function/DateBuiltins.h"
#include "Files/Function/Function_Clipboard.h"

#include <algorithm>
#include <string>

namespace {

std::string FrameText(const StackTraceFrame* frame)
{
    std::string text = frame->name != nullptr ? frame->name : "";
    if (frame->line >= 0) {
        text += ':';
        text += std::to_string(static_cast<int64_t>(frame->line) + 1);
    }
    return text;
}

// The family in registration order; the rows before and between these join as they are written.
constexpr BuiltinEntry kMiscBuiltins[] = {
    {"debug_get_callstack", &F_DebugGetCallstack, FUNCTION_ANY_ARGUMENTS},
};

}  // namespace

void Function_Misc_Register()
{
    Function_AddTable(kMiscBuiltins);
    Clipboard_RegisterFunctions();
    Date_RegisterFunctions();
}

BUILTIN_FUNCTION(F_DebugGetCallstack)
{
    const int32_t maxDepth = argc > 0 ? KVGetInt32(args, 0) : DEBUG_CALLSTACK_DEFAULT_DEPTH;
    const int32_t count = std::min(StackTrace_Count(), std::max(maxDepth, 0));
    RValue_SetNewArray(&result, GC_GetContextOrGlobal());
    RefArray* record = result.arr;
    if (record == nullptr) {
        return;
    }
    KVObjectBase* owner = Instance_AsObject(self);
    const StackTraceFrame* frame = StackTrace_GetHead();
    for (int32_t i = 0; i < count && frame != nullptr; ++i, frame = frame->previous) {
        RValue text = RValue_MakeUndefined();
        RValue_InitString(&text, FrameText(frame).c_str());
        RefArray_EnsureIndex(record, &text, owner, i);
        RValue_Free(&text);
    }
    const RValue zero = RValue_MakeReal(0.0);
    RefArray_EnsureIndex(record, &zero, owner, count);
}
