// VMQuietErrorScope: run-time errors raised inside a scope only set the interpreter's error flag.
#pragma once

// While one lives, errors are suppressed: VM_Error neither reports nor unwinds, it sets the error
// flag (Code_HasPendingError) and returns, so the code that raised it carries on with its safe
// result. Warnings are not affected. Used where the debugger runs or reads script code inside a
// paused game: breakpoint conditions, watch code and the state dumps. Scopes nest.
class VMQuietErrorScope {
public:
    VMQuietErrorScope();
    ~VMQuietErrorScope();
    VMQuietErrorScope(const VMQuietErrorScope&) = delete;
    VMQuietErrorScope& operator=(const VMQuietErrorScope&) = delete;

private:
    bool m_wasSuppressed;
};
