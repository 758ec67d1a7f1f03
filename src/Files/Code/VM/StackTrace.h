// The script stack-trace list: one frame per running compiled function or built-in call, innermost first.
#pragma once

#include <cstdint>

// One entry of the list. Frames live in the native frames of the code that pushes them, so pushing
// never allocates.
struct StackTraceFrame {
    StackTraceFrame* previous;  // the frame that was the head when this one was pushed
    const char* name;
    int32_t line;  // source line of the running statement; -1 for a built-in
};

// Line of a frame that has no source line (a built-in).
constexpr int32_t STACK_TRACE_NO_LINE = -1;

// The list head lives in the natively compiled game when one is loaded (it hands over the address
// of its head), else in the runner. Null goes back to the runner's own head.
void StackTrace_SetHeadLocation(StackTraceFrame** head);

// The innermost frame, or null.
StackTraceFrame* StackTrace_GetHead();

// Frames on the list now.
int32_t StackTrace_Count();

// Where the head lives now (see StackTrace_SetHeadLocation); read by the inline scope below.
extern StackTraceFrame** g_StackTraceHeadLocation;

// Makes the frame's previous frame the head again: what a compiled function's frame does on its
// exit and when an error unwinds through it (StackTraceScope's destructor does the same).
inline void KVC_PopStackFrame(StackTraceFrame* frame)
{
    *g_StackTraceHeadLocation = frame->previous;
}

// Pushes a frame for one scope and puts the head back on exit, also when an error unwinds through
// it. Inline: every built-in call from byte code pushes one.
class StackTraceScope {
public:
    StackTraceScope(const char* name, int32_t line)
        : m_frame{*g_StackTraceHeadLocation, name, line}, m_head(g_StackTraceHeadLocation)
    {
        *m_head = &m_frame;
    }
    ~StackTraceScope() { *m_head = m_frame.previous; }
    StackTraceScope(const StackTraceScope&) = delete;
    // The running statement's source line (compiled code sets it before each statement).
    void SetLine(int32_t line) { m_frame.line = line; }
    const StackTraceFrame* Frame() const { return &m_frame; }
    StackTraceScope& operator=(const StackTraceScope&) = delete;

private:
    StackTraceFrame m_frame;
    StackTraceFrame** m_head;
};
