// The script stack-trace list and where its head lives.
#include "Files/Code/VM/StackTrace.h"

namespace {

// Game-thread state: built-ins and compiled functions run on the main thread only.
StackTraceFrame* g_RunnerHead = nullptr;

}  // namespace

StackTraceFrame** g_StackTraceHeadLocation = &g_RunnerHead;

void StackTrace_SetHeadLocation(StackTraceFrame** head)
{
    g_StackTraceHeadLocation = head != nullptr ? head : &g_RunnerHead;
}

StackTraceFrame* StackTrace_GetHead()
{
    return *g_StackTraceHeadLocation;
}

int32_t StackTrace_Count()
{
    int32_t count = 0;
    for (const StackTraceFrame* frame = *g_StackTraceHeadLocation; frame != nullptr; frame = frame->previous) {
        ++count;
    }
    return count;
}
