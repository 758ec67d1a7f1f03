// The script stack-trace list and where its head lives.
#include "Files/Code/VM/StackTrace.h"

namespace {

// Game-thread state: built-ins and compiled functions run on the main thread only.
StackTraceFrame* g_RunnerHead = nullptr;
StackTraceFrame** g_Head = &g_RunnerHead;

}  // namespace

void StackTrace_SetHeadLocation(StackTraceFrame** head)
{
    g_Head = head != nullptr ? head : &g_RunnerHead;
}

StackTraceFrame* StackTrace_GetHead()
{
    return *g_Head;
}

int32_t StackTrace_Count()
{
    int32_t count = 0;
    for (const StackTraceFrame* frame = *g_Head; frame != nullptr; frame = frame->previous) {
        ++count;
    }
    return count;
}

StackTraceScope::StackTraceScope(const char* name, int32_t line) : m_frame{*g_Head, name, line}, m_head(g_Head)
{
    *m_head = &m_frame;
}

StackTraceScope::~StackTraceScope()
{
    *m_head = m_frame.previous;
}
