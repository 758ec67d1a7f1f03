// The built-in function being called: its record's name heads the messages of the argument readers.
#pragma once

struct FunctionRecord;

// The current built-in's name, or "Unknown Function" while none is being called.
const char* RFunction_GetName();

// The record of the built-in being called, or null.
const FunctionRecord* RFunction_GetCurrent();

// Makes record (a registry record, or null for none) the current built-in and returns the one it
// replaces, for the caller to restore when the built-in returns.
const FunctionRecord* RFunction_SetCurrent(const FunctionRecord* record);

// Sets the current built-in for one scope and restores the previous one on exit (also when a script
// error unwinds through it).
class CurrentBuiltinScope {
public:
    explicit CurrentBuiltinScope(const FunctionRecord* record) : m_previous(RFunction_SetCurrent(record)) {}
    ~CurrentBuiltinScope() { RFunction_SetCurrent(m_previous); }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

private:
    const FunctionRecord* m_previous;
};
