// The built-in function being called: its name heads the messages of the argument readers.
#pragma once

// The current built-in's name, or "Unknown Function" while none is being called.
const char* RFunction_GetName();

// Makes name (a text that outlives the call, or null for none) the current built-in's name and
// returns the one it replaces, for the caller to restore when the built-in returns.
const char* RFunction_SetCurrentName(const char* name);

// Sets the current built-in's name for one scope and restores the previous one on exit (also when
// a script error unwinds through it).
class CurrentBuiltinScope {
public:
    explicit CurrentBuiltinScope(const char* name) : m_previous(RFunction_SetCurrentName(name)) {}
    ~CurrentBuiltinScope() { RFunction_SetCurrentName(m_previous); }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

private:
    const char* m_previous;
};
